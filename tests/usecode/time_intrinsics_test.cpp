// The clock, the timers, sleep, weather and light, the palette fades and
// the effects usecode starts.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/rest_schedules.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/key_events.h"
#include "support/town_world.h"
#include "usecode/ucinternal.h"
#include "world/game_clock.h"

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
namespace ts = test_support::town_shape;
namespace ws = test_support::world_shape;

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);

// Intrinsics are called directly through member pointers on a machine with an empty table, while
// their effects are read from the window, clock and effect list of a small town. Each test gets a
// fresh town and machine; globals such as the game type, the audio and shape information are
// shared and must be put back by the test that changes them.
class Time_intrinsics : public testing::Test {
protected:
	Time_intrinsics() : town(open_ground(30, 16)) {}
	Uc_value call(Handler h, std::vector<Uc_value> args = {}) {
		// Slots beyond the given arguments stay unset values, and the count passed on tells the
		// intrinsic how many are real. At most 13 arguments fit.
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	int call_int(Handler h, std::vector<Uc_value> args = {}) { return call(h, std::move(args)).to_int(); }
	Game_clock& clock() { return *town.window().get_clock(); }
	Effect_list& effects() { return *town.window().get_effects(); }
	static Uc_value ref(const Game_object_shared& obj) { return Uc_value(obj); }
	// Picks the running effects of one class by dynamic_cast. The pointers are borrowed from the
	// effect list and are good only until the effect is removed.
	template <class T> std::vector<const T*> effects_of() {
		std::vector<const T*> found;
		for (const auto& e : effects().get_effects()) {
			if (const auto* t = dynamic_cast<const T*>(e.get())) {
				found.push_back(t);
			}
		}
		return found;
	}

	Town_world town;
	Usecode_internal machine{Usecode_internal::Empty_table{}};
};

// The periods tested fit three-hour steps from midnight: 14 / 3 gives 4, and 2:59 is the last
// minute of period 0.
TEST_F(Time_intrinsics, TheClockReadsDayHourMinuteAndPeriod) {
	clock().set_time(3, 14, 25, 0);
	EXPECT_EQ(call_int(&Usecode_internal::game_day), 3);
	EXPECT_EQ(call_int(&Usecode_internal::game_hour), 14);
	EXPECT_EQ(call_int(&Usecode_internal::game_minute), 25);
	EXPECT_EQ(call_int(&Usecode_internal::part_of_day), 4);
	clock().set_time(0, 2, 59, 0);
	EXPECT_EQ(call_int(&Usecode_internal::part_of_day), 0);
}

TEST_F(Time_intrinsics, TimersCountTheHoursSinceTheyWereSet) {
	{
		// A timer never set: a draw of 0 .. 12, and the timer exists, unset.
		Random::Forced_draws draws{7};
		EXPECT_EQ(call_int(&Usecode_internal::get_timer, {Uc_value(5)}), 7);
	}
	// Existence is checked before the value, because indexing a map would itself create a missing
	// entry with 0.
	ASSERT_EQ(machine.get_timers().count(5), 1u);
	EXPECT_EQ(machine.get_timers()[5], 0);
	clock().set_time(4, 4, 0, 0); // total hour 100
	call(&Usecode_internal::set_timer, {Uc_value(5)});
	EXPECT_EQ(machine.get_timers()[5], 100);
	clock().set_time(4, 7, 30, 0);
	// Day 4 at 7:30 is total hour 4 * 24 + 7 = 103, and 103 - 100 gives 3; the half hour is
	// dropped.
	EXPECT_EQ(call_int(&Usecode_internal::get_timer, {Uc_value(5)}), 3);
	// A timer number that is no int is timer 0.
	call(&Usecode_internal::set_timer, {Uc_value("x")});
	EXPECT_EQ(machine.get_timers()[0], 103);
}

// There are 25 ticks to a minute, and the minutes go to the nearest quarter: 25 ticks are 1 minute
// and become 0, 200 ticks are 8 minutes and become 15, 1500 ticks are a full hour.
TEST_F(Time_intrinsics, AdvancingTimeGoesInQuarterHours) {
	struct Case {
		int ticks;
		int minute;
		int hour;
	};
	for (const Case& c : {Case{25, 0, 10}, Case{200, 15, 10}, Case{25 * 60, 0, 11}, Case{0, 0, 10}}) {
		SCOPED_TRACE(c.ticks);
		clock().set_time(0, 10, 0, 0);
		call(&Usecode_internal::advance_time, {Uc_value(c.ticks)});
		EXPECT_EQ(clock().get_minute(), c.minute);
		EXPECT_EQ(clock().get_hour(), c.hour);
	}
}

TEST_F(Time_intrinsics, StoppingTimeOnlyEverExtendsTheStop) {
	Game_window& gwin = town.window();
	call(&Usecode_internal::stop_time, {Uc_value(4)});
	// Four units make 1000 milliseconds, 250 each. The exact comparison relies on the time it is
	// measured against standing still between the calls.
	EXPECT_EQ(gwin.time_stop_remaining(), 1000);
	// A stop ending in the past does not shorten it.
	call(&Usecode_internal::stop_time, {Uc_value(-1)});
	EXPECT_EQ(gwin.time_stop_remaining(), 1000);
	// A length whose milliseconds pass the 32-bit range is held to it.
	call(&Usecode_internal::stop_time, {Uc_value(std::numeric_limits<int>::max())});
	// INT_MAX times 250 would overflow 32 bits, so the length is clamped near the top of the
	// range; the margin of 1000 leaves the exact end open.
	EXPECT_GE(gwin.time_stop_remaining(), std::numeric_limits<int32_t>::max() - 1000);
	// Zero is the exception to extending: it ends the stop at once, where -1 changed nothing.
	call(&Usecode_internal::stop_time, {Uc_value(0)});
	EXPECT_EQ(gwin.time_stop_remaining(), 0);
}

TEST_F(Time_intrinsics, LightFlagsAndTheSpecialLight) {
	Game_window& gwin = town.window();
	// The argument works inverted: 1 turns the ambient light off and 0 turns it on.
	call(&Usecode_internal::ambient_light, {Uc_value(1)});
	EXPECT_FALSE(gwin.is_ambient_light());
	call(&Usecode_internal::ambient_light, {Uc_value(0)});
	EXPECT_TRUE(gwin.is_ambient_light());
	call(&Usecode_internal::ambient_light, {Uc_value(1)});
	// A text that is no number counts as 0 and therefore turns the light on. The call before it
	// made the light false, so the change can be seen.
	call(&Usecode_internal::ambient_light, {Uc_value("on")});
	EXPECT_TRUE(gwin.is_ambient_light());

	// Infravision only through a member of the party.
	auto stranger = town.resident(3, "stranger", town.at(3, 3));
	// The same call is made before and after the party flag is set, so the flag alone explains the
	// different result.
	call(&Usecode_internal::infravision, {ref(stranger), Uc_value(1)});
	EXPECT_EQ(gwin.special_light_flag(), 0);
	stranger->put_flag_bit(Ireg_game_object::in_party, true);
	call(&Usecode_internal::infravision, {ref(stranger), Uc_value(1)});
	EXPECT_EQ(gwin.special_light_flag(), 1);
	call(&Usecode_internal::infravision, {ref(stranger), Uc_value(0)});
	EXPECT_EQ(gwin.special_light_flag(), 0);
	stranger->put_flag_bit(Ireg_game_object::in_party, false);

	clock().set_time(1, 6, 10, 0);
	call(&Usecode_internal::cause_light, {Uc_value(400)});
	// The time is 1440 + 360 + 10 = 1810 minutes, and the argument divided by 20 is the length in
	// minutes: 400 gives 1830.
	EXPECT_EQ(gwin.get_special_light(), 1440 + 6 * 60 + 10 + 20);
	call(&Usecode_internal::cause_light, {Uc_value(200)});
	// The 10 minutes from 200 are added to the end of the light already burning, giving 1840 and
	// not 1820.
	EXPECT_EQ(gwin.get_special_light(), 1440 + 6 * 60 + 10 + 30);
}

TEST_F(Time_intrinsics, SetLightRecountsTheCarriersLightAndOffTakesTheObjectsAway) {
	auto bearer = town.resident(3, "bearer", town.at(5, 5));
	auto lamp = town.furniture(ws::lamp, town.at(20, 10), 1);
	// The lamp is created on the map and has to leave it before it can be readied in the hand.
	lamp->remove_self();
	ASSERT_TRUE(bearer->add_readied(lamp.get(), Actor::lhand, true, true));
	// Clears what readying the lamp may have counted, so that the number read next comes from
	// set_light alone.
	bearer->set_light_count(0);
	call(&Usecode_internal::set_light, {ref(lamp), Uc_value(1)});
	const int lit = bearer->get_light_count();
	EXPECT_GT(lit, 0);
	// Off: recounted, then the lamp's own light taken away once.
	const int own = lamp->get_info().get_object_light(lamp->get_framenum());
	ASSERT_GT(own, 0);
	bearer->set_light_count(0);
	call(&Usecode_internal::set_light, {ref(lamp), Uc_value(0)});
	// The recount still includes the lamp, hence the separate subtraction. With the lamp as the
	// only light, lit equals own and the result is 0; the count does not go below that.
	EXPECT_EQ(bearer->get_light_count(), std::max(0, lit - own));
	// An object no actor carries: nothing.
	auto loose = town.furniture(ws::lamp, town.at(21, 10), 1);
	// The 7 is a marker: a recount of the bearer's light would overwrite it.
	bearer->set_light_count(7);
	call(&Usecode_internal::set_light, {ref(loose), Uc_value(1)});
	EXPECT_EQ(bearer->get_light_count(), 7);
}

TEST_F(Time_intrinsics, MissilesFlyThirtyOneTilesInTheFoldedDirection) {
	auto archer = town.resident(3, "archer", town.at(15, 8));
	const Tile_pos at = archer->get_tile_pos();
	struct Case {
		int dir;
		int dx;
		int dy;
	};
	// Directions are folded to their low three bits: -1 becomes 7 and 12 becomes 4. From the
	// cases, 2 points to larger x and 4 to larger y, and diagonals move 31 tiles on both axes.
	for (const Case& c : {Case{2, 31, 0}, Case{7, -31, -31}, Case{-1, -31, -31}, Case{12, 0, 31}}) {
		SCOPED_TRACE(c.dir);
		// Clears the missile of the previous case, since exactly one is expected per call.
		effects().remove_all(false);
		call(&Usecode_internal::fire_projectile,
		     {ref(archer), Uc_value(c.dir), Uc_value(9), Uc_value(40), Uc_value(ws::stone), Uc_value(ws::stone)});
		const auto missiles = effects_of<Projectile_effect>();
		ASSERT_EQ(missiles.size(), 1u);
		// The target is wrapped on both axes, because 31 tiles from the archer may lie across the
		// edge of the world.
		EXPECT_EQ(missiles[0]->get_to(), Tile_pos(wrap_tile(at.x + c.dx), wrap_tile(at.y + c.dy), at.z));
		EXPECT_EQ(missiles[0]->get_attacker(), archer.get());
		EXPECT_EQ(missiles[0]->get_weapon(), ws::stone);
		EXPECT_EQ(missiles[0]->get_attval(), 40);
		EXPECT_EQ(missiles[0]->get_speed(), 4);
		EXPECT_FALSE(missiles[0]->is_return_leg());
	}
	effects().remove_all(false);
	// Neither an object nor the full argument list: the call must return without starting a
	// missile.
	call(&Usecode_internal::fire_projectile, {Uc_value(0), Uc_value(2)});
	EXPECT_TRUE(effects_of<Projectile_effect>().empty());
}

TEST_F(Time_intrinsics, SpritesNeedASpriteOfTheFileAndLightningReplacesItsOwn) {
	effects().remove_all(false);
	// The three calls fail in different ways: a negative sprite number at a position, a negative
	// number on a real object, and a valid number without an object.
	call(&Usecode_internal::sprite_effect, {Uc_value(-1), Uc_value(100), Uc_value(100)});
	auto npc = town.resident(3, "target", town.at(4, 4));
	call(&Usecode_internal::obj_sprite_effect, {ref(npc), Uc_value(-2)});
	call(&Usecode_internal::obj_sprite_effect, {Uc_value(0), Uc_value(1)});
	EXPECT_TRUE(effects_of<Sprites_effect>().empty());

	call(&Usecode_internal::lightning);
	// The second call must take the place of the first flash, so one remains in the list.
	call(&Usecode_internal::lightning);
	const auto flashes = effects_of<Lightning_effect>();
	ASSERT_EQ(flashes.size(), 1u);
	EXPECT_TRUE(flashes[0]->is_usecode_lightning());
	EXPECT_FALSE(flashes[0]->is_flashing());
	effects().remove_all(false);
}

TEST_F(Time_intrinsics, TheArmageddonSparesTheAvatarAndTheShapesMarkedToSurvive) {
	auto avatar = town.avatar(town.at(15, 8));
	auto villager = town.resident(1, "villager", town.at(14, 8));
	auto far_off = town.resident(2, "far off", town.at(15, 8));
	// Moved 400 tiles away to show that the deaths are not limited to the neighbourhood of the
	// Avatar.
	far_off->move(wrap_tile(town.at(0, 0).x + 400), town.at(0, 0).y, 0);
	auto survivor = town.resident(3, "survivor", town.at(16, 8));
	survivor->set_shape(ts::si_exempt_person);
	// Shape information belongs to the shape and not to this one actor, so the flag set here would
	// reach other users of the shape. The old flags are put back straight after the call, before
	// the checks.
	Shape_info& info = const_cast<Shape_info&>(survivor->get_info());
	const unsigned char saved_flags = info.get_actor_flags();
	info.set_actor_flags(static_cast<unsigned char>(saved_flags | (1 << 5)));
	villager->set_property_value(Actor::health, 20);
	call(&Usecode_internal::armageddon);
	info.set_actor_flags(saved_flags);
	EXPECT_TRUE(villager->get_flag(Ireg_game_object::dead));
	// Health 20 ends at -(20 / 3) - 1 = -6 - 1 = -7 with integer division, so the result is below
	// zero even for small health.
	EXPECT_EQ(villager->property_value(Actor::health), -(20 / 3) - 1);
	EXPECT_TRUE(far_off->get_flag(Ireg_game_object::dead));
	EXPECT_FALSE(survivor->get_flag(Ireg_game_object::dead));
	EXPECT_FALSE(avatar->get_flag(Ireg_game_object::dead));
	EXPECT_TRUE(town.window().is_armageddon());
	town.window().set_armageddon(false);
}

// A bed's function puts the Avatar to bed in it (nap_time, Black Gate's slot
// 0x77); the bedtime function 1570 counts its runs in static 0.
constexpr const char* bedtime_program = R"(
function 0x400
  args 1
  code
    push itemref
    callis 0x77 1
    pop static 0
    ret
end
function 0x622
  args 1
  code
    push static 0
    pushi 1
    add
    pop static 0
    ret
end
)";

