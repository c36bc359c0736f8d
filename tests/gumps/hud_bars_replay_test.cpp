// Recorded input on the Serpent Isle synthetic game, whose paper doll gives
// the Avatar and its three members heads: the portrait bar in each of its
// placements at window scale 2 and 1, a double click on a health bar that
// opens the statistics, and the shortcut bar's click, which waits half a
// second, and double click, which runs only the double action. The frames
// at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/stats_gump.h"
#include "imagewin/image_window8.h"
#include "objs/container_game_object.h"
#include "support/input_replay.h"
#include "support/shape_data_fixtures.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The bag's usecode function (22) sets this flag when the bag is used.
constexpr int bag_used_flag = 100;

// Built from the source root, so the recording is found whatever directory the test runs in; the
// name must bring its own extension.
std::string hud_bars_replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/gumps/replays/" + name;
}
std::string hud_bars_golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden";
}

// The settings take text, hence the conversion. The portrait tests pass 0, the shortcut bar's
// options -1. The party is kept from following in each run.
Replay_options serpent_isle(int facestats) {
	Replay_options options;
	options.game = SERPENT_ISLE;
	options.party_follows = false;
	options.settings = {{"config/gameplay/facestats", std::to_string(facestats)}};
	return options;
}

TEST(Hud_bars_replay, ThePortraitBarInEveryPlacementAtWindowScaleTwoAndOne) {
	// Parsed once and copied for each scale, because the scale 1 pass renames the shots in its own
	// copy.
	const std::vector<Replay_step> recorded = parse_replay(read_text(hud_bars_replay_path("portrait_bar.txt")));
	for (const int scale : {2, 1}) {
		std::vector<Replay_step> steps = recorded;
		Replay_options options = serpent_isle(0);
		if (scale == 1) {
			for (Replay_step& step : steps) {
				// Only steps that take a picture have a shot name. The suffix keeps the two
				// scales' pictures apart in the shared golden folder: a shot "a" becomes
				// "a_scale1".
				if (!step.shot.empty()) {
					step.shot += "_scale1";
				}
			}
			options.settings.emplace_back("config/video/scale", "1");
			options.settings.emplace_back("config/video/display/width", "320");
			options.settings.emplace_back("config/video/display/height", "200");
		}
		Temp_dir dir;
		const std::string shots = dir.str() + "/shots";
		// The check's return value comes back as the child's exit code: 0 passes, 3 fails. What it
		// prints comes back in r.out and is shown when the assertion fails.
		const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
			Face_stats* bar = Face_stats::self;
			if (bar == nullptr || !Face_stats::is_shown()) {
				std::cout << "the portrait bar is not shown" << std::endl;
				return 3;
			}
			int portraits = 0;
			// A slot without a portrait gives null and is not counted, so the sum is the number of
			// filled slots.
			for (int slot = 0; slot < Face_stats::slot_count; ++slot) {
				portraits += bar->get_portrait(slot) != nullptr ? 1 : 0;
			}
			std::cout << "mode " << Face_stats::mode << ", " << portraits << " portraits, scale "
			          << gwin.get_win()->get_scale() << std::endl;
			// The run begins with the facestats setting at 0 and passes only if the recorded input
			// has brought the bar to mode 4, with four portraits and the Avatar's in slot 0.
			return Face_stats::mode == 4 && portraits == 4 && bar->get_portrait(0)->get_actor() == gwin.get_main_actor()
			           ? 0
			           : 3;
		});
		// A failure leaves the whole test, so no pictures are compared for this scale, and if
		// scale 2 fails, scale 1 is not run.
		ASSERT_EQ(r.exit_code, 0) << "scale " << scale << "\n" << r.out << r.err;
		// Takes the copy, not the recording as parsed, since the copy carries the shot names used
		// in this pass.
		expect_replay_golden(steps, shots, hud_bars_golden_dir());
	}
}

