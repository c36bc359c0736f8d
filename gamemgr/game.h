#ifndef LNTF_GAMEMGR_GAME_H
#define LNTF_GAMEMGR_GAME_H

#include "shapes/game_singletons.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BaseGameInfo;
class Config_store;
class Image_buffer8;
class Image_window8;
class Menu_list;
class Pointer_cursor;
class Scene_screen;
class Screen_palette;
class Shape;
class Shape_frame;
class Vga_file;

// Which game is running, as process-wide values that every data reader and
// the palette caches consult. Set when the game object is created.
enum Orvan_Game : int32_t {
	NO_GAME = 0,
	BLACK_GATE = 1,
	SERPENT_ISLE = 2,
	DEV_GAME = 3,
	// A second kind of development game; played exactly as DEV_GAME.
	DEV_GAME_ALT = 4,
};

extern Orvan_Game game_type;
// The game's configuration name, its key under config/disk/game.
extern std::string game_config_name;
// The chosen mod; empty without one.
extern std::string game_mod_name;
// The menu string of the chosen game or mod.
extern std::string game_menu_string;
// 0 English, 1 French, 2 German, 3 Spanish.
extern int32_t game_language;
// Forge of Virtue or Silver Seed is part of the game.
extern bool game_has_expansion;
// The Serpent Isle beta.
extern bool game_is_beta;
// The game is being built in the map editor: data files it lacks yet are
// tolerated.
extern bool game_is_editing;
// The new game's gamedat directory came from the static initgame.dat, not
// a patch folder's.
extern bool original_gamedat;

// A named resource of the running game: a file (with its path alias; empty
// when it has none) and an entry number inside it, or a plain count.
struct Game_resource {
	std::string str;
	int32_t num = 0;
};

// The running game's front end: its named resources and interface shapes
// (from orvangame.xml or the game's built-in tables), the title menu's
// shapes and the screen geometry the intros and menus draw with.
class Game : public Game_singletons {
public:
	virtual ~Game();
	Game(const Game&) = delete;
	Game& operator=(const Game&) = delete;

	// The game's own screens. The base does nothing: a game without them
	// goes straight on.
	virtual void play_intro() {}
	virtual void end_game(bool success, bool within_game) {
		static_cast<void>(success);
		static_cast<void>(within_game);
	}
	virtual void top_menu() {}
	// The title menu: true when a game is ready to run (new, continued,
	// hosted or joined), false when the player went back to the start menu.
	// no_menu skips it (a new game as "Newbie" when the gamedat folder holds
	// none); joining shows only the entry that joins a co-op game. Alt+Q or
	// a closed window: quit_exception (0).
	virtual bool run_title_menu(bool no_menu, bool joining);
	// A stand-in for the menu, for the start-up tests: its answer replaces
	// the player's choice, and a true one starts the game in the gamedat
	// folder (a new one when it holds none of this game).
	using Title_menu_player = std::function<bool(bool no_menu, bool joining)>;
	static void set_title_menu_player(Title_menu_player player);
	// The last screen of both endings: the end text with the time played.
	// UserSkipException when a key or click stops it.
	void show_end_game_text(Screen_palette* palette);
	// The title menu's text entry: upper-cased, centred, below the last one.
	void add_menu_text_entry(const std::string& text, int id);
	// Colour 0 from the menu top down, shown.
	void clear_menu_area();
	virtual void show_quotes() {}
	virtual void show_credits() {}
	// Character creation; true when a new game was made.
	virtual bool new_game(Vga_file& shapes) {
		static_cast<void>(shapes);
		return false;
	}
	// The tile of a new game's first view.
	virtual int get_start_tile_x() const = 0;
	virtual int get_start_tile_y() const = 0;
	// Redraws the title picture with the notice that a game cannot start.
	virtual void refresh_menu() {}
	// Frame 0 of shape 2 of the menu shapes; null without it.
	virtual Shape_frame* get_menu_shape();
	// The messages of the end-of-game text's lines.
	virtual std::vector<int> get_end_text_ids() const = 0;

	// Loads orvangame.xml (the given file when it exists, else the patch
	// folder's, else the static folder's); false when there is none.
	bool read_game_config(const std::string& path = {});
	void add_shape(const std::string& name, int shapenum);
	void add_resource(const std::string& name, const std::string& file, int32_t num);
	// The gump (or sprite) number of a named interface shape; 0 for a name
	// the game does not know, which from then on is in the table with 0.
	int get_shape(const std::string& name);
	// Valid as long as the game. Without orvangame.xml, orvan_exception for
	// a name the built-in table lacks; with it, an empty file and 0.
	const Game_resource& get_resource(const std::string& name);

