/*
 * Runs the player's key commands: small handlers that act on the game window, its gumps, the
 * cheats, the audio or the usecode machine, and a table that ties each action name to its
 * handlers, help text, category, game and flags. A handler gets an argument array in which -1
 * commonly means that no value was given. Handlers test for the window and the parts they need and
 * quietly do nothing without them. Three counters outlive a key press: the next music track and
 * the last member whose inventory or stats were shown. Saving and loading first turn away Friend
 * Mode guests.
 */
#include "app/key_actions.h"

#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "app/program_init.h"
#include "app/run_program.h"
#include "app/screenshots.h"
#include "app/version_info.h"
#include "app/video_settings.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/map_painter.h"
#include "gamemgr/game.h"
#include "gumps/countdown_gump.h"
#include "gumps/face_stats.h"
#include "gumps/file_gump.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/mixer_gump.h"
#include "gumps/newfile_gump.h"
#include "gumps/notebook_gump.h"
#include "gumps/scroll_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"
#include "imagewin/perf_timer.h"
#include "input/keyboard_target.h"
#include "input/party_order.h"
#include "input/prompted_commands.h"
#include "input/wait_for_click.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "usecode/click_object.h"
#include "shapes/palette.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {
// Plain message numbers, given to show_text as they are; the help column of the action table adds
// 1024 instead.
constexpr int text_save_failed = 762;
constexpr int text_saved = 763;
constexpr int text_restore_failed = 764;
constexpr int text_restored = 765;
constexpr int text_item_created = 766;
constexpr int text_host_only = 6174;

constexpr int healing_shape = 827;
constexpr int bandage_shape = 340;
constexpr int serpent_food_function = 1557;
constexpr int walk_offset = 50;
constexpr int scroll_tiles = 16;

// Numbers from the key file are cut to what the game holds before they
// count anything: a hundred full stacks of a hundred, the levels a member
// can still gain (level 10 is the last), the music tracks 0 to 254 (255
// stands for no track).
constexpr int most_created = 100 * 100;
constexpr int most_level_raises = 10;
constexpr int last_music_track = 254;

// The track the next press without an argument plays; it stays within 0 to last_music_track.
int music_counter = 0;
// The member shown last, 0 for the Avatar, in both cycles. The start value -1 makes the first step
// land on 0.
int inventory_index = -1;
int stats_index = -1;

Game_window* window() {
	return Game_window::get_instance();
}

void show_text(int number) {
	Game_window* gwin = window();
	// Without a window or effects the message is dropped, so handlers may call this at any time.
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->center_text(Message_table::message_text(static_cast<uint32_t>(number)));
	}
}

void speed_pointer() {
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->set_speed_cursor();
	}
}

void paint_all() {
	if (Game_window* gwin = window()) {
		gwin->paint_all();
	}
}

// A Friend Mode guest may not save or load; the host keeps the game.
bool refuse_guest() {
	if (is_friend_guest()) {
		show_text(text_host_only);
		return true;
	}
	return false;
}

// The Avatar is not counted, so loops over the whole party run from 0 up to and including this
// number.
int party_count(const Game_window& gwin) {
	return static_cast<int>(gwin.get_party_numbers().size());
}

// Index 0 the Avatar, i the i-th party member.
Actor* party_member(const Game_window& gwin, int index) {
	if (index == 0) {
		return gwin.get_main_actor();
	}
	const std::vector<int> numbers = gwin.get_party_numbers();
	// The list leaves out the Avatar, so index i stands at place i - 1. With three members, index
	// 3 reads numbers[2] and index 4 gives null.
	if (index < 0 || index > static_cast<int>(numbers.size())) {
		return nullptr;
	}
	return gwin.npc_by_number(numbers[static_cast<size_t>(index - 1)]);
}

// Looks for the pair of owner and gump shape, so another gump of the same actor does not count. A
// null actor gives null, which callers rely on.
Gump* inventory_gump_of(Game_window& gwin, Actor* actor) {
	Gump_handler* gumps = gwin.get_gump_handler();
	return actor != nullptr && gumps != nullptr ? gumps->find_gump(actor, actor->inventory_gump_shape()) : nullptr;
}

// The caller must have checked that the window has a gump handler. Marking everything dirty gets
// the area under the gump drawn again.
void close_gump(Game_window& gwin, Gump* gump) {
	gwin.get_gump_handler()->remove_gump(gump);
	gwin.set_all_dirty();
}

// Since -1 means absent, a binding cannot pass -1 as a real value through this.
int arg_or(int32_t value, int32_t otherwise) {
	return value == -1 ? otherwise : value;
}

// The cheat switches: no argument runs the toggle (with its message), an
// argument sets the flag directly and quietly.
void cheat_switch(const int32_t* args, bool& flag, void (Cheat_state::*toggle)()) {
	if (args[0] == -1) {
		(cheat.*toggle)();
	} else {
		// Any value except 0 and -1 switches on. Repeating the key with the same argument changes
		// nothing, unlike the toggle.
		flag = args[0] != 0;
	}
}

// The first page is painted before the wait, and each end of a wait turns the page. The result of
// the wait is ignored, so a wait that ends without a click also moves on. The last repaint takes
// the scroll off the screen.
void show_scroll(Scroll_gump& scroll, Paintable* repaint) {
	scroll.paint();
	do {
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 0, nullptr, false, repaint, false);
	} while (scroll.show_next_page());
	paint_all();
}

