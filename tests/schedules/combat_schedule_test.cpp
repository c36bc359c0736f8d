// Fights in the town: hostility, the gathering of opponents and the choice
// of a foe, the view test, readying and re-arming, the blow with its attack
// value and ammunition, backing off, flight, the turn's states and give-up,
// duels, the end of a battle and the combat pause.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/party_roster.h"
#include "app/key_actions.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "audio/audio.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_pause.h"
#include "schedules/combat_schedule.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/captured_output.h"
#include "support/shape_records.h"
#include "support/golden_trace.h"
#include "support/town_world.h"
#include "support/world_shapes.h"
#include "friend/combat_orders.h"
#include "friend/enemy_tactics.h"
#include "tools/cheat.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using test_support::Town_world;
using test_support::World_shape;

namespace {
constexpr int met_flag = 28;
constexpr int sword = 100;
constexpr int axe = 101;
constexpr int bow = 104;
constexpr int arrows = 110;
constexpr int wand = 120;
constexpr int dummy = 735;
constexpr int monster_shape = 130;
constexpr int duel_bow = 597;
constexpr int duel_arrows = 722;
constexpr int duel_staff = 602;
constexpr int body = 400;
constexpr int guard = 946;

const std::vector<World_shape>& fight_shapes() {
	static const std::vector<World_shape> shapes{
	        {.shape = sword, .weight = 3, .volume = 3},
	        {.shape = axe, .weight = 4, .volume = 4},
	        {.shape = bow, .weight = 3, .volume = 3},
	        {.shape = arrows, .height = 0, .shape_class = 3, .weight = 1, .volume = 1},
	        {.shape = wand, .shape_class = 6, .weight = 1, .volume = 1},
	        {.shape = dummy, .height = 3, .frames = 8},
	        {.shape = monster_shape, .height = 3, .shape_class = 13, .frames = 32},
	        {.shape = duel_bow, .weight = 3, .volume = 3},
	        {.shape = duel_arrows, .height = 0, .shape_class = 3, .weight = 1, .volume = 1},
	        {.shape = duel_staff, .weight = 3, .volume = 3},
	        {.shape = body, .xtiles = 2, .ytiles = 1, .height = 1, .shape_class = 6, .weight = 5, .volume = 40,
	         .frames = 4},
	        {.shape = guard, .height = 4, .shape_class = 12, .solid = true, .frames = 32},
	};
	return shapes;
}

std::vector<std::string> combat_open_ground() {
	return std::vector<std::string>(24, std::string(30, '.'));
}

class Fight : public testing::Test {
protected:
	Fight() {
		Combat_schedule::reset_battle_times();
		combat_difficulty = 0;
		combat_mode = 0;
		combat_paused = false;
		combat_trace_flag = false;
		cheat.god_mode = false;
		// The schedule's own choices: the enemy tactics stay out unless a
		// test asks for them.
		combat_options().enemy_tactics = false;
		Game_window& gwin = town.window();
		avatar = town.resident(0, "Avatar", town.at(5, 5));
		gwin.set_main_actor(avatar.get());
		gwin.set_camera_actor(avatar.get());
		avatar->set_alignment(Actor::friendly);
		prepare(*avatar);
		auto& lib = town.grid().world().library();
		lib.get_or_create_info(sword).set_ready_type(3);
		test_support::add_weapon_record(lib, sword,
		                                test_support::Weapon_fields{.damage = 4, .uses = 0, .range = 1, .ammo = -1,
		                                                            .projectile = -1});
		lib.get_or_create_info(bow).set_ready_type(18);
		lib.get_or_create_info(arrows).set_ready_type(11);
		test_support::add_ammo_record(lib, arrows, {{2, arrows & 0xff}, {3, arrows >> 8}, {4, 0xff}, {5, 0xff}, {6, 2}});
		lib.get_or_create_info(duel_bow).set_ready_type(18);
		test_support::add_weapon_record(lib, duel_bow,
		                                {{2, duel_arrows & 0xff}, {3, duel_arrows >> 8}, {4, 0xff}, {5, 0xff}, {6, 1},
		                                 {8, (10 << 3) | (3 << 1)}});
		test_support::add_weapon_record(lib, duel_staff,
		                                test_support::Weapon_fields{.damage = 1, .range = 1, .ammo = -1,
		                                                            .projectile = -1});
		lib.get_or_create_info(duel_staff).set_ready_type(3);
		lib.get_or_create_info(duel_arrows).set_ready_type(11);
	}
	~Fight() override {
		combat_options() = Combat_options{};
		reset_enemy_tactics();
		combat_difficulty = 0;
		combat_mode = 0;
		combat_paused = false;
		combat_trace_flag = false;
		town.window().set_in_combat(false);
		Combat_schedule::reset_battle_times();
	}

	static void prepare(Actor& a) {
		a.set_flag(met_flag);
		a.set_type_flag(5);
		for (const int p : {Actor::strength, Actor::dexterity, Actor::intelligence, Actor::combat, Actor::health}) {
			a.set_property_value(p, 10);
		}
		a.set_dormant(false);
	}

	std::shared_ptr<Npc_actor> fighter(int num, const std::string& name, int dx, int dy, int alignment) {
		auto npc = town.resident(num, name, town.at(dx, dy));
		prepare(*npc);
		npc->set_alignment(alignment);
		town.window().watch_npc_proximity(npc.get());
		return npc;
	}

	// A combat schedule for the actor, not yet stepped.
	Combat_schedule& fight_for(Actor& a) {
		a.set_schedule(std::make_unique<Combat_schedule>(&a, Actor::loiter_schedule));
		a.set_schedule_type(Actor::combat_schedule);
		return dynamic_cast<Combat_schedule&>(*a.get_schedule());
	}

	Game_object* give(Actor& a, int shape, int spot, int quantity = 1) {
		Game_object_shared obj = Game_object::create<Ireg_game_object>(shape, 0, 0, 0, 0);
		if (quantity > 1) {
			obj->set_quality(quantity);
		}
		EXPECT_TRUE(a.add_readied(obj.get(), spot, true, true));
		return obj.get();
	}

	void weapon_bytes(int shape, test_support::Record_bytes bytes) {
		test_support::add_weapon_record(town.grid().world().library(), shape, bytes);
	}

	// The opponents' names in alphabetical order (the nearby actors come in
	// the proximity queue's order).
	static std::vector<std::string> names(const Combat_schedule& s) {
		std::vector<std::string> out;
		for (const auto& ref : s.get_opponents()) {
			const Game_object_shared obj = ref.lock();
			out.push_back(obj ? obj->get_name() : "-");
		}
		std::sort(out.begin(), out.end());
		return out;
	}

