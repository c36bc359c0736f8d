/*
 * Checks how objects take damage, break, explode and react to use, with the neighbouring rules for
 * ammunition, attack range, usecode lookup and updates from the map editor. The fixture builds a
 * world from a small shape table, and a test adds the weapon and ammunition records it needs
 * before it strikes. A hit goes in through on_attacked, figure_weapon_damage or lose_health and
 * shows in the return value, the object's quality, the recorded usecode calls and the effects
 * list. Calls and effects pile up within a test, so loops that count them clear them first.
 */
#include "actors/actor.h"
#include "app/run_program.h"
#include "files/random.h"
#include "game/effects.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/editor_record_fixtures.h"
#include "support/object_rules.h"
#include "support/shape_records.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>

#include <climits>

#include <set>
#include <string>

namespace ws = test_support::world_shape;
using test_support::Rules_world;
using test_support::Weapon_fields;
using test_support::World_shape;

namespace {
constexpr int vase = 120;        // class 4: its quality is its hit points
constexpr int keg = 121;         // class 4, volatile explosive
constexpr int sword = 122;       // a weapon
constexpr int arrow = 722;       // ammunition
constexpr int butts = 735;       // the archery target
constexpr int summoner = 675;
constexpr int scroll = 123;      // opens the spell-scroll gump (Serpent Isle: 65)
constexpr int crossbow = 124;    // a weapon shooting bolts
constexpr int bolt = 125;        // ammunition fired as a missile (ready type 22)
constexpr int whip = 604;

// Fields left out keep the defaults of World_shape. Tests lean on the class, since class 4 has hit
// points, on the keg's height of 2, which lifts its explosion, and on the frames of the target and
// the summoner.
const std::vector<World_shape> damage_shapes{
    {.shape = vase, .shape_class = 4, .weight = 2},
    {.shape = keg, .height = 2, .shape_class = 4, .weight = 20},
    {.shape = sword, .weight = 3},
    {.shape = arrow, .height = 0, .shape_class = 3, .weight = 1},
    {.shape = butts, .frames = 24},
    {.shape = summoner, .frames = 24},
    {.shape = scroll},
    {.shape = crossbow, .weight = 5},
    {.shape = bolt, .height = 0, .shape_class = 3, .weight = 1},
    {.shape = whip, .weight = 1},
};

class ObjectDamage : public testing::Test {
protected:
	// These two records are set for either game; the derived fixture changes nothing but the game
	// number.
	explicit ObjectDamage(int game = BLACK_GATE) : rules(damage_shapes, game) {
		rules.info(keg).set_shape_flag(Shape_info::is_volatile, true);
		rules.info(scroll).set_gump_data(65, -1);
	}

	// A second record for the same shape takes the place of the first, which lets a test change a
	// weapon between hits.
	void weapon(int shape, const Weapon_fields& w) { test_support::add_weapon_record(rules.world().library(), shape, w); }

	// Objects land on tile 30, 30 even when others stand there already. Mind the argument order:
	// quality comes before frame, the reverse of the calls below.
	std::shared_ptr<Ireg_game_object> place(int shape, int quality = 0, int frame = 0) {
		auto obj = rules.world().place(shape, 30, 30, 0, frame);
		obj->set_quality(quality);
		return obj;
	}

	// Makes one hit with tracing on and returns the text it printed, so the answer of on_attacked
	// travels through result when the caller wants it. The flag stays on afterwards: a check for
	// silence has to turn it off first.
	std::string trace(Game_object* attacker, Game_object* target, int weapon_shape, int ammo = -1,
	                  Game_object** result = nullptr) {
		combat_trace_flag = true;
		testing::internal::CaptureStdout();
		Game_object* answer = target->on_attacked(attacker, weapon_shape, ammo, false);
		if (result != nullptr) {
			*result = answer;
		}
		return testing::internal::GetCapturedStdout();
	}

	Effect_list& effects() { return *rules.window().get_effects(); }
	void clear_effects() {
		// The list is read afresh on each pass, so no iterator has to survive a removal.
		while (!effects().get_effects().empty()) {
			effects().take_effect(effects().get_effects().front().get());
		}
	}