void walk(const int32_t* args, int dx, int dy) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	// The walk heads for a point beside the middle of the view. In a view of 320 by 200, east aims
	// at 210, 100 and north at 160, 50, as y grows downwards.
	const int x = gwin->get_game_width() / 2 + dx * walk_offset;
	const int y = gwin->get_game_height() / 2 + dy * walk_offset;
	gwin->walk_player_actor_toward(x, y, walk_key_delay(args));
}

void restore_screen_after_scene() {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	// A scene leaves its own picture and palette behind. The screen is cleared and palette 0
	// selected before the world is painted, and the fade comes last, when there is a finished
	// picture to fade in.
	gwin->clear_screen(true);
	Screen_palette* pal = gwin->get_pal();
	if (pal != nullptr) {
		pal->select_palette(0, -1, false);
	}
	gwin->paint_all();
	if (pal != nullptr) {
		pal->fade(50, true, 0);
	}
}

// ---- The handlers, in table order ----

void action_volume_mixer(const int32_t*) {
	Mixer_gump::show();
}

void action_quit(const int32_t*) {
	if (Game_window* gwin = window(); gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->okay_to_quit();
	}
}

void action_quicksave(const int32_t*) {
	if (refuse_guest()) {
		return;
	}
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	// Only file errors are turned into a message; other exceptions pass on to the caller. The
	// success text and the remark must stay behind the return, or a failed save would be announced
	// as done.
	try {
		gwin->write_gamedat(false);
	} catch (const file_exception&) {
		show_text(text_save_failed);
		return;
	}
	show_text(text_saved);
	gwin->random_save_remark(8);
}

void action_quickrestore(const int32_t*) {
	if (refuse_guest()) {
		return;
	}
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	// The repaint belongs to success alone: after a file error the handler stops at its message.
	try {
		gwin->reload_after_restore();
	} catch (const file_exception&) {
		show_text(text_restore_failed);
		return;
	}
	show_text(text_restored);
	paint_all();
}

void action_about(const int32_t*) {
	Scroll_gump scroll(4);
	scroll.set_engine_text(true);
	scroll.add_text(product_title().c_str());
	scroll.add_text("Copyright (C) the Lanterfel authors.");
	scroll.add_text("Free software under the GNU General Public License,");
	scroll.add_text("version 2 or later; it comes with no warranty.");
	// The temporary string gives a terminated text, but it lives only until the end of this
	// statement.
	scroll.add_text(std::string(build_source_info().url).c_str());
	scroll.add_text(source_info_text(true).c_str());
	show_scroll(scroll, nullptr);
}

void action_help(const int32_t*) {
	if (keybinder != nullptr) {
		keybinder->show_key_help();
	}
}

void action_close_gumps(const int32_t*) {
	Game_window* gwin = window();
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->close_all_gumps();
	}
}

void action_game_menu(const int32_t*) {
	Gamemenu_gump::run_menu();
}

void action_close_or_menu(const int32_t* args) {
	Game_window* gwin = window();
	// One key has two meanings: while gumps are open it closes them, and only a further press
	// brings up the menu.
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr && gwin->get_gump_handler()->gumps_open(true)) {
		action_close_gumps(args);
	} else {
		action_game_menu(args);
	}
}

void action_screenshot(const int32_t*) {
	take_screenshot(false);
}

void action_old_file_gump(const int32_t*) {
	if (refuse_guest()) {
		return;
	}
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_gump_handler() == nullptr) {
		return;
	}
	// The panel lives on the stack, so it exists only for the length of the modal call.
	File_gump panel;
	gwin->get_gump_handler()->do_modal_gump(&panel, 0);
}

void action_scale_up(const int32_t*) {
	scale_up();
}

void action_scale_down(const int32_t*) {
	scale_down();
}

void action_brighter(const int32_t*) {
	step_gamma(true);
}

void action_darker(const int32_t*) {
	step_gamma(false);
}

// Asks the window itself rather than the configuration, which may hold an older choice.
bool window_fullscreen() {
	Game_window* gwin = window();
	return gwin != nullptr && gwin->get_win() != nullptr && gwin->get_win()->is_fullscreen();
}

void action_toggle_fullscreen(const int32_t*) {
	const bool now = !window_fullscreen();
	apply_video_settings(now, video_apply);
	// The state is read back, because the request may not have taken effect. The question and the
	// stored value follow what the window really shows.
	const bool applied = window_fullscreen();
	if (Countdown_gump::ask(applied ? "Fullscreen applied.\nKeep?" : "Windowed mode.\nKeep?", 20,
	                        "SMALL_BLACK_FONT")) {
		if (config != nullptr) {
			config->set_string("config/video/fullscreen", applied ? "yes" : "no", false);
			config->write_back();
		}
	} else {
		// Without a yes the mode is switched the other way and the configuration stays untouched,
		// so the next start does not use a mode the player did not keep.
		apply_video_settings(!applied, video_apply);
	}
}

void action_use_item(const int32_t* args) {
	if (Game_window* gwin = window()) {
		// The binding gives shape, frame, quality, while the call takes shape, quality, frame;
		// hence args[2] comes before args[1]. A value left out matches any.
		gwin->activate_party_item(args[0], arg_or(args[2], c_any_qual), arg_or(args[1], c_any_framenum));
	}
	speed_pointer();
}

void action_use_food(const int32_t*) {
	// Serpent Isle leaves eating to a usecode function; elsewhere use_food_action does it, and the
	// pointer is set again only when it reports true.
	if (game_type == SERPENT_ISLE) {
		Game_window* gwin = window();
		if (gwin != nullptr && gwin->get_usecode() != nullptr) {
			gwin->get_usecode()->run_function(serpent_food_function, nullptr, 0);
		}
		speed_pointer();
	} else if (use_food_action()) {
		speed_pointer();
	}
}