	Town_world town{combat_open_ground(), fight_shapes()};
	std::shared_ptr<Npc_actor> avatar;
};

TEST(Hostility, TheTableOfAlignments) {
	const int expected[5][5] = {
	        // b: 0  1  2  3  4
	        {0, 0, 0, 0, 0}, // a = 0 neutral
	        {0, 0, 1, 1, 0}, // a = 1 good
	        {0, 1, 0, 1, 0}, // a = 2 evil
	        {0, 1, 1, 0, 0}, // a = 3 chaotic
	        {1, 1, 1, 1, 1}, // a = 4 anything else
	};
	for (int a = 0; a < 5; a++) {
		for (int b = 0; b < 5; b++) {
			EXPECT_EQ(alignments_opposed(a, b), expected[a][b] != 0) << a << " against " << b;
		}
	}
}

TEST_F(Fight, GatheringByTheFourRulesAndTheAsleep) {
	auto member = fighter(1, "Iolo", 6, 5, Actor::friendly);
	town.window().get_party_roster().add_member(member.get());
	auto orc = fighter(2, "Orc", 12, 5, Actor::hostile);
	auto bystander = fighter(3, "Bystander", 12, 8, Actor::neutral);
	auto sleeper = fighter(4, "Sleeper", 14, 5, Actor::hostile);
	sleeper->set_flag(Ireg_game_object::asleep);
	auto ghost = fighter(5, "Ghost", 15, 5, Actor::hostile);
	ghost->set_flag(Ireg_game_object::invisible);
	auto corpse = fighter(6, "Corpse", 16, 5, Actor::hostile);
	corpse->set_flag(Ireg_game_object::dead);

	Combat_schedule& s = fight_for(*member);
	// Rule 1 only: the bystander fights nobody.
	s.gather_opponents();
	EXPECT_EQ(names(s), (std::vector<std::string>{"Orc"}));

	// Rule 2: a bystander fighting a party member that is hostile to us
	// (a charmed one, of alignment 2) is added; fighting the good Avatar
	// it is not.
	bystander->set_target(avatar.get());
	s.gather_opponents();
	EXPECT_EQ(names(s), (std::vector<std::string>{"Orc"}));
	auto charmed = fighter(7, "Dupre", 7, 5, Actor::hostile);
	town.window().get_party_roster().add_member(charmed.get());
	charmed->set_alignment(Actor::hostile);
	bystander->set_target(charmed.get());
	s.gather_opponents();
	EXPECT_EQ(names(s), (std::vector<std::string>{"Bystander", "Dupre", "Orc"}));

	// Rule 3 for an attacker of the party that is hostile, whether or not
	// rule 2 entered it: the bystander now comes twice.
	bystander->set_oppressor(7);
	s.gather_opponents();
	EXPECT_EQ(names(s), (std::vector<std::string>{"Bystander", "Bystander", "Dupre", "Orc"}));

	// Outside the party's side only rule 1 counts; a neutral gathers none.
	Combat_schedule& n = fight_for(*bystander);
	bystander->set_target(nullptr);
	n.gather_opponents();
	EXPECT_TRUE(n.get_opponents().empty());

	// The asleep: any actor falls back on them once nothing else is there;
	// the Avatar only when charmed on the hard setting.
	orc->set_flag(Ireg_game_object::dead);
	charmed->set_alignment(Actor::friendly);
	Combat_schedule& o = fight_for(*member);
	o.gather_opponents();
	EXPECT_EQ(names(o), (std::vector<std::string>{"Sleeper"}));
	Combat_schedule& av = fight_for(*avatar);
	av.gather_opponents();
	EXPECT_TRUE(av.get_opponents().empty());
	town.window().set_charm_hard(true);
	avatar->set_alignment(Actor::hostile);
	av.gather_opponents();
	town.window().set_charm_hard(false);
	avatar->set_alignment(Actor::friendly);
	EXPECT_FALSE(av.get_opponents().empty());
}

TEST_F(Fight, RuleFourTakesTheAvatarsTargetAndTheTraceNamesEveryRule) {
	auto member = fighter(1, "Iolo", 6, 5, Actor::friendly);
	town.window().get_party_roster().add_member(member.get());
	auto rat = fighter(2, "Rat", 12, 5, Actor::neutral);
	fight_for(*rat);
	avatar->set_target(rat.get());
	Combat_schedule& s = fight_for(*member);
	combat_trace_flag = true;
	const std::string out = test_support::printed_by([&] { s.gather_opponents(); });
	EXPECT_EQ(names(s), (std::vector<std::string>{"Rat"}));
	EXPECT_EQ(out, "Iolo pushed back (4) Rat\n");
}

TEST_F(Fight, ChoosersWithTiesAndLimits) {
	auto me = fighter(1, "Me", 10, 10, Actor::hostile);
	Combat_schedule& s = fight_for(*me);
	auto a = fighter(2, "A", 13, 10, Actor::friendly); // 2 tiles away
	auto b = fighter(3, "B", 10, 13, Actor::friendly); // 2 tiles away, later
	auto c = fighter(4, "C", 11, 10, Actor::friendly); // next to me, but fleeing
	c->set_attack_mode(7);
	auto& list = s.opponents_list();
	const auto fill = [&] {
		list.clear();
		for (const auto& o : {a, b, c}) {
			list.push_back(o->weak_from_this());
		}
	};
	fill();
	// A tie keeps the earlier entry; the fleeing one scores 32 more.
	EXPECT_EQ(s.nearest_opponent()->lock().get(), a.get());
	// Another's attacker adds 16: A is now beaten by B.
	a->set_oppressor(9);
	EXPECT_EQ(s.nearest_opponent()->lock().get(), b.get());
	a->set_oppressor(-1);
	// The weakest below 100; all at 100 or more gives none, and so does
	// the choice.
	b->set_property_value(Actor::strength, 5);
	EXPECT_EQ(s.weakest_opponent()->lock().get(), b.get());
	EXPECT_EQ(s.strongest_opponent()->lock().get(), a.get());
	for (const auto& o : {a, b, c}) {
		o->set_property_value(Actor::strength, 100);
	}
	EXPECT_EQ(s.weakest_opponent(), list.end());
	EXPECT_EQ(s.find_foe(1), nullptr);
	// Scores of 64 or more are never the nearest.
	fill();
	a->move_to_tile(town.at(10 + 40, 10));
	a->set_attack_mode(7);
	list.clear();
	list.push_back(a->weak_from_this());
	EXPECT_EQ(s.nearest_opponent(), list.end());
	// Mode 4 outside the party takes the first entry.
	fill();
	EXPECT_EQ(s.find_foe(4), a.get());
	EXPECT_EQ(s.get_opponents().size(), 2u);
	// A destroyed entry is skipped and dropped.
	fill();
	list.push_front(std::weak_ptr<Game_object>());
	EXPECT_EQ(s.find_foe(7), a.get());
}

TEST_F(Fight, RandomChoiceNeedsAFreeOpponentInThreeDraws) {
	auto me = fighter(1, "Me", 10, 10, Actor::hostile);
	Combat_schedule& s = fight_for(*me);
	auto a = fighter(2, "A", 13, 10, Actor::friendly);
	auto b = fighter(3, "B", 10, 13, Actor::friendly);
	a->set_oppressor(7);
	auto& list = s.opponents_list();
	list.push_back(a->weak_from_this());
	list.push_back(b->weak_from_this());
	{
		// Draws 0 (busy), 1 (free), 0 (busy): the free one stays.
		Random::Forced_draws draws{0, 1, 0};
		EXPECT_EQ(s.random_opponent()->lock().get(), b.get());
	}
	{
		// All busy: the weakest.
		b->set_oppressor(7);
		a->set_property_value(Actor::strength, 3);
		Random::Forced_draws draws{0, 1, 0};
		EXPECT_EQ(s.random_opponent()->lock().get(), a.get());
	}
}

TEST_F(Fight, TheViewTestWrapsAcrossTheSeam) {
	Game_window& gwin = town.window();
	gwin.set_view_size(320, 200); // 40 x 25 tiles
	struct Case {
		int scroll_x;
		int x;
		bool off;
	};
	const Case cases[] = {
	        {3070, 5, false},    // the view runs over the seam
	        {3070, 3067, true},  // more than 2 tiles before it
	        {3070, 3068, false}, // 2 tiles before it
	        {100, 97, true},     {100, 98, false}, {100, 141, false}, {100, 142, true},
	};
	auto thing = town.furniture(dummy, town.at(2, 2));
	for (const Case& c : cases) {
		gwin.set_scroll(c.scroll_x, thing->get_tile_pos().y - 3);
		thing->move(c.x, thing->get_tile_pos().y, 0);
		EXPECT_EQ(is_off_view(gwin, thing.get()), c.off) << c.scroll_x << " " << c.x;
	}
}

TEST_F(Fight, ReadyingTakesTheBestWeaponAndReArmsFromTheBelt) {
	auto guard = fighter(1, "Guard", 10, 10, Actor::hostile);
	Game_object_shared blade = Game_object::create<Ireg_game_object>(sword, 0, 0, 0, 0);
	ASSERT_TRUE(guard->add(blade.get(), true));
	Combat_schedule& s = fight_for(*guard);
	// The constructor readied the sword from the pack.
	EXPECT_EQ(guard->object_in_spot(Actor::lhand), blade.get());
	EXPECT_EQ(s.get_weapon_shape(), sword);
	EXPECT_EQ(s.get_weapon_object(), blade.get());
	// Taken away: no weapon is left to find.
	s.unready_hand_object();
	EXPECT_EQ(s.get_weapon_shape(), -1);
	EXPECT_NE(guard->object_in_spot(Actor::lhand), blade.get());
	EXPECT_EQ(blade->get_owner(), guard.get());
}

TEST_F(Fight, AttackValuesOfShotsAndBlows) {
	auto archer = fighter(1, "Archer", 5, 10, Actor::hostile);
	auto target = fighter(2, "Target", 15, 10, Actor::friendly);
	archer->set_property_value(Actor::combat, 12);
	// Use kind 1, range 4 (the thrower's strength carries it 10 tiles): a
	// shot from 10 tiles has value 12 + 6 - 10.
	test_support::add_weapon_record(town.grid().world().library(), bow,
	                                test_support::Weapon_fields{.damage = 4, .uses = 1, .range = 4, .ammo = -1,
	                                                            .projectile = -1});
	Effect_list* fx = town.window().get_effects();
	ASSERT_NE(fx, nullptr);
	EXPECT_TRUE(Combat_schedule::strike_target(archer.get(), target.get(), Tile_pos(-1, -1, 0), bow));
	const Projectile_effect* shot = nullptr;
	for (const auto& e : fx->get_effects()) {
		if (auto* p = dynamic_cast<const Projectile_effect*>(e.get())) {
			shot = p;
		}
	}
	ASSERT_NE(shot, nullptr);
	EXPECT_EQ(shot->get_attval(), 8);

	// A close blow: a party member's blow on difficulty 2 loses 4, a blow
	// on a party member gains 4. The roll r hits when r + attack - defence
	// is above 13 (defence 10 here).
	auto member = fighter(3, "Member", 14, 10, Actor::friendly);
	town.window().get_party_roster().add_member(member.get());
	target->set_alignment(Actor::hostile);
	combat_difficulty = 2;
	member->set_property_value(Actor::combat, 12);
	{
		// 15 + (12 - 4) - 10 = 13: a miss (without the 4 it would hit).
		Random::Forced_draws draws{15};
		EXPECT_FALSE(Combat_schedule::strike_target(member.get(), target.get(), Tile_pos(-1, -1, 0), sword));
	}
	{
		// The blow on the member (defence 12): 11 + (10 + 4) - 12 = 13
		// misses, 12 hits (without the 4 it would miss).
		Random::Forced_draws draws{11};
		EXPECT_FALSE(Combat_schedule::strike_target(target.get(), member.get(), Tile_pos(-1, -1, 0), sword));
	}
	{
		Random::Forced_draws draws{12};
		EXPECT_TRUE(Combat_schedule::strike_target(target.get(), member.get(), Tile_pos(-1, -1, 0), sword));
	}
}

TEST_F(Fight, TheLastArrowIsSpentSafelyAndTheArcherReArms) {
	auto archer = fighter(1, "Archer", 5, 10, Actor::hostile);
	auto target = fighter(2, "Target", 12, 10, Actor::friendly);
	// A bow of use kind 3 that shoots arrows, with the re-arm bit.
	weapon_bytes(bow, {{2, arrows & 0xff}, {3, arrows >> 8}, {4, 0xff}, {5, 0xff}, {6, 4}, {8, (12 << 3) | (3 << 1)},
	                   {9, 2}});
	Game_object* b = give(*archer, bow, Actor::lhand);
	Game_object* quiver = give(*archer, arrows, Actor::ammo_spot);
	quiver->set_quality(1);
	ASSERT_EQ(quiver->get_quantity(), 1);
	std::weak_ptr<Game_object> watch = quiver->weak_from_this();
	Combat_schedule& s = fight_for(*archer);
	ASSERT_EQ(s.get_weapon_shape(), bow);
	archer->set_target(target.get());
	s.set_state(Combat_schedule::strike_far);
	EXPECT_TRUE(Combat_schedule::strike_target(archer.get(), target.get(), Tile_pos(-1, -1, 0), bow, true));
	EXPECT_TRUE(watch.expired());
	EXPECT_EQ(archer->object_in_spot(Actor::ammo_spot), nullptr);
	EXPECT_EQ(s.get_state(), Combat_schedule::rearm);
	// No arrows: the next shot does not fly.
	EXPECT_FALSE(Combat_schedule::strike_target(archer.get(), target.get(), Tile_pos(-1, -1, 0), bow, true));
	EXPECT_EQ(archer->object_in_spot(Actor::lhand), b);
}

TEST_F(Fight, ASpentChargedWandIsTakenAway) {
	auto mage = fighter(1, "Mage", 5, 10, Actor::hostile);
	auto target = fighter(2, "Target", 9, 10, Actor::friendly);
	// Charges (ammunition -2), delete-when-spent, use kind 3.
	weapon_bytes(wand, {{2, 0xfe}, {3, 0xff}, {4, 0xff}, {5, 0xff}, {6, 3}, {7, 8}, {8, (10 << 3) | (3 << 1)}});
	town.grid().world().library().get_or_create_info(wand).set_ready_type(3);
	Game_object* w = give(*mage, wand, Actor::lhand);
	w->set_quality(1);
	std::weak_ptr<Game_object> watch = w->weak_from_this();
	EXPECT_TRUE(Combat_schedule::strike_target(mage.get(), target.get(), Tile_pos(-1, -1, 0), wand));
	EXPECT_TRUE(watch.expired());
	EXPECT_EQ(mage->object_in_spot(Actor::lhand), nullptr);
}

TEST_F(Fight, BackingOffTriesThreeTilesFromARandomStart) {
	auto me = fighter(1, "Me", 10, 10, Actor::friendly);
	auto foe = fighter(2, "Foe", 12, 10, Actor::hostile);
	struct Case {
		int start;
		std::vector<std::pair<int, int>> blocked;
		std::pair<int, int> to;
	};
	// The attacker two tiles straight east: (x-1, y), (x-1, y-1), (x-1, y+1).
	const Case cases[] = {
	        {0, {}, {9, 10}},
	        {1, {}, {9, 9}},
	        {2, {}, {9, 11}},
	        {2, {{9, 11}}, {9, 10}},
	        {0, {{9, 10}, {9, 9}}, {9, 11}},
	        {0, {{9, 10}, {9, 9}, {9, 11}}, {10, 10}},
	};
	for (const Case& c : cases) {
		me->move_to_tile(town.at(10, 10));
		std::vector<Game_object_shared> walls;
		for (const auto& [x, y] : c.blocked) {
			walls.push_back(town.furniture(test_support::grid_shape::high_wall, town.at(x, y)));
		}
		Random::Forced_draws draws{c.start};
		back_off_from(*me, foe.get());
		EXPECT_EQ(me->get_tile_pos(), town.at(c.to.first, c.to.second)) << c.start;
		for (auto& wall : walls) {
			wall->remove_self();
		}
	}
}

TEST_F(Fight, RunningAwayGoesEightToFifteenTiles) {
	auto coward = fighter(1, "Coward", 12, 12, Actor::hostile);
	Combat_schedule& s = fight_for(*coward);
	struct Case {
		int r1;
		int r2;
		int dx;
		int dy;
	};
	const Case cases[] = {{1, 0, 9, -8}, {7, 14, 15, -14}, {6, 9, -14, 9}};
	for (const Case& c : cases) {
		coward->move_to_tile(town.at(12, 12));
		// The two draws, then no cry (the chance draw says 0).
		Random::Forced_draws draws{c.r1, c.r2, 0};
		s.run_away();
		EXPECT_EQ(coward->destination_tile(), town.at(12 + c.dx, 12 + c.dy)) << c.r1 << "," << c.r2;
		coward->assign_action(nullptr);
	}
	EXPECT_EQ(s.get_flee_count(), 3);
}

TEST_F(Fight, TheTurnsFirstStatesFleeingAndGivingUp) {
	// Too far from the camera actor at its first turn: dormant, nothing queued.
	auto far = fighter(1, "Far", 5 + 51, 5, Actor::hostile);
	Combat_schedule& s = fight_for(*far);
	far->set_dormant(false);
	s.now_what();
	EXPECT_TRUE(far->is_dormant());
	EXPECT_EQ(s.get_state(), Combat_schedule::start);

	// A fleeing monster whose record forbids it: attack mode 0.
	auto beast = fighter(2, "Beast", 10, 5, Actor::hostile);
	beast->set_shape(monster_shape);
	test_support::add_monster_record(town.grid().world().library(), monster_shape, {{6, 2}});
	Combat_schedule& b = fight_for(*beast);
	b.set_state(Combat_schedule::decide);
	beast->set_attack_mode(7, true);
	b.now_what();
	EXPECT_EQ(beast->get_attack_mode(), 0);

	// A party member in flight mode runs twice; then outside combat mode it
	// follows the Avatar.
	auto member = fighter(3, "Member", 7, 5, Actor::friendly);
	town.window().get_party_roster().add_member(member.get());
	Combat_schedule& m = fight_for(*member);
	m.set_state(Combat_schedule::decide);
	member->set_attack_mode(7);
	m.set_flee_count(2);
	m.now_what();
	EXPECT_EQ(m.get_flee_count(), 3);
	EXPECT_EQ(member->get_schedule_type(), Actor::combat_schedule);
	m.now_what();
	EXPECT_EQ(member->get_schedule_type(), Actor::follow_avatar_schedule);
}

TEST_F(Fight, SixFailuresGiveUp) {
	Random::seed(6);
	auto lost = fighter(1, "Lost", 10, 8, Actor::neutral);
	Combat_schedule& s = fight_for(*lost);
	s.set_state(Combat_schedule::decide);
	s.set_failures(4);
	combat_trace_flag = true;
	// No foe: one failure, and the fifth gives nothing.
	std::string out = test_support::printed_by([&] { s.now_what(); });
	EXPECT_EQ(s.get_failures(), 5);
	EXPECT_EQ(out.find("is giving up"), std::string::npos);
	const Tile_pos before = lost->get_tile_pos();
	out = test_support::printed_by([&] { s.now_what(); });
	EXPECT_NE(out.find("Lost is giving up"), std::string::npos);
	// On screen and not friendly: it wanders about its tile.
	EXPECT_NE(lost->get_action(), nullptr);
	EXPECT_LE(lost->destination_tile().distance_2d(before), 4);
}

TEST_F(Fight, ADuellistAtAFinishedDummyResetsItAndWalks) {
	auto duellist = fighter(1, "Duellist", 10, 10, Actor::neutral);
	auto post = town.furniture(dummy, town.at(12, 10), 6);
	duellist->set_schedule(std::make_unique<Duel_schedule>(duellist.get()));
	duellist->set_schedule_type(27);
	auto& d = dynamic_cast<Duel_schedule&>(*duellist->get_schedule());
	EXPECT_TRUE(d.is_battle_started());
	{
		// r = 0: the dummy is the practice target, shot with bow and arrows.
		Random::Forced_draws draws{0, 0};
		EXPECT_EQ(d.find_foe(0), post.get());
	}
	EXPECT_EQ(d.get_practice_target(), post.get());
	ASSERT_NE(duellist->object_in_spot(Actor::lhand), nullptr);
	EXPECT_EQ(duellist->object_in_spot(Actor::lhand)->get_shapenum(), 597);
	d.set_state(Combat_schedule::strike_far);
	d.set_drill_count(3);
	d.now_what();
	EXPECT_EQ(post->get_framenum(), 0);
	EXPECT_EQ(d.get_drill_count(), 0);
	EXPECT_EQ(duellist->get_target(), nullptr);
}

TEST_F(Fight, TheBattleEndsWhenNoFoeIsLeft) {
	auto orc = fighter(1, "Orc", 10, 5, Actor::hostile);
	Combat_schedule::battle_start_time = static_cast<uint32_t>(Ticks::now_ms());
	Combat_schedule::battle_end_time = Combat_schedule::battle_start_time - 1;
	ASSERT_TRUE(Combat_schedule::battle_running());
	play_combat_end_music();
	EXPECT_TRUE(Combat_schedule::battle_running());
	orc->set_attack_mode(7);
	play_combat_end_music();
	EXPECT_FALSE(Combat_schedule::battle_running());
}

TEST_F(Fight, ThePauseNeedsCombatModeAndKeypause) {
	Game_window& gwin = town.window();
	Timer_queue& queue = *gwin.get_tqueue();
	// Outside combat mode, and with mode "original", nothing.
	toggle_combat_pause();
	EXPECT_FALSE(combat_paused);
	gwin.set_in_combat(true);
	toggle_combat_pause();
	EXPECT_FALSE(combat_paused);
	EXPECT_FALSE(queue.is_paused());
	combat_mode = 1;
	toggle_combat_pause();
	EXPECT_TRUE(combat_paused);
	EXPECT_TRUE(queue.is_paused());
	toggle_combat_pause();
	EXPECT_FALSE(combat_paused);
	EXPECT_FALSE(queue.is_paused());
	// Resuming without a pause leaves the queue alone.
	resume_combat_if_paused();
	EXPECT_FALSE(queue.is_paused());
}

TEST_F(Fight, AMemberAndAnOrcFightToTheEnd) {
	// Before the fighters: watching them draws their first proximity checks.
	Random::seed(70);
	auto iolo = fighter(1, "Iolo", 8, 8, Actor::friendly);
	town.window().get_party_roster().add_member(iolo.get());
	auto orc = fighter(2, "Orc", 16, 8, Actor::hostile);
	give(*iolo, sword, Actor::lhand);
	give(*orc, sword, Actor::lhand);
	iolo->set_property_value(Actor::combat, 20);
	iolo->set_property_value(Actor::health, 40);
	Random::seed(70);
	combat_trace_flag = true;
	iolo->change_schedule(Actor::combat_schedule);
	orc->change_schedule(Actor::combat_schedule);
	const std::string trace = test_support::printed_by([&] { town.run(120000, 25); });
	EXPECT_NE(trace.find("Iolo is pursuing Orc"), std::string::npos);
	EXPECT_NE(trace.find("Iolo attacks Orc"), std::string::npos);
	EXPECT_NE(trace.find("Iolo hits Orc"), std::string::npos);
	EXPECT_TRUE(orc->get_flag(Ireg_game_object::dead) || orc->get_attack_mode() == 7) << trace.substr(0, 4000);
	// With no foe left the member gives up and follows the Avatar again.
	EXPECT_NE(trace.find("Iolo is giving up"), std::string::npos);
	EXPECT_EQ(iolo->get_schedule_type(), Actor::follow_avatar_schedule);
}

TEST_F(Fight, AFighterOffTheWindowLeavesTheQueueFromItsOwnTurn) {
	// Off the window (it shows 40 tiles from 5 west of the town) but near
	// enough to the camera actor to fight.
	auto stray = fighter(1, "Stray", 45, 8, Actor::neutral);
	Combat_schedule& s = fight_for(*stray);
	s.set_state(Combat_schedule::decide);
	s.set_failures(5);
	Timer_queue& queue = *town.window().get_tqueue();
	stray->begin_stepping(200, 0);
	ASSERT_GE(queue.get_remaining(stray.get(), town.clock.now()), 0);
	town.run(1000);
	EXPECT_EQ(queue.get_remaining(stray.get(), town.clock.now()), -1);
	EXPECT_TRUE(stray->is_dormant());
	EXPECT_EQ(stray->get_schedule(), &s);
}

TEST(Combat_music, TheKindsAndTheirTracks) {
	const int tracks[] = {9, 11, 12, 15, 16, 10, 18, 17};
	for (int kind = 0; kind < 8; kind++) {
		EXPECT_EQ(combat_music_track(kind), tracks[kind]) << kind;
	}
	EXPECT_EQ(combat_music_track(8), -1);
	EXPECT_EQ(combat_music_track(-1), -1);
	// Without an audio object nothing plays, and nothing breaks.
	play_combat_music(1, true);
	play_combat_music(9, true);
}

TEST_F(Fight, APracticeTargetTakesEveryCloseBlow) {
	auto duellist = fighter(1, "Duellist", 10, 10, Actor::neutral);
	auto post = town.furniture(dummy, town.at(11, 10));
	// No roll: a dummy has no hit roll of its own, so even the worst draw
	// lands.
	Random::Forced_draws draws{0, 0, 0};
	EXPECT_TRUE(Combat_schedule::strike_target(duellist.get(), post.get(), Tile_pos(-1, -1, 0), sword));
	// Out of the sword's reach the blow does not land.
	post->move(town.at(14, 10).x, town.at(14, 10).y, 0);
	EXPECT_FALSE(Combat_schedule::strike_target(duellist.get(), post.get(), Tile_pos(-1, -1, 0), sword));
}

TEST_F(Fight, ASidestepGoesAcrossTheLineToTheTarget) {
	auto me = fighter(1, "Me", 8, 12, Actor::hostile);
	auto foe = fighter(2, "Foe", 18, 12, Actor::friendly);
	Combat_schedule& s = fight_for(*me);
	me->set_target(foe.get());
	struct Case {
		int side_draw;
		int dy;
	};
	// The target lies east (direction 2): an odd draw steps south (2 + 2),
	// an even one north (2 + 6); the first try moves 2 tiles.
	for (const Case& c : {Case{1, 2}, Case{0, -2}}) {
		me->move_to_tile(town.at(8, 12));
		me->assign_action(nullptr);
		Random::Forced_draws draws{c.side_draw, 0};
		s.sidestep_around_target();
		ASSERT_NE(me->get_action(), nullptr) << c.side_draw;
		const Tile_pos goal = me->destination_tile();
		EXPECT_LE(goal.distance_2d(town.at(8, 12 + c.dy)), 3) << c.side_draw;
		EXPECT_EQ(goal.y > town.at(8, 12).y, c.dy > 0) << c.side_draw;
	}
}


// The moves of the creatures that teleport, vanish and cast by usecode.
class Creature_moves : public Fight {
protected:
	Creature_moves() {
		mage = fighter(1, "Mage", 20, 16, Actor::hostile);
		mage->set_attack_target(avatar.get(), false);
	}
	int sprites() {
		int n = 0;
		for (const auto& e : town.window().get_effects()->get_effects()) {
			n += dynamic_cast<const Sprites_effect*>(e.get()) != nullptr ? 1 : 0;
		}
		return n;
	}
	std::shared_ptr<Npc_actor> mage;
};

TEST_F(Creature_moves, TheTeleportLandsNearTheTargetSpacedInTimeAndOnlyInSight) {
	struct Case {
		const char* name;
		int dx; // the mage's place
		int dy;
		std::vector<int> draws;
		bool wall;
		bool result;
		Tile_pos lands; // (-1 ...) stays
	};
	// The Avatar stands at (5, 5): goal = its tile + (4 - dx draw, 4 - dy draw).
	const std::vector<Case> cases = {
	    {"near, in sight", 9, 9, {500, 2, 3}, false, true, town.at(7, 6)},
	    {"far, an odd draw gives up", 20, 16, {500, 1, 2, 1}, false, false, Tile_pos(-1, -1, -1)},
	    {"far, an even one goes", 20, 16, {500, 1, 2, 2}, false, true, town.at(8, 7)},
	    {"no line: stays, but it was a teleport", 9, 5, {500, 2, 3}, true, true, Tile_pos(-1, -1, -1)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		mage->move(town.at(c.dx, c.dy).x, town.at(c.dx, c.dy).y, 0);
		Combat_schedule& s = fight_for(*mage);
		std::vector<Game_object_shared> wall;
		if (c.wall) {
			for (int y = 0; y < 14; ++y) {
				wall.push_back(town.furniture(test_support::world_shape::pillar, town.at(8, y)));
				wall.push_back(town.furniture(test_support::world_shape::pillar, town.at(8, y, 3)));
			}
		}
		const Tile_pos before = mage->get_tile_pos();
		const auto now = static_cast<int32_t>(Ticks::now_ms());
		Random::Forced_draws draws{};
		for (const int v : c.draws) {
			draws.push(v);
		}
		EXPECT_EQ(s.teleport_near_target(), c.result);
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(s.get_next_teleport_ms(), now + 2500);
		EXPECT_EQ(mage->get_tile_pos(), c.lands.x == -1 ? before : c.lands);
		// Not again before its time.
		EXPECT_FALSE(s.teleport_near_target());
		town.clock.advance(2500);
		for (const auto& w : wall) {
			w->remove_self();
		}
	}
}

TEST_F(Creature_moves, AVanisherTurnsInvisibleAndGoesOnStepping) {
	Combat_schedule& s = fight_for(*mage);
	const int before = sprites();
	EXPECT_TRUE(s.vanish());
	EXPECT_TRUE(mage->get_flag(Ireg_game_object::invisible));
	EXPECT_EQ(sprites(), before + 1);
	EXPECT_GE(town.window().get_tqueue()->get_remaining(mage.get(), town.clock.now()), 0);
}

TEST_F(Creature_moves, TheUsecodeSpellRunsOnlyAlongAClearLine) {
	// Function 1669 counts its calls with event 1.
	test_support::Town_usecode usecode(town, R"(
function 0x685
  args 1
  code
    push eventid
    pushi 1
    cmpeq
    jne done
    push static 0
    pushi 1
    add
    pop static 0
  done:
    ret
end
)");
	Combat_schedule& s = fight_for(*mage);
	EXPECT_TRUE(s.run_spell_usecode());
	EXPECT_EQ(usecode.static_of(0x685, 0), 1);
	std::vector<Game_object_shared> wall;
	for (int y = 0; y < 24; ++y) {
		wall.push_back(town.furniture(test_support::world_shape::pillar, town.at(12, y)));
	}
	EXPECT_FALSE(s.run_spell_usecode());
	EXPECT_EQ(usecode.static_of(0x685, 0), 1);
	mage->set_attack_target(nullptr, false);
	EXPECT_FALSE(s.run_spell_usecode());
}

TEST_F(Creature_moves, WithoutAPathThePursuerWalksStraightTowardItsTarget) {
	// The Avatar up in the air: no path leads there.
	avatar->move(town.at(14, 16).x, town.at(14, 16).y, 10);
	mage->move(town.at(8, 16).x, town.at(8, 16).y, 0);
	Combat_schedule& s = fight_for(*mage);
	// No teleport try; the level axis steps +1 (draw 2); 2 and 3 steps; the
	// start delay.
	Random::Forced_draws draws{1, 2, 1, 2, 100};
	s.pursue(false);
	EXPECT_EQ(draws.left(), 0u);
	EXPECT_EQ(s.get_failures(), 2);
	EXPECT_EQ(mage->destination_tile(), town.at(8 + 2 * 2, 16 + 3 * 1));
	const int d = town.window().get_std_delay();
	EXPECT_EQ(mage->get_frame_time(), 2 * d);
	EXPECT_EQ(town.window().get_tqueue()->get_remaining(mage.get(), town.clock.now()), 600);
}

TEST_F(Creature_moves, UnderEnemyTacticsAPursuerWithoutAPathWaits) {
	combat_options().enemy_tactics = true;
	avatar->move(town.at(14, 16).x, town.at(14, 16).y, 10);
	mage->move(town.at(8, 16).x, town.at(8, 16).y, 0);
	Combat_schedule& s = fight_for(*mage);
	mage->set_attack_target(avatar.get(), false);
	// No teleport try; then a first delay of 500 + 150.
	Random::Forced_draws draws{1, 150};
	s.pursue(false);
	EXPECT_EQ(draws.left(), 0u);
	EXPECT_EQ(mage->get_target(), nullptr) << "the target dropped";
	EXPECT_EQ(mage->destination_tile(), mage->get_tile_pos()) << "no walk";
	EXPECT_EQ(mage->get_frame_time(), 200);
	EXPECT_EQ(town.window().get_tqueue()->get_remaining(mage.get(), town.clock.now()), 650);
}


// The tracks the fights ask the music for.
std::vector<int>& combat_tracks() {
	static std::vector<int> calls;
	return calls;
}

bool record_combat_track(bool playing, int track, bool, int, const std::string&) {
	if (playing) {
		combat_tracks().push_back(track);
	}
	return true;
}

class Combat_tracks : public Fight {
protected:
	Combat_tracks() {
		testing::internal::CaptureStdout();
		Audio::start_up();
		testing::internal::GetCapturedStdout();
		Audio::get_ptr()->set_music_enabled(false);
		Audio::get_ptr()->set_music_relay(&record_combat_track);
		combat_tracks().clear();
	}
	~Combat_tracks() override {
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
};

TEST_F(Combat_tracks, EachKindPlaysItsTrack) {
	for (int kind = 0; kind < 8; kind++) {
		play_combat_music(kind, false);
	}
	play_combat_music(8, false);
	EXPECT_EQ(combat_tracks(), (std::vector<int>{9, 11, 12, 15, 16, 10, 18, 17}));
}

TEST_F(Combat_tracks, TheBattleStartsItsMusicOnceAndItsEndByItsLength) {
	auto orc = fighter(2, "Orc", 9, 5, Actor::hostile);
	Combat_schedule& s = fight_for(*avatar);
	avatar->set_attack_target(orc.get(), false);
	{
		Random::Forced_draws draws{1}; // kind 2 - (draw & 1)
		s.start_battle();
	}
	EXPECT_EQ(combat_tracks(), std::vector<int>{combat_music_track(1)});
	EXPECT_TRUE(Combat_schedule::battle_running());
	s.start_battle();
	EXPECT_EQ(combat_tracks().size(), 1u);

	// While the orc fights on, no end.
	Combat_schedule& o = fight_for(*orc);
	o.start_battle();
	combat_tracks().clear();
	play_combat_end_music();
	EXPECT_TRUE(combat_tracks().empty());

	struct Case {
		const char* name;
		uint64_t length_ms;
		int draw; // -1: none
		int kind;
	};
	const std::vector<Case> cases = {
	    {"short: the plain end", 5000, -1, 3},
	    {"long, the draw below its seconds: the victory", 40000, 39, 0},
	    {"long, the draw at its seconds", 40000, 40, 3},
	};
	orc->set_flag(Ireg_game_object::dead);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Combat_schedule::battle_start_time = static_cast<uint32_t>(Ticks::now_ms());
		Combat_schedule::battle_end_time = Combat_schedule::battle_start_time - 1;
		town.clock.advance(c.length_ms);
		combat_tracks().clear();
		Random::Forced_draws draws{};
		if (c.draw >= 0) {
			draws.push(c.draw);
		}
		play_combat_end_music();
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(combat_tracks(), std::vector<int>{combat_music_track(c.kind)});
		EXPECT_FALSE(Combat_schedule::battle_running());
		// Once ended, nothing more.
		combat_tracks().clear();
		play_combat_end_music();
		EXPECT_TRUE(combat_tracks().empty());
	}
}


// The party against two orcs. A member falls and is raised from its body a
// few seconds later; the Avatar's stray blow at the tanner beside him makes
// the tanner call the guards, who walk in and join the fight. With keypause
// the fight is paused through the key action after two seconds and resumed
// five seconds later.
class Party_fight : public Combat_tracks {
protected:
	static constexpr int raise_after_ms = 2000;
	static constexpr int stray_blow_ms = 1000;

	std::string fight(bool keypause) {
		// The last cry for the guards is the whole run's: an earlier test's
		// would keep the tanner quiet.
		Actor::forget_last_guard_cry();
		// Before the fighters: watching them draws their first proximity checks.
		Random::seed(10);
		auto iolo = fighter(1, "Iolo", 8, 8, Actor::friendly);
		auto shamino = fighter(2, "Shamino", 6, 11, Actor::friendly);
		auto dupre = fighter(3, "Dupre", 16, 9, Actor::friendly);
		std::vector<Actor*> members{iolo.get(), shamino.get(), dupre.get()};
		for (Actor* m : members) {
			town.window().get_party_roster().add_member(m);
		}
		auto orc = fighter(4, "Orc", 20, 8, Actor::hostile);
		auto other_orc = fighter(5, "Grunt", 21, 13, Actor::hostile);
		auto tanner = fighter(6, "Tanner", 6, 4, Actor::neutral);
		auto& lib = town.grid().world().library();
		test_support::add_body_record(lib, test_support::world_shape::person, body, 0);
		// Guards weak enough for the party to cut down.
		test_support::add_monster_record(lib, guard, {{2, 8 << 2}, {3, 10 << 2}, {4, 10 << 2}, {5, 10 << 2}, {9, 4}});
		// A bow of use kind 3 with the re-arm bit, and two arrows; a sword on
		// the back for after.
		weapon_bytes(bow, {{2, arrows & 0xff}, {3, arrows >> 8}, {4, 0xff}, {5, 0xff}, {6, 4}, {8, (12 << 3) | (3 << 1)},
		                   {9, 2}});
		give(*iolo, sword, Actor::lhand);
		give(*dupre, sword, Actor::lhand);
		give(*shamino, bow, Actor::lhand);
		Game_object* quiver = give(*shamino, arrows, Actor::ammo_spot);
		quiver->set_quality(2);
		give(*shamino, sword, 2);
		// The orc's axe fells Dupre at its first blow.
		lib.get_or_create_info(axe).set_ready_type(3);
		test_support::add_weapon_record(lib, axe,
		                                test_support::Weapon_fields{.damage = 9, .range = 1, .ammo = -1, .projectile = -1});
		give(*orc, axe, Actor::lhand);
		give(*other_orc, sword, Actor::lhand);
		give(*avatar, sword, Actor::lhand);
		for (Actor* a : {static_cast<Actor*>(iolo.get()), static_cast<Actor*>(shamino.get())}) {
			a->set_property_value(Actor::combat, 20);
			a->set_property_value(Actor::health, 40);
		}
		// Dupre goes down at the first heavy blow; the Avatar stands the fight.
		dupre->set_property_value(Actor::strength, 1);
		dupre->set_property_value(Actor::health, 3);
		dupre->set_property_value(Actor::combat, 1);
		avatar->set_property_value(Actor::health, 100);
		// A foe only knocked out still counts as one about and holds back the
		// battle's end music, which only a death asks for: of small
		// strength, the orcs die of a blow that takes them past zero.
		for (Actor* a : {static_cast<Actor*>(orc.get()), static_cast<Actor*>(other_orc.get())}) {
			a->set_property_value(Actor::strength, 3);
		}
		combat_trace_flag = true;
		for (Actor* a : {static_cast<Actor*>(iolo.get()), static_cast<Actor*>(shamino.get()),
		                 static_cast<Actor*>(dupre.get()), static_cast<Actor*>(orc.get()),
		                 static_cast<Actor*>(other_orc.get())}) {
			a->change_schedule(Actor::combat_schedule);
		}
		const auto all_follow = [&] {
			return std::all_of(members.begin(), members.end(), [](const Actor* m) {
				return !m->get_flag(Ireg_game_object::dead) && m->get_schedule_type() == Actor::follow_avatar_schedule;
			});
		};
		const Key_action* pause_key = nullptr;
		for (const Key_action* k = key_action_table; k->name[0] != '\0'; ++k) {
			if (std::string(k->name) == "PAUSE_COMBAT") {
				pause_key = k;
			}
		}
		if (pause_key == nullptr) {
			ADD_FAILURE() << "no PAUSE_COMBAT action";
			return {};
		}
		if (keypause) {
			combat_mode = 1;
			town.window().set_in_combat(true);
		}
		std::vector<Tile_pos> held;
		std::vector<std::shared_ptr<Game_object>> guards;
		int fell_at = -1;
		bool raised = false;
		bool guards_walked_in = false;
		bool struck_tanner = false;
		const std::string trace = test_support::printed_by([&] {
			for (int ms = 0; ms < 300000 && !(raised && all_follow()); ms += 250) {
				if (keypause && ms == 2000) {
					pause_key->press(nullptr);
					EXPECT_TRUE(combat_paused);
					std::cout << "The fight stands still" << std::endl;
					held = {iolo->get_tile_pos(), shamino->get_tile_pos(), orc->get_tile_pos(), other_orc->get_tile_pos()};
					town.run(5000, 25);
					// Nobody moved while the fight stood still.
					EXPECT_EQ(held, (std::vector<Tile_pos>{iolo->get_tile_pos(), shamino->get_tile_pos(),
					                                        orc->get_tile_pos(), other_orc->get_tile_pos()}));
					pause_key->press(nullptr);
					EXPECT_FALSE(combat_paused);
					std::cout << "The fight goes on" << std::endl;
				}
				// The Avatar swings at the tanner until a blow lands.
				if (ms >= stray_blow_ms && !struck_tanner) {
					struck_tanner = Combat_schedule::strike_target(avatar.get(), tanner.get(), Tile_pos(-1, -1, 0), sword);
				}
				// The guards the cries bring (a guard struck calls for more),
				// named as they come.
				if (struck_tanner) {
					std::vector<Actor*> nearby;
					town.window().collect_nearby_npcs(nearby);
					for (Actor* a : nearby) {
						if (a->get_shapenum() == guard &&
						    std::none_of(guards.begin(), guards.end(), [a](const auto& g) { return g.get() == a; })) {
							guards.push_back(a->shared_from_this());
							a->assign_name("Guard " + std::to_string(guards.size()));
							a->set_flag(met_flag);
							std::cout << a->get_name() << " comes" << std::endl;
						}
					}
				}
				if (dupre->get_flag(Ireg_game_object::dead) && fell_at < 0) {
					fell_at = ms;
				}
				if (Dead_body* corpse = town.window().body_of(3);
				    corpse != nullptr && !raised && fell_at >= 0 && ms - fell_at >= raise_after_ms) {
					EXPECT_EQ(dupre->revive_from_body(corpse), dupre.get());
					raised = true;
					std::cout << "Dupre rises from his body" << std::endl;
				}
				for (const auto& g : guards) {
					guards_walked_in = guards_walked_in ||
					                   (!g->to_actor()->get_flag(Ireg_game_object::dead) &&
					                    !is_off_view(town.window(), g.get()) && g->distance_to(*avatar) <= 8);
				}
				town.run(250, 25);
			}
		});
		for (const char* line : {"Iolo is pursuing", "Iolo attacks", "Shamino attacks", "Iolo is giving up",
		                         "Dupre is defeated", "Dupre rises", "Guard 1 comes"}) {
			EXPECT_NE(trace.find(line), std::string::npos) << line;
		}
		EXPECT_TRUE(raised) << "the fallen member was raised";
		EXPECT_TRUE(dupre->get_flag(Ireg_game_object::in_party)) << "and rejoined";
		EXPECT_FALSE(guards.empty()) << "the tanner called the guards";
		EXPECT_TRUE(guards_walked_in) << "the guards walked in";
		// Every foe is dead or fled out of the view.
		std::vector<Actor*> foes{orc.get(), other_orc.get()};
		for (const auto& g : guards) {
			foes.push_back(g->to_actor());
		}
		for (const Actor* foe : foes) {
			EXPECT_TRUE(foe->get_flag(Ireg_game_object::dead) || is_off_view(town.window(), foe))
			    << foe->get_name() << " at " << foe->get_tile_pos().x << ", " << foe->get_tile_pos().y;
		}
		// The arrows were spent and the archer took up the sword.
		EXPECT_EQ(shamino->object_in_spot(Actor::ammo_spot), nullptr);
		const Game_object* hand = shamino->object_in_spot(Actor::lhand);
		EXPECT_TRUE(hand != nullptr && hand->get_shapenum() == sword);
		// The battle's end: its music, the plain end or the victory.
		const int last = combat_tracks().empty() ? -1 : combat_tracks().back();
		EXPECT_TRUE(last == combat_music_track(3) || last == combat_music_track(0)) << last;
		for (const Actor* m : members) {
			EXPECT_EQ(m->get_schedule_type(), Actor::follow_avatar_schedule) << m->get_name();
		}
		if (keypause) {
			town.window().set_in_combat(false);
			combat_mode = 0;
		}

		std::ostringstream kept;
		kept << trace;
		for (const int track : combat_tracks()) {
			kept << "music " << track << '\n';
		}
		return kept.str();
	}
};

TEST_F(Party_fight, ThePartyFightsTwoOrcsToTheEndAndTheFightMatchesItsTrace) {
	const std::string kept = fight(false);
	test_support::expect_golden_trace(kept, "tests/schedules/golden/party_fight.trace", "the fight");
}

TEST_F(Party_fight, WithKeypauseTheFightPausesAndResumesThroughTheKeyAndMatchesItsTrace) {
	// The pause and the stillness are checked along the way.
	const std::string kept = fight(true);
	test_support::expect_golden_trace(kept, "tests/schedules/golden/party_fight_paused.trace", "the paused fight");
}

} // namespace

// A foe knocked out (health 0, asleep) beside a fighter is finished off: a
// companion gathers the helpless once nothing else is left, and the Avatar
// strikes one it was set on by hand. Neither may go on "attacking" a foe it
// never strikes.
class Knocked_out_foe : public Fight, public testing::WithParamInterface<bool> {};

TEST_P(Knocked_out_foe, BesideAFighterIsKilled) {
	const bool by_avatar = GetParam();
	Random::seed(71);
	Actor* attacker = avatar.get();
	std::shared_ptr<Npc_actor> iolo;
	if (by_avatar) {
		avatar->move_to_tile(town.at(8, 8));
	} else {
		iolo = fighter(1, "Iolo", 8, 8, Actor::friendly);
		town.window().get_party_roster().add_member(iolo.get());
		attacker = iolo.get();
	}
	auto wolf = fighter(2, "Wolf", 9, 8, Actor::hostile);
	give(*attacker, sword, Actor::lhand);
	attacker->set_property_value(Actor::combat, 20);
	attacker->set_property_value(Actor::strength, 20);
	// Its death limit lies far below 0: several blows are needed.
	wolf->set_property_value(Actor::strength, 45);
	wolf->set_property_value(Actor::health, 0);
	wolf->set_flag(Ireg_game_object::asleep);
	if (by_avatar) {
		attacker->set_attack_target(wolf.get(), false);
	}
	combat_trace_flag = true;
	attacker->change_schedule(Actor::combat_schedule);
	const std::string trace = test_support::printed_by([&] { town.run(60000, 25); });
	EXPECT_TRUE(wolf->get_flag(Ireg_game_object::dead)) << trace.substr(0, 4000);
	EXPECT_NE(trace.find("hits Wolf"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fighters, Knocked_out_foe, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
	                         return info.param ? "TheAvatarByHand" : "ACompanion";
                         });
