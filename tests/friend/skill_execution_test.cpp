// A companion using its skills: the checks, the effects and what a use leaves.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/friend_session.h"
#include "friend/skill_execution.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"
#include "support/party_world.h"
#include "support/skill_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Flag = Ireg_game_object;

// Runs companion skills in a small party world and checks the note a refused use returns, the
// effect an accepted use has, and the cooldowns, log line and wire records it leaves. use_of
// builds the skill under test, with id 99 and a 30 s cooldown, and the tests then adjust its other
// fields. The fixture's perform hands it to Perform with follower 1 as the user. Skill lists,
// options, chosen target and session are globals, so several table tests call TearDown and SetUp
// by hand between rows. Time comes from a manual clock.
Class_skill use_of(int effect, int purpose, int target_kind, int range = 0) {
	Class_skill s;
	s.id = 99;
	s.cooldown_s = 30;
	s.effect = effect;
	s.purpose = purpose;
	s.target_kind = target_kind;
	s.range = range;
	s.max_targets = 8;
	return s;
}

// The members are public because the case lambdas reach them through a Skill_execution reference,
// which protected access from the derived test class would not allow.
class Skill_execution : public testing::Test {
public:
	// Also called by hand between table rows, after TearDown has restored game_type, so saving it
	// again still keeps the original. The world and the clock are not rebuilt then; the party and
	// the foe are made ready again in the same world.
	void SetUp() override {
		clear_class_state();
		saved_game = game_type;
		game_type = BLACK_GATE;
		ts::ready_party_for_skills(w, 2);
		ts::ready_skill_foe(w, foe, 'f');
		cls.npc_number = 1;
	}
	// Puts back the process-wide settings a case may have changed; a role, hold or chosen target
	// left behind would change the outcome of the next row or test.
	void TearDown() override {
		clear_class_state();
		skill_target.reset();
		skill_target_forced = false;
		game_type = saved_game;
		companion_class_options = Companion_class_options{};
		friend_session().set_role(0);
		w.window().set_usecode_hold(false);
	}
	Actor* user() { return &w.follower(1); }
	// The printed text is handed over after a refusal too, so a test can show that a refused use
	// logged nothing.
	bool perform(const Class_skill& s, std::string* printed = nullptr) {
		bool done = false;
		const std::string out = ts::printed_by([&] { done = Perform(user(), cls, s, note); });
		if (printed != nullptr) {
			*printed = out;
		}
		return done;
	}

	// Declared ahead of the world, so the manual clock is in place before the world is built and
	// outlasts it.
	Ticks::Manual_clock clock{100000};
	// Follower 1, the user, stands in column 1 and the foe in column 6, which gives the 5 tiles
	// that the range and flight cases count on.
	ts::Party_world w{{"@12...f......."}};
	std::shared_ptr<Npc_actor> foe;
	Companion_class cls;
	Lntf_note note;
	Orvan_Game saved_game = NO_GAME;
};

// The level is 1 plus the whole part of log2(exp / 50), and at least 1: 3200 / 50 is 64, log2 is
// 6, level 7. The pairs 99/100 and 199/200 pin the steps.
TEST_F(Skill_execution, TheLevelIsTheLogarithmOfExperienceInFifties) {
	struct Case {
		int exp;
		int level;
	};
	for (const Case& c : std::vector<Case>{{0, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 3}, {399, 3}, {400, 4}, {3200, 7}}) {
		user()->set_property_value(Actor::exp, c.exp);
		EXPECT_EQ(class_level(user()), c.level) << c.exp;
	}
	// 5632 + 2 * 72 is 5776, or 1690 in hexadecimal: the argument is a byte of value 2 followed by
	// those digits.
	EXPECT_EQ(message_text_argument(5632 + 2 * 72), std::string("\x02") + "1690");
}

