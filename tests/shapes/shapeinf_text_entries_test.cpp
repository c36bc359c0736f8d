/*
 * Checks how single text lines of the shape data files turn into fields of shape records. A test
 * hands a line to one reader through entry, with a file version and a patch switch, then inspects
 * the record that the map holds for the shape number at the front of the line. Subscripting the
 * map makes an absent record, so tests for rejected lines ask count or empty instead. Lines
 * applied to the same map build on each other, which is how replacement, patch marks and removal
 * by -255 are tested.
 */
#include "gamemgr/game.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using R = Shape_info_readers;

// Runs one line through the reader named by the template argument. The defaults stand for a line
// of a version 6 static file. The index is the line's position in its section and matters to the
// old body list, where it serves as the shape number.
template <class Reader>
void entry(Shape_info_map& info, const std::string& text, int version = 6, bool patch = false, int index = 0) {
	test_support::apply_entry<Reader>(info, text, version, patch, index);
}

// The member order is the order of the braces in the case tables below, so a member moved here
// silently shifts the expected numbers.
struct Animation_values {
	int type, frames, delay, sfx_delay, freeze, recycle;
};

void expect_animation(const Animation_info& a, const Animation_values& v) {
	EXPECT_EQ(a.type, v.type);
	EXPECT_EQ(a.frame_count, v.frames);
	EXPECT_EQ(a.frame_delay, v.delay);
	EXPECT_EQ(a.sfx_delay, v.sfx_delay);
	EXPECT_EQ(a.freeze_chance, v.freeze);
	EXPECT_EQ(a.recycle, v.recycle);
}

}  // namespace

TEST(ShapeinfTextFields, NumbersDefaultsAndSeparators) {
	// The three numbers are what three reads in a row give from the text, with -1 as the default
	// handed in.
	struct Case {
		const char* text;
		int first, second, third;
	};
	// Junk after a number is skipped up to the slash, so "3abc/4" gives 3 and 4. A field with no
	// number at all ends the reading: "5/x/6" gives 5 and then defaults, and the 6 is never
	// reached. A number too large for an int does the same, so the 1 after 99999999999 is lost
	// too.
	const Case cases[] = {
			{"12/34/56", 12, 34, 56}, {" 7/ -8/+9", 7, -8, 9}, {"5", 5, -1, -1},        {"5/", 5, -1, -1},
			{"5/x/6", 5, -1, -1},     {"3abc/4", 3, 4, -1},    {"", -1, -1, -1},        {"//", -1, -1, -1},
			{"99999999999/1", -1, -1, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// The three reads share this stream, so a failure in one carries over to the next.
		std::istringstream in(c.text);
		EXPECT_EQ(read_text_int(in, -1), c.first);
		EXPECT_EQ(read_text_int(in, -1), c.second);
		EXPECT_EQ(read_text_int(in, -1), c.third);
	}
}

TEST(ShapeinfTextFields, FrameKeys) {
	// A key is the low byte of the frame, so 300 becomes 300 - 256 = 44 and 0x7FFF becomes 0xFF.
	// Negative values and 65535 become 0xFFFF, the key that matches any frame.
	for (auto [value, key] : {std::pair{300, 44}, {-1, 0xFFFF}, {65535, 0xFFFF}, {-3, 0xFFFF}, {0x7FFF, 0xFF}, {5, 5}}) {
		EXPECT_EQ(frame_key_of(value), key) << value;
	}
}

TEST(ShapeinfTextEntries, KeysOfEntries) {
	Shape_info_map info;
	// A negative shape number is dropped without making a record.
	entry<R::Usecode_events>(info, "-5");
	EXPECT_TRUE(info.empty());
	entry<R::Usecode_events>(info, "abc");
	ASSERT_EQ(info.count(0), 1u);  // a key that is not a number is shape 0
	EXPECT_TRUE(info[0].has_shape_flag(Shape_info::usecode_events));
	entry<R::Usecode_events>(info, "5000");  // beyond the shape count
	EXPECT_EQ(info.count(5000), 0u);
}

TEST(ShapeinfTextEntries, BooleanSections) {
	// Takes one flag through three lines for shape 10. The reader is passed as a callable because
	// its type is a template argument and cannot be an ordinary parameter.
	auto check = [](auto apply, int bit, uint32_t patched) {
		SCOPED_TRACE(bit);
		Shape_info_map info;
		// With no value after the shape number the flag is switched on, and a static line leaves
		// no patch mark.
		apply(info, "10", false);
		EXPECT_TRUE(info[10].has_shape_flag(bit));
		EXPECT_EQ(info[10].get_patched_fields(), 0u);
		// A zero from a patch clears the flag and marks the field as patched. The expected mark is
		// 0x100 shifted by the flag's bit, so bit 4 gives 0x1000.
		apply(info, "10/0", true);
		EXPECT_FALSE(info[10].has_shape_flag(bit));
		EXPECT_EQ(info[10].get_patched_fields(), patched);
		apply(info, "10/7", false);
		EXPECT_TRUE(info[10].has_shape_flag(bit));
		// Comparing the whole flag word shows that the value 7 counts as plain true and does not
		// spill into neighbouring bits.
		EXPECT_EQ(info[10].get_shape_flags(), 1u << bit);
	};
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Usecode_events>(i, t, 6, p); }, 0, 0x100);
	// Version 2 is needed here, since in version 1 the leading number is the flag value and not
	// the shape.
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Bodyshapes>(i, t, 2, p); }, 1, 0x200);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Lightweight_object>(i, t, 6, p); }, 2, 0x400);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Quantity_frames>(i, t, 6, p); }, 3, 0x800);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Locked_containers>(i, t, 6, p); }, 4,
	      0x1000);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Volatile_explosive>(i, t, 6, p); }, 5,
	      0x2000);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Is_jawbone>(i, t, 6, p); }, 6, 0x4000);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Is_mirror>(i, t, 6, p); }, 7, 0x8000);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::On_fire>(i, t, 6, p); }, 8, 0x10000);
	check([](Shape_info_map& i, const std::string& t, bool p) { entry<R::Extradimensional_storage>(i, t, 6, p); }, 9,
	      0x20000);
}