	Rules_world rules;
};

class ObjectDamageSerpentIsle : public ObjectDamage {
protected:
	ObjectDamageSerpentIsle() : ObjectDamage(SERPENT_ISLE) {}
};
} // namespace

TEST_F(ObjectDamage, HitPointsComeFromTheQualityOrTheFrame) {
	auto v = place(vase, 12);
	EXPECT_EQ(v->get_hit_points_value(), 12);
	v->set_quality(0);
	EXPECT_EQ(v->get_hit_points_value(), 0);
	Effective_hp_info rec;
	rec.frame = 0;
	// 0xFFFF matches whatever quality the object has. The vase's quality of 0 gave 0 points above;
	// with the record it has 9.
	rec.quality = 0xFFFF;
	rec.hps = 9;
	rules.info(vase).add_hpinf(rec);
	EXPECT_EQ(v->get_hit_points_value(), 9);
	auto stone = place(ws::stone, 40);
	EXPECT_EQ(stone->get_durability(), 0); // class 0 has no durability
}

TEST_F(ObjectDamage, AFullDamageWeaponDestroysAndTheTraceSaysSo) {
	Message_table::set_item_name(vase, "vase");
	Message_table::set_item_name(sword, "sword");
	weapon(sword, {.damage = 127});
	auto v = place(vase, 40);
	// Starts out as the vase, so a null afterwards proves that the call stored its answer.
	Game_object* answer = v.get();
	const std::string line = trace(nullptr, v.get(), sword, -1, &answer);
	EXPECT_EQ(answer, nullptr);
	EXPECT_EQ(line, "<trap> attacks vase, destroying it.\n");
	// A break shows as one call of usecode function 1574 on the object, with event 4.
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].function, 1574);
	EXPECT_EQ(rules.usecode().calls[0].item, v.get());
	EXPECT_EQ(rules.usecode().calls[0].event, 4);
}

TEST_F(ObjectDamage, DamageEqualToTheHitPointsBreaksTheObject) {
	// The object breaks when the damage reaches its hit points; on_attacked
	// answers none for exactly the hits that broke it.
	weapon(sword, {.damage = 127});
	// A weapon of 127 points does its full 127 and not a random share, so 127 hit points break
	// while 128 leave exactly 1.
	for (int hps : {127, 128}) {
		SCOPED_TRACE(hps);
		rules.usecode().calls.clear();
		auto v = place(vase, hps);
		Game_object* answer = v->on_attacked(nullptr, sword, -1, false);
		if (hps == 127) {
			EXPECT_EQ(answer, nullptr);
			EXPECT_EQ(rules.usecode().calls.size(), 1u);
		} else {
			EXPECT_EQ(answer, v.get());
			EXPECT_EQ(v->get_quality(), 1);
			EXPECT_TRUE(rules.usecode().calls.empty());
		}
	}
}

TEST_F(ObjectDamage, TheObjectLivesWhileItsBreakUsecodeRuns) {
	weapon(sword, {.damage = 127});
	auto v = place(vase, 5);
	Game_object* raw = v.get();
	const std::weak_ptr<Game_object> watch = v;
	v.reset(); // the chunk alone holds it
	bool alive_after_removal = false;
	// Removing the object in the middle of the hit drops the chunk's reference. on_attacked has to
	// hold one of its own until the usecode returns, or set_quality here would write to a freed
	// object. When the hit is over that reference goes too, and watch expires.
	rules.usecode().on_call = [&](const test_support::Usecode_recorder::Call& call) {
		call.item->remove_self();
		alive_after_removal = !watch.expired();
		call.item->set_quality(3); // still a live object
	};
	EXPECT_EQ(raw->on_attacked(nullptr, sword, -1, false), nullptr);
	EXPECT_TRUE(alive_after_removal);
	EXPECT_TRUE(watch.expired());
}

