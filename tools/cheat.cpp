/*
 * Carries out the cheat commands and the map-editing work on a selection, a clipboard and a
 * rectangle of chunks, with the state held in the global Cheat_state. Many commands test the
 * enabled switch, act through the Game_window, then show a message and ask for a repaint. The
 * selection holds weak references, so the editing methods first go through live_selected, which
 * drops what has left the world and holds the rest for the length of the call. Selected chunks are
 * kept separately, as marks on the chunks plus bounds in the state. The editor is told when the
 * selection or clipboard gains or loses its contents.
 */
#include "tools/cheat.h"

#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/party_roster.h"
#include "app/drag_state.h"
#include "app/input_state.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "objs/object_factory.h"
#include "platform/program_start.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat_map.h"
#include "tools/cheat_screen.h"
#include "tools/editor_messages.h"
#include "tools/editor_server.h"
#include "tools/shape_browser.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <strings.h>

Cheat_state cheat;

namespace {
// 192 chunks of 16 tiles each; the wrapping helpers and the chunk moves below rely on the two
// sizes agreeing.
constexpr int world_tiles = 3072;
constexpr int world_chunks = 192;
// One past the last chunk number. As a minimum bound it means that no chunk is selected, and any
// real chunk number is smaller.
constexpr int no_chunk = 192;
constexpr int selection_status_message = 30;

// Message texts of the cheat commands.
enum Cheat_text {
	god_on = 768,
	god_off = 769,
	wizard_on = 770,
	wizard_off = 771,
	infravision_on = 774,
	infravision_off = 775,
	pick_pocket_on = 776,
	pick_pocket_off = 777,
	hack_mover_on = 778,
	hack_mover_off = 779,
	now_male = 780,
	now_female = 781,
	eggs_on = 782,
	eggs_off = 783,
	level_raised = 784,
	level_highest = 785,
	clock_set = 786,
	teleported = 787,
	no_other_map = 788,
	to_map = 789,
	item_created = 791,
	item_no_room = 792,
	nothing_browsed = 793,
	object_deleted = 794,
	party_healed = 795,
	grab_on = 796,
	grab_off = 797,
	map_edit_on = 772,
	map_edit_off = 773,
	numbers_on = 798,
	numbers_off = 799,
	// The texts for single egg kinds have no names here: cycle_egg_areas counts them from this
	// number, 802 up to 811, so they must stay consecutive.
	egg_areas_all = 800,
	egg_areas_none = 801,
};

// Object flags the cheats touch.
enum {
	flag_charmed = 2,
	flag_cursed = 3,
	flag_dead = 4,
	flag_paralyzed = 7,
	flag_poisoned = 8,
	flag_created = 11,
	flag_petra = 35,
	flag_naked = 38,
};

// Callers have to allow for null; the display helpers below do nothing in that case, so commands
// can call them without a test of their own.
Game_window* window() {
	return Game_window::get_instance();
}

std::string text_of(int number) {
	// A number without a message gives an empty string, because building a std::string from a null
	// pointer is undefined and callers append to the result.
	const char* text = Message_table::message_text(static_cast<uint32_t>(number));
	return text != nullptr ? text : "";
}

void show_text(const std::string& text) {
	Game_window* gwin = window();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->center_text(text);
	}
}

void show_text(int number) {
	show_text(text_of(number));
}

void repaint() {
	if (Game_window* gwin = window()) {
		gwin->paint_all();
	}
}

void mark_all() {
	if (Game_window* gwin = window()) {
		gwin->set_all_dirty();
	}
}

void mark_area(const Game_object* obj) {
	if (obj != nullptr && window() != nullptr) {
		obj->add_dirty();
	}
}

int wrapped_tile(int v) {
	// The remainder keeps the sign of its left side in C++, so the size is added and the remainder
	// taken again: -1 becomes 3071 and 3072 becomes 0.
	return (static_cast<int16_t>(v) % world_tiles + world_tiles) % world_tiles;
}

int wrapped_chunk(int v) {
	// Wraps in the same way for chunk numbers: -1 becomes 191 and 192 becomes 0.
	return (v % world_chunks + world_chunks) % world_chunks;
}

// The Avatar and the party members.
std::vector<Actor*> party_with_avatar() {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return {};
	}
	Actor* list[9] = {};
	const int n = gwin->list_party_members(list, true);
	// The clamp keeps the end pointer inside the nine slots whatever count comes back.
	return {list, list + std::clamp(n, 0, 9)};
}

// The pointer's place in game-window pixels.
bool pointer_point(int& x, int& y) {
	Game_window* gwin = window();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	const Input_state& in = input_state();
	// Without an image window there is no scaling to undo, so the raw pointer place is used, and
	// the result is false only if the game window is absent as well.
	if (win == nullptr) {
		x = static_cast<int>(in.pointer_x);
		y = static_cast<int>(in.pointer_y);
		return gwin != nullptr;
	}
	// Its answer tells whether the game is shown in a layer, not whether the
	// point could be converted.
	win->screen_to_game(static_cast<int>(in.pointer_x), static_cast<int>(in.pointer_y), false, x, y);
	return true;
}

// Flips a switch while cheats are on and says which way it went.
void flip(bool enabled, bool& flag, int on_text, int off_text) {
	if (!enabled) {
		return;
	}
	// The switch changes before the text is chosen, so the message names the new state.
	flag = !flag;
	show_text(flag ? on_text : off_text);
}

void flip_object_flag(Game_object* obj, int flag) {
	if (obj->get_flag(flag)) {
		obj->clear_flag(flag);
	} else {
		obj->set_flag(flag);
	}
}