// Each check in its turn: the first that fails names the note.
TEST_F(Skill_execution, EachCheckRefusesWithItsOwnNote) {
	const std::string name = message_text_argument(5632 + 2 * 99);
	struct Case {
		const char* what;
		// Breaks one condition of an otherwise usable skill, in the world, the globals or the
		// skill itself. An expected id of 0 means the use is allowed.
		std::function<void(Skill_execution&, Class_skill&)> arrange;
		int id;
		std::vector<std::string> arguments;
	};
	const std::vector<Case> cases = {
	    {"ready", [](Skill_execution&, Class_skill&) {}, 0, {}},
	    {"classes off", [](Skill_execution&, Class_skill&) { companion_class_options.enabled = false; }, 6016, {}},
	    {"not Black Gate", [](Skill_execution&, Class_skill&) { game_type = SERPENT_ISLE; }, 6016, {}},
	    {"a guest held", [](Skill_execution& t, Class_skill&) {
		     // The hold refuses because the role is 2; the next case sets the same hold under role
		     // 1 and passes.
		     friend_session().set_role(2);
		     t.w.window().set_usecode_hold(true);
	     }, 6017, {}},
	    {"a host held", [](Skill_execution& t, Class_skill&) {
		     friend_session().set_role(1);
		     t.w.window().set_usecode_hold(true);
	     }, 0, {}},
	    {"level exactly", [](Skill_execution& t, Class_skill& s) {
		     // Experience 200 is exactly level 3 and passes; 199 in the next case is still level
		     // 2, and the note then carries the level asked for.
		     s.min_level = 3;
		     t.user()->set_property_value(Actor::exp, 200);
	     }, 0, {}},
	    {"level one short", [](Skill_execution& t, Class_skill& s) {
		     s.min_level = 3;
		     t.user()->set_property_value(Actor::exp, 199);
	     }, 6018, {name, "3"}},
	    {"asleep", [](Skill_execution& t, Class_skill&) { t.user()->set_flag(Flag::asleep); }, 6019, {"f1"}},
	    {"own cooldown, 1 s", [](Skill_execution&, Class_skill&) {
		     // 400 ms left is rounded up to 1 s, which has a note of its own, 6020. In the next
		     // case 11001 ms becomes 12 s and takes 6021 instead.
		     set_skill_ready(1, 99, class_clock() + 400);
	     }, 6020, {name, "1"}},
	    {"own cooldown, 12 s", [](Skill_execution&, Class_skill&) {
		     set_skill_ready(1, 99, class_clock() + 11001);
	     }, 6021, {name, "12"}},
	    {"shared, 1 s", [](Skill_execution&, Class_skill&) { set_shared_ready(1, class_clock() + 1000); }, 6022, {"1"}},
	    {"shared, 5 s", [](Skill_execution&, Class_skill&) { set_shared_ready(1, class_clock() + 5000); }, 6023, {"5"}},
	    {"another's cooldown", [](Skill_execution&, Class_skill&) { set_shared_ready(2, class_clock() + 5000); }, 0, {}},
	};
	for (const Case& c : cases) {
		Class_skill s = use_of(2, 2, 0);
		c.arrange(*this, s);
		// Filled beforehand so that a passing check is seen to leave the caller's note alone,
		// while a refusal replaces both the id and the arguments.
		note = {7, {"kept"}};
		const bool ok = can_perform(user(), cls, s, note);
		EXPECT_EQ(ok, c.id == 0) << c.what;
		EXPECT_EQ(note.message_id, c.id == 0 ? 7 : c.id) << c.what;
		EXPECT_EQ(note.arguments, c.id == 0 ? std::vector<std::string>{"kept"} : c.arguments) << c.what;
		// gtest runs these two just once around the whole test body; without the calls here a
		// cooldown or role would leak into the next row.
		TearDown();
		SetUp();
	}
}

