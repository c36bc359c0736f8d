#ifndef LNTF_SHAPES_GAME_SINGLETONS_H
#define LNTF_SHAPES_GAME_SINGLETONS_H

class Game_window;
class Screen_palette;
class Shape_library;
class Usecode_machine;

// The engine's main objects, reached by every class derived from this base
// through static pointers instead of asking the game window each time.
class Game_singletons {
public:
	// Copies them from the game window; its set-up calls this before the
	// shape library loads.
	static void set_singletons(Game_window* window);

protected:
	static Game_window* gwin;
	static Shape_library* sman;
	static Screen_palette* pal;
	static Usecode_machine* ucmachine;
};

#endif