// Clipboard order: lower lift first, then greater y, then greater x.
bool clip_before(const Cheat_state::Clip& a, const Cheat_state::Clip& b) {
	// This order decides more than looks: the first clip after sorting is the anchor that paste_at
	// puts at the clicked point, and lower objects are dropped before those above them.
	if (a.pos.z != b.pos.z) {
		return a.pos.z < b.pos.z;
	}
	if (a.pos.y != b.pos.y) {
		return a.pos.y > b.pos.y;
	}
	return a.pos.x > b.pos.x;
}
} // namespace

Cheat_state::Cheat_state() = default;
Cheat_state::~Cheat_state() = default;
Cheat_state::Cheat_state(Cheat_state&&) noexcept = default;
Cheat_state& Cheat_state::operator=(Cheat_state&&) noexcept = default;

// ---- Settings, start-up and the switches ----

void Cheat_state::load_settings() {
	std::string text = "no";
	std::string feeding = "manual";
	if (config != nullptr) {
		config->get_string("config/gameplay/cheat", text, "no");
		config->get_string("config/gameplay/feeding", feeding, "manual");
	}
	// Only the exact word "yes" turns cheats on, while the feeding words are compared without
	// regard to case. Any other feeding word means manual, mode 0, as does an absent
	// configuration.
	enabled = text == "yes";
	if (strcasecmp(feeding.c_str(), "disabled") == 0) {
		feeding_mode = 2;
	} else if (strcasecmp(feeding.c_str(), "automatic") == 0) {
		feeding_mode = 1;
	} else {
		feeding_mode = 0;
	}
}

void Cheat_state::init() {
	// Tools that exist already are kept, so a second call does not lose their state.
	if (!browser) {
		browser = std::make_unique<Shape_browser>();
	}
	if (!sound_tester) {
		sound_tester = std::make_unique<Sound_tester>();
	}
	if (!cheat_screen) {
		cheat_screen = std::make_unique<CheatScreen>();
	}
	if (enabled) {
		std::cout << "Cheats enabled." << std::endl;
	}
}

void Cheat_state::set_enabled(bool on, bool write_back) {
	// A guest in a friend session can change neither the switch nor the stored setting through
	// this method.
	if (is_friend_guest()) {
		return;
	}
	enabled = on;
	if (config != nullptr) {
		config->set_string_value("config/gameplay/cheat", on ? "yes" : "no", write_back);
	}
}

void Cheat_state::set_feeding_mode(int mode, bool write_back) {
	feeding_mode = mode;
	// The index of each word is the mode that load_settings gives for it, so the two must change
	// together. Modes outside 0 to 2 have no word and are not written to the configuration.
	static const char* const words[] = {"manual", "automatic", "disabled"};
	if (mode >= 0 && mode <= 2 && config != nullptr) {
		config->set_string_value("config/gameplay/feeding", words[mode], write_back);
	}
}

void Cheat_state::disable_all() {
	// Map editing has to be ended while enabled is still set, because launch_map_editor returns at
	// once without it. Called in edit mode, it switches the mode off, clears the selection and
	// lets time run again.
	if (map_edit_mode) {
		launch_map_editor();
	}
	// The world the guest loads is the host's: no editor may change it.
	editor_drop_client();
	// The fields are set directly and not through set_enabled, which would refuse a guest and
	// would overwrite the player's stored setting.
	enabled = false;
	god_mode = false;
	wizard_mode = false;
	infravision = false;
	pick_pocket = false;
	npc_numbers = false;
	hack_mover = false;
}

namespace {
// Appends the text, quoted when it holds a blank; false for one holding a
// double quote, which no quoting of the line could carry.
bool append_word(std::string& line, const std::string& text) {
	// For example, my mod is added as "my mod" with its quotes, and mymod is added as it stands.
	if (text.find('"') != std::string::npos) {
		return false;
	}
	if (text.find_first_of(" \t") != std::string::npos) {
		line += '"' + text + '"';
	} else {
		line += text;
	}
	return true;
}

// The map editor's command line: the program, -x, -p in portable mode, the
// data folder, -g and the game, -m and the mod, -c and the other settings
// file, and "&"; texts holding a blank in double quotes. False when one
// holds a double quote.
bool map_editor_command_line(std::string& line) {
	line = "orvan_studio -x ";
	// A home folder that expands to the current folder is what counts as portable mode here.
	if (Path_aliases::expand_path("<HOME>") == ".") {
		line += " -p ";
	}
	if (!append_word(line, Path_aliases::expand_path("<DATA>"))) {
		return false;
	}
	line += " -g ";
	if (!append_word(line, game_config_name)) {
		return false;
	}
	if (!game_mod_name.empty()) {
		line += " -m ";
		if (!append_word(line, game_mod_name)) {
			return false;
		}
	}
	// An alias that was never set comes back unchanged, so equality with its own name means there
	// is no other settings file to pass on.
	const std::string alt_cfg = Path_aliases::expand_path("<alt_cfg>");
	if (alt_cfg != "<alt_cfg>") {
		line += " -c ";
		if (!append_word(line, alt_cfg)) {
			return false;
		}
	}
	line += " &";
	return true;
}
} // namespace

// Works as a toggle: a call in edit mode leaves it and returns, and only a call that enters it
// goes on to look for or start an editor. Time is stopped and eggs are shown even if no editor can
// be started.
void Cheat_state::launch_map_editor() {
	if (!enabled) {
		return;
	}
	map_edit_mode = !map_edit_mode;
	Game_window* gwin = window();
	if (!map_edit_mode) {
		clear_selected();
		show_text(text_of(map_edit_off));
		if (gwin != nullptr) {
			gwin->set_time_stop(0);
		}
		return;
	}
	show_text(text_of(map_edit_on));
	if (gwin != nullptr) {
		gwin->set_time_stop(-1);
		if (!gwin->eggs_shown()) {
			gwin->set_eggs_shown(true);
			gwin->paint_all();
		}
	}
	// A running editor is used; none is started over a fullscreen window.
	if (editor_link_open() || (gwin != nullptr && gwin->get_win() != nullptr && gwin->get_win()->is_fullscreen())) {
		return;
	}
	std::string line;
	if (!map_editor_command_line(line)) {
		std::cout << "Orvan Studio not started: a path or title holds a double quote" << std::endl;
		return;
	}
	std::cout << "Executing: " << line << std::endl;
	const long pid = platform::start_command_line(line);
	if (pid < 0) {
		std::cout << "Couldn't run Orvan Studio" << std::endl;
	}
	// This is told of a failed start too, through the negative number.
	editor_note_started(pid);
}