TEST_F(Time_intrinsics, NapTimeLaysTheAvatarInTheBedAndRunsTheBedtimeFunction) {
	const Orvan_Game saved = game_type;
	// Set before the usecode is built and run, because slot 0x77 is nap_time in Black Gate. The
	// inner scope ends before the old game type returns.
	game_type = BLACK_GATE;
	{
		test_support::Town_usecode usecode(town, bedtime_program);
		auto avatar = town.avatar(town.at(6, 8));
		auto bed = town.furniture(ts::bed, town.at(12, 8), 8);
		avatar->change_schedule(Actor::sleep_schedule);
		// The cast to a reference throws if the Avatar did not get a sleep schedule, which ends
		// the test here.
		auto& sleep = dynamic_cast<Sleep_schedule&>(*avatar->get_schedule());
		// The bed is passed as the item, so itemref in the program hands it on to nap_time as its
		// one argument.
		usecode.machine().run_function(0x400, bed.get(), 1);
		EXPECT_TRUE(sleep.is_for_nap_time());
		EXPECT_EQ(sleep.get_bed(), bed.get());
		// Frame 13 in the low four bits is the lying pose; the higher bits are masked off. The
		// limit of 100 rounds turns a sleeper who does not reach the bed into a failed check
		// instead of an endless loop.
		for (int i = 0; i < 100 && (avatar->get_framenum() & 15) != 13; ++i) {
			town.run(100);
		}
		EXPECT_EQ(avatar->get_framenum() & 15, 13);
		// The height is replaced by 0, so that lying on top of the bed still compares equal to the
		// bed's tile.
		EXPECT_EQ(Tile_pos(avatar->get_tile_pos().x, avatar->get_tile_pos().y, 0), town.at(12, 8));
		// Static 0 starts unset and counts as 0 in the addition, so 1 means exactly one run.
		EXPECT_EQ(usecode.static_of(0x622, 0), 1);
		// The schedule is dropped while the bed and the usecode are still there; the reference
		// taken above must not be used after this.
		avatar->set_schedule(nullptr);
	}
	game_type = saved;
}

