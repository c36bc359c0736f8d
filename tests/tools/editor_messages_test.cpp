// The map editor's messages against the synthetic development game: each
// handled id with its reply read back byte by byte or its effect on the
// world, the payload-length rules, fields out of range, a reload while a
// click is awaited, and a hostile editor that leaves the saved world as it
// was.
#include "actors/actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/map_painter.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "objs/chunk_flats.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "support/editor_record_fixtures.h"
#include "support/key_events.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "tools/editor_tools.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ts = test_support;
namespace se = test_support::synthetic_editor_world;
namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;

namespace {
using namespace test_support::editor_bytes;
using Bytes = std::vector<uint8_t>;
using Frame = std::pair<int, Bytes>;

// Reads a signed 16-bit number, low byte first, so FF FF gives -1. The checked access throws when
// a reply is too short, which fails the test instead of reading past the end.
int at16(const Bytes& b, size_t at) {
	return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8);
}
// The top byte is made unsigned before its shift, because 0x80 or more moved up 24 bits does not
// fit a signed int. The final cast brings the sign back: four bytes of FF give -1.
int at32(const Bytes& b, size_t at) {
	return static_cast<int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// Takes window coordinates and only queues the click. It has to be called before the message whose
// handler waits for a click, since send() does not return until that handler is done.
void push_click(int sx, int sy) {
	ts::push_mouse_click(static_cast<float>(sx), static_cast<float>(sy));
}
void push_escape() {
	ts::push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
}

// Runs the engine and the editor's end of the link in one thread: send() writes a frame and has
// the engine handle it at once, and replies() or ask() then reads what came back. Nothing is
// handled between these calls, so a test can look at the world after each message without waiting.
class EditorMessages : public testing::Test {
protected:
	// The order counts: the extra world is added before the game starts, the cheats are reset
	// before the link is opened because opening it turns map-edit mode on, and the event queue is
	// emptied last so that a test meets only its own clicks and keys.
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		g.add_editor_world();
		g.start();
		// Known texts replace the game's own for the messages the tests look for, so a check such
		// as t882: tells which message was shown whatever the game data says.
		for (uint32_t n : {880u, 881u, 882u, 883u, 851u}) {
			Message_table::set_message(n, "t" + std::to_string(n) + ":");
		}
		// The cheat state is global and would carry modes, selection and clipboard from one test
		// to the next.
		cheat = Cheat_state{};
		cheat.init();
		cheat.enabled = true;
		// The pattern table's change mark outlives a game.
		World_map::set_patterns_modified(false);
		link = std::make_unique<ts::Editor_link>();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// The link goes first, while the game it serves still runs. Gumps that a test opened are
	// closed, and the global click observer is cleared so that it cannot fire in the next test's
	// wait.
	void TearDown() override {
		link.reset();
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
		cheat = Cheat_state{};
		wait_for_click_observer = nullptr;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	Game_window& gwin() { return g.window(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	// Tiles are counted from the place where the Avatar stands, positive to the east and south, at
	// lift 0. Positions in the tests are given this way so that they follow the synthetic world's
	// numbers.
	Tile_pos base(int dx = 0, int dy = 0) const {
		return Tile_pos(g.numbers().base_x + dx, g.numbers().base_y + dy, 0);
	}
	// The editor sends the frame (of the payload's first `length` bytes
	// when given) and the engine handles it; what the engine printed on
	// standard output.
	std::string send(int type, Bytes payload = {}, int length = -1) {
		// A length below the payload's size cuts it, which is how the tests make frames that end
		// in the middle of a field; -1 sends the payload as it is.
		if (length >= 0) {
			payload.resize(static_cast<size_t>(length));
		}
		link->send(type, payload);
		// The capture spans the handling alone. gtest allows one capture of standard output at a
		// time, so a caller must not hold its own around send(); standard error may be captured
		// there.
		testing::internal::CaptureStdout();
		editor_dispatch_message(&editor_client_state);
		return testing::internal::GetCapturedStdout();
	}
	// Every frame the engine sent since the last look.
	std::vector<Frame> replies() {
		// A type of -1 from the link means that nothing more is waiting. Tests also call this just
		// to throw away notices before the step they want to look at.
		std::vector<Frame> out;
		for (Frame f = link->receive(); f.first != -1; f = link->receive()) {
			out.push_back(f);
		}
		return out;
	}
	// The one reply a request gets, past the notices of the view and of the
	// selection that the engine sends on its own in map-edit mode.
	Frame ask(int type, const Bytes& payload = {}, int length = -1) {
		send(type, payload, length);
		std::vector<Frame> got = replies();
		// A view request is answered with the same type as the view notice, so for that request
		// nothing may be filtered out or the answer itself would be lost.
		if (type != editor_msg_view) {
			std::erase_if(got, [](const Frame& f) {
				return f.first == editor_msg_view || f.first == editor_msg_selection_status;
			});
		}
		EXPECT_EQ(got.size(), 1u) << "message " << type;
		// Without a reply the caller gets type -1 and no bytes, so its own checks fail instead of
		// reading from an empty list.
		return got.empty() ? Frame{-1, {}} : got.front();
	}
	// The newest text on the screen, or an empty string when there is none.
	std::string said() {
		const auto& texts = gwin().get_effects()->get_texts();
		return texts.empty() ? "" : texts.back()->get_text();
	}
	// The window point over the middle of the tile, for the view's scroll
	// tile now or the one given.
	void point_at_tile(const Tile_pos& t, int& sx, int& sy) {
		point_at_tile(t, gwin().get_scrolltx(), gwin().get_scrollty(), sx, sy);
	}
	// Takes the scroll tile as an argument for clicks that must be queued before the view has
	// moved there. A tile is 8 pixels wide and 4 more reach its middle: two tiles right of the
	// scroll tile is game pixel 20, which is then turned into a window point.
	void point_at_tile(const Tile_pos& t, int scroll_x, int scroll_y, int& sx, int& sy) {
		gwin().get_win()->game_to_screen((t.x - scroll_x) * 8 + 4, (t.y - scroll_y) * 8 + 4, false, sx, sy);
	}
	// Gives null when the search finds nothing, so it serves to prove absence too. Tests search
	// again after a cut or a reload, because the object found earlier may no longer be the one on
	// the map.
	Game_object* find_near(int shape, const Tile_pos& at) {
		Game_object_vector found;
		Game_object::search_nearby_at(found, at, shape, 0, 0);
		return found.empty() ? nullptr : found.front();
	}
	// The view's centre tile.
	Tile_pos view_centre() {
		// Half the view in tiles is its width in pixels divided by 8 and by 2. At 320 x 200 the
		// centre lies 20 tiles right of the scroll tile and, rounded down, 12 below it.
		return Tile_pos(gwin().get_scrolltx() + gwin().get_game_width() / 16,
		                gwin().get_scrollty() + gwin().get_game_height() / 16, 0);
	}

	// Declared before the link, so the link would be destroyed first even if TearDown had not
	// already reset it.
	ts::Synthetic_game g{DEV_GAME, 320, 200};
	std::unique_ptr<ts::Editor_link> link;
};

TEST_F(EditorMessages, TheRequestsOfStateAreAnsweredWithTheirBytes) {
	// Status: map-edit on, as the link was opened.
	cheat.set_edit_lift(3);
	// Lift, map-edit and mode get three different values, so a field read from the wrong place in
	// the 19 bytes is likely to show.
	cheat.set_edit_mode(2);
	Frame f = ask(editor_msg_status);
	ASSERT_EQ(f.first, editor_msg_status);
	ASSERT_EQ(f.second.size(), 19u);
	EXPECT_EQ(at32(f.second, 4), 3);
	EXPECT_EQ(f.second[12], 1) << "map-edit mode";
	EXPECT_EQ(at32(f.second, 15), 2);

	// The NPC table's slots and the first free number.
	f = ask(editor_msg_npc_slots, {1, 2, 3});
	// The request needs no payload, and the three bytes sent with it must not disturb the answer.
	ASSERT_EQ(f.second.size(), 4u);
	EXPECT_EQ(at16(f.second, 0), gwin().get_num_npcs());
	EXPECT_EQ(at16(f.second, 2), gwin().find_unused_npc_number());

	// The Avatar's tile, lift and map.
	f = ask(editor_msg_avatar_position);
	ASSERT_EQ(f.second.size(), 8u);
	EXPECT_EQ(at16(f.second, 0), base().x);
	EXPECT_EQ(at16(f.second, 2), base().y);
	EXPECT_EQ(at16(f.second, 4), 0);
	EXPECT_EQ(at16(f.second, 6), 0);

	// An NPC's summary, and a number without one.
	f = ask(editor_msg_npc_summary, le16(1));
	const std::string name = gwin().npc_by_number(1)->display_name();
	// The 6 bytes beside the name are the number and the shape at 2 each, the byte that tells dead
	// from live, and the zero that ends the name.
	ASSERT_EQ(f.second.size(), name.size() + 6);
	EXPECT_EQ(at16(f.second, 0), 1);
	EXPECT_EQ(at16(f.second, 2), gwin().npc_by_number(1)->get_shapenum());
	EXPECT_EQ(f.second[4], 0) << "a live NPC";
	EXPECT_EQ(std::string(f.second.begin() + 5, f.second.end() - 1), name);
	EXPECT_EQ(f.second.back(), 0);
	// A number without an NPC is answered with itself and -1 in place of the shape, and the reply
	// ends there: 4 bytes with no name.
	f = ask(editor_msg_npc_summary, le16(900));
	EXPECT_EQ(f.second, cat({le16(900), le16(-1)}));
}

TEST_F(EditorMessages, UsedShapesAreTheBitsOfTheWholeMap) {
	const Frame f = ask(editor_msg_used_shapes, {9, 9, 9});
	ASSERT_EQ(f.first, editor_msg_used_shapes);
	ASSERT_EQ(f.second.size(), 128u);
	// 128 bytes hold one bit for each of 1024 shapes, lowest bit first. Shape 150, for example, is
	// bit 6 of byte 18, since 150 = 18 * 8 + 6.
	const auto used = [&f](int shape) { return ((f.second[static_cast<size_t>(shape / 8)] >> (shape % 8)) & 1) != 0; };
	for (int shape : {static_cast<int>(ws::rock), wf::egg, wf::key, wf::chest, static_cast<int>(ws::bag)}) {
		EXPECT_TRUE(used(shape)) << shape;
	}
	EXPECT_FALSE(used(se::unused_shape));
	EXPECT_FALSE(used(wf::anvil + 1));
}

TEST_F(EditorMessages, PatternMessagesReplyAndOutOfRangeNumbersFindNothing) {
	const int count = World_map::get_num_chunk_terrains();
	// The cases search for patterns 2 and 3, so the table must have at least four.
	ASSERT_GE(count, 4);
	struct Case {
		const char* what;
		int pattern, cx, cy;
		bool backward;
		bool found;
		int found_x, found_y;
	};
	// A chunk x of -1 means no starting chunk: the search then begins at the start of the map, or
	// at its end when it runs backward. With a chunk given, the search goes on after it, so the
	// only chunk of pattern 2 is not found again.
	const Case cases[] = {
	    {"from the start", 2, -1, 0, false, true, se::rock_chunk_x, se::rock_chunk_y},
	    {"after the only one", 2, se::rock_chunk_x, se::rock_chunk_y, false, false, 0, 0},
	    {"backward from the end", 3, -1, 0, true, true, se::cliff_chunk_x, se::cliff_chunk_y},
	    {"a pattern past the table", count + 5, -1, 0, false, false, 0, 0},
	    {"a chunk past the map", 2, 400, 3, false, false, 0, 0},
	    {"a row past the map", 2, 3, -7, false, false, 0, 0},
	};
	for (const Case& c : cases) {
		// The last byte is where the reply carries its found flag. Sending 0x77 there proves that
		// the engine writes the flag, 0 included, and does not send back what it was given.
		const Bytes payload = cat({le16(c.pattern), le16(c.cx), le16(c.cy), {static_cast<uint8_t>(c.backward), 0x77}});
		const Frame f = ask(editor_msg_seek_pattern_chunk, payload);
		ASSERT_EQ(f.second.size(), 8u) << c.what;
		EXPECT_EQ(f.second[7], c.found ? 1 : 0) << c.what;
		EXPECT_EQ(at16(f.second, 0), c.pattern) << c.what;
		EXPECT_EQ(f.second[6], c.backward ? 1 : 0) << c.what;
		if (c.found) {
			EXPECT_EQ(at16(f.second, 2), c.found_x) << c.what;
			EXPECT_EQ(at16(f.second, 4), c.found_y) << c.what;
		} else {
			EXPECT_EQ(at16(f.second, 2), c.cx) << c.what << ": unchanged";
			EXPECT_EQ(at16(f.second, 4), c.cy) << c.what;
		}
	}

	// A pattern's flats: the number, the count and the record; past the
	// table the number and the count alone.
	Frame f = ask(editor_msg_pattern_flats, le16(2));
	// A pattern has 16 * 16 = 256 flats, stored in 3 bytes each when the patterns are wide and in
	// 2 otherwise, hence 768 or 512.
	const size_t record = World_map::uses_wide_patterns() ? 768u : 512u;
	ASSERT_EQ(f.second.size(), 4 + record);
	EXPECT_EQ(at16(f.second, 0), 2);
	EXPECT_EQ(at16(f.second, 2), count);
	// The count itself is the first number past the table, since patterns are numbered from 0.
	for (int n : {count, -1, 30000}) {
		f = ask(editor_msg_pattern_flats, le16(n));
		EXPECT_EQ(f.second, cat({le16(n), le16(count)})) << n;
	}

	// Swap, insert and delete answer their result.
	EXPECT_EQ(ask(editor_msg_swap_patterns, le16(count + 3)).second, cat({le16(count + 3), {0}}));
	// Swap and delete answer the number they were given and a result byte. A refused number gives
	// 0 and must leave the table at its size.
	EXPECT_EQ(ask(editor_msg_delete_pattern, le16(-4)).second, cat({le16(-4), {0}}));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), count);
	// The insert makes the number that was just past the table valid, so the delete of that same
	// number now succeeds and brings the table back to its first size.
	EXPECT_EQ(ask(editor_msg_insert_pattern, cat({le16(-2), {0}})).second, cat({le16(-2), {0, 1}}));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), count + 1);
	EXPECT_EQ(ask(editor_msg_delete_pattern, le16(count)).second, cat({le16(count), {1}}));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), count);
}