void Cheat_state::toggle_god_mode() {
	flip(enabled, god_mode, god_on, god_off);
	// The enabled switch is tested again because set_enabled leaves the other switches alone, so
	// god_mode can still be true while cheats are off and flip did nothing.
	if (enabled && god_mode) {
		for (Actor* member : party_with_avatar()) {
			member->set_attack_mode(0, false);
		}
	}
}

void Cheat_state::toggle_wizard_mode() {
	flip(enabled, wizard_mode, wizard_on, wizard_off);
}

void Cheat_state::toggle_infravision() {
	flip(enabled, infravision, infravision_on, infravision_off);
	Game_window* gwin = window();
	// The palette depends on the switch, so it is refreshed whichever way the switch went.
	if (enabled && gwin != nullptr && gwin->get_clock() != nullptr) {
		gwin->get_clock()->refresh_palette_faded();
	}
}

void Cheat_state::toggle_pick_pocket() {
	flip(enabled, pick_pocket, pick_pocket_on, pick_pocket_off);
	Game_window* gwin = window();
	if (enabled && pick_pocket && gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->select_palette(0, -1, true);
	}
}

void Cheat_state::toggle_hack_mover() {
	flip(enabled, hack_mover, hack_mover_on, hack_mover_off);
}

void Cheat_state::toggle_grab_actor() {
	flip(enabled, grab_actor, grab_on, grab_off);
}

void Cheat_state::toggle_npc_numbers() {
	flip(enabled, npc_numbers, numbers_on, numbers_off);
}

void Cheat_state::toggle_eggs() {
	Game_window* gwin = window();
	if (!enabled || gwin == nullptr) {
		return;
	}
	gwin->set_eggs_shown(!gwin->eggs_shown());
	if (gwin->eggs_shown()) {
		show_text(eggs_on);
	} else {
		// Hiding the eggs also ends any egg area display, so the next cycle_egg_areas starts again
		// from none and shows the eggs itself.
		gwin->set_egg_area_mode(0);
		show_text(eggs_off);
	}
	gwin->paint_all();
}

// None, all, then the areas of each kind from 1 to 11 but the path eggs'
// (kind 9), then none again.
void Cheat_state::cycle_egg_areas() {
	Game_window* gwin = window();
	if (!enabled || gwin == nullptr) {
		return;
	}
	const int mode = gwin->get_egg_area_mode();
	// These defaults serve the last kind, 11, and any mode not listed below, which all go back to
	// none. From mode 3 the next is 4 with text 800 + 2 + 3, or 805; from mode 8 the next is 10
	// with text 810, which leaves out kind 9.
	int next = 0;
	int text = egg_areas_none;
	if (mode == 0) {
		next = -1;
		text = egg_areas_all;
		gwin->set_eggs_shown(true);
	} else if (mode == -1) {
		next = 1;
		text = egg_areas_all + 2;
	} else if (mode >= 1 && mode <= 7) {
		next = mode + 1;
		text = egg_areas_all + 2 + mode;
	} else if (mode == 8) {
		next = 10;
		text = egg_areas_all + 10;
	} else if (mode == 10) {
		next = 11;
		text = egg_areas_all + 11;
	}
	gwin->set_egg_area_mode(next);
	show_text(text);
	gwin->paint_all();
}

void Cheat_state::change_gender() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr) {
		return;
	}
	if (avatar->get_type_flag(Actor::tf_sex)) {
		avatar->clear_type_flag(Actor::tf_sex);
		show_text(now_male);
	} else {
		avatar->set_type_flag(Actor::tf_sex);
		show_text(now_female);
	}
	gwin->set_all_dirty();
}

void Cheat_state::toggle_petra() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr || game_type != SERPENT_ISLE) {
		return;
	}
	flip_object_flag(avatar, flag_petra);
	gwin->set_all_dirty();
}

void Cheat_state::toggle_naked() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr) {
		return;
	}
	flip_object_flag(avatar, flag_naked);
	gwin->set_all_dirty();
}

void Cheat_state::change_skin() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr) {
		return;
	}
	const Shape_library* library = Shape_library::get_instance();
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	const Skin_data* next = Misc_shape_tables::get_next_skin(
	    avatar->get_skin_color(), avatar->get_type_flag(Actor::tf_sex), sishapes, false, false, false);
	// With no next skin the Avatar keeps the present one. Otherwise the shape is refreshed after
	// the colour is set, since it is chosen from it.
	if (next != nullptr) {
		avatar->set_skin_color(next->skin);
		avatar->refresh_avatar_shape();
	}
	gwin->set_all_dirty();
}

void Cheat_state::toggle_tile_grid() {
	if (!enabled) {
		return;
	}
	tile_grid = !tile_grid;
	mark_all();
}

void Cheat_state::set_edit_mode(uint32_t mode) {
	edit_mode = mode;
	// Mode 4 is the one in which move_selected moves chunks, so the chunk marks and bounds are
	// dropped as soon as any other mode is set.
	if (mode != 4) {
		clear_chunk_selection();
		mark_all();
	}
}

void Cheat_state::set_edit_lift(int lift) {
	if (!enabled) {
		return;
	}
	edit_lift = lift;
	mark_all();
}

void Cheat_state::set_paint_shape_frame(int shape, int frame) {
	paint_shape = shape;
	paint_frame = frame;
}

