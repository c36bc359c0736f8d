// The player steering companions, the actors guests steer, the chunks the
// Avatar leaves behind, gliding actors, the NPC table and teleporting.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "objs/field_object.h"
#include "objs/ireg_game_object.h"
#include "game/effects.h"
#include "shapes/message_table.h"
#include "support/object_rules.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include "files/ticks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = world_shape;

namespace {
// A step glide as from the tile west of where the actor stands.
void step_glide(Actor& actor) {
	// The actor already stands on the tile it glides to, so only the start is worked out: from x
	// 300 the glide begins at x 299. Beginning a glide also registers the actor with the window,
	// as the count of three in the gliding test relies on.
	const Tile_pos t = actor.get_tile_pos();
	actor.begin_step_glide(Tile_pos(t.x - 1, t.y, t.z), 0, 0);
}

// The text the window centred on the screen last (empty for none).
std::string centred_text(Game_window& g) {
	// Tests centre one text after another without clearing in between, so the front of the list
	// has to be the newest text.
	const auto& texts = g.get_effects()->get_texts();
	return texts.empty() ? std::string() : texts.front()->get_text();
}

// The actor the player steers: the controlled companion, else the Avatar.
Actor* steered(Game_window& g) {
	// The window gives null while no companion is steered. That case means the Avatar, so the
	// tests can compare one pointer in both states.
	Actor* actor = g.get_controlled_actor();
	return actor != nullptr ? actor : g.get_main_actor();
}

constexpr int in_party = Ireg_game_object::in_party;

// The world the party tests start from: the Avatar as NPC 0 and three followers as NPCs 1 to 3. A
// companion's number is one more than its index in members, so NPC 2 is members[1].
class Party : public testing::Test {
protected:
	Party() {
		avatar = rules.make_avatar();
		avatar->set_property_value(Actor::health, 10);
		avatar->move(100, 100, 0);
		// Counting starts at 1 because number 0 is the Avatar's. The companions end up on tiles
		// (101,102) to (103,102), next to the Avatar at (100,100).
		for (int n = 1; n <= 3; ++n) {
			auto member = rules.make_npc(n, names[n - 1]);
			member->set_flag(in_party);
			member->set_flag(28); // met: clicks show the name
			member->set_property_value(Actor::health, 10);
			// The control and guest tests expect this schedule to be remembered and given back, so
			// changing it here changes their expected values.
			member->set_schedule_type(Actor::follow_avatar_schedule);
			member->move(100 + n, 102, 0);
			members.push_back(member);
		}
		// The order of these numbers is the roster order in which toggling looks for an eligible
		// companion.
		gwin().set_party_numbers({1, 2, 3});
		gwin().set_camera_actor(avatar.get());
	}
	Game_window& gwin() { return rules.window(); }
	// Runs the call with standard output captured; gives what it printed.
	template <class F>
	std::string printed(F&& call) {
		// GoogleTest allows one capture of standard output at a time, so calls to this helper must
		// not nest. A failing expectation inside the call still fails the test, but its message
		// ends up in the returned text. An ASSERT in the lambda leaves only the lambda, not the
		// test.
		testing::internal::CaptureStdout();
		call();
		return testing::internal::GetCapturedStdout();
	}

	const char* names[3] = {"Iolo", "Shamino", "Dupre"};
	// Declared before the shared pointers below and so destroyed after them: the fixture lets go
	// of its actors while the window still exists.
	Rules_world rules;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Actor>> members;
};
} // namespace