TEST_F(Time_intrinsics, NapTimeOnABedSomeoneElseLiesInKeepsThePartyUp) {
	auto avatar = town.avatar(town.at(6, 8));
	auto bed = town.furniture(ts::bed, town.at(12, 8), 8);
	auto sleeper = town.resident(3, "sleeper", town.at(11, 7));
	avatar->change_schedule(Actor::sleep_schedule);
	// The remark waits for a click once an earlier test of this program has
	// started SDL's events; without them it goes by on its own.
	if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
		// Old events are dropped first, so that the click pushed next is the one the remark finds.
		// What is left is flushed again after the call.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		test_support::push_mouse_click(0, 0);
	}
	call(&Usecode_internal::nap_time, {Uc_value(bed)});
	if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	EXPECT_EQ(avatar->get_schedule_type(), 31);
	// The speaker (the Avatar, with no one in the party) showed its face
	// for the remark, which Black Gate marks as met, and took it away again.
	EXPECT_TRUE(avatar->get_flag(28));
	EXPECT_EQ(machine.get_conversation().get_num_faces_on_screen(), 0);
	// No bed at all: nothing.
	call(&Usecode_internal::nap_time, {Uc_value(0)});
	EXPECT_EQ(avatar->get_schedule_type(), 31);
	avatar->set_schedule(nullptr);
}