void Cheat_state::open_shape_browser() {
	if (!enabled) {
		return;
	}
	// Made on demand, so the command also works if init has not run.
	if (!browser) {
		browser = std::make_unique<Shape_browser>();
	}
	browser->run();
	Game_window* gwin = window();
	if (gwin != nullptr) {
		gwin->paint_all();
		// The palette is set again from the clock after the browser closes, so the game's own
		// colours return.
		if (gwin->get_clock() != nullptr) {
			gwin->get_clock()->refresh_palette();
		}
	}
}

bool Cheat_state::get_browsed_shape(int& shape, int& frame) const {
	// With cheats off or no browser made, shape and frame are left untouched.
	return enabled && browser && browser->get_shape(shape, frame);
}

void Cheat_state::open_sound_tester() {
	if (!enabled) {
		return;
	}
	if (!sound_tester) {
		sound_tester = std::make_unique<Sound_tester>();
	}
	run_sound_tester(*sound_tester);
	repaint();
}

void Cheat_state::open_cheat_screen() {
	if (!enabled) {
		return;
	}
	if (!cheat_screen) {
		cheat_screen = std::make_unique<CheatScreen>();
	}
	cheat_screen->run();
	mark_all();
	repaint();
}

void Cheat_state::set_grabbed_actor(Actor* actor) {
	// The actor is passed on only if the screen exists already; this call does not make one.
	if (enabled && cheat_screen) {
		cheat_screen->set_grabbed_actor(actor);
	}
}

// ---- One-shot actions ----

void Cheat_state::heal_party() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr) {
		return;
	}
	// The party's remembered dead (at most 16), then its members, one of
	// whom may have died without the roster being told yet.
	const Party_roster& roster = gwin->get_party_roster();
	// The numbers are copied before anyone is revived, because reviving can change the roster that
	// is being read.
	std::vector<int> numbers;
	for (int i = 0; i < roster.get_dead_count() && i < 16; i++) {
		numbers.push_back(roster.get_dead_number(i));
	}
	for (const int member : roster.numbers()) {
		numbers.push_back(member);
	}
	for (const int number : numbers) {
		Dead_body* body = gwin->body_of(number);
		Actor* npc = gwin->npc_by_number(number);
		if (body != nullptr && npc != nullptr) {
			// Holds the body through the move and the revival, which may take it out of the world.
			// The body goes to the Avatar's tile first, so that the revival starts from there.
			const Game_object_shared hold = body->shared_from_this();
			body->move_to_tile(avatar->get_tile_pos());
			npc->revive_from_body(body);
		}
	}
	// The party is listed afresh after the revivals, so members brought back are healed as well.
	// Those still flagged dead are passed over.
	for (Actor* member : party_with_avatar()) {
		if (member->get_flag(flag_dead)) {
			continue;
		}
		// Strength is the full health: a member with strength 18 is set to 18.
		member->set_property_value(Actor::health, member->property_value(Actor::strength));
		for (const int flag : {flag_poisoned, flag_charmed, flag_cursed, flag_paralyzed}) {
			member->clear_flag(flag);
		}
		member->set_temperature(0);
		member->set_property_value(Actor::food_level, 30);
		// The test uses the effective magic, but mana is filled to the plain magic property.
		// Members without magic keep their mana as it is.
		if (member->effective_property(Actor::magic) > 0) {
			member->set_property_value(Actor::mana, member->property_value(Actor::magic));
		}
	}
	show_text(party_healed);
	gwin->paint_all();
}

void Cheat_state::party_increase_level() {
	if (!enabled) {
		return;
	}
	bool raised = false;
	for (Actor* member : party_with_avatar()) {
		const int exp = member->property_value(Actor::exp);
		// Sets the experience to the start of the next step, each step being twice the last. With
		// 300, 300 / 50 is 6 and k is 2, so the new value is (2 << 3) * 25, or 400. The last raise
		// gives 25600, from which k is 9 and no further raise follows.
		const int k = floor_log2(static_cast<uint32_t>(std::max(exp, 0) / 50));
		if (k + 1 <= 9) {
			member->set_property_value(Actor::exp, (2 << (k + 1)) * 25);
			raised = true;
		}
	}
	show_text(raised ? level_raised : level_highest);
}

void Cheat_state::set_skip_lift(int lift) {
	Game_window* gwin = window();
	if (!enabled || gwin == nullptr) {
		return;
	}
	// The value 16 stands for no limit. Any other number outside 1 to 11 keeps the present limit,
	// and the view is still repainted.
	if ((lift >= 1 && lift <= 11) || lift == 16) {
		gwin->set_skip_lift(lift);
	}
	gwin->paint_all();
}

// From no limit to 11, down by one, and below 0 no limit again.
void Cheat_state::decrement_skip_lift() {
	Game_window* gwin = window();
	if (!enabled || gwin == nullptr) {
		return;
	}
	const int lift = gwin->get_skip_lift();
	// Repeated calls run 16, 11, 10 and so on to 0, and then -1 is turned into 16 again.
	int next = lift == 16 ? 11 : lift - 1;
	if (next < 0) {
		next = 16;
	}
	gwin->set_skip_lift(next);
	gwin->paint_all();
}

void Cheat_state::next_time_period() {
	Game_window* gwin = window();
	Game_clock* clock = gwin != nullptr ? gwin->get_clock() : nullptr;
	// Not available while editing the map, as launch_map_editor has stopped time for that.
	if (!enabled || map_edit_mode || clock == nullptr) {
		return;
	}
	clock->skip_to_next_period();
	char time[16];
	std::snprintf(time, sizeof time, "%d:%02d", clock->get_hour(), clock->get_minute());
	show_text(text_of(clock_set) + time);
}