TEST_F(EditorMessages, TerrainEditingSetsTheSkipLiftAndKeepsOrDropsTheEdits) {
	Chunk_flats* rocky = World_map::get_chunk_flats(2);
	ASSERT_NE(rocky, nullptr);
	// The value 1 begins terrain editing, -1 ends it and keeps the edits, and 0 ends it and drops
	// them. While it lasts the skip lift is 0, and both ways of ending set it to 256.
	send(editor_msg_terrain_edit, le16(1));
	EXPECT_EQ(gwin().get_skip_lift(), 0);
	EXPECT_EQ(said(), "t882:");
	rocky->set_flat(1, 1, ShapeID(ws::water, 0));
	send(editor_msg_terrain_edit, le16(-1));
	EXPECT_EQ(gwin().get_skip_lift(), 256);
	EXPECT_EQ(said(), "t880:");
	EXPECT_EQ(rocky->get_flat(1, 1).get_shapenum(), ws::water) << "kept";
	// Keeping must also forget the undo state. Otherwise the next round, which is dropped, could
	// take back the flat at 1, 1 that was kept in this one.
	EXPECT_FALSE(rocky->has_undo());

	send(editor_msg_terrain_edit, le16(1));
	rocky->set_flat(2, 2, ShapeID(ws::water, 0));
	send(editor_msg_terrain_edit, le16(0));
	EXPECT_EQ(said(), "t881:");
	EXPECT_EQ(rocky->get_flat(2, 2).get_shapenum(), ws::grass) << "dropped";
	EXPECT_EQ(rocky->get_flat(1, 1).get_shapenum(), ws::water) << "the kept edit stays";

	// A value that is none of the three still ends editing as far as the skip lift goes. The 5 set
	// here makes sure that the 256 comes from the message.
	gwin().set_skip_lift(5);
	send(editor_msg_terrain_edit, le16(7));
	EXPECT_EQ(gwin().get_skip_lift(), 256);
}