// The override lifts some checks only: a sleeping companion can then be taken, but a dead one or a
// negative number is still refused.
TEST_F(Party, TakingControlChecksTheCompanion) {
	struct Case {
		const char* what;
		int npc;
		int flag; // set on the companion first; -1 none
		bool override_checks;
		bool taken;
	};
	// Rows with a number outside 1 to 3 must keep flag -1, since a flag is set through members[npc
	// - 1] and would index outside the vector.
	const Case cases[] = {
	    {"a party member", 1, -1, false, true},
	    {"the Avatar", 0, -1, false, false},
	    {"beyond the table", 9, -1, false, false},
	    {"negative", -1, -1, true, false},
	    {"asleep", 2, Ireg_game_object::asleep, false, false},
	    {"asleep, overridden", 2, Ireg_game_object::asleep, true, true},
	    {"paralysed", 2, Ireg_game_object::paralyzed, false, false},
	    {"dead, overridden", 3, Ireg_game_object::dead, true, false},
	};
	for (const Case& c : cases) {
		if (c.flag >= 0) {
			members[static_cast<size_t>(c.npc - 1)]->set_flag(c.flag);
		}
		std::string out;
		bool taken = false;
		out = printed([&] { taken = gwin().control_companion(c.npc, c.override_checks); });
		EXPECT_EQ(taken, c.taken) << c.what;
		if (c.taken) {
			// Looked up only for rows that succeed, because the refused rows include numbers with
			// no table entry, such as 9 and -1.
			Actor* companion = gwin().npc_by_number(c.npc);
			EXPECT_EQ(steered(gwin()), companion) << c.what;
			EXPECT_EQ(gwin().get_camera_actor(), companion) << c.what;
			// A steered companion is put on the wait schedule, and its former one is kept in the
			// window until control is given back.
			EXPECT_EQ(companion->get_schedule_type(), Actor::wait_schedule) << c.what;
			EXPECT_EQ(gwin().get_saved_schedule(), Actor::follow_avatar_schedule) << c.what;
			EXPECT_EQ(gwin().companion_override(), c.override_checks) << c.what;
			EXPECT_EQ(out, "Friend Mode: controlling " + companion->display_name() + "\n") << c.what;
			// Gives control back before the next row. Otherwise the refused rows, which expect the
			// Avatar to be steered, would still find the companion from the row before.
			printed([&] { gwin().control_avatar_again(); });
		} else {
			// A refusal leaves the Avatar steered and prints nothing at all.
			EXPECT_EQ(steered(gwin()), avatar.get()) << c.what;
			EXPECT_EQ(out, "") << c.what;
		}
		// NPC 2 is used by several rows, so a sleep flag left over would spoil the paralysed row
		// that follows.
		if (c.flag >= 0) {
			members[static_cast<size_t>(c.npc - 1)]->clear_flag(c.flag);
		}
	}
}

// What the companion goes back to depends on both switches: in combat it joins the fight, unless
// it was taken with the override, in which case it gets its saved schedule even in combat.
TEST_F(Party, GivingControlBackRestoresTheSchedule) {
	struct Case {
		bool combat;
		bool override_checks;
		int schedule_after;
	};
	const Case cases[] = {{false, false, Actor::follow_avatar_schedule},
	                      {true, false, Actor::combat_schedule},
	                      {true, true, Actor::follow_avatar_schedule}};
	for (const Case& c : cases) {
		gwin().set_in_combat(c.combat);
		printed([&] { ASSERT_TRUE(gwin().control_companion(1, c.override_checks)); });
		// Set while the companion is steered, so that the check below shows the hold being
		// released together with control.
		gwin().set_usecode_hold(true);
		std::string out = printed([&] { EXPECT_TRUE(gwin().control_avatar_again()); });
		EXPECT_EQ(out, "Friend Mode: controlling the Avatar\n");
		EXPECT_EQ(members[0]->get_schedule_type(), c.schedule_after) << c.combat << c.override_checks;
		EXPECT_FALSE(gwin().usecode_hold());
		EXPECT_FALSE(gwin().companion_override());
		// -1 stands for no saved schedule.
		EXPECT_EQ(gwin().get_saved_schedule(), -1);
		EXPECT_EQ(gwin().get_camera_actor(), avatar.get());
		// The second row leaves the companion on the combat schedule. Without this line the third
		// would save that one and could not give back following.
		members[0]->set_schedule_type(Actor::follow_avatar_schedule);
		// Nothing to give back a second time.
		out = printed([&] { EXPECT_FALSE(gwin().control_avatar_again()); });
		EXPECT_EQ(out, "");
	}
	gwin().set_in_combat(false);
}

