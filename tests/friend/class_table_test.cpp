// The companion class table and who has a class.
#include "actors/npc_actor.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/friend_session.h"
#include "gamemgr/game.h"
#include "support/party_world.h"
#include "support/usecode_recorder.h"
#include "game/gamewin.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Compares the companion class table with a second copy of its values kept here, and then checks
// who is given a class from it. The table is a list of classes, each with a character number, an
// AI role, items and three skills. Its order matters, since icon positions and shout texts are
// counted from it. find_class_skill looks a skill up by id, while class_of_actor goes from an
// actor to a row and also depends on the running game. A deliberate change to the table has to be
// made in these rows too.
TEST(Class_table, ClassesItemsAndSkillsStandInTableOrder) {
	struct Row {
		int npc;
		int ai_role;
		std::vector<int32_t> items;
		std::vector<int32_t> skills;
	};
	// Rows follow the table's order and not the character numbers. Number 6 has no row.
	const std::vector<Row> rows = {
	    {1, 0, {692}, {12, 11, 10}},       {3, 0, {597, 606}, {22, 21, 20}}, {5, 1, {}, {33, 31, 30}},
	    {4, 2, {}, {43, 41, 42}},          {2, 0, {474}, {50, 51, 52}},      {7, 2, {}, {60, 62, 61}},
	    {10, 0, {597, 606}, {70, 71, 72}}, {8, 0, {}, {83, 80, 81}},         {9, 1, {}, {91, 93, 94}},
	};
	const std::vector<Companion_class>& table = class_table();
	// This must stop the test on a mismatch, because the loop below indexes both lists by the same
	// row.
	ASSERT_EQ(table.size(), rows.size());
	// Equal addresses mean that each call hands out the same table, so pointers to its skills can
	// be kept and compared.
	EXPECT_EQ(&table, &class_table()) << "built once";
	// The level depends on a skill's place in its row and not on its id: the first opens at level
	// 1, the second at 4, the third at 7.
	const std::vector<int32_t> levels = {1, 4, 7};
	std::set<int32_t> ids;
	for (size_t i = 0; i < rows.size(); ++i) {
		EXPECT_EQ(table[i].npc_number, rows[i].npc) << i;
		EXPECT_EQ(table[i].ai_role, rows[i].ai_role) << i;
		EXPECT_EQ(table[i].class_items, rows[i].items) << i;
		ASSERT_EQ(table[i].skills.size(), 3u) << i;
		for (size_t k = 0; k < 3; ++k) {
			EXPECT_EQ(table[i].skills[k].id, rows[i].skills[k]) << i << ' ' << k;
			EXPECT_EQ(table[i].skills[k].min_level, levels[k]) << i << ' ' << k;
			ids.insert(table[i].skills[k].id);
			// Icons run through the table three to a row. Skill 31 is second in row 2, both rows
			// and places counted from 0 for the index, so it has icon 2 * 3 + 1 = 7.
			EXPECT_EQ(skill_icon_index(table[i].skills[k].id), static_cast<int>(i * 3 + k));
		}
	}
	// Nine classes with three skills give 27 ids. A repeated id would leave the set smaller.
	EXPECT_EQ(ids.size(), 27u) << "skill ids are unique";
	// Ids have gaps: 13 belongs to no skill, which gives -1 as an icon and null as a record.
	EXPECT_EQ(skill_icon_index(13), -1);
	EXPECT_EQ(find_class_skill(13), nullptr);
}

