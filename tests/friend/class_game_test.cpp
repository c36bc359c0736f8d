// The companion classes on a started synthetic game: who carries a class,
// and the Avatar's bar through a save and a restore.
#include "actors/actor.h"
#include "files/path_aliases.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/companion_classes.h"
#include "friend/skill_state.h"
#include "files/random.h"
#include "files/ticks.h"
#include "objs/ireg_game_object.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/friendbar_fixtures.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace ts = test_support;
using Slots = std::array<int32_t, 3>;

// Checks the class rules on a whole started game, where members, save slots and the game's own
// files take part. A bar slot that is set goes to friendbar.dat at once, a save carries that file,
// and after a restore load_friendbar reads it back into avatar_bar. Timed effects end when
// update_skill_bar finds the clock at their end time. No fixture cleans up here, so the tests that
// change the shared bar or class state reset it themselves.
TEST(Class_game, TheMembersCarryTheirClassesInBlackGateOnly) {
	for (const int game : {BLACK_GATE, SERPENT_ISLE}) {
		ts::Synthetic_game g(game);
		g.start();
		Game_window& gwin = g.window();
		for (int n = ts::synthetic_game_npc::first_member; n <= ts::synthetic_game_npc::last_member; ++n) {
			const Companion_class* c = class_of_actor(gwin.npc_by_number(n));
			if (game == BLACK_GATE) {
				ASSERT_NE(c, nullptr) << n;
				EXPECT_EQ(c->npc_number, n);
			} else {
				EXPECT_EQ(c, nullptr) << "game " << game << ", NPC " << n;
			}
		}
		EXPECT_EQ(class_of_actor(gwin.get_main_actor()), nullptr);
	}
}

TEST(Class_game, TheBarComesBackWithASaveAndADamagedFileEmptiesIt) {
	ts::Synthetic_game g(BLACK_GATE);
	g.start();
	Game_window& gwin = g.window();
	const std::string file = Path_aliases::expand_path("<GAMEDAT>/friendbar.dat");
	gwin.write_gamedat(true);
	// Nothing writes the notebook yet, and a save must hold one.
	const std::string notebook = Path_aliases::expand_path("<GAMEDAT>/notebook.xml");
	if (!std::filesystem::exists(notebook)) {
		std::ofstream(notebook) << "<notebook></notebook>\n";
	}
	// The save must hold 4, -1, 70. Slots 0 and 1 change afterwards, so the restore has to bring
	// back an old number and also an empty slot.
	set_avatar_bar_slot(0, 4);
	set_avatar_bar_slot(2, 70);
	gwin.save_to_slot(0, "With a bar");
	set_avatar_bar_slot(0, 9);
	set_avatar_bar_slot(1, 10);
	EXPECT_EQ(ts::read_text(file), "9\n10\n70\n");
	ASSERT_TRUE(gwin.restore_slot(0));
	load_friendbar();
	EXPECT_EQ(avatar_bar, (Slots{4, -1, 70})) << "the saved bar";
	EXPECT_EQ(ts::read_text(file), "4\n-1\n70\n");

	// Not even the first number can be read, so all three slots come out empty, and one printed
	// line names the file.
	ts::write_friendbar(std::filesystem::path(file).parent_path(), "\x01\x02 garbage\n");
	ts::Captured_stdout out;
	load_friendbar();
	EXPECT_EQ(avatar_bar, (Slots{-1, -1, -1}));
	EXPECT_EQ(out.text(), "Friend Class: " + file + " is not three spell numbers; the slots it lacks stay empty\n");
	avatar_bar = {-1, -1, -1};
}

// The class timers run out with the game's passes: a timed sleep on the
// monster, and a strength bonus that raises and then lowers a member's
// maximum health.
TEST(Class_game, TimedStateRunsOutOnTheClassClock) {
	// With the clock at 10000, the sleep planted below ends at 13000 and the strength bonus at
	// 12000, so each end can be seen by itself.
	Ticks::Manual_clock clock(10000);
	ts::Synthetic_game g(BLACK_GATE);
	g.add_townsperson(3, -2);
	g.add_monster(-6, 1);
	g.start();
	Game_window& gwin = g.window();
	Actor* monster = gwin.npc_by_number(ts::synthetic_game_npc::monster);
	Actor* member = gwin.npc_by_number(1);
	ASSERT_NE(monster, nullptr);
	ASSERT_NE(member, nullptr);
	member->set_property_value(Actor::combat, 30);
	{
		// The forced draw is limited to this block, so it serves only the hit roll of the sleep.
		Random::Forced_draws hit{29};
		ASSERT_TRUE(apply_timed_flag(member, monster, Ireg_game_object::asleep, 3000, 0));
	}
	const int strength = member->property_value(Actor::strength);
	add_stat_bonus(member, 0, 6, 2000, -1);
	EXPECT_EQ(max_health(member), strength + 6);
	// Health is filled up to the raised maximum, or the end of the bonus would have nothing to
	// lower.
	member->set_property_value(Actor::health, strength + 6);
	clock.advance(1999);
	update_skill_bar();
	EXPECT_TRUE(monster->get_flag(Ireg_game_object::asleep));
	EXPECT_EQ(member->property_value(Actor::health), strength + 6);
	// This completes the 2000 ms. The bonus goes, and health above the new maximum is cut down to
	// it, with 1 as the lowest maximum.
	clock.advance(1);
	update_skill_bar();
	EXPECT_EQ(max_health(member), std::max(1, strength));
	EXPECT_EQ(member->property_value(Actor::health), std::max(1, strength)) << "lowered with the bonus";
	clock.advance(1000);
	update_skill_bar();
	EXPECT_FALSE(monster->get_flag(Ireg_game_object::asleep)) << "the sleep ran out";
	// The list entry must go together with the flag on the monster.
	EXPECT_TRUE(timed_flags.empty());
	clear_class_state();
}

} // namespace