TEST_F(Party, SecondCompanionGivesTheFirstBackAndToggleWalksTheRoster) {
	// Loitering differs from the fixture's following, so getting it back proves that the
	// companion's own schedule was saved and not a fixed default.
	members[0]->set_schedule_type(Actor::loiter_schedule);
	printed([&] { gwin().control_companion(1, false); });
	// Control is not given back first: taking the second companion has to release the first by
	// itself and restore its schedule.
	printed([&] { gwin().control_companion(2, false); });
	EXPECT_EQ(members[0]->get_schedule_type(), Actor::loiter_schedule);
	EXPECT_EQ(steered(gwin()), members[1].get());
	// While a companion is steered the toggle returns to the Avatar; it looks through the roster
	// only when the Avatar is steered.
	printed([&] { EXPECT_TRUE(gwin().toggle_companion_control()); });
	EXPECT_EQ(steered(gwin()), avatar.get());
	// The first eligible member in roster order: 1 sleeps, so 2.
	members[0]->set_flag(Ireg_game_object::asleep);
	printed([&] { EXPECT_TRUE(gwin().toggle_companion_control()); });
	EXPECT_EQ(steered(gwin()), members[1].get());
	// Back to the Avatar first, so that the toggle after the loop has to search and finds everyone
	// asleep.
	printed([&] { gwin().toggle_companion_control(); });
	for (auto& m : members) {
		m->set_flag(Ireg_game_object::asleep);
	}
	const std::string out = printed([&] { EXPECT_FALSE(gwin().toggle_companion_control()); });
	EXPECT_EQ(out, "Friend Mode: no eligible party companion\n");
}

// Control taken normally is lost when either the Avatar or the companion is held, or when the
// companion sleeps or leaves. Control taken with the override, the rows called assigned, is lost
// only to death or leaving the party.
TEST_F(Party, DroppingControlWhenTheCompanionCannotBeSteered) {
	struct Case {
		const char* what;
		bool override_checks;
		Actor* target; // gets the flag
		int flag;
		bool clear_instead; // the flag is cleared rather than set
		bool dropped;
	};
	Actor* a = avatar.get();
	Actor* c = members[0].get();
	// Membership is a flag that is normally set, so leaving the party is the one condition made by
	// clearing a flag; the other rows set theirs.
	const Case cases[] = {
	    {"nothing wrong", false, c, -1, false, false},
	    {"Avatar held", false, a, 16, false, true},
	    {"companion held", false, c, 22, false, true},
	    {"companion asleep", false, c, Ireg_game_object::asleep, false, true},
	    {"left the party", false, c, in_party, true, true},
	    {"assigned, Avatar held", true, a, 16, false, false},
	    {"assigned, asleep", true, c, Ireg_game_object::asleep, false, false},
	    {"assigned, dead", true, c, Ireg_game_object::dead, false, true},
	    {"assigned, left the party", true, c, in_party, true, true},
	};
	for (const Case& k : cases) {
		printed([&] { ASSERT_TRUE(gwin().control_companion(1, k.override_checks)); });
		if (k.flag >= 0) {
			k.clear_instead ? k.target->clear_flag(k.flag) : k.target->set_flag(k.flag);
		}
		// Setting a flag does not end control by itself in these rows; the window decides when
		// this call is made.
		printed([&] { gwin().drop_control_if_disabled(); });
		EXPECT_EQ(steered(gwin()) == avatar.get(), k.dropped) << k.what;
		// Undoes the row's change in the opposite direction, so that the companion is awake, alive
		// and in the party when the next row takes control.
		if (k.flag >= 0) {
			k.clear_instead ? k.target->set_flag(k.flag) : k.target->clear_flag(k.flag);
		}
		// Ends control in the rows where it was kept. Where it was already dropped the call has
		// nothing to do.
		printed([&] { gwin().control_avatar_again(); });
	}
}

TEST_F(Party, GuestActorsAreReservedOnceAndGivenBack) {
	struct Case {
		int schedule;
		bool combat;
		int given_back;
	};
	// Loitering and waiting are not given back: the companion follows the Avatar instead. Another
	// schedule, such as 14, comes back unchanged, unless there is combat at the moment of release.
	const Case cases[] = {{Actor::loiter_schedule, false, Actor::follow_avatar_schedule},
	                      {Actor::wait_schedule, false, Actor::follow_avatar_schedule},
	                      {14, false, 14},
	                      {14, true, Actor::combat_schedule}};
	for (const Case& c : cases) {
		members[1]->set_schedule_type(c.schedule);
		std::string out = printed([&] { EXPECT_TRUE(gwin().reserve_guest_actor(2)); });
		EXPECT_EQ(out, "Friend Mode: reserved " + members[1]->get_name() + " for remote control\n");
		EXPECT_EQ(members[1]->get_schedule_type(), Actor::wait_schedule);
		EXPECT_TRUE(gwin().is_guest_actor(members[1].get()));
		// A second reservation of the same actor is refused silently, and the list of guests stays
		// at one entry.
		out = printed([&] { EXPECT_FALSE(gwin().reserve_guest_actor(2)); });
		EXPECT_EQ(out, "");
		EXPECT_FALSE(gwin().reserve_guest_actor(0)) << "the Avatar";
		gwin().release_guest_actor(3); // not reserved: nothing
		EXPECT_EQ(gwin().get_guest_actors().size(), 1u);
		// Combat starts after the reservation, so the fourth row shows that release looks at the
		// current state: 14 was remembered, yet the combat schedule is given.
		gwin().set_in_combat(c.combat);
		gwin().release_guest_actor(2);
		gwin().set_in_combat(false);
		EXPECT_EQ(members[1]->get_schedule_type(), c.given_back) << c.schedule << c.combat;
		EXPECT_TRUE(gwin().get_guest_actors().empty());
	}
}

