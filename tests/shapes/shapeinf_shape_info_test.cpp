/*
 * Checks what Shape_info answers for size, flags, light, paperdolls, rotation, bounding box and
 * copying. Records are set up through setters or by apply_entry, which hands one text line to one
 * reader and stores the result in a map under the shape number that starts the line. Getters are
 * then tried with exact, wildcard and missing data. The light test also depends on the global
 * gameplay_enhancements switch, which a scope guard sets and restores.
 */
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using R = Shape_info_readers;

using test_support::apply_entry;

Shape_info with_tfa(unsigned char b0, unsigned char b1, unsigned char b2) {
	Shape_info info;
	info.set_tfa(b0, b1, b2);
	return info;
}

// Sets the global switch for one scope. The old value is saved in the initialiser, before the body
// overwrites it, and comes back even when an ASSERT leaves the test early.
struct Enhancements {
	explicit Enhancements(bool on) : saved(gameplay_enhancements) { gameplay_enhancements = on; }
	~Enhancements() { gameplay_enhancements = saved; }
	bool saved;
};

}  // namespace

TEST(ShapeinfShapeInfo, Defaults) {
	const Shape_info info;
	// Size is 0 only until TFA bytes are set; after that a zero size field means one tile.
	EXPECT_EQ(info.get_3d_xtiles(), 0);
	EXPECT_EQ(info.get_3d_height(), 0);
	EXPECT_EQ(info.get_weight(), 0);
	EXPECT_EQ(info.get_ready_type(), 255);
	EXPECT_EQ(info.get_alt_ready1(), 255);
	EXPECT_EQ(info.get_alt_ready2(), 255);
	EXPECT_EQ(info.get_on_hit_usecode(), -1);
	EXPECT_EQ(info.get_gump_shape(), -1);
	EXPECT_EQ(info.get_gump_font(), -1);
	EXPECT_EQ(info.get_monster_food(), -1);
	EXPECT_EQ(info.get_field_type(), -1);
	EXPECT_EQ(info.get_armor(), 0);
	EXPECT_EQ(info.get_explosion_sprite(), 5);
	EXPECT_EQ(info.get_explosion_sfx(), -1);
	EXPECT_EQ(info.get_body_shape(), 400);
	EXPECT_EQ(info.get_body_frame(), 3);
	EXPECT_EQ(info.can_contain(12), 1);
	EXPECT_EQ(info.get_frame_name(0, 0), nullptr);
	unsigned char x = 0, y = 0;
	EXPECT_FALSE(info.get_weapon_offset(0, x, y));
}

TEST(ShapeinfShapeInfo, LookupFallback) {
	Shape_info_map map;
	Shape_info fallback;
	fallback.set_ready_type(8);
	map[3].set_weight_volume(9, 2);
	EXPECT_EQ(get_info(map, fallback, 3).get_weight(), 9);
	// Compares addresses: the fallback is returned by reference, so it has to outlive the result.
	EXPECT_EQ(&get_info(map, fallback, 4), &fallback);
	EXPECT_EQ(get_info(map, fallback, -1).get_ready_type(), 8);
	EXPECT_EQ(map.size(), 1u);
}