TEST_F(EditorMessages, TheViewMovesByTheLengthsRules) {
	// x = -1 asks for the view: 20 bytes in map-edit mode, nothing without.
	Frame f = ask(editor_msg_view, le32(-1));
	// Five 32-bit numbers: the scroll tile, the view's width and height in tiles, and the scale.
	ASSERT_EQ(f.second.size(), 20u);
	EXPECT_EQ(at32(f.second, 0), gwin().get_scrolltx());
	EXPECT_EQ(at32(f.second, 4), gwin().get_scrollty());
	EXPECT_EQ(at32(f.second, 8), gwin().get_game_width() / 8);
	EXPECT_EQ(at32(f.second, 12), gwin().get_game_height() / 8);
	EXPECT_EQ(at32(f.second, 16), 2);
	// send() is used here because ask() would report the missing reply as a failure.
	cheat.map_edit_mode = false;
	send(editor_msg_view, le32(-1));
	EXPECT_TRUE(replies().empty());
	cheat.map_edit_mode = true;

	// Eight bytes in the chunk of the scroll tile: nothing moves; twelve
	// centre with the lift.
	const int sx = gwin().get_scrolltx();
	const int sy = gwin().get_scrollty();
	// The last tile of the scroll tile's chunk: a scroll tile of 37 gives 2 * 16 + 15 = 47. It is
	// as far from the scroll tile as the chunk allows and must still not move the view in the
	// eight-byte form.
	const int tx = (sx / 16) * 16 + 15;
	const int ty = (sy / 16) * 16 + 15;
	send(editor_msg_view, cat({le32(tx), le32(ty)}));
	EXPECT_EQ(gwin().get_scrolltx(), sx);
	EXPECT_EQ(gwin().get_scrollty(), sy);
	send(editor_msg_view, cat({le32(tx), le32(ty), le32(4)}));
	EXPECT_EQ(view_centre(), Tile_pos(tx, ty, 0));

	// Elsewhere, eight bytes centre too; tiles outside the world wrap.
	send(editor_msg_view, cat({le32(1000), le32(900)}));
	EXPECT_EQ(view_centre(), Tile_pos(1000, 900, 0));
	// The world is 3072 tiles wide and high, so 3072 + 500 becomes 500 and -100 becomes 2972. A
	// lift of 100000 is far out of range and must not keep the view from being centred.
	send(editor_msg_view, cat({le32(3072 + 500), le32(-100), le32(100000)}));
	EXPECT_EQ(view_centre(), Tile_pos(500, 2972, 0));

	// Go to tile: fourteen bytes at least.
	send(editor_msg_go_to_tile, cat({le32(700), le32(800), le32(0), le16(0)}), 13);
	EXPECT_EQ(view_centre(), Tile_pos(500, 2972, 0)) << "13 bytes are ignored";
	send(editor_msg_go_to_tile, cat({le32(700), le32(800), le32(0), le16(0)}));
	EXPECT_EQ(view_centre(), Tile_pos(700, 800, 0));
}

