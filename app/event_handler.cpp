/*
 * Turns each SDL event into game action: walking, dragging, clicks, key actions, map editing and
 * drops from the map editor. The event is offered first to the controller, party-order, hotkey and
 * chat handlers, and the first to take it ends the work; what is left goes by type to the helpers
 * here. A press, the motions after it and its release work together through the shared handler
 * state, which holds the press point, the drag flags and the click times. A single click's item
 * names are only noted for the main loop, so that a double click can still cancel them.
 */
#include "app/event_handler.h"

#include "actors/actor.h"
#include "app/chunk_tools.h"
#include "app/drag_state.h"
#include "app/hotkeys.h"
#include "app/input_state.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/screen_points.h"
#include "app/text_helpers.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"
#include "input/action_menus.h"
#include "input/corner_minimap.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/party_order.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shapeid.h"
#include "tools/cheat.h"
#include "tools/drag_uri.h"
#include "tools/editor_tools.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_touch.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

// True from a right press on a gump until the release, or until the pointer moves off the gumps.
// While it is set, holding the button does not walk, and the release closes the gump under the
// pointer.
bool right_press_on_gump = false;

namespace {
constexpr uint32_t double_click_ms = 500;   // a second release before this is a double click
constexpr uint32_t right_path_ms = 500;     // right releases for path finding
constexpr uint32_t long_press_ms = 500;
constexpr uint32_t names_delay_ms = 500;
constexpr int event_handler_world_tiles = 3072;
// Applied to each axis on its own, as a share of full deflection.
constexpr float stick_dead_zone = 0.25f;
// Distance in game pixels from the screen centre to the walk target when one axis is fully
// deflected.
constexpr int stick_reach = 50;
// Question and notice come in two forms each: one takes the player's name as an argument, the
// unnamed one serves when the name is empty.
constexpr int remove_player_question = 5798;
constexpr int remove_player_question_unnamed = 5799;
constexpr int removed_player_notice = 5800;
constexpr int removed_player_notice_unnamed = 5801;
constexpr int minimap_order_hint = 6162;
constexpr int minimap_key_hint = 6163;
constexpr int lighting_on_message = 6175;
constexpr int lighting_off_message = 6176;
constexpr uint16_t shift_mods = SDL_KMOD_SHIFT;
constexpr uint16_t ctrl_mods = SDL_KMOD_CTRL;
constexpr uint16_t alt_mods = SDL_KMOD_ALT;

// Times are kept in 32 bits and wrap after about 49.7 days. Unsigned subtraction still gives the
// right interval across the wrap: 5 - 4294967290 is 11.
uint32_t event_handler_now_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

uint16_t mods() {
	return input_state().modifiers;
}

// Two kinds of drag count: one that a left press started and flagged in the handler state, and one
// that Drag_state holds.
bool event_handler_drag_in_progress() {
	return event_handler_state().drag_active || Drag_state::active() != nullptr;
}

Pointer_cursor* pointer() {
	return Pointer_cursor::current();
}

void move_pointer_to(int gx, int gy) {
	if (Pointer_cursor* p = pointer()) {
		p->move(gx, gy);
	}
	main_loop_state().pointer_changed = true;
}

void choose_pointer() {
	if (Pointer_cursor* p = pointer()) {
		p->set_speed_cursor();
	}
	main_loop_state().speed_cursor_ticks = event_handler_now_ticks();
	main_loop_state().pointer_changed = true;
}

// Lets the wheel, the middle button and fingers run the same actions as bound keys. A name without
// a handler does nothing.
void run_key_action(const char* name) {
	if (Key_action_handler handler = find_action_handler(name)) {
		const int32_t args[4] = {-1, -1, -1, -1};
		handler(args);
	}
}

Gump* gump_at(Game_window& gwin, int x, int y, bool include_persistent) {
	Gump_handler* gumps = gwin.get_gump_handler();
	return gumps != nullptr ? gumps->find_gump_at(x, y, include_persistent) : nullptr;
}

// The step delay the pointer's arrow chose; the standard one without.
int pointer_walk_delay(const Game_window& gwin) {
	const Pointer_cursor* p = pointer();
	const int delay = p != nullptr ? p->get_walking_delay() : 0;
	return delay > 0 ? delay : gwin.get_std_delay();
}

void show_centre_text(Game_window& gwin, const std::string& text) {
	if (Effect_list* effects = gwin.get_effects()) {
		effects->center_text(text);
	}
}

// ---- Keys ----

bool is_lighting_key(const SDL_Event& event) {
	// Compares the scancode, so the key keeps its place on the keyboard under other layouts.
	// Repeats are refused, or holding the keys would flip the lighting over and over.
	const uint16_t m = event.key.mod;
	return event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && event.key.scancode == SDL_SCANCODE_L &&
	       (m & ctrl_mods) != 0 && (m & shift_mods) != 0;
}

// With Alt also held it steps to the next debug view; without it, the stored setting is flipped.
// Both change the picture as a whole, so everything is marked dirty before the paint.
void lighting_key(Game_window& gwin, const SDL_Event& event) {
	if ((event.key.mod & alt_mods) != 0) {
		Relight::next_debug_view();
		show_centre_text(gwin, Relight::debug_view_name());
	} else {
		Relight_settings s = Relight::settings();
		s.enabled = !s.enabled;
		Relight::store_settings(s);
		show_centre_text(gwin, Message_table::message_text(s.enabled ? lighting_on_message : lighting_off_message));
	}
	gwin.set_all_dirty();
	gwin.paint_all();
}

// The order decides who gets a key. During a drag only the lighting key works; otherwise the list
// menu comes first, then the lighting key, then the gumps, and the key bindings get what is left.
void handle_key(Game_window* gwin, const SDL_Event& event) {
	if (event_handler_drag_in_progress()) {
		if (gwin != nullptr && is_lighting_key(event)) {
			lighting_key(*gwin, event);
		}
		return;
	}
	if (list_menu_key(event)) {
		return;
	}
	if (gwin != nullptr && is_lighting_key(event)) {
		lighting_key(*gwin, event);
		return;
	}
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr && gwin->get_gump_handler()->forward_event(event)) {
		return;
	}
	if (keybinder != nullptr) {
		keybinder->handle_key_event(event);
	}
}