TEST_F(Skill_execution, ClassItemsAreLookedForInThePackAndForARangedStrikeInHand) {
	constexpr int item = ts::world_shape::stone;
	// The first shape is never handed out, so the passes below show that one match anywhere in the
	// list is enough.
	cls.class_items = {item + 1000, item};
	Class_skill ranged = use_of(4, 3, 3, 12);
	// Same range of 12 as the ranged strike, with charge as the sole difference: it is what lets
	// the item stay in the pack.
	Class_skill charge = ranged;
	charge.charge = true;
	Class_skill melee = use_of(4, 3, 3, 1);
	Class_skill flag = use_of(2, 2, 0);
	for (const Class_skill* s : {&ranged, &charge, &melee, &flag}) {
		EXPECT_FALSE(can_perform(user(), cls, *s, note));
		EXPECT_EQ(note.message_id, 5889 + 4);
	}
	companion_class_options.class_items = false;
	EXPECT_TRUE(can_perform(user(), cls, ranged, note)) << "no check at all while the setting is off";
	companion_class_options.class_items = true;

	// In a bag in the pack, the hand holding something else.
	auto bag = std::make_shared<Container_game_object>(ts::world_shape::bag, 0, 0, 0);
	// The shared pointers keep both objects alive through the whole test, so the stone can leave
	// the bag and go into the hand later.
	Game_object_shared carried = std::make_shared<Ireg_game_object>(item, 0, 0, 0);
	Game_object_shared other = std::make_shared<Ireg_game_object>(ts::world_shape::block, 0, 0, 0);
	ASSERT_TRUE(user()->add_to_spot(other.get(), 3, true));
	ASSERT_TRUE(bag->add(carried.get(), true));
	ASSERT_TRUE(user()->add(bag.get(), true));
	// Guards the refusal below: had the stone ended up in the hand, the ranged strike would
	// rightly pass.
	ASSERT_NE(user()->object_in_spot(3), carried.get());
	for (const Class_skill* s : {&charge, &melee, &flag}) {
		EXPECT_TRUE(can_perform(user(), cls, *s, note)) << s->range << s->charge;
	}
	EXPECT_FALSE(can_perform(user(), cls, ranged, note));
	EXPECT_EQ(note.message_id, 5890 + 4) << "a ranged strike wants it in the weapon hand";
	// The same stone moves from the bag to the emptied hand, so its place alone turns the refusal
	// into a pass.
	user()->remove(other.get());
	bag->remove(carried.get());
	ASSERT_TRUE(user()->add_to_spot(carried.get(), 3, true));
	EXPECT_TRUE(can_perform(user(), cls, ranged, note)) << note.message_id;
}

TEST_F(Skill_execution, AHealRaisesToTheMaximumAndLogsWhatWasGained) {
	Class_skill heal = use_of(0, 0, 1);
	heal.amount = 255;
	w.follower(1).set_property_value(Actor::health, 5);
	w.follower(2).set_property_value(Actor::health, 18);
	std::string out;
	ASSERT_TRUE(perform(heal, &out));
	EXPECT_EQ(w.follower(1).property_value(Actor::health), 20);
	EXPECT_EQ(w.follower(2).property_value(Actor::health), 20);
	// Follower 1 gains 15 and follower 2 gains 2, which makes 17. The amount of 255 is not what
	// gets logged, since the gain stops at the maximum of 20.
	EXPECT_EQ(out, "Friend Class: f1 uses skill 99 on 2 targets (+17 health)\n");
	EXPECT_EQ(skill_wait_seconds(1, 99), 30);
	EXPECT_EQ(shared_wait_seconds(1), 5);

	// Now nobody needs it: refused by the target rules, no cooldown, no log.
	clear_class_state();
	// The first heal filled both followers, so the same skill now finds nobody to heal.
	ASSERT_FALSE(perform(heal, &out));
	EXPECT_EQ(note.message_id, 6025);
	EXPECT_TRUE(out.empty());
	EXPECT_EQ(skill_wait_seconds(1, 99), 0);
	EXPECT_EQ(shared_wait_seconds(1), 0);
	Class_skill wounded = use_of(0, 0, 2);
	// Target kind 2 goes by the chosen target, so the refusal names f2, who is at full health.
	skill_target = w.follower(2).shared_from_this();
	ASSERT_FALSE(perform(wounded, &out));
	EXPECT_EQ(note.message_id, 6024);
	EXPECT_EQ(note.arguments, std::vector<std::string>{"f2"});
}

