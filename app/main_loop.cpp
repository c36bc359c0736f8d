/*
 * Runs one pass of the game's main loop and keeps the smooth scrolling that such a pass can paint.
 * A pass serves the Friend Mode session and the editor link first, then input, timed events,
 * walking, gliding, painting and the interface overlays, and puts the result on screen last. What
 * must survive from one pass to the next lives in the single Main_loop_state. A full pass polls
 * events and steers, while a reduced one, run for a modal loop, skips both but still paints. The
 * order matters: several steps read what an earlier step, or the previous pass, left in the state.
 */
#include "app/main_loop.h"

#include "actors/actor.h"
#include "app/drag_state.h"
#include "app/event_handler.h"
#include "app/friend_duties.h"
#include "app/input_state.h"
#include "app/key_actions.h"
#include "app/pointer_cursor.h"
#include "app/program_init.h"
#include "app/quit_request.h"
#include "app/run_program.h"
#include "app/screen_points.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "imagewin/image_window8.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "app/text_helpers.h"
#include "input/action_menus.h"
#include "input/conversation_hooks.h"
#include "input/coop_panel.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/party_order.h"
#include "input/ring_menu.h"
#include "objs/barge_object.h"
#include "schedules/combat_pause.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "tools/editor_server.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

uint32_t main_loop_ticks = 0;

