// The shared action rules in a started synthetic game: a chest that the
// Avatar's key opens, and the leash of a companion taken under control that
// strays across the world's 3071/0 seam, with the frame of its edge arrow
// against the picture kept beside this test.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "app/item_rules.h"
#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/archive_fixtures.h"
#include "support/golden_picture.h"
#include "support/shape_library_fixtures.h"
#include "support/synthetic_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts = test_support;
namespace wf = test_support::world_files_shape;

namespace {

// Looks only at height 0 and returns the first match, or null if there is none. The caller gets a
// plain pointer that does not keep the object alive.
Game_object* object_at(int shape, int x, int y, int quality = c_any_qual) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, Tile_pos{static_cast<int16_t>(x), static_cast<int16_t>(y), 0}, shape, 0, 0,
	                              quality);
	return found.empty() ? nullptr : found.front();
}

// The same chest is asked about twice, before and after the key changes hands, so the differing
// answers can only come from the key being carried.
TEST(Action_rules_game, TheLockedChestAnswersToTheKeyTheAvatarCarries) {
	ts::Synthetic_game g(BLACK_GATE);
	ASSERT_NO_THROW(g.start());
	const int bx = g.numbers().base_x;
	const int by = g.numbers().base_y;
	Actor* avatar = g.window().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	Game_object* chest = object_at(wf::chest, bx + 6, by + 4);
	Game_object* key = object_at(wf::key, bx - 6, by - 4, 5);
	Game_object* door = object_at(wf::locked_door, bx + 10, by + 6);
	ASSERT_NE(chest, nullptr);
	ASSERT_NE(key, nullptr);
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door_key_state(avatar, chest), 3) << "the key lies on the ground";
	// Receives the reference the map gives up. Without it the key could be destroyed between
	// leaving the ground and being added to the Avatar.
	Game_object_shared held;
	key->remove_self(&held);
	ASSERT_TRUE(avatar->add(key, true));
	EXPECT_EQ(door_key_state(avatar, chest), 1) << "the Avatar carries the key";
	// The Avatar holds a key by now, so this also shows that a key does not open every lock.
	EXPECT_EQ(door_key_state(avatar, door), 3) << "no key and no lockpick for the door";
	Game_object* boxed = object_at(wf::strongbox, bx + 4, by - 6);
	ASSERT_NE(boxed, nullptr);
	Game_object_shared box;
	boxed->remove_self(&box);
	ASSERT_TRUE(avatar->add(boxed, true));
	// The strongbox itself is carried, yet the search does not reach into it because it is locked.
	EXPECT_EQ(find_party_item(avatar, wf::key, 7), nullptr) << "the key inside the locked strongbox";
}

TEST(Action_rules_game, ACompanionAcrossTheSeamIsTooFarAndTheArrowPointsAtIt) {
	// The leash keeps its warning times in ticks, so a clock that moves only by hand keeps the
	// result independent of how fast the test runs.
	Ticks::Manual_clock clock(100000);
	ts::Synthetic_game g(BLACK_GATE, 160, 100);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	const int y = g.numbers().base_y;
	Actor* avatar = gwin.get_main_actor();
	Actor* member = gwin.npc_by_number(1);
	ASSERT_NE(member, nullptr);
	// Without the real game's texts the lookup gives a placeholder. A text of its own makes sure
	// the effect checked below shows this message and not just any missing one.
	if (std::string(Message_table::message_text(leash_too_far_message)) == "Missing String") {
		Message_table::set_message(leash_too_far_message, "too far");
	}
	testing::internal::CaptureStdout();
	avatar->move(20, y, 0);
	// The member stands at x 3027, 45 tiles west of the seam, and the Avatar 20 tiles east of it,
	// so they are 65 apart. Subtracting the coordinates directly would give 3007.
	member->move(3072 + 20 - 65, y, 0);
	gwin.set_controlled_actor(member);
	gwin.center_view_on(20, y, 0);
	testing::internal::GetCapturedStdout();
	// The leash state and its times are globals; starting from 0 keeps an earlier check from
	// influencing this one.
	leash_state = 0;
	leash_warn_ticks = leash_far_ticks = 0;

	companion_leash_check(member);
	EXPECT_EQ(leash_state, 2);
	const Text_effect* text = gwin.get_effects()->text_over(member);
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->get_text(), Message_table::message_text(leash_too_far_message));

	Pointer_cursor pointer(&gwin);
	// The synthetic game's own palette shows its shapes in greys alike: a
	// palette of distinct colours makes the arrow stand out in the frame.
	for (int i = 0; i < 256; ++i) {
		gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
		                           static_cast<uint8_t>((i * 13) % 64));
	}
	gwin.get_pal()->apply(false);
	testing::internal::CaptureStdout();
	// The scene is painted first, since the arrow is drawn straight into the finished picture and
	// a later repaint would cover it.
	gwin.paint_all();
	testing::internal::GetCapturedStdout();
	const Tile_pos from = avatar->get_tile_pos();
	const Tile_pos to = member->get_tile_pos();
	// The target's x of 3027 is greater than the Avatar's 20, but the short way leads west across
	// the seam. The arrow must follow the short way and not the sign of the difference.
	paint_edge_arrow(from.x, from.y, to.x, to.y);
	const int west_arrow = 100 + 24 + 6;
	EXPECT_EQ(gwin.get_win()->get_ib8()->get_pixel8(16, gwin.get_game_height() / 2), west_arrow)
	        << "the arrow sits at the west edge";
	gwin.get_win()->show_all();
	const ts::Picture frame = ts::composed_frame(*gwin.get_win());
	ts::expect_golden(frame, std::string(Engine_data::source_root) + "/tests/app/golden/leash_arrow.png");

	// The first warning is cleared so that a text found after the next check could only be a new
	// one.
	gwin.get_effects()->remove_texts();
	testing::internal::CaptureStdout();
	// Now at x 3030, which is 42 + 20 = 62 tiles away. That is near enough to leave state 2 but
	// not to return to 0.
	member->move(3072 + 20 - 62, y, 0);
	testing::internal::GetCapturedStdout();
	companion_leash_check(member);
	EXPECT_EQ(leash_state, 1) << "back to the warned state";
	EXPECT_EQ(gwin.get_effects()->text_over(member), nullptr) << "without a second text";
	// Control and the leash globals are handed back before the game goes out of scope, so that no
	// pointer to its member lingers.
	gwin.set_controlled_actor(nullptr);
	leash_state = 0;
	leash_warn_ticks = leash_far_ticks = 0;
}

} // namespace