void Cheat_state::teleport_to_cursor() {
	Game_window* gwin = window();
	int x = 0;
	int y = 0;
	if (!enabled || gwin == nullptr || !pointer_point(x, y)) {
		return;
	}
	// A tile is 8 pixels wide, and the scroll position is the tile at the window's corner. Pointer
	// x 100 with scroll 3065 gives 12 + 3065, or 3077, which wraps to tile 5.
	const Tile_pos to(static_cast<int16_t>(wrapped_tile(x / 8 + gwin->get_scrolltx())),
	                  static_cast<int16_t>(wrapped_tile(y / 8 + gwin->get_scrollty())), 0);
	gwin->teleport_party(to, false, -1, true);
	show_text(teleported);
}

void Cheat_state::map_teleport() {
	Game_window* gwin = window();
	if (!enabled || gwin == nullptr) {
		return;
	}
	Cheat_map map;
	int x = 0;
	int y = 0;
	const bool clicked = wait_for_click(x, y, 2, nullptr, false, &map, false);
	Tile_pos to;
	// The tile is valid only when both the click and its conversion succeed; otherwise the party
	// stays and the window is just repainted.
	if (clicked && map.click_to_tile(x, y, to)) {
		std::cout << "Teleporting to " << to.x << "," << to.y << "!" << std::endl;
		gwin->teleport_party(to, false, -1, true);
		show_text(teleported);
	} else {
		gwin->paint_all();
	}
	// The map's layer is taken away on both paths, after the game window has been dealt with.
	map.remove_layer();
}

void Cheat_state::teleport_next_map() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (gwin == nullptr || avatar == nullptr) {
		return;
	}
	const int current = gwin->get_map() != nullptr ? gwin->get_map()->get_num() : 0;
	// Looks beyond the current map first and then again from 0, so that repeated use goes round
	// the maps. Only when both searches give a negative number is there nowhere to go.
	int next = find_existing_map(current + 1, 4);
	if (next < 0) {
		next = find_existing_map(0, current);
	}
	if (next < 0) {
		show_text(no_other_map);
		return;
	}
	gwin->teleport_party(avatar->get_tile_pos(), true, next, true);
	char number[8];
	// Shown as two hexadecimal digits, so map 10 reads 0a; the mask keeps the number within those
	// two digits.
	std::snprintf(number, sizeof number, "%02x", next & 0xff);
	show_text(text_of(to_map) + number);
}

void Cheat_state::create_last_browsed_item() {
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (!enabled || avatar == nullptr) {
		return;
	}
	int shape = 0;
	int frame = 0;
	if (!browser || !browser->get_shape(shape, frame)) {
		show_text(nothing_browsed);
		return;
	}
	Game_object_shared obj = make_movable_object(shape, frame);
	if (!obj) {
		show_text(item_no_room);
		return;
	}
	obj->set_flag(flag_created);
	const Tile_pos spot = World_chunk::find_free_spot_for(avatar->get_tile_pos(), 4, *obj, 2);
	// A negative x in the answer means that no free place was found near the Avatar; the new
	// object is then not put into the world.
	if (spot.x < 0) {
		show_text(item_no_room);
		return;
	}
	obj->move_to_tile(spot);
	show_text(item_created);
}

// ---- The selection ----

std::vector<Game_object_shared> Cheat_state::live_selected() {
	// Besides giving the live objects, this rewrites the selection without its stale entries. The
	// shared pointers returned keep each object alive while the caller removes or moves it. An
	// object selected twice appears twice, so callers that take objects out of the world must
	// allow for that.
	std::vector<Game_object_shared> live;
	std::vector<Game_object_weak> kept;
	for (const Game_object_weak& weak : selected) {
		Game_object_shared obj = weak.lock();
		// An object neither on the map nor in a container has left the world.
		if (obj && (obj->get_chunk() != nullptr || obj->get_owner() != nullptr)) {
			live.push_back(obj);
			kept.push_back(weak);
		}
	}
	selected = std::move(kept);
	return live;
}

bool Cheat_state::is_selected(const Game_object* obj) const {
	return std::any_of(selected.begin(), selected.end(),
	                   [obj](const Game_object_weak& w) { return w.lock().get() == obj; });
}

Game_object* Cheat_state::first_selected() const {
	for (const Game_object_weak& w : selected) {
		if (const auto held = w.lock()) {
			// The hold ends with the return, so the caller gets a borrowed pointer and no share in
			// the object.
			return held.get();
		}
	}
	return nullptr;
}

void Cheat_state::send_selection_status() const {
	// A negative client state means no editor is connected, and nothing is sent.
	if (editor_client_state < 0) {
		return;
	}
	// Two flags, each 0 or 1: whether anything is selected, then whether the clipboard holds
	// anything.
	const unsigned char payload[2] = {static_cast<unsigned char>(selected.empty() ? 0 : 1),
	                                  static_cast<unsigned char>(clipboard.empty() ? 0 : 1)};
	editor_send_message(editor_client_state, selection_status_message, payload, 2);
}

void Cheat_state::append_selected(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	selected.push_back(obj->weak_from_this());
	// The editor only needs to know whether there is a selection, so it is told at the first
	// object and not at later ones.
	if (selected.size() == 1) {
		send_selection_status();
	}
}

void Cheat_state::toggle_selected(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	Game_window* gwin = window();
	// The repaint marks are made before the selection changes. An object in a container is drawn
	// inside a gump and not at a place on the map, so everything is marked for it.
	if (obj->get_owner() != nullptr) {
		mark_all();
	} else if (gwin != nullptr && gwin->get_egg_area_mode() == -2 && obj->to_egg() != nullptr) {
		mark_all();
	} else {
		mark_area(obj);
	}
	// An expired entry locks to null and cannot match, as obj is known not to be null here.
	const auto at = std::find_if(selected.begin(), selected.end(),
	                             [obj](const Game_object_weak& w) { return w.lock().get() == obj; });
	if (at != selected.end()) {
		selected.erase(at);
		if (selected.empty()) {
			send_selection_status();
		}
		return;
	}
	append_selected(obj);
}