TEST_F(ObjectDamage, TraceLines) {
	Message_table::set_item_name(vase, "vase");
	Message_table::set_item_name(ws::person, "fighter");
	weapon(sword, {.damage = 127});
	weapon(crossbow, {.damage = 1, .explodes = true});
	auto fighter = rules.world().place<Actor>(ws::person, 31, 30);
	auto v = place(vase, 200);
	EXPECT_EQ(trace(fighter.get(), v.get(), sword), "fighter attacks vase for 127 hit points, leaving 73 remaining.\n");
	// An exploding weapon takes no points by the hit itself, so the trace calls it no effect and
	// the vase keeps its 73.
	EXPECT_EQ(trace(fighter.get(), v.get(), crossbow), "fighter attacks vase to no effect.\n");
	auto stone = place(ws::stone);
	// No name is set for the stone's shape, so an empty name leaves two spaces side by side.
	EXPECT_EQ(trace(fighter.get(), stone.get(), sword), "fighter attacks  to no effect.\n");
	// The next hit does 127 against the remaining 73 and breaks the vase, which would print a line
	// if the flag were still on.
	combat_trace_flag = false;
	testing::internal::CaptureStdout();
	v->on_attacked(nullptr, sword, -1, false);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ObjectDamage, ExplodingWeaponsAndAmmunitionLeaveTheDamageToTheExplosion) {
	struct Case {
		const char* what;
		bool weapon_explodes;
		bool ammo_explodes;
		bool already_explosion;
		int answer;
	};
	weapon(sword, {.damage = 0, .explodes = false});
	const Case cases[] = {
	    {"an exploding weapon", true, false, false, -1},
	    {"exploding ammunition", false, true, false, -1},
	    {"a hit that is an explosion itself", true, true, true, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		weapon(crossbow, {.damage = 0, .explodes = c.weapon_explodes});
		// Bit 0x40 in byte 7 of the ammunition record makes it explode. Both records are written
		// anew for each case.
		test_support::add_ammo_record(rules.world().library(), arrow, {{7, uint8_t(c.ammo_explodes ? 0x40 : 0)}});
		auto v = rules.world().place(vase, 40, 40, 2);
		v->set_quality(50);
		clear_effects();
		// An answer of -1 says that an explosion was started instead of damage being done: it
		// carries the weapon and ammunition of the hit, and the vase keeps its 50 points. A hit
		// that is itself an explosion must not start that again, so the last case gets an ordinary
		// result, here 0.
		EXPECT_EQ(v->figure_weapon_damage(nullptr, crossbow, arrow, c.already_explosion), c.answer);
		if (c.answer == -1) {
			ASSERT_EQ(effects().get_effects().size(), 1u);
			const auto* boom = dynamic_cast<const Explosion_effect*>(effects().get_effects().front().get());
			ASSERT_NE(boom, nullptr);
			EXPECT_EQ(boom->get_pos(), (Tile_pos{40, 40, 2}));
			EXPECT_EQ(boom->get_weapon(), crossbow);
			EXPECT_EQ(boom->get_projectile(), arrow);
			EXPECT_EQ(boom->get_exploder(), nullptr);
			EXPECT_EQ(v->get_quality(), 50);
		}
	}
}

TEST_F(ObjectDamage, WeaponAndAmmunitionPoints) {
	// With the strength bonus out of the way (strength 0), the damage is
	// 1 + a random number below the points: points 1 always does 1.
	struct Case {
		const char* what;
		int weapon_shape;
		int ammo_shape;
		int hits_min, hits_max;
	};
	weapon(sword, {.damage = 1});
	weapon(crossbow, {.damage = 0});
	// Byte 6 of the ammunition record holds its points. Sword 1 and arrow 3 add up to 4, so that
	// hit does 1 to 4.
	test_support::add_ammo_record(rules.world().library(), arrow, {{6, 3}});
	const Case cases[] = {
	    {"weapon alone", sword, -1, 1, 1},
	    {"weapon and ammunition add", sword, arrow, 1, 4},
	    {"ammunition without weapon record does no damage", ws::stone, arrow, 0, 0},
	    {"no weapon, no ammunition, no actor", -1, -1, 0, 0},
	};
	Random::seed(11);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		for (int round = 0; round < 30; round++) {
			// A fresh vase for each round makes the remaining quality 100 minus this one hit.
			auto v = place(vase, 100);
			const int d = v->figure_weapon_damage(nullptr, c.weapon_shape, c.ammo_shape, false);
			EXPECT_GE(d, c.hits_min);
			EXPECT_LE(d, c.hits_max);
			EXPECT_EQ(v->get_quality(), 100 - d);
		}
	}
}