	// Waits out the speech that is playing over a darkened screen; -1 when
	// none plays, else what the wait ended with (1 or 2 for a key or click,
	// 0 when the speech ended by itself).
	int dim_and_wait_for_speech();
	// The notice that the chosen game cannot be started, over the title
	// picture, till the player answers.
	void show_menu_notice();

	const std::map<std::string, int>& get_shape_table() const { return shapes; }
	const std::map<std::string, Game_resource>& get_resource_table() const { return resources; }
	bool has_game_config() const { return xml != nullptr; }

	Vga_file* get_menu_shapes() { return menu_shapes.get(); }
	// The 320 x 200 picture's top left corner and the game area's centre.
	int get_origin_x() const { return topx; }
	int get_origin_y() const { return topy; }
	int get_centre_x() const { return centre_x; }
	int get_centre_y() const { return centre_y; }
	bool is_replaying_intro() const { return replaying_intro; }
	void set_replaying_intro(bool on) { replaying_intro = on; }

protected:
	// Loads the menu shapes (tolerated missing while editing) and takes the
	// window's geometry.
	Game();

	// The window the front end draws in as it is now.
	Image_window8* window_now() const;
	// The title screens of both games: the music file and tracks, the title
	// palette's file and entry; the credits and quotes scroll the texts of
	// mainshp.flx.
	struct Title_screen_data {
		std::string music_file;
		int title_track;
		int quotes_track;
		int credits_track;
		std::string palette_file;
		std::string palette_patch;
		int palette_entry;
	};
	void paint_title_background();
	void title_top_menu(const Title_screen_data& data);
	void title_refresh_menu();
	void title_show_quotes(const Title_screen_data& data);
	void title_show_credits(const Title_screen_data& data);
	// Character creation of both games: Black Gate's shapes, positions and
	// colour table, or Serpent Isle's.
	bool run_character_creation(Vga_file& shapes, bool black_gate);

	Game_window* game_window = nullptr;
	Image_window8* image_window = nullptr;
	Image_buffer8* draw_buffer = nullptr;
	int topx = 0;
	int topy = 0;
	int centre_x = 160;
	int centre_y = 100;
	bool replaying_intro = false;

	// The title menu's state while it runs.
	std::unique_ptr<Menu_list> title_menu_list;
	int menu_top = 0;
	int menu_offset = 0;

private:
	// The title menu's pieces.
	void open_title_layer(std::unique_ptr<Scene_screen>& layer);
	void draw_friend_title();
	void build_title_menu(bool joining, int selection);
	// Ordered, so that a written orvangame.xml comes out the same each time.
	std::map<std::string, int> shapes;
	// Also the cache of what was read from orvangame.xml.
	std::map<std::string, Game_resource> resources;
	std::unique_ptr<Config_store> xml;
	std::unique_ptr<Vga_file> menu_shapes;
};

// "<n> <word>": words[singular] when n is 1, else words[plural].
std::string plural_count_text(int n, const std::vector<std::string>& words, size_t singular, size_t plural);
// The end text's line of the time played, from its message (twelve parts
// split at '|') and the hours of the game clock.
std::string play_time_text(const std::string& message, int hours);
// Which title-menu entries a mod shows; without a mod all defaults.
struct Title_menu_options {
	bool skip_splash = false;
	bool menu_credits = true;
	bool menu_quotes = true;
	bool menu_endgame = true;
	bool show_display_string = true;
};
// The ids of the title menu's entries in order, for the options and the
// flag files (quotes.flg, endgame.flg) found.
std::vector<int> title_menu_ids(const Title_menu_options& options, bool quotes_seen, bool endgame_seen);

// The running game's front end; null while no game is chosen.
extern Game* current_game;

// What the running game answers; with none running every resource is
// refused (orvan_exception) and every shape is 0.
const Game_resource& game_resource(const std::string& name);
int game_shape(const std::string& name);

// Makes the chosen game or mod the running game: its folders, its identity,
// its front end. Null (with a line on standard output) for a game type the
// engine does not play.
std::unique_ptr<Game> create_game_object(const BaseGameInfo& info);

#endif