void action_call_usecode(const int32_t* args) {
	Game_window* gwin = window();
	// No object goes along, so the called function runs without an item to act on.
	if (gwin != nullptr && gwin->get_usecode() != nullptr) {
		gwin->get_usecode()->run_function(args[0], nullptr, args[1]);
	}
	speed_pointer();
}

void action_toggle_combat(const int32_t*) {
	if (Game_window* gwin = window()) {
		gwin->toggle_combat();
		gwin->paint_all();
	}
	speed_pointer();
}

void action_pause_combat(const int32_t*) {
	toggle_combat_pause();
	speed_pointer();
}

void action_inventory(const int32_t* args) {
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_gump_handler() == nullptr) {
		return;
	}
	const int a = args[0];
	// A guest may open only the actor under its own control, and nothing while that is the main
	// actor. The number given does not choose a member here: 0 or more makes the key a toggle, -1
	// only shows the inventory.
	if (is_friend_guest()) {
		Actor* actor = gwin->get_controlled_actor();
		if (actor != nullptr && actor != gwin->get_main_actor()) {
			if (Gump* open = a >= 0 ? inventory_gump_of(*gwin, actor) : nullptr) {
				close_gump(*gwin, open);
			} else if (actor->is_controllable()) {
				actor->show_inventory();
			}
		}
		speed_pointer();
		return;
	}
	const int members = party_count(*gwin);
	if (a == -1) {
		// Without an argument the key first opens what is not yet open. With an Avatar and two
		// members, and only the Avatar's inventory open, member 1 is opened and remembered, and
		// the next press opens member 2.
		for (int i = 0; i <= members; ++i) {
			Actor* actor = party_member(*gwin, i);
			if (actor != nullptr && inventory_gump_of(*gwin, actor) == nullptr && actor->is_controllable()) {
				gwin->get_gump_handler()->add_object_gump(actor, actor->inventory_gump_shape(), true);
				inventory_index = i;
				return;
			}
		}
		// When there is nothing left to open, the key steps through the party and wraps round:
		// with two members, index 2 is followed by (2 + 1) % 3 = 0, the Avatar.
		inventory_index = (inventory_index + 1) % (members + 1);
		Actor* actor = party_member(*gwin, inventory_index);
		if (actor != nullptr && actor->is_controllable()) {
			actor->show_inventory();
		}
		speed_pointer();
		return;
	}
	// A number outside the party does nothing at all and leaves the cycle where it was.
	if (a < 0 || a > members) {
		return;
	}
	// Remembered even when the press closes the gump, so a later press without an argument goes on
	// from this member.
	inventory_index = a;
	Actor* actor = party_member(*gwin, a);
	if (Gump* open = inventory_gump_of(*gwin, actor)) {
		close_gump(*gwin, open);
	} else if (actor != nullptr && actor->is_controllable()) {
		actor->show_inventory();
	}
	speed_pointer();
}

void action_try_keys(const int32_t*) {
	// When this reports true the key press is dealt with; otherwise the player is asked to click
	// an object.
	if (try_keys_on_target()) {
		return;
	}
	int x = 0;
	int y = 0;
	if (!wait_for_click(x, y, Pointer_cursor::target_shape, nullptr, false, nullptr, false)) {
		return;
	}
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	Game_object* obj = nullptr;
	// The objects inside gumps are found by the gump framework's point
	// lookup; a click on a gump finds nothing until it answers.
	Gump_handler* gumps = gwin->get_gump_handler();
	if (gumps == nullptr || gumps->find_gump_at(x, y, true) == nullptr) {
		obj = gwin->object_at_screen_point(x, y);
	}
	if (obj == nullptr) {
		return;
	}
	// The refused pointer flashes only when an object was hit and no key of the party worked on
	// it.
	if (!obj->try_party_keys()) {
		if (Pointer_cursor* pointer = Pointer_cursor::current()) {
			pointer->flash_shape(Pointer_cursor::refused_shape);
		}
	}
}

// The caller must have checked the gump handler; a null actor, such as an index without an NPC, is
// passed over.
void bring_up_stats(Game_window& gwin, Actor* actor, int shape) {
	if (actor != nullptr) {
		gwin.get_gump_handler()->add_object_gump(actor, shape);
	}
}

void action_stats(const int32_t* args) {
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_gump_handler() == nullptr || current_game == nullptr) {
		return;
	}
	const int shape = current_game->get_shape("gumps/statsdisplay");
	const int members = party_count(*gwin);
	const int a = args[0];
	if (a == -1) {
		// Works like the inventory cycle: first the members whose stats are not showing, in party
		// order, then a step round the party. There is no test for control, so each member's stats
		// can be shown.
		for (int i = 0; i <= members; ++i) {
			Actor* actor = party_member(*gwin, i);
			if (actor != nullptr && gwin->get_gump_handler()->find_gump(actor, shape) == nullptr) {
				bring_up_stats(*gwin, actor, shape);
				stats_index = i;
				return;
			}
		}
		stats_index = (stats_index + 1) % (members + 1);
	} else if (a >= 0 && a <= members) {
		stats_index = a;
	} else {
		// A number outside the party falls back to the Avatar, where the inventory key would do
		// nothing.
		stats_index = 0;
	}
	bring_up_stats(*gwin, party_member(*gwin, stats_index), shape);
	speed_pointer();
}