// A waiting companion stays behind, unless it waits because a guest steers it. A sleeping one
// comes only when the caller asks for disabled members too.
TEST_F(Party, TeleportTakesThoseWhoMayCome) {
	struct Case {
		const char* what;
		int schedule;
		bool reserved;
		bool asleep;
		bool also_disabled;
		bool comes;
	};
	const Case cases[] = {
	    {"following", Actor::follow_avatar_schedule, false, false, false, true},
	    {"waiting", Actor::wait_schedule, false, false, false, false},
	    {"waiting, a guest's", Actor::wait_schedule, true, false, false, true},
	    {"asleep", Actor::follow_avatar_schedule, false, true, false, false},
	    {"asleep, also disabled", Actor::follow_avatar_schedule, false, true, true, true},
	};
	int round = 0;
	for (const Case& c : cases) {
		Actor* m = members[0].get();
		m->set_schedule_type(c.schedule);
		if (c.asleep) {
			m->set_flag(Ireg_game_object::asleep);
		}
		if (c.reserved) {
			// Reserving puts the companion on the wait schedule, so this row differs from plain
			// waiting only by its place among the guests.
			printed([&] { gwin().reserve_guest_actor(1); });
		}
		const Tile_pos before = m->get_tile_pos();
		// Each round goes 40 tiles further east: 600, 640, 680 and so on. A companion left within
		// 8 tiles of one destination is at least 32 from the next, so staying behind cannot pass
		// for arriving.
		const Tile_pos dest(600 + 40 * round, 600, 0);
		gwin().teleport_party(dest, true, -1, c.also_disabled);
		EXPECT_EQ(avatar->get_tile_pos(), dest) << c.what;
		const Tile_pos after = m->get_tile_pos();
		if (c.comes) {
			// Companions are placed around the destination rather than on it, so 8 tiles are
			// allowed.
			EXPECT_LE(after.distance_2d(dest), 8) << c.what;
		} else {
			EXPECT_EQ(after, before) << c.what;
		}
		m->clear_flag(Ireg_game_object::asleep);
		// Harmless in the rows without a guest. The schedule given back here does not matter, as
		// each row sets its own.
		gwin().release_guest_actor(1);
		++round;
	}
}

TEST_F(Party, NpcTableHandsOutFreeNumbers) {
	Game_window& g = gwin();
	// 0-3 taken: the next is the end of the table.
	EXPECT_EQ(g.find_unused_npc_number(), 4);
	members[1]->set_unused(true);
	EXPECT_EQ(g.find_unused_npc_number(), 2);
	members[1]->set_unused(false);
	// Grown to 355 entries: 355 is free. To 356: placeholders fill 356-359.
	rules.make_npc(354);
	// The count is one more than the highest number, and that first number past the end is the one
	// offered.
	EXPECT_EQ(g.get_num_npcs(), 355);
	EXPECT_EQ(g.find_unused_npc_number(), 355);
	rules.make_npc(355);
	// Asking for a number can itself grow the table. With 356 entries the call fills 356 to 359
	// with placeholders and offers 360, so the count checked next has to be read after it.
	EXPECT_EQ(g.find_unused_npc_number(), 360);
	EXPECT_EQ(g.get_num_npcs(), 360);
	for (int n = 356; n <= 359; ++n) {
		Actor* placeholder = g.npc_by_number(n);
		ASSERT_NE(placeholder, nullptr);
		// Placeholders are real actors marked unused, so code that walks the table meets no null
		// there.
		EXPECT_TRUE(placeholder->is_unused());
		EXPECT_EQ(placeholder->get_schedule_type(), Actor::wait_schedule);
	}
	// An unused entry among the kept numbers is never handed out.
	EXPECT_EQ(g.find_unused_npc_number(), 360);
	// An unused entry below the end is replaced in place.
	members[2]->set_unused(true);
	// The new actor carries number 3 before it is stored, matching the entry it takes over. The
	// store works only because the old NPC 3 was marked unused; replacing a live one is fatal.
	auto fresh = Game_object::create<Actor>(ws::person, 0);
	fresh->set_npc_num(3);
	g.set_npc(fresh.get(), 3);
	EXPECT_EQ(g.npc_by_number(3), fresh.get());
}

