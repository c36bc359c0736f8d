#ifndef LNTF_AUDIO_AUDIO_H
#define LNTF_AUDIO_AUDIO_H

// The program's sound: mixer, sound effects, speech and music.
class Audio {
public:
	// Stops the music, deletes the mixer and marks the audio closed; nothing
	// while it was never started.
	static void shut_down();
};

#endif
