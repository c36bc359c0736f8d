// The guards the Avatar's crimes call, their witnesses, and the proximity
// watch that wakes sleepers near the party, on a hand-stepped clock.
#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_proximity.h"
#include "audio/audio.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/schedule.h"
#include "support/monster_fixtures.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using test_support::Monster_world;
namespace ms = test_support::monster_shape;
namespace ws = test_support::world_shape;

namespace {

// A schedule that notes how it ends and whether its fight has begun.
class Noting_schedule : public Schedule {
public:
	explicit Noting_schedule(Actor* n, bool battle = false) : Schedule(n), battle(battle) {}
	// Does nothing, so the NPC stays as the test placed it.
	void now_what() override {}
	void ending(int type) override { endings.push_back(type); }
	bool started_battle() const override { return battle; }
	std::vector<int> endings;
	bool battle;
};

// Gives the NPC ownership of the schedule and returns a plain pointer for reading the notes. The
// pointer is taken before the move, which leaves s empty, and is good only while the schedule
// exists.
Noting_schedule* give_schedule(Actor& npc, int type, bool battle = false) {
	auto s = std::make_unique<Noting_schedule>(&npc, battle);
	Noting_schedule* raw = s.get();
	npc.set_schedule(std::move(s));
	npc.set_schedule_type(type);
	return raw;
}

// The view at (100, 100), 320 x 200 pixels: 40 x 25 tiles, the watched area
// x 90-149 and y 90-134; the standard delay 100 ms.
struct Watch_world {
	explicit Watch_world(int game = BLACK_GATE) : w(game) {
		// Ten frames a second make the standard delay 1000 / 10 = 100 ms, the unit in which the
		// expected delays below are counted.
		gwin().set_fps(10);
		gwin().set_view_size(320, 200);
		gwin().set_scroll(100, 100);
		// The ambient music would draw on the forced rolls.
		gwin().get_tqueue()->remove(gwin().get_background_noise());
		w.monster(ws::person, {.intelligence = 10});
	}
	Game_window& gwin() { return w.window(); }
	Npc_proximity_handler& handler() { return *gwin().get_proximity(); }
	std::vector<Actor*> watched() {
		std::vector<Actor*> out;
		gwin().collect_nearby_npcs(out);
		return out;
	}
	// Milliseconds from the clock's present time to the watch's next entry, so it has to be read
	// before the clock is moved again.
	int due_in() { return gwin().get_tqueue()->get_remaining(&handler(), clock.now()); }
	// Runs the watch's entries due by then.
	void run_until(uint64_t t) {
		// The clock moves first, so that entries queued again during the run are timed from t and
		// not from the old time.
		clock.set(t);
		gwin().get_tqueue()->activate(t);
	}
	// Declared before the world, so it is built first and destroyed last: the world is on the
	// stepped clock for its whole life.
	Ticks::Manual_clock clock{100000};
	Monster_world w;
};

TEST(ProximityWatch, WatchingQueuesOneCheckWithTheRandomDelay) {
	struct Case {
		int alignment;
		int roll;
		int delay; // R x 100 / 100
	};
	// With a standard delay of 100 the roll is the delay in milliseconds, for each of the four
	// alignments: 5999 x 100 / 100 = 5999, and 0 is due at once.
	const Case cases[] = {{0, 2000, 2000}, {1, 5999, 5999}, {2, 0, 0}, {3, 1999, 1999}};
	for (const Case& c : cases) {
		Watch_world ww;
		auto npc = ww.w.npc_at(110, 110, c.alignment);
		{
			// The forced roll lasts for this block; the second watching further down draws freely,
			// and its delay is not checked.
			Random::Forced_draws forced{c.roll};
			ww.gwin().watch_npc_proximity(npc.get());
		}
		EXPECT_TRUE(npc->is_nearby());
		EXPECT_EQ(ww.due_in(), c.delay) << c.alignment;
		// A marked NPC is not queued twice; forgetting and watching again
		// leaves one entry.
		ww.gwin().watch_npc_proximity(npc.get());
		EXPECT_EQ(ww.watched().size(), 1u);
		ww.handler().forget_npc(npc.get());
		EXPECT_FALSE(npc->is_nearby());
		EXPECT_TRUE(ww.watched().empty());
		ww.gwin().watch_npc_proximity(npc.get());
		EXPECT_EQ(ww.watched(), std::vector<Actor*>{npc.get()});
	}
}

TEST(ProximityWatch, TheWatchedAreaAndDropOuts) {
	struct Case {
		const char* what;
		int x, y;
		bool stays;
	};
	// The view covers x 100-139 and y 100-124, and ten more tiles on each side are watched. So 149
	// = 139 + 10 stays and 150 drops out; below, 134 = 124 + 10 stays and 135 does not.
	const Case cases[] = {
	    {"ten tiles left of the view", 90, 110, true},
	    {"eleven tiles left", 89, 110, false},
	    {"the far right edge", 149, 110, true},
	    {"past it", 150, 110, false},
	    {"ten tiles above", 110, 90, true},
	    {"the bottom edge", 110, 134, true},
	    {"below it", 110, 135, false},
	};
	for (const Case& c : cases) {
		Watch_world ww;
		auto npc = ww.w.npc_at(c.x, c.y, 2);
		{
			// The first roll sets the delay until the first look, the second the wait after it. An
			// NPC that has dropped out is not queued again.
			Random::Forced_draws forced{100, 300};
			ww.gwin().watch_npc_proximity(npc.get());
			// Exactly the first delay, so one look is made and the entry it queues is still ahead.
			ww.run_until(ww.clock.now() + 100);
		}
		EXPECT_EQ(npc->is_nearby(), c.stays) << c.what;
		EXPECT_EQ(ww.watched().size(), c.stays ? 1u : 0u) << c.what;
		if (c.stays) {
			// An ordinary look requeues after 5 standard delays and R.
			EXPECT_EQ(ww.due_in(), 5 * 100 + 300) << c.what;
		}
	}
}

TEST(ProximityWatch, TheAreaWrapsAtTheSeamAndNpcsDropOutByMapAndDeath) {
	Watch_world ww;
	// The area runs from 3065 - 10 = 3055 to 3065 + 39 + 10 = 3114, which is 42 after taking off
	// 3072.
	ww.gwin().set_scroll(3065, 100);
	auto across = ww.w.npc_at(20, 110, 2); // 3055 .. 3071 and 0 .. 42 are watched
	auto other_map = ww.w.npc_at(10, 110, 2);
	auto dying = ww.w.npc_at(12, 110, 2);
	// Rolls of 0 make the first looks due at once, so one millisecond is enough to reach them.
	Random::Forced_draws forced{0, 0, 0, 0, 0, 0};
	for (Npc_actor* n : {across.get(), other_map.get(), dying.get()}) {
		ww.gwin().watch_npc_proximity(n);
	}
	// Map 1 is made before the NPC is moved to it. The tile stays inside the watched area, so only
	// the change of map can take the NPC out.
	ww.gwin().get_or_create_map(1);
	other_map->move(10, 110, 0, 1);
	dying->set_flag(Ireg_game_object::dead);
	ww.run_until(ww.clock.now() + 1);
	EXPECT_EQ(ww.watched(), std::vector<Actor*>{across.get()});
	EXPECT_FALSE(other_map->is_nearby());
	EXPECT_FALSE(dying->is_nearby());
	// Removing an NPC from the world takes it out of the watch.
	across->remove_self();
	EXPECT_TRUE(ww.watched().empty());
}

// A sleeper at (110, 110) and a waker placed by the case.
struct Sleeper_case {
	const char* what;
	int wx, wy;      // the waker's tile
	bool guest;      // a guest's actor instead of the Avatar
	bool wall;       // a wall between them
	int chance_roll; // divisible by 3 wakes
	bool in_party;
	int npc_number;
	int game;
	bool woken;
};

// Plays one case through a single look of the watch. Waking is seen from the Noting_schedule,
// whose ending is called when the sleep is broken off, and from the handler's flag; both must
// agree with the table.
void run_sleeper(const Sleeper_case& c) {
	Watch_world ww(c.game);
	auto sleeper = ww.w.npc_at(110, 110, 1, c.npc_number);
	Noting_schedule* sched = give_schedule(*sleeper, Actor::sleep_schedule);
	if (c.in_party) {
		sleeper->set_flag(Ireg_game_object::in_party);
	}
	// Declared outside the branches so that the actors live until the checks are done.
	std::shared_ptr<Main_actor> avatar;
	std::shared_ptr<Npc_actor> guest;
	if (c.guest) {
		// Thirty tiles from the sleeper, so in these cases only the guest can be the waker.
		avatar = ww.w.avatar_at(140, 130);
		guest = ww.w.npc_at(c.wx, c.wy, 1);
		ww.gwin().add_guest_actor(guest.get());
	} else {
		avatar = ww.w.avatar_at(c.wx, c.wy);
	}
	if (c.wall) {
		// A column of five pillars at x 112, between the sleeper at 110 and a waker at 114 or 115.
		for (int y = 108; y <= 112; ++y) {
			ww.w.world().place(ws::pillar, 112, y);
		}
	}
	// Set again once the actors are placed, so that the watched area is the one given at
	// Watch_world.
	ww.gwin().set_scroll(100, 100);
	// The flag is static and outlives the world, so it is cleared both before and after the case.
	Npc_proximity_handler::woken_by_proximity = false;
	// Makes the first look due at once.
	Random::Forced_draws forced{0};
	ww.gwin().watch_npc_proximity(sleeper.get());
	// The rolls are used in the order they are pushed: first the chance to wake, then the remark,
	// then the R of the next look.
	forced.push(c.chance_roll);
	forced.push(149); // the woken sleeper's remark
	forced.push(500);
	ww.run_until(ww.clock.now() + 1);
	const bool woken = !sched->endings.empty();
	EXPECT_EQ(woken, c.woken) << c.what;
	EXPECT_EQ(Npc_proximity_handler::woken_by_proximity, c.woken) << c.what;
	// Woken or not, the NPC is still watched afterwards.
	ASSERT_EQ(ww.watched().size(), 1u) << c.what;
	if (c.woken) {
		EXPECT_EQ(sched->endings, std::vector<int>{10}) << c.what;
		// The woken sleeper has an entry of its own in the queue, ten seconds ahead; one that
		// sleeps on has none.
		EXPECT_EQ(ww.gwin().get_tqueue()->get_remaining(sleeper.get(), ww.clock.now()), 10000) << c.what;
		// After a waking the next look waits eleven standard delays and R, here 1100 + 500 = 1600
		// ms, where an ordinary look waits five.
		EXPECT_EQ(ww.due_in(), 11 * 100 + 500) << c.what;
	} else {
		EXPECT_FALSE(sleeper->in_queue()) << c.what;
	}
	Npc_proximity_handler::woken_by_proximity = false;
}

TEST(ProximityWatch, SleepersWakeWhenAWakerIsNearInTheOpen) {
	// The first line wakes the sleeper and most others change one thing from it: the distance from
	// 5 to 6 tiles, the wall, the roll, the party flag or the number. Numbers 141 and 150 sleep on
	// in Black Gate, while 141 wakes in Serpent Isle.
	const Sleeper_case cases[] = {
	    {"the Avatar 5 tiles away", 115, 110, false, false, 0, false, -1, BLACK_GATE, true},
	    {"the Avatar 6 tiles away", 116, 110, false, false, 0, false, -1, BLACK_GATE, false},
	    {"the Avatar behind a wall", 115, 110, false, true, 0, false, -1, BLACK_GATE, false},
	    {"a roll of 2", 115, 110, false, false, 2, false, -1, BLACK_GATE, false},
	    {"a roll of 1", 115, 110, false, false, 1, false, -1, BLACK_GATE, false},
	    {"a guest 4 tiles away", 106, 110, true, false, 0, false, -1, BLACK_GATE, true},
	    {"a guest behind a wall", 114, 110, true, true, 0, false, -1, BLACK_GATE, false},
	    {"a sleeping party member", 115, 110, false, false, 0, true, -1, BLACK_GATE, false},
	    {"NPC 141 in Black Gate", 115, 110, false, false, 0, false, 141, BLACK_GATE, false},
	    {"NPC 150 in Black Gate", 115, 110, false, false, 0, false, 150, BLACK_GATE, false},
	    {"NPC 141 in Serpent Isle", 115, 110, false, false, 0, false, 141, SERPENT_ISLE, true},
	};
	for (const Sleeper_case& c : cases) {
		run_sleeper(c);
	}
}

TEST(ProximityWatch, PauseIsOnlyRemembered) {
	Watch_world ww;
	ww.handler().pause_for_seconds(3);
	// The clock moves only by hand, so the exact end, 3 x 1000 ms from now, can be compared.
	EXPECT_EQ(ww.handler().get_pause_until(), ww.clock.now() + 3000);
}

TEST(Guards, TheGuardShapeByGameAndPlace) {
	struct Case {
		int game;
		int x, y;
		int shape;
	};
	// In Black Gate both places give 946. In Serpent Isle the shape depends on the Avatar's tile,
	// and -1 means that no guards belong there: at x 1134, y 2799 still gives 228 and y 2800 gives
	// -1.
	const Case cases[] = {
	    {BLACK_GATE, 1000, 1700, 946},   {BLACK_GATE, 600, 2500, 946},     {SERPENT_ISLE, 1000, 1700, 381},
	    {SERPENT_ISLE, 1000, 2500, 228}, {SERPENT_ISLE, 600, 2500, -1},    {SERPENT_ISLE, 2054, 1698, 259},
	    {SERPENT_ISLE, 2589, 2386, 259}, {SERPENT_ISLE, 2590, 2000, -1},   {SERPENT_ISLE, 895, 1959, 381},
	    {SERPENT_ISLE, 1134, 2799, 228}, {SERPENT_ISLE, 1134, 2800, -1},
	};
	for (const Case& c : cases) {
		Monster_world w(c.game);
		auto avatar = w.avatar_at(c.x, c.y);
		EXPECT_EQ(w.window().guard_shape_for_avatar_area(), c.shape) << c.game << " " << c.x << "," << c.y;
	}
}

TEST(Guards, WitnessesByFacingAndTheHoundSchedule) {
	struct Case {
		const char* what;
		int frame;     // facing in bits 4-5: 0 north, 16 south, 32 west, 48 east
		int schedule;
		bool witness;  // else the second choice
	};
	// The NPC stands east of the Avatar: the thief lies west of it.
	const Case cases[] = {
	    {"facing the thief", 32, 11, true},  {"facing north", 0, 11, true}, {"facing south", 16, 11, true},
	    {"its back turned", 48, 11, false}, {"a hound sees behind", 48, 9, true},
	};
	// The facing is frame / 16, so 32 is west, towards the thief, and 48 is east. Of the four
	// facings only the one straight away from the thief fails, and schedule 9 makes up even for
	// that.
	for (const Case& c : cases) {
		Monster_world w;
		w.monster(ws::person, {.intelligence = 10});
		auto avatar = w.avatar_at(100, 100);
		auto npc = w.npc_at(104, 100, 0);
		npc->change_frame(c.frame);
		npc->set_schedule_type(c.schedule);
		// find_witness has two results: it returns an NPC that saw the deed and hands back through
		// second one that was near but turned away. It starts as null here, so a value left in it
		// comes from the call.
		Actor* second = nullptr;
		Actor* witness = w.window().find_witness(second, 0);
		EXPECT_EQ(witness, c.witness ? npc.get() : nullptr) << c.what;
		EXPECT_EQ(second, c.witness ? nullptr : npc.get()) << c.what;
	}
	// The nearest seeing NPC of the alignment wins; party members, other
	// alignments, those asleep and the unintelligent never witness.
	Monster_world w;
	w.monster(ws::person, {.intelligence = 10});
	w.monster(ms::beast, {.intelligence = 2});
	auto avatar = w.avatar_at(100, 100);
	auto far = w.npc_at(108, 100, 0);
	far->change_frame(32);
	auto near = w.npc_at(103, 100, 0);
	near->change_frame(32);
	// This one and the next three actors stand one or two tiles from the Avatar, nearer than the
	// expected witness at three. If any of the conditions were not applied, one of them would win
	// instead.
	auto member = w.npc_at(101, 100, 0);
	member->set_flag(Ireg_game_object::in_party);
	auto hostile = w.npc_at(102, 100, 2);
	auto sleeping = w.npc_at(100, 102, 0);
	sleeping->set_flag(Ireg_game_object::asleep);
	auto dull = Monster_actor::create_and_place(ms::beast, Tile_pos(100, 101, 0), 11, 0, true, false);
	auto beyond = w.npc_at(113, 100, 0);
	Actor* second = nullptr;
	EXPECT_EQ(w.window().find_witness(second, 0), near.get());
	EXPECT_EQ(second, nullptr);
	// The same NPC that was passed over for alignment 0 is the answer when its own alignment is
	// asked for.
	EXPECT_EQ(w.window().find_witness(second, 2), hostile.get());
}

// Records the music the guards ask for.
std::vector<int>& music_calls() {
	// A static inside the function, shared by the relay and the tests; the relay is passed as a
	// plain function and has no object to keep its notes in.
	static std::vector<int> calls;
	return calls;
}

bool record_music(bool playing, int track, bool, int, const std::string&) {
	// Notes only requests to start a track, so a stop does not appear in the list.
	if (playing) {
		music_calls().push_back(track);
	}
	return true;
}

struct Music_on {
	// Starts the audio with the music off and its requests sent to record_music. The capture keeps
	// the start-up's messages out of the test output, and the list is cleared last so that it
	// holds only what the test causes.
	Music_on() {
		testing::internal::CaptureStdout();
		Audio::start_up();
		testing::internal::GetCapturedStdout();
		Audio::get_ptr()->set_music_enabled(false);
		Audio::get_ptr()->set_music_relay(&record_music);
		music_calls().clear();
	}
	// Takes the shared audio down again. In the tests this object is declared before the world, so
	// it is destroyed after it.
	~Music_on() {
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
};

// Walks the chain of live monsters and keeps those of one shape. The pointers do not own anything,
// so they must not be used once the list has been cleared.
std::vector<Monster_actor*> guards_of(int shape) {
	std::vector<Monster_actor*> out;
	for (Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
		if (m->get_shapenum() == shape) {
			out.push_back(m);
		}
	}
	return out;
}

TEST(Guards, SummonsBringOneToThreeGuardsFromOffTheView) {
	Music_on music;
	Monster_world w;
	w.window().set_view_size(320, 200);
	// Close to the world's edge, so that the guards' place off the view lies across the seam.
	w.window().set_scroll(2990, 2990);
	w.monster(ws::person, {.intelligence = 10});
	w.monster(ms::guard, {.strength = 10, .intelligence = 10});
	auto avatar = w.avatar_at(3000, 3000);
	auto witness = w.npc_at(3003, 3000, 0);
	witness->change_frame(32);
	{
		// The last roll counts from zero: 2 gives 1 + 2 = 3 guards.
		Random::Forced_draws forced{60, 0, 2}; // the cry, the free spot's start, three guards
		w.window().summon_guards(nullptr, true);
	}
	const auto guards = guards_of(ms::guard);
	ASSERT_EQ(guards.size(), 3u);
	for (Monster_actor* g : guards) {
		EXPECT_EQ(g->get_schedule_type(), 34);
		EXPECT_EQ(g->get_alignment(), 3);
		EXPECT_TRUE(g->get_flag(Ireg_game_object::is_temporary));
		EXPECT_TRUE(g->is_nearby());
		// Off the view round the seam, 128 tiles south-east of the Avatar.
		EXPECT_EQ(g->get_tile_pos(), Tile_pos(56, 56, 0));
	}
	// One start of the track for the whole summons, not one for each guard.
	EXPECT_EQ(music_calls(), std::vector<int>{10});

	// With a combat track playing the music is not started again.
	music_calls().clear();
	Audio::get_ptr()->play_music_track(10, true, 0, "<STATIC>/mt32mus.dat");
	// Starting the track by hand may be noted as well, so the list is emptied again before the
	// call under test.
	music_calls().clear();
	w.window().summon_guards(nullptr, false);
	EXPECT_TRUE(music_calls().empty());
	// The live monsters are kept in a list outside the world, so it is emptied here, or the next
	// test could count these guards.
	Monster_actor::clear_monster_list();
}

TEST(Guards, AttacksAndDungeons) {
	Music_on music;
	Monster_world w;
	w.window().set_view_size(320, 200);
	w.window().set_scroll(90, 90);
	w.monster(ws::person, {.intelligence = 10});
	auto avatar = w.avatar_at(100, 100);
	std::vector<std::shared_ptr<Npc_actor>> foes;
	// Five foes, more than the three that may join, so the limit shows in the count.
	for (int i = 0; i < 5; ++i) {
		foes.push_back(w.npc_at(104 + 2 * i, 104, 2));
	}
	auto friendly = w.npc_at(103, 103, 1);
	w.window().set_dungeon_level(1);
	// In a dungeon: no guards are summoned, and an attack brings none, but
	// NPCs of the alignment still join it, three at most.
	w.window().summon_guards(nullptr, true);
	EXPECT_TRUE(guards_of(ms::guard).empty());
	w.window().start_attack_on_avatar(2, 2);
	EXPECT_TRUE(guards_of(ms::guard).empty());
	// A foe has joined when it both aims at the Avatar and is on the combat schedule.
	const int joined = static_cast<int>(std::count_if(foes.begin(), foes.end(), [&](const auto& f) {
		return f->get_target() == avatar.get() && f->get_schedule_type() == Actor::combat_schedule;
	}));
	EXPECT_EQ(joined, 3);
	// Nearer than the foes but of another alignment, so it stays out.
	EXPECT_EQ(friendly->get_target(), nullptr);
	EXPECT_EQ(music_calls(), std::vector<int>{10});

	// Outside, the guards come too.
	w.window().set_dungeon_level(0);
	w.window().start_attack_on_avatar(2, 2);
	const auto guards = guards_of(ms::guard);
	ASSERT_EQ(guards.size(), 2u);
	for (Monster_actor* g : guards) {
		EXPECT_EQ(g->get_target(), avatar.get());
		EXPECT_EQ(g->get_schedule_type(), Actor::combat_schedule);
	}
	// No guards at all once the armageddon flag is set.
	w.window().set_armageddon(true);
	w.window().start_attack_on_avatar(2, 2);
	w.window().summon_guards(nullptr, true);
	// Still the two from before: neither call added a guard.
	EXPECT_EQ(guards_of(ms::guard).size(), 2u);
	Monster_actor::clear_monster_list();
}

TEST(Guards, TheCombatMusicTestAndHostileNpcsNearby) {
	// The combat tracks are 9 to 12 and 15 to 18; the second loop tries the numbers at the edges
	// of both ranges, and -1.
	for (int track : {9, 10, 11, 12, 15, 16, 17, 18}) {
		EXPECT_TRUE(Game_window::is_combat_music(track)) << track;
	}
	for (int track : {-1, 8, 13, 14, 19}) {
		EXPECT_FALSE(Game_window::is_combat_music(track)) << track;
	}
	EXPECT_EQ(Game_window::attack_music_track(), 10);

	struct Case {
		const char* what;
		int alignment, schedule;
		bool battle, dead, hostile;
	};
	// Schedule 0 counts as hostile only once its battle has begun, while 34 counts without one.
	// Alignment 1 is not hostile even when fighting, and schedule 11 is not hostile at alignment
	// 2.
	const Case cases[] = {
	    {"fighting", 2, 0, true, false, true},       {"not yet fighting", 2, 0, false, false, false},
	    {"arresting", 3, 34, false, false, true},    {"friendly and fighting", 1, 0, true, false, false},
	    {"dead", 2, 34, false, true, false},         {"loitering", 2, 11, false, false, false},
	};
	for (const Case& c : cases) {
		Watch_world ww;
		auto npc = ww.w.npc_at(110, 110, c.alignment);
		give_schedule(*npc, c.schedule, c.battle);
		ww.gwin().watch_npc_proximity(npc.get());
		if (c.dead) {
			// Set after the watching, and the watch is not run again, so the dead NPC has not
			// dropped out: the hostility test itself has to pass it over.
			npc->set_flag(Ireg_game_object::dead);
		}
		EXPECT_EQ(ww.gwin().hostile_npc_nearby(), c.hostile) << c.what;
	}
}

} // namespace