TEST(ShapeinfShapeInfo, FootprintFromTfa) {
	struct Case {
		unsigned char b0, b2;
		int frame;
		bool extended;
		int x, y, z;
	};
	// Byte 2 holds x tiles less one in bits 0-2 and y tiles less one in bits 3-5; byte 0 holds the
	// height in its top three bits. So 0x0A is 3 by 2, and 0x40 is height 2. Frame bit 0x20 swaps
	// x and y, giving 2 by 3, unless the shape has extended frames.
	const Case cases[] = {
			{0x00, 0x3F, 0, false, 8, 8, 0},  {0xE0, 0x00, 0, false, 1, 1, 7},  {0x20, 0x02, 0x21, false, 1, 3, 1},
			{0x20, 0x02, 0x21, true, 3, 1, 1}, {0x20, 0x02, 0x01, false, 3, 1, 1}, {0x40, 0x0A, 0x20, false, 2, 3, 2},
	};
	for (const Case& c : cases) {
		Shape_info info = with_tfa(c.b0, 0, c.b2);
		info.set_extended_frames(c.extended);
		SCOPED_TRACE(testing::Message() << int(c.b0) << " " << int(c.b2) << " frame " << c.frame);
		EXPECT_EQ(info.get_3d_xtiles(c.frame), c.x);
		EXPECT_EQ(info.get_3d_ytiles(c.frame), c.y);
		EXPECT_EQ(info.get_3d_height(), c.z);
	}
	Shape_info edited = with_tfa(0x1F, 0, 0xC0);
	edited.set_3d(3, 5, 6);
	// Setting the size must leave the other bits alone: 0xC0 in byte 2 and 0x1F in byte 0. Byte 2
	// becomes 0xC0 | 2 | 32 = 0xE2.
	EXPECT_EQ(edited.get_tfa(2), 0xC0 | 2 | (4 << 3));
	EXPECT_EQ(edited.get_tfa(0), 0x1F | (6 << 5));
	EXPECT_EQ(edited.get_3d_xtiles(), 3);
	EXPECT_EQ(edited.get_3d_ytiles(), 5);
	EXPECT_EQ(edited.get_3d_height(), 6);
	edited.set_tfa_byte(2, 0x01);
	EXPECT_EQ(edited.get_3d_xtiles(), 2);
}

TEST(ShapeinfShapeInfo, TfaBits) {
	const Shape_info info = with_tfa(0x1C, 0x7B, 0x40);
	// The class is the low four bits of byte 1: 0x7B & 0x0F = 11.
	EXPECT_EQ(info.get_shape_class(), 11);
	EXPECT_TRUE(info.is_animated());
	EXPECT_TRUE(info.is_solid());
	EXPECT_TRUE(info.is_water());
	EXPECT_TRUE(info.is_door());
	EXPECT_TRUE(info.is_light_source());
	const Shape_info none = with_tfa(0, 0, 0);
	EXPECT_FALSE(none.is_animated() || none.is_solid() || none.is_water() || none.is_door() ||
	             none.is_light_source());
}

TEST(ShapeinfShapeInfo, WeaponOffsets) {
	Shape_info info;
	// The pair 255, 255 means no offset, so it creates no table.
	info.set_weapon_offset(3, 255, 255);
	EXPECT_EQ(info.get_weapon_offsets(), nullptr);
	// Setting takes frames 0 to 31 only, whereas reading folds higher ones: 35 & 31 = 3.
	info.set_weapon_offset(32, 1, 2);
	EXPECT_EQ(info.get_weapon_offsets(), nullptr);
	info.set_weapon_offset(3, 10, 20);
	unsigned char x = 0, y = 0;
	ASSERT_TRUE(info.get_weapon_offset(3, x, y));
	EXPECT_EQ(x, 10);
	EXPECT_EQ(y, 20);
	ASSERT_TRUE(info.get_weapon_offset(35, x, y));  // folded onto 0-31
	EXPECT_EQ(x, 10);
	EXPECT_FALSE(info.get_weapon_offset(4, x, y));
	info.set_weapon_offset(3, 255, 255);
	EXPECT_FALSE(info.get_weapon_offset(3, x, y));
}

