// How a skill finds its targets.
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "friend/class_table.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "support/party_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Flag = Ireg_game_object;

// The defaults keep the other fields out of a test's way: at most four foes or party members exist
// here, so max_targets 8 cuts nothing unless a test lowers it.
Class_skill skill_of(int kind, int range, int effect = 2, int max_targets = 8) {
	Class_skill s;
	s.id = 99;
	s.target_kind = kind;
	s.range = range;
	s.effect = effect;
	s.max_targets = max_targets;
	return s;
}

class Skill_targets : public testing::Test {
protected:
	// Party members all start at 20/20 and foes at 10/10, so every tie is deliberate and one
	// changed value decides a test. The game type is global, which is why it is saved here and put
	// back in TearDown.
	void SetUp() override {
		clear_class_state();
		saved_game = game_type;
		game_type = BLACK_GATE;
		for (Actor* a : party()) {
			a->set_property_value(Actor::strength, 20);
			a->set_property_value(Actor::health, 20);
		}
		// Foes at 2, 4 and 6 tiles from follower 1, and one 14 away.
		for (const char c : {'a', 'b', 'c', 'e'}) {
			// Added in map order, so foe(0) to foe(3) are a, b, c and e; the expected lists rely
			// on these indexes.
			auto f = w.grid.add_npc(w.grid.mark(c));
			f->set_alignment(Actor::hostile);
			f->set_property_value(Actor::strength, 10);
			f->set_property_value(Actor::health, 10);
			foes.push_back(f);
		}
		// Stands next to the user but is not hostile and not in the party, so the exact lists
		// below also show that it is taken for neither a foe nor an ally.
		stranger = w.grid.add_npc(w.grid.mark('s'));
		stranger->set_alignment(Actor::friendly);
	}
	void TearDown() override {
		clear_class_state();
		// The chosen target and its forced flag are globals; left set, they would decide the
		// targets of the next test.
		skill_target.reset();
		skill_target_forced = false;
		game_type = saved_game;
	}
	// The order matters: expected lists are compared element by element, and ties between equal
	// shares go to the earliest member.
	std::vector<Actor*> party() { return {&w.avatar(), &w.follower(1), &w.follower(2), &w.follower(3)}; }
	Actor* foe(int i) { return foes[static_cast<size_t>(i)].get(); }
	Actor* user() { return &w.follower(1); }

	// Declared before the world, so it is constructed first and outlives it; the foes and the
	// stranger come after and are released before it.
	Ticks::Manual_clock clock{5000};
	ts::Party_world w{{"@1.a.b.c.......e", "23s............."}};
	std::vector<std::shared_ptr<Npc_actor>> foes;
	std::shared_ptr<Npc_actor> stranger;
	Orvan_Game saved_game = NO_GAME;
};

TEST_F(Skill_targets, TheLivingPartyAndAlliesInRange) {
	EXPECT_EQ(party_members_alive(), party());
	w.follower(2).set_flag(Flag::dead);
	EXPECT_EQ(party_members_alive(), (std::vector<Actor*>{&w.avatar(), &w.follower(1), &w.follower(3)}));
	w.follower(2).clear_flag(Flag::dead);
	EXPECT_EQ(gather_candidates(user(), skill_of(1, 0)), party()) << "range 0: the whole map, the user too";
	// Puts follower 3 beside e, some 14 tiles from the user, so a range of 2 leaves out only this
	// member.
	w.follower(3).move(w.grid.mark('e').x, w.grid.mark('e').y + 1, 0);
	EXPECT_EQ(gather_candidates(user(), skill_of(1, 2)),
	          (std::vector<Actor*>{&w.avatar(), &w.follower(1), &w.follower(2)}));
	// Without a user the result is empty, even at range 0, which otherwise takes in the whole map.
	EXPECT_TRUE(allies_in_range(nullptr, 0).empty());
}

TEST_F(Skill_targets, FoesNearestFirstCutToTheMostTargets) {
	// The foe at e is 14 tiles away, so a range of 12 leaves it out.
	EXPECT_EQ(foes_near(user(), 12), (std::vector<Actor*>{foe(0), foe(1), foe(2)}));
	EXPECT_EQ(gather_candidates(user(), skill_of(4, 12, 2, 8)), (std::vector<Actor*>{foe(0), foe(1), foe(2)}));
	EXPECT_EQ(gather_candidates(user(), skill_of(4, 12, 2, 2)), (std::vector<Actor*>{foe(0), foe(1)}));
	EXPECT_EQ(gather_candidates(user(), skill_of(4, 3)), (std::vector<Actor*>{foe(0)}));
	foe(1)->set_flag(Flag::dead);
	EXPECT_EQ(foes_near(user(), 12), (std::vector<Actor*>{foe(0), foe(2)})) << "the dead are no foes";
	// The range is measured from b's tile, not from the user. The foe on b is dead by now, so a
	// radius of 2 finds a and c, and a radius of 1 finds nobody.
	const std::vector<Actor*> round_b = foes_near_tile(user(), w.grid.mark('b'), 2);
	EXPECT_EQ(round_b.size(), 2u) << "a and c stand two tiles from b";
	EXPECT_TRUE(foes_near_tile(user(), w.grid.mark('b'), 1).empty());
}