void action_combat_stats(const int32_t*) {
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_gump_handler() == nullptr || current_game == nullptr) {
		return;
	}
	// The shape number grows with the party: three members use the base shape plus 3, so these
	// gump shapes must follow one another. The gump belongs to no single actor, hence the null
	// owner.
	const int shape = current_game->get_shape("gumps/cstats/1") + party_count(*gwin);
	gwin->get_gump_handler()->add_object_gump(nullptr, shape);
}

void action_face_stats(const int32_t*) {
	Face_stats::cycle_mode();
	// The new mode is stored at once, so it does not depend on a later save of the settings.
	Face_stats::save_config();
}

// Healing: a potion first; else bandages on a wounded actor that is clicked.
void action_use_healing_items(const int32_t*) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return;
	}
	if (gwin->activate_party_item(healing_shape, c_any_qual, c_any_framenum)) {
		return;
	}
	// Checked before the click, so the player is not asked for a patient when there is no bandage
	// to use.
	if (ShortcutBar_gump::find_party_item(bandage_shape, 1, c_any_qual) == nullptr) {
		return;
	}
	int x = 0;
	int y = 0;
	if (!wait_for_click(x, y, Pointer_cursor::target_shape, nullptr, false, nullptr, false)) {
		return;
	}
	Game_object* obj = gwin->object_at_screen_point(x, y);
	Actor* actor = obj != nullptr ? obj->to_actor() : nullptr;
	if (actor == nullptr) {
		return;
	}
	// Strength is the ceiling for health: with strength 18, an actor at 18 is left alone and one
	// at 12 is treated.
	if (actor->property_value(Actor::health) >= actor->property_value(Actor::strength)) {
		return;
	}
	// The actor has already been picked, so it is handed over together with the action that uses
	// the bandage.
	use_with_click_object(gwin->get_usecode(), actor,
	                      [gwin] { gwin->activate_party_item(bandage_shape, c_any_qual, 1); });
}

void action_show_si_intro(const int32_t*) {
	if (current_game != nullptr) {
		// The flag must surround the call, as play_intro can only tell a replay from the real
		// start while it is set.
		current_game->set_replaying_intro(true);
		current_game->play_intro();
		current_game->set_replaying_intro(false);
	}
	restore_screen_after_scene();
}

void action_show_endgame(const int32_t* args) {
	if (current_game != nullptr) {
		// Only the argument 1 passes false; a missing argument passes true like any other number.
		current_game->end_game(args[0] != 1, true);
	}
	restore_screen_after_scene();
}

void scroll_view(void (Game_window::*step)()) {
	if (Game_window* gwin = window()) {
		// The window scrolls one tile per call, so one key press moves the view by sixteen tiles.
		for (int i = 0; i < scroll_tiles; ++i) {
			(gwin->*step)();
		}
	}
}

void action_walk_west(const int32_t* args) {
	walk(args, -1, 0);
}

void action_walk_east(const int32_t* args) {
	walk(args, 1, 0);
}

void action_walk_north(const int32_t* args) {
	walk(args, 0, -1);
}

void action_walk_south(const int32_t* args) {
	walk(args, 0, 1);
}

void action_walk_north_east(const int32_t* args) {
	walk(args, 1, -1);
}

void action_walk_south_east(const int32_t* args) {
	walk(args, 1, 1);
}

void action_walk_north_west(const int32_t* args) {
	walk(args, -1, -1);
}

void action_walk_south_west(const int32_t* args) {
	walk(args, -1, 1);
}

void action_center_screen(const int32_t*) {
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_camera_actor() == nullptr) {
		return;
	}
	// Centres on the actor the camera follows, which need not be the Avatar.
	gwin->center_view_on(gwin->get_camera_actor()->get_tile_pos());
	gwin->paint_all();
}

void action_toggle_friend_control(const int32_t*) {
	// On a guest the key does nothing; only the other side may switch control of the party.
	if (!is_friend_guest()) {
		switch_party_control();
	}
}

void action_shape_browser(const int32_t*) {
	cheat.open_shape_browser();
}

void action_shape_browser_help(const int32_t*) {
	if (keybinder != nullptr) {
		keybinder->show_browser_help();
	}
}

void action_create_item(const int32_t* args) {
	// Without a shape the item comes from the shape browser's last choice, and the other arguments
	// are not looked at.
	if (args[0] == -1) {
		cheat.create_last_browsed_item();
		return;
	}
	Game_window* gwin = window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar == nullptr) {
		return;
	}
	const int amount = std::min(arg_or(args[2], 1), most_created);
	avatar->add_amount(amount, args[0], arg_or(args[2], c_any_qual), arg_or(args[1], 0), false, false);
	show_text(text_item_created);
}

void action_delete_object(const int32_t*) {
	cheat.delete_object_under_cursor();
}

void action_toggle_eggs(const int32_t*) {
	cheat.toggle_eggs();
}

void action_toggle_egg_areas(const int32_t*) {
	cheat.cycle_egg_areas();
}

void action_toggle_god_mode(const int32_t* args) {
	cheat_switch(args, cheat.god_mode, &Cheat_state::toggle_god_mode);
}

void action_change_gender(const int32_t*) {
	cheat.change_gender();
}

void action_cheat_help(const int32_t*) {
	if (keybinder != nullptr) {
		keybinder->show_cheat_help();
	}
}

void action_toggle_infravision(const int32_t* args) {
	cheat_switch(args, cheat.infravision, &Cheat_state::toggle_infravision);
}

