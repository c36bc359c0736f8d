#ifndef LNTF_GAME_BACKGROUND_NOISE_H
#define LNTF_GAME_BACKGROUND_NOISE_H

#include "world/timer_queue.h"

class Game_window;

// Keeps the music and the ambient sounds fitting the Avatar's situation: the
// dungeon theme underground, the storm and snow themes, the day and night
// themes, and birds or crickets out of doors. It never replaces event,
// combat or usecode music, except that a dungeon replaces a non-combat track.
// It requeues itself every time it runs.
class Background_noise : public Time_sensitive {
public:
	explicit Background_noise(Game_window* gwin) : gwin(gwin) {}
	// Leaves no timer entry behind.
	~Background_noise() override;
	Background_noise(const Background_noise&) = delete;
	Background_noise& operator=(const Background_noise&) = delete;

	void on_timer(uint64_t now, uintptr_t udata) override;

	// 2 dungeon, 4 storm, 5 snow, 1 day, 3 night; 0 before the first theme.
	int get_current_kind() const { return current_kind; }
	int get_repetitions() const { return repetitions; }
	int get_last_sound() const { return last_sound; }
	// The situation now, by the table above.
	int situation() const;

private:
	int repetitions = 0;
	int last_sound = -1;
	Game_window* gwin;
	int current_kind = 0;
};

// Whether the music track is one of the game's ambient background tracks
// (the day, night, storm and snow themes, and the dungeon theme), through
// the running game's music table.
bool is_background_track(int track);

#endif
