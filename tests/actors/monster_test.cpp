// Monsters and slimes: rolled properties and attack modes, equipment and
// loot, the live list, slime frames and trails, clones and monster steps.
#include "actors/actor_action.h"
#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/slime_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/grid_world.h"
#include "support/monster_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using test_support::Monster_fields;
using test_support::Monster_world;
namespace ms = test_support::monster_shape;
namespace ws = test_support::world_shape;

namespace {

constexpr Tile_pos nowhere{-1, -1, 0};

// A monster of the beast shape in no chunk, from the record, with the
// draws given in order.
std::shared_ptr<Monster_actor> made(Monster_world& w, const Monster_fields& f, std::initializer_list<int> draws,
                                    int schedule = -1, int alignment = 0, bool equip = true,
                                    const Tile_pos& at = nowhere) {
	w.monster(ms::beast, f);
	Random::Forced_draws forced(draws);
	auto m = Monster_actor::create_and_place(ms::beast, at, schedule, alignment, true, equip);
	EXPECT_EQ(forced.left(), 0u) << "draws left over";
	return m;
}

// A beast of the record whose hands and belt are full, so that what its
// table gives is loose, equipped with the draws given.
std::shared_ptr<Monster_actor> equipped(Monster_world& w, const Monster_fields& f, std::initializer_list<int> draws,
                                        bool free_left_hand = false) {
	auto m = made(w, f, {0}, -1, 0, false);
	for (const int spot : {1, 2, 12, 13, 3, 8}) {
		if (spot == Actor::lhand && free_left_hand) {
			continue;
		}
		auto filler = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
		EXPECT_TRUE(m->add_readied(filler.get(), spot, true, true)) << spot;
	}
	Random::Forced_draws forced(draws);
	m->equip_from_table(*ShapeID(ms::beast, 0).get_info().get_monster_info(), true);
	EXPECT_EQ(forced.left(), 0u) << "draws left over";
	return m;
}

Game_object* loot_of(Actor& m) {
	Game_object_vector all;
	m.collect_contents(all, c_any_shapenum, c_any_qual, c_any_framenum);
	for (Game_object* obj : all) {
		const int s = obj->get_shapenum();
		if (s == ms::chest || s == ms::sack1 || s == ms::sack2 || s == ms::sack3) {
			return obj;
		}
	}
	return nullptr;
}

TEST(MonsterProperties, RollsFromTheRecordBases) {
	struct Case {
		int base;
		std::initializer_list<int> rolls; // the two strength draws
		int strength;
	};
	const Case cases[] = {
	    {0, {}, 1},       {3, {0, 0}, 1}, {3, {2, 2}, 5},  {10, {0, 0}, 6},
	    {10, {4, 4}, 14}, {8, {2, 1}, 7}, {1, {}, 1},
	};
	for (const Case& c : cases) {
		Monster_world w;
		std::vector<int> draws(c.rolls);
		draws.push_back(0); // the attack-mode roll
		w.monster(ms::beast, {.strength = c.base});
		Random::Forced_draws forced;
		for (int d : draws) {
			forced.push(d);
		}
		auto m = Monster_actor::create_and_place(ms::beast, nowhere, -1, 0, false, false);
		EXPECT_EQ(forced.left(), 0u) << c.base;
		EXPECT_EQ(m->property_value(Actor::strength), c.strength) << c.base;
		EXPECT_EQ(m->property_value(Actor::health), c.strength) << c.base;
		EXPECT_EQ(m->property_value(Actor::dexterity), 1);
		EXPECT_FALSE(m->get_flag(Ireg_game_object::is_temporary));
	}
}

TEST(MonsterProperties, AttackModesByClassAndRoll) {
	struct Case {
		int mode_byte; // class: 0 gives 2, v gives v - 1
		int roll;
		int mode;
	};
	const Case cases[] = {
	    {1, 19, 0}, {1, 20, 8}, {1, 44, 8}, {1, 45, 7}, {1, 70, 0}, {1, 99, 0}, // class 0
	    {2, 49, 1}, {2, 50, 0},                                                 // class 1
	    {0, 34, 0}, {0, 35, 8}, {0, 69, 8}, {0, 70, 0}, {3, 99, 0},             // class 2
	    {4, 0, 6},  {4, 34, 6}, {4, 35, 5}, {4, 54, 5}, {4, 55, 1}, {4, 69, 1},
	    {4, 70, 2}, {4, 99, 2},                                                 // class 3
	    {5, 49, 3}, {5, 50, 0},                                                 // class 4
	    {6, 69, 8}, {7, 70, 0},                                                 // 5 and 6 as class 2
	};
	for (const Case& c : cases) {
		Monster_world w;
		auto m = made(w, {.mode_byte = c.mode_byte}, {c.roll}, -1, 0, false);
		EXPECT_EQ(m->get_attack_mode(), c.mode) << "byte " << c.mode_byte << " roll " << c.roll;
	}
}

TEST(MonsterProperties, RecordFlagsAlignmentScheduleAndPlace) {
	Monster_world w;
	// Bits 0-3 give type flags 4, 6, 5, 7; bit 6 invisibility.
	auto m = made(w, {.alignment = 2, .flags = 0x0001 | 0x0004 | 0x0040}, {0}, -1, 0, false, Tile_pos(300, 300, 0));
	EXPECT_TRUE(m->get_type_flag(4));
	EXPECT_FALSE(m->get_type_flag(6));
	EXPECT_TRUE(m->get_type_flag(5));
	EXPECT_FALSE(m->get_type_flag(7));
	EXPECT_TRUE(m->get_flag(Ireg_game_object::invisible));
	EXPECT_EQ(m->get_alignment(), 2);
	EXPECT_EQ(m->get_schedule_type(), Actor::loiter_schedule);
	EXPECT_TRUE(m->get_flag(Ireg_game_object::is_temporary));
	EXPECT_EQ(m->get_tile_pos(), Tile_pos(300, 300, 0));
	EXPECT_EQ(m->get_npc_num(), -1);
	EXPECT_EQ(Monster_actor::first_live_monster(), m.get());

	auto other = made(w, {.alignment = 2, .flags = 0x0002 | 0x0008}, {0}, 7, 1, false);
	EXPECT_TRUE(other->get_type_flag(6));
	EXPECT_TRUE(other->get_type_flag(7));
	EXPECT_EQ(other->get_alignment(), 1);
	EXPECT_EQ(other->get_schedule_type(), 7);
	EXPECT_EQ(other->get_chunk(), nullptr);
	EXPECT_FALSE(other->is_listed());
	// Shape 529 is made a slime.
	EXPECT_TRUE(Monster_actor::make_monster(ms::slime)->is_slime());
	EXPECT_FALSE(Monster_actor::make_monster(ms::beast)->is_slime());
}

TEST(MonsterProperties, ArmourAndWeaponFromTheShape) {
	Monster_world w;
	auto m = made(w, {.armour = 3, .weapon = 5}, {0}, -1, 0, false);
	EXPECT_EQ(m->armor_points(), 3);
	int points = 0;
	int shape = -1;
	EXPECT_EQ(m->weapon_info(points, shape), nullptr);
	EXPECT_EQ(points, 5);
	EXPECT_EQ(shape, 0);
	// A shape with a weapon record of its own fights with itself.
	w.weapon(ms::beast, 9);
	EXPECT_NE(m->weapon_info(points, shape), nullptr);
	EXPECT_EQ(points, 9);
	EXPECT_EQ(shape, ms::beast);
	EXPECT_FALSE(m->step_aside(nullptr, 2));
	EXPECT_TRUE(m->is_monster());
}

TEST(MonsterEquipment, ElementsRollByChanceAndKind) {
	struct Case {
		const char* what;
		Monster_world::Element element;
		std::initializer_list<int> draws; // after the attack-mode roll
		int shape;
		int count; // of that shape, loot included
	};
	const Case cases[] = {
	    {"certain", {ms::trinket, 100, 2}, {0, 0}, ms::trinket, 2},
	    {"roll under the chance", {ms::trinket, 50, 1}, {49, 0}, ms::trinket, 1},
	    {"roll at the chance", {ms::trinket, 50, 1}, {50}, ms::trinket, 0},
	    {"no chance", {ms::trinket, 0, 1}, {0}, ms::trinket, 0},
	    {"a quantity rolled", {ms::pebbles, 100, 4}, {0, 2, 0}, ms::pebbles, 3},
	    {"a quantity of 0", {ms::pebbles, 100, 0}, {0}, ms::pebbles, 0},
	};
	for (const Case& c : cases) {
		Monster_world w;
		w.equipment({{c.element}});
		auto m = equipped(w, {.equipment = 1}, c.draws);
		EXPECT_EQ(m->count_contents(c.shape, c_any_qual, c_any_framenum), c.count) << c.what;
	}
}

TEST(MonsterEquipment, FoodWithoutAFoodFrameComesPieceByPiece) {
	Monster_world w;
	w.equipment({{{ms::food, 100, 3}}});
	auto m = equipped(w, {.equipment = 1}, {0, 1, 5, 7});
	Game_object_vector food;
	m->collect_contents(food, ms::food, c_any_qual, c_any_framenum);
	std::multiset<int> frames;
	for (Game_object* f : food) {
		frames.insert(f->get_framenum());
		EXPECT_EQ(f->get_owner(), m.get());
	}
	EXPECT_EQ(frames, (std::multiset<int>{1, 5, 7}));
	// Food alone makes no loot container.
	EXPECT_EQ(loot_of(*m), nullptr);
}

TEST(MonsterEquipment, WeaponsBringAmmunitionAndChargesAndLooseThingsGoIntoLoot) {
	Monster_world w;
	w.weapon(ms::blade, 4, ms::darts);
	w.weapon(ms::wand, 2, -2);
	w.equipment({{{ms::blade, 100, 1}, {ms::wand, 100, 6}, {ms::spell, 100, 1}, {ms::food, 100, 1}}});
	// Blade: chance, then two dart rolls; wand: chance; spell: chance; food:
	// chance and frame; then the loot container, 2 (shape 800).
	auto m = equipped(w, {.equipment = 1}, {0, 3, 4, 0, 0, 0, 6, 2});
	Game_object* loot = loot_of(*m);
	ASSERT_NE(loot, nullptr);
	EXPECT_EQ(loot->get_shapenum(), ms::sack1);
	EXPECT_TRUE(loot->get_flag(Ireg_game_object::is_temporary));
	EXPECT_EQ(loot->count_contents(ms::blade, c_any_qual, c_any_framenum), 1);
	EXPECT_EQ(loot->count_contents(ms::darts, c_any_qual, c_any_framenum), 3 + 4 + 2);
	EXPECT_EQ(loot->count_contents(ms::food, c_any_qual, 6), 1);
	// A charged weapon is one object whatever the quantity.
	EXPECT_EQ(loot->count_contents(ms::wand, c_any_qual, c_any_framenum), 1);
	// Spells stay with the monster.
	Game_object_vector spells;
	m->collect_contents(spells, ms::spell, c_any_qual, c_any_framenum);
	ASSERT_EQ(spells.size(), 1u);
	EXPECT_EQ(spells[0]->get_owner(), m.get());
}

TEST(MonsterEquipment, LootShapesReadiedWeaponsAndTheNoContainerFlag) {
	const int shapes[] = {ms::chest, ms::chest, ms::sack1, ms::sack2, ms::sack3};
	for (int draw = 0; draw < 5; ++draw) {
		Monster_world w;
		w.equipment({{{ms::trinket, 100, 1}}});
		auto m = equipped(w, {.equipment = 1}, {0, draw});
		ASSERT_NE(loot_of(*m), nullptr);
		EXPECT_EQ(loot_of(*m)->get_shapenum(), shapes[draw]) << draw;
	}
	{
		// A blade readied in the hand is not loose: with food alone beside
		// it there is no loot.
		Monster_world w;
		w.weapon(ms::blade, 4);
		w.info(ms::blade).set_ready_type(3);
		w.equipment({{{ms::blade, 100, 1}, {ms::food, 100, 1}}});
		auto m = equipped(w, {.equipment = 1}, {0, 0, 2}, true);
		EXPECT_EQ(m->object_in_spot(Actor::lhand) != nullptr ? m->object_in_spot(Actor::lhand)->get_shapenum() : -1,
		          ms::blade);
		EXPECT_EQ(loot_of(*m), nullptr);
	}
	{
		Monster_world w;
		w.equipment({{{ms::trinket, 100, 1}}});
		auto m = equipped(w, {.flags = 4 | (1u << 13), .equipment = 1}, {0});
		EXPECT_EQ(loot_of(*m), nullptr);
		EXPECT_EQ(m->count_contents(ms::trinket, c_any_qual, c_any_framenum), 1);
	}
	{
		// An equipment number past the table gives nothing.
		Monster_world w;
		w.equipment({{{ms::trinket, 100, 1}}});
		auto m = equipped(w, {.equipment = 2}, {});
		EXPECT_EQ(m->count_contents(ms::trinket, c_any_qual, c_any_framenum), 0);
	}
}

TEST(MonsterList, LinksUnlinksAndKeepsMonstersAliveWhileTheyLeave) {
	Monster_world w;
	std::weak_ptr<Game_object> gone;
	{
		auto a = made(w, {}, {0}, -1, 0, false, Tile_pos(100, 100, 0));
		auto b = made(w, {}, {0}, -1, 0, false, Tile_pos(104, 100, 0));
		EXPECT_EQ(Monster_actor::first_live_monster(), b.get());
		EXPECT_EQ(b->next_live_monster(), a.get());
		// Only the list and the chunk hold b once the test lets go of it.
		Game_object_shared kept;
		b->remove_self(&kept);
		EXPECT_TRUE(b->is_listed());
		kept.reset();
		b->move(104, 100, 0);
		gone = b->weak_from_this();
		Monster_actor* raw = b.get();
		b.reset();
		raw->remove_self();
		EXPECT_TRUE(gone.expired());
		EXPECT_EQ(Monster_actor::first_live_monster(), a.get());
		EXPECT_EQ(a->next_live_monster(), nullptr);
		// Held by the list alone, a monster survives its own unlinking.
		Monster_actor* last = a.get();
		Game_object_shared hold;
		a->remove_self(&hold);
		a.reset();
		hold.reset();
		ASSERT_EQ(Monster_actor::first_live_monster(), last);
		last->unlink_from_list();
		EXPECT_EQ(Monster_actor::first_live_monster(), nullptr);
	}
	// A monster no shared reference owns cannot join.
	Monster_actor loose("", ms::beast);
	EXPECT_ANY_THROW(loose.link_into_list());
}

TEST(MonsterList, ALongListIsClearedWithoutDeepRecursion) {
	Monster_world w;
	constexpr int count = 60000;
	std::weak_ptr<Game_object> first;
	std::weak_ptr<Game_object> kept_weak;
	std::shared_ptr<Monster_actor> kept;
	for (int i = 0; i < count; ++i) {
		auto m = Monster_actor::make_monster(ms::beast);
		m->link_into_list();
		if (i == 0) {
			first = m->weak_from_this();
		}
		if (i == count / 2) {
			kept = m;
		}
	}
	kept_weak = kept->weak_from_this();
	Monster_actor::clear_monster_list();
	EXPECT_EQ(Monster_actor::first_live_monster(), nullptr);
	EXPECT_TRUE(first.expired());
	// One held elsewhere survives, off the list.
	ASSERT_FALSE(kept_weak.expired());
	EXPECT_FALSE(kept->is_listed());
	EXPECT_EQ(kept->next_live_monster(), nullptr);
}

// Slimes on open ground, the Avatar near them so that they may step.
struct Slime_world {
	Slime_world() {
		w.monster(ms::slime, {});
		avatar = w.avatar_at(90, 90);
	}
	std::shared_ptr<Monster_actor> slime(int x, int y) {
		Random::Forced_draws forced{0, 0, 0, 0, 0, 0, 0, 0};
		return Monster_actor::create_and_place(ms::slime, Tile_pos(x, y, 0), -1, 0, true, false);
	}
	Monster_world w;
	std::shared_ptr<Main_actor> avatar;
};

int side_bits(const Game_object& slime) {
	return slime.get_framenum() & 0x1E;
}

TEST(Slimes, FramesShowTheirNeighbours) {
	Slime_world s;
	auto west = s.slime(100, 100);
	EXPECT_EQ(side_bits(*west), 0);
	auto east = s.slime(102, 100);
	EXPECT_EQ(side_bits(*west), 4);  // east
	EXPECT_EQ(side_bits(*east), 16); // west
	auto north = s.slime(100, 98);
	EXPECT_EQ(side_bits(*west), 4 | 2);
	EXPECT_EQ(side_bits(*north), 8); // south
	// One tile apart is no neighbour.
	auto near = s.slime(101, 103);
	EXPECT_EQ(side_bits(*near), 0);
	// The eastern one leaves: the western one forgets it.
	{
		Random::Forced_draws forced{0, 0, 0, 0};
		east->move(110, 100, 0);
	}
	EXPECT_EQ(side_bits(*west), 2);
	EXPECT_EQ(side_bits(*east), 0);
	// Taken from the world, a slime is no one's neighbour but stays listed.
	{
		Random::Forced_draws forced{0, 0};
		north->remove_self();
	}
	EXPECT_EQ(side_bits(*west), 0);
	EXPECT_TRUE(north->is_listed());
	// Lying down, a slime goes from the world.
	west->lie_down();
	EXPECT_EQ(west->get_chunk(), nullptr);
}

TEST(Slimes, NeighboursJoinAcrossTheSeam) {
	struct Case {
		const char* what;
		Tile_pos first, second;
		int first_bits, second_bits; // what each shows of the other
	};
	const Case cases[] = {
	    {"west of the x seam, east of it", {3071, 100, 0}, {1, 100, 0}, 4, 16},
	    {"east of the x seam, west of it", {0, 100, 0}, {3070, 100, 0}, 16, 4},
	    {"north of the y seam, south of it", {100, 3070, 0}, {100, 0, 0}, 8, 2},
	    {"south of the y seam, north of it", {100, 1, 0}, {100, 3071, 0}, 2, 8},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Slime_world s;
		auto first = s.slime(c.first.x, c.first.y);
		auto second = s.slime(c.second.x, c.second.y);
		EXPECT_EQ(side_bits(*first), c.first_bits);
		EXPECT_EQ(side_bits(*second), c.second_bits);
		// And they part across it as well.
		{
			Random::Forced_draws forced{0, 0, 0, 0};
			second->remove_self();
		}
		EXPECT_EQ(side_bits(*first), 0);
	}
}

TEST(Slimes, StepsLeaveATrailSometimesAndBlockedOnesNever) {
	struct Case {
		bool blocked;
		int trail_roll;
		bool stain;
	};
	const Case cases[] = {{false, 0, true}, {false, 3, false}, {true, 0, false}};
	for (const Case& c : cases) {
		Slime_world s;
		auto slime = s.slime(100, 100);
		if (c.blocked) {
			s.w.world().place(ws::pillar, 101, 100);
		}
		bool moved = false;
		{
			Random::Forced_draws forced{0, c.trail_roll};
			moved = slime->step(Tile_pos(101, 100, 0), 5);
		}
		EXPECT_EQ(moved, !c.blocked);
		EXPECT_EQ(slime->get_tile_pos(), c.blocked ? Tile_pos(100, 100, 0) : Tile_pos(101, 100, 0));
		Game_object_vector stains;
		Game_object::search_nearby_at(stains, Tile_pos(100, 100, 0), ms::stain, 0, 128);
		EXPECT_EQ(!stains.empty(), c.stain) << c.blocked << c.trail_roll;
		if (!stains.empty()) {
			EXPECT_GE(stains[0]->get_framenum() & 31, 4);
			EXPECT_LE(stains[0]->get_framenum() & 31, 5);
		}
	}
}

TEST(MonsterStep, CrossesTheSeamAndStopsFarFromTheCamera) {
	Monster_world w;
	auto avatar = w.avatar_at(3060, 50);
	w.window().set_scroll(3050, 40);
	auto m = made(w, {}, {0}, -1, 0, false, Tile_pos(3071, 50, 0));
	EXPECT_TRUE(m->step(Tile_pos(3072, 50, 0), 3));
	EXPECT_EQ(m->get_tile_pos(), Tile_pos(0, 50, 0));
	EXPECT_EQ(m->get_chunk()->get_cx(), 0);
	EXPECT_TRUE(m->step(Tile_pos(-1, 50, 0), 3));
	EXPECT_EQ(m->get_tile_pos(), Tile_pos(3071, 50, 0));
	// Two superchunks away from the camera actor's: no step.
	EXPECT_FALSE(m->step(Tile_pos(3071, 50 + 2 * 256, 0), 3));
	EXPECT_EQ(m->get_tile_pos(), Tile_pos(3071, 50, 0));
	m->set_flag(Ireg_game_object::paralyzed);
	EXPECT_FALSE(m->step(Tile_pos(3070, 50, 0), 3));
}

TEST(MonsterStep, AStepThatRemovesItsOwnMonsterLeavesNothingBehind) {
	// The monster is held only by its chunk and the live list; its action
	// takes it from the world, alone, as the first of a sequence, or in a
	// group.
	enum class How { direct, in_sequence, in_group };
	for (const How how : {How::direct, How::in_sequence, How::in_group}) {
		SCOPED_TRACE(static_cast<int>(how));
		Monster_world w;
		auto avatar = w.avatar_at(50, 50);
		std::weak_ptr<Monster_actor> weak;
		int alive = 0;
		{
			// Waiting: a loitering monster would queue walks and idle scripts
			// of its own.
			auto m = made(w, {}, {0}, Actor::wait_schedule, 0, false, Tile_pos(55, 50, 0));
			weak = m;
			m->set_property_value(Actor::health, 10);
			auto* act = new test_support::Counting_action({200, 200}, 0, &alive);
			act->during_step = [](Actor* a) { a->remove_self(); };
			Actor_action* given = act;
			if (how == How::in_sequence) {
				given = new Sequence_actor_action(act, new test_support::Counting_action({100}, 0, &alive));
			} else if (how == How::in_group) {
				given = new Group_actor_action(new test_support::Counting_action({100}, 0, &alive), act);
			}
			m->assign_action(given);
			m->begin_stepping(100);
		}
		ASSERT_FALSE(weak.expired());
		Timer_queue& queue = *w.window().get_tqueue();
		const size_t before = queue.size();
		queue.activate(Ticks::now_ms() + 1000);
		EXPECT_TRUE(weak.expired());
		EXPECT_EQ(alive, 0) << "its actions go with it";
		EXPECT_EQ(queue.size(), before - 1);
		queue.activate(Ticks::now_ms() + 5000);
	}
}

TEST(MonsterClone, BesideTheSourceOnlyWhenThereIsRoom) {
	Monster_world w;
	auto avatar = w.avatar_at(50, 50);
	auto m = made(w, {}, {0}, 7, 2, false, Tile_pos(100, 100, 0));
	std::shared_ptr<Monster_actor> clone;
	{
		Random::Forced_draws forced{0, 0};
		clone = Monster_actor::clone_beside(m.get());
	}
	ASSERT_NE(clone, nullptr);
	EXPECT_EQ(clone->get_shapenum(), ms::beast);
	EXPECT_EQ(clone->get_schedule_type(), 7);
	EXPECT_EQ(clone->get_alignment(), 2);
	EXPECT_TRUE(clone->get_flag(Ireg_game_object::is_temporary));
	EXPECT_EQ(clone->get_tile_pos().distance(m->get_tile_pos()), 1);
	EXPECT_EQ(Monster_actor::first_live_monster(), clone.get());

	// Walled in by blocks all round: no clone.
	auto pent = made(w, {}, {0}, 7, 2, false, Tile_pos(200, 200, 0));
	for (int dx = -1; dx <= 1; ++dx) {
		for (int dy = -1; dy <= 1; ++dy) {
			if (dx != 0 || dy != 0) {
				w.world().place(ws::tall, 200 + dx, 200 + dy);
			}
		}
	}
	EXPECT_EQ(Monster_actor::clone_beside(pent.get()), nullptr);
}

} // namespace
