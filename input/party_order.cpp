/*
 * Runs the party order mode on the portrait bar, feeds controller keys to open books and shows a
 * hint for the portrait under the pointer. Party_order_state holds whether the mode is on and
 * where a picked member came from, while Face_stats holds the current selection and whether it is
 * picked up. gump_key_hook offers a key to the mode first and to the focused window after that.
 * The hint texts are chosen from the Face_stats selection, so it must be set before
 * show_party_order_hint is called.
 */
#include "input/party_order.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "input/controller_bindings.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>

#include <algorithm>

namespace {
constexpr int take_control_text = 3978;
constexpr int no_bookmark_text = 4102;
constexpr int order_text = 6192;
constexpr int picked_pad_text = 6193;
constexpr int unpicked_pad_text = 6194;
constexpr int picked_keys_text = 6195;
constexpr int unpicked_keys_text = 6196;
constexpr int guest_text = 6197;
constexpr int too_few_text = 6198;
constexpr int no_act_button_text = 6199;
constexpr int no_close_button_text = 6200;

// Keeps the low 32 bits of the millisecond clock, which wrap to 0 after about 49.7 days.
uint32_t now32() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

Party_roster* roster() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? &gwin->get_party_roster() : nullptr;
}

// A count above zero therefore also proves that roster() is not null.
int roster_count() {
	const Party_roster* party = roster();
	return party != nullptr ? party->get_count() : 0;
}

// The text, its time and the changed flag are set together, so that a new second line counts as
// fresh.
void set_second_line(std::string text) {
	Hint_line& line = hint_line();
	line.detail = std::move(text);
	line.detail_time = now32();
	line.detail_changed = true;
}

// An action with no button gets the fallback text, so the hint has no gap where the label belongs.
std::string label_or(int action, int fallback) {
	std::string label = action_button_label(action);
	return label.empty() ? Message_table::message_text(fallback) : label;
}

// A key-down event of the key, as the focused window reads a real key.
SDL_Event key_down_event(int key) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = static_cast<SDL_Keycode>(key);
	event.key.scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key), nullptr);
	event.key.down = true;
	// Marks the event as coming from the controller layer rather than from a real keyboard.
	event.key.which = controller_event_which;
	return event;
}

// No steered actor counts as steering the main actor.
bool is_avatar_controlled(const Game_window& gwin) {
	const Actor* steered = gwin.get_controlled_actor();
	return gwin.get_main_actor() != nullptr && (steered == nullptr || steered == gwin.get_main_actor());
}

// The actor under the pointer on the portrait bar, when it is one.
Actor* portrait_under_pointer(Game_window& gwin) {
	Gump_handler* gumps = gwin.get_gump_handler();
	const Pointer_cursor* pointer = Pointer_cursor::current();
	// An open modal window hides the bar from the pointer, so no portrait counts as hovered then.
	if (gumps == nullptr || gumps->get_modal_depth() >= 1 || gwin.get_main_actor() == nullptr || pointer == nullptr) {
		return nullptr;
	}
	Gump* gump = gumps->find_gump_at(pointer->get_x(), pointer->get_y(), true);
	if (gump == nullptr || gump != Face_stats::self) {
		return nullptr;
	}
	int gx = 0;
	int gy = 0;
	// find_actor expects coordinates inside the gump, so the pointer position is translated first.
	if (!gumps->translate_point(gump, pointer->get_x(), pointer->get_y(), gx, gy)) {
		return nullptr;
	}
	return gump->find_actor(gx, gy);
}

bool same_hovered(const Party_order_state& s, const Actor* actor) {
	// A shared actor that is gone names no one, whatever its address was.
	if (s.hovered_shared && s.hovered_actor.expired()) {
		return actor == nullptr;
	}
	return s.hovered_plain == actor;
}
} // namespace

Party_order_state& party_order_state() {
	static Party_order_state state;
	return state;
}

bool party_order_mode_on() {
	return party_order_state().active;
}

