#ifndef LNTF_OBJS_OBJECT_SFX_H
#define LNTF_OBJS_OBJECT_SFX_H

class Game_object;

// A sound effect that follows a moving object until it ends or the object
// leaves hearing range.
class Object_sfx {
public:
	// Starts the sound (a number of the game's sound-effect table) at the
	// object after the delay in ms. Following the object is not built yet,
	// so nothing plays.
	static void play(Game_object* obj, int sfx, int delay = 0);
};

#endif