TEST(ShapeinfShapeInfo, ObjectLight) {
	Shape_info_map map;
	apply_entry<R::Light_data>(map, "1/-1/3");
	apply_entry<R::Light_data>(map, "2/5/9");
	apply_entry<R::Light_data>(map, "2/-1/3");
	Shape_info& only_any = map[1];
	only_any.set_tfa(0, 0, 0x40);
	Shape_info& specific = map[2];
	specific.set_tfa(0, 0, 0x40);
	{
		Enhancements off(false);
		EXPECT_EQ(only_any.get_object_light(37), 3);
		EXPECT_EQ(specific.get_object_light(37), 9);  // key 37 & 31 = 5
		EXPECT_EQ(specific.get_object_light(6), 3);
		// A light source with no light entries gives 1, a plain shape 0.
		EXPECT_EQ(with_tfa(0, 0, 0x40).get_object_light(0), 1);
		Shape_info dark;
		EXPECT_EQ(dark.get_object_light(0), 0);
	}
	{
		Enhancements on(true);
		Shape_info_map dark_map;
		apply_entry<R::Light_data>(dark_map, "3/2/4");
		// With enhancements on, a light entry counts even though the shape lacks the light source
		// bit.
		EXPECT_EQ(dark_map[3].get_object_light(2), 4);
		EXPECT_EQ(dark_map[3].get_object_light(1), 0);
		EXPECT_EQ(Shape_info().get_object_light(0), 0);
	}
	// A removed frame entry falls back to the any-frame entry.
	specific.set_lightinf(true);
	EXPECT_EQ(specific.get_object_light(5), 0);
	// The new wildcard entry replaces its removed predecessor, while the one for frame 5 stays
	// removed, so the lookup falls through to 6.
	specific.add_lightinf([] {
		Light_info any;
		any.frame = 0xFFFF;
		any.light = 6;
		return any;
	}());
	EXPECT_EQ(specific.get_object_light(5), 6);
}

TEST(ShapeinfShapeInfo, Warmth) {
	Shape_info_map map;
	apply_entry<R::Warmth_data>(map, "1/-1/2");
	apply_entry<R::Warmth_data>(map, "1/4/5");
	EXPECT_EQ(map[1].get_object_warmth(4), 5);
	// The frame is folded as for light: 36 & 31 = 4.
	EXPECT_EQ(map[1].get_object_warmth(36), 5);
	EXPECT_EQ(map[1].get_object_warmth(3), 2);
	EXPECT_EQ(Shape_info().get_object_warmth(3), 0);
}

TEST(ShapeinfShapeInfo, PaperdollItems) {
	Shape_info_map map;
	apply_entry<R::Items>(map, "1/2/0/4/0/0/50/1");
	apply_entry<R::Items>(map, "1/-1/0/4/0/0/51/1");
	apply_entry<R::Items>(map, "1/-1/0/3/0/0/52/1");
	Shape_info& info = map[1];
	EXPECT_EQ(info.get_item_paperdoll(2, 19)->paperdoll_shape, 50);  // spot 19 is spot 4
	EXPECT_EQ(info.get_item_paperdoll(7, 4)->paperdoll_shape, 51);
	EXPECT_EQ(info.get_item_paperdoll(7, 18)->paperdoll_shape, 52);
	EXPECT_EQ(info.get_item_paperdoll(7, 5), nullptr);
	// Withdrawn at the frame: the any-frame entry answers; withdrawn too: none.
	apply_entry<R::Items>(map, "1/2/0/4/-255", 6, true);
	EXPECT_EQ(info.get_item_paperdoll(2, 4)->paperdoll_shape, 51);
	// The value -255 marks a withdrawal in a patch entry; with both entries for spot 4 withdrawn
	// nothing is left.
	apply_entry<R::Items>(map, "1/-1/0/4/-255", 6, true);
	EXPECT_EQ(info.get_item_paperdoll(2, 4), nullptr);
}

TEST(ShapeinfShapeInfo, ContentRules) {
	Shape_info_map map;
	apply_entry<R::Content_rules_reader>(map, "1/-1/0");
	apply_entry<R::Content_rules_reader>(map, "1/300/1");
	EXPECT_EQ(map[1].can_contain(300), 1);
	EXPECT_EQ(map[1].can_contain(301), 0);
	EXPECT_EQ(map[2].can_contain(301), 1);
}