// The tracks the sleep fades ask the music for.
std::vector<int>& sleep_tracks() {
	// The relay is a plain function without state of its own, so the list has to be reachable from
	// outside the test. It persists between tests and is cleared before use.
	static std::vector<int> tracks;
	return tracks;
}

// A repeating track is stored as a negative number, so an expected positive number also proves
// that the track was not repeated. Calls that stop music are not recorded.
bool record_sleep_track(bool playing, int track, bool repeat, int, const std::string& file) {
	if (playing) {
		sleep_tracks().push_back(repeat ? -track : track);
		EXPECT_EQ(file, "<STATIC>/mt32mus.dat");
	}
	return true;
}

TEST_F(Time_intrinsics, FallingAsleepAndWakingPlayTheirTracksOnce) {
	const Orvan_Game saved = game_type;
	game_type = BLACK_GATE;
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	Audio::get_ptr()->set_music_relay(&record_sleep_track);
	sleep_tracks().clear();
	call(&Usecode_internal::fade_palette_sleep, {Uc_value(0), Uc_value(0), Uc_value(0)});
	call(&Usecode_internal::fade_palette_sleep, {Uc_value(0), Uc_value(0), Uc_value(1)});
	// The last argument chooses the direction: 0 falls asleep to track 33, 1 wakes to track 31.
	// Two entries in the list mean that each fade asked once.
	EXPECT_EQ(sleep_tracks(), (std::vector<int>{33, 31}));
	testing::internal::CaptureStdout();
	// The audio goes down before the test ends, so the recording relay does not stay installed for
	// later tests.
	Audio::destroy();
	testing::internal::GetCapturedStdout();
	game_type = saved;
}

