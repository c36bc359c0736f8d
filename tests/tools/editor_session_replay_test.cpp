// A whole map-editor session played into the synthetic development game in
// a child, cheats on. The map-edit key starts the stand-in orvan_studio
// found on PATH, which runs the stand-in editor three times over the real
// socket: the first switches map-edit mode off and on by message 9, creates
// an egg from a record with handle 0 at a recorded click, picks the coins
// at a click, cuts them, moves the view, asks where the Avatar is, previews
// a sound effect, pastes the coins at a click and saves the map; the second
// is hostile (thousands of frames of the read-only ids and of fields out of
// range, unhandled ids, lengths past the buffer, then bytes that are no
// frame); the third finds the game still answering. The frames at the
// marks match the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1
// writes them anew).
//
// The game runs on the replay's hand-stepped clock, the editor in real
// time: at each gate the game's clock stands still, the link served, until
// the editor has reached the point the next recorded step needs.
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "input/game_controller.h"
#include "input/wait_for_click.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "platform/local_socket.h"
#include "support/editor_record_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_files.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;
namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;

namespace {
using namespace test_support::editor_bytes;
using Bytes = std::vector<uint8_t>;

// The tiles of the session, from the Avatar's tile (the start view centred
// on it: its top-left tile 20 tiles west and 12 north).
struct Session_tiles {
	Tile_pos base;
	Tile_pos egg() const { return Tile_pos(base.x + 3, base.y + 2, 0); }
	Tile_pos coins() const { return Tile_pos(base.x - 2, base.y - 2, 0); }
	// The view the editor moves to, and the paste's tile in it.
	Tile_pos view() const { return Tile_pos(base.x + 40, base.y + 30, 0); }
	Tile_pos pasted() const { return Tile_pos(base.x + 37, base.y + 33, 0); }
};

// The window point (scale 2) over the middle of the tile, in the view whose
// centre tile is given.
std::string point(const Tile_pos& tile, const Tile_pos& centre) {
	const int x = ((tile.x - (centre.x - 20)) * 8 + 4) * 2;
	const int y = ((tile.y - (centre.y - 12)) * 8 + 4) * 2;
	return std::to_string(x) + " " + std::to_string(y);
}

// A left click at the point: the pointer moves there, then the press and
// the release.
std::string click(int at, const std::string& where) {
	return std::to_string(at) + " motion " + where + "\n" + std::to_string(at + 50) + " button down left " + where +
	       "\n" + std::to_string(at + 70) + " button up left " + where + "\n";
}

// The first editor's steps.
std::string session_script(const Session_tiles& t) {
	Editor_egg_fixture egg;
	egg.type = Egg_object::egg_path;
	egg.data1 = 9;
	const std::vector<std::string> steps = {
	    "6", "?=6", "9:0000", "6", "?=6", "9:0100", "6", "?=6",
	    // The egg, placed at the next click.
	    "2:" + hex(editor_egg_record(egg)), "?=4",
	    // The player's click selects the coins (edit mode 0); they are cut.
	    "?=30", "28:00", "?=30", "20:" + hex(cat({le32(t.view().x), le32(t.view().y), le32(0)})), "?=20",
	    "34", "?=34", "50:" + hex(cat({{1}, le16(3), le16(80), {0}})), "?=50",
	    // The paste at the next click; the used shapes (which read the whole
	    // map), then the map saved.
	    "29", "?=30", "26", "?=26", "7", "6", "?=6"};
	std::string out;
	for (const std::string& s : steps) {
		out += s + "\n";
	}
	return out;
}

constexpr int hostile_batches = 40;
constexpr int hostile_batch = 50;

// The second editor's steps: batches of frames of the ids that read the
// world or whose fields lie outside their ranges, with payloads of any
// length, each batch closed by a request of the NPC slots whose reply is
// the only one printed; then frames longer than the buffer, and bytes that
// are no frame. None of it changes the world or the picture.
std::string hostile_script(int pattern_count) {
	const int ids[] = {1, 2, 3, 4, 5, 6, 13, 14, 16, 17, 20, 21, 22, 23, 25, 26, 30, 34,
	                   35, 36, 37, 40, 41, 47, 50, 54, 55, 57, 99, 128, 200, 255};
	std::mt19937 random(104);
	const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
	std::string out;
	for (int batch = 0; batch < hostile_batches; batch++) {
		for (int i = 0; i < hostile_batch; i++) {
			const int id = ids[below(static_cast<int>(std::size(ids)))];
			Bytes payload(static_cast<size_t>(below(41)));
			for (uint8_t& b : payload) {
				b = static_cast<uint8_t>(below(256));
			}
			switch (id) {
			case editor_msg_seek_pattern_chunk:
				payload = cat({le16(pattern_count + below(1000)), le16(-1), le16(0), {0}});
				break;
			case editor_msg_swap_patterns:
			case editor_msg_delete_pattern:
				payload = le16(pattern_count + below(1000));
				break;
			case editor_msg_view:
				payload = le32(-1);
				break;
			case editor_msg_set_edit_mode:
			case editor_msg_reload_shape_file:
				payload = le16(6 + below(1000));
				break;
			case editor_msg_go_to_map:
				payload = le16(2 + below(60000));
				break;
			case editor_msg_play_audio:
				payload = cat({{static_cast<uint8_t>(below(4))}, le16(256 + below(60000)), le16(below(300)), {0}});
				break;
			case editor_msg_seek_path_egg:
				payload = cat({le16(256 + below(60000)), payload});
				break;
			case editor_msg_go_to_tile:
				payload = cat({le32(below(3072)), le32(below(3072)), le32(0), le16(2 + below(60000))});
				break;
			default:
				break;
			}
			out += std::to_string(id) + (payload.empty() ? "" : ":" + hex(payload)) + "\n";
		}
		out += "31\n?~31\n";
	}
	// Lengths past the receive buffer: each payload is read and dropped.
	for (const int length : {819, 4096, 65535}) {
		out += "!" + hex(editor_frame(editor_msg_status, Bytes(static_cast<size_t>(length), 0x5a))) + "\n";
	}
	out += "31\n?~31\n";
	// No frame at all: the engine drops this editor.
	out += "!0102030405060708\n";
	return out;
}

// The clock stands still at each gate's time, the link served, until the
// gate is open. The gates are checked where the controller layer gets its
// tick, in every pass of the main loop; a click wait that a frame starts
// runs on the clock to the recorded click that answers it.
struct Gate {
	uint32_t time;
	const char* what;
	std::function<bool()> open;
};
struct Gates {
	std::vector<Gate> list;
	size_t next = 0;
	uint64_t start = 0;
	bool holding = false;
	std::vector<std::string> missed;
	Controller_tick_hook chained = nullptr;
};
Gates* gates = nullptr;

void hold_at_gate(const Gate& gate) {
	// A generous bound for a loaded machine: the editor is a program of its
	// own that starts, connects and sends.
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
	while (!gate.open()) {
		if (std::chrono::steady_clock::now() > give_up) {
			gates->missed.push_back(gate.what);
			return;
		}
		platform::socket_wait_readable(
		    editor_client_state < 0 ? editor_server_state().listen_socket : editor_get_client_socket(), 50);
		editor_server_poll();
	}
}

void gate_tick() {
	if (gates->chained != nullptr) {
		gates->chained();
	}
	// Inside a click wait the clock runs on to the click that answers it.
	if (gates->holding || wait_for_click_running()) {
		return;
	}
	while (gates->next < gates->list.size() && Ticks::now_ms() - gates->start >= gates->list[gates->next].time) {
		gates->holding = true;
		hold_at_gate(gates->list[gates->next]);
		gates->holding = false;
		gates->next++;
	}
}

Game_object* find_near(int shape, const Tile_pos& at) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, at, shape, 0, 0);
	return found.empty() ? nullptr : found.front();
}