TEST_F(ObjectDamage, TheReadiedWeaponAndStrengthOfAnActor) {
	weapon(sword, {.damage = 1});
	auto fighter = rules.world().place<Actor>(ws::person, 31, 30);
	auto blade = Game_object::create<Ireg_game_object>(sword, 0, 0, 0);
	// A weapon fits the weapon hand without forcing.
	ASSERT_TRUE(fighter->add_readied(blade.get(), Actor::lhand));
	int points = 0;
	int shape = 0;
	EXPECT_NE(fighter->weapon_info(points, shape), nullptr);
	EXPECT_EQ(points, 1);
	EXPECT_EQ(shape, sword);
	// Strength 9 adds 1 + a random number below 3; strength 2 adds nothing.
	struct Case {
		int strength;
		int low, high;
	};
	Random::seed(3);
	// Weapon -1 makes the hit use the sword readied above, whose 1 point does 1. Strength 2 leaves
	// it at 1; strength 9 gives 1 + 1 = 2 up to 1 + 3 = 4.
	for (const Case& c : {Case{2, 1, 1}, Case{9, 2, 4}}) {
		SCOPED_TRACE(c.strength);
		fighter->set_property_value(0, c.strength);
		std::set<int> seen;
		for (int round = 0; round < 60; round++) {
			auto v = place(vase, 100);
			seen.insert(v->figure_weapon_damage(fighter.get(), -1, -1, false));
		}
		// Both ends must be reached, not merely respected, so the check needs enough rounds to
		// draw each value; the fixed seed keeps the outcome the same from run to run.
		EXPECT_EQ(*seen.begin(), c.low);
		EXPECT_EQ(*seen.rbegin(), c.high);
	}
	// Damage type 3 leaves objects unharmed, whatever the strength.
	auto v = place(vase, 100);
	EXPECT_EQ(v->deal_damage(fighter.get(), 9, 1, 3), 0);
	EXPECT_EQ(v->get_quality(), 100);
}

TEST_F(ObjectDamage, PowersBit7NeverDamagesButRunsTheWeaponsUsecode) {
	// 127 points would break a vase of 10, so it is bit 7 of the powers, 0x80, that keeps the
	// quality unchanged.
	weapon(sword, {.damage = 127, .powers = 0x80, .usecode = 0x680});
	auto v = place(vase, 10);
	EXPECT_EQ(v->figure_weapon_damage(nullptr, sword, -1, false), 0);
	EXPECT_EQ(v->get_quality(), 10);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].function, 0x680);
	EXPECT_EQ(rules.usecode().calls[0].event, 4);
	// A weapon whose usecode number is 0 has none.
	weapon(sword, {.damage = 1});
	rules.usecode().calls.clear();
	place(vase, 10)->figure_weapon_damage(nullptr, sword, -1, false);
	EXPECT_TRUE(rules.usecode().calls.empty());
}

