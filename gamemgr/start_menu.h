#ifndef LNTF_GAMEMGR_START_MENU_H
#define LNTF_GAMEMGR_START_MENU_H

#include "gamemgr/scene_screen.h"

#include <memory>
#include <optional>
#include <string>

class BaseGameInfo;
class Font;
class Game_list;
class Game_window;
class Image_buffer8;
class Menu_list;
class ModInfo;
class ModManager;
class Shape_frame;
class Vga_file;

// The engine's own menu before any game runs: a splash, then the games found
// page by page (an icon tells whether digital sound effects are there, an
// entry under a game leads to its mods), the engine's credits and quotes,
// the game menu for the settings, and quit. Its pictures, pointer, music,
// fonts and texts come from the engine archive.
class Start_menu {
public:
	// The games of the list given, else of the program's list.
	explicit Start_menu(Game_window* gwin, Game_list* games = nullptr);
	~Start_menu();
	Start_menu(const Start_menu&) = delete;
	Start_menu& operator=(const Start_menu&) = delete;

	// The chosen game (a ModManager) or mod (a ModInfo). Never null:
	// quitting throws quit_exception (1 when no game is installed).
	BaseGameInfo* run();

	// Centre and page size from the window's current buffer (the scene
	// layer's while one is open).
	void compute_layout();
	std::unique_ptr<Menu_list> create_games_menu(int start);
	std::unique_ptr<Menu_list> create_mods_menu(ModManager& game, int start);
	// The mod chosen on the game's mod pages; null for back.
	ModInfo* choose_mod(ModManager& game);
	// The game menu (settings) over the first game that has gump shapes.
	void show_game_menu();

	int get_page_size() const { return page_size; }
	int get_centre_x() const { return centre_x; }
	int get_centre_y() const { return centre_y; }
	// The engine archive: "<BUNDLE>/orvan.flx" when that is there, else
	// "<DATA>/orvan.flx".
	static std::string engine_flex();

private:
	Image_buffer8* buffer() const;
	void take_fonts();
	// Frame f of shape s of the engine archive; the corrupted-archive line
	// and quit_exception (0) when it is missing.
	Shape_frame* required_frame(int shape, int frame);
	void open_layer();
	void close_layer();
	void clear_and_show();
	void apply_menu_palette(bool repaint);
	void draw_backdrop(Shape_frame* backdrop);
	void draw_version();
	void fade_out(int steps);
	void play_music();
	void stop_music();
	[[noreturn]] void quit(int code);
	bool has_digital_sfx(const ModManager& game) const;
	// The first page's index after a page entry's answer.
	int turn_page(int answer, int start, int count) const;

	Game_window* gwin;
	Game_list* games;
	std::shared_ptr<Font> font;
	std::shared_ptr<Font> hot_font;
	std::shared_ptr<Font> nav_font;
	std::shared_ptr<Font> hot_nav_font;
	std::unique_ptr<Vga_file> menu_shapes;
	int centre_x = 0;
	int centre_y = 0;
	int page_size = 1;
	// The drawing variables of the open scene layer.
	int origin_x = 0;
	int origin_y = 0;
	int scene_centre_x = 0;
	int scene_centre_y = 0;
	Image_buffer8* scene_buffer = nullptr;
	std::optional<Scene_screen> layer;
};

#endif