// ---- Map-edit tools ----

// The edit tool at a press (motion false) or during a left-button motion;
// false when the tool lets an ordinary drag go on (tool 0 and tools
// without a function).
bool edit_tool_acts(const SDL_Event& event, float wx, float wy, int gx, int gy, bool motion) {
	const uint16_t m = mods();
	const bool ctrl = (m & ctrl_mods) != 0;
	// Shape painting is tested before the mode: with a shape picked, holding Shift paints it even
	// when another tool is chosen.
	if (cheat.paint_shape >= 0 && (cheat.edit_mode == 1 || (m & shift_mods) != 0)) {
		Event_handler_state& s = event_handler_state();
		const int tx = gx / 8;
		const int ty = gy / 8;
		// A press paints at once, but a motion paints only on reaching another 8-pixel tile.
		// Moving from x 17 to 23 in one row stays in tile 2 and paints nothing more; x 24 begins
		// tile 3.
		if (!motion || tx != s.last_edit_tile_x || ty != s.last_edit_tile_y) {
			s.last_edit_tile_x = tx;
			s.last_edit_tile_y = ty;
			editor_paint_shape(static_cast<int>(wx), static_cast<int>(wy), motion, (m & alt_mods) != 0, ctrl);
		}
		return true;
	}
	(void)event;
	switch (cheat.edit_mode) {
	case 2:
		if (cheat.paint_chunk >= 0) {
			drag_paint_chunk(wx, wy, motion);
			return true;
		}
		return false;
	case 4:
		drag_select_chunk(wx, wy, motion, ctrl);
		return true;
	// These modes send the shape once, at the press. Motions are still reported as taken, so they
	// never reach drag_move.
	case 3:
	case 5:
		if (!motion) {
			send_shape_to_map_editor(static_cast<int>(wx), static_cast<int>(wy), ctrl);
		}
		return true;
	default:
		return false;
	}
}

// ---- Mouse ----

