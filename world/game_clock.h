#ifndef LNTF_WORLD_GAME_CLOCK_H
#define LNTF_WORLD_GAME_CLOCK_H

#include "world/timer_queue.h"

#include <cstdint>
#include <memory>

class Palette_blend;
class Screen_palette;

// The game's time of day, advanced by its own timer, with the hourly world
// events and the palette that tints the world: day, dawn and dusk, night,
// dungeons, the invisible Avatar, infravision, light and weather.
class Game_clock : public Time_sensitive {
public:
	static constexpr int ticks_per_minute = 25;

	explicit Game_clock(Timer_queue* queue);
	// Takes itself off its queue and frees its palettes.
	~Game_clock() override;
	Game_clock(const Game_clock&) = delete;
	Game_clock& operator=(const Game_clock&) = delete;

	// One clock step; udata is the game window (the running one when 0).
	void on_timer(uint64_t now, uintptr_t udata) override;

	int get_hour() const { return hour; }
	int get_minute() const { return minute; }
	int get_tick() const { return tick; }
	int32_t get_day() const { return day; }
	// day x 1440 + hour x 60 + minute.
	int64_t get_total_minutes() const { return (static_cast<int64_t>(day) * 24 + hour) * 60 + minute; }

	// Ticks added per clock step; a rate below 1 is taken as 1.
	int get_time_rate() const { return time_rate; }
	void set_time_rate(int rate);
	// While held the clock does not advance by itself (a Friend Mode guest
	// takes the host's time).
	bool is_time_held() const { return time_held; }
	void set_time_held(bool held) { time_held = held; }

	// Chooses and shows the palette for the time, place, looks, light and
	// weather; faded asks for the short blend.
	void set_palette(bool faded);
	void refresh_palette() { set_palette(false); }
	void refresh_palette_faded() { set_palette(true); }
	// The light of the sources in view and carried, from the window's paint.
	void set_light_level(int level);
	int get_light_level() const { return light_level; }
	// The dungeon level the palette was last chosen for.
	int get_previous_dungeon() const { return previous_dungeon; }
	// Weather effects starting and ending. Fog counts only from hour 6 to 20.
	void clouds_changed(bool on);
	void fog_changed(bool on);
	int get_clouds() const { return clouds; }
	int get_fog() const { return fog; }

	// Minutes rounded to the nearest quarter hour.
	void advance_time(int minutes);
	void set_time(int32_t new_day, int new_hour, int new_minute, int new_tick);
	// The time set from the cheat screen: the weather counters and the
	// palette choices start afresh and a fade ends where it stands; the
	// tick, the rate and the palette shown stay as they are.
	void restart_at(int32_t new_day, int new_hour, int new_minute);
	// To the start of the next three-hour period.
	void skip_to_next_period();

	// A 600 ms fade, in 30 steps, to palette n of the game's palettes; the
	// main loop steps it every pass.
	void read_palettes(int n);
	void fade_palette_step();
	void end_palette_fade(bool apply);
	// Forgets the palette choices made so far, as a restored game begins:
	// the next choice is made afresh, a running blend is freed and a running
	// fade ends where it stands.
	void drop_palette_state();
	int get_fade_target() const { return fade_target; }
	bool is_fading() const { return fade_to != nullptr; }
	// The running game-time blend, null while none runs.
	const Palette_blend* get_transition() const { return transition.get(); }

	// The palette the world shows now when it is not the screen palette's
	// own: the fade's, else the blend's; null when neither runs.
	const Screen_palette* get_current_palette() const;

private:
	void hour_passed();
	void select_now(int palette);

	Timer_queue* queue;
	int hour = 6;
	int minute = 0;
	int tick = 0;
	int32_t day = 0;
	int light_level = 0;
	int previous_light_level = 0;
	bool previous_light_flag = false;
	bool previous_infravision = false;
	bool previous_invisible = false;
	int previous_dungeon = 255;
	int clouds = 0;
	bool previous_clouds = false;
	int fog = 0;
	bool previous_fog = false;
	std::unique_ptr<Palette_blend> transition;
	std::unique_ptr<Screen_palette> fade_from;
	std::unique_ptr<Screen_palette> fade_to;
	std::unique_ptr<Screen_palette> fade_result;
	int fade_target = -1;
	uint64_t fade_start = 0;
	int fade_step = -1;
	int time_rate = 1;
	bool time_held = false;
};

#endif