// Each death check runs its call in a child process, so the table here stays intact for the next
// one. The second argument is matched against what the child prints to standard error.
TEST_F(Party, NpcTableRefusesBrokenStoresInEveryBuild) {
	auto stray = Game_object::create<Actor>(ws::person, 0);
	stray->set_npc_num(-1);
	EXPECT_DEATH(gwin().set_npc(stray.get(), -1), "num >= 0");
	stray->set_npc_num(50);
	// The table holds 0 to 3, so number 4 would extend it, while 50 would leave a gap.
	EXPECT_DEATH(gwin().set_npc(stray.get(), 50), "num <= ");
	stray->set_npc_num(2);
	EXPECT_DEATH(gwin().set_npc(stray.get(), 2), "is_unused");
}

namespace {
// A hatched egg in every chunk of the 7 x 7 block around a chunk; the set of
// chunks whose egg was reset.
class Tidy : public Party {
protected:
	// Puts 49 eggs round the given chunk, wrapping at the edges of the 192 x 192 chunk world.
	// Adding 192 before the remainder keeps it from going negative: chunk 0 with dx -3 gives 189.
	void lay_eggs(int cx, int cy) {
		for (int dy = -3; dy <= 3; ++dy) {
			for (int dx = -3; dx <= 3; ++dx) {
				const int x = (cx + dx + 192) % 192;
				const int y = (cy + dy + 192) % 192;
				auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, 0x10u | 1u, 100, 0, 0);
				// A chunk is 16 tiles wide, so the egg for chunk 10 stands at tile 162, inside the
				// chunk and not on its border.
				egg->move(x * 16 + 2, y * 16 + 2, 0);
				// Starting hatched makes a reset visible: an egg found unhatched later had its
				// chunk tidied.
				egg->set_hatched(true);
				eggs[{x, y}] = egg;
			}
		}
	}
	std::set<std::pair<int, int>> reset_chunks() const {
		std::set<std::pair<int, int>> reset;
		for (const auto& [where, egg] : eggs) {
			if (!egg->is_hatched()) {
				reset.insert(where);
			}
		}
		return reset;
	}
	World_chunk* chunk(int cx, int cy) { return gwin().get_map()->get_chunk(cx, cy); }
	std::map<std::pair<int, int>, std::shared_ptr<Egg_object>> eggs;
};
} // namespace

// The area kept reaches 3 chunks to each side. Going from 10 to 11 turns columns 7 to 13 into 8 to
// 14, so only column 7 is left. From 191 to 0 the column left is 188, and from 0 to 191 it is 3.
TEST_F(Tidy, MovingOneChunkResetsOnlyTheFarColumn) {
	struct Case {
		int old_cx;
		int new_cx;
		int far_cx;
	};
	// Across the seam, 191 to 0 is one chunk too.
	const Case cases[] = {{10, 11, 7}, {191, 0, 188}, {0, 191, 3}};
	for (const Case& c : cases) {
		// Forgets the eggs of the row before; those already reset would otherwise be counted in
		// this row's result.
		eggs.clear();
		lay_eggs(c.old_cx, 40);
		printed([&] { gwin().tidy_chunks_after_move(chunk(c.old_cx, 40), chunk(c.new_cx, 40)); });
		std::set<std::pair<int, int>> expected;
		for (int cy = 37; cy <= 43; ++cy) {
			expected.insert({c.far_cx, cy});
		}
		EXPECT_EQ(reset_chunks(), expected) << c.old_cx << " to " << c.new_cx;
		// With no guest in the world nothing is put off.
		EXPECT_TRUE(gwin().get_pending_chunk_cleanups().empty());
	}
}

