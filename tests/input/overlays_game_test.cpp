// The action layer's overlays in the development game, as the frame code
// feeds them: the corner minimap round the party with the Avatar's marker
// and the party-hold caption, gone over a dungeon patch and back beside it,
// notices stacked over a target line with a button glyph, and a guest's
// notice of its admission on a faked session.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "app/friend_duties.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "support/captured_output.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/corner_minimap.h"
#include "input/hint_line.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace test_support;

namespace {
// Runs the overlays on a synthetic game without its main loop: a test changes the world, the queue
// or the clock, calls frame() to let the overlays catch up, then checks their state and compares
// the painted window with a stored picture. Time moves only through the manual clock, which makes
// ageing exact to the millisecond. The minimap, hint line, notice queue and line layers are global
// and outlive a game, so they are cleared before the next one is built.
std::string golden(const char* name) {
	return std::string(Engine_data::source_root) + "/tests/input/golden/" + name;
}

class Overlays_game : public testing::Test {
protected:
	// SDL's video is started once for the whole suite, since every test here builds a shown
	// window; the matching quit runs after the last test.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	// The line layers are replaced before the new window exists, so no layer id from an earlier
	// window is carried over. The dungeon patch has to be in the world before start().
	void SetUp() override {
		forget_corner_minimap();
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		notices_layer() = Line_layer{"Notices"};
		target_hint_layer() = Line_layer{"Target hint"};
		game = std::make_unique<Synthetic_game>(DEV_GAME, Synthetic_view::shown);
		game->add_dungeon_patch();
		game->start();
		clock = std::make_unique<Ticks::Manual_clock>(100000);
	}
	// The minimap is forgotten while the window that holds its layers still exists, and the game
	// goes before the clock it was using.
	void TearDown() override {
		forget_corner_minimap();
		game.reset();
		clock.reset();
	}
	// Overlays do not change by themselves here. After a move or a clock advance the old state
	// stays until this is called.
	void frame() {
		update_frame_overlays();
		update_hint_overlays(true);
	}
	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

TEST_F(Overlays_game, TheMinimapFollowsTheAvatarAndLeavesInADungeon) {
	Game_window& gwin = game->window();
	Actor* avatar = gwin.get_main_actor();
	ASSERT_NE(avatar, nullptr);
	const Tile_pos start = avatar->get_tile_pos();
	namespace d = synthetic_game_dungeon;
	const int patch_x = game->numbers().base_x + d::dx;
	const int patch_y = game->numbers().base_y + d::dy;
	// Guards the later checks: the patch must count as dungeon and the tile four to its west must
	// not, or the black pixels below would prove nothing.
	ASSERT_TRUE(minimap_dungeon_block(patch_x, patch_y));
	ASSERT_FALSE(minimap_dungeon_block(patch_x - 4, patch_y));

	frame();
	// A reference, not a copy, so the later checks see the state after each new frame().
	const Corner_minimap_state& shown = corner_minimap_state();
	ASSERT_TRUE(shown.map_visible);
	ASSERT_TRUE(shown.button_visible);
	const Render_layer* button = gwin.get_win()->get_layer(shown.button_layer);
	EXPECT_EQ(button->name, "Hold button");
	Image_buffer8* picture = gwin.get_win()->get_layer_buffer(shown.map_layer);
	// The Avatar's marker in the middle: the camera's own tile is (96 / 4).
	const uint8_t white =
	    static_cast<uint8_t>(gwin.get_pal()->closest_colour(63, 63, 63, 224));
	// The picture holds one pixel for four tiles and begins 96 tiles before the Avatar, hence 96 /
	// 4 = 24 on both axes.
	EXPECT_EQ(picture->get_pixel8(24, 24), white);
	EXPECT_EQ(picture->get_pixel8(23, 23), 0) << "the marker's dark ring";
	// The patch's blocks are black; the samples fall on tiles 0 mod 4
	// (the DEV_GAME base is a multiple of 4).
	for (int by = 0; by < d::side; by += 4) {
		for (int bx = 0; bx < d::side; bx += 4) {
			// The map's first tile is start - 96 and the pixel is shifted by one: a tile 8 east of
			// the start lies at (8 + 96) / 4 + 1 = 27.
			EXPECT_EQ(picture->get_pixel8((patch_x + bx - (start.x - 96)) / 4 + 1, (patch_y + by - (start.y - 96)) / 4 + 1), 0);
		}
	}
	gwin.paint_all();
	expect_golden(composed_frame(*gwin.get_win()), golden("minimap_start.png"));

	// As a step of the camera actor ends.
	avatar->move(patch_x + 1, patch_y + 1, 0);
	// The window is told of the move separately; the dungeon level checked next is read after this
	// call.
	gwin.camera_actor_moved(avatar, avatar->get_tile_pos());
	ASSERT_NE(gwin.get_dungeon_level(), 0);
	frame();
	EXPECT_FALSE(shown.map_visible) << "gone in the dungeon";
	EXPECT_TRUE(shown.button_visible) << "the caption stays";
	EXPECT_EQ(minimap_height(), 18);

	avatar->move(start.x, start.y, start.z);
	gwin.camera_actor_moved(avatar, start);
	frame();
	EXPECT_TRUE(shown.map_visible) << "back beside it";
	// The height covers what is shown: 18 with the caption alone, 71 with the map back.
	EXPECT_EQ(minimap_height(), 71);
}

TEST_F(Overlays_game, NoticesStackAndAgeAboveTheTargetLine) {
	Game_window& gwin = game->window();
	for (const char* text : {"The door is locked.", "Thou hast no key.", "Searching..."}) {
		show_hint(text, false);
		clock->advance(500);
	}
	// The literals are split because a hex escape takes every hex digit after it: "\x01A" would be
	// one character, 0x1A, and the button's letter would be lost.
	show_skill_hint("Iolo", "\x01" "A talk   \x01" "X inventory");
	frame();
	// This is the fourth text, yet three entries remain: its first line joined the queue and
	// pushed out the oldest notice.
	ASSERT_EQ(notice_queue().entries.size(), 3u);
	const Line_layer& notices = notices_layer();
	const Line_layer& hint = target_hint_layer();
	ASSERT_GE(hint.id, 0);
	EXPECT_EQ(hint.y, notices.y + notices.h + 2) << "the target line under the notices";
	gwin.paint_all();
	expect_golden(composed_frame(*gwin.get_win()), golden("notices_stacked.png"));
	// The queue holds the last three lines, queued 0.5, 1 and 1.5 s in.
	clock->advance(3001);
	// Now 4.501 s in, the entries are 4.001, 3.501 and 3.001 s old, so just one has passed the
	// four seconds. Another second takes the other two past it.
	frame();
	EXPECT_EQ(notice_queue().entries.size(), 2u) << "the oldest aged out";
	clock->advance(1000);
	frame();
	EXPECT_TRUE(notice_queue().entries.empty());
	// The layers keep their ids and are only hidden, which is why they can still be asked about.
	EXPECT_FALSE(gwin.get_win()->is_layer_visible(notices.id));
	EXPECT_FALSE(gwin.get_win()->is_layer_visible(hint.id)) << "the second line too";
}

TEST_F(Overlays_game, AnAdmittedGuestIsToldWhoseGameItJoinedForFourSeconds) {
	Game_window& gwin = game->window();
	// The engine's text of id 6928.
	const std::string saved_text = Message_table::message_text(5904);
	Message_table::set_message(5904, "You joined %s's game.");
	Friend_session& session = friend_session();
	// The reset comes first, because the role, connection and host name set after it are what the
	// guest's duties act on.
	session.reset();
	session.set_role(2);
	session.set_connected(true);
	session.set_host_name("Hana");
	set_friend_join_address("127.0.0.1:7777");
	session.queue_joined_player(1);
	// The duties print the admission and queue it as a notice. The console line has a prefix and a
	// line end that the notice lacks, so the two are checked apart.
	const std::string out = printed_by([] { run_guest_duties(true); });
	frame();
	EXPECT_NE(out.find("Friend Mode: You joined Hana's game.\n"), std::string::npos) << out;
	ASSERT_EQ(notice_queue().entries.size(), 1u);
	EXPECT_EQ(notice_queue().entries[0].text, "You joined Hana's game.");
	const Line_layer& notices = notices_layer();
	ASSERT_GE(notices.id, 0);
	EXPECT_TRUE(gwin.get_win()->is_layer_visible(notices.id));
	gwin.paint_all();
	expect_golden(composed_frame(*gwin.get_win()), golden("guest_joined_notice.png"));
	// The limit itself is included: at exactly 4000 ms the notice stays, at 4001 ms it goes.
	clock->advance(4000);
	frame();
	EXPECT_EQ(notice_queue().entries.size(), 1u) << "still there at 4 s";
	clock->advance(1);
	frame();
	EXPECT_TRUE(notice_queue().entries.empty());
	EXPECT_FALSE(gwin.get_win()->is_layer_visible(notices.id));
	// SetUp does not reset the message table, join address, friend notices or session, so they are
	// put back here for the tests that follow.
	Message_table::set_message(5904, saved_text);
	set_friend_join_address("");
	friend_notices().clear();
	session.reset();
	session.set_role(0);
}