TEST(ShapeinfTextEntries, PlainFieldSections) {
	Shape_info_map info;
	// The value is cut to its low byte: 258 - 256 = 2.
	entry<R::Mountain_tops>(info, "1/258");
	EXPECT_EQ(info[1].get_mountain_top_type(), 2);
	entry<R::Mountain_tops>(info, "1");  // the reader's default, not the constructor's
	EXPECT_EQ(info[1].get_mountain_top_type(), 0);
	// The value is cut to 16 bits, so 70000 - 65536 = 4464 is stored.
	entry<R::Monster_food>(info, "2/70000");
	EXPECT_EQ(info[2].get_monster_food(), static_cast<int16_t>(70000));
	// A patch line without a value still writes the default 0 over the old number and still leaves
	// the patch mark.
	entry<R::Monster_food>(info, "2", 6, true);
	EXPECT_EQ(info[2].get_monster_food(), 0);
	EXPECT_EQ(info[2].get_patched_fields(), uint32_t{Shape_info::Monster_food_patched});
	entry<R::Barge_type>(info, "3/2", 6, true);
	EXPECT_EQ(info[3].get_barge_type(), 2);
	EXPECT_EQ(info[3].get_patched_fields(), uint32_t{Shape_info::Barge_type_patched});
	// The type is held as a signed byte, so 255 reads back as -1.
	entry<R::Field_type>(info, "4/255", 6, true);
	EXPECT_EQ(info[4].get_field_type(), -1);
	entry<R::Field_type>(info, "4/3");
	EXPECT_EQ(info[4].get_field_type(), 3);
	// The static line just above changed the value but did not take away the mark left by the
	// earlier patch.
	EXPECT_EQ(info[4].get_patched_fields(), uint32_t{Shape_info::Field_type_patched});
	entry<R::On_hit_usecode>(info, "5/1234", 6, true);
	EXPECT_EQ(info[5].get_on_hit_usecode(), 1234);
	EXPECT_EQ(info[5].get_patched_fields(), uint32_t{Shape_info::On_hit_usecode_patched});
	entry<R::On_hit_usecode>(info, "6");
	EXPECT_EQ(info[6].get_on_hit_usecode(), 0);
}

