#ifndef LNTF_GAME_OWNED_SHAPE_LIBRARY_H
#define LNTF_GAME_OWNED_SHAPE_LIBRARY_H

class Game_window;

// The shape library of the program's game window: made with the window when
// no library exists yet (a library made before, as a tool or a test makes
// its own, is used as it is) and freed with the window that made it.
void make_shape_library_for(const Game_window* owner);
void free_shape_library_of(const Game_window* owner);

#endif