void Cheat_state::clear_selected() {
	if (selected.empty()) {
		return;
	}
	Game_window* gwin = window();
	if (gwin != nullptr && gwin->get_egg_area_mode() == -2) {
		mark_all();
	} else {
		for (const Game_object_weak& weak : selected) {
			// Entries that have expired or left the world have no place to mark and are passed
			// over.
			if (const Game_object_shared obj = weak.lock()) {
				if (obj->get_owner() != nullptr) {
					mark_all();
				} else if (obj->get_chunk() != nullptr) {
					mark_area(obj.get());
				}
			}
		}
	}
	selected.clear();
	send_selection_status();
}

void Cheat_state::cycle_selected_frames(int step) {
	const std::vector<Game_object_shared> live = live_selected();
	if (live.empty()) {
		return;
	}
	for (const Game_object_shared& obj : live) {
		const int n = obj->count_frames();
		int f = obj->get_framenum() + step;
		// Passing either end goes to the other end and does not carry a remainder: with 4 frames,
		// frame 3 and step 1 gives 0, frame 0 and step -1 gives 3. The max keeps the result at 0
		// for an object without frames.
		if (f >= n) {
			f = 0;
		} else if (f < 0) {
			f = std::max(n - 1, 0);
		}
		obj->change_frame(f);
		mark_area(obj.get());
	}
	mark_all();
}

void Cheat_state::rotate_selected_frames() {
	const std::vector<Game_object_shared> live = live_selected();
	if (live.empty()) {
		return;
	}
	for (const Game_object_shared& obj : live) {
		obj->change_frame(obj->rotated_frame(1));
		mark_area(obj.get());
	}
	mark_all();
}

void Cheat_state::delete_object_under_cursor() {
	Game_window* gwin = window();
	int x = 0;
	int y = 0;
	if (!enabled || map_edit_mode || gwin == nullptr || !pointer_point(x, y)) {
		return;
	}
	Game_object* obj = nullptr;
	Gump_handler* gumps = gwin->get_gump_handler();
	// A gump under the pointer covers the map. If it holds no object at that point, nothing is
	// deleted, and the map behind it is not searched.
	if (Gump* gump = gumps != nullptr ? gumps->find_gump_at(x, y, true) : nullptr) {
		int gx = 0;
		int gy = 0;
		if (gumps->translate_point(gump, x, y, gx, gy)) {
			obj = gump->find_object(gx, gy);
		}
	} else {
		obj = gwin->object_at_screen_point(x, y);
	}
	if (obj == nullptr) {
		return;
	}
	// Cleared while the object is still in the world, so that its outline can be marked for
	// repainting and no entry for it stays behind.
	clear_selected();
	// Keeps the object alive until remove_self has returned, since the world may have held the
	// last reference.
	const Game_object_shared hold = obj->shared_from_this();
	obj->remove_self();
	show_text(object_deleted);
	gwin->paint_all();
}

void Cheat_state::delete_selected() {
	const std::vector<Game_object_shared> live = live_selected();
	if (live.empty()) {
		selected.clear();
		return;
	}
	// Goes from the last selected object to the first; the pointers in live keep the objects valid
	// until the loop is done.
	for (auto it = live.rbegin(); it != live.rend(); ++it) {
		const Game_object_shared& obj = *it;
		if (obj->get_owner() != nullptr) {
			mark_area(obj.get());
		} else {
			mark_all();
		}
		obj->remove_self();
	}
	selected.clear();
	send_selection_status();
}

void Cheat_state::move_selected(int dx, int dy, int dz) {
	// The units differ: in mode 4 dx and dy count chunks and dz is not used, otherwise they count
	// tiles and lifts.
	if (edit_mode == 4) {
		move_selected_chunks(dx, dy);
	} else {
		move_selected_objects(dx, dy, dz);
	}
}

void Cheat_state::move_selected_objects(int dx, int dy, int dz) {
	const std::vector<Game_object_shared> live = live_selected();
	if (live.empty()) {
		return;
	}
	// Works in two passes: every object is taken out and its place noted, and only then are they
	// put back. That way the lift limits are known for the whole group, and no object gets in the
	// way of another that is still to move.
	std::map<const Game_object*, Tile_pos> from;
	int lowest = 1000;
	int highest = -1000;
	for (const Game_object_shared& obj : live) {
		if (from.count(obj.get()) != 0) {
			continue; // selected twice: moved once
		}
		// An object in a container is given the place of its outermost owner, so moving it takes
		// it out and puts it on the map relative to that owner.
		Game_object* top = obj->get_top_owner();
		const Tile_pos t = top->get_tile_pos();
		from[obj.get()] = t;
		lowest = std::min<int>(lowest, t.z);
		highest = std::max<int>(highest, t.z);
		if (top == obj.get()) {
			mark_area(obj.get());
		} else {
			mark_all();
		}
		Game_object_shared keep;
		obj->remove_self(&keep);
	}
	// The change of lift is cut for the group as a whole, which keeps the heights relative to each
	// other. With lowest lift 2, a dz of -5 becomes -2; with highest lift 250, a dz of 10 becomes
	// 5.
	if (lowest + dz < 0) {
		dz = -lowest;
	}
	if (highest + dz >= 256) {
		dz = 255 - highest;
	}
	for (const Game_object_shared& obj : live) {
		const auto at = from.find(obj.get());
		if (at == from.end()) {
			continue;
		}
		const Tile_pos t = at->second;
		// The entry is used up here, so the second appearance of an object selected twice finds
		// nothing and is skipped.
		from.erase(at);
		obj->move(wrapped_tile(t.x + dx), wrapped_tile(t.y + dy), (t.z + dz + 256) % 256);
	}
}