void party_order_action() {
	if (is_friend_guest()) {
		show_message_hint(Message_table::message_text(guest_text));
		return;
	}
	if (roster_count() <= 1) {
		show_message_hint(Message_table::message_text(too_few_text));
		return;
	}
	// The selection is drawn on the portrait bar, so the bar has to exist before the mode begins.
	if (Face_stats::self == nullptr) {
		Face_stats::create_gump();
	}
	Party_order_state& s = party_order_state();
	s.active = true;
	s.picked_index = -1;
	// Starts on the first member with nobody picked up; the hint below reads this selection.
	Face_stats::set_selection(0, false);
	show_party_order_hint();
}

void show_party_order_hint() {
	show_hint(Message_table::message_text(order_text), false);
	const bool picked = Face_stats::selection_picked;
	if (controller_in_use()) {
		const std::string act = label_or(Controller_action::TARGET_ACT, no_act_button_text);
		if (picked) {
			set_second_line(format_message_arg(message_id(picked_pad_text), act));
		} else {
			const std::string close = label_or(Controller_action::CLOSE_WINDOW, no_close_button_text);
			set_second_line(format_message(message_id(unpicked_pad_text), {act, close}));
		}
	} else {
		set_second_line(Message_table::message_text(picked ? picked_keys_text : unpicked_keys_text));
	}
}

void leave_party_order_mode() {
	Party_order_state& s = party_order_state();
	s.active = false;
	s.picked_index = -1;
	Face_stats::set_selection(-1, false);
	const std::string text = Message_table::message_text(order_text);
	// Waiting copies of the mode's hint are found by their text and dropped, or they would still
	// show after the mode has ended.
	std::erase_if(notice_queue().entries, [&text](const Notice_entry& e) { return e.text == text; });
	notice_queue().dirty = true;
	Hint_line& line = hint_line();
	// The hint line is cleared only while it still shows the order text, so a newer message stays.
	if (line.last_text == text) {
		line.last_text.clear();
		line.detail.clear();
		line.detail_changed = true;
	}
}

// Handles one key of the mode; the release of a used key is consumed as well, so it reaches
// nothing else. False lets the caller go on with the key.
bool party_order_key(int key, bool pressed) {
	const int count = roster_count();
	// The mode cannot go on with fewer than two members, on a guest or during chat, so it ends and
	// the key passes on.
	if (count < 2 || is_friend_guest() || chat_input().open) {
		leave_party_order_mode();
		return false;
	}
	Party_roster& party = *roster();
	const int last = count - 1;
	// The roster may have shrunk since the last key: a selection of 5 with four members becomes 3.
	const int s = std::clamp(Face_stats::selected_index, 0, last);
	const bool p = Face_stats::selection_picked;
	Party_order_state& state = party_order_state();
	switch (key) {
	case SDLK_RETURN:
	case SDLK_SPACE:
	case SDLK_KP_ENTER:
		if (!pressed) {
			Face_stats::set_selection(s, p);
			return true;
		}
		if (p) {
			Face_stats::set_selection(s, false);
		} else {
			// Remembers the starting place, so that Escape can put the member back however far it
			// was carried.
			state.picked_index = s;
			Face_stats::set_selection(s, true);
		}
		show_party_order_hint();
		return true;
	case SDLK_ESCAPE:
		if (!pressed) {
			Face_stats::set_selection(s, p);
			return true;
		}
		if (!p) {
			leave_party_order_mode();
			return true;
		}
		// A member picked up at 1 and carried to 3 is moved from 3 back to 1. If the old place no
		// longer exists, the member is put down where it is.
		if (state.picked_index >= 0 && state.picked_index < count) {
			party.move_member(s, state.picked_index);
			Face_stats::set_selection(state.picked_index, false);
		} else {
			Face_stats::set_selection(s, false);
		}
		show_party_order_hint();
		return true;
	case SDLK_RIGHT:
	case SDLK_DOWN:
	case SDLK_LEFT:
	case SDLK_UP: {
		if (!pressed) {
			Face_stats::set_selection(s, p);
			return true;
		}
		const int step = key == SDLK_RIGHT || key == SDLK_DOWN ? 1 : -1;
		// The ends do not wrap: Left on place 0 gives 0 again, so no member is moved.
		const int n = std::clamp(s + step, 0, last);
		// A picked member travels with the selection, so the roster changes at each step and not
		// only when it is put down.
		if (n != s && p) {
			party.move_member(s, n);
			Face_stats::set_selection(n, true);
		} else {
			Face_stats::set_selection(n, p);
		}
		return true;
	}
	default:
		return false;
	}
}