TEST_F(Skill_execution, TwoSkillsWithinFiveSecondsMeetTheSharedWait) {
	Class_skill first = use_of(6, 2, 0);
	first.amount = 3;
	first.duration_ms = 10000;
	Class_skill second = first;
	// A different id keeps the first skill's own 30 s cooldown out of the way; the shared wait
	// alone can refuse it. After 4000 ms 1 s is left, and at exactly 5000 ms the skill is free.
	second.id = 98;
	ASSERT_TRUE(perform(first));
	clock.advance(4000);
	EXPECT_FALSE(perform(second));
	EXPECT_EQ(note.message_id, 6022);
	clock.advance(1000);
	EXPECT_TRUE(perform(second));
}

TEST_F(Skill_execution, EffectsLeaveTheirStateAndTotals) {
	struct Case {
		int effect;
		int purpose;
		int kind;
		std::string tail;  // of the log line
		std::function<void(Skill_execution&)> check;
	};
	const std::vector<Case> cases = {
	    {1, 1, 1, " on 1 target\n", [](Skill_execution& t) {
		     EXPECT_FALSE(t.w.follower(2).get_flag(8));
		     EXPECT_FALSE(t.w.follower(2).get_flag(7));
	     }},
	    {2, 2, 0, " on 1 target\n", [](Skill_execution& t) { EXPECT_TRUE(t.user()->get_flag(9)); }},
	    {5, 2, 0, " on 1 target\n", [](Skill_execution& t) {
		     // The bonus of 4 on stat 0 lifts the maximum from 20 to 24, and health rises with it.
		     EXPECT_EQ(stat_bonus(t.user(), 0), 4);
		     EXPECT_EQ(stat_bonus(t.user(), 4), 4);
		     EXPECT_EQ(t.user()->property_value(Actor::health), 24) << "up to the raised maximum";
	     }},
	    {6, 2, 1, " on 3 targets\n", [](Skill_execution& t) {
		     EXPECT_EQ(stat_bonus(&t.w.avatar(), 1001), 4);
		     EXPECT_EQ(stat_bonus(&t.w.follower(2), 1001), 4);
	     }},
	    {7, 3, 4, " on 1 target\n", [](Skill_execution& t) { EXPECT_EQ(stat_bonus(t.foe.get(), 1002), 4); }},
	    {8, 5, 0, " on 1 target\n", [](Skill_execution& t) {
		     // An ASSERT inside the lambda leaves just the lambda, which is enough to protect the
		     // indexing that follows.
		     ASSERT_EQ(stat_bonuses.size(), 1u);
		     EXPECT_EQ(stat_bonuses[0].kind, 1004);
		     EXPECT_EQ(stat_bonuses[0].tag, 99);
	     }},
	    {13, 4, 4, " on 1 target\n", [](Skill_execution& t) {
		     ASSERT_EQ(taunts.size(), 1u);
		     EXPECT_EQ(t.foe->get_target(), t.user());
		     EXPECT_EQ(taunts[0].expiry, class_clock() + 6000);
	     }},
	    {16, 3, 0, " on 1 target\n", [](Skill_execution&) {
		     EXPECT_EQ(delayed_actions.size(), 6u) << "ticks at 1 to 6 s";
		     ASSERT_EQ(range_rings.size(), 1u) << "the ground, and no ring";
		     // A centre of -1 marks a ring that goes with the user; a real coordinate shows this
		     // one is fixed to the ground.
		     EXPECT_NE(range_rings[0].centre.x, -1);
	     }},
	    {17, 2, 0, " on 1 target\n", [](Skill_execution&) { EXPECT_TRUE(delayed_actions.empty()); }},
	};
	for (const Case& c : cases) {
		// Set for the first row, where effect 1 must clear both flags; the other rows do not look
		// at them.
		w.follower(2).set_flag(8);
		w.follower(2).set_flag(7);
		Class_skill s = use_of(c.effect, c.purpose, c.kind, 8);
		// One set of values serves all rows: 4 is the size of a bonus, 9 the flag that effect 2
		// sets, and 6000 ms gives the taunt's expiry and the six ground ticks.
		s.amount = 4;
		s.flag = 9;
		s.duration_ms = 6000;
		s.shows_range = true;
		std::string out;
		ASSERT_TRUE(perform(s, &out)) << c.effect << " refused with " << note.message_id;
		EXPECT_EQ(out, "Friend Class: f1 uses skill 99" + c.tail) << c.effect;
		c.check(*this);
		if (c.effect != 16) {
			EXPECT_EQ(range_rings.size(), 1u) << c.effect << ": the ring round the user";
		}
		TearDown();
		SetUp();
	}
}