namespace {
// The objects of a chunk but its ground, collected before anything changes
// them; with keep_npcs the NPCs are left out.
std::vector<Game_object_shared> chunk_objects(World_chunk* chunk, bool keep_npcs) {
	std::vector<Game_object_shared> list;
	chunk->walk_objects([&list, keep_npcs](Game_object* obj) {
		// Terrain is left out because set_pattern deals with the ground. Destination chunks are
		// emptied with keep_npcs set, so NPCs standing there stay, while those in a source chunk
		// move along with it.
		if (obj->to_terrain() == nullptr && !(keep_npcs && obj->to_npc() != nullptr)) {
			list.push_back(obj->shared_from_this());
		}
	});
	return list;
}
} // namespace

void Cheat_state::move_selected_chunks(int dx, int dy) {
	Game_window* gwin = window();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	// Bounds still at their empty values mean that no chunk is selected.
	if (map == nullptr || chunk_max_x < 0 || chunk_max_y < 0 || chunk_min_x >= no_chunk || chunk_min_y >= no_chunk) {
		return;
	}
	if (dx == 0 && dy == 0) {
		return;
	}
	// The rectangle, wrapping across the map's edge when its minimum lies
	// past its maximum.
	const int width = wrapped_chunk(chunk_max_x - chunk_min_x) + 1;
	const int height = wrapped_chunk(chunk_max_y - chunk_min_y) + 1;
	// Every selected chunk is taken first and then written, so no chunk is
	// overwritten before its own contents moved.
	struct Taken {
		World_chunk* src;
		Chunk_flats* pattern;
		std::vector<std::pair<Game_object_shared, Tile_pos>> objects;
	};
	std::vector<Taken> taken;
	for (int j = 0; j < height; j++) {
		for (int i = 0; i < width; i++) {
			World_chunk* chunk = map->get_chunk(wrapped_chunk(chunk_min_x + i), wrapped_chunk(chunk_min_y + j));
			// The rectangle only bounds the selection; chunks inside it without a mark were not
			// chosen and stay put.
			if (!chunk->get_mark()) {
				continue;
			}
			Taken t{chunk, chunk->get_terrain(), {}};
			for (Game_object_shared& obj : chunk_objects(chunk, false)) {
				// The place is read now, as the objects are taken off the map before they are put
				// down again.
				const Tile_pos at = obj->get_tile_pos();
				t.objects.emplace_back(std::move(obj), at);
			}
			taken.push_back(std::move(t));
		}
	}
	// All sources are emptied, given pattern 0 and unmarked before any destination is written. If
	// the old and new rectangles overlap, a chunk in both is then filled and marked by the next
	// loop, and not wiped after it.
	for (Taken& t : taken) {
		for (auto& [obj, at] : t.objects) {
			Game_object_shared keep;
			obj->remove_self(&keep);
		}
		t.src->set_pattern(World_map::get_chunk_flats(0));
		t.src->set_mark(false);
	}
	for (Taken& t : taken) {
		World_chunk* dst = map->get_chunk(wrapped_chunk(t.src->get_cx() + dx), wrapped_chunk(t.src->get_cy() + dy));
		// What still lies here belongs to the destination itself, since the moved objects are all
		// off the map by now.
		for (const Game_object_shared& obj : chunk_objects(dst, true)) {
			obj->remove_self();
		}
		dst->set_pattern(t.pattern);
		dst->set_mark(true);
	}
	// Objects come back only after every destination is cleared and has its pattern, so none is
	// removed by a later step.
	for (Taken& t : taken) {
		for (auto& [obj, at] : t.objects) {
			// A chunk is 16 tiles wide: tile 3060 moved by one chunk is 3076, which wraps to 4,
			// matching chunk 191 moving to chunk 0.
			obj->move(wrapped_tile(at.x + 16 * dx), wrapped_tile(at.y + 16 * dy), at.z);
		}
	}
	mark_all();
	// The bounds follow the chunks and may now have a minimum past the maximum, which the width
	// above and clear_chunk_selection both allow for.
	chunk_min_x = wrapped_chunk(chunk_min_x + dx);
	chunk_max_x = wrapped_chunk(chunk_max_x + dx);
	chunk_min_y = wrapped_chunk(chunk_min_y + dy);
	chunk_max_y = wrapped_chunk(chunk_max_y + dy);
}

void Cheat_state::move_chunk(World_chunk* src, int dx, int dy) {
	if (src == nullptr || src->get_map() == nullptr || (dx == 0 && dy == 0)) {
		return;
	}
	World_map* map = src->get_map();
	World_chunk* dst = map->get_chunk(wrapped_chunk(src->get_cx() + dx), wrapped_chunk(src->get_cy() + dy));
	// The destination is emptied before the source objects arrive, or they would be removed along
	// with its own.
	for (const Game_object_shared& obj : chunk_objects(dst, true)) {
		obj->remove_self();
	}
	dst->set_pattern(src->get_terrain());
	for (const Game_object_shared& obj : chunk_objects(src, false)) {
		const Tile_pos t = obj->get_tile_pos();
		obj->move(wrapped_tile(t.x + 16 * dx), wrapped_tile(t.y + 16 * dy), t.z);
	}
	// Done last, as the source's pattern and objects are both read from it above.
	src->set_pattern(World_map::get_chunk_flats(0));
	src->set_mark(false);
	dst->set_mark(true);
}

void widen_chunk_bounds(World_chunk* chunk) {
	if (chunk == nullptr) {
		return;
	}
	// Marks the chunk and stretches the bounds to take it in. From the empty bounds of 192 and -1,
	// chunk (10, 20) gives 10 to 10 and 20 to 20. A null chunk changes nothing.
	chunk->set_mark(true);
	cheat.chunk_min_x = std::min(cheat.chunk_min_x, chunk->get_cx());
	cheat.chunk_max_x = std::max(cheat.chunk_max_x, chunk->get_cx());
	cheat.chunk_min_y = std::min(cheat.chunk_min_y, chunk->get_cy());
	cheat.chunk_max_y = std::max(cheat.chunk_max_y, chunk->get_cy());
}

