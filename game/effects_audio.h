#ifndef LNTF_GAME_EFFECTS_AUDIO_H
#define LNTF_GAME_EFFECTS_AUDIO_H

#include "objs/tile_pos.h"

#include <string>

// What the effects, the weather and the ambient music ask of the audio side,
// through one object that a test may replace by a recorder. Numbers are the
// ones to play (already translated through the game's tables).
class Effect_audio {
public:
	virtual ~Effect_audio() = default;

	// The playing instance, -1 when none started.
	virtual int play_sound(int num, int volume, int balance, int repeat);
	virtual int play_sound_at(int num, const Tile_pos& pos, int volume);
	// -1 once the instance has ended or is out of hearing.
	virtual int move_sound(int instance, const Tile_pos& pos);
	virtual void stop_sound(int instance);

	virtual bool has_music_player() const;
	// -1 when none plays.
	virtual int playing_track() const;
	// Digital music is on, or the output takes MT-32 data.
	virtual bool can_play_ambient() const;
	// The audio front end is open with audio and music enabled.
	virtual bool music_allowed() const;
	virtual void play_music(int track, bool repeat, int mode, const std::string& file);
	virtual void stop_music_track();

	// The recorder set, else the engine's audio.
	static Effect_audio& get();
	// Null restores the engine's audio.
	static void set(Effect_audio* audio);
};

#endif