// Rows of both halves of the skill table, the fields that differ most from
// row to row; a mistyped constant shows here.
TEST(Class_table, SkillRecordsHoldTheirValues) {
	struct Row {
		int id, icon, cooldown, purpose, kind, range;
		bool shows;
		int effect, amount, flag, max_targets, duration;
	};
	const std::vector<Row> first = {
	    {12, 41, 30, 4, 4, 12, true, 3, 0, 1, 8, 5000},  {11, 27, 60, 2, 1, 0, false, 2, 0, 9, 2, 0},
	    {10, 62, 90, 2, 1, 0, false, 5, 3, -1, 3, 30000}, {22, 45, 30, 5, 0, 0, false, 2, 0, 0, 1, 0},
	    {21, 57, 60, 3, 3, 24, false, 4, 6, -1, 1, 3000}, {33, 44, 30, 0, 2, 0, false, 0, 255, -1, 1, 0},
	    {43, 21, 30, 2, 6, 6, false, 15, 0, -1, 1, 15000}, {42, 48, 90, 4, 4, 9, true, 13, 0, -1, 8, 6000},
	    {52, 35, 90, 4, 4, 12, true, 14, 0, -1, 8, 3000}, {62, 51, 60, 3, 3, 4, false, 4, 6, -1, 1, 2000},
	    {71, 24, 30, 4, 3, 24, false, 4, 0, -1, 1, 0},    {72, 35, 90, 3, 3, 24, false, 7, 4, -1, 1, 20000},
	    {83, 55, 30, 3, 0, 2, true, 16, 3, -1, 1, 5000},  {80, 21, 60, 2, 5, 0, false, 6, 5, -1, 1, 30000},
	    {81, 43, 60, 4, 3, 12, false, 10, 0, 7, 1, 2500}, {91, 69, 60, 2, 0, 0, false, 12, 0, -1, 2, 30000},
	    {94, 69, 90, 2, 0, 0, false, 12, 0, -1, 2, 30000},
	};
	for (const Row& r : first) {
		const Class_skill* s = find_class_skill(r.id);
		ASSERT_NE(s, nullptr) << r.id;
		// Both lists must name the fields in the same order. Comparing them whole prints the full
		// record when one value is off.
		EXPECT_EQ(std::vector<int>({s->icon_frame, s->cooldown_s, s->purpose, s->target_kind, s->range, s->effect,
		                            s->amount, s->flag, s->max_targets, s->duration_ms}),
		          std::vector<int>({r.icon, r.cooldown, r.purpose, r.kind, r.range, r.effect, r.amount, r.flag,
		                            r.max_targets, r.duration}))
		    << r.id;
		EXPECT_EQ(s->shows_range, r.shows) << r.id;
	}
	struct Extra {
		int id, hit_flag, hit_flag_ms, bonus_kind, bonus, bonus_ms, pierce, radius, count, summon;
		bool charge, strongest, cluster;
		int target_text, target_sprite, user_sprite, projectile, shout;
	};
	const std::vector<Extra> second = {
	    {12, -1, 0, -1, 0, 0, 0, 0, 1, -1, false, false, false, 4480, 24, 24, -1, 4416},
	    {50, 7, 3000, -1, 0, 0, 0, 0, 1, -1, false, false, false, 0, -1, -1, -1, 4428},
	    {52, -1, 0, -1, 0, 0, 0, 0, 1, -1, false, false, false, 4481, -1, -1, -1, 4430},
	    {60, -1, 0, -1, 0, 0, 0, 0, 1, -1, false, false, false, 0, 23, 15, -1, 4431},
	    {62, -1, 0, -1, 0, 0, 6, 0, 1, -1, true, true, false, 0, 12, -1, -1, 4432},
	    {61, -1, 0, -1, 0, 0, 0, 0, 1, -1, true, false, false, 0, 23, -1, -1, 4433},
	    {70, 1, 5000, -1, 0, 0, 0, 0, 1, -1, false, true, false, 0, -1, -1, -1, 4434},
	    {71, -1, 0, 1, -10, 10000, 0, 0, 1, -1, false, true, false, 0, 19, -1, -1, 4435},
	    {81, -1, 0, -1, 0, 0, 0, 5, 1, -1, false, false, true, 0, 12, -1, 704, 4439},
	    {91, -1, 0, -1, 0, 0, 0, 0, 2, 496, false, false, false, 0, 7, -1, -1, 4440},
	    {93, -1, 0, -1, 0, 0, 0, 0, 1, 537, false, false, false, 0, 7, -1, -1, 4441},
	    {94, -1, 0, -1, 0, 0, 0, 0, 1, 494, false, false, false, 0, 7, -1, -1, 4442},
	};
	for (const Extra& e : second) {
		const Class_skill* s = find_class_skill(e.id);
		ASSERT_NE(s, nullptr) << e.id;
		// Two fields have no column in the rows: blast_delay_ms is expected to be 0 and sound to
		// be -1 for all the skills listed here.
		EXPECT_EQ(std::vector<int>({s->hit_flag, s->hit_flag_ms, s->hit_bonus_kind, s->hit_bonus, s->hit_bonus_ms,
		                            s->pierce, s->radius, s->blast_delay_ms, s->count, s->summon_shape, s->target_text,
		                            s->target_sprite, s->user_sprite, s->projectile_shape, s->sound, s->shout_text}),
		          std::vector<int>({e.hit_flag, e.hit_flag_ms, e.bonus_kind, e.bonus, e.bonus_ms, e.pierce, e.radius, 0,
		                            e.count, e.summon, e.target_text, e.target_sprite, e.user_sprite, e.projectile, -1,
		                            e.shout}))
		    << e.id;
		EXPECT_EQ(std::vector<bool>({s->charge, s->pick_strongest, s->pick_cluster}),
		          std::vector<bool>({e.charge, e.strongest, e.cluster}))
		    << e.id;
	}
	// Every skill shouts its own text, 4416 onwards in table order.
	int shout = 4416;
	// The count goes on from one class to the next, so 27 skills use 4416 to 4442, and skill 94,
	// the last, has 4442. A skill put in the middle would shift every number after it.
	for (const Companion_class& c : class_table()) {
		for (const Class_skill& s : c.skills) {
			EXPECT_EQ(s.shout_text, shout++) << s.id;
		}
	}
}