TEST(ShapeinfShapeInfo, RotatedFrames) {
	struct Case {
		unsigned char b1, barge;
		int frame, turns, result;
	};
	// A barge part turns within its group of four: frame 5 by two is 4 + (1 + 2) % 4 = 7.
	// Otherwise a quarter turn toggles bit 0x20. With 0x40 in byte 1 the low bits change too: a
	// half turn XORs the frame with 2, and a quarter turn with 1 or 3, depending on the direction
	// and on whether 0x20 is already set.
	const Case cases[] = {
			{0x00, 2, 5, 2, 7},        {0x00, 2, 7, 1, 4},        {0x00, 2, 4, 3, 7},       {0x40, 0, 5, 2, 7},
			{0x00, 0, 5, 2, 5},        {0x00, 0, 5, 1, 5 ^ 0x20}, {0x00, 0, 0x25, 3, 5},    {0x40, 0, 5, 1, 5 ^ 1 ^ 0x20},
			{0x40, 0, 0x25, 1, 0x25 ^ 3 ^ 0x20}, {0x40, 0, 5, 3, 5 ^ 3 ^ 0x20}, {0x40, 0, 0x25, 3, 0x25 ^ 1 ^ 0x20},
			{0x40, 0, 9, 0, 9},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "frame " << c.frame << " turns " << c.turns);
		Shape_info_map map;
		map[1].set_tfa(0, c.b1, 0);
		if (c.barge != 0) {
			apply_entry<R::Barge_type>(map, "1/" + std::to_string(c.barge));
		}
		EXPECT_EQ(map[1].get_rotated_frame(c.frame, c.turns), c.result);
	}
}

TEST(ShapeinfShapeInfo, BoundingBoxEdges) {
	struct Recorder : Image_buffer8 {
		Recorder() : Image_buffer8(64, 64) {}
		// Logs the edge and still draws it, since the test also reads a pixel back.
		void draw_line8(uint8_t colour, int x0, int y0, int x1, int y1, const uint8_t* xform) override {
			lines.emplace_back(x0, y0, x1, y1);
			Image_buffer8::draw_line8(colour, x0, y0, x1, y1, xform);
		}
		std::vector<std::tuple<int, int, int, int>> lines;
	};
	const Shape_info info = with_tfa(0x20, 0, 0x08);  // 1 x 2 tiles, height 1
	Recorder all;
	info.paint_bbox(40, 40, 0, &all, 7, 3);
	// Mode 3 draws all twelve edges of the box, modes 1 and 2 nine each, which is what three faces
	// meeting at a corner have.
	ASSERT_EQ(all.lines.size(), 12u);
	// c0 at (39, 39), c1 one tile west, c3 one lift up.
	EXPECT_EQ(all.lines[0], std::make_tuple(39, 39, 31, 39));
	// One lift shifts a point by four pixels left and up, one tile by eight.
	EXPECT_EQ(all.lines[4], std::make_tuple(39, 39, 35, 35));
	EXPECT_EQ(all.get_pixel8(39, 39), 7);
	Recorder near;
	info.paint_bbox(40, 40, 0, &near, 7, 1);
	EXPECT_EQ(near.lines.size(), 9u);
	Recorder hidden;
	info.paint_bbox(40, 40, 0, &hidden, 7, 2);
	ASSERT_EQ(hidden.lines.size(), 9u);
	EXPECT_EQ(hidden.lines[1], std::make_tuple(31, 39, 31, 23));  // c1 to c6: two tiles north
	Recorder none;
	info.paint_bbox(40, 40, 0, &none, 7, 0);
	EXPECT_TRUE(none.lines.empty());
	// A null target must be tolerated; reaching the end of the test is the check.
	info.paint_bbox(40, 40, 0, nullptr, 7, 3);
}