TEST_F(Skill_targets, AChosenTargetDecidesASingleFoeSkill) {
	const Class_skill shot = skill_of(3, 24);
	EXPECT_EQ(gather_candidates(user(), shot), (std::vector<Actor*>{foe(0)})) << "nothing chosen: the nearest";
	skill_target = foes[2];
	EXPECT_EQ(gather_candidates(user(), shot), (std::vector<Actor*>{foe(2)}));
	// Foe 2 stands 6 tiles away. A choice that fails for a foe skill gives an empty list; it does
	// not fall back to foe 0, though that one is within 5.
	EXPECT_TRUE(gather_candidates(user(), skill_of(3, 5)).empty()) << "chosen but out of range";
	auto item = Game_object::create<Ireg_game_object>(ts::world_shape::coins, 0, 0, 0, 0);
	skill_target = item;
	EXPECT_TRUE(gather_candidates(user(), shot).empty()) << "an item: no target, and no foe picked instead";
	skill_target = stranger;
	EXPECT_TRUE(gather_candidates(user(), shot).empty()) << "a friendly actor";
	skill_target_forced = true;
	EXPECT_EQ(gather_candidates(user(), shot), (std::vector<Actor*>{stranger.get()})) << "forced";
	// The forced flag is still set from the step before, so this shows that even forcing does not
	// admit a party member.
	skill_target = w.follower(2).weak_from_this();
	EXPECT_TRUE(gather_candidates(user(), shot).empty()) << "never a party member";
}

TEST_F(Skill_targets, HealsFindTheWoundedAndTheLowestShare) {
	const Class_skill heal2 = skill_of(2, 0, 0);
	const Class_skill heal5 = skill_of(5, 0, 0);
	EXPECT_TRUE(gather_candidates(user(), heal2).empty()) << "nobody hurt";
	// Kind 5 returns one member whatever their health, while kind 2 returns nobody when all are
	// whole. Dropping the unhurt is left to filter_targets.
	const std::vector<Actor*> lowest = gather_candidates(user(), heal5);
	ASSERT_EQ(lowest.size(), 1u) << "hurt or not, one";
	EXPECT_EQ(lowest[0], &w.avatar()) << "equal shares: the first stays";
	EXPECT_TRUE(filter_targets(heal5, lowest).empty()) << "the heal filter drops the unhurt";

	w.follower(2).set_property_value(Actor::health, 15);
	w.follower(3).set_property_value(Actor::strength, 40);
	w.follower(3).set_property_value(Actor::health, 25);
	// Shares: follower 2 at 15/20, follower 3 at 25/40: follower 3 is lower.
	EXPECT_EQ(gather_candidates(user(), heal2), (std::vector<Actor*>{&w.follower(3)}));
	// The bonus raises strength from 20 to 40, and the share is taken against the raised value:
	// 15/40 = 0.375 is now below follower 3's 25/40 = 0.625.
	add_stat_bonus(&w.follower(2), 0, 20, 10000, -1);
	EXPECT_EQ(gather_candidates(user(), heal2), (std::vector<Actor*>{&w.follower(2)})) << "15/40 with the bonus";

	// The avatar is unhurt at 20/20 and still wins over two wounded followers, because a chosen
	// member goes before the lowest share.
	skill_target = w.avatar().weak_from_this();
	EXPECT_EQ(gather_candidates(user(), heal2), (std::vector<Actor*>{&w.avatar()})) << "the chosen member";
	// Unlike in the single foe skill, an unfit choice is ignored here and the lowest share decides
	// again.
	skill_target = foes[0];
	EXPECT_EQ(gather_candidates(user(), heal2), (std::vector<Actor*>{&w.follower(2)})) << "a foe is not chosen";
}