void mouse_motion(Game_window& gwin, const SDL_Event& event, bool can_act) {
	Event_handler_state& s = event_handler_state();
	// SDL marks the mouse motions it makes from touches with this id. A motion with another id
	// comes from a mouse, so touch is no longer in use.
	if (event.motion.which != SDL_TOUCH_MOUSEID) {
		s.touch_in_use = false;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(event.motion.x, event.motion.y, gx, gy);

	const bool over_minimap = minimap_hit(event.motion.x, event.motion.y) && gump_at(gwin, gx, gy, true) == nullptr;
	// The hint is shown on entering the minimap, not again for each motion over it; minimap_hover
	// remembers the last answer. A gump lying over the minimap hides it from this test.
	if (over_minimap && !s.minimap_hover) {
		if (combat_orders_active()) {
			show_skill_hint(format_message_args(minimap_order_hint + 1024, {current_combat_order_name()}),
			                format_message_args(minimap_key_hint + 1024, {"Ctrl+C"}));
		} else {
			const int n = is_friend_guest() ? (guest_hold_active() ? 6166 : 6167)
			                                : (party_hold_active() ? 6164 : 6165);
			show_skill_hint(Message_table::message_text(n), format_message_args(minimap_key_hint + 1024, {"Y"}));
		}
		s.minimap_hover_ticks = event_handler_now_ticks();
	}
	s.minimap_hover = over_minimap;

	move_pointer_to(gx, gy);
	// During a drag the pointer keeps its shape; the speed cursor is chosen only outside one.
	if (!event_handler_drag_in_progress()) {
		choose_pointer();
	}
	// Moving off the gump with the button held calls off closing it. As the flag is cleared before
	// the walking test below, this same motion can already start a walk.
	if (right_press_on_gump && gump_at(gwin, gx, gy, false) == nullptr) {
		right_press_on_gump = false;
	}
	const uint32_t buttons = input_state().buttons;
	if ((buttons & SDL_BUTTON_LMASK) != 0) {
		if (cheat.map_edit_mode && edit_tool_acts(event, event.motion.x, event.motion.y, gx, gy, true)) {
			// The tool took the motion.
		} else if (s.drag_active) {
			// Remembers whether the drag really moved: end_drag is told so, and left_release does
			// not count such a release as a first click.
			s.drag_started = gwin.drag_move(gx, gy);
		}
	}
	// With the right button held, each motion sets a new walk target. The shape preview is painted
	// only when the button is not steering.
	if ((buttons & SDL_BUTTON_RMASK) != 0 && !right_press_on_gump) {
		if (can_act && gwin.player_has_control()) {
			gwin.walk_player_actor_toward(gx, gy, pointer_walk_delay(gwin));
		}
	} else if (cheat.map_edit_mode && cheat.paint_shape >= 0 && (cheat.edit_mode == 1 || (mods() & shift_mods) != 0)) {
		Editor_drag& d = editor_drag();
		// Hands over the previous point together with the new one, both in window coordinates,
		// then stores the new one for the next motion.
		editor_paint_shape_preview(cheat.paint_shape, cheat.paint_frame, static_cast<int>(event.motion.x),
		                           static_cast<int>(event.motion.y), d.last_x, d.last_y);
		d.last_x = static_cast<int>(event.motion.x);
		d.last_y = static_cast<int>(event.motion.y);
	}
}

// The Tab players overlay on a host: a press on a player's row asks
// whether to remove that player.
bool players_overlay_press(int gx, int gy) {
	if (!hotkey_state().players_overlay_held || friend_session().get_role() != 1) {
		return false;
	}
	std::string name;
	const int player = players_overlay_row_at(gx, gy, name);
	if (player >= 0) {
		const std::string question = name.empty()
		                                 ? std::string(Message_table::message_text(remove_player_question_unnamed))
		                                 : format_message_args(remove_player_question + 1024, {name});
		if (Yesno_gump::ask(question.c_str(), nullptr, "SMALL_BLACK_FONT")) {
			remove_session_player(player);
			const std::string notice =
			    name.empty() ? std::string(Message_table::message_text(removed_player_notice_unnamed))
			                 : format_message_args(removed_player_notice + 1024, {name});
			std::cout << "Friend Mode: " << notice << std::endl;
		}
	}
	// The overlay closes after a press beside the rows and after a "no" as well, so a second
	// removal needs the overlay to be opened again.
	hotkey_state().players_overlay_held = false;
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
	// Borrows the minimap's flag so that mouse_release swallows the matching release. Without it,
	// that release would go on as a click on the world under the overlay.
	event_handler_state().minimap_press = true;
	return true;
}

bool press_on_checkmark(Game_window& gwin, int gx, int gy) {
	Gump* gump = gump_at(gwin, gx, gy, true);
	if (gump == nullptr) {
		return false;
	}
	// A dynamic_cast of null gives null, so a point without a button gives false like one with
	// another kind of button.
	return dynamic_cast<Checkmark_button*>(gump->on_button(gx, gy)) != nullptr;
}

void mouse_press(Game_window& gwin, const SDL_Event& event, bool avatar_cannot_move, bool can_act) {
	Event_handler_state& s = event_handler_state();
	Image_window8* win = gwin.get_win();
	// The grab keeps the pointer in the window until the button is let go, so the release is not
	// lost outside it. It is taken before the early returns here and given back before those in
	// mouse_release, which keeps the two paired.
	if (win != nullptr && win->get_window() != nullptr) {
		SDL_SetWindowMouseGrab(win->get_window(), true);
	}
	if (avatar_cannot_move) {
		return;
	}
	const uint32_t now = event_handler_now_ticks();
	s.last_button_down_ticks = now;
	int gx = 0;
	int gy = 0;
	window_point_to_game(event.button.x, event.button.y, gx, gy);
	if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::self->handle_event(event)) {
		return;
	}
	switch (event.button.button) {
	case SDL_BUTTON_LEFT: {
		// In combat the press is only noted, and the order is given on release. Otherwise the
		// party hold is toggled at once, and the release is merely swallowed.
		if (minimap_hit(event.button.x, event.button.y) && gump_at(gwin, gx, gy, true) == nullptr) {
			s.minimap_press = true;
			if (combat_orders_active()) {
				s.minimap_order_press = true;
			} else {
				toggle_party_hold();
			}
			return;
		}
		if (players_overlay_press(gx, gy)) {
			return;
		}
		const bool checkmark = press_on_checkmark(gwin, gx, gy);
		if (cheat.map_edit_mode) {
			// Forgets where the last stroke ended. If Shift is pressed only after the button,
			// painting begins with a motion, and that motion must paint even on the tile painted
			// last.
			reset_chunk_drag();
			s.last_edit_tile_x = -1;
			s.last_edit_tile_y = -1;
			// The edit tool has the first say, and an ordinary drag starts only when it declines.
			// The hack mover and a checkmark button allow a drag even while the player cannot act.
			if (!edit_tool_acts(event, event.button.x, event.button.y, gx, gy, false) &&
			    (can_act || cheat.hack_mover || checkmark)) {
				s.drag_active = gwin.start_drag(gx, gy);
			}
		} else if (can_act || cheat.hack_mover || checkmark) {
			s.drag_active = gwin.start_drag(gx, gy);
		}
		// The release counts as a click only within a pixel of this point. Presses taken by the
		// minimap, the overlay or the shortcut bar return earlier and leave it as it was.
		s.press_x = gx;
		s.press_y = gy;
		break;
	}
	case SDL_BUTTON_MIDDLE:
		if (gwin.get_mouse3rd()) {
			run_key_action("TARGET_MODE");
		}
		break;
	case SDL_BUTTON_RIGHT:
		// Only sets the flag: the gump is closed at the release, which leaves time to move off it
		// and change one's mind.
		if (!event_handler_drag_in_progress() && gump_at(gwin, gx, gy, false) != nullptr) {
			right_press_on_gump = true;
			return;
		}
		right_press_on_gump = false;
		if (can_act && gwin.player_has_control()) {
			attack_keyboard_target();
			if (Actor* avatar = gwin.get_main_actor()) {
				// The avatar's entry leaves the timer queue before the walk begins, so the new
				// walk does not start with an older entry still waiting.
				if (Timer_queue* queue = gwin.get_tqueue()) {
					queue->remove(avatar);
				}
			}
			gwin.walk_player_actor_toward(gx, gy, pointer_walk_delay(gwin));
		}
		break;
	default:
		break;
	}
}

