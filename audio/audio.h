#ifndef LNTF_AUDIO_AUDIO_H
#define LNTF_AUDIO_AUDIO_H

// The program's sound: mixer, sound effects, speech and music.
class Audio {
public:
	// Stops the music, deletes the mixer and marks the audio closed; nothing
	// while it was never started.
	static void shut_down();
	// The game's number for an engine sound-effect number: the entry of the
	// sound-effect table once the sound-effect pack sets one up, else the
	// number itself.
	static int game_sfx(int sfx);
};

#endif