TEST_F(EditorMessages, AMapThatDoesNotExistIsRefused) {
	const Tile_pos before = avatar().get_tile_pos();
	EXPECT_EQ(send(editor_msg_go_to_map, le16(9)), "Map 9 does not exist\n");
	// The map number is read as unsigned: as a signed number 40000 would appear as -25536 in the
	// message.
	EXPECT_EQ(send(editor_msg_go_to_tile, cat({le32(10), le32(10), le32(0), le16(40000)})),
	          "Map 40000 does not exist\n");
	EXPECT_EQ(gwin().get_map()->get_num(), 0);
	EXPECT_EQ(avatar().get_tile_pos(), before);

	// Going to a map that exists changes the map shown and leaves the Avatar's tile alone. The
	// number follows the message text with two digits.
	send(editor_msg_go_to_map, le16(1));
	EXPECT_EQ(gwin().get_map()->get_num(), 1);
	EXPECT_EQ(avatar().get_tile_pos(), before);
	EXPECT_EQ(said(), "t883:01");
	// Go to tile carries a map number too, so this one request both returns to map 0 and centres
	// the view.
	send(editor_msg_go_to_tile, cat({le32(100), le32(120), le32(0), le16(0)}));
	EXPECT_EQ(gwin().get_map()->get_num(), 0);
	EXPECT_EQ(view_centre(), Tile_pos(100, 120, 0));
}

TEST_F(EditorMessages, PathEggsAreFoundInScanOrderOrNearTheReference) {
	struct Case {
		const char* what;
		Bytes payload;
		int length;
		Tile_pos centre;
	};
	const Tile_pos far(se::far_x, se::far_y, 0);
	const Tile_pos near = base(se::near_dx, se::near_dy);
	const Tile_pos start = view_centre();
	// The whole request has 10 bytes: the path in 2 and the reference tile in 4 + 4. Cut to 5
	// bytes the reference is incomplete, so the search has to run as if none had been sent.
	const Bytes with_reference = cat({le16(se::path), le32(base().x), le32(base().y)});
	// Both eggs have the same path number, so the centre tells which rule chose. The number 256 +
	// path has the path's own value in its low byte, and a handler that kept only that byte would
	// find an egg and move the view.
	const Case cases[] = {
	    {"too short", le16(se::path), 1, start},
	    {"a path past 255", le16(256 + se::path), -1, start},
	    {"a path no egg has", le16(77), -1, start},
	    {"the first in scan order", le16(se::path), -1, far},
	    {"five bytes use no reference", with_reference, 5, far},
	    {"within 256 tiles of the reference", with_reference, -1, near},
	};
	for (const Case& c : cases) {
		// Each case starts from the same view, because a search that finds nothing is recognised
		// by the view still being there. The notices of this move are thrown away before the
		// request.
		gwin().center_view_on(start.x, start.y, 0);
		replies();
		send(editor_msg_seek_path_egg, c.payload, c.length);
		replies();
		EXPECT_EQ(view_centre(), c.centre) << c.what;
	}
}

TEST_F(EditorMessages, SettingsOfMapEditingFollowTheirFields) {
	// Edit mode 0-5 only.
	send(editor_msg_set_edit_mode, le16(5));
	EXPECT_EQ(cheat.edit_mode, 5u);
	send(editor_msg_set_edit_mode, le16(6));
	EXPECT_EQ(cheat.edit_mode, 5u);

	// The tile grid toggles toward the wanted state.
	send(editor_msg_set_tile_grid, le16(1));
	EXPECT_TRUE(cheat.tile_grid);
	// Sent twice on purpose: a message that merely toggled would switch the grid off again.
	send(editor_msg_set_tile_grid, le16(1));
	EXPECT_TRUE(cheat.tile_grid);
	send(editor_msg_set_tile_grid, le16(0));
	EXPECT_FALSE(cheat.tile_grid);

	send(editor_msg_set_edit_lift, le16(6));
	EXPECT_EQ(cheat.edit_lift, 6);
	send(editor_msg_set_skip_lift, le16(9));
	EXPECT_EQ(gwin().get_skip_lift(), 9);
	send(editor_msg_set_paint_chunk, le16(3));
	EXPECT_EQ(cheat.paint_chunk, 3);
	send(editor_msg_set_bbox_class, le16(22));
	EXPECT_EQ(gwin().get_painter()->get_bbox_colour(), 22);

	// Egg areas: a mode shows the eggs too; 0 leaves them shown.
	gwin().set_eggs_shown(false);
	send(editor_msg_set_egg_areas, le16(-1));
	EXPECT_EQ(gwin().get_egg_area_mode(), -1);
	EXPECT_TRUE(gwin().eggs_shown());
	send(editor_msg_set_egg_areas, le16(0));
	EXPECT_EQ(gwin().get_egg_area_mode(), 0);
	EXPECT_TRUE(gwin().eggs_shown());

	// Map-edit mode is switched only with cheats.
	cheat.enabled = false;
	send(editor_msg_set_map_edit, le16(0));
	EXPECT_TRUE(cheat.map_edit_mode);
	send(editor_msg_set_edit_lift, le16(8));
	EXPECT_EQ(cheat.edit_lift, 6);
}

