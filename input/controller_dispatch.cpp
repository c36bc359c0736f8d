/*
 * Carries out the action bound to a controller button when it is pressed or released.
 * dispatch_controller_action passes a press through a fixed order of gates: the player overlay, a
 * guest's conversation, the rings, open chat and disabled targeting, and what is left reaches a
 * switch that calls the game's commands. Releases matter just to the overlay and the rings, which
 * last while their button is held. The window commands work on the list of closable gumps, and an
 * open notebook holds back many of the others. Reordering the gates changes which of them uses up
 * a press.
 */
#include "input/controller_dispatch.h"

#include "actors/actor.h"
#include "app/hotkeys.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/action_classes.h"
#include "input/controller_bindings.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/object_texts.h"
#include "input/player_action.h"
#include "input/ring_entries.h"
#include "input/ring_menu.h"
#include "input/targeting.h"
#include "input/targeting_actions.h"
#include "shapes/message_table.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <iostream>

namespace {
constexpr int slot_picker_text = 5043;
constexpr int arranged_text = 4110;
constexpr int chat_phrases_text = 5385;
constexpr int controller_dispatch_targeting_off_text = 6177;
constexpr int no_skills_text = 6178;
constexpr int skills_text = 6179;
constexpr int utilities_text = 6180;
constexpr uint32_t targeting_off_quiet_ms = 5000;

namespace ca = Controller_action;

bool chat_open() {
	return chat_input().open;
}

bool notebook_open() {
	return Notebook_gump::get_instance() != nullptr;
}

bool controller_dispatch_avatar_controlled(const Game_window& gwin) {
	// No controlled actor counts as the avatar being in control.
	return gwin.get_main_actor() != nullptr &&
	       (gwin.get_controlled_actor() == nullptr || gwin.get_controlled_actor() == gwin.get_main_actor());
}

void toggle_players_overlay(bool pressed) {
	// A release gives false whatever the role or chat state, so the overlay cannot stay up when
	// chat opens while the button is held.
	const bool shown = pressed && friend_session().get_role() != 0 && !chat_open();
	bool& flag = hotkey_state().players_overlay_held;
	// Redraws the window on a change of state, not on repeated presses.
	if (shown != flag) {
		flag = shown;
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
}

// A guest in the host's conversation: some buttons pick the answer. True
// when the press was used.
bool conversation_button(Game_window& gwin, const Controller_binding& b) {
	Usecode_machine* uc = gwin.get_usecode();
	if (uc == nullptr) {
		return false;
	}
	Conversation& conv = uc->get_conversation();
	if (!conv.has_answers() || !conv.are_answers_shown()) {
		return false;
	}
	// Key actions share one id, so those used for answers are told apart by name.
	const bool key_action = b.action == ca::KEY_ACTION;
	if (b.action == ca::TARGET_PERSON || (key_action && b.name == "INVENTORY")) {
		conv.step_highlight(-1);
	} else if (b.action == ca::TARGET_THING || (key_action && b.name == "BACKPACK")) {
		conv.step_highlight(1);
	} else if (b.action == ca::NEXT_CHARACTER) {
		conv.step_highlight_row(-1);
	} else if (key_action && b.name == "STATS") {
		conv.step_highlight_row(1);
	} else if (b.action == ca::TARGET_ACT) {
		const int h = conv.get_highlighted();
		const std::vector<std::string>& answers = conv.get_answers();
		// The press counts as used even when no answer is highlighted; nothing is sent then, and
		// the button does not fall through to its normal action.
		if (h >= 0 && h < static_cast<int>(answers.size())) {
			Friend_session& session = friend_session();
			session.send_answer_choice(session.get_player_number(), answers[static_cast<size_t>(h)]);
		}
	} else {
		// Other buttons keep their normal meaning during the conversation.
		return false;
	}
	return true;
}

// Stops the player's actor and clears the stick's walking direction, so that a walk under way does
// not carry on behind the ring.
void after_ring_opened(Game_window& gwin) {
	gwin.stop_player_actor();
	main_loop_state().stick_walk.x = 0;
	main_loop_state().stick_walk.y = 0;
}

void open_ring(Game_window& gwin, int action) {
	if (chat_open() || notebook_open() || ring_menu_open() || gwin.usecode_hold() || gwin.session_hold()) {
		return;
	}
	if (action == ca::SKILLS_RING) {
		Gump_handler* gumps = gwin.get_gump_handler();
		// The cast gives null when the focused gump is not a spellbook, and the bookmark then
		// stays -1, which leads to the skills ring.
		auto* book = gumps != nullptr ? dynamic_cast<Spellbook_gump*>(gumps->get_focus_gump()) : nullptr;
		const int bookmark = book != nullptr ? book->get_bookmark() : -1;
		// With a bookmarked spell in the focused spellbook, the skills button offers places for
		// that spell instead of the skills. This needs the avatar in control and is not offered to
		// a guest.
		if (controller_dispatch_avatar_controlled(gwin) && bookmark >= 0 && !is_friend_guest()) {
			Controller_open_slot_picker(bookmark);
		} else {
			std::vector<Controller_ring_entry> entries = Controller_skill_entries();
			if (entries.empty()) {
				show_friend_notice(Message_table::message_text(no_skills_text));
				// Leaves before after_ring_opened, so the actor keeps walking when no ring opens.
				return;
			}
			open_ring_menu(Message_table::message_text(skills_text), std::move(entries), Controller_skill_entries);
		}
	} else {
		open_ring_menu(Message_table::message_text(utilities_text), Controller_utility_entries(),
		               Controller_utility_entries);
	}
	after_ring_opened(gwin);
}

bool is_target_action(int action) {
	return action == ca::TARGET_PERSON || action == ca::TARGET_THING || action == ca::TARGET_ACT ||
	       action == ca::ITEM_MENU;
}

void close_window(bool kt, bool nb) {
	const std::vector<Gump*> list = list_closable_gumps();
	Game_window* gwin = Game_window::get_instance();
	// A window takes precedence over the target: one press closes the last gump in the list, and a
	// target is cancelled once no closable gump is left.
	if (!list.empty() && gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->close_gump(list.back());
		gwin->set_all_dirty();
		return;
	}
	if (kt && !nb) {
		cancel_target();
	}
}

void run_key_action(const std::string& name, bool kt, bool nb) {
	// cancel_target comes last because it acts as well as tests: it must not run with targeting
	// off or the notebook open. When it reports nothing cancelled, the action goes on to the key
	// binder.
	if (name == "CLOSE_OR_MENU" && kt && !nb && cancel_target()) {
		return;
	}
	if (!Keybinder::run_action_by_name(name, -1, true)) {
		std::cerr << "Controller: no action \"" << name << "\" (config/gameplay/controller/buttons)" << std::endl;
	}
}

bool holds_actor(const Gump* g) {
	return g->get_container() != nullptr && g->get_container()->to_actor() != nullptr;
}
} // namespace

void Controller_open_slot_picker(int spell) {
	// The spell is captured by value, so the function that rebuilds the rows stays valid after
	// this call has returned.
	open_ring_menu(format_message_arg(message_id(slot_picker_text), skill_name_text(spell)), avatar_bar_rows(spell),
	               [spell] { return avatar_bar_rows(spell); });
}

// Handed out by reference so that the dispatcher can update it; 0 means that no notice has been
// shown yet.
uint32_t& last_targeting_off_notice() {
	static uint32_t tick = 0;
	return tick;
}

void next_window() {
	std::vector<Gump*> list = list_closable_gumps();
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (list.empty() || gumps == nullptr) {
		return;
	}
	Gump* g = list.front();
	if (list.size() > 1) {
		// remove_gump hands over ownership and add_gump takes it back, so g still points to a live
		// gump below. A lone window skips this but still gets its first item targeted.
		if (std::unique_ptr<Gump> taken = gumps->remove_gump(g)) {
			gumps->add_gump(std::move(taken));
		}
		gwin->set_all_dirty();
	}
	const std::vector<Game_object*> items = gump_items_in_order(g);
	if (!items.empty()) {
		set_item_target(items.front(), true);
	}
	show_message_hint(gump_owner_text(g));
}

void arrange_windows() {
	std::vector<Gump*> list = list_closable_gumps();
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (list.empty() || win == nullptr || win->get_ib8() == nullptr) {
		return;
	}
	// Windows of actors are placed first; the stable form keeps the list's order within both
	// groups.
	std::stable_partition(list.begin(), list.end(), holds_actor);
	const Image_buffer8* ib = win->get_ib8();
	const int w = ib->get_width();
	const int h = ib->get_height();
	const int ox = ib->get_offset_x();
	const int oy = ib->get_offset_y();
	// A negative offset moves the visible area's start to -ox, so ox = -20 gives a left edge of
	// 36. The right limit uses w - ox for the same reason.
	const int left = 16 + (ox < 0 ? -ox : 0);
	const int top = 16 + (oy < 0 ? -oy : 0);
	const int right_limit = std::min(w - ox, gwin->get_game_width()) - 16;
	const int extent = std::min(h - oy, gwin->get_game_height());
	int bottom_limit = std::min(extent, portrait_row_top()) - 16;
	// If the portrait row leaves too little height, it is ignored. With oy = 0 and the row's top
	// at 70, the limit is 54, not above 56, so the game's height less 16 is used.
	if (bottom_limit <= (oy < 0 ? -oy : 0) + 56) {
		bottom_limit = gwin->get_game_height() - 16;
	}
	int pen_x = left;
	int pen_y = top;
	int row_height = 0;
	int cascade = 0;
	for (Gump* g : list) {
		const Gump::Rect r = g->get_shape_rect();
		// A gump's position and the corner of its shape differ by dx, dy; subtracting them puts
		// the visible rectangle, not the origin, at the pen.
		const int dx = r.x - g->get_x();
		const int dy = r.y - g->get_y();
		// The first window of a row is placed even if too wide, which avoids a pointless wrap.
		// With left 16 and limit 304, a window 100 wide moves the pen to 124; a next one 200 wide
		// would end at 324 and wraps.
		if (pen_x != left && pen_x + r.w > right_limit) {
			pen_x = left;
			pen_y += row_height + 8;
			row_height = 0;
		}
		// A window too tall for the space left is stacked from the top left, 14 pixels further
		// each time. The pen stays put, so a lower window later in the list can still use the row.
		if (pen_y + r.h > bottom_limit) {
			g->set_pos(left + 14 * cascade - dx, top + 14 * cascade - dy);
			++cascade;
			continue;
		}
		g->set_pos(pen_x - dx, pen_y - dy);
		row_height = std::max(row_height, r.h);
		pen_x += r.w + 8;
	}
	gwin->set_all_dirty();
	show_message_hint(Message_table::message_text(arranged_text));
}

void dispatch_controller_action(const Controller_binding& binding, bool pressed) {
	Game_window* gwin = Game_window::get_instance();
	const int action = binding.action;
	// Handled before the release check because letting go has to hide the overlay.
	if (action == ca::PLAYER_LIST) {
		toggle_players_overlay(pressed);
		return;
	}
	if (!pressed) {
		if (action == ca::SKILLS_RING || action == ca::UTILITIES_RING) {
			close_ring_menu();
		}
		return;
	}
	if (gwin == nullptr) {
		return;
	}
	// A guest's answer buttons come before the normal actions; with chat open the press is
	// dropped.
	if (is_friend_guest() && gwin->usecode_hold()) {
		if (chat_open()) {
			return;
		}
		if (conversation_button(*gwin, binding)) {
			return;
		}
	}
	const bool nb = notebook_open();
	// With shift held and combat orders active, the utilities button gives an order instead of
	// opening its ring. The press is used up even if chat, the notebook or a ring blocks the
	// order.
	if (action == ca::UTILITIES_RING && controller_shift_held() && combat_orders_active()) {
		if (!chat_open() && !nb && !ring_menu_open()) {
			press_combat_order();
		}
		return;
	}
	if (action == ca::SKILLS_RING || action == ca::UTILITIES_RING) {
		open_ring(*gwin, action);
		return;
	}
	if (chat_open()) {
		return;
	}
	const bool kt = keyboard_targeting;
	if (is_target_action(action) && !kt) {
		uint32_t& last = last_targeting_off_notice();
		const auto now = static_cast<uint32_t>(Ticks::now_ms());
		// Unsigned subtraction keeps the interval right when the tick wraps. After a notice at
		// 1000, a press at 6000 stays quiet and one at 6001 shows it again; quiet presses do not
		// extend the wait, as last is set just when a notice is shown.
		if (last != 0 && now - last <= targeting_off_quiet_ms) {
			return;
		}
		last = now;
		show_friend_notice(Message_table::message_text(controller_dispatch_targeting_off_text));
		return;
	}
	const int direction = controller_shift_held() ? -1 : 1;
	switch (action) {
	case ca::TARGET_PERSON:
		if (!nb) {
			cycle_person_target(direction);
		}
		break;
	case ca::TARGET_THING:
		if (!nb) {
			cycle_target(direction);
		}
		break;
	case ca::TARGET_ACT:
		if (!nb) {
			player_action_menu(controller_shift_held(), controller_alt_held());
		}
		break;
	case ca::TOGGLE_RUN:
		if (!nb) {
			toggle_running();
		}
		break;
	case ca::NEXT_CHARACTER:
		if (nb) {
			break;
		}
		// A guest asks over the session, and just while connected; otherwise control is switched
		// directly.
		if (is_friend_guest()) {
			if (friend_session().connected()) {
				send_guest_request_12(-1);
			}
		} else {
			gwin->toggle_companion_control();
		}
		break;
	case ca::BACKPACK:
		if (!nb && gwin->get_main_actor() != nullptr) {
			toggle_party_inventory(-1);
		}
		break;
	case ca::CHAT_PHRASES:
		show_friend_notice(Message_table::message_text(chat_phrases_text));
		break;
	case ca::CLOSE_WINDOW:
		close_window(kt, nb);
		break;
	case ca::HOLD_FOLLOW:
		if (!nb && (!is_friend_guest() || friend_session().connected())) {
			toggle_party_hold();
		}
		break;
	case ca::SORT_WINDOW:
		if (sort_key && !nb && gwin->get_main_actor() != nullptr) {
			sort_container_gump();
		}
		break;
	case ca::ITEM_MENU:
		if (!nb) {
			open_target_action_menu();
		}
		break;
	// Moving between windows and arranging them also work with the notebook open.
	case ca::NEXT_WINDOW:
		next_window();
		break;
	case ca::ARRANGE_WINDOWS:
		arrange_windows();
		break;
	case ca::KEY_ACTION:
		run_key_action(binding.name, kt, nb);
		break;
	default:
		break;
	}
}