void Cheat_state::clear_chunk_selection() {
	Game_window* gwin = window();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map != nullptr && chunk_max_x >= 0 && chunk_max_y >= 0 && chunk_min_x < no_chunk && chunk_min_y < no_chunk) {
		// The end is tested after the work, so the last row and column are included and the walk
		// can cross the map's edge: from 190 to 1 it visits 190, 191, 0 and 1. It ends only if the
		// maximum lies within 0 to 191, as the test above and the wrapping of the bounds provide.
		for (int y = chunk_min_y;; y = (y + 1) % world_chunks) {
			for (int x = chunk_min_x;; x = (x + 1) % world_chunks) {
				map->get_chunk(x, y)->set_mark(false);
				if (x == chunk_max_x) {
					break;
				}
			}
			if (y == chunk_max_y) {
				break;
			}
		}
	}
	// These values make the first chunk taken in by widen_chunk_bounds set both ends.
	chunk_min_x = no_chunk;
	chunk_max_x = -1;
	chunk_min_y = no_chunk;
	chunk_max_y = -1;
}

// ---- The clipboard ----

void Cheat_state::cut_or_copy_selected(bool copy) {
	const std::vector<Game_object_shared> live = live_selected();
	if (live.empty()) {
		return;
	}
	// Remembered before the old contents go, to tell below whether the editor has to hear about
	// the change.
	const bool was_empty = clipboard.empty();
	clipboard.clear();
	clipboard.reserve(live.size());
	if (!copy) {
		// Everything is marked at this point because clear_selected, called at the end, finds the
		// cut objects without a chunk or owner and has no place to mark.
		mark_all();
	}
	for (const Game_object_shared& obj : live) {
		if (!copy && obj->get_chunk() == nullptr && obj->get_owner() == nullptr) {
			continue; // selected twice: already cut
		}
		// Read before the object is taken out. For something in a container, this is the place of
		// its outermost owner.
		const Tile_pos p = obj->get_top_owner()->get_tile_pos();
		Game_object_shared entry;
		if (copy) {
			// Copying an egg uses its own copy method to carry over its settings; other objects
			// are made new from shape and frame alone. A cut keeps the original object itself.
			if (const Egg_object* egg = obj->to_egg()) {
				entry = Egg_object::create_copy(*egg, p.x % 16, p.y % 16, p.z);
			} else {
				entry = make_movable_object(obj->get_shapenum(), obj->get_framenum());
			}
		} else {
			obj->remove_self(&entry);
		}
		if (entry) {
			clipboard.push_back({entry, p});
		}
	}
	// A stable sort keeps objects at the same place in the order in which they were selected.
	std::stable_sort(clipboard.begin(), clipboard.end(), clip_before);
	if (!copy) {
		// Clearing comes after the clipboard is filled, so the status it sends shows an empty
		// selection and a full clipboard. A copy keeps the selection, and only a clipboard that
		// was empty before is news to the editor.
		clear_selected();
	} else if (was_empty) {
		send_selection_status();
	}
}

void Cheat_state::paste_at_click() {
	if (clipboard.empty()) {
		return;
	}
	int x = 0;
	int y = 0;
	// Nothing is pasted if the click is not given.
	if (editor_wait_for_placing_click(x, y)) {
		paste_at(x, y);
	}
}

void Cheat_state::paste_at(int x, int y) {
	if (clipboard.empty()) {
		return;
	}
	// The first clip is the anchor: it lands at the given point, and the others keep their
	// distance from it.
	const Tile_pos p0 = clipboard.front().pos;
	// The old selection goes first, so that afterwards just the pasted copies are selected.
	clear_selected();
	Game_window* gwin = window();
	for (const Clip& clip : clipboard) {
		const Tile_pos p = clip.pos;
		Game_object_shared made;
		if (const Egg_object* egg = clip.obj->to_egg()) {
			// The clipboard's object is copied and never placed itself, so the same contents can
			// be pasted again. The zeros are only a start, as the drop below gives the real place.
			made = Egg_object::create_copy(*egg, 0, 0, 0);
		} else {
			const int shape = clip.obj->get_shapenum();
			const int frame = clip.obj->get_framenum();
			const Shape_info& info = ShapeID(shape, 0).get_info();
			const int shape_class = info.get_shape_class();
			// Shapes of these two classes are made as fixed objects; for the others the maker
			// picks the kind of object from the shape's data.
			if (shape_class == 0 || shape_class == 14) {
				made = make_fixed_object(shape, frame);
			} else {
				made = make_movable_object_for_info(gwin != nullptr ? gwin->get_map() : nullptr, info, shape, frame, 0,
				                                    0, 0);
			}
		}
		if (!made) {
			continue;
		}
		// A tile is 8 pixels, and each lift moves the picture 4 pixels up and to the left. A clip
		// 2 tiles right of the anchor and 3 lifts above it is dropped at x + 16 - 12 and y - 12.
		const int dl = p.z - p0.z;
		const int px = x + 8 * (p.x - p0.x) - 4 * dl;
		const int py = y + 8 * (p.y - p0.y) - 4 * dl;
		// Dropped as a drag of it would drop it; a refused drop loses the copy.
		std::unique_ptr<Drag_state> drag = Drag_state::Drag_state_for_object(made);
		// The drop counts only if it was accepted and the copy ended up on the map or in a
		// container.
		const bool dropped =
		    drag->drop(px, py, true) && (made->get_chunk() != nullptr || made->get_owner() != nullptr);
		drag->clear();
		if (dropped) {
			// The selection keeps only a weak reference, so a copy must be in the world before it
			// is added, or it would vanish when made goes away.
			append_selected(made.get());
		} else if (made->get_chunk() != nullptr || made->get_owner() != nullptr) {
			// A copy that is in the world although its drop was refused is taken out again.
			made->remove_self();
		}
	}
	mark_all();
}
