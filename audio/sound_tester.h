#ifndef LNTF_AUDIO_SOUND_TESTER_H
#define LNTF_AUDIO_SOUND_TESTER_H

#include <cstddef>
#include <cstdint>
#include <string>

// The sound tester's choices, kept by the cheat state from one opening of the
// screen to the next.
struct Sound_tester {
	int32_t music_track = 0;  // entry of <STATIC>/mt32mus.dat, 0..255
	int32_t sound_effect = 0; // 0..255
	int32_t speech = 0;       // 0..255
	int32_t selected_line = 0; // 0 music, 1 sound effect, 2 speech
	bool repeat = true;       // the music's
};

// The modal screen on an empty scroll that plays and stops a music track, a
// sound effect and a speech, with their play positions; Escape leaves it.
// Game time, the pointer and the other layer groups wait meanwhile; whatever
// plays goes on playing afterwards.
void run_sound_tester(Sound_tester& tester);

// The screen's line of an item (0 music, 1 sound effect, 2 speech): "->"
// and angle brackets round the number on the selected line, the music's
// number between stars while that track plays, and the repeat mark.
std::string sound_tester_line(const Sound_tester& tester, int line, bool track_plays);

// "M:SS.mmm / M:SS.mmm" of a position and a length in ms (minutes without a
// bound), cut to the size; the length only when the position left room.
// Gives the characters written, the terminator not counted.
int format_play_time(char* buffer, size_t size, int position_ms, int length_ms);

#endif
