// The cheat screen in the synthetic development game started as the program
// starts it, cheats on: F2 opens it over the paused game, recorded keys set
// day 2 at 9:30, switch god mode on and raise the time rate to 5, and
// Escape gives the game view back with the clock at the new time, the
// timers running and the pointer shown. The frames at the marks match the
// pictures kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew),
// and the view given back is the one left.
#include "actors/actor.h"
#include "actors/schedule_entry.h"
#include "app/pointer_cursor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "support/archive_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/cheat_screen.h"
#include "usecode/ucmachine.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The synthetic development game with cheats on, the screen's fonts, texts
// and palettes, and a header that names a fixed build.
Replay_options screen_options(const std::string& root) {
	Replay_options options;
	options.party_follows = false;
	options.settings = {{"config/gameplay/cheat", "yes"}};
	options.grow = [root](Synthetic_game& game) {
		// Palettes of distinct colours, so that the screen's own palette
		// shows its text apart from its background.
		Bytes rgb(768);
		for (int i = 0; i < 256; ++i) {
			rgb[3 * i] = static_cast<uint8_t>(i % 64);
			rgb[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
			rgb[3 * i + 2] = static_cast<uint8_t>((i * 13) % 64);
		}
		game.world().folders().write_static("palettes.flx", flex_file(std::vector<Bytes>(12, rgb)));
		game.world().folders().write_patch("patchkeys.txt", read_text(root + "/data/keys/common.keys"));
		// Without them the game's small black font holds only 'a', and the
		// screen's text does not show.
		game.add_text_fonts();
	};
	options.prepare = [](Game_window&) {
		// The header names the build: fixed, so that its picture holds.
		CheatScreen::set_build_stamp(CheatScreen::Build_stamp{"0.0.0", "0123456789abcdef", "Jan 01 2026 12:00:00"});
		for (const auto& [first, last] :
		     {std::pair{601, 602}, {768, 811}, {1264, 1340}, {1344, 1378}, {1456, 1459}, {1464, 1468}, {1504, 1514}, {1520, 1647}}) {
			set_engine_messages(first, last);
		}
	};
	return options;
}

// Plays a recording of the screen, with the engine's texts first..last added
// when given, has the child check the game afterwards and compares the frames
// at the recording's marks with their goldens; the frames stay in shots.
void play_screen_replay(const std::string& recording, const std::string& shots, std::pair<int, int> texts,
                        const Replay_check& check) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/tools/replays/" + recording));
	Replay_options options = screen_options(root);
	if (texts.first <= texts.second) {
		options.prepare = [screen = options.prepare, texts](Game_window& gwin) {
			screen(gwin);
			set_engine_messages(texts.first, texts.second);
		};
	}
	const Child_result run = play_replay_in_child(steps, shots, options, check);
	ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
	expect_replay_golden(steps, shots, root + "/tests/tools/golden");
}

TEST(Cheat_screen_replay, OpensSetsTheTimeTheRateAndGodModeAndGivesTheGameBack) {
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	play_screen_replay("cheat_screen.txt", shots, {0, -1}, [](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&bad](const std::string& what) {
			std::cout << what << std::endl;
			++bad;
		};
		const Game_clock& clock = *gwin.get_clock();
		std::cout << "day " << clock.get_day() << " " << clock.get_hour() << ":" << clock.get_minute() << " rate "
		          << clock.get_time_rate() << std::endl;
		if (clock.get_day() != 2 || clock.get_hour() != 9 || clock.get_minute() < 30 || clock.get_minute() > 40) {
			fail("the clock does not read the time set");
		}
		if (clock.get_time_rate() != 5) {
			fail("the time rate is not 5");
		}
		if (!cheat.god_mode) {
			fail("god mode is off");
		}
		if (gwin.get_tqueue()->is_paused()) {
			fail("the timers are still paused");
		}
		const Pointer_cursor* pointer = Pointer_cursor::current();
		if (pointer == nullptr || !pointer->is_visible()) {
			fail("the pointer does not show");
		}
		return bad == 0 ? 0 : 3;
	});
	EXPECT_EQ(read_text(shots + "/before_screen.png"), read_text(shots + "/screen_left.png"));
}
// NPC 1's experience and name, shown on its page; an activity on its
// schedule page; a global flag set; the party teleported by tile. After
// the screen is left all of them hold.
TEST(Cheat_screen_replay, TheNpcPageTheFlagsAndTheTeleportHoldAfterwards) {
	Temp_dir dir;
	play_screen_replay("cheat_pages.txt", dir.str() + "/shots", {0, -1}, [](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&bad](const std::string& what) {
			std::cout << what << std::endl;
			++bad;
		};
		const Actor* member = gwin.npc_by_number(1);
		if (member == nullptr || member->property_value(8) != 500) {
			fail("NPC 1's experience is not 500");
		}
		if (member == nullptr || member->display_name() != "tobias") {
			fail("NPC 1 is not named: " + (member != nullptr ? member->display_name() : std::string()));
		}
		bool period_set = false;
		if (const std::vector<Schedule_entry>* list = member != nullptr ? member->schedule_list() : nullptr) {
			for (const Schedule_entry& e : *list) {
				period_set = period_set || (e.time == 3 && e.type == 12);
			}
		}
		if (!period_set) {
			fail("period 3 of NPC 1's schedule is not activity 12");
		}
		if (gwin.get_usecode() == nullptr || !gwin.get_usecode()->global_flag(7)) {
			fail("flag 7 is clear");
		}
		const Tile_pos at = gwin.get_main_actor()->get_tile_pos();
		if (at.x != 1000 || at.y != 1200 || at.z != 0) {
			fail("the Avatar is at " + std::to_string(at.x) + ", " + std::to_string(at.y));
		}
		return bad == 0 ? 0 : 3;
	});
}
// NPC 1's flag page with a flag set, its advanced page with flag 5 set,
// and its palette page with colour 40 written: all hold after the screen
// is left.
TEST(Cheat_screen_replay, TheFlagAndPalettePagesChangeTheNpc) {
	Temp_dir dir;
	play_screen_replay("cheat_flags.txt", dir.str() + "/shots", {1392, 1455}, [](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&bad](const std::string& what) {
			std::cout << what << std::endl;
			++bad;
		};
		const Actor* member = gwin.npc_by_number(1);
		if (member == nullptr) {
			fail("no NPC 1");
			return 3;
		}
		if (!member->get_flag(29)) {
			fail("NPC 1's flag 29 is clear");
		}
		if (!member->get_flag(5)) {
			fail("NPC 1's flag 5 is clear");
		}
		if (member->get_palette_transform() != 40) {
			fail("NPC 1's palette effect is " + std::to_string(member->get_palette_transform()));
		}
		return bad == 0 ? 0 : 3;
	});
}

// The shape browser steps to a shape and a frame, and the create-item key
// puts that object beside the Avatar, marked as made by the cheats.
TEST(Cheat_screen_replay, TheBrowsedShapeIsTheItemCreatedBesideTheAvatar) {
	Temp_dir dir;
	play_screen_replay("shape_browser.txt", dir.str() + "/shots", {1200, 1208}, [](Game_window& gwin) {
		constexpr int lamp = world_shape::lamp;
		Game_object_vector found;
		gwin.get_main_actor()->search_nearby(found, lamp, 4, 0);
		int made = 0;
		for (const Game_object* obj : found) {
			if (obj->get_framenum() == 1 && obj->get_flag(11)) {
				++made;
			}
		}
		std::cout << found.size() << " lamps near the Avatar, " << made << " made" << std::endl;
		return made == 1 ? 0 : 3;
	});
}
} // namespace