TEST_F(EditorMessages, AShortFrameAfterALongOneReadsNoOldBytes) {
	// Frame 32: the stone's first frame mirrored.
	send(editor_msg_set_paint_shape, cat({le16(ws::stone), le16(32)}));
	EXPECT_EQ(cheat.paint_shape, ws::stone);
	EXPECT_EQ(cheat.paint_frame, 32);
	// Only the shape is sent, so the frame must become 0. The 32 from the longer message must not
	// be read again from bytes left behind it.
	send(editor_msg_set_paint_shape, le16(ws::grass));
	EXPECT_EQ(cheat.paint_shape, ws::grass);
	EXPECT_EQ(cheat.paint_frame, 0) << "the frame lies past the payload";

	// A long text, then a short one: the short one alone is shown.
	send(editor_msg_show_text, Bytes(300, 'x'));
	EXPECT_EQ(said(), std::string(300, 'x'));
	send(editor_msg_show_text, {'h', 'i'});
	EXPECT_EQ(said(), "hi");
	// The second text took the place of the first instead of being added beside it.
	EXPECT_EQ(gwin().get_effects()->get_texts().size(), 1u);
}

TEST_F(EditorMessages, APaintShapeTheShapeFileLacksIsRefusedAndPaintsNoTerrain) {
	cheat.map_edit_mode = true;
	send(editor_msg_terrain_edit, le16(1));
	// An empty output means that the shape was accepted; it becomes the last good one that the
	// refusals below must leave in place.
	EXPECT_EQ(send(editor_msg_set_paint_shape, cat({le16(ws::rock), le16(0)})), "");
	EXPECT_EQ(cheat.paint_shape, ws::rock);
	struct Case {
		const char* what;
		int shape;
		int frame;
	} cases[] = {{"the highest shape number", 32767, 0}, {"a negative shape", -2, 0}, {"a frame past any a shape has", ws::grass, 64}};
	for (const Case& c : cases) {
		EXPECT_EQ(send(editor_msg_set_paint_shape, cat({le16(c.shape), le16(c.frame)})),
		          "Paint shape from OrvanStudio has a shape the game lacks\n")
		    << c.what;
		EXPECT_EQ(cheat.paint_shape, ws::rock) << c.what << ": the last good shape stays";
		EXPECT_EQ(cheat.paint_frame, 0) << c.what;
	}
	// Dropped straight onto the terrain (as a drag from the editor drops a
	// shape), the shape the file lacks changes no flat and no pattern.
	const Tile_pos t = base(1, 1);
	// A chunk is 16 tiles wide, so dividing by 16 finds the chunk and the remainder finds the flat
	// in its pattern.
	Chunk_flats* flats = gwin().get_map()->get_chunk(t.x / 16, t.y / 16)->get_terrain();
	ASSERT_NE(flats, nullptr);
	const int before = flats->get_flat(t.x % 16, t.y % 16).get_shapenum();
	int sx = 0;
	int sy = 0;
	point_at_tile(t, sx, sy);
	// The change mark is cleared right before the drop, so the check after it sees what the drop
	// did and nothing earlier.
	World_map::set_patterns_modified(false);
	editor_drop_shape(32767, 0, sx, sy);
	EXPECT_EQ(flats->get_flat(t.x % 16, t.y % 16).get_shapenum(), before);
	EXPECT_FALSE(World_map::are_patterns_modified());
	// The shape kept paints.
	editor_paint_shape(sx, sy, false, false, false);
	EXPECT_EQ(flats->get_flat(t.x % 16, t.y % 16).get_shapenum(), ws::rock);
	EXPECT_TRUE(World_map::are_patterns_modified());
	// The value 0 ends the editing and drops the edits, the painted flat among them.
	send(editor_msg_terrain_edit, le16(0));
}

// Kept outside the test because the relay is handed over as a plain function, which has no other
// place to leave what it hears. Calls with playing false are passed over, so the list holds starts
// alone.
std::vector<int> music_tracks;
bool record_music(bool playing, int track, bool, int, const std::string&) {
	if (playing) {
		music_tracks.push_back(track);
	}
	return true;
}