void clear_drag_flags() {
	Event_handler_state& s = event_handler_state();
	s.drag_active = false;
	s.drag_started = false;
}

// Allows for a slight shake of the hand, on each axis separately: (100, 50) and (101, 49) match,
// (100, 50) and (102, 50) do not.
bool within_a_pixel(int ax, int ay, int bx, int by) {
	return std::abs(ax - bx) <= 1 && std::abs(ay - by) <= 1;
}

void right_release(Game_window& gwin, int gx, int gy, bool can_act, uint32_t now) {
	Event_handler_state& s = event_handler_state();
	Gump_handler* gumps = gwin.get_gump_handler();
	const bool gumps_open = gumps != nullptr && gumps->gumps_open();
	if (right_press_on_gump) {
		right_press_on_gump = false;
		if (Gump* gump = gump_at(gwin, gx, gy, false)) {
			// The area is read before close_gump, as the gump must not be used after it. Marking
			// the area dirty gets the uncovered part painted.
			const Gump::Rect r = gump->get_rect();
			const Game_window::Rect area = gwin.clip_to_win(Game_window::Rect{r.x, r.y, r.w, r.h});
			gumps->close_gump(gump);
			gwin.add_dirty(area);
		}
	} else if (!gumps_open && can_act) {
		// Rule 1 finds a path on a release more than 500 ms after the last one, rule 2 on the
		// second of two quick releases. Releases at 1000 and 1300 give 300: a path under rule 2, a
		// stop under rule 1. Exactly 500 fits neither.
		const uint32_t since = now - s.last_right_release_ticks;
		const int rule = gwin.get_allow_right_pathfind();
		const bool path = gwin.player_has_control() &&
		                  ((rule == 1 && since > right_path_ms) || (rule == 2 && since < right_path_ms));
		if (path) {
			gwin.path_player_actor_to(gx, gy, pointer_walk_delay(gwin));
		} else {
			gwin.stop_player_actor();
			// While combat is paused, the release that stops the player also picks the target for
			// a party member's attack.
			if (combat_paused && gwin.in_combat()) {
				gwin.order_party_member_attack(gx, gy);
			}
		}
	}
	// Noted after closing a gump too, so such a release can be the first of a quick pair.
	s.last_right_release_ticks = now;
}

void left_release(Game_window& gwin, const SDL_Event& event, int gx, int gy, bool can_act, uint32_t now) {
	Event_handler_state& s = event_handler_state();
	bool dropped = false;
	// The drag is ended before anything else may return, so it is over even when the shortcut bar
	// takes this release.
	if (s.drag_active) {
		dropped = gwin.end_drag(gx, gy, s.drag_started);
		choose_pointer();
	}
	if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::self->handle_event(event)) {
		return;
	}
	// A double click is a release less than 500 ms after the last counted one and within a pixel
	// of its own press: releases at 1000 and 1400 qualify, 1000 and 1500 do not.
	if (now - s.last_left_release_ticks < double_click_ms && within_a_pixel(gx, gy, s.press_x, s.press_y)) {
		clear_drag_flags();
		gwin.double_click_at(gx, gy);
		choose_pointer();
		// Cancels the item names that the first click asked for, which would otherwise appear
		// after the double click.
		main_loop_state().pending_item_names.pending = false;
		return;
	}
	// A drag that moved leaves the time alone, so a click soon after dropping something is not
	// taken for the second of a pair.
	if (!s.drag_started) {
		s.last_left_release_ticks = now;
	}
	if (dropped) {
		return;
	}
	// The hold is measured from press to release, so 501 ms is enough when the option is on. Over
	// a gump, during a drag or without control, the release goes on below as an ordinary click.
	if (now - s.last_button_down_ticks > long_press_ms && gwin.get_touch_pathfind()) {
		if (!can_act) {
			return;
		}
		if (gwin.player_has_control() && !event_handler_drag_in_progress() && gump_at(gwin, gx, gy, true) == nullptr) {
			gwin.path_player_actor_to(gx, gy, pointer_walk_delay(gwin));
			return;
		}
	}
	if (!can_act) {
		return;
	}
	if (!within_a_pixel(gx, gy, s.press_x, s.press_y)) {
		return;
	}
	// Shift+click on a portrait hands over the lead. A guest can only send a request for it, and
	// the click ends there even on its own actor; elsewhere a refused change falls through to the
	// item names.
	if ((mods() & shift_mods) != 0 && gwin.get_gump_handler() != nullptr) {
		if (Actor* member = gwin.get_gump_handler()->portrait_actor_at(gx, gy)) {
			if (is_friend_guest()) {
				if (member != gwin.get_main_actor() && member != gwin.get_controlled_actor()) {
					send_guest_request_12(member->get_npc_num());
				}
				return;
			}
			if (give_lead_to_actor(member)) {
				return;
			}
		}
	}
	if (cheat.map_edit_mode) {
		gwin.show_item_names_at(gx, gy, (mods() & ctrl_mods) != 0);
	} else {
		// The names wait as long as a second click may take, 500 ms in both cases, so a double
		// click comes in time to cancel them. In map-edit mode they are shown at once.
		Main_loop_state::Pending_names& names = main_loop_state().pending_item_names;
		names.pending = true;
		names.due = now + names_delay_ms;
		names.x = gx;
		names.y = gy;
	}
}