namespace {
constexpr uint32_t poll_interval = 10;
// Only a limit for the log line: a longer gap between two pass starts is reported, and the pass
// then goes on as usual.
constexpr uint32_t overrun_limit = 750;
constexpr uint32_t speed_cursor_interval = 100;
constexpr int idle_stand_ms = 2000;
constexpr uint32_t companion_hint_interval = 3000;
constexpr int leash_message = 5916;
constexpr int controller_page_message = 6181;
// Distance from the centre of the game view to the point the keys walk toward. D and W held
// together aim at the centre plus 50 across and minus 50 down.
constexpr int walk_key_reach = 50;
// Shift, Ctrl, Alt and GUI on either side: a held one leaves W, A, S and D
// to the key bindings.
constexpr uint16_t walk_blocking_mods = 0xFC3;

uint32_t clock_now() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

bool drag_in_progress() {
	return Drag_state::active() != nullptr;
}

// True only while a barge is moving, so a caller that gets true may use get_moving_barge() without
// a null check.
bool avatar_on_moving_barge(const Game_window& gwin) {
	const Barge_object* barge = gwin.get_moving_barge();
	return barge != nullptr && gwin.get_main_actor() != nullptr && barge->has_object(gwin.get_main_actor());
}

// The Avatar and the party pile up idle time while nobody steers; a
// follower idle for two seconds stops its walking pose.
void advance_idle_time(Game_window& gwin, uint32_t now) {
	Main_loop_state& s = main_loop_state();
	const uint32_t elapsed = now - s.idle_ticks;
	if (elapsed == 0) {
		return;
	}
	const auto idle = [elapsed](Actor* actor) {
		if (actor == nullptr) {
			return;
		}
		// Added in 64 bits and capped at INT32_MAX, so a long idle spell cannot turn the stored
		// time negative.
		const auto total = static_cast<int64_t>(actor->get_rest_time()) + elapsed;
		actor->set_rest_time(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
		if (total > idle_stand_ms) {
			actor->stand_if_following();
		}
	};
	idle(gwin.get_main_actor());
	for (const int number : gwin.get_party_roster()) {
		idle(gwin.npc_by_number(number));
	}
	s.idle_ticks = now;
}

void mouse_steering(Game_window& gwin, bool full, uint32_t now) {
	// Without control, or during a step whose tile delta is not 1, the pass neither steers by
	// mouse nor adds idle time.
	if ((gwin.player_is_moving() && gwin.get_step_tile_delta() != 1) || !gwin.player_has_control()) {
		return;
	}
	Main_loop_state& s = main_loop_state();
	const bool right_held = (input_state().buttons & SDL_BUTTON_RMASK) != 0;
	// movement_keys runs after this in a pass, so these are the directions of the previous pass.
	// Walking by keys therefore takes precedence over a held right button.
	const bool keys_walked = s.walk_key_dx != 0 || s.walk_key_dy != 0;
	if (full && right_held && !right_press_on_gump && !keys_walked) {
		if (const Pointer_cursor* pointer = Pointer_cursor::current()) {
			gwin.walk_player_actor_toward(pointer->get_x(), pointer->get_y(), pointer->get_walking_delay());
		}
		// Returns even when there is no pointer: holding the right button to steer never counts as
		// idling.
		return;
	}
	advance_idle_time(gwin, now);
}

void movement_keys(Game_window& gwin) {
	Main_loop_state& s = main_loop_state();
	const Input_state& in = input_state();
	const Gump_handler* gumps = gwin.get_gump_handler();
	const bool keyboard_taken = chat_line_active() || (gumps != nullptr && gumps->get_focus_gump() != nullptr);
	int dx = 0;
	int dy = 0;
	// An open chat line, a focused gump, a blocking modifier, a halted game or a drag leaves both
	// directions at 0, which the code below treats just like letting go of the keys.
	if (!keyboard_taken && (in.modifiers & walk_blocking_mods) == 0 && gwin.is_running() && !drag_in_progress()) {
		// Opposite keys cancel out: A and D held together give 0.
		dx = (in.key_held(SDL_SCANCODE_D) ? 1 : 0) - (in.key_held(SDL_SCANCODE_A) ? 1 : 0);
		dy = (in.key_held(SDL_SCANCODE_S) ? 1 : 0) - (in.key_held(SDL_SCANCODE_W) ? 1 : 0);
	}
	if ((dx != 0 || dy != 0) && gwin.player_has_control()) {
		// Only the pass in which the walk begins does this; while a key stays down, the stored
		// direction is no longer 0, 0.
		if (s.walk_key_dx == 0 && s.walk_key_dy == 0) {
			attack_keyboard_target();
		}
		const int cx = gwin.get_game_width() / 2;
		const int cy = gwin.get_game_height() / 2;
		gwin.walk_player_actor_toward(cx + walk_key_reach * dx, cy + walk_key_reach * dy, walk_key_delay());
	} else if (dx == 0 && dy == 0 && (s.walk_key_dx != 0 || s.walk_key_dy != 0) &&
	           gwin.get_moving_barge() == nullptr) {
		// Runs once on release, since the stored direction becomes 0, 0 below. A moving barge is
		// left to travel on.
		gwin.stop_player_actor();
	}
	s.walk_key_dx = dx;
	s.walk_key_dy = dy;
}

void stick_walking(Game_window& gwin, uint32_t now) {
	Main_loop_state::Stick_walk& stick = main_loop_state().stick_walk;
	if (stick.x == 0 && stick.y == 0) {
		return;
	}
	// Letting go of the stick stops the actor once and clears the target point, so later passes
	// leave at the check above.
	if (left_stick_centered()) {
		gwin.stop_player_actor();
		stick.x = 0;
		stick.y = 0;
		return;
	}
	int delay = walk_key_delay();
	// For the first 200 ms the plain key delay holds. After that the divisor can only slow the
	// walk: with a standard delay of 100, a divisor of 50 gives 400 and one of 200 gives 100. The
	// test for a positive divisor also prevents a division by zero.
	if (now - stick.start >= 200 && stick.speed_divisor > 0) {
		delay = std::max(delay, gwin.get_std_delay() * 200 / stick.speed_divisor);
	}
	gwin.walk_player_actor_toward(stick.x, stick.y, delay);
}

void update_open_gumps(Game_window& gwin) {
	if (Gump_handler* gumps = gwin.get_gump_handler()) {
		gumps->update_gumps();
	}
}

// The gump whose pages the controller's shoulder buttons turn: the first
// open gump, when it is the notebook, or a spellbook while the Avatar is
// the steered actor.
const Gump* paged_gump(Game_window& gwin) {
	const Gump_handler* gumps = gwin.get_gump_handler();
	if (gumps == nullptr || gumps->get_open_gumps().empty()) {
		return nullptr;
	}
	const Gump* first = gumps->get_open_gumps().front().get();
	if (first == nullptr) {
		return nullptr;
	}
	if (first == Notebook_gump::get_instance()) {
		return first;
	}
	// No controlled actor means that the Avatar is steered.
	const Actor* steered = gwin.get_controlled_actor();
	const bool avatar_steered = steered == nullptr || steered == gwin.get_main_actor();
	return avatar_steered && dynamic_cast<const Spellbook_gump*>(first) != nullptr ? first : nullptr;
}

void update_controller_page_prompt(Game_window& gwin) {
	const Gump* gump = controller_in_use() ? paged_gump(gwin) : nullptr;
	if (gump == nullptr) {
		show_controller_prompt("", 0, 0);
		return;
	}
	const Gump::Rect r = gump->get_rect();
	// Centred under the gump with a gap of 8: a gump at 100, 20 sized 80 by 60 gives 140, 88. The
	// point is then converted to screen coordinates in place, if there is a window.
	int x = r.x + r.w / 2;
	int y = r.y + r.h + 8;
	if (Image_window8* win = gwin.get_win()) {
		win->game_to_screen(x, y, false, x, y);
	}
	show_controller_prompt(format_message_args(controller_page_message + 1024,
	                                           {gamepad_button_label(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER),
	                                            gamepad_button_label(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER)}),
	                       x, y);
}

void paint_dirty_area(Game_window& gwin) {
	// Must come before the dirty rectangle is read, so that a change of daylight repaints the
	// whole view in this same pass.
	if (Relight::daylight_changed(&gwin)) {
		gwin.set_all_dirty();
	}
	const Game_window::Rect& dirty = gwin.get_dirty();
	if (dirty.w > 0 && dirty.h > 0) {
		gwin.paint_dirty();
	}
	Main_loop_state::Scroll_glide& glide = main_loop_state().pass_scroll_glide;
	// Forgets the glide's position, so the next pass_scroll_glide_step takes the scroll position
	// it finds as a new one and starts afresh.
	glide.last_x = -1;
	glide.last_y = -1;
}

void world_upkeep(Game_window& gwin, uint32_t now) {
	Main_loop_state& s = main_loop_state();
	// A guest does none of this upkeep.
	if (is_friend_guest()) {
		return;
	}
	idle_npc_behaviour();
	ambient_party_remark();
	place_recovered_ammo();
	settle_released_companion();
	Actor* companion = controlled_companion();
	companion_leash_check(companion);
	// Read and cleared in every pass, after the leash check that precedes it. A refusal that falls
	// within three seconds of the last hint is thus dropped, not shown late.
	const bool refused = gwin.was_leash_refused();
	gwin.set_leash_refused(false);
	if (companion != nullptr && refused && now - s.companion_hint_ticks > companion_hint_interval) {
		if (Effect_list* effects = gwin.get_effects()) {
			effects->replace_text(Message_table::message_text(leash_message), companion);
		}
		s.companion_hint_ticks = now;
	}
}
} // namespace

Main_loop_state& main_loop_state() {
	static Main_loop_state state;
	return state;
}

int glide_fraction(uint32_t now, uint32_t start, int duration) {
	if (duration <= 0) {
		return 65536;
	}
	const uint64_t elapsed = now - start;
	// Example: 50 ms into a glide of 200 ms gives 50 * 65536 / 200 = 16384, a quarter of the way.
	return static_cast<int>(std::min<uint64_t>(elapsed * 65536 / static_cast<uint64_t>(duration), 65536));
}

bool pass_scroll_glide_step(uint32_t now) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	Main_loop_state::Scroll_glide& g = main_loop_state().pass_scroll_glide;
	const int percent = gwin->get_smooth_scrolling();
	if (percent == 0) {
		return false;
	}
	const int std_delay = gwin->get_std_delay();
	const Actor* camera = gwin->get_camera_actor() != nullptr ? gwin->get_camera_actor() : gwin->get_main_actor();
	Barge_object* barge = gwin->get_moving_barge();
	// True when the camera actor's frame time is at least one and a half times the standard delay:
	// at a delay of 100, from 150 up. The glide is then painted at its end position at once. A
	// moving barge rules this out.
	const bool snap = barge == nullptr && camera != nullptr && std_delay * 3 <= camera->get_frame_time() * 2;
	// The view has moved since the last step, so a new glide starts from here. Its time is the
	// given percentage of the step time: 100 ms at 50 percent gives 50 ms. With a step time of 0
	// the former duration stays in force.
	if (gwin->get_scrolltx() != g.last_x || gwin->get_scrollty() != g.last_y) {
		gwin->remember_scroll_position();
		g.start = now;
		g.shortened = false;
		const int step_time = avatar_on_moving_barge(*gwin) ? barge->get_step_delay()
		                      : camera != nullptr           ? camera->get_frame_time()
		                                                    : 0;
		if (step_time > 0) {
			g.duration = step_time * percent / 100;
		}
		g.last_x = gwin->get_scrolltx();
		g.last_y = gwin->get_scrollty();
	}
	// No usable duration yet: fall back on the standard delay. If that also comes to 0, the caller
	// paints normally.
	if (g.duration < 1) {
		g.duration = percent * std_delay / 100;
		if (g.duration == 0) {
			return false;
		}
	} else if (!g.shortened && !gwin->player_is_moving()) {
		// Tried once per glide, when the player has stopped moving. The start is shifted so that
		// the fraction reached stays the same and the picture does not jump: 100 ms into a 200 ms
		// glide cut to 100 ms, the start becomes now minus 50, still one half.
		const int d = percent * std_delay / 100;
		if (percent * std_delay >= 100 && d < g.duration) {
			const int64_t progress = glide_fraction(now, g.start, g.duration);
			g.start = now - static_cast<uint32_t>(progress * d / 65536);
			g.duration = d;
		}
		g.shortened = true;
	}
	// Unsigned: a glide whose start lies ahead (a clock set back) is over.
	if (now - g.start >= 2 * static_cast<uint32_t>(g.duration)) {
		return false;
	}
	// Between one and two durations the fraction stays at 65536, so the end position goes on being
	// painted until the check above ends the glide.
	gwin->glide_scroll_step(snap ? 65536 : glide_fraction(now, g.start, g.duration));
	return true;
}