TEST_F(EditorMessages, AudioPreviewsReportTheirReasons) {
	// Without the audio object nothing is answered.
	ASSERT_EQ(Audio::get_ptr(), nullptr);
	// The payload is the kind in one byte, the track and the volume in 16 bits each, and one byte
	// more.
	send(editor_msg_play_audio, cat({{1}, le16(3), le16(50), {0}}));
	EXPECT_TRUE(replies().empty());

	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(Audio::get_ptr(), nullptr);
	Audio& audio = *Audio::get_ptr();
	audio.set_music_relay(&record_music);
	music_tracks.clear();
	testing::internal::CaptureStderr();
	// A track past the range is reported on standard error and the editor gets no answer at all,
	// unlike the refusals below, which are sent back with a reason.
	send(editor_msg_play_audio, cat({{1}, le16(300), le16(50), {0}}));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid audio track number: 300\n");
	EXPECT_TRUE(replies().empty());

	// A refusal is a 0 byte, the text and a closing zero. A start is a single byte of 1, so the
	// first byte alone tells the two apart.
	const auto reason = [](const std::string& text) {
		Bytes out{0};
		out.insert(out.end(), text.begin(), text.end());
		out.push_back(0);
		return out;
	};
	// The three kinds are switched off one by one while audio as a whole stays on, so each reason
	// has to name its own kind.
	audio.set_effects_enabled(false);
	audio.set_music_enabled(false);
	audio.set_speech_enabled(false);
	struct Case {
		int kind;
		Bytes reply;
	};
	const Case refused[] = {
	    {0, reason("Music is disabled in Orvan. Enable it in Orvan's Audio settings.")},
	    {1, reason("Sound effects are disabled in Orvan. Enable them in Orvan's Audio settings.")},
	    {2, reason("Speech is disabled in Orvan. Enable it in Orvan's Audio settings.")},
	    {3, reason("Unknown audio type requested.")},
	};
	for (const Case& c : refused) {
		EXPECT_EQ(ask(editor_msg_play_audio, cat({{static_cast<uint8_t>(c.kind)}, le16(4), le16(50), {0}})).second,
		          c.reply)
		    << c.kind;
	}
	// Music on: the track starts, whatever volume is asked.
	audio.set_music_enabled(true);
	// The list was cleared before, so it also proves that the track was started once and that none
	// of the refused requests reached the music.
	EXPECT_EQ(ask(editor_msg_play_audio, cat({{0}, le16(12), le16(900), {1}})).second, Bytes{1});
	EXPECT_EQ(music_tracks, std::vector<int>{12});
	send(editor_msg_stop_audio);
	// Music is still enabled here, so the reply shows that the switch for all audio is looked at
	// before the one for the kind.
	audio.set_enabled(false);
	EXPECT_EQ(ask(editor_msg_play_audio, cat({{0}, le16(12), le16(50), {0}})).second,
	          reason("Audio is disabled in Orvan. Enable it in Orvan's Audio settings."));
	testing::internal::CaptureStdout();
	// The audio object is shared by the whole program. It is taken down again because this test
	// begins by requiring that there is none.
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

TEST_F(EditorMessages, UnhandledIdsSayTheirNumber) {
	// The ids 128 and 255 check that the type is read as an unsigned byte; as a signed one they
	// would be printed as -128 and -1. An unknown id gets no reply.
	for (int id : {4, 22, 23, 30, 47, 57, 128, 255}) {
		EXPECT_EQ(send(id, {1, 2, 3}), "Unhandled message received from Orvan Studio (id = " + std::to_string(id) + ")\n");
	}
	EXPECT_TRUE(replies().empty());
}

TEST_F(EditorMessages, TheClipboardAndTheSelectionFollowTheEditor) {
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	ASSERT_NE(coins, nullptr);
	cheat.append_selected(coins);
	replies();
	// Copy keeps the coins on the map; cut takes them; a paste at a click
	// puts them back.
	send(editor_msg_cut_or_copy, {1});
	EXPECT_EQ(cheat.clipboard.size(), 1u);
	EXPECT_NE(find_near(ws::coins, base(-2, -2)), nullptr);
	// The clipboard is emptied and the coins are selected anew, so the one entry found after the
	// cut was put there by the cut and not by the copy.
	cheat.clipboard.clear();
	cheat.append_selected(find_near(ws::coins, base(-2, -2)));
	send(editor_msg_cut_or_copy, {0});
	EXPECT_EQ(find_near(ws::coins, base(-2, -2)), nullptr);
	ASSERT_EQ(cheat.clipboard.size(), 1u);
	int sx = 0;
	int sy = 0;
	point_at_tile(base(1, 3), sx, sy);
	// The click must already be queued, since the paste waits for one while its message is being
	// handled.
	push_click(sx, sy);
	send(editor_msg_paste_at_click);
	EXPECT_NE(find_near(ws::coins, base(1, 3)), nullptr) << "pasted where clicked";
	// The paste leaves what it placed selected, which gives the clear message below something to
	// do.
	EXPECT_FALSE(cheat.selected.empty());
	send(editor_msg_clear_selection);
	EXPECT_TRUE(cheat.selected.empty());
}

TEST_F(EditorMessages, EditingSendsTheRecordOfTheObjectsClass) {
	Game_object* bag = find_near(ws::bag, base(-4, 4));
	ASSERT_NE(bag, nullptr);
	send(editor_msg_edit_selected, {0});
	EXPECT_TRUE(replies().empty()) << "nothing selected";
	cheat.append_selected(bag);
	replies();
	// The bag is a container, so 0 brings the record of its own class, while 1 below asks for the
	// plain object record of the same bag.
	send(editor_msg_edit_selected, {0});
	std::vector<Frame> got = replies();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].first, editor_msg_container_record);
	send(editor_msg_edit_selected, {1});
	got = replies();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].first, editor_msg_object_record);

	send(editor_msg_edit_npc, le16(1));
	got = replies();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].first, editor_msg_npc_record);
	// A number that no NPC has sends nothing back, in contrast to the summary request, which
	// answers -1.
	send(editor_msg_edit_npc, le16(700));
	EXPECT_TRUE(replies().empty());
}