void action_toggle_hack_mover(const int32_t* args) {
	cheat_switch(args, cheat.hack_mover, &Cheat_state::toggle_hack_mover);
}

void action_map_teleport(const int32_t*) {
	cheat.map_teleport();
}

void action_cursor_teleport(const int32_t*) {
	cheat.teleport_to_cursor();
}

void action_target_mode_teleport(const int32_t*) {
	int x = 0;
	int y = 0;
	// The click only marks the moment: its coordinates are not used, as the teleport goes to the
	// pointer. A wait that ends without a click moves nobody.
	if (wait_for_click(x, y, Pointer_cursor::refused_shape, nullptr, false, nullptr, false)) {
		cheat.teleport_to_cursor();
	}
}

void action_next_map_teleport(const int32_t*) {
	cheat.teleport_next_map();
}

void action_next_time_period(const int32_t*) {
	cheat.next_time_period();
}

void action_toggle_wizard_mode(const int32_t* args) {
	cheat_switch(args, cheat.wizard_mode, &Cheat_state::toggle_wizard_mode);
}

void action_party_heal(const int32_t*) {
	cheat.heal_party();
}

void action_party_increase_level(const int32_t* args) {
	// No argument means one raise. An argument of 3 gives three, 50 is cut to 10, and 0 or another
	// negative number gives none, as the loop does not start.
	const int times = args[0] == -1 ? 1 : std::min(args[0], most_level_raises);
	for (int i = 0; i < times; ++i) {
		cheat.party_increase_level();
	}
}

void action_cheat_screen(const int32_t*) {
	cheat.open_cheat_screen();
}

void action_pick_pocket(const int32_t* args) {
	cheat_switch(args, cheat.pick_pocket, &Cheat_state::toggle_pick_pocket);
}

void action_npc_numbers(const int32_t* args) {
	cheat_switch(args, cheat.npc_numbers, &Cheat_state::toggle_npc_numbers);
}

void action_grab_actor(const int32_t* args) {
	cheat_switch(args, cheat.grab_actor, &Cheat_state::toggle_grab_actor);
}

void play_track(int track) {
	// Without an audio object nothing plays, yet action_play_music still moves its counter.
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(track, false, 0, "<STATIC>/mt32mus.dat");
	}
}

void action_play_music(const int32_t* args) {
	const int a = args[0];
	// The counter moves on after playing but moves back before playing. From 0, two plain presses
	// play tracks 0 and 1 and leave it at 2; an argument of -2 then sets it to 1 and plays track
	// 1.
	if (a == -1) {
		play_track(music_counter);
		// Held at the last track, so further presses repeat track 254 rather than running past it.
		music_counter = std::min(music_counter + 1, last_music_track);
	} else if (a == -2) {
		// At 0 there is nothing before, so the key stays silent and the counter never turns
		// negative.
		if (music_counter > 0) {
			--music_counter;
			play_track(music_counter);
		}
	} else {
		// A number outside the range is moved to the nearer end: 300 plays track 254 and -5 plays
		// track 0. The counter stays on that track, so a plain press afterwards plays it again.
		music_counter = std::clamp(a, 0, last_music_track);
		play_track(music_counter);
	}
}

void action_toggle_naked(const int32_t*) {
	cheat.toggle_naked();
}

void action_toggle_petra(const int32_t*) {
	cheat.toggle_petra();
}

void action_change_skin(const int32_t*) {
	cheat.change_skin();
}

void action_notebook(const int32_t*) {
	Game_window* gwin = window();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return;
	}
	if (Gump* open = Notebook_gump::get_instance()) {
		// An open notebook is taken out and added again instead of a second one being opened.
		gumps->add_gump(gumps->remove_gump(open));
	} else if (std::unique_ptr<Gump> notebook = Notebook_gump::open_notebook()) {
		gumps->add_gump(std::move(notebook));
	}
	// The handler was found through the window, so the window is known to exist here.
	gwin->paint_all();
}

void action_party_order(const int32_t*) {
	party_order_action();
}

void action_sound_tester(const int32_t*) {
	cheat.open_sound_tester();
}

// Does nothing; it gives the TEST row a handler to point to.
void action_test(const int32_t*) {}

void action_mapedit_help(const int32_t*) {
	if (keybinder != nullptr) {
		keybinder->show_mapedit_help();
	}
}

void action_toggle_map_editor(const int32_t* args) {
	// The launch call is made only for a change: an argument of 1 while map editing is on does
	// nothing, and 0 while it is on makes the call. No argument always makes it.
	if (args[0] == -1 || (args[0] != 0) != cheat.map_edit_mode) {
		cheat.launch_map_editor();
	}
}

void action_skiplift_decrement(const int32_t* args) {
	if (args[0] == -1) {
		cheat.decrement_skip_lift();
	} else {
		// A number sets the level outright, while a press without one lowers it by a step.
		cheat.set_skip_lift(args[0]);
	}
}

void action_cut(const int32_t*) {
	// Cutting and copying are the same call; the flag is true for the copy.
	cheat.cut_or_copy_selected(false);
}

void action_copy(const int32_t*) {
	cheat.cut_or_copy_selected(true);
}

void action_paste(const int32_t*) {
	cheat.paste_at_click();
}

void action_delete_selected(const int32_t*) {
	cheat.delete_selected();
}

void action_move_selected(const int32_t* args) {
	cheat.move_selected(args[0], args[1], args[2]);
}

void action_clear_selected(const int32_t*) {
	cheat.clear_selected();
}

void action_cycle_frames(const int32_t* args) {
	// The rows for the next and the previous frame share this handler, so the direction has to
	// come from the binding's argument.
	cheat.cycle_selected_frames(args[0]);
}

