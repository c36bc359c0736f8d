// Conditions as events: resistances, the side effects of setting and
// clearing them, waking up, the end of a charm and the hard-charm rule.
#include "actors/npc_actor.h"
#include "actors/npc_timers.h"
#include "actors/special_sleepers.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/miscinf.h"
#include "support/actor_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_records.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
namespace gear = test_support::gear;
using test_support::Actor_world;

namespace {

// The ring is forced into this spot, so it needs no ready type of its own.
constexpr int ring_spot = 6;

// The timer a flag starts, by the set's queries.
bool timer_for(const Actor& npc, int flag) {
	// An actor may have no timer set at all, which counts here as the timer not running.
	const Npc_timer_set* timers = npc.find_timers();
	if (timers == nullptr) {
		return false;
	}
	// These four conditions have queries of their own; the others share one query that takes the
	// flag's number.
	switch (flag) {
	case Actor::invisible:
		return timers->invisibility_running();
	case Actor::asleep:
		return timers->sleep_running();
	case Actor::poisoned:
		return timers->poison_running();
	case Actor::protection:
		return timers->protection_running();
	default:
		return timers->flag_timer_running(flag);
	}
}

// A queued script of the actor: a long wait and a frame change.
Usecode_script* queue_script(Actor& actor) {
	// The codes are 39 with its operand 100 for the wait, then 97 for the frame. The start is put
	// off as well, so the script is still at its beginning when a test acts. The queue keeps the
	// script; callers get a plain pointer that is good until clear_all().
	auto* script = new Usecode_script(&actor);
	script->append_value(39);
	script->append_value(100);
	script->append_value(97);
	script->queue_start(10);
	return script;
}

// A halted script has its position moved to the end but can still be read. One that ran to its end
// would look the same, so the tests first assert that the script is not halted yet.
bool halted(const Usecode_script* script) {
	return script->get_position() >= script->get_count();
}

class Flags : public testing::Test {
protected:
	// The clock stands at 1000 unless a test moves it, so timers cannot run out by chance.
	Flags() : clock(1000) {}
	// The scripts are kept in one static queue for the whole program, so leftovers would reach the
	// next test.
	~Flags() override { Usecode_script::clear_all(); }

	Ticks::Manual_clock clock;
};

TEST_F(Flags, MonsterRecordsAndGearRefuseWhatTheyResist) {
	// Monster record bytes and bits of the six resistances.
	struct Source {
		// A source is either a monster record or worn gear: byte -1 means no record, and gear 0
		// means no ring.
		const char* name;
		int byte = -1;
		int bit = 0;
		uint32_t gear = 0;
	};
	const Source sleep_safe{"sleep-safe", 2, 0};
	const Source charm_safe{"charm-safe", 2, 1};
	const Source curse_safe{"curse-safe", 3, 0};
	const Source paralysis_safe{"paralysis-safe", 3, 1};
	const Source poison_safe{"poison-safe", 4, 0};
	const Source power_safe{"power-safe", 4, 1};
	struct Case {
		int flag;
		Source source;
		bool refused;
	};
	// Each of the five conditions that can be resisted is tried against its own resistance and
	// against the power one, from a record and from gear, and against one that belongs to another
	// condition and must not help.
	const std::vector<Case> cases{
	    {Actor::asleep, sleep_safe, true},
	    {Actor::asleep, power_safe, true},
	    {Actor::asleep, {"gear sleep-proof", -1, 0, 0x04}, true},
	    {Actor::asleep, {"gear power-proof", -1, 0, 0x20}, true},
	    {Actor::asleep, charm_safe, false},
	    {Actor::asleep, {"gear poison-proof", -1, 0, 0x01}, false},
	    {Actor::charmed, charm_safe, true},
	    {Actor::charmed, power_safe, true},
	    {Actor::charmed, {"gear charm-proof", -1, 0, 0x02}, true},
	    {Actor::charmed, {"gear power-proof", -1, 0, 0x20}, true},
	    {Actor::charmed, sleep_safe, false},
	    {Actor::cursed, curse_safe, true},
	    {Actor::cursed, power_safe, true},
	    {Actor::cursed, {"gear curse-proof", -1, 0, 0x10}, true},
	    {Actor::cursed, {"gear power-proof", -1, 0, 0x20}, true},
	    {Actor::cursed, {"gear paralysis-proof", -1, 0, 0x08}, false},
	    {Actor::paralyzed, paralysis_safe, true},
	    {Actor::paralyzed, power_safe, true},
	    {Actor::paralyzed, {"gear paralysis-proof", -1, 0, 0x08}, true},
	    {Actor::paralyzed, {"gear power-proof", -1, 0, 0x20}, true},
	    {Actor::paralyzed, curse_safe, false},
	    {Actor::poisoned, poison_safe, true},
	    {Actor::poisoned, {"gear poison-proof", -1, 0, 0x01}, true},
	    // Power-safe covers every power but poison.
	    {Actor::poisoned, power_safe, false},
	    {Actor::poisoned, {"gear power-proof", -1, 0, 0x20}, false},
	    {Actor::poisoned, {"cold-proof gear", -1, 0, 0x100}, false},
	    // Nothing resists invisibility or protection.
	    {Actor::invisible, power_safe, false},
	    {Actor::protection, {"gear power-proof", -1, 0, 0x3f}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.flag) + " against " + c.source.name);
		Actor_world rules;
		// Declared outside the branch below so that the ring lives until the end of the case.
		Game_object_shared ring;
		// The bit number becomes a mask: power-safe, byte 4 and bit 1, is written as the value 2
		// in byte 4. The record is in place before the NPC is made.
		if (c.source.byte >= 0) {
			test_support::add_monster_record(rules.world().library(), ws::person,
			                                 {{c.source.byte, static_cast<uint8_t>(1u << c.source.bit)}});
		}
		auto npc = rules.npc(300, 300);
		if (c.source.gear != 0) {
			rules.frame_flags(gear::ring, c.source.gear);
			ring = rules.item(gear::ring);
			ASSERT_TRUE(npc->add_readied(ring.get(), ring_spot, true, true));
			// Makes sure that the ring really lends its powers, or a missing refusal would be
			// blamed on set_flag().
			ASSERT_EQ(npc->get_gear_powers(), c.source.gear);
		}
		// Taken just before the call, so that a refusal is shown to leave the other flags of this
		// word alone too.
		const uint32_t low = npc->get_flags_low();
		npc->set_flag(c.flag);
		EXPECT_EQ(npc->get_flag(c.flag), !c.refused);
		EXPECT_EQ(timer_for(*npc, c.flag), !c.refused);
		if (c.refused) {
			EXPECT_EQ(npc->get_flags_low(), low);
			EXPECT_EQ(Usecode_script::find_for_object(npc.get()), nullptr);
		}
		Usecode_script::clear_all();
	}
}

