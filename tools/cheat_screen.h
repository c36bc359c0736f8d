#ifndef LNTF_TOOLS_CHEAT_SCREEN_H
#define LNTF_TOOLS_CHEAT_SCREEN_H

#include "objs/game_object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class Actor;
class Font;
class Game_clock;
class Image_buffer8;
class Screen_palette;

// The cheat screen: a full-screen console of keyed menus over the paused
// game, for the switches, the clock and a chosen NPC. Everything on it is
// drawn in 8-pixel cells into its own render layer; it reads its input
// itself. The menu machinery is in cheat_screen_menu.h and
// cheat_screen_input.h, the keyed choices in cheat_screen_choice.h.
class CheatScreen {
public:
	struct Choice;
	struct MenuEntry;
	class MenuCommand;
	class Menu;
	class ToggleCommand;
	class LeftRightIntegerCommand;
	struct MenuCommandException;
	class InputHandler;
	struct InputHandlers {
		class String;
		class Integer;
		class GameObject;
		class Actor;
		class Shape;
		class KeyOnly;
		class PressAKey;
	};

	// The run's render layer: the screen's own picture while the layer
	// buffer stands in for the game window's paint buffer.
	struct Layer_record {
		int layer = -1;
		int width = 0;
		int height = 0;
		Image_buffer8* saved_buffer = nullptr;
		bool swapped = false;
	};

	// The build the header names; tests fix it so that pictures of the
	// header do not change with every build.
	struct Build_stamp {
		std::string version;
		std::string revision; // shown to 7 characters
		std::string compiled; // "Mmm dd yyyy hh:mm:ss"
	};
	static void set_build_stamp(std::optional<Build_stamp> stamp);
	static Build_stamp build_stamp();

	CheatScreen();
	~CheatScreen();
	CheatScreen(const CheatScreen&) = delete;
	CheatScreen& operator=(const CheatScreen&) = delete;

	// Shows the screen until its root menu is left. Everything it sets up
	// is undone on every way out, also when a quit leaves it.
	void run();
	// The command loop: runs the stack of commands that starts with root
	// until it is empty.
	void menu_loop(const std::shared_ptr<MenuCommand>& root);
	void print_header();
	// The highest map number with a folder; found once.
	int max_map_number();

	// The menus and pages.
	std::shared_ptr<MenuCommand> RootMenu();
	std::shared_ptr<MenuCommand> UsecodeMenu();
	std::shared_ptr<MenuCommand> TeleportMenu();
	std::shared_ptr<MenuCommand> NPCMenu(::Actor* actor);
	// One global flag at a time, starting at first.
	std::shared_ptr<MenuCommand> GlobalFlagMenu(uint32_t first);
	// The NPC's pages opened from its menu; none without an NPC.
	std::shared_ptr<MenuCommand> BusinessMenu(::Actor* actor);
	std::shared_ptr<MenuCommand> NPCFlagMenu(::Actor* actor);
	std::shared_ptr<MenuCommand> PalEffectMenu(::Actor* actor);
	// One of the actor's 64 object flags at a time, starting at first (at
	// most 63).
	std::shared_ptr<MenuCommand> AdvancedFlagMenu(uint32_t first, ::Actor* actor);
	// The picture and facts of the actor the command's user data holds.
	void show_npc_info(MenuCommand* command);
	// Reads the flag names once per run: the patch file, else the game's
	// resource.
	void load_global_flag_names();
	std::vector<std::string> global_flag_names;
	bool global_flag_names_loaded = false;

	// The actor the screen works on (a clicked NPC); null when none, or when
	// it is gone.
	::Actor* get_grabbed_actor() const;
	void set_grabbed_actor(::Actor* actor);

	// Key names: "Esc" and the like, F1 to F24, a printable character, else
	// three hexadecimal digits.
	static const char* key_name(unsigned key);
	// Drawing through the running screen (x, y in its pixels); each answers
	// the width drawn.
	int draw_key(int x, int y, unsigned key);
	int draw_arrow(int x, int y, char which);
	int draw_text(int x, int y, const char* text, const uint8_t* table = nullptr);
	// The usable key of the shown choices nearest the point, lowered; 0 when
	// none lies within max_distance.
	static unsigned key_at_point(const std::vector<Choice*>& shown, int x, int y, int max_distance);

	// One key code, or 0 after 100 ms without one.
	unsigned read_key(const std::vector<Choice*>& shown, unsigned* character);
	// Swallows what is still held; Escape ends the wait at once.
	void wait_for_release(bool quiet);
	void window_to_screen(int x, int y, int* out_x, int* out_y);
	// Clears the screen as a frame begins (the layer buffer swapped in).
	void clear_frame();
	// The screen's picture on the window (pointer shown for it).
	void present_frame();
	// One frame of the loop for a command whose input is being asked.
	void paint_frame(MenuCommand& command);

	// The running screen; the choices and inputs draw through it.
	static CheatScreen* current();
	// Makes this the running screen with a target of its own (tests, and
	// run before its layer exists).
	void make_current();

	// The colour tables: the flash of a pressed key, the key box under the
	// pointer, all text, and text that warns.
	uint8_t press_table[256] = {};
	uint8_t hover_table[256] = {};
	uint8_t text_table[256] = {};
	uint8_t alert_table[256] = {};
	void build_text_tables();
	void build_key_tables();

	uint32_t touch_time = 0;
	float scroll_x = 0;
	float scroll_y = 0;
	Image_buffer8* target = nullptr;
	Layer_record* layer = nullptr;
	int mouse_x = 0;
	int mouse_y = 0;
	std::shared_ptr<Font> font;
	Game_clock* clock = nullptr;
	int width = 0;
	int height = 0;
	int centre_x = 0;
	int centre_y = 0;
	std::unique_ptr<Screen_palette> palette;
	float scroll_dead_zone = 0.075f;
	int key_flash_time = 500;
	int cursor_blink_time = 500;
	int message_time = 1000;
	int map_count_cache = INT32_MIN;
	std::unordered_multiset<int32_t> held_inputs;

private:
	// Weak: a reload or a removed NPC leaves none rather than a dangling one.
	Game_object_weak grabbed;
	void show_held_inputs(uint64_t since, Choice* escape);
};

#endif
