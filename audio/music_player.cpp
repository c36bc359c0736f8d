#include "audio/music_player.h"

Music_player::Music_player() {
	open_driver(false);
}

Music_player::~Music_player() {
	close_driver();
}

bool Music_player::open_driver(bool quiet) {
	(void)quiet;
	return false;
}

bool Music_player::play_track(int track, bool repeat_track, int mode, const std::string& archive) {
	(void)archive;
	asked_track = track == 255 ? -1 : track;
	repeat = asked_track >= 0 && repeat_track;
	// Neither digital music nor a MIDI driver can be had, so no mode plays.
	if (mode != 2) {
		open_driver(true);
	}
	return false;
}

bool Music_player::play_named_file(const std::string& file, int track, bool repeat_track, int mode) {
	(void)file;
	(void)track;
	(void)repeat_track;
	if (mode != 2) {
		open_driver(true);
	}
	return false;
}

void Music_player::stop_track(bool no_open) {
	asked_track = -1;
	repeat = false;
	if (!no_open) {
		open_driver(false);
	}
}

bool Music_player::is_track_playing(int track) const {
	(void)track;
	return false;
}

int Music_player::playing_track() const {
	return -1;
}

void Music_player::set_midi_paused(bool pause) {
	(void)pause;
}

void Music_player::produce_midi_samples(int16_t* buffer, uint32_t bytes) {
	(void)buffer;
	(void)bytes;
}

void Music_player::close_driver() {}

void Music_player::load_timbre_set() {}