TEST_F(Flags, SettingAConditionStartsItsTimerAndDropsTheFoes) {
	Actor_world rules;
	auto avatar = rules.make_avatar();
	avatar->move(305, 300, 0);
	auto npc = rules.npc(300, 300);
	auto foe = rules.npc(302, 300);
	// A creature that sees invisible beings.
	test_support::add_monster_record(rules.world().library(), ws::monster, {{9, 0x80}});
	auto seer = rules.world().place<Npc_actor>(ws::monster, 303, 300);
	ASSERT_TRUE(seer->sees_invisible());

	foe->set_target(npc.get());
	seer->set_target(npc.get());
	npc->set_flag(Actor::invisible);
	EXPECT_TRUE(npc->get_flag(Actor::invisible));
	EXPECT_TRUE(npc->find_timers()->invisibility_running());
	// Invisibility shakes off the ordinary foe, while the creature that sees invisible beings
	// keeps its target.
	EXPECT_EQ(foe->get_target(), nullptr);
	EXPECT_EQ(seer->get_target(), npc.get());

	// A charm: everyone fighting it lets go, and it lets go of its own foe.
	foe->set_target(npc.get());
	npc->set_target(foe.get());
	npc->set_flag(Actor::charmed);
	EXPECT_TRUE(npc->find_timers()->flag_timer_running(Actor::charmed));
	EXPECT_EQ(foe->get_target(), nullptr);
	EXPECT_EQ(seer->get_target(), nullptr);
	EXPECT_EQ(npc->get_target(), nullptr);

	// The casts give the list's elements one common type, which the loop's type deduction needs.
	for (const int flag : {int{Actor::cursed}, int{Actor::paralyzed}, Actor::boosted, Actor::poisoned, Actor::protection}) {
		SCOPED_TRACE(flag);
		npc->set_flag(flag);
		EXPECT_TRUE(npc->get_flag(flag));
		EXPECT_TRUE(timer_for(*npc, flag));
	}
	// Flags without a timer are plain bits, in either word.
	npc->set_flag(20);
	npc->set_flag(40);
	// Two words of 32 bits hold the flags 0 to 63. Flag 20 falls in the first and 40 in the
	// second; 64 is past both, so setting it must have no effect.
	npc->set_flag(64);
	EXPECT_TRUE(npc->get_flag(20));
	EXPECT_TRUE(npc->get_flag(40));
	EXPECT_FALSE(npc->get_flag(64));
	// Invisible and charmed from above plus the five flags of the loop make 7; the plain bits 20
	// and 40 add none.
	EXPECT_EQ(npc->find_timers()->count(), 7);

	// Falling asleep: the Avatar stops fighting it, its action goes, it lies down.
	auto sleeper = rules.npc(310, 300);
	avatar->set_target(sleeper.get());
	int alive = 0;
	// The actor takes over the action, so the test keeps no pointer and checks get_action()
	// instead.
	sleeper->assign_action(new test_support::Counting_action({100}, 0, &alive));
	sleeper->set_flag(Actor::asleep);
	EXPECT_TRUE(sleeper->get_flag(Actor::asleep));
	EXPECT_EQ(avatar->get_target(), nullptr);
	EXPECT_EQ(sleeper->get_action(), nullptr);
	EXPECT_TRUE(sleeper->find_timers()->sleep_running());
	EXPECT_NE(Usecode_script::find_for_object(sleeper.get()), nullptr);
}