TEST_F(Tidy, ChunksNearAGuestWaitUntilNobodyIsNear) {
	gwin().get_map()->read_superchunk(0);
	lay_eggs(10, 10);
	// The guest stands two chunks west of the far column.
	members[1]->move(5 * 16 + 8, 10 * 16 + 8, 0);
	printed([&] { ASSERT_TRUE(gwin().reserve_guest_actor(2)); });
	std::string out = printed([&] { gwin().tidy_chunks_after_move(chunk(10, 10), chunk(11, 10)); });
	EXPECT_TRUE(reset_chunks().empty());
	ASSERT_EQ(gwin().get_pending_chunk_cleanups().size(), 7u);
	for (int cy = 7; cy <= 13; ++cy) {
		EXPECT_NE(out.find("Friend Mode: left chunk 7," + std::to_string(cy) + " as is (a guest is near)\n"),
		          std::string::npos)
		    << out;
	}
	// Passing again queues and reports nothing new.
	out = printed([&] { gwin().tidy_chunks_after_move(chunk(10, 10), chunk(11, 10)); });
	EXPECT_EQ(out.find("left chunk"), std::string::npos) << out;
	// Still seven, not fourteen: a chunk is queued once, however often the Avatar passes.
	EXPECT_EQ(gwin().get_pending_chunk_cleanups().size(), 7u);
	// The guest walks away; the Avatar is far: each chunk is cleaned once.
	members[1]->move(60 * 16, 60 * 16, 0);
	// The Avatar starts at tile (100,100), which is chunk (6,6) and next to the column. It has to
	// leave as well, or its own nearness would hold chunks back.
	avatar->move(100 * 16, 100 * 16, 0);
	out = printed([&] { gwin().run_pending_chunk_cleanups(); });
	EXPECT_TRUE(gwin().get_pending_chunk_cleanups().empty());
	std::set<std::pair<int, int>> column;
	for (int cy = 7; cy <= 13; ++cy) {
		column.insert({7, cy});
		EXPECT_NE(out.find("Friend Mode: cleaned up chunk 7," + std::to_string(cy) + " left while a guest was near\n"),
		          std::string::npos)
		    << out;
	}
	// The eggs of the other six columns stay hatched: the late cleanup touches just the queued
	// chunks.
	EXPECT_EQ(reset_chunks(), column);
}

TEST_F(Tidy, AvatarNearKeepsAQueuedChunk) {
	lay_eggs(10, 10);
	members[1]->move(5 * 16 + 8, 10 * 16 + 8, 0);
	printed([&] { gwin().reserve_guest_actor(2); });
	printed([&] { gwin().tidy_chunks_after_move(chunk(10, 10), chunk(11, 10)); });
	// With the guest gone, the Avatar alone is what keeps the chunks waiting.
	members[1]->move(60 * 16, 60 * 16, 0);
	avatar->move(8 * 16, 10 * 16, 0); // within 3 chunks of the whole column
	printed([&] { gwin().run_pending_chunk_cleanups(); });
	EXPECT_EQ(gwin().get_pending_chunk_cleanups().size(), 7u);
	EXPECT_TRUE(reset_chunks().empty());
}

TEST_F(Tidy, CameraBackToTheAvatarTidiesWhatTheViewLeft) {
	lay_eggs(20, 20);
	members[0]->move(20 * 16 + 4, 20 * 16 + 4, 0);
	avatar->move(21 * 16 + 4, 20 * 16 + 4, 0);
	gwin().set_camera_actor(members[0].get());
	printed([&] { gwin().set_camera_actor(avatar.get()); });
	// From chunk 20 the view covers columns 17 to 23, from 21 it covers 18 to 24. Column 17 is
	// left behind, and its seven eggs are reset.
	EXPECT_EQ(reset_chunks().size(), 7u);
	// Again in the same chunk: nothing more.
	for (auto& [where, egg] : eggs) {
		// Hatched again, so that a second tidying would show.
		egg->set_hatched(true);
	}
	printed([&] { gwin().set_camera_actor(avatar.get()); });
	EXPECT_TRUE(reset_chunks().empty());
}