TEST_F(ObjectDamage, LoseHealthByDamageType) {
	struct Case {
		const char* what;
		int shape;
		int hps;
		int damage, type;
		// The damage counted, not the points lost: INT_MAX against 10 points answers INT_MAX, and
		// the keg hit by fire answers 2 although its quality falls from 10 to 1.
		int answer;
		int hps_after;
		bool explodes;
	};
	// Type 1 is fire. An exploding keg ends at quality 1, whether 2 points of fire set it off or
	// 10 plain points broke it, while 2 plain points just leave 8. The broken vase keeps its
	// quality of 10.
	const Case cases[] = {
	    {"type 3 never harms", vase, 10, 50, 3, 0, 10, false},
	    {"type 4 never harms", vase, 10, 50, 4, 0, 10, false},
	    {"no hit points take nothing", ws::stone, 0, 5, 0, 0, 0, false},
	    {"a scratch", vase, 10, 4, 0, 4, 6, false},
	    {"a volatile explosive hit by fire explodes", keg, 10, 2, 1, 2, 1, true},
	    {"a volatile explosive takes a small hit", keg, 10, 2, 0, 2, 8, false},
	    {"a volatile explosive broken explodes", keg, 10, 10, 0, 10, 1, true},
	    // Usecode may pass any int: no damage below one harms, or heals.
	    {"a damage of INT_MIN", vase, 10, INT_MIN, 0, 0, 10, false},
	    {"a damage of -5", vase, 10, -5, 0, 0, 10, false},
	    {"a damage of INT_MAX breaks", vase, 10, INT_MAX, 0, INT_MAX, 10, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		clear_effects();
		auto obj = rules.world().place(c.shape, 50, 50, 1);
		obj->set_quality(c.hps);
		EXPECT_EQ(obj->lose_health(c.damage, c.type, nullptr), c.answer);
		EXPECT_EQ(obj->get_quality(), c.hps_after);
		EXPECT_EQ(effects().get_effects().size(), c.explodes ? 1u : 0u);
		if (c.explodes) {
			const auto* boom = dynamic_cast<const Explosion_effect*>(effects().get_effects().front().get());
			ASSERT_NE(boom, nullptr);
			// With no attacker given, the keg is its own exploder and its shape stands as the
			// weapon.
			EXPECT_EQ(boom->get_exploder(), obj.get());
			EXPECT_EQ(boom->get_weapon(), keg);
			EXPECT_EQ(boom->get_projectile(), -1);
			EXPECT_EQ(boom->get_pos(), (Tile_pos{50, 50, 2})); // lift + half of height 2
		}
	}
}

TEST_F(ObjectDamage, BreakingRemovesTheTextAbove) {
	// Damage 3 against 3 hit points is a break, and the text effect must not outlive it.
	auto v = place(vase, 3);
	v->say_text("Crack");
	EXPECT_EQ(v->lose_health(3, 0, nullptr), 3);
	EXPECT_EQ(effects().text_over(v.get()), nullptr);
}

TEST_F(ObjectDamage, TheArcheryTargetShowsWhereArrowsHit) {
	Random::seed(5);
	// Frame 0 is a target not yet hit. The first arrow picks a frame of the form 3k + 1, and later
	// ones step through that group of three: 4, then 5, then 6, where it stays because 6 is
	// divisible by 3. Frame 0 is divisible by 3 as well, so it has to be treated apart.
	auto target = place(butts, 0, 0);
	target->on_attacked(nullptr, -1, arrow, false);
	const int first = target->get_framenum();
	EXPECT_EQ(first % 3, 1);
	EXPECT_LE(first, 22);
	target->on_attacked(nullptr, -1, arrow, false);
	EXPECT_EQ(target->get_framenum(), first + 1);
	target->on_attacked(nullptr, -1, arrow, false);
	EXPECT_EQ(target->get_framenum(), first + 2);
	target->on_attacked(nullptr, -1, arrow, false); // divisible by 3: stays
	EXPECT_EQ(target->get_framenum(), first + 2);
	target->on_attacked(nullptr, -1, ws::stone, false);
	EXPECT_EQ(target->get_framenum(), first + 2);
}

TEST_F(ObjectDamage, AttackRange) {
	Weapon_info w;
	w.range = 7;
	// A second argument of -1 means no range of its own was given: the weapon's range then counts,
	// or 3 without a weapon. Any other value here wins over both.
	EXPECT_EQ(place(vase)->get_attack_range(nullptr, -1), 3);
	EXPECT_EQ(place(vase)->get_attack_range(nullptr, 5), 5);
	EXPECT_EQ(place(vase)->get_attack_range(&w, -1), 7);
	EXPECT_EQ(place(vase)->get_attack_range(&w, 2), 2);
	// With uses 2 the range is 31, even against an explicit 2.
	w.uses = 2;
	EXPECT_EQ(place(vase)->get_attack_range(&w, 2), 31);
}

TEST_F(ObjectDamage, CheckAmmo) {
	weapon(sword, {.damage = 2});
	weapon(crossbow, {.damage = 2, .ammo = bolt, .projectile = bolt});
	weapon(whip, {.damage = 2, .uses = 0, .ammo = -2});
	rules.info(bolt).set_ready_type(22);
	// The bag holds nothing but the whip. The crossbow still answers 3 or 1 with no bolt there, so
	// the answer alone does not show that ammunition is at hand; found has to be looked at too.
	auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
	auto lash = Game_object::create<Ireg_game_object>(whip, 0, 0, 0);
	ASSERT_TRUE(bag->add(lash.get()));
	struct Case {
		const char* what;
		int weapon_shape, ammo, projectile;
		bool require;
		int answer;
	};
	// For the sword, an answer of 1 takes both an ammunition shape and the require flag; either
	// one missing gives 0. The crossbow's 3 needs the projectile argument as well, with the bolt's
	// ready type 22 set above.
	const Case cases[] = {
	    {"no weapon record", ws::stone, 5, 5, true, 0},
	    {"negative weapon", -1, 5, 5, true, 0},
	    {"needs nothing", sword, -1, -1, true, 0},
	    {"asked to need ammunition", sword, 5, -1, true, 1},
	    {"not asked", sword, 5, -1, false, 0},
	    {"fired as a missile", crossbow, bolt, bolt, true, 3},
	    {"no projectile argument", crossbow, bolt, -1, true, 1},
	    {"its own charges", whip, -1, -1, false, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Starts as the whip, so the null expected for the other weapons proves that check_ammo
		// cleared it.
		Game_object* found = lash.get();
		EXPECT_EQ(bag->check_ammo(c.weapon_shape, c.ammo, c.projectile, c.require, &found), c.answer);
		EXPECT_EQ(found, c.weapon_shape == whip ? lash.get() : nullptr);
	}
}

TEST_F(ObjectDamage, UsingRunsTheObjectsUsecode) {
	auto stone = place(ws::stone);
	stone->activate(1);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].function, ws::stone); // the shape's function
	EXPECT_EQ(rules.usecode().calls[0].item, stone.get());
	EXPECT_EQ(rules.usecode().calls[0].event, 1);
}