TEST_F(Flags, AParalysedFlyerFalls) {
	Actor_world rules;
	// Starts at lift 6, so that the fall to 0 has a height that costs health.
	auto flyer = rules.npc(300, 300, 6);
	flyer->set_type_flag(Actor::tf_fly);
	flyer->set_property_value(Actor::health, 20);
	flyer->set_flag(Actor::paralyzed);
	EXPECT_EQ(flyer->get_lift(), 0);
	EXPECT_LT(flyer->property_value(Actor::health), 20);
	EXPECT_TRUE(flyer->get_flag(Actor::paralyzed));
}

TEST_F(Flags, SpecialSleepersInTheirBedsOnlyGetTheFlag) {
	struct Case {
		const char* name;
		int game;
		int npc_num;
		int schedule;
		bool creature;
		bool laid_down;
	};
	const std::vector<Case> cases{
	    {"NPC 141 in its bed", BLACK_GATE, 141, Actor::sleep_schedule, false, false},
	    {"NPC 150 in its bed", BLACK_GATE, 150, Actor::sleep_schedule, false, false},
	    {"a creature in its bed", BLACK_GATE, 20, Actor::sleep_schedule, true, false},
	    {"NPC 141 awake in its day", BLACK_GATE, 141, Actor::loiter_schedule, false, true},
	    {"NPC 141 in Serpent Isle", SERPENT_ISLE, 141, Actor::sleep_schedule, false, true},
	    {"an ordinary sleeper", BLACK_GATE, 20, Actor::sleep_schedule, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Actor_world rules(c.game);
		if (c.creature) {
			rules.info(ws::person).set_actor_flags(0x80);
		}
		auto npc = rules.npc(300, 300);
		npc->set_npc_num(c.npc_num);
		npc->set_schedule_type(c.schedule);
		// Being special depends on the game and on the number or the creature flag, not on the
		// schedule. NPC 141 awake in its day is still special, yet it is laid down because it is
		// not in its sleep schedule.
		EXPECT_EQ(special_sleeper_in_black_gate(npc.get()), c.game == BLACK_GATE && (c.npc_num != 20 || c.creature));
		int alive = 0;
		// Assigned before the flag, so that its survival shows that nothing but the bit was set.
		// Timer, action and script have to agree: a sleeper that is laid down has timer and script
		// and loses the action, the others the reverse.
		npc->assign_action(new test_support::Counting_action({100}, 0, &alive));
		npc->set_flag(Actor::asleep);
		EXPECT_TRUE(npc->get_flag(Actor::asleep));
		EXPECT_EQ(timer_for(*npc, Actor::asleep), c.laid_down);
		EXPECT_EQ(npc->get_action() == nullptr, c.laid_down);
		EXPECT_EQ(Usecode_script::find_for_object(npc.get()) != nullptr, c.laid_down);
		npc->assign_action(nullptr);
		Usecode_script::clear_all();
	}
}

// An action that tells when it is stopped.
class Stop_counting_action : public test_support::Counting_action {
public:
	// The count lives with the caller, because the action is gone from the actor by the time it is
	// read. The int has to outlive the action.
	explicit Stop_counting_action(int& stops) : Counting_action({100}), stopped(stops) {}
	void stop(Actor*) override { ++stopped; }
	int& stopped;
};

TEST_F(Flags, HeldByUsecodeStopsTheActionAndLettingGoStepsAgain) {
	for (const int game : {BLACK_GATE, SERPENT_ISLE}) {
		SCOPED_TRACE(game);
		Actor_world rules(game);
		// The two games use different flag numbers for the same hold.
		const int flag = game == BLACK_GATE ? Actor::bg_dont_move : Actor::si_dont_move;
		auto npc = rules.npc(300, 300);
		int stops = 0;
		npc->assign_action(new Stop_counting_action(stops));
		// A frame time of 250 makes both changes visible: the hold sets it to 0, and letting go
		// sets the standard delay instead of bringing back the 250.
		npc->set_frame_time(250);
		npc->set_flag(flag);
		EXPECT_TRUE(npc->get_flag(flag));
		EXPECT_EQ(stops, 1);
		EXPECT_EQ(npc->get_action(), nullptr);
		EXPECT_EQ(npc->get_frame_time(), 0);
		npc->clear_flag(flag);
		EXPECT_FALSE(npc->get_flag(flag));
		EXPECT_EQ(npc->get_frame_time(), rules.window().get_std_delay());
		EXPECT_TRUE(npc->in_queue());
	}
}

TEST_F(Flags, WakingUpGetsOutOfBedOrStandsUpNearby) {
	Actor_world rules;
	// In its sleep schedule: it changes to schedule 10.
	auto in_bed = rules.npc(300, 300);
	in_bed->set_schedule_type(Actor::sleep_schedule);
	// Sets the bare bit without what set_flag() does besides, so no sleep timer or lying-down
	// script exists and the effects seen below come from waking alone.
	in_bed->put_flag_bit(Actor::asleep, true);
	const Usecode_script* in_bed_script = queue_script(*in_bed);
	ASSERT_FALSE(halted(in_bed_script));
	in_bed->clear_flag(Actor::asleep);
	EXPECT_FALSE(in_bed->get_flag(Actor::asleep));
	EXPECT_EQ(in_bed->get_schedule_type(), 10);
	// The schedule's type has changed, but no schedule object is there to run it.
	EXPECT_EQ(in_bed->get_schedule(), nullptr);
	EXPECT_TRUE(halted(in_bed_script));

	// Lying outside its bed: it stands up in frame 0 within 6 tiles.
	auto lying = rules.world().place<Npc_actor>(ws::person, 320, 320, 0, 13);
	lying->put_flag_bit(Actor::asleep, true);
	const Usecode_script* lying_script = queue_script(*lying);
	ASSERT_FALSE(halted(lying_script));
	lying->clear_flag(Actor::asleep);
	EXPECT_EQ(lying->get_framenum(), 0);
	const Tile_pos at = lying->get_tile_pos();
	EXPECT_LE(std::abs(at.x - 320), 6);
	EXPECT_LE(std::abs(at.y - 320), 6);
	EXPECT_EQ(lying->get_schedule_type(), Actor::loiter_schedule);
	EXPECT_TRUE(halted(lying_script));

	// Standing and not in bed: only its scripts are halted.
	auto standing = rules.npc(340, 340);
	// Frame 16 is not a lying pose, unlike the 13 above. Keeping both frame and tile shows that
	// waking moves an actor only out of a lying pose.
	standing->change_frame(16);
	standing->put_flag_bit(Actor::asleep, true);
	const Usecode_script* standing_script = queue_script(*standing);
	ASSERT_FALSE(halted(standing_script));
	standing->clear_flag(Actor::asleep);
	EXPECT_EQ(standing->get_framenum(), 16);
	EXPECT_EQ(standing->get_tile_pos(), Tile_pos(340, 340, 0));
	EXPECT_TRUE(halted(standing_script));
}

TEST_F(Flags, ACharmEndsWithTheAlignmentKeptAndNoFoes) {
	Actor_world rules;
	auto npc = rules.npc(300, 300);
	auto foe = rules.npc(302, 300);
	// Under the charm the NPC is friendly, with hostile saved from before. Ending it copies the
	// current value over the saved one instead of bringing hostile back.
	npc->set_alignment(Actor::friendly);
	npc->set_saved_alignment(Actor::hostile);
	npc->put_flag_bit(Actor::charmed, true);
	npc->set_target(foe.get());
	foe->set_target(npc.get());
	npc->clear_flag(Actor::charmed);
	EXPECT_FALSE(npc->get_flag(Actor::charmed));
	EXPECT_EQ(npc->get_saved_alignment(), Actor::friendly);
	EXPECT_EQ(npc->get_alignment(), Actor::friendly);
	EXPECT_EQ(npc->get_target(), nullptr);
	EXPECT_EQ(foe->get_target(), nullptr);
}

TEST_F(Flags, AlignmentUnderACharmAndTheHardRule) {
	struct Case {
		const char* name;
		bool charmed;
		bool hard;
		bool in_party;
		int value;
		int alignment;        // afterwards
		int schedule;         // afterwards
		int attack_mode;      // afterwards, from 7
	};
	// The saved alignment takes the new value in all cases, but the current one follows only
	// without a charm. Combat schedule and attack mode 0 need four things at once: a charm, the
	// hard setting, party membership and a value other than friendly. Three of the cases each lack
	// one of these, and the third row meets them all while its current alignment stays friendly.
	const std::vector<Case> cases{
	    {"not charmed", false, true, true, Actor::hostile, Actor::hostile, Actor::loiter_schedule, 7},
	    {"charmed, normal difficulty", true, false, true, Actor::hostile, Actor::friendly, Actor::loiter_schedule, 7},
	    {"charmed party member, hard", true, true, true, Actor::hostile, Actor::friendly, Actor::combat_schedule, 0},
	    {"charmed, hard, turned friendly", true, true, true, Actor::friendly, Actor::friendly,
	     Actor::loiter_schedule, 7},
	    {"charmed outsider, hard", true, true, false, Actor::hostile, Actor::friendly, Actor::loiter_schedule, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Actor_world rules;
		rules.window().set_charm_hard(c.hard);
		auto npc = rules.npc(300, 300);
		npc->set_alignment(Actor::friendly);
		npc->set_saved_alignment(Actor::friendly);
		// 7 is a starting value that differs from the 0 set by the hard rule.
		npc->set_attack_mode(7, true);
		if (c.in_party) {
			npc->put_flag_bit(Actor::in_party, true);
		}
		if (c.charmed) {
			npc->put_flag_bit(Actor::charmed, true);
		}
		npc->assign_alignment(c.value);
		EXPECT_EQ(npc->get_saved_alignment(), c.value);
		EXPECT_EQ(npc->get_alignment(), c.alignment);
		EXPECT_EQ(npc->get_schedule_type(), c.schedule);
		EXPECT_EQ(npc->get_attack_mode(), c.attack_mode);
	}
}

TEST_F(Flags, TheAvatarsNakedBodyAndThePolymorphComeAndGoTogether) {
	// The development game reads the avatar tables from its static folder.
	Actor_world rules(DEV_GAME);
	// This table file holds no entries, but it is written along with the avatar data so that both
	// are present.
	rules.world().folders().write_static("shape_files.txt", test_support::Data_file_writer().text());
	rules.world().folders().write_static(
	    "avatar_data.txt", test_support::Data_file_writer()
	                           .version(2)
	                           .section("defaultshape")
	                           .line("0/721/0/0")
	                           .line("1/989/0/0")
	                           .section("multiracial_table")
	                           .line("0/0/721/1156/1/0/2/0")
	                           .text());
	// Drops tables loaded earlier, so the next lookup reads the files just written. It has to come
	// after the writing and before the avatar asks for its shape: 721 clothed and 1156 naked, both
	// from the same table row.
	Misc_shape_tables::reset();
	auto avatar = rules.make_avatar();
	avatar->set_skin_color(0);
	avatar->refresh_avatar_shape();
	ASSERT_EQ(avatar->get_shapenum(), 721);
	avatar->set_flag(Actor::naked);
	EXPECT_TRUE(avatar->get_flag(Actor::naked));
	EXPECT_TRUE(avatar->get_flag(Actor::polymorph));
	EXPECT_EQ(avatar->get_shapenum(), 1156);
	for (const int ended : {Actor::naked, Actor::polymorph}) {
		SCOPED_TRACE(ended);
		// The first pass clears both flags, so the second has to undress the avatar again before
		// it can end the polymorph.
		if (!avatar->get_flag(Actor::naked)) {
			avatar->set_flag(Actor::naked);
			ASSERT_EQ(avatar->get_shapenum(), 1156);
		}
		avatar->clear_flag(ended);
		EXPECT_FALSE(avatar->get_flag(Actor::naked));
		EXPECT_FALSE(avatar->get_flag(Actor::polymorph));
		EXPECT_EQ(avatar->get_shapenum(), 721);
	}
	// Another NPC only gets the bit.
	auto npc = rules.npc(300, 300);
	npc->set_flag(Actor::naked);
	EXPECT_TRUE(npc->get_flag(Actor::naked));
	EXPECT_FALSE(npc->get_flag(Actor::polymorph));
	EXPECT_EQ(npc->get_shapenum(), ws::person);
	// The tables are static and would otherwise carry this test's shapes into later ones.
	Misc_shape_tables::reset();
}

} // namespace
