#ifndef LNTF_GAME_GAMEWIN_H
#define LNTF_GAME_GAMEWIN_H

#include <memory>

class Screen_palette;

// The "config/gameplay/enhancements" setting, kept where every subsystem can
// test it cheaply; the game window sets it from the configuration.
extern bool gameplay_enhancements;

// The program's one game window. It owns the screen palette; its painted flag
// asks the next main-loop pass to show the window buffer.
class Game_window {
public:
	// Becomes the program's game window until destroyed.
	Game_window();
	~Game_window();
	Game_window(const Game_window&) = delete;
	Game_window& operator=(const Game_window&) = delete;

	// Null while there is none.
	static Game_window* get_instance() { return instance; }

	Screen_palette* get_pal() { return pal.get(); }
	void set_painted() { painted = true; }
	bool was_painted() const { return painted; }
	void clear_painted() { painted = false; }

private:
	static Game_window* instance;
	std::unique_ptr<Screen_palette> pal;
	bool painted = false;
};

#endif
