// The synthetic development game played with a virtual gamepad alone: the
// utilities ring opened by north, party order picked with the stick and run
// by the release, and Member 1 carried to the last place of the party with
// south and the d-pad. The frames at the marks match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/party_roster.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "input/party_order.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
TEST(Controller_rings_replay, TheUtilitiesRingRunsPartyOrderAndThePadReordersTheParty) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/pad_rings.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	// The ring's labels and caption in the menu font, and its icons.
	options.grow = [](Synthetic_game& g) {
		g.add_menu_fonts();
		g.add_ring_icons();
	};
	options.prepare = [](Game_window&) { set_engine_messages(0, 7000); };
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		const Party_roster& party = gwin.get_party_roster();
		std::cout << "party";
		for (int i = 0; i < party.get_count(); ++i) {
			std::cout << " " << party.get_member_number(i);
		}
		std::cout << (party_order_mode_on() ? " (order mode on)" : "") << std::endl;
		const bool moved = party.get_count() == 3 && party.get_member_number(0) == 2 &&
		                   party.get_member_number(1) == 3 && party.get_member_number(2) == 1;
		return moved && party_order_mode_on() ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