TEST_F(ObjectDamage, FrameUsecodeRecords) {
	rules.usecode().names = {{"known", 0x700}};
	struct Case {
		const char* what;
		int number;
		const char* name;
		int answer;
	};
	const Case cases[] = {
	    {"a number", 0x650, "", 0x650},
	    {"a known name", 0x650, "known", 0x700},
	    {"an unknown name falls back to the number", 0x650, "unknown", 0x650},
	    {"a negative number falls back to the shape", -1, "unknown", ws::stone},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Without this the records of earlier cases would still be there and could match first.
		rules.info(ws::stone).clear_frucinf();
		Frame_usecode_info rec;
		rec.frame = 0;
		rec.quality = 0xFFFF;
		// A name that is known wins over the number, so the second case gives 0x700 and not 0x650.
		rec.usecode = c.number;
		rec.usecode_name = c.name;
		rules.info(ws::stone).add_frucinf(rec);
		EXPECT_EQ(place(ws::stone)->get_usecode_id(), c.answer);
	}
	// The last record, with number -1, is still in place, so the stone's function is its shape
	// number, which now exists. The block's shape number is not in the list.
	rules.usecode().existing = {ws::stone};
	EXPECT_TRUE(place(ws::stone)->has_usecode());
	EXPECT_FALSE(place(ws::block)->has_usecode());
}

TEST_F(ObjectDamage, TheSummoningObjectIsRemembered) {
	// The third argument is the frame: frame 20 is remembered and frame 19 is not. The usecode
	// runs as usual beside that.
	auto bell = place(summoner, 0, 20);
	bell->activate(1);
	EXPECT_EQ(service_call_object.lock(), bell);
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
	auto other = place(summoner, 0, 19);
	other->activate(1);
	EXPECT_EQ(service_call_object.lock(), bell);
	// Remembering takes a weak reference, which an object not owned by a shared_ptr cannot give,
	// so the call throws.
	auto unowned = std::make_unique<Ireg_game_object>(summoner, 20, 0, 0);
	EXPECT_THROW(unowned->activate(1), std::bad_weak_ptr);
}