TEST(ShapeinfTextEntries, AltreadyAndActorFlags) {
	Shape_info_map info;
	entry<R::Altready>(info, "7/5");
	EXPECT_EQ(info[7].get_alt_ready1(), 5);
	EXPECT_EQ(info[7].get_alt_ready2(), 255);
	// Both values are cut to a byte: 260 becomes 4 and -1 becomes 255, the same number an absent
	// second field gives.
	entry<R::Altready>(info, "7/260/-1", 6, true);
	EXPECT_EQ(info[7].get_alt_ready1(), 4);
	EXPECT_EQ(info[7].get_alt_ready2(), 255);
	EXPECT_EQ(info[7].get_patched_fields(), uint32_t{Shape_info::Alt_ready_patched});

	// The fields after the shape fill the bits from the lowest up, so 0/1/0/1 sets bits 1 and 3,
	// which is 0x0A.
	entry<R::Actor_flags>(info, "8/0/1/0/1");
	EXPECT_EQ(info[8].get_actor_flags(), 0x0A);
	// A line replaces the whole set. Bits 1 and 3 are gone afterwards and bit 2 alone remains.
	entry<R::Actor_flags>(info, "8/0/0/1", 6, true);
	EXPECT_EQ(info[8].get_actor_flags(), 0x04);
	EXPECT_TRUE(info[8].has_actor_flag(Shape_info::teleports));
	EXPECT_EQ(info[8].get_patched_fields(), uint32_t{Shape_info::Actor_flags_patched});
	entry<R::Actor_flags>(info, "8/1/1/x/1/1/1/1/1/1/1");
	EXPECT_EQ(info[8].get_actor_flags(), 0x03);  // stops at the field that is not a number
	// Ten ones are given but the flags fit in eight bits, so the last two have no effect.
	entry<R::Actor_flags>(info, "8/1/1/1/1/1/1/1/1/1/1");
	EXPECT_EQ(info[8].get_actor_flags(), 0xFF);
}

TEST(ShapeinfTextEntries, Explosions) {
	Shape_info_map info;
	// A sound of 255 means no sound and is stored as -1, as is a sound left out.
	entry<R::Explosions>(info, "1/3/255");
	EXPECT_EQ(info[1].get_explosion_sprite(), 3);
	EXPECT_EQ(info[1].get_explosion_sfx(), -1);
	entry<R::Explosions>(info, "2/704");
	EXPECT_EQ(info[2].get_explosion_sfx(), -1);
	entry<R::Explosions>(info, "2/704/12");
	EXPECT_EQ(info[2].get_explosion_sfx(), 12);
	EXPECT_EQ(info[2].get_static_records(), uint32_t{Shape_info::Explosion_static});
	// In the sprite's place -255 removes the record. The getter then answers 5, its default for a
	// shape without explosion data.
	entry<R::Explosions>(info, "2/-255", 6, true);
	EXPECT_EQ(info[2].get_explosion_info(), nullptr);
	EXPECT_EQ(info[2].get_explosion_sprite(), 5);
	// Removing what was never there makes no record and leaves no static mark.
	entry<R::Explosions>(info, "3/-255");
	EXPECT_EQ(info[3].get_explosion_info(), nullptr);
	EXPECT_EQ(info[3].get_static_records(), 0u);
}

TEST(ShapeinfTextEntries, ShapeSounds) {
	struct Case {
		const char* text;
		int version;
		int sfx, chance, range, hourly, volume, play_frame;
		bool random;
	};
	// From version 2 on, a value out of range falls back to its default: chance 0 or 101 becomes
	// 100, and range 0 or -2 becomes 1. In version 1 the sound number alone is read and the other
	// fields stay zero, even when the line holds more.
	const Case cases[] = {
			{"1/12/0/0", 2, 12, 100, 1, -1, 100, -1, false},
			{"1/10/0", 2, 10, 100, 1, -1, 100, -1, false},
			{"1/10/50/3/1/20/80/4", 2, 10, 50, 3, 20, 80, 4, true},
			{"1/10/101/-2", 2, 10, 100, 1, -1, 100, -1, false},
			{"1/10/50/3/1/20/80/4", 1, 10, 0, 0, 0, 0, 0, false},
			{"1/10", 6, 10, 100, 1, -1, 100, -1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.text << " v" << c.version);
		Shape_info_map info;
		entry<R::Shape_sfx>(info, c.text, c.version);
		const SFX_info* s = info[1].get_sfx_info();
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->sfx, c.sfx);
		EXPECT_EQ(s->chance, c.chance);
		EXPECT_EQ(s->range, c.range);
		EXPECT_EQ(s->hourly_sfx, c.hourly);
		EXPECT_EQ(s->volume, c.volume);
		EXPECT_EQ(s->play_frame, c.play_frame);
		EXPECT_EQ(s->random, c.random);
	}
}