void mouse_release(Game_window& gwin, const SDL_Event& event, bool avatar_cannot_move, bool can_act) {
	Event_handler_state& s = event_handler_state();
	Image_window8* win = gwin.get_win();
	if (win != nullptr && win->get_window() != nullptr) {
		SDL_SetWindowMouseGrab(win->get_window(), false);
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(event.button.x, event.button.y, gx, gy);
	const uint32_t now = event_handler_now_ticks();
	// Finishes a press that the minimap or the players overlay took. This comes before the
	// avatar_cannot_move test, or the flag could stay set and swallow a later release. An order
	// follows only if the press noted one, wherever the button is let go.
	if (event.button.button == SDL_BUTTON_LEFT && s.minimap_press) {
		const bool order = s.minimap_order_press;
		s.minimap_press = false;
		s.minimap_order_press = false;
		if (order) {
			press_combat_order();
		}
		return;
	}
	// Also ahead of the avatar_cannot_move test, so a guest can answer while the avatar is held
	// still.
	if (event.button.button == SDL_BUTTON_LEFT && is_friend_guest() && send_answer_at_point(gx, gy)) {
		return;
	}
	if (avatar_cannot_move) {
		clear_drag_flags();
		return;
	}
	if (event.button.button == SDL_BUTTON_RIGHT) {
		right_release(gwin, gx, gy, can_act, now);
	} else if (event.button.button == SDL_BUTTON_LEFT) {
		left_release(gwin, event, gx, gy, can_act, now);
	}
	// Must come after left_release, which reads the flags to end the drag and to tell a click from
	// a move.
	clear_drag_flags();
}

void mouse_wheel(Game_window& gwin, const SDL_Event& event) {
	const Pointer_cursor* p = pointer();
	// The pointer's own position is already in game coordinates, as move_pointer_to sets it, so
	// nothing has to be converted here.
	const int px = p != nullptr ? p->get_x() : 0;
	const int py = p != nullptr ? p->get_y() : 0;
	Gump_handler* gumps = gwin.get_gump_handler();
	if (gumps != nullptr && gumps->mouse_wheel(event.wheel.y, px, py)) {
		return;
	}
	// A wheel turn that no gump took scrolls the map, but only with cheats on and the option set.
	// Alt turns the vertical wheel into sideways scrolling; a sideways wheel needs no Alt, and one
	// event can scroll on both axes.
	if (!cheat.enabled || !gwin.get_scroll_with_mouse()) {
		return;
	}
	const bool alt = (mods() & alt_mods) != 0;
	if (event.wheel.y > 0) {
		run_key_action(alt ? "SCROLL_LEFT" : "SCROLL_UP");
	} else if (event.wheel.y < 0) {
		run_key_action(alt ? "SCROLL_RIGHT" : "SCROLL_DOWN");
	}
	if (event.wheel.x > 0) {
		run_key_action("SCROLL_RIGHT");
	} else if (event.wheel.x < 0) {
		run_key_action("SCROLL_LEFT");
	}
}

void event_handler_finger_motion(Game_window& gwin, const SDL_Event& event) {
	Event_handler_state& s = event_handler_state();
	if (!cheat.enabled || !gwin.get_scroll_with_mouse()) {
		return;
	}
	// touch_finger_count is a function pointer that may be null; that counts as no fingers, so
	// nothing scrolls. At least two fingers are needed, and each event scrolls one step per axis,
	// by the sign of the movement and not its size.
	const int count = touch_finger_count != nullptr ? touch_finger_count(event.tfinger.touchID) : 0;
	s.finger_count = count;
	if (count <= 1) {
		return;
	}
	if (event.tfinger.dy < 0) {
		run_key_action("SCROLL_UP");
	} else if (event.tfinger.dy > 0) {
		run_key_action("SCROLL_DOWN");
	}
	if (event.tfinger.dx > 0) {
		run_key_action("SCROLL_RIGHT");
	} else if (event.tfinger.dx < 0) {
		run_key_action("SCROLL_LEFT");
	}
}

void stick_motion(Game_window& gwin, const SDL_Event& event, bool avatar_cannot_move, bool can_act) {
	Event_handler_state& s = event_handler_state();
	if (event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTX && event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTY) {
		return;
	}
	// SDL axis values run from -32768 to 32767, so the lowest one divides to just under -1 and
	// needs the clamp.
	const float value = std::clamp(event.gaxis.value / 32767.0f, -1.0f, 1.0f);
	(event.gaxis.axis == SDL_GAMEPAD_AXIS_LEFTX ? s.stick_x : s.stick_y) = value;
	if (!can_act || avatar_cannot_move || !is_playing_controller(event.gaxis.which) || !gwin.player_has_control()) {
		return;
	}
	// A stick at x 0.2 and y 0.6 counts as x 0 and y 0.6, which makes a straight walk down.
	const float x = std::fabs(s.stick_x) < stick_dead_zone ? 0.0f : s.stick_x;
	const float y = std::fabs(s.stick_y) < stick_dead_zone ? 0.0f : s.stick_y;
	Main_loop_state::Stick_walk& stick = main_loop_state().stick_walk;
	if (x == 0 && y == 0) {
		stick.speed_divisor = 100;
		// A target of 0, 0 stands for no stick walk. The player is stopped once, when the stick
		// comes to rest; further small movements in the dead zone find 0, 0 and do not stop a walk
		// begun with the mouse.
		if (stick.x != 0 || stick.y != 0) {
			gwin.stop_player_actor();
			stick.x = 0;
			stick.y = 0;
		}
		return;
	}
	const float deflection = std::sqrt(x * x + y * y);
	// Further deflection gives a larger divisor: 0.3 gives 100, 0.6 gives 200 and 0.9 gives 400.
	stick.speed_divisor = deflection < 0.45f ? 100 : deflection < 0.7f ? 200 : 400;
	const bool was_clear = stick.x == 0 && stick.y == 0;
	// The target lies around the screen centre. In a game 320 wide, x 0.6 gives 160 + 30 = 190.
	stick.x = gwin.get_game_width() / 2 + static_cast<int>(std::lround(stick_reach * x));
	stick.y = gwin.get_game_height() / 2 + static_cast<int>(std::lround(stick_reach * y));
	// The start time is set only when a walk begins; turning the stick during it moves the target
	// and leaves the time alone.
	if (was_clear) {
		stick.start = event_handler_now_ticks();
	}
}

// ---- Drops from the map editor ----

// Drops change the world only in map-edit mode, which they switch on when
// cheats allow it; false (with a line) when the mode stays off.
bool drop_edit_mode() {
	if (!cheat.map_edit_mode) {
		cheat.launch_map_editor();
	}
	if (!cheat.map_edit_mode) {
		std::cout << "(ORVAN) The drop is ignored: map editing is off." << std::endl;
		return false;
	}
	return true;
}

int wrap_tile(int t) {
	// The remainder in C++ takes the sign of the dividend, so one % is not enough: -5 stays -5,
	// then 3072 is added to give 3067. The last % brings values that were not negative back into
	// range, so 3072 becomes 0.
	return ((t % event_handler_world_tiles) + event_handler_world_tiles) % event_handler_world_tiles;
}

// Frames count from 0, so the frame must be below the count. Negative numbers, which the drop
// handler uses for "not given", are refused before a ShapeID is made from them.
bool shape_exists(int shape, int frame) {
	if (shape < 0 || frame < 0) {
		return false;
	}
	return frame < ShapeID(shape, 0).count_frames();
}

void drop_npc(Game_window& gwin, int number, int wx, int wy, int gx, int gy) {
	if (!drop_edit_mode()) {
		return;
	}
	Actor* npc = gwin.npc_by_number(number);
	if (npc == nullptr) {
		std::cout << "(ORVAN) There is no NPC " << number << "." << std::endl;
		return;
	}
	std::cout << "Last drag pos: (" << wx << ", " << wy << ")" << std::endl;
	std::cout << "Set npc (" << number << ")" << std::endl;
	// The NPC moves from where it is only when the drop finds it a place:
	// a drop that fails leaves it in the world.
	if (npc->get_chunk() == nullptr) {
		npc->clear_flag(4);
	}
	// Only a result of 1 counts as placed, and only then is the NPC marked as used.
	if (gwin.drop_object_on_map(npc, gx, gy, npc->get_lift()) == 1) {
		npc->set_unused(false);
	}
	gwin.paint_all();
}

void drop_combo(Game_window& gwin, const std::vector<Drag_combo_element>& members, int gx, int gy) {
	if (!drop_edit_mode()) {
		return;
	}
	cheat.clear_selected();
	// The tile on the screen plus the scroll position gives the world tile, wrapped at the world's
	// edge: screen tile 20 at scroll 3060 makes 3080, which is tile 8.
	const int base_x = wrap_tile(combo_drop_tile(gx) + gwin.get_scrolltx());
	const int base_y = wrap_tile(combo_drop_tile(gy) + gwin.get_scrollty());
	World_map* map = gwin.get_map();
	for (const Drag_combo_element& e : members) {
		// An unknown member is reported and skipped; the rest of the combo is still placed.
		if (!shape_exists(e.shape, e.frame)) {
			std::cout << "(ORVAN) The game has no shape " << e.shape << ", frame " << e.frame << "." << std::endl;
			continue;
		}
		// The offsets come from the editor's drop text: each is wrapped (and
		// the lift offset cut to the world's lifts) before it is added.
		const int tx = wrap_tile(base_x + wrap_tile(e.tx));
		const int ty = wrap_tile(base_y + wrap_tile(e.ty));
		// With the skip lift at 0, members are written into the chunk's terrain as flats instead
		// of becoming objects. World tile 35 is chunk 2, place 3 within it.
		if (gwin.get_skip_lift() == 0) {
			if (map == nullptr) {
				continue;
			}
			World_chunk* chunk = map->get_chunk(tx / 16, ty / 16);
			if (Chunk_flats* flats = chunk->get_terrain()) {
				flats->set_flat(tx % 16, ty % 16, ShapeID(e.shape, e.frame));
				World_map::set_patterns_modified();
			}
			map->set_map_modified();
		} else {
			// A new object on the member's tile, selected with the others.
			bool movable = false;
			if (Game_object_shared made = editor_create_object(e.shape, e.frame, movable)) {
				// Both parts are cut before they are added, so the sum cannot overflow, and the
				// sum is cut again: 250 + 10 gives 255, and 3 - 10 gives 0.
				const int lift = std::clamp(cheat.edit_lift, 0, 255) + std::clamp(e.tz, -255, 255);
				made->move(tx, ty, std::clamp(lift, 0, 255));
				cheat.append_selected(made.get());
			}
		}
	}
	gwin.set_all_dirty();
}

void map_editor_drop(Game_window& gwin, const SDL_Event& event) {
	// A std::string must not be built from a null pointer; a drop without data becomes an empty
	// text.
	const std::string data = event.drop.data != nullptr ? event.drop.data : "";
	const char* kind = event.type == SDL_EVENT_DROP_TEXT ? "TEXT" : "FILE";
	const int wx = static_cast<int>(event.drop.x);
	const int wy = static_cast<int>(event.drop.y);
	int gx = 0;
	int gy = 0;
	// Both kinds of coordinates are needed: shapes and chunks are placed by the window point, NPCs
	// and combos by the game point.
	window_point_to_game(event.drop.x, event.drop.y, gx, gy);
	Editor_drag& d = editor_drag();
	if (is_shape_drag_uri(data)) {
		int file = -1;
		int shape = -1;
		int frame = -1;
		parse_shape_drag_uri(data, file, shape, frame);
		std::cout << "(ORVAN) SDL_EVENT_DROP_" << kind << " Event, Shape: file = " << file << ", shape = " << shape
		          << ", frame = " << frame << ", at x = " << wx << ", y = " << wy << std::endl;
		// Shapes of other files are logged but not placed. The shape is looked up before
		// drop_edit_mode, so a drop the game cannot use does not switch map editing on.
		if (shape >= 0 && file == shape_file_shapes) {
			if (!shape_exists(shape, frame)) {
				std::cout << "(ORVAN) The game has no shape " << shape << ", frame " << frame << "." << std::endl;
			} else if (drop_edit_mode()) {
				editor_drop_shape(shape, frame, wx, wy);
			}
		}
		// Setting the drag's numbers to -1 ends it for editor_drag_preview, which then erases the
		// last preview. The chunk and combo branches do the same with theirs.
		d.shape = d.frame = d.file = -1;
	} else if (is_chunk_drag_uri(data)) {
		int number = -1;
		parse_chunk_drag_uri(data, number);
		std::cout << "(ORVAN) SDL_EVENT_DROP_" << kind << " Event, Chunk: num = " << number << ", at x = " << wx
		          << ", y = " << wy << std::endl;
		if (number >= 0 && drop_edit_mode()) {
			set_chunk_at_point(number, wx, wy);
		}
		d.chunk = -1;
	} else if (is_npc_drag_uri(data)) {
		int number = -1;
		parse_npc_drag_uri(data, number);
		std::cout << "(ORVAN) SDL_EVENT_DROP_" << kind << " Event, Npc: num = " << number << ", at x = " << wx
		          << ", y = " << wy << std::endl;
		if (number >= 0) {
			drop_npc(gwin, number, wx, wy, gx, gy);
		}
	} else if (is_combo_drag_uri(data)) {
		int xtiles = 0;
		int ytiles = 0;
		int right = 0;
		int below = 0;
		int count = -1;
		std::vector<Drag_combo_element> members;
		parse_combo_drag_uri(data, xtiles, ytiles, right, below, count, members);
		std::cout << "(ORVAN) SDL_EVENT_DROP_" << kind << " Event, Combo: xtiles = " << xtiles
		          << ", ytiles = " << ytiles << ", tiles_right = " << right << ", tiles_below = " << below
		          << ", count = " << count << ", at x = " << wx << ", y = " << wy << std::endl;
		// A combo is placed only when the text gave both a count and at least one member.
		if (count >= 0 && !members.empty()) {
			drop_combo(gwin, members, gx, gy);
		}
		d.combo_xtiles = d.combo_ytiles = d.combo_right = d.combo_below = -1;
	}
}

void editor_drag_preview(Game_window& gwin, const SDL_Event& event) {
	if (event.type == SDL_EVENT_DROP_COMPLETE || event.type == SDL_EVENT_DROP_POSITION) {
		Image_window8* win = gwin.get_win();
		if (win != nullptr && win->get_window() != nullptr) {
			SDL_RaiseWindow(win->get_window());
		}
	}
	// A completed drop carries no point to preview, so -1, -1 stands for none; the chunk branch
	// below erases its outline on seeing it.
	int x = -1;
	int y = -1;
	if (event.type != SDL_EVENT_DROP_COMPLETE) {
		x = static_cast<int>(event.drop.x);
		y = static_cast<int>(event.drop.y);
	}
	Editor_drag& d = editor_drag();
	if (d.shape < 0 && d.combo_xtiles < 0 && d.chunk < 0) {
		// The drop ended the drag: its last preview goes.
		editor_erase_preview();
	} else if (d.shape >= 0) {
		if (d.file == shape_file_shapes) {
			editor_paint_shape_preview(d.shape, d.frame, x, y, d.last_x, d.last_y);
		}
	} else if (d.combo_xtiles >= 0) {
		editor_paint_combo_preview(x, y, d.last_x, d.last_y);
		present_if_pending();
	} else if (d.chunk >= 0 && x < 0) {
		editor_erase_preview();
	} else if (d.chunk >= 0) {
		int gx = 0;
		int gy = 0;
		window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
		// The outline sits on the chunk grid of the current scroll position.
		const int ox = ((gx / 8 + gwin.get_scrolltx()) / 16 * 16 - gwin.get_scrolltx()) * 8;
		// With scroll 10 and gy 100: 100 / 8 is tile 12, plus 10 is 22, cut to the chunk start 16,
		// minus 10 is 6, times 8 puts the edge at 48. The box is 128 wide because a chunk is 16
		// tiles of 8 pixels.
		const int oy = ((gy / 8 + gwin.get_scrollty()) / 16 * 16 - gwin.get_scrollty()) * 8;
		editor_paint_box_preview(ox, oy, 128, 128);
		if (gwin.was_painted()) {
			present_whole_window();
		}
	}
	// Kept for the next drag event, whose preview is given this as its previous point.
	d.last_x = x;
	d.last_y = y;
}
} // namespace