TEST(Hud_bars_replay, ADoubleClickOnAHealthBarOpensTheStatistics) {
	const std::vector<Replay_step> steps = parse_replay(read_text(hud_bars_replay_path("portrait_stats.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Child_result r = play_replay_in_child(steps, shots, serpent_isle(0), [](Game_window& gwin) {
		// Gumps of other kinds fail the cast and are passed over. The first statistics gump found
		// decides the result, and it must be the Avatar's.
		for (const Gump_handler::Node& node : gwin.get_gump_handler()->get_open_gumps()) {
			if (const auto* stats = dynamic_cast<const Stats_gump*>(node.get())) {
				std::cout << "statistics of " << stats->get_actor()->get_name() << std::endl;
				return stats->get_actor() == gwin.get_main_actor() ? 0 : 3;
			}
		}
		std::cout << "no statistics gump is open" << std::endl;
		return 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, hud_bars_golden_dir());
}

// The shortcut bar shown ("yes"), its first slot the check mark's tick
// whose click uses the bag (shape 22) and whose double click toggles
// combat; the Avatar carries a bag.
Replay_options with_shortcut_bar() {
	Replay_options options = serpent_isle(-1);
	options.settings.emplace_back("config/shortcutbar/use_shortcutbar", "yes");
	// The shape number inside activate_item has to stay that of the bag which the set-up below
	// gives to the Avatar, or the click has nothing to use.
	options.patch_files.emplace_back("gump_info.txt", Data_file_writer()
	                                                      .section("shortcutbar_icon")
	                                                      .line("0/0/2/2/0/-1/0/-1/0/0/-1")
	                                                      .section("shortcutbar_action")
	                                                      .line("0/activate_item(22)/0/TOGGLE_COMBAT/0")
	                                                      .text());
	options.prepare = [](Game_window& gwin) {
		// Static, so that the bag still has an owner after this function returns; add() is handed
		// only the raw pointer.
		static Game_object_shared bag;
		bag = Game_object::create<Container_game_object>(world_shape::bag, 0, 0, 0);
		gwin.get_main_actor()->add(bag.get(), true);
		// The bar may already exist when the bag is added, so it is marked for a rebuild
		// afterwards; with no bar yet there is nothing to mark.
		if (ShortcutBar_gump::self != nullptr) {
			ShortcutBar_gump::self->needs_rebuild = true;
		}
	};
	return options;
}

// Both states must match exactly, so an action that ran when it should not have fails the check
// just as a missing one does.
int report_bar(Game_window& gwin, bool expect_used, bool expect_combat) {
	if (ShortcutBar_gump::self == nullptr || !ShortcutBar_gump::is_shown()) {
		std::cout << "the shortcut bar is not shown" << std::endl;
		return 3;
	}
	// The flag is set by the bag's own usecode, so it shows that the click got as far as running
	// the item, not merely that the bar took it.
	const bool used = gwin.get_usecode()->global_flag(bag_used_flag);
	std::cout << "bag used " << used << ", combat " << gwin.in_combat() << ", slots "
	          << ShortcutBar_gump::self->get_slot_count() << std::endl;
	return used == expect_used && gwin.in_combat() == expect_combat ? 0 : 3;
}

TEST(Hud_bars_replay, AClickOnTheShortcutBarUsesThePartysItemAfterHalfASecond) {
	const std::vector<Replay_step> steps = parse_replay(read_text(hud_bars_replay_path("shortcut_click.txt")));
	// Cut short 300 ms after the release: the click still waits.
	constexpr uint32_t cut = 510;
	// Holds the steps before 510 ms, without the picture steps, as this run is not compared with
	// any pictures: an input step at 509 stays, one at 510 goes.
	std::vector<Replay_step> early;
	for (const Replay_step& step : steps) {
		if (step.shot.empty() && step.time < cut) {
			early.push_back(step);
		}
	}
	// A plain pointer movement at 510 ms ends the shortened recording, carrying it past the
	// release without another click.
	early.push_back(parse_replay(std::to_string(cut) + " motion 321 18\n").front());
	Temp_dir dir;
	// Neither action may have run yet. Together with the full run below, which expects the bag
	// used, this shows that the click is delayed and not lost.
	Child_result r = play_replay_in_child(early, dir.str() + "/early", with_shortcut_bar(),
	                                      [](Game_window& gwin) { return report_bar(gwin, false, false); });
	ASSERT_EQ(r.exit_code, 0) << "300 ms on\n" << r.out << r.err;
	const std::string shots = dir.str() + "/shots";
	r = play_replay_in_child(steps, shots, with_shortcut_bar(),
	                         [](Game_window& gwin) { return report_bar(gwin, true, false); });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, hud_bars_golden_dir());
}

TEST(Hud_bars_replay, ADoubleClickOnTheShortcutBarRunsOnlyTheDoubleAction) {
	const std::vector<Replay_step> steps = parse_replay(read_text(hud_bars_replay_path("shortcut_double_click.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	// The bag must be unused and combat on: had the first of the two clicks also run its single
	// action, the bag's flag would be set and the check would return 3.
	const Child_result r = play_replay_in_child(steps, shots, with_shortcut_bar(),
	                                            [](Game_window& gwin) { return report_bar(gwin, false, true); });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, hud_bars_golden_dir());
}
} // namespace