TEST_F(EditorMessages, AnAppliersOutOfRangeRecordChangesNothing) {
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	ASSERT_NE(coins, nullptr);
	cheat.append_selected(coins);
	send(editor_msg_edit_selected, {1});
	replies();
	// The handle is what ties a record to the object: the engine finds the coins by it when the
	// record comes back.
	const uint64_t handle = editor_object_handle(coins);
	struct Case {
		const char* what;
		ts::Editor_object_fixture rec;
		const char* line;
	};
	// Each record has one value out of range and is otherwise good. Its tile is not where the
	// coins lie, so a record applied in part would move them and be noticed.
	const Case cases[] = {
	    {"a tile past the world", {handle, 5000, base().y, 0, ws::coins, 0, 1, ""}, "Obj from OrvanStudio is outside the world\n"},
	    {"a lift past 255", {handle, base().x, base().y, 300, ws::coins, 0, 1, ""}, "Obj from OrvanStudio is outside the world\n"},
	    {"a shape the game lacks", {handle, base().x, base().y, 0, 3000, 0, 1, ""}, "Obj from OrvanStudio has a shape the game lacks\n"},
	    {"a frame the shape lacks", {handle, base().x, base().y, 0, ws::coins, 60, 1, ""}, "Obj from OrvanStudio has a shape the game lacks\n"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(send(editor_msg_object_record, ts::editor_object_record(c.rec)), c.line) << c.what;
		EXPECT_EQ(coins->get_tile_pos(), base(-2, -2)) << c.what;
		EXPECT_EQ(coins->get_shapenum(), ws::coins) << c.what;
	}
	// In range, the record applies.
	send(editor_msg_object_record, ts::editor_object_record({handle, base().x - 3, base().y - 2, 0, ws::coins, 0, 9, ""}));
	EXPECT_EQ(coins->get_tile_pos(), base(-3, -2));
	EXPECT_EQ(coins->get_quality(), 9);
}

TEST_F(EditorMessages, AContainersGumpOpensByItsHandleOnly) {
	Game_object* bag = find_near(ws::bag, base(-4, 4));
	ASSERT_NE(bag, nullptr);
	// A made-up handle and the handle of an object that is no container are refused with the same
	// line.
	EXPECT_EQ(send(editor_msg_open_container_gump, cat({le32(0x1234), le32(0)})), "Error decoding container data\n");
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	// The 64-bit handle is sent as two 32-bit halves, the low one first.
	Bytes handle = cat({le32(static_cast<int64_t>(editor_object_handle(coins) & 0xffffffffu)),
	                    le32(static_cast<int64_t>(editor_object_handle(coins) >> 32))});
	EXPECT_EQ(send(editor_msg_open_container_gump, handle), "Error decoding container data\n") << "not a container";
	handle = cat({le32(static_cast<int64_t>(editor_object_handle(bag) & 0xffffffffu)),
	              le32(static_cast<int64_t>(editor_object_handle(bag) >> 32))});
	EXPECT_EQ(send(editor_msg_open_container_gump, handle), "Displaying container's gump\n");
	EXPECT_NE(gwin().get_gump_handler()->find_gump(bag, -359), nullptr) << "the bag's gump is open";
}

TEST_F(EditorMessages, APickedTileIsRepliedAndAReloadDuringThePickPlacesNothing) {
	int sx = 0;
	int sy = 0;
	point_at_tile(base(2, 1), sx, sy);
	push_click(sx, sy);
	Frame f = ask(editor_msg_pick_tile);
	ASSERT_EQ(f.first, editor_msg_pick_tile);
	ASSERT_EQ(f.second.size(), 8u);
	// The reply holds four 16-bit numbers: the tile's x and y, its lift and the map.
	EXPECT_EQ(at16(f.second, 0), base(2, 1).x);
	EXPECT_EQ(at16(f.second, 2), base(2, 1).y);
	EXPECT_EQ(at16(f.second, 4), 0);
	EXPECT_EQ(at16(f.second, 6), 0);

	// Escape ends the wait, and the editor gets a cancelled message without payload in place of a
	// tile.
	push_escape();
	f = ask(editor_msg_pick_tile);
	EXPECT_EQ(f, Frame(editor_msg_cancelled, {}));

	// A reload arrives while the click is awaited (the wait's pass reads
	// it): the click then places nothing, for the pick and for a paste.
	static ts::Editor_link* reloading = nullptr;
	reloading = link.get();
	// The reload is sent and handled inside the wait, so the world is replaced after the request
	// began and before its click is used. The observer stays set for the paste below, which meets
	// the same reload.
	wait_for_click_observer = [] {
		reloading->send(editor_msg_reload_game, {});
		editor_dispatch_message(&editor_client_state);
	};
	push_click(sx, sy);
	f = ask(editor_msg_pick_tile);
	EXPECT_EQ(f, Frame(editor_msg_cancelled, {}));

	cheat.append_selected(find_near(ws::coins, base(-2, -2)));
	send(editor_msg_cut_or_copy, {1});
	ASSERT_EQ(cheat.clipboard.size(), 1u);
	replies();
	push_click(sx, sy);
	send(editor_msg_paste_at_click);
	// Removed before the checks, so that no later wait reloads the game again.
	wait_for_click_observer = nullptr;
	EXPECT_EQ(find_near(ws::coins, base(2, 1)), nullptr) << "nothing pasted into the reloaded world";
	ASSERT_NE(find_near(ws::coins, base(-2, -2)), nullptr) << "the reloaded world has its coins";
	// The clipboard still holds its own object from before the reload, and the coins now on the
	// map must be a different one.
	EXPECT_NE(find_near(ws::coins, base(-2, -2)), cheat.clipboard.front().obj.get());
}

TEST_F(EditorMessages, AHostileEditorLeavesTheSavedWorldAsItWas) {
	// Writes the game out and reads the resulting files back, by name, so that two saves can be
	// compared byte for byte.
	const auto save = [this] {
		testing::internal::CaptureStdout();
		gwin().write_gamedat(true);
		testing::internal::GetCapturedStdout();
		std::map<std::string, Bytes> files;
		for (const auto& entry : std::filesystem::directory_iterator(g.world().path_of("<GAMEDAT>"))) {
			// The world's files; the view's place (gamewin.dat), which the
			// editor may move, and the save's own stamp (saveinfo.dat) are
			// not the world.
			const std::string name = entry.path().filename().string();
			if (!entry.is_regular_file() || name == "orvanserver" || name == "gamewin.dat" || name == "saveinfo.dat") {
				continue;
			}
			std::ifstream in(entry.path(), std::ios::binary);
			files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
		}
		return files;
	};
	// Every superchunk in memory before the first save, as the searches of
	// the whole map leave them, so that both saves write the same files.
	for (int s = 0; s < 144; s++) {
		if (!gwin().get_map()->is_superchunk_read(s)) {
			gwin().get_map()->read_superchunk(s);
		}
	}
	const std::map<std::string, Bytes> before = save();
	ASSERT_FALSE(before.empty());
	const int count = World_map::get_num_chunk_terrains();
	// The read-only requests and messages whose fields lie outside their
	// ranges, with payloads of any length.
	const int ids[] = {0,  1,  2,  3,  5,  6,  13, 14, 16, 17, 20, 21, 25, 27, 31, 34,
	                   35, 36, 37, 40, 41, 47, 50, 54, 55, 57, 99, 128, 200, 255};
	// A fixed seed gives the same frames on each run, so a failure at a given frame can be
	// repeated.
	Random::seed(104);
	// With cheats off, messages such as the switch of map-edit mode are ignored however their
	// random bytes turn out.
	cheat.enabled = false;
	// A record that decodes by chance and waits for a click ends the wait.
	wait_for_click_idle_limit_ms = 1;
	for (int i = 0; i < 3000; i++) {
		const int id = ids[Random::below(static_cast<int>(std::size(ids)))];
		// Lengths run from 0 to 39, so frames come both shorter and longer than what their
		// handlers read.
		Bytes payload(static_cast<size_t>(Random::below(40)));
		for (uint8_t& b : payload) {
			b = static_cast<uint8_t>(Random::below(256));
		}
		// Random bytes could form a valid number for these messages, which would then rightly
		// change the game. Their payloads are therefore replaced by numbers past the range:
		// patterns from the count up, edit modes from 6, and maps from 2, as 0 and 1 exist.
		if (id == editor_msg_swap_patterns || id == editor_msg_delete_pattern) {
			payload = le16(count + Random::below(1000));
		} else if (id == editor_msg_reload_shape_file) {
			payload = le16(6 + Random::below(1000));
		} else if (id == editor_msg_set_edit_mode) {
			payload = le16(6 + Random::below(1000));
		} else if (id == editor_msg_go_to_map) {
			payload = le16(2 + Random::below(60000));
		} else if (id == editor_msg_go_to_tile && payload.size() >= 14) {
			// Bytes 12 and 13 are the map number, here 7 + 256 = 263, a map that does not exist.
			// Shorter payloads need no change because they are ignored.
			payload[12] = 7;
			payload[13] = 1;
		}
		send(id, payload);
		// Replies are read after each message so that they do not pile up in the link over 3000
		// rounds.
		replies();
		ASSERT_GE(editor_client_state, 0) << "the link stays up at frame " << i;
	}
	// The limit is global, so it is set back to 0 for the tests that follow.
	wait_for_click_idle_limit_ms = 0;
	EXPECT_EQ(World_map::get_num_chunk_terrains(), count);
	EXPECT_EQ(gwin().get_map()->get_num(), 0);
	EXPECT_EQ(avatar().get_tile_pos(), base());
	const std::map<std::string, Bytes> after = save();
	// Equal sizes and the lookup of each old name below together prove that no file was added or
	// lost.
	ASSERT_EQ(after.size(), before.size());
	for (const auto& [name, bytes] : before) {
		EXPECT_EQ(after.at(name), bytes) << name;
	}
}

// The stand-in editor as a program of its own over the real socket: it
// places an egg at a recorded click, moves the view, asks where the Avatar
// is, previews a sound effect, cuts the coins and pastes them at a click,
// and saves the map, whose initgame.dat lands in the patch folder.
TEST_F(EditorMessages, AScriptedSessionOverTheRealSocket) {
	// The link from SetUp is closed first, so the program started below is the one editor the
	// engine serves.
	link.reset();
	cheat.map_edit_mode = true;
	testing::internal::CaptureStdout();
	editor_server_open();
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(editor_server_state().listen_state, 1);
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(Audio::get_ptr(), nullptr);
	Game_object* coins = find_near(ws::coins, base(-2, -2));
	ASSERT_NE(coins, nullptr);
	// The client can cut only what the engine has selected, so the coins are selected before it
	// starts.
	cheat.append_selected(coins);
	// The clicks the two waits take, in turn: the egg's, then the paste's
	// in the view the editor moves to (centred 40 tiles east and 30 south).
	int sx = 0;
	int sy = 0;
	point_at_tile(base(3, 2), sx, sy);
	push_click(sx, sy);
	const Tile_pos paste_at = base(37, 33);
	// The view will be centred at 40, 30 from the Avatar, so its scroll tile lies 20 tiles left
	// and 12 above that, at 20, 18. The paste tile at 37, 33 is then 17, 15 into the view, or game
	// pixel 140, 124.
	point_at_tile(paste_at, base().x + 40 - 20, base().y + 30 - 12, sx, sy);
	push_click(sx, sy);
	const std::filesystem::path patch_save = g.world().path_of("<PATCH>/initgame.dat");
	// An older file is removed, so finding one at the end proves that this session wrote it.
	std::filesystem::remove(patch_save);

	ts::Editor_egg_fixture egg;
	egg.type = Egg_object::egg_path;
	egg.data1 = 9;
	const std::string gamedat = g.world().path_of("<GAMEDAT>");
	const Bytes view = cat({le32(base().x + 40), le32(base().y + 30), le32(0)});
	const std::string out_file = gamedat + "/client.txt";
	int code = -1;
	std::string engine_said;
	// A step is a message number with its payload in hex after a colon, and ?1 reads one reply
	// before the next step. The egg, the view, the Avatar's place and the sound are each answered
	// before the client goes on.
	const std::string out = ts::run_editor_client(
	    gamedat + "/orvanserver", out_file,
	    {"6", "?1", "2:" + hex(ts::editor_egg_record(egg)), "?1", "20:" + hex(view), "?1", "34", "?1",
	     "50:" + hex(cat({{1}, le16(3), le16(80), {0}})), "?1", "28:00", "29", "7", "6", "?=6"},
	    code, engine_said);
	EXPECT_EQ(code, 0) << out;
	const std::string at = hex(cat({le16(base().x), le16(base().y), le16(0), le16(0)}));
	// The view's notice follows the move: its top-left tile, 40 x 25 tiles
	// at scale 2.
	const std::string moved = hex(cat({le32(gwin().get_scrolltx()), le32(gwin().get_scrollty()), le32(40), le32(25), le32(2)}));
	const std::string expected = "connected\n"
	          "reply 6 19\n"
	          "status edit_lift=0 skip_lift=255 map_edit=1 tile_grid=0 modified=0 edit_mode=0\n"
	          "reply 4 0\n"
	          "reply 20 20 " + moved + "\n"
	          "reply 34 8 " + at + "\n"
	          "reply 50 1 01\n";
	// Just the beginning is compared, because the notices that follow the cut and the paste are
	// not fixed here.
	EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
	// The first status reply takes up positions 10 to 19 of the output, so a search from 20 can
	// find only a later one.
	EXPECT_NE(out.find("reply 6 19", 20), std::string::npos) << "the link outlived the save: " << out;

	Egg_vector eggs;
	Game_object::search_nearby_eggs_at(eggs, base(3, 2), wf::egg, 0);
	ASSERT_EQ(eggs.size(), 1u);
	EXPECT_EQ(eggs[0]->get_framenum(), 6) << "a path egg's frame";
	EXPECT_EQ(view_centre(), Tile_pos(base().x + 40, base().y + 30, 0));
	EXPECT_EQ(find_near(ws::coins, base(-2, -2)), nullptr) << "cut";
	EXPECT_NE(find_near(ws::coins, paste_at), nullptr) << "pasted";
	EXPECT_TRUE(std::filesystem::exists(patch_save));
	// The server is closed while the game still runs; TearDown finds the link already gone and has
	// nothing to close for it.
	editor_server_close();
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
}

} // namespace