TEST_F(Skill_execution, GroundAndBlastSchedules) {
	struct Case {
		int effect;
		// Ground effects tick at each full second up to and including the duration, so 999 ms
		// gives none. A blast delay counts from the landing at 600 ms: 600 + 2500 is 3100, with
		// further actions 1000 and 2000 ms after landing.
		int duration_ms;
		int blast_delay_ms;
		std::vector<uint32_t> due;  // from now
	};
	// The foe stands 5 tiles from the user: a flight of 5 x 60 + 300 ms.
	const std::vector<Case> cases = {
	    {16, 5000, 0, {1000, 2000, 3000, 4000, 5000}},
	    {16, 999, 0, {}},
	    {9, 0, 0, {600}},
	    {9, 0, 2500, {1600, 2600, 3100}},
	    {10, 0, 0, {600}},
	    {11, 2000, 0, {1000, 2000}},
	};
	for (const Case& c : cases) {
		Class_skill s = use_of(c.effect, c.effect == 11 ? 0 : 3, c.effect == 11 ? 1 : 4, 12);
		s.duration_ms = c.duration_ms;
		s.blast_delay_ms = c.blast_delay_ms;
		if (c.effect == 11) {
			// Effect 11 is used here as a heal on the party, and a heal with nobody hurt would be
			// refused.
			w.follower(2).set_property_value(Actor::health, 3);
		}
		ASSERT_TRUE(perform(s)) << c.effect << " refused with " << note.message_id;
		std::vector<uint32_t> due;
		for (const Delayed_action& a : delayed_actions) {
			// The clock does not move between the use and this line, so the difference is exactly
			// the delay the skill asked for.
			due.push_back(a.due - class_clock());
		}
		EXPECT_EQ(due, c.due) << c.effect << " " << c.duration_ms;
		if (c.effect == 16 || c.effect == 11) {
			// This groups as (effect 16 or at least 1000 ms) ? 1 : 0, so the 999 ms ground leaves
			// a ring although it schedules no tick.
			EXPECT_EQ(range_rings.size(), c.effect == 16 || c.duration_ms >= 1000 ? 1u : 0u);
		}
		TearDown();
		SetUp();
	}
}

TEST_F(Skill_execution, RefusalsByPurposeWhenNoTargetIsLeft) {
	// With its alignment neutral the foe no longer counts as an enemy, even when it is chosen as
	// the target.
	foe->set_alignment(Actor::neutral);
	struct Case {
		int purpose;
		int kind;
		int range;
		bool chosen;
		int id;
	};
	for (const Case& c : std::vector<Case>{{1, 1, 0, false, 6026},
	                                       {3, 4, 8, false, 6029},
	                                       {4, 3, 8, true, 6028},
	                                       {3, 3, 2, true, 6027},
	                                       {2, 3, 8, false, 6030}}) {
		skill_target.reset();
		if (c.chosen) {
			skill_target = foe->shared_from_this();
		}
		Class_skill s = use_of(c.purpose == 1 ? 1 : 2, c.purpose, c.kind, c.range);
		EXPECT_FALSE(perform(s)) << c.purpose;
		EXPECT_EQ(note.message_id, c.id) << c.purpose;
		// No refusal may start a cooldown, which is also why this loop needs no reset between its
		// rows.
		EXPECT_TRUE(skill_cooldowns.empty());
	}
	EXPECT_EQ(note.message_id, 6030);
}

