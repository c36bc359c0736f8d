#include "game/background_noise.h"

#include "audio/audio.h"

bool is_background_track(int track) {
	for (const int theme : {4, 5, 6, 7, 8, 52}) {
		if (track == translate_music_track(theme)) {
			return true;
		}
	}
	return false;
}