Event_handler_state& event_handler_state() {
	// Built on the first call and kept until the program ends, so references to it held by the
	// helpers stay valid between events.
	static Event_handler_state state;
	return state;
}

void handle_sdl_event(const SDL_Event& polled) {
	// A working copy, so the caller's event stays as it was polled whatever the handlers do with
	// this one.
	SDL_Event event = polled;
	// Runs ahead of the handlers that may return, so it sees each event, including those that
	// others take.
	note_lone_ctrl(event, event_handler_now_ticks());
	if (controller_handle_event(event)) {
		return;
	}
	if ((event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) && party_order_mode_on() &&
	    party_order_key(static_cast<int>(event.key.key), event.type == SDL_EVENT_KEY_DOWN)) {
		return;
	}
	if (handle_hotkeys(event)) {
		return;
	}
	if (friend_session().connected() && chat_handle_event(event)) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	// Both answers are taken once, before the event acts, and handed to the helpers. Without a
	// game window both are false.
	const bool avatar_cannot_move = gwin != nullptr && gwin->main_actor_cannot_move();
	const bool can_act = gwin != nullptr && gwin->controlled_actor_can_act();
	Event_handler_state& s = event_handler_state();
	switch (event.type) {
	case SDL_EVENT_QUIT:
	case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
		// A quit from outside (the system's end signal, an installer that
		// must replace the program) and the player closing the window are
		// both asked first, as by the quit key: play not saved is never
		// thrown away unasked.
		if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
			gwin->get_gump_handler()->okay_to_quit();
		} else {
			// Without a window or its gumps there is nothing to ask with, so the quit is set
			// directly.
			quit_state = 1;
		}
		return;
	case SDL_EVENT_WINDOW_MOUSE_ENTER:
		if (gwin != nullptr) {
			int gx = 0;
			int gy = 0;
			window_point_to_game(input_state().pointer_x, input_state().pointer_y, gx, gy);
			move_pointer_to(gx, gy);
			gwin->set_painted();
		}
		return;
	case SDL_EVENT_WINDOW_FOCUS_GAINED:
		// A game in a session is left alone if it is running; one that is not running is resumed
		// like a game played alone.
		if (gwin != nullptr && !(friend_session().get_role() != 0 && gwin->is_running())) {
			gwin->resume_game();
		}
		return;
	// Only a game outside a session (role 0) pauses when the window loses focus.
	case SDL_EVENT_WINDOW_FOCUS_LOST:
		if (gwin != nullptr && friend_session().get_role() == 0) {
			gwin->pause_game();
		}
		return;
	case SDL_EVENT_KEY_DOWN:
	case SDL_EVENT_KEY_UP:
		handle_key(gwin, event);
		return;
	case SDL_EVENT_TEXT_INPUT:
		// The gump that takes keyboard text types what text input gives
		// (the notebook started it); with text input on, its key presses
		// no longer type their characters.
		if (gwin != nullptr && gwin->get_gump_handler() != nullptr && !event_handler_drag_in_progress()) {
			gwin->get_gump_handler()->forward_event(event);
		}
		return;
	default:
		break;
	}
	// The helpers below take the window by reference, so events that come before it exists end
	// here.
	if (gwin == nullptr) {
		return;
	}
	switch (event.type) {
	case SDL_EVENT_MOUSE_MOTION:
		mouse_motion(*gwin, event, can_act);
		break;
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
		mouse_press(*gwin, event, avatar_cannot_move, can_act);
		break;
	case SDL_EVENT_MOUSE_BUTTON_UP:
		mouse_release(*gwin, event, avatar_cannot_move, can_act);
		break;
	case SDL_EVENT_MOUSE_WHEEL:
		mouse_wheel(*gwin, event);
		break;
	case SDL_EVENT_GAMEPAD_AXIS_MOTION:
		stick_motion(*gwin, event, avatar_cannot_move, can_act);
		break;
	case SDL_EVENT_FINGER_DOWN:
		// SDL gives this id to touches it makes from a mouse, so only a real finger turns touch
		// on. The next motion of a real mouse turns it off again in mouse_motion.
		if (event.tfinger.touchID != SDL_MOUSE_TOUCHID && !s.touch_in_use) {
			s.touch_in_use = true;
			gwin->set_painted();
		}
		break;
	case SDL_EVENT_FINGER_MOTION:
		event_handler_finger_motion(*gwin, event);
		break;
	case SDL_EVENT_DROP_FILE:
	case SDL_EVENT_DROP_TEXT:
		map_editor_drop(*gwin, event);
		break;
	case SDL_EVENT_DROP_BEGIN:
	case SDL_EVENT_DROP_COMPLETE:
	case SDL_EVENT_DROP_POSITION:
		editor_drag_preview(*gwin, event);
		break;
	default:
		// This event's number is known only at run time, so it cannot be a case label; a negative
		// one means there is none to compare.
		if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::event_type >= 0 &&
		    event.type == static_cast<uint32_t>(ShortcutBar_gump::event_type)) {
			// A drag that has moved is not treated as a press on the bar, so its timer event is
			// dropped. The flags are cleared either way, which ends the press as far as later
			// motions are concerned.
			if (!s.drag_started) {
				ShortcutBar_gump::self->handle_timer_event(event);
			}
			s.drag_active = false;
			s.drag_started = false;
		}
		break;
	}
}