TEST_F(Skill_targets, AGuardTakesTheAllyUnderAttackButNeverTheUser) {
	const Class_skill guard = skill_of(6, 6);
	// Follower 1 (the user) and follower 2 are attacked in melee.
	foe(0)->move(user()->get_tile_pos().x + 1, user()->get_tile_pos().y, 0);
	// The only one under attack is the user, who does not count for a guard; the other three are
	// all at 20/20, so the first is taken.
	foe(0)->set_attack_target(user(), false);
	EXPECT_EQ(gather_candidates(user(), guard), (std::vector<Actor*>{&w.avatar()}))
	    << "nobody else under attack: the first of equal shares";
	const Tile_pos two = w.follower(2).get_tile_pos();
	foe(1)->move(two.x + 1, two.y + 1, 0);
	foe(1)->set_attack_target(&w.follower(2), false);
	// The avatar's share drops to 2/20, the lowest of all, so only the attack on follower 2 can
	// explain the next result.
	w.avatar().set_property_value(Actor::health, 2);
	EXPECT_EQ(gather_candidates(user(), guard), (std::vector<Actor*>{&w.follower(2)})) << "under attack beats hurt";
	skill_target = user()->weak_from_this();
	EXPECT_EQ(gather_candidates(user(), guard), (std::vector<Actor*>{&w.follower(2)})) << "the user is never chosen";
}

TEST_F(Skill_targets, PickingTheStrongestAndTheCrowd) {
	Class_skill strongest = skill_of(3, 12);
	strongest.pick_strongest = true;
	// Foes 1 and 2 tie at strength 30, so health has to decide, and after that distance: 4 tiles
	// against 6.
	foe(1)->set_property_value(Actor::strength, 30);
	foe(2)->set_property_value(Actor::strength, 30);
	foe(2)->set_property_value(Actor::health, 12);
	EXPECT_EQ(pick_foe(user(), strongest), foe(2)) << "equal strength: more health";
	foe(2)->set_property_value(Actor::health, 10);
	EXPECT_EQ(pick_foe(user(), strongest), foe(1)) << "equal health too: the nearer";
	// 10 + 25 = 35 beats the 30 of the other two.
	add_stat_bonus(foe(0), 0, 25, 10000, -1);
	EXPECT_EQ(pick_foe(user(), strongest), foe(0)) << "a strength bonus counts";

	Class_skill crowd = skill_of(3, 12);
	crowd.pick_cluster = true;
	crowd.radius = 2;
	// The count for b is 3, while a and c each reach only b and themselves, which makes 2.
	EXPECT_EQ(pick_foe(user(), crowd), foe(1)) << "b has a and c within 2, and itself";
	crowd.radius = 0;
	EXPECT_EQ(pick_foe(user(), crowd), foe(0)) << "each counts only itself: the nearest";

	Class_skill plain = skill_of(3, 12);
	user()->set_attack_target(foe(2), false);
	EXPECT_EQ(pick_foe(user(), plain), foe(2)) << "the user's own target";
	// The user's target is 6 tiles away, beyond the range of 5. This falls back to the nearest
	// foe, unlike an out-of-range skill_target.
	EXPECT_EQ(pick_foe(user(), skill_of(3, 5)), foe(0)) << "its target out of range: the nearest";
	// The nearest foe is 3 tiles from the avatar, so nothing lies within 1 and the result is null.
	EXPECT_EQ(pick_foe(&w.avatar(), skill_of(3, 1)), nullptr);
}

TEST_F(Skill_targets, FiltersKeepTheHurtForHealsAndTheAfflictedForCures) {
	const std::vector<Actor*> all = party();
	// One member is hurt without a flag and the other three carry one flag each at full health, so
	// the heal and cure filters must split the party with no overlap.
	w.follower(1).set_property_value(Actor::health, 3);
	w.follower(2).set_flag(Flag::paralyzed);
	w.follower(3).set_flag(8);
	w.avatar().set_flag(3);
	EXPECT_EQ(filter_targets(skill_of(1, 0, 0), all), (std::vector<Actor*>{&w.follower(1)}));
	EXPECT_EQ(filter_targets(skill_of(1, 0, 1), all),
	          (std::vector<Actor*>{&w.avatar(), &w.follower(2), &w.follower(3)}));
	// Effect 5 is neither heal nor cure, so the list passes through unchanged.
	EXPECT_EQ(filter_targets(skill_of(1, 0, 5), all), all);
	EXPECT_EQ(gather_candidates(user(), skill_of(0, 0)), (std::vector<Actor*>{user()}));
	// A kind the code does not handle gives no targets rather than some default.
	EXPECT_TRUE(gather_candidates(user(), skill_of(7, 0)).empty());
}

} // namespace