void main_loop_pass(bool full) {
	Main_loop_state& s = main_loop_state();
	Game_window* gwin = Game_window::get_instance();
	uint32_t now = clock_now();
	if (!s.started) {
		s.started = true;
		s.last_pass_ticks = now;
		// Idle time counts from the first pass, not from the clock's start.
		s.idle_ticks = now;
	}
	const uint32_t waited = now - s.last_pass_ticks;
	if (waited > overrun_limit) {
		std::cout << "Friend Mode: main loop waited " << waited << " ms"
		          << (gwin != nullptr && gwin->in_combat() ? " (in combat)" : "") << std::endl;
	}
	s.last_pass_ticks = now;

	friend_session().poll();
	relay_player_states(false);
	update_chat();
	process_answer_choices();
	// Hosting wins over a join address when both are set.
	if (hosting_wanted()) {
		run_host_duties(full);
	} else if (!friend_join_address().empty()) {
		run_guest_duties(full);
	}
	if (controller_tick_hook != nullptr) {
		controller_tick_hook();
	}
	editor_server_poll();

	s.pointer_changed = false;
	// Read again because the session work above may have taken time; the pacing below needs the
	// present moment.
	now = clock_now();
	if (full) {
		// A pass that comes too early has served the session and the editor but does nothing else.
		// Last poll at 1000 and now 1004: it sleeps 6 ms and returns.
		if (now - s.last_poll_ticks < poll_interval) {
			Ticks::sleep_ms(s.last_poll_ticks + poll_interval - now);
			return;
		}
		s.last_poll_ticks = now;
		// The system's end signal, or a quit a scene or menu saw.
		if (quit_requested()) {
			quit_state = 1;
		}
		SDL_Event event;
		// An event that sets quit_state ends the polling at once; events behind it stay in the
		// queue.
		while (quit_state == 0 && SDL_PollEvent(&event)) {
			note_input_event(event);
			handle_sdl_event(event);
		}
	} else {
		// A full pass that follows a modal loop therefore keeps its distance from the last reduced
		// pass too.
		s.last_poll_ticks = now;
	}
	main_loop_ticks = now;
	if (gwin == nullptr) {
		// Without a game to play there is nothing to run: the program ends
		// in order.
		if (full) {
			quit_state = 1;
		}
		return;
	}

	if (gwin->is_running() && !drag_in_progress()) {
		gwin->get_tqueue()->activate(Ticks::now_ms());
	}
	// Before any steering, since the walking code below asks whether the player has control.
	gwin->drop_control_if_disabled();
	mouse_steering(*gwin, full, now);
	if (full && wasd_movement_flag) {
		movement_keys(*gwin);
	}
	gwin->update_guest_doors();
	update_keyboard_target();
	update_container_target();
	Main_loop_state::Pending_names& names = s.pending_item_names;
	// The signed difference keeps the comparison right across the wrap of the 32-bit clock. Names
	// due at 5000 appear from 5001 on.
	if (names.pending && static_cast<int32_t>(now - names.due) > 0) {
		names.pending = false;
		gwin->show_item_names_at(names.x, names.y, false);
	}
	update_gump_close_hint();
	if (full) {
		poll_controller();
	}
	update_controller_hints();
	if (full) {
		stick_walking(*gwin, now);
	}
	if (Game_clock* clock = gwin->get_clock()) {
		clock->fade_palette_step();
	}
	gwin->update_gliding_actors();

	bool glided = false;
	// At most one of the two glides runs in a pass, and a reduced pass runs neither. With smooth
	// walking the glide comes before the gumps are updated, otherwise after.
	if (!full) {
		if (!gwin->main_actor_cannot_move()) {
			update_open_gumps(*gwin);
		}
	} else if (gwin->is_smooth_walking() && !avatar_on_moving_barge(*gwin)) {
		glided = gwin->update_scroll_glide();
		if (!gwin->main_actor_cannot_move()) {
			update_open_gumps(*gwin);
		}
	} else {
		if (!gwin->main_actor_cannot_move()) {
			update_open_gumps(*gwin);
		}
		glided = pass_scroll_glide_step(now);
	}
	// A glide frame takes the place of the normal painting in its pass.
	if (!glided) {
		paint_dirty_area(*gwin);
	}

	Pointer_cursor* pointer = Pointer_cursor::current();
	if (full && now - s.speed_cursor_ticks > speed_cursor_interval && !drag_in_progress()) {
		s.speed_cursor_ticks = now;
		if (pointer != nullptr) {
			pointer->set_speed_cursor();
		}
		s.pointer_changed = true;
	}
	if (pointer != nullptr) {
		pointer->show();
	}
	gwin->cycle_palette_colours();
	update_frame_overlays();
	// Combat does not stay paused while this program has a role in a session.
	if (combat_paused && friend_session().get_role() != 0) {
		resume_combat_if_paused();
	}
	update_skill_bar();
	companion_fight_update();
	update_portrait_hint();
	world_upkeep(*gwin, now);
	make_target_arrow_cursor();
	paint_action_menu();
	run_list_menu();
	paint_coop_status_panel();
	paint_target_hint(true);
	update_chat_line();
	paint_players_overlay();
	update_controller_page_prompt(*gwin);
	// Closed before its update below, so a hold that begins while the menu is open ends it in the
	// same pass.
	if (ring_menu_open() && (gwin->usecode_hold() || gwin->session_hold())) {
		cancel_ring_menu();
	}
	{
		int cx = gwin->get_game_width() / 2;
		int cy = gwin->get_game_height() / 2;
		if (Image_window8* win = gwin->get_win()) {
			win->game_to_screen(cx, cy, false, cx, cy);
		}
		update_ring_menu(cx, cy);
	}

	// If nothing was painted but the pointer changed, only its rectangle is presented, one pixel
	// wider on each side: x 100, hot spot 4 and width 16 give 95 with width 18.
	if (gwin->was_painted()) {
		gwin->show_if_painted();
	} else if (s.pointer_changed && pointer != nullptr && pointer->is_visible()) {
		if (Image_window8* win = gwin->get_win()) {
			win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
			          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
		}
	}
}

void modal_loop_pass() {
	Main_loop_state& s = main_loop_state();
	// A modal loop started from within a reduced pass gets no nested pass, which keeps the passes
	// from recursing.
	if (s.in_modal_pass || quit_state != 0) {
		return;
	}
	s.in_modal_pass = true;
	main_loop_pass(false);
	s.in_modal_pass = false;
}