// Weather 2 is read back directly after being set, and the return to 0 shows that clear weather
// replaces it again.
TEST_F(Time_intrinsics, WeatherIsSetAndReadBack) {
	call(&Usecode_internal::set_weather, {Uc_value(0)});
	EXPECT_EQ(call_int(&Usecode_internal::get_weather), 0);
	call(&Usecode_internal::set_weather, {Uc_value(2)});
	EXPECT_EQ(call_int(&Usecode_internal::get_weather), 2);
	call(&Usecode_internal::set_weather, {Uc_value(0)});
	EXPECT_EQ(call_int(&Usecode_internal::get_weather), 0);
}

// A last argument of 0 fades out and 1 fades in. Both fade intrinsics act on the same palette, so
// each pair starts from the state the previous one left.
TEST_F(Time_intrinsics, FadesGoOutAndInAndClearTheAmbientLight) {
	Game_window& gwin = town.window();
	Screen_palette* pal = gwin.get_pal();
	ASSERT_NE(pal, nullptr);
	gwin.set_ambient_light(true);
	call(&Usecode_internal::fade_palette, {Uc_value(1), Uc_value(0), Uc_value(0)});
	EXPECT_FALSE(gwin.is_ambient_light());
	EXPECT_TRUE(pal->is_faded_out());
	call(&Usecode_internal::fade_palette, {Uc_value(1), Uc_value(0), Uc_value(1)});
	EXPECT_FALSE(pal->is_faded_out());
	call(&Usecode_internal::fade_palette_sleep, {Uc_value(1), Uc_value(0), Uc_value(0)});
	EXPECT_TRUE(pal->is_faded_out());
	call(&Usecode_internal::fade_palette_sleep, {Uc_value(1), Uc_value(0), Uc_value("in")});
	EXPECT_TRUE(pal->is_faded_out()); // "in" is no int: still out
	call(&Usecode_internal::fade_palette_sleep, {Uc_value(1), Uc_value(0), Uc_value(1)});
	EXPECT_FALSE(pal->is_faded_out());
}

} // namespace