bool gump_key_hook(int key, bool pressed) {
	// While the mode is on it sees the key before any window does; a key it does not use goes on
	// to the focused window.
	if (party_order_state().active && party_order_key(key, pressed)) {
		return true;
	}
	// Escape is left to the caller, so books are not closed here.
	if (key == SDLK_ESCAPE) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	Gump* g = gumps != nullptr ? gumps->get_focus_gump() : nullptr;
	if (g == nullptr) {
		return false;
	}
	if (chat_input().open) {
		return false;
	}
	if (auto* book = dynamic_cast<Spellbook_gump*>(g); book != nullptr && is_avatar_controlled(*gwin)) {
		if (!pressed) {
			return true;
		}
		if (key == SDLK_SPACE) {
			const int bookmark = book->get_bookmark();
			if (bookmark < 0) {
				show_message_hint(Message_table::message_text(no_bookmark_text));
			} else {
				// The spellbook object is fetched before the gump closes, because the cast needs
				// it and the gump must not be read after that.
				Spellbook_object* object = book->get_book();
				gumps->close_gump(book);
				cast_spell_from_ring(object, bookmark);
			}
		} else {
			book->handle_kbd_event(key_down_event(key));
		}
		return true;
	}
	if (dynamic_cast<Notebook_gump*>(g) != nullptr) {
		if (!pressed) {
			return true;
		}
		switch (key) {
		case SDLK_PAGEUP:
		case SDLK_PAGEDOWN:
		case SDLK_LEFT:
		case SDLK_RIGHT:
		case SDLK_UP:
		case SDLK_DOWN:
			g->handle_kbd_event(key_down_event(key));
			gwin->set_all_dirty();
			return true;
		// Space does nothing in the notebook but is consumed, so it cannot act on the target
		// behind the window.
		case SDLK_SPACE:
			return true;
		default:
			return false;
		}
	}
	return false;
}

void update_portrait_hint() {
	// The mode's own hint would otherwise be overwritten by the portrait's.
	if (party_order_state().active) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Actor* actor = portrait_under_pointer(*gwin);
	Party_order_state& s = party_order_state();
	// The hint is written only when the hovered member changes, not again on each pass.
	if (same_hovered(s, actor)) {
		return;
	}
	// Forgetting the member lets the hint show again when the pointer returns to the same
	// portrait.
	if (actor == nullptr) {
		s.hovered_actor.reset();
		s.hovered_shared = false;
		s.hovered_plain = nullptr;
		return;
	}
	// Null when no shared pointer owns the actor; the plain address alone then identifies it.
	const std::shared_ptr<Actor> held = std::dynamic_pointer_cast<Actor>(actor->weak_from_this().lock());
	s.hovered_actor = held;
	s.hovered_shared = held != nullptr;
	s.hovered_plain = actor;
	show_hint(display_name_with_player(actor, actor->display_name()), false);
	const Actor* steered = gwin->get_controlled_actor() != nullptr ? gwin->get_controlled_actor() : gwin->get_main_actor();
	// The offer to take control is left out for the actor already steered and, on a guest, for the
	// main actor.
	const bool no_second = actor == steered || (is_friend_guest() && actor == gwin->get_main_actor());
	set_second_line(no_second ? std::string() : format_message_arg(message_id(take_control_text), "Shift+Click"));
}