void action_rotate_frames(const int32_t*) {
	cheat.rotate_selected_frames();
}

void action_write_minimap(const int32_t*) {
	World_map::save_minimap();
}

void action_repaint(const int32_t*) {
	paint_all();
}

void action_toggle_bboxes(const int32_t*) {
	Game_window* gwin = window();
	if (gwin != nullptr && gwin->get_painter() != nullptr) {
		gwin->get_painter()->toggle_bounding_boxes();
	}
}

void action_perf_metrics(const int32_t*) {
	Perf_timer::cycle_overlay_mode();
}
} // namespace

// Gives other files a way to the handler, which is local to this one.
void try_keys_action(const int32_t* args) {
	action_try_keys(args);
}

void action_save_restore(const int32_t*) {
	// A guest is refused before the dialog is built, so it never sees the list of saved games.
	if (refuse_guest()) {
		return;
	}
	Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_gump_handler() == nullptr) {
		return;
	}
	Newfile_gump dialog;
	gwin->get_gump_handler()->do_modal_gump(&dialog, 0);
}

void action_target_mode(const int32_t*) {
	int x = 0;
	int y = 0;
	// The click is passed on as a double-click at that point. The pointer is set again in either
	// case, as the wait may have left the target shape.
	if (wait_for_click(x, y, Pointer_cursor::target_shape, nullptr, false, nullptr, false)) {
		if (Game_window* gwin = window()) {
			gwin->double_click_at(x, y);
		}
	}
	speed_pointer();
}

void action_scroll_left(const int32_t*) {
	scroll_view(&Game_window::scroll_left_tile);
}

void action_scroll_right(const int32_t*) {
	scroll_view(&Game_window::scroll_right_tile);
}

void action_scroll_up(const int32_t*) {
	scroll_view(&Game_window::scroll_up_tile);
}

void action_scroll_down(const int32_t*) {
	scroll_view(&Game_window::scroll_down_tile);
}

// Turns a walk key's argument into a step delay, where a larger number is slower. With a standard
// delay of 100, argument 2 gives 200, argument 1 gives 100, and no argument gives 50 when running
// and 100 otherwise. Multiplying before dividing keeps the integer division from losing the
// fraction early. Null arguments count as 0, and without a window the delay is 0.
int walk_key_delay(const int32_t* args) {
	Game_window* gwin = window();
	const int s = gwin != nullptr ? gwin->get_std_delay() : 0;
	const int a = args != nullptr ? args[0] : 0;
	// Tested first, so this slow pace holds in combat too.
	if (a == 2) {
		return s * 200 / 100;
	}
	// Danger outranks argument 1 and the run flag. God mode lifts this for hostile NPCs nearby,
	// but not for combat mode itself. walk_pace_delay is the divisor and must not be 0.
	if (gwin != nullptr && (gwin->in_combat() || (gwin->hostile_npc_nearby() && !cheat.god_mode))) {
		return s * 200 / walk_pace_delay();
	}
	if (a == 1) {
		return s * 200 / 200;
	}
	return run_pace_flag ? s * 200 / 400 : s * 200 / 200;
}

// The release handler of all eight walk rows; without it the actor would keep heading for the
// point the press set.
void stop_walking_key(const int32_t*) {
	if (Game_window* gwin = window()) {
		gwin->stop_player_actor();
	}
}

int play_music_counter() {
	return music_counter;
}

void reset_play_music_counter() {
	// The next press without an argument then starts again at track 0.
	music_counter = 0;
}

int inventory_cycle_index() {
	return inventory_index;
}

int stats_cycle_index() {
	return stats_index;
}

void reset_party_cycles() {
	// Back to -1 rather than 0, so that the next step of either cycle lands on the Avatar and not
	// on the first member.
	inventory_index = -1;
	stats_index = -1;
}

namespace {
// Despite the name, 0 does not tie a row to Black Gate: the USEFOOD row carries it, and its
// handler has a branch for Serpent Isle.
constexpr int bg = 0;
constexpr int si = SERPENT_ISLE;

// Help texts are stored as message number + 1024.
constexpr int32_t help(int text) {
	// The ABOUT row's 1029 is thus stored as 2053.
	return text + 1024;
}
} // namespace

// Puts the help number through help(), so rows are written with the plain message number. A row
// written without the macro has to add the 1024 itself.
#define KEY_ROW(name, press, release, text, cat, game, f0, f1, f2, f3) \
	{name, press, release, help(text), cat, game, f0, f1, f2, f3}