TEST(Class_table, TheAIPutsTheHigherSummonFirstAndMovesNothingElse) {
	const Class_skill* low = find_class_skill(91);
	const Class_skill* mid = find_class_skill(93);
	const Class_skill* high = find_class_skill(94);
	const Class_skill* heal = find_class_skill(33);
	const Class_skill* cure = find_class_skill(31);
	struct Case {
		std::vector<const Class_skill*> in;
		std::vector<const Class_skill*> out;
	};
	// Summons trade places only among themselves. In the second case they stand at places 1 and 3,
	// so 94 moves to 1 and 91 to 3, while heal and cure stay at 0 and 2. Lists without a summon
	// keep their order, and an empty list is allowed.
	const std::vector<Case> cases = {
	    {{low, mid, high}, {high, mid, low}},
	    {{heal, low, cure, high}, {heal, high, cure, low}},
	    {{cure, heal}, {cure, heal}},
	    {{heal, cure, find_class_skill(30)}, {heal, cure, find_class_skill(30)}},
	    {{}, {}},
	};
	for (size_t i = 0; i < cases.size(); ++i) {
		// Sorting works in place, so it is given a copy and the case stays as written.
		std::vector<const Class_skill*> list = cases[i].in;
		sort_skills_for_ai(list);
		EXPECT_EQ(list, cases[i].out) << i;
	}
}

class Class_members : public testing::Test {
protected:
	// A begun Black Gate game: its opening flag is set.
	void SetUp() override {
		saved_game = game_type;
		saved_usecode = w.window().get_usecode();
		// Sized first, so that index 59 below lies inside the list.
		usecode.global_flags().assign(64, 0);
		usecode.global_flags()[59] = 1;
		w.window().set_usecode(&usecode);
	}
	void TearDown() override {
		// The window holds a plain pointer to the recorder, and the recorder is destroyed before
		// the world, so the old machine must be back by then.
		w.window().set_usecode(saved_usecode);
		game_type = saved_game;
		friend_session().set_role(0);
		companion_class_options = Companion_class_options{};
	}
	test_support::Party_world w{{"@12345678"}};
	test_support::Usecode_recorder usecode;
	Usecode_machine* saved_usecode = nullptr;
	Orvan_Game saved_game = NO_GAME;
};

TEST_F(Class_members, MembersCarryTheirClassInBlackGateOnly) {
	game_type = BLACK_GATE;
	struct Case {
		int follower;
		int npc;
	};
	for (const Case& c : std::vector<Case>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 7}, {8, 8}}) {
		const Companion_class* found = class_of_actor(&w.follower(c.follower));
		ASSERT_NE(found, nullptr) << c.follower;
		EXPECT_EQ(found->npc_number, c.npc);
	}
	EXPECT_EQ(class_of_actor(&w.follower(6)), nullptr) << "NPC 6 has no class";
	EXPECT_EQ(class_of_actor(nullptr), nullptr);
	// Number 1 gives a follower a class, so the null below comes from being the Avatar and not
	// from the number.
	w.avatar().set_npc_num(1);
	EXPECT_EQ(class_of_actor(&w.avatar()), nullptr) << "the Avatar never has a class, whatever its number";
	w.avatar().set_npc_num(0);
	w.follower(8).set_npc_num(40);
	EXPECT_EQ(class_of_actor(&w.follower(8)), nullptr) << "a number the table lacks";
	// Follower 1 had a class a moment ago in Black Gate. Only the game type changes, so it alone
	// removes the class.
	for (const Orvan_Game other : {SERPENT_ISLE, DEV_GAME}) {
		game_type = other;
		EXPECT_EQ(class_of_actor(&w.follower(1)), nullptr) << other;
	}
}

TEST_F(Class_members, TheBarOffersTheControlledCompanionOrTheAvatar) {
	game_type = BLACK_GATE;
	EXPECT_EQ(skill_bar_actor(), &w.avatar()) << "single play, nobody else steered";
	// Each condition is broken alone and then restored before the next, so every null has one
	// cause. An actor comes back only with classes enabled, in Black Gate, and with no game menu
	// running.
	companion_class_options.enabled = false;
	EXPECT_EQ(skill_bar_actor(), nullptr);
	companion_class_options.enabled = true;
	game_type = SERPENT_ISLE;
	EXPECT_EQ(skill_bar_actor(), nullptr);
	game_type = BLACK_GATE;
	w.window().set_game_menu_running(true);
	EXPECT_EQ(skill_bar_actor(), nullptr) << "while the game menu runs";
	w.window().set_game_menu_running(false);
	// The role is changed last and is not restored here, since TearDown sets it back to 0.
	friend_session().set_role(2);
	EXPECT_EQ(skill_bar_actor(), nullptr) << "a guest steers no companion";
}

} // namespace