TEST_F(Party, GlidingActorsHaveOneRecordUntilTheGlideEnds) {
	// Time stands still until advanced, so the glide begins at 1000 and its end can be hit
	// exactly.
	Ticks::Manual_clock clock(1000);
	Actor* m = members[0].get();
	step_glide(*m);
	// The glide has already registered the actor; adding it again must not make a second record.
	gwin().add_gliding_actor(m);
	EXPECT_EQ(gwin().count_gliding_actors(), 1u);
	gwin().clear_dirty();
	gwin().update_gliding_actors();
	EXPECT_EQ(gwin().count_gliding_actors(), 1u);
	// Advancing by exactly the glide's length is enough to end it; not one millisecond more is
	// needed.
	clock.advance(static_cast<uint64_t>(m->get_glide_ms()));
	gwin().update_gliding_actors();
	EXPECT_EQ(gwin().count_gliding_actors(), 0u);
	// An actor no shared pointer owns cannot be held.
	Actor loose(ws::person, 0);
	// The list asks the actor for a shared pointer to itself, which the standard library refuses
	// with this exception for an object on the stack.
	EXPECT_THROW(gwin().add_gliding_actor(&loose), std::bad_weak_ptr);
	// One gone, in no chunk, or on another map leaves the list.
	auto gone = Game_object::create<Actor>(ws::person, 0);
	gone->move(300, 300, 0);
	step_glide(*gone);
	auto elsewhere = rules.make_npc(7);
	elsewhere->move(300, 300, 0, 2);
	step_glide(*elsewhere);
	step_glide(*members[2]);
	EXPECT_EQ(gwin().count_gliding_actors(), 3u);
	gone->remove_self();
	// Drops the last pointer the test has to this actor. The one removed next stays alive through
	// the fixture and is merely in no chunk.
	gone.reset();
	members[2]->remove_self();
	// The clock has not moved since these glides began, so the records go because of where the
	// actors are and not because time ran out.
	gwin().update_gliding_actors();
	EXPECT_EQ(gwin().count_gliding_actors(), 0u);
}

TEST_F(Party, LocatingAnNpcCentresOnItOrSaysWhy) {
	Game_window& g = gwin();
	const auto text = [](int message) { return std::string(Message_table::message_text(static_cast<uint32_t>(message))); };
	// No NPC has this number, while NPC 5 below exists but was given no place; the two cases end
	// in different messages.
	g.locate_npc(99);
	EXPECT_EQ(centred_text(g), "NPC 99" + text(848));
	auto unplaced = rules.make_npc(5, "Spark");
	g.locate_npc(5);
	EXPECT_EQ(centred_text(g), "NPC 5" + text(849));
	members[0]->move(900, 700, 2);
	// A level far above the NPC, so that lowering it to the NPC's top can be seen.
	g.set_roof_lift(255);
	g.locate_npc(1);
	EXPECT_EQ(centred_text(g), "NPC 1: 'Iolo'.");
	// Tiles are 8 pixels wide, and half the view lies to the left of the NPC: a width of 320 gives
	// 40 tiles, so the view starts at 880.
	EXPECT_EQ(g.get_scrolltx(), 900 - g.get_game_width() / 8 / 2);
	EXPECT_EQ(g.get_scrollty(), 700 - g.get_game_height() / 8 / 2);
	// The person shape stands 4 lifts high: the roof goes down to 2 + 4 - 1.
	EXPECT_EQ(g.get_roof_lift(), 5);
	// Moving the view takes the camera actor's roof first, so a lower roof
	// set before does not survive the locator: the NPC's top is kept.
	g.set_roof_lift(3);
	g.locate_npc(1);
	EXPECT_EQ(g.get_roof_lift(), 5);
	// The NPC found is the editor's only selection.
	cheat.append_selected(members[1].get());
	g.locate_npc(1);
	ASSERT_EQ(cheat.selected.size(), 1u);
	EXPECT_EQ(cheat.first_selected(), members[0].get());
	// The cheat object is global, so a selection left here would reach later tests.
	cheat.clear_selected();
}