TEST(Action_rules_game, ASkillEntryNotReadyIsDimmedThroughTableEight) {
	ts::Synthetic_game g(BLACK_GATE, 160, 100);
	// Nine blend colours give nine translucency tables; xform.tbl's first
	// entry is the last of them, table 8, which here halves every colour.
	const std::vector<ts::Blend_record> nine(9, ts::Blend_record{10, 10, 10, 50});
	// Both files must be written before the game starts, because the tables are read while it
	// loads.
	g.world().folders().write_patch("blends.dat", ts::flex_file({ts::blends_file_entry(9, nine)}));
	ts::Bytes halves(256);
	for (int c = 0; c < 256; ++c) {
		halves[static_cast<size_t>(c)] = static_cast<uint8_t>(c / 2);
	}
	g.world().folders().write_static("xform.tbl", ts::flex_file({halves}));
	ASSERT_NO_THROW(g.start());
	const uint8_t* dim = Shape_library::get_instance()->get_xform(8);
	ASSERT_NE(dim, nullptr);
	// Confirms that the halving table is the one in use, 200 becoming 100, before any pixel is
	// judged by it.
	ASSERT_EQ(dim[200], 100);
	skill_icon_shapes()[1] = Skill_icon_shape{test_support::world_shape::coins, 0};
	companion_class_options.icon_style = 1;
	Image_buffer8& buffer = *g.window().get_win()->get_ib8();
	// Draws the same entry ready or not into a buffer cleared to 0, so every nonzero pixel belongs
	// to the icon. The loops cover the 160 by 100 size the game was started with.
	const auto picture = [&](int ready) {
		skill_bar_entries = std::vector<Skill_bar_entry>{{false, 12, false, ready}};
		buffer.fill8(0);
		EXPECT_TRUE(paint_skill_entry_picture(0, 80, 50));
		std::vector<uint8_t> pixels;
		for (int y = 0; y < 100; ++y) {
			for (int x = 0; x < 160; ++x) {
				pixels.push_back(buffer.get_pixel8(x, y));
			}
		}
		return pixels;
	};
	const std::vector<uint8_t> ready = picture(1);
	const std::vector<uint8_t> waiting = picture(0);
	int inked = 0;
	int changed = 0;
	// The ready picture serves as the mask. Where it has ink, the waiting picture must hold that
	// colour passed through the table; elsewhere it must stay 0, so dimming may not spill beyond
	// the icon.
	for (size_t i = 0; i < ready.size(); ++i) {
		if (ready[i] != 0) {
			++inked;
			EXPECT_EQ(waiting[i], dim[ready[i]]) << i;
			changed += waiting[i] != ready[i];
		} else {
			EXPECT_EQ(waiting[i], 0) << i;
		}
	}
	// Without these two checks an icon that drew nothing, or a table that changed nothing, would
	// pass the loop above.
	EXPECT_GT(inked, 0);
	EXPECT_GT(changed, 0) << "table 8 changes the icon's colours";
	// The bar, the icon shapes and the options outlive the game object, so they are reset for the
	// tests that follow.
	skill_bar_entries.reset();
	skill_icon_shapes().clear();
	companion_class_options = Companion_class_options{};
}
