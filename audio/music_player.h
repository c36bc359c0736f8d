#ifndef LNTF_AUDIO_MUSIC_PLAYER_H
#define LNTF_AUDIO_MUSIC_PLAYER_H

#include <cstdint>
#include <string>

// Plays one music track at a time, as XMIDI through a MIDI driver or as an
// Ogg recording on the mixer. No driver and no digital music can be opened
// yet, so every play answers that no music plays.
class Music_player {
public:
	Music_player();
	~Music_player();
	Music_player(const Music_player&) = delete;
	Music_player& operator=(const Music_player&) = delete;

	// Entry `track` of a music archive; mode 0 either form, 1 MIDI only, 2
	// digital only. Tracks -1 and 255 stop the music.
	bool play_track(int track, bool repeat, int mode, const std::string& archive);
	bool play_named_file(const std::string& file, int track, bool repeat, int mode);
	// no_open: a caller that must not open a driver only to stop.
	void stop_track(bool no_open);
	bool is_track_playing(int track) const;
	// The current track while it still plays, else -1.
	int playing_track() const;
	void set_midi_paused(bool pause);
	// The track last asked for and whether it repeats, kept even while no
	// driver can play it; -1 once stopped.
	int requested_track() const { return asked_track; }
	bool get_repeat() const { return repeat; }
	void set_repeat(bool on) { repeat = on; }
	// How many jukebox eggs hold the current track.
	int get_jukebox() const { return jukebox; }
	void set_jukebox(int count) { jukebox = count; }
	// The mixer's audio thread lets a sample-producing driver add its output.
	void produce_midi_samples(int16_t* buffer, uint32_t bytes);
	void close_driver();
	void load_timbre_set();

private:
	bool open_driver(bool quiet);

	int asked_track = -1;
	bool repeat = false;
	int jukebox = 0;
};

#endif