TEST_F(Skill_execution, StrikesWithoutAWeaponAreRefusedYetKeepTheirSelfBonuses) {
	struct Case {
		int range;
		bool charge;
		int id;
	};
	for (const Case& c : std::vector<Case>{{1, false, 6031}, {12, false, 6032}, {6, true, 6031}}) {
		// Without this the bonus kept from the previous row would add up, and the check for 6
		// below would see 12.
		clear_class_state();
		const Tile_pos at = c.range == 1 ? user()->get_tile_pos() : w.grid.mark('f');
		// For range 1 the foe goes next to the user; otherwise it goes one tile past its mark, 6
		// tiles from the user, which is just within the charge's range of 6.
		foe->move(at.x + 1, at.y, at.z);
		Class_skill s = use_of(4, 3, 4, c.range);
		s.amount = 6;
		s.duration_ms = 3000;
		s.charge = c.charge;
		std::string out;
		EXPECT_FALSE(perform(s, &out)) << c.range;
		EXPECT_EQ(note.message_id, c.id) << c.range;
		EXPECT_TRUE(out.empty());
		// The bonus goes on before the missing weapon stops the strike, and the refusal does not
		// take it back.
		EXPECT_EQ(stat_bonus(user(), 0), 6) << "the self bonus stays";
		EXPECT_EQ(skill_wait_seconds(1, 99), 0);
	}
	// Turned on the user below, the guard has nobody else to protect: the note names f1 and no
	// guard entry is made.
	Class_skill guard = use_of(15, 2, 6, 6);
	guard.purpose = 2;
	guard.target_kind = 0;
	EXPECT_FALSE(perform(guard));
	EXPECT_EQ(note.message_id, 6036);
	EXPECT_EQ(note.arguments, std::vector<std::string>{"f1"});
	EXPECT_TRUE(guards.empty());
}

TEST_F(Skill_execution, AUseIsToldToTheGuestsOnlyWhileConnected) {
	Friend_session& session = friend_session();
	session.reset();
	session.set_role(1);
	Class_skill flag = use_of(2, 2, 0);
	flag.flag = 9;
	ASSERT_FALSE(session.connected());
	ASSERT_TRUE(perform(flag));
	// Drops the cooldown left by the unconnected use, which would otherwise refuse the next one.
	clear_class_state();
	{
		// The links live in a block of their own, so they are gone before the session is reset at
		// the end.
		ts::Friend_wire_link guest(session, 1);
		ts::Friend_wire_link other(session, 2);
		ASSERT_TRUE(perform(flag));
		for (ts::Friend_wire_link* link : {&guest, &other}) {
			const std::vector<ts::Wire_record> got = link->take_type(friend_record::blob_header);
			ASSERT_EQ(got.size(), 1u) << "to every guest";
			EXPECT_EQ(got[0].word2, 33);
			// NPC 1 and skill 99, two bytes each with the low byte first.
			EXPECT_EQ(got[0].payload, (std::vector<uint8_t>{1, 0, 99, 0}));
		}
		EXPECT_FALSE(perform(flag)) << "cooling down";
		EXPECT_TRUE(guest.take().empty()) << "a refusal tells nobody";
	}
	session.reset();
}

TEST_F(Skill_execution, TheSkillUsedBlobCarriesNPCAndSkillLowBytesFirst) {
	EXPECT_EQ(skill_used_payload(10, 72), (std::vector<uint8_t>{0x0A, 0x00, 0x48, 0x00}));
	// 300 is 0x012C and 513 is 0x0201; values above 255 show that both bytes are written and in
	// which order.
	EXPECT_EQ(skill_used_payload(300, 513), (std::vector<uint8_t>{0x2C, 0x01, 0x01, 0x02}));
}

} // namespace