TEST(ShapeinfTextEntries, Animation) {
	struct Case {
		const char* text;
		Animation_values values;
	};
	// The type decides which later fields count. Type 1 ignores them and uses delay 1 and freeze
	// chance 100. Type 0 takes the two delays but not the 50 and the 6. Type 3 takes all four, and
	// those left out become 0, the freeze chance included.
	const Case cases[] = {
			{"1/1/8/99/99", {1, 8, 1, 0, 100, 0}}, {"1/3/4", {3, 4, 0, 0, 0, 0}},
			{"1", {0, 0, 0, 0, 100, 0}},           {"1/3/6/2/5/40/2", {3, 6, 2, 5, 40, 2}},
			{"1/0/-1/3/4/50/6", {0, -1, 3, 4, 100, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		Shape_info_map info;
		entry<R::Animation>(info, c.text, 5);
		const Animation_info* a = info[1].get_animation_info();
		ASSERT_NE(a, nullptr);
		expect_animation(*a, c.values);
	}
	// An old file's animation lines are dropped and the shape keeps its record.
	Shape_info_map info;
	// Kind 8 gives a record of type 1. The line below asks for type 0, so a type still 1 shows
	// that the version 4 line had no effect.
	info[2].set_animation_info(Animation_info::create(8, 4));
	entry<R::Animation>(info, "2/0/3/1/1", 4);
	ASSERT_NE(info[2].get_animation_info(), nullptr);
	EXPECT_EQ(info[2].get_animation_info()->type, 1);
	// From version 5 on the line is obeyed, and -255 takes the record away.
	entry<R::Animation>(info, "2/-255", 5, true);
	EXPECT_EQ(info[2].get_animation_info(), nullptr);
}

TEST(ShapeinfTextEntries, AnimationKinds) {
	struct Case {
		int kind;
		bool made;
		Animation_values values{};
	};
	// The kind is the number stored in the binary table and the first expected value is the type
	// it turns into. Kinds 2, 3, 4, 7 and those outside 0 to 15 give no record. Kind 15 runs over
	// 6 frames although 8 are passed in.
	const Case cases[] = {
			{0, true, {0, 8, 1, 0, 100, 0}},   {1, true, {0, 8, 1, 0, 100, 0}},   {2, false},
			{3, false},                        {4, false},                        {5, true, {3, 8, 1, -1, 20, 0}},
			{6, true, {4, 8, 1, 0, 100, 0}},   {7, false},                        {8, true, {1, 8, 1, 0, 100, 0}},
			{9, true, {3, 8, 1, 0, 100, 8}},   {10, true, {3, 8, 1, 0, 100, 6}},  {11, true, {3, 8, 1, 0, 0, 7}},
			{12, true, {0, 8, 4, -1, 100, 0}}, {13, true, {2, 8, 1, 0, 100, 0}},  {14, true, {0, 8, 4, -1, 100, 0}},
			{15, true, {0, 6, 4, 0, 100, 0}},  {16, false},                       {-1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.kind);
		auto a = Animation_info::create(c.kind, 8);
		ASSERT_EQ(a != nullptr, c.made);
		if (a) {
			expect_animation(*a, c.values);
		}
	}
	Shape_info info;
	Animation_info* made = info.get_or_create_animation_info(5);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->frame_count, 5);
	// The frame count is used only when the record is made. A later call with 9 returns the same
	// record, which keeps its 5 frames.
	EXPECT_EQ(info.get_or_create_animation_info(9), made);
}

TEST(ShapeinfTextEntries, FrameKeyedSections) {
	Shape_info_map info;
	// The fields after the shape are frame, quality, name type and message. Quality -1 is stored
	// as 0xFFFF and matches any quality, which is why asking for quality 7 finds the record.
	entry<R::Framenames>(info, "912/3/-1/5/6");
	const Frame_name_info* name = info[912].get_frame_name(3, 7);
	ASSERT_NE(name, nullptr);
	EXPECT_EQ(name->quality, 0xFFFF);
	EXPECT_EQ(name->name_type, 5);
	EXPECT_EQ(name->msgid, 6);
	EXPECT_EQ(name->extra_msgid, -255);
	// Frame 300 is stored as 44. With name type -2 the message fields are not taken, so 77 and 88
	// leave no trace.
	entry<R::Framenames>(info, "913/300/1/-2/77/88");
	name = info[913].get_frame_name(44, 1);
	ASSERT_NE(name, nullptr);
	EXPECT_EQ(name->name_type, -2);
	EXPECT_EQ(name->msgid, 0);
	EXPECT_EQ(name->extra_msgid, -255);

	// Version 5 lines have no quality field, so the flags begin right after the frame: 1/0/1 sets
	// bits 0 and 2, which is 5. Any quality then matches.
	entry<R::Frame_powers>(info, "640/2/1/0/1", 5);
	EXPECT_EQ(info[640].get_frame_flags(2, 9), 0x5u);
	entry<R::Frame_powers>(info, "641/2", 6);
	EXPECT_EQ(info[641].get_frflagsinf().at(0).quality, 0);
	EXPECT_EQ(info[641].get_frflagsinf().at(0).frame_flags, 0u);
	// Forty flags follow the frame and quality. The first 32 fill the word and the rest are
	// dropped.
	std::string all = "642/1/1";
	for (int i = 0; i < 40; ++i) {
		all += "/1";
	}
	entry<R::Frame_powers>(info, all, 6);
	EXPECT_EQ(info[642].get_frame_flags(1, 1), 0xFFFFFFFFu);

	// A 1 in the third place says that a function name follows instead of a number. The name ends
	// at the next slash, and the number stays -1.
	entry<R::Frame_usecode>(info, "500/0/-1/1/my_function/junk");
	const Frame_usecode_info* uc = info[500].get_frame_usecode(0, 3);
	ASSERT_NE(uc, nullptr);
	EXPECT_EQ(uc->usecode, -1);
	EXPECT_EQ(uc->usecode_name, "my_function");
	entry<R::Frame_usecode>(info, "501/0/-1/0/1234");
	EXPECT_EQ(info[501].get_frame_usecode(0, 0)->usecode, 1234);
	EXPECT_TRUE(info[501].get_frame_usecode(0, 0)->usecode_name.empty());
	entry<R::Frame_usecode>(info, "502/0/-1");
	EXPECT_EQ(info[502].get_frame_usecode(0, 0)->usecode, -1);

	// Hit points are cut to a byte: 266 - 256 = 10.
	entry<R::Effective_hps>(info, "10/3/-1/266");
	EXPECT_EQ(info[10].get_effective_hps(3, 4), 10);
	entry<R::Light_data>(info, "11/-1/3");
	EXPECT_EQ(info[11].get_lightinf().at(0).light, 3);
	entry<R::Warmth_data>(info, "12/4/-7");
	// Frame 36 is 32 + 4 and is answered by the record of frame 4.
	EXPECT_EQ(info[12].get_object_warmth(36), -7);
	// A negative content shape is stored as 0xFFFF and rules over all shapes that have no entry of
	// their own.
	entry<R::Content_rules_reader>(info, "13/-3/0");
	EXPECT_EQ(info[13].get_cntrules().at(0).shape, 0xFFFF);
	EXPECT_EQ(info[13].can_contain(77), 0);
	// The entry for shape 77 wins over the general refusal, while 78 still falls under it. The
	// value 5 counts as true.
	entry<R::Content_rules_reader>(info, "13/77/5");
	EXPECT_EQ(info[13].can_contain(77), 1);
	EXPECT_EQ(info[13].can_contain(78), 0);
}

TEST(ShapeinfTextEntries, StaticThenPatchFrameRecords) {
	Shape_info_map info;
	entry<R::Light_data>(info, "1/2/5");
	const Light_info& rec = info[1].get_lightinf().at(0);
	EXPECT_TRUE(rec.have_static());
	EXPECT_FALSE(rec.from_patch());
	// A patch line equal to the static one marks the record as coming from a patch, but not as
	// modified. Only a different value, as in the 6 further down, counts as a change.
	entry<R::Light_data>(info, "1/2/5", 6, true);
	const Light_info& same = info[1].get_lightinf().at(0);
	EXPECT_TRUE(same.from_patch());
	EXPECT_FALSE(same.was_modified());
	EXPECT_TRUE(same.have_static());
	entry<R::Light_data>(info, "1/2/6", 6, true);
	EXPECT_TRUE(info[1].get_lightinf().at(0).was_modified());
	EXPECT_EQ(info[1].get_lightinf().at(0).light, 6);
	// The new record lands in front because records are kept in order of frame, 1 before 2. It has
	// no static origin.
	entry<R::Light_data>(info, "1/1/6", 6, true);
	ASSERT_EQ(info[1].get_lightinf().size(), 2u);
	EXPECT_EQ(info[1].get_lightinf().at(0).frame, 1);
	EXPECT_FALSE(info[1].get_lightinf().at(0).have_static());
}

TEST(ShapeinfTextEntries, Bodies) {
	Shape_info_map info;
	// In version 1 the shape is the line's position, 400 here, and the text is the flag value.
	// From version 2 on the text names the shape, so the same line marks shape 1.
	entry<R::Bodyshapes>(info, "1", 1, false, 400);
	EXPECT_TRUE(info[400].has_shape_flag(Shape_info::is_body));
	EXPECT_EQ(info.count(1), 0u);
	entry<R::Bodyshapes>(info, "1", 2, false, 400);
	EXPECT_TRUE(info[1].has_shape_flag(Shape_info::is_body));
	entry<R::Bodyshapes>(info, "0", 1, false, 5000);  // a line number beyond the shapes
	EXPECT_EQ(info.count(5000), 0u);

	entry<R::Bodylist>(info, "20/414/2");
	EXPECT_EQ(info[20].get_body_shape(), 414);
	EXPECT_EQ(info[20].get_body_frame(), 2);
	EXPECT_EQ(info[20].get_static_records(), uint32_t{Shape_info::Body_static});
	// Once the record is removed, the getters answer with the defaults 400 and 3.
	entry<R::Bodylist>(info, "20/-255", 2, true);
	EXPECT_EQ(info[20].get_body_info(), nullptr);
	EXPECT_EQ(info[20].get_body_shape(), 400);
	EXPECT_EQ(info[20].get_body_frame(), 3);
	// A line with no body fields still makes a record, so the shape is 0 and not the default 400.
	entry<R::Bodylist>(info, "21");
	EXPECT_EQ(info[21].get_body_shape(), 0);
}

TEST(ShapeinfTextEntries, PaperdollCharacters) {
	Shape_info_map info;
	entry<R::Characters>(info, "721/1/0/2/3/4/5/6/7/8/9/10", 3);
	const Paperdoll_npc* npc = info[721].get_npc_paperdoll();
	ASSERT_NE(npc, nullptr);
	EXPECT_TRUE(npc->is_female);
	EXPECT_FALSE(npc->translucent);
	EXPECT_EQ(npc->body_shape, 2);
	EXPECT_EQ(npc->body_frame, 3);
	EXPECT_EQ(npc->head_shape, 4);
	EXPECT_EQ(npc->head_frame, 5);
	EXPECT_EQ(npc->head_frame_helm, 6);
	EXPECT_EQ(npc->arms_shape, 7);
	EXPECT_EQ(npc->arms_frame[0], 8);
	EXPECT_EQ(npc->arms_frame[1], 9);
	EXPECT_EQ(npc->arms_frame[2], 10);

	// The container gump of older files.
	info[722].set_gump_data(57, -1);
	// Up to version 2 a gump shape follows the eleven paperdoll fields and is stored with font -1.
	// Shape 722 already holds exactly that, so nothing counts as modified. With font 3 set first,
	// the same line does change the data.
	entry<R::Characters>(info, "722/0/0/0/0/0/0/0/0/0/0/0/57", 2);
	EXPECT_EQ(info[722].get_modified_fields(), 0u);
	info[722].set_gump_data(57, 3);
	entry<R::Characters>(info, "722/0/0/0/0/0/0/0/0/0/0/0/57", 2);
	EXPECT_EQ(info[722].get_gump_font(), -1);
	EXPECT_EQ(info[722].get_modified_fields(), 2u);
	info[723].set_gump_data(60, 2);
	// From version 3 on the extra field is ignored, and the gump set by hand survives.
	entry<R::Characters>(info, "723/0/0/0/0/0/0/0/0/0/0/0/57", 3);
	EXPECT_EQ(info[723].get_gump_shape(), 60);
	EXPECT_EQ(info[723].get_gump_font(), 2);
	entry<R::Characters>(info, "724/-255/9", 1);  // a removal still reads the gump
	EXPECT_EQ(info[724].get_npc_paperdoll(), nullptr);
	EXPECT_EQ(info[724].get_gump_shape(), 9);

	// A skin name that no import gave drops the entry. The names come from
	// the shape file lists, which a game being edited may lack.
	game_is_editing = true;
	entry<R::Characters>(info, "%unknown_skin/1/0/2", 3);
	game_is_editing = false;
	// The editing switch and these tables are global, so both are put back before another test
	// runs.
	Misc_shape_tables::reset();
	EXPECT_EQ(info.count(-1), 0u);
	EXPECT_EQ(info.size(), 4u);
}

TEST(ShapeinfTextEntries, PaperdollItems) {
	struct Case {
		const char* text;
		int version;
		int frame, spot, type;
		bool translucent, extra;
		int shape, f0, f1, f2, f3;
		bool removed;
	};
	// The fields after the shape are frame, translucent, spot, type, extra flag, paperdoll shape
	// and four frames. Version 1 types are converted by spot: 7 becomes 1 in spot 3 and 0 in spot
	// 5, while in spot 0 types 3 and 2 become 2 and 1. Version 2 keeps the 7 in spot 3. Frames
	// left out are 0 for the first and -1 for the others.
	const Case cases[] = {
			{"1/0/0/3/7/1/5/6/7/8/9", 1, 0, 3, 1, false, true, 5, 6, 7, 8, 9, false},
			{"1/0/0/5/7", 1, 0, 5, 0, false, false, 0, 0, -1, -1, -1, false},
			{"1/0/0/3/7", 2, 0, 3, 7, false, false, 0, 0, -1, -1, -1, false},
			{"1/0/0/0/3", 1, 0, 0, 2, false, false, 0, 0, -1, -1, -1, false},
			{"1/0/0/0/2", 1, 0, 0, 1, false, false, 0, 0, -1, -1, -1, false},
			{"1/0/0/1/2", 2, 0, 1, 0, false, false, 0, 0, -1, -1, -1, false},
			{"1/-1/1/4/0/0/12", 2, 0xFFFF, 4, 0, true, false, 12, 0, -1, -1, -1, false},
			{"1/3/1/4/-255/1/12/1/1/1/1", 2, 3, 4, 0, true, false, 0, 0, -1, -1, -1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		Shape_info_map info;
		entry<R::Items>(info, c.text, c.version);
		// The removal case also expects one entry: the item stays in the list, marked as removed,
		// and the fields after -255 are left at their defaults.
		ASSERT_EQ(info[1].get_objpaperdoll().size(), 1u);
		const Paperdoll_item& it = info[1].get_objpaperdoll()[0];
		EXPECT_EQ(it.frame, c.frame);
		EXPECT_EQ(it.spot, c.spot);
		EXPECT_EQ(it.type, c.type);
		EXPECT_EQ(it.translucent, c.translucent);
		EXPECT_EQ(it.extra_flag, c.extra);
		EXPECT_EQ(it.paperdoll_shape, c.shape);
		EXPECT_EQ(it.paperdoll_frames[0], c.f0);
		EXPECT_EQ(it.paperdoll_frames[1], c.f1);
		EXPECT_EQ(it.paperdoll_frames[2], c.f2);
		EXPECT_EQ(it.paperdoll_frames[3], c.f3);
		EXPECT_EQ(it.is_removed(), c.removed);
	}
}