// The row with the empty name and null handlers marks the end, so new actions go above it. Its
// help number is a bare 0 because it does not use the macro. A null release handler means that
// letting go of the key does nothing; only the walk rows have one, and only they set the last
// flag.
const Key_action key_action_table[] = {
    KEY_ROW("VOLUME_MIXER", action_volume_mixer, nullptr, 1024, 1, bg, 1, 1, 1, 0),
    KEY_ROW("QUIT", action_quit, nullptr, 1025, 1, bg, 1, 1, 1, 0),
    KEY_ROW("SAVE_RESTORE", action_save_restore, nullptr, 1026, 1, bg, 1, 1, 1, 0),
    KEY_ROW("QUICKSAVE", action_quicksave, nullptr, 1027, 1, bg, 0, 1, 1, 0),
    KEY_ROW("QUICKRESTORE", action_quickrestore, nullptr, 1028, 1, bg, 1, 1, 1, 0),
    KEY_ROW("ABOUT", action_about, nullptr, 1029, 1, bg, 0, 1, 1, 0),
    KEY_ROW("HELP", action_help, nullptr, 1030, 1, bg, 0, 1, 1, 0),
    KEY_ROW("CLOSE_GUMPS", action_close_gumps, nullptr, 1031, 0, bg, 0, 1, 1, 0),
    KEY_ROW("CLOSE_OR_MENU", action_close_or_menu, nullptr, 1032, 1, bg, 1, 1, 1, 0),
    KEY_ROW("SCREENSHOT", action_screenshot, nullptr, 1033, 1, bg, 1, 1, 1, 0),
    KEY_ROW("GAME_MENU", action_game_menu, nullptr, 1034, 1, bg, 1, 1, 1, 0),
    KEY_ROW("OLD_FILE_GUMP", action_old_file_gump, nullptr, 1035, 1, bg, 1, 1, 1, 0),
    KEY_ROW("SCALEVAL_INCREASE", action_scale_up, nullptr, 1036, 3, bg, 1, 1, 1, 0),
    KEY_ROW("SCALEVAL_DECREASE", action_scale_down, nullptr, 1037, 3, bg, 1, 1, 1, 0),
    KEY_ROW("BRIGHTER", action_brighter, nullptr, 1038, 1, bg, 1, 1, 1, 0),
    KEY_ROW("DARKER", action_darker, nullptr, 1039, 1, bg, 1, 1, 1, 0),
    KEY_ROW("TOGGLE_FULLSCREEN", action_toggle_fullscreen, nullptr, 1040, 1, bg, 1, 1, 1, 0),
    KEY_ROW("USEITEM", action_use_item, nullptr, 1041, 0, bg, 0, 0, 0, 0),
    KEY_ROW("USEFOOD", action_use_food, nullptr, 1042, 1, bg, 0, 0, 0, 0),
    KEY_ROW("CALL_USECODE", action_call_usecode, nullptr, 1043, 0, bg, 0, 0, 0, 0),
    KEY_ROW("TOGGLE_COMBAT", action_toggle_combat, nullptr, 1044, 1, bg, 0, 0, 1, 0),
    KEY_ROW("PAUSE_COMBAT", action_pause_combat, nullptr, 1045, 1, bg, 0, 0, 1, 0),
    KEY_ROW("TARGET_MODE", action_target_mode, nullptr, 1046, 1, bg, 0, 0, 1, 0),
    KEY_ROW("INVENTORY", action_inventory, nullptr, 1047, 1, bg, 0, 0, 1, 0),
    KEY_ROW("TRY_KEYS", action_try_keys, nullptr, 1048, 1, bg, 0, 0, 0, 0),
    KEY_ROW("STATS", action_stats, nullptr, 1049, 1, bg, 0, 1, 1, 0),
    KEY_ROW("COMBAT_STATS", action_combat_stats, nullptr, 1050, 1, si, 0, 0, 1, 0),
    KEY_ROW("FACE_STATS", action_face_stats, nullptr, 1051, 1, bg, 0, 1, 1, 0),
    KEY_ROW("USE_HEALING_ITEMS", action_use_healing_items, nullptr, 1052, 1, bg, 0, 0, 0, 0),
    KEY_ROW("SHOW_SI_INTRO", action_show_si_intro, nullptr, 1053, 2, si, 0, 1, 1, 0),
    KEY_ROW("SHOW_ENDGAME", action_show_endgame, nullptr, 1054, 2, bg, 0, 1, 1, 0),
    KEY_ROW("SCROLL_LEFT", action_scroll_left, nullptr, 1055, 2, bg, 0, 1, 1, 0),
    KEY_ROW("SCROLL_RIGHT", action_scroll_right, nullptr, 1056, 2, bg, 0, 1, 1, 0),
    KEY_ROW("SCROLL_UP", action_scroll_up, nullptr, 1057, 2, bg, 0, 1, 1, 0),
    KEY_ROW("SCROLL_DOWN", action_scroll_down, nullptr, 1058, 2, bg, 0, 1, 1, 0),
    KEY_ROW("WALK_WEST", action_walk_west, stop_walking_key, 1059, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_EAST", action_walk_east, stop_walking_key, 1060, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_NORTH", action_walk_north, stop_walking_key, 1061, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_SOUTH", action_walk_south, stop_walking_key, 1062, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_NORTH_EAST", action_walk_north_east, stop_walking_key, 1063, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_SOUTH_EAST", action_walk_south_east, stop_walking_key, 1064, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_NORTH_WEST", action_walk_north_west, stop_walking_key, 1065, 1, bg, 0, 0, 0, 1),
    KEY_ROW("WALK_SOUTH_WEST", action_walk_south_west, stop_walking_key, 1066, 1, bg, 0, 0, 0, 1),
    KEY_ROW("CENTER_SCREEN", action_center_screen, nullptr, 1067, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_FRIEND_CONTROL", action_toggle_friend_control, nullptr, 1024, 0, bg, 0, 1, 1, 0),
    KEY_ROW("SHAPE_BROWSER", action_shape_browser, nullptr, 1068, 2, bg, 0, 1, 1, 0),
    KEY_ROW("SHAPE_BROWSER_HELP", action_shape_browser_help, nullptr, 1069, 2, bg, 0, 1, 1, 0),
    KEY_ROW("CREATE_ITEM", action_create_item, nullptr, 1070, 2, bg, 0, 1, 1, 0),
    KEY_ROW("DELETE_OBJECT", action_delete_object, nullptr, 1071, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_EGGS", action_toggle_eggs, nullptr, 1072, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_EGG_AREAS", action_toggle_egg_areas, nullptr, 1111, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_GOD_MODE", action_toggle_god_mode, nullptr, 1073, 2, bg, 0, 1, 1, 0),
    KEY_ROW("CHANGE_GENDER", action_change_gender, nullptr, 1074, 2, bg, 0, 1, 1, 0),
    KEY_ROW("CHEAT_HELP", action_cheat_help, nullptr, 1075, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_INFRAVISION", action_toggle_infravision, nullptr, 1076, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_HACK_MOVER", action_toggle_hack_mover, nullptr, 1077, 2, bg, 0, 1, 1, 0),
    KEY_ROW("MAP_TELEPORT", action_map_teleport, nullptr, 1078, 2, bg, 0, 1, 1, 0),
    KEY_ROW("CURSOR_TELEPORT", action_cursor_teleport, nullptr, 1079, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TARGET_MODE_TELEPORT", action_target_mode_teleport, nullptr, 1080, 2, bg, 0, 1, 1, 0),
    KEY_ROW("NEXT_MAP_TELEPORT", action_next_map_teleport, nullptr, 1081, 2, bg, 0, 1, 1, 0),
    KEY_ROW("NEXT_TIME_PERIOD", action_next_time_period, nullptr, 1082, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_WIZARD_MODE", action_toggle_wizard_mode, nullptr, 1083, 2, bg, 0, 1, 1, 0),
    KEY_ROW("PARTY_HEAL", action_party_heal, nullptr, 1084, 2, bg, 0, 1, 1, 0),
    KEY_ROW("PARTY_INCREASE_LEVEL", action_party_increase_level, nullptr, 1085, 2, bg, 0, 1, 1, 0),
    KEY_ROW("CHEAT_SCREEN", action_cheat_screen, nullptr, 1086, 2, bg, 1, 1, 1, 0),
    KEY_ROW("PICK_POCKET", action_pick_pocket, nullptr, 1087, 2, bg, 0, 1, 1, 0),
    KEY_ROW("NPC_NUMBERS", action_npc_numbers, nullptr, 1088, 2, bg, 0, 1, 1, 0),
    KEY_ROW("GRAB_ACTOR", action_grab_actor, nullptr, 1089, 2, bg, 0, 1, 1, 0),
    KEY_ROW("PLAY_MUSIC", action_play_music, nullptr, 1090, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_NAKED", action_toggle_naked, nullptr, 1091, 2, si, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_PETRA", action_toggle_petra, nullptr, 1092, 2, si, 0, 1, 1, 0),
    KEY_ROW("CHANGE_SKIN", action_change_skin, nullptr, 1093, 2, bg, 0, 1, 1, 0),
    KEY_ROW("NOTEBOOK", action_notebook, nullptr, 1094, 1, bg, 0, 0, 0, 0),
    KEY_ROW("PARTY_ORDER", action_party_order, nullptr, 1024, 0, bg, 0, 0, 0, 0),
    KEY_ROW("SOUND_TESTER", action_sound_tester, nullptr, 1095, 2, bg, 0, 1, 1, 0),
    KEY_ROW("TEST", action_test, nullptr, 1096, 0, bg, 0, 1, 1, 0),
    KEY_ROW("MAPEDIT_HELP", action_mapedit_help, nullptr, 1097, 3, bg, 0, 1, 1, 0),
    KEY_ROW("TOGGLE_MAP_EDITOR", action_toggle_map_editor, nullptr, 1098, 3, bg, 1, 1, 1, 0),
    KEY_ROW("SKIPLIFT_DECREMENT", action_skiplift_decrement, nullptr, 1099, 3, bg, 0, 1, 1, 0),
    KEY_ROW("CUT", action_cut, nullptr, 1100, 3, bg, 1, 1, 1, 0),
    KEY_ROW("COPY", action_copy, nullptr, 1101, 3, bg, 1, 1, 1, 0),
    KEY_ROW("PASTE", action_paste, nullptr, 1102, 3, bg, 1, 1, 1, 0),
    KEY_ROW("DELETE_SELECTED", action_delete_selected, nullptr, 1103, 3, bg, 1, 1, 1, 0),
    KEY_ROW("MOVE_SELECTED", action_move_selected, nullptr, 1104, 3, bg, 1, 1, 1, 0),
    KEY_ROW("CLEAR_SELECTED", action_clear_selected, nullptr, 1112, 3, bg, 1, 1, 1, 0),
    KEY_ROW("CYCLE_FRAMES_NEXT", action_cycle_frames, nullptr, 1105, 3, bg, 1, 1, 1, 0),
    KEY_ROW("CYCLE_FRAMES_PREV", action_cycle_frames, nullptr, 1106, 3, bg, 1, 1, 1, 0),
    KEY_ROW("ROTATE_FRAMES", action_rotate_frames, nullptr, 1107, 3, bg, 1, 1, 1, 0),
    KEY_ROW("WRITE_MINIMAP", action_write_minimap, nullptr, 1108, 3, bg, 0, 1, 1, 0),
    KEY_ROW("REPAINT", action_repaint, nullptr, 1109, 0, bg, 1, 1, 1, 0),
    KEY_ROW("TOGGLE_BBOXES", action_toggle_bboxes, nullptr, 1110, 3, bg, 0, 1, 1, 0),
    KEY_ROW("PERF_METRICS", action_perf_metrics, nullptr, 1110, 0, bg, 0, 1, 1, 0),
    {"", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0},
};

#undef KEY_ROW