TEST_F(ObjectDamageSerpentIsle, SpellScrollsOpenTheirGump) {
	// In this game a scroll opens gump 65, set in the fixture, in place of running its usecode.
	auto s = place(scroll);
	s->activate(1);
	EXPECT_TRUE(rules.usecode().calls.empty());
	Gump* gump = rules.window().get_gump_handler()->find_gump(s.get(), 65);
	ASSERT_NE(gump, nullptr);
	EXPECT_EQ(gump->get_container(), s.get());
}

TEST_F(ObjectDamage, MapEditingSendsTheObjectInsteadOfUsingIt) {
	auto stone = place(ws::stone);
	cheat.map_edit_mode = true;
	// Map editing alone does not stop normal use: with no editor connected, the stone's usecode
	// still runs.
	stone->activate(1); // no editor connected
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
	editor_client_state = 1; // connected, but the frame cannot be sent
	testing::internal::CaptureStdout();
	stone->activate(1);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sending object to OrvanStudio\n");
	// The count stays at 1, as a failed send does not fall back to usecode, and the object is not
	// noted as being edited.
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(studio_edit_object.lock(), nullptr);
}


TEST_F(ObjectDamage, UpdatesFromTheMapEditor) {
	auto stone = place(ws::stone);
	// The handle ties an update to one object; an update is taken only when it matches the object
	// now being edited.
	const uint64_t handle = editor_object_handle(stone.get());
	const auto rec = test_support::editor_object_record({handle, 100, 200, 3, ws::block, 0, 9, "name"});
	const auto run = [&](const std::vector<unsigned char>& bytes) {
		testing::internal::CaptureStdout();
		Game_object::apply_studio_update(bytes.data(), static_cast<int>(bytes.size()));
		return testing::internal::GetCapturedStdout();
	};
	// One byte short is enough for the record to be refused. The refused updates come first, while
	// the stone is still unchanged.
	std::vector<unsigned char> short_rec(rec.begin(), rec.end() - 1);
	EXPECT_EQ(run(short_rec), "Error decoding object\n");
	EXPECT_EQ(run(rec), "Obj from OrvanStudio is not being edited\n");
	studio_edit_object = stone;
	// An object is being edited now, but the handle is a different one, so the update is still
	// turned away.
	EXPECT_EQ(run(test_support::editor_object_record({handle + 8, 100, 200, 3, ws::block, 0, 9, ""})),
	          "Obj from OrvanStudio is not being edited\n");
	// An accepted update prints nothing, and shape, quality and position all change together.
	EXPECT_EQ(run(rec), "");
	EXPECT_EQ(stone->get_shapenum(), ws::block);
	EXPECT_EQ(stone->get_quality(), 9);
	EXPECT_EQ(stone->get_tile_pos(), (Tile_pos{100, 200, 3}));
}

TEST(ObjectRefs, OneWeakReferencePerObject) {
	test_support::World world;
	auto a = world.place(ws::stone, 1, 1);
	auto b = world.place(ws::stone, 2, 1);
	std::vector<Game_object_weak> refs;
	// A null pointer yields an empty reference instead of being skipped, so positions in refs
	// match those in the input.
	make_object_refs({a.get(), nullptr, b.get()}, refs);
	ASSERT_EQ(refs.size(), 3u);
	EXPECT_EQ(refs[0].lock(), a);
	EXPECT_TRUE(refs[1].expired());
	EXPECT_EQ(refs[2].lock(), b);
	// An object on the stack has no shared_ptr owner to take a weak reference from, hence the
	// exception.
	Ireg_game_object unowned(ws::stone, 0, 0, 0);
	EXPECT_THROW(make_object_refs({&unowned}, refs), std::bad_weak_ptr);
}