TEST_F(Party, ClickingShowsTheNameAndEditingSelects) {
	Game_window& g = gwin();
	members[0]->move(900, 700, 0);
	// Puts the NPC 20 tiles right of and 12 below the view's corner; its screen position is then
	// asked for to get a point that hits it.
	g.set_scroll(900 - 20, 700 - 12);
	int sx = 0;
	int sy = 0;
	g.object_screen_pos(members[0].get(), sx, sy);
	struct Case {
		bool editing;
		bool numbers;
		bool ctrl;
		const char* text;
		bool selected;
	};
	// The order matters: the third row selects the NPC, and the fourth needs it selected for Ctrl
	// to take it out.
	const Case cases[] = {
	    {false, false, false, "Iolo", false},
	    {false, true, false, "(1) Iolo", false},
	    {true, false, false, "Iolo", true},
	    {true, false, true, "Iolo", false}, // Ctrl takes it out of the selection again
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		cheat.map_edit_mode = c.editing;
		cheat.npc_numbers = c.numbers;
		// Removes the last text, since the same name from an earlier row could hide a click that
		// showed nothing.
		g.get_effects()->remove_texts();
		g.show_item_names_at(sx, sy, c.ctrl);
		EXPECT_EQ(centred_text(g), c.text);
		EXPECT_EQ(cheat.is_selected(members[0].get()), c.selected);
	}
	// Empty ground while editing with a roof level set: the flat's numbers.
	g.set_skip_lift(5);
	g.get_effects()->remove_texts();
	// 40 pixels up and to the left is 5 tiles away from the NPC, on bare ground.
	g.show_item_names_at(sx - 40, sy - 40, false);
	// Searching backwards from position 0 can match only at the start, so this asks whether the
	// text begins with the word.
	EXPECT_EQ(centred_text(g).rfind("Flat ", 0), 0u) << centred_text(g);
	EXPECT_TRUE(cheat.selected.empty());
	cheat.map_edit_mode = false;
	cheat.npc_numbers = false;
}

// A chunk left behind: its eggs may fire again (a running effect stops), and
// what is temporary goes, fields included; fields themselves are not reset.
TEST_F(Tidy, ALeftChunkResetsItsEggsAndDropsWhatIsTemporary) {
	auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, 0x10u | 1u, 100, 0, 0);
	egg->move(50 * 16 + 1, 40 * 16 + 1, 0);
	egg->set_hatched(true);
	auto temporary_egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, 0x10u | 1u, 100, 0, 0);
	temporary_egg->move(50 * 16 + 2, 40 * 16 + 1, 0);
	// Flag 18 marks an object as temporary.
	temporary_egg->set_flag(18);
	temporary_egg->set_hatched(true);
	// The fields use the same shape as the eggs, so shape alone cannot tell the two apart when the
	// chunk is reset.
	auto kept_field = Game_object::create<Field_object>(ws::egg, 0, 0, 0, 0, Egg_object::egg_field_base);
	kept_field->move(50 * 16 + 3, 40 * 16 + 1, 0);
	// Set hatched so that a reset, which fields must not get, would be noticed.
	kept_field->set_hatched(true);
	auto temporary_field = Game_object::create<Field_object>(ws::egg, 0, 0, 0, 0, Egg_object::egg_field_base);
	temporary_field->move(50 * 16 + 4, 40 * 16 + 1, 0);
	temporary_field->set_flag(18);
	auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
	stone->move(50 * 16 + 5, 40 * 16 + 5, 0);
	auto temporary_stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
	temporary_stone->move(50 * 16 + 6, 40 * 16 + 5, 0);
	temporary_stone->set_flag(18);

	// The test's shared pointers keep dropped objects alive, so they can still be asked for their
	// chunk; null means they have left the world.
	gwin().reset_left_chunk(gwin().get_map(), 50, 40);
	EXPECT_FALSE(egg->is_hatched());
	EXPECT_FALSE(temporary_egg->is_hatched());
	EXPECT_NE(temporary_egg->get_chunk(), nullptr) << "an egg is reset, not dropped";
	EXPECT_TRUE(kept_field->is_hatched()) << "a field is not reset";
	EXPECT_NE(kept_field->get_chunk(), nullptr);
	EXPECT_EQ(temporary_field->get_chunk(), nullptr);
	EXPECT_NE(stone->get_chunk(), nullptr);
	EXPECT_EQ(temporary_stone->get_chunk(), nullptr);
	// Outside the world nothing happens.
	gwin().reset_left_chunk(gwin().get_map(), 192, 40);
	// Valid chunk numbers run from 0 to 191. This call does not wrap 192 or -1 round the way
	// moving across the seam does.
	gwin().reset_left_chunk(gwin().get_map(), 50, -1);
}
