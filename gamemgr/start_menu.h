#ifndef LNTF_GAMEMGR_START_MENU_H
#define LNTF_GAMEMGR_START_MENU_H

class Game_list;
class Game_window;
class ModManager;

// The menu that chooses the game when the command line named none. The
// menu's screen is not drawn yet: it chooses the first game of the list
// whose data was found, as a player taking the first entry would. The
// window is where the menu will draw.
class Start_menu {
public:
	Start_menu(Game_window* gwin, Game_list* games);
	~Start_menu() = default;
	Start_menu(const Start_menu&) = delete;
	Start_menu& operator=(const Start_menu&) = delete;

	// The chosen game; null when the list holds no game to play.
	ModManager* run();

private:
	Game_list* games;
};

#endif
