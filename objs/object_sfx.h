#ifndef LNTF_OBJS_OBJECT_SFX_H
#define LNTF_OBJS_OBJECT_SFX_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/game_singletons.h"
#include "world/timer_queue.h"

#include <array>
#include <cstdint>
#include <memory>

class SFX_info;

// Whether a sound at the tile is heard: measured from the view centre, with
// the lift taken against the actor the view follows (about 24 tiles at the
// same lift).
bool in_hearing_range(const Tile_pos& pos);
// Where an object's sound comes from: the footprint centre of whoever holds
// it, so that a sound in a backpack comes from its carrier.
Tile_pos sound_position(const Game_object* obj);

// The sound of an animated shape: its own sound and the hourly chime, each
// on a channel of its own, re-placed on every tick while the object is heard.
class Animator_sound {
public:
	explicit Animator_sound(Game_object* obj);
	~Animator_sound() { stop_all(); }
	Animator_sound(const Animator_sound&) = delete;
	Animator_sound& operator=(const Animator_sound&) = delete;

	// One tick of the animator; play asks for the shape's sound.
	void update(bool play);
	void stop_all();
	int get_channel(int i) const { return channels[static_cast<size_t>(i)]; }
	bool is_looping() const { return looping; }
	// How often the chime strikes at the hour: the mixer's repeat count.
	static int chime_repeats(int hour);

private:
	Game_object* object;
	const SFX_info* sfx_info;
	std::array<int32_t, 2> channels{-1, -1};
	int32_t last_sound;
	bool looping;
};

// A sound effect that follows a moving object until it ends or the object
// leaves hearing range. Its queue entries own it: it lives while it is
// queued, and clearing the timer queue frees it.
class Object_sfx : public Time_sensitive, public Game_singletons, public std::enable_shared_from_this<Object_sfx> {
public:
	~Object_sfx() override;

	// Starts the sound (a number of the game's sound-effect table) at the
	// object after the delay in ms.
	static void play(Game_object* obj, int sfx, int delay = 0);

	void on_timer(uint64_t now, uintptr_t udata) override;
	void stop();
	void stop_and_dequeue();
	const Tile_pos& get_position() const { return position; }
	int get_sfx() const { return sfx; }
	int get_channel() const { return channel; }
	// The sounds in flight; for the tests and the debugger.
	static int count_live();

private:
	Object_sfx(Game_object* obj, int sfx);

	Game_object_weak object;
	Tile_pos position{0, 0, 0};
	int32_t sfx;
	int32_t channel = -1;
};

#endif