TEST(ShapeinfShapeInfo, CopyFrom) {
	Shape_info_map map;
	Shape_info& src = map[1];
	src.set_tfa(0x20, 0x05, 0x09);
	src.set_weight_volume(3, 4);
	src.set_gump_data(20, 1);
	src.set_weapon_offset(1, 5, 6);
	apply_entry<R::On_hit_usecode>(map, "1/99");
	apply_entry<R::Explosions>(map, "1/7/8");
	apply_entry<R::Characters>(map, "1/1/0/5", 3);
	apply_entry<R::Items>(map, "1/0/0/4/0/0/9/1");
	apply_entry<R::Light_data>(map, "1/0/2");
	apply_entry<R::Frame_usecode>(map, "1/0/0/1/fn");
	src.set_extended_frames(true);

	Shape_info plain;
	// This is a partial copy: the usecode hook and the extended-frames flag stay the target's own.
	plain.copy_from(src, false);
	EXPECT_EQ(plain.get_3d_xtiles(), 2);
	EXPECT_EQ(plain.get_weight(), 3);
	EXPECT_EQ(plain.get_gump_shape(), 20);
	EXPECT_EQ(plain.get_on_hit_usecode(), -1);  // never copied
	EXPECT_FALSE(plain.has_extended_frames());
	ASSERT_NE(plain.get_explosion_info(), nullptr);
	EXPECT_NE(plain.get_explosion_info(), src.get_explosion_info());  // a deep copy
	EXPECT_EQ(plain.get_explosion_sprite(), 7);
	EXPECT_EQ(plain.get_npc_paperdoll()->body_shape, 5);
	EXPECT_EQ(plain.get_item_paperdoll(0, 4)->paperdoll_shape, 9);
	ASSERT_EQ(plain.get_lightinf().size(), 1u);
	EXPECT_EQ(plain.get_lightinf()[0].light, 2);
	EXPECT_EQ(plain.get_frame_usecode(0, 0)->usecode_name, "fn");
	unsigned char x = 0, y = 0;
	EXPECT_TRUE(plain.get_weapon_offset(1, x, y));

	Shape_info_map keep_map;
	Shape_info& keeper = keep_map[2];
	keeper.set_gump_data(10, 4);
	apply_entry<R::Characters>(keep_map, "2/0/0/77", 3);
	apply_entry<R::Items>(keep_map, "2/0/0/4/0/0/88/1");
	// With true the target keeps the gump and paperdoll data it already has; weight is taken over
	// all the same.
	keeper.copy_from(src, true);
	EXPECT_EQ(keeper.get_gump_shape(), 10);
	EXPECT_EQ(keeper.get_gump_font(), 4);
	EXPECT_EQ(keeper.get_npc_paperdoll()->body_shape, 77);
	EXPECT_EQ(keeper.get_item_paperdoll(0, 4)->paperdoll_shape, 88);
	EXPECT_EQ(keeper.get_weight(), 3);

	Shape_info empty_keeper;
	empty_keeper.copy_from(src, true);  // nothing of its own to keep
	EXPECT_EQ(empty_keeper.get_gump_shape(), 20);
	EXPECT_EQ(empty_keeper.get_npc_paperdoll()->body_shape, 5);

	// A copy, unlike copy_from, is the whole record.
	Shape_info copied(src);
	EXPECT_EQ(copied.get_explosion_sfx(), 8);
	EXPECT_EQ(copied.get_on_hit_usecode(), 99);
	EXPECT_TRUE(copied.has_extended_frames());
	// Self-assignment must not lose the explosion data before copying it.
	copied = copied;
	EXPECT_EQ(copied.get_explosion_sfx(), 8);
	EXPECT_EQ(copied.get_on_hit_usecode(), 99);
	Shape_info assigned;
	apply_entry<R::On_hit_usecode>(keep_map, "3/55");
	assigned = keep_map[3];
	EXPECT_EQ(assigned.get_on_hit_usecode(), 55);
	Shape_info own_hook = assigned;
	own_hook.copy_from(src, false);  // the target keeps its own hook
	EXPECT_EQ(own_hook.get_on_hit_usecode(), 55);
	EXPECT_FALSE(own_hook.has_extended_frames());
	// Plain assignment replaces the hook as well, 55 becoming 99.
	assigned = src;
	EXPECT_EQ(assigned.get_weight(), 3);
	EXPECT_EQ(assigned.get_on_hit_usecode(), 99);
	EXPECT_TRUE(assigned.has_extended_frames());
	EXPECT_EQ(assigned.get_gump_shape(), 20);

	const Shape_info_map map_copy = map;
	// Copying a map copies whole records, so the hook and flag that copy_from skips come along.
	EXPECT_EQ(map_copy.at(1).get_on_hit_usecode(), 99);
	EXPECT_TRUE(map_copy.at(1).has_extended_frames());
	EXPECT_EQ(map_copy.at(1).get_frame_usecode(0, 0)->usecode_name, "fn");
}