TEST(Editor_session_replay, AWholeSessionAndAHostileEditorOverTheRealSocket) {
	const std::string root = Engine_data::source_root;
	Temp_dir dir;
	const std::string out = dir.str();
	const Session_tiles t{Tile_pos(synthetic_game_numbers(DEV_GAME).base_x, synthetic_game_numbers(DEV_GAME).base_y, 0)};
	dir.write("session.txt", session_script(t));
	const Stand_in_studio studio(
	    dir, "#!/bin/sh\n"
	         "\"$EDITOR_CLIENT\" \"$ORVAN_PORT_FILE\" \"@$ORVAN_OUT/session.txt\" > \"$ORVAN_OUT/session.out\" 2>&1\n"
	         "echo $? > \"$ORVAN_OUT/codes\"\n"
	         "\"$EDITOR_CLIENT\" \"$ORVAN_PORT_FILE\" \"@$ORVAN_OUT/hostile.txt\" > \"$ORVAN_OUT/hostile.out\" 2>&1\n"
	         "echo $? >> \"$ORVAN_OUT/codes\"\n"
	         "\"$EDITOR_CLIENT\" \"$ORVAN_PORT_FILE\" 6 '?=6' > \"$ORVAN_OUT/after.out\" 2>&1\n"
	         "echo $? >> \"$ORVAN_OUT/codes\"\n"
	         ": > \"$ORVAN_OUT/done\"\n");

	const std::string steps_text = "20 key down F2 lctrl lalt\n70 key up F2 lctrl lalt\n"
	                               "75 key up Left_Ctrl lalt\n80 key up Left_Alt\n" +
	                               click(150, point(t.egg(), t.base)) + "3000 shot editor_egg_placed\n" +
	                               click(3050, point(t.coins(), t.base)) + "3350 shot editor_paste_awaited\n" +
	                               click(3400, point(t.pasted(), t.view())) +
	                               "6000 shot editor_session_end\n";
	const std::vector<Replay_step> steps = parse_replay(steps_text);

	Replay_options options;
	options.party_follows = false;
	options.settings = {{"config/gameplay/cheat", "yes"}};
	options.grow = [root](Synthetic_game& game) {
		game.add_editor_world();
		// The engine's default keys; the synthetic game's archive has none.
		game.world().folders().write_patch("patchkeys.txt", read_text(root + "/data/keys/common.keys"));
	};
	options.prepare = [out, t](Game_window&) {
		setenv("ORVAN_PORT_FILE", Path_aliases::expand_path("<GAMEDAT>/orvanserver").c_str(), 1);
		std::remove(Path_aliases::expand_path("<PATCH>/initgame.dat").c_str());
		// The hostile editor's script knows the pattern table's size.
		std::ofstream(out + "/hostile.txt") << hostile_script(World_map::get_num_chunk_terrains());
		// A wait that no recorded click answers gives up rather than hang.
		wait_for_click_idle_limit_ms = 30000;
		static Gates held;
		gates = &held;
		held.start = Ticks::now_ms();
		held.chained = controller_tick_hook;
		controller_tick_hook = gate_tick;
		held.list = {
		    // The egg's record has come and its click was taken.
		    {100, "the egg",
		     [t] {
			     Egg_vector eggs;
			     Game_object::search_nearby_eggs_at(eggs, t.egg(), wf::egg, 0);
			     return !eggs.empty();
		     }},
		    // The cut, the view, the Avatar, the sound and the paste's click
		    // (the mark between the paste's wait and its click).
		    {3300, "the paste", [t] { return find_near(ws::coins, t.pasted()) != nullptr; }},
		    // The three editors are through and the last has gone.
		    {3600, "the editors", [out] { return fs::exists(out + "/done") && editor_client_state < 0; }},
		};
	};
	const Child_result game = play_replay_in_child(steps, out + "/shots", options, [t](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&bad](const std::string& what) {
			std::cout << what << std::endl;
			++bad;
		};
		for (const std::string& missed : gates->missed) {
			fail("the editor never reached the gate of " + missed);
		}
		if (!cheat.map_edit_mode) {
			fail("map-edit mode is off");
		}
		Egg_vector eggs;
		Game_object::search_nearby_eggs_at(eggs, t.egg(), wf::egg, 0);
		if (eggs.size() != 1 || eggs[0]->get_framenum() != 6) {
			fail("no path egg at the clicked tile");
		}
		if (find_near(ws::coins, t.coins()) != nullptr) {
			fail("the coins were not cut");
		}
		if (find_near(ws::coins, t.pasted()) == nullptr) {
			fail("the coins were not pasted");
		}
		const Tile_pos centre(gwin.get_scrolltx() + 20, gwin.get_scrollty() + 12, 0);
		if (centre != t.view()) {
			fail("the view is centred on " + std::to_string(centre.x) + ", " + std::to_string(centre.y));
		}
		if (!fs::exists(Path_aliases::expand_path("<PATCH>/initgame.dat"))) {
			fail("no initgame.dat in the patch folder");
		}
		if (editor_server_state().listen_state != 1) {
			fail("the link no longer listens");
		}
		// The world's files as the save before the hostile editor wrote them,
		// and as the world now writes them: the same. The view's place
		// (gamewin.dat) and the save's stamp (saveinfo.dat) are not the world.
		const auto world_files = [] {
			std::map<std::string, std::string> files;
			for (const auto& entry : fs::directory_iterator(Path_aliases::expand_path("<GAMEDAT>"))) {
				const std::string name = entry.path().filename().string();
				if (entry.is_regular_file() && name != "orvanserver" && name != "gamewin.dat" && name != "saveinfo.dat") {
					files[name] = read_text(entry.path().string());
				}
			}
			return files;
		};
		const std::map<std::string, std::string> saved = world_files();
		gwin.write_gamedat(false);
		if (saved.empty() || world_files() != saved) {
			fail("the hostile editor changed the world");
		}
		// What the NPC slots request answers.
		std::cout << "slots " << hex(cat({le16(gwin.get_num_npcs()), le16(gwin.find_unused_npc_number())})) << std::endl;
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(game.exit_code, 0) << game.out << game.err;
	EXPECT_EQ(read_text(out + "/codes"), "0\n0\n0\n") << "the exit codes of the three editors";

	const std::string status = "reply 6 19\nstatus edit_lift=0 skip_lift=255 map_edit=";
	const std::string rest = " tile_grid=0 modified=0 edit_mode=0\n";
	// The view's notice: its top-left tile, 40 x 25 tiles at scale 2.
	const std::string view =
	    hex(cat({le32(t.view().x - 20), le32(t.view().y - 12), le32(40), le32(25), le32(2)}));
	const std::string session = read_text(out + "/session.out");
	// The used shapes: the bits of the coins, of the egg and of the rock the
	// map holds, not of a shape it lacks.
	const size_t used_at = session.find("reply 26 128 ");
	ASSERT_NE(used_at, std::string::npos) << session;
	const std::string used = session.substr(used_at + 13, 256);
	const auto uses = [&used](int shape) {
		const int byte = std::stoi(used.substr(static_cast<size_t>(shape / 8) * 2, 2), nullptr, 16);
		return ((byte >> (shape % 8)) & 1) != 0;
	};
	for (const int shape : {static_cast<int>(ws::coins), wf::egg, static_cast<int>(ws::rock)}) {
		EXPECT_TRUE(uses(shape)) << shape;
	}
	EXPECT_FALSE(uses(synthetic_editor_world::unused_shape));
	EXPECT_EQ(session, "connected\n" + status + "1" + rest + status + "0" + rest + status + "1" + rest +
	                       "reply 4 0\n"
	                       // Selected by the click; cut; pasted and selected.
	                       "reply 30 2 0100\n"
	                       "reply 30 2 0001\n"
	                       "reply 20 20 " + view + "\n"
	                       "reply 34 8 " + hex(cat({le16(t.base.x), le16(t.base.y), le16(0), le16(0)})) + "\n"
	                       "reply 50 1 01\n"
	                       "reply 30 2 0101\n"
	                       "reply 26 128 " + used + "\n" + status + "1" + rest);

	// Every batch of the hostile editor was answered, and the game then took
	// a new editor and answered it.
	const size_t at = game.out.find("slots ");
	ASSERT_NE(at, std::string::npos) << game.out;
	const std::string slots_reply = "reply 31 4 " + game.out.substr(at + 6, 8) + "\n";
	std::string batches = "connected\n";
	for (int i = 0; i <= hostile_batches; i++) {
		batches += slots_reply;
	}
	EXPECT_EQ(read_text(out + "/hostile.out"), batches);
	EXPECT_EQ(read_text(out + "/after.out"), "connected\n" + status + "1" + rest);
	expect_replay_golden(steps, out + "/shots", root + "/tests/tools/golden");
}

} // namespace
