/*
 * Turns raw SDL key events into game actions before the key bindings see them. handle_hotkeys lets
 * key downs and ups through to key_rules, which packs the event into a Key and tries the rules in
 * a fixed order; the first that acts returns true and so consumes the event. note_lone_ctrl
 * consumes nothing: it watches the same stream for taps of Ctrl alone and needs to see an event
 * before the rules do. Both keep what must outlast one event in hotkey_state.
 */
#include "app/hotkeys.h"

#include "actors/actor.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/program_init.h"
#include "app/targeting_settings.h"
#include "friend/companion_classes.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "input/action_menus.h"
#include "input/item_commands.h"
#include "input/keyboard_target.h"
#include "input/player_action.h"
#include "input/targeting.h"
#include "input/targeting_actions.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>

#include <string>
#include <vector>

namespace {
// Modifier masks: any of Shift, Ctrl, Alt or GUI; any of Ctrl, Alt or GUI;
// Ctrl; anything but Ctrl; Ctrl or GUI.
constexpr uint16_t mods_any = 0xFC3;
constexpr uint16_t mods_ctrl_alt_gui = 0xFC0;
constexpr uint16_t mods_ctrl = 0xC0;
constexpr uint16_t mods_not_ctrl = 0xF03;
constexpr uint16_t mods_ctrl_gui = 0xCC0;

// The notice numbers go to format_message with 1024 added, while host_avatar_message goes to
// message_text as it stands.
constexpr int notices_on_message = 5386;
constexpr int notices_off_message = 5387;
constexpr int following_message = 5756;
constexpr int following_player_message = 5757;
constexpr int host_avatar_message = 5758;
constexpr int refusal_pointer = 1;
constexpr int companion_request_blob = 12;

// Compared directly with the int from Friend_session::get_role, so the values must stay in step
// with it.
enum Role { role_off = 0, role_host = 1, role_guest = 2 };

bool is_ctrl_scancode(int code) {
	return code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL;
}

bool notebook_editing() {
	return Notebook_gump::is_editing();
}

void refuse() {
	if (Pointer_cursor* p = Pointer_cursor::current()) {
		p->flash_shape(refusal_pointer);
	}
}

bool player_has_target() {
	if (keyboard_target() != nullptr) {
		return true;
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->player_target() != nullptr;
}

Conversation* shown_conversation(Game_window* gwin) {
	if (gwin == nullptr || gwin->get_usecode() == nullptr) {
		return nullptr;
	}
	return &gwin->get_usecode()->get_conversation();
}

// What one key event looks like to the rules.
struct Key {
	bool press;
	bool repeat;
	int scancode;
	SDL_Keycode keycode;
	uint16_t mod;

	// Num Lock and Caps Lock lie outside the masks, so a lit lock key does not stop a rule.
	bool plain() const { return (mod & mods_any) == 0; }
	bool no_ctrl_alt_gui() const { return (mod & mods_ctrl_alt_gui) == 0; }
	bool ctrl_only() const { return (mod & mods_ctrl) != 0 && (mod & mods_not_ctrl) == 0; }
	bool shift() const { return (mod & SDL_KMOD_SHIFT) != 0; }
	bool alt() const { return (mod & SDL_KMOD_ALT) != 0; }
	// A fresh press, as most rules want.
	bool fresh() const { return press && !repeat; }
};

// Rule 1: a guest steps through the answers of the host's conversation.
bool guest_answer_key(Game_window* gwin, const Key& k, bool chat) {
	// key_rules tries this first, because E and Space would otherwise reach the target rules. With
	// no answers on show it returns false and those rules get the key.
	if (!k.fresh() || !k.no_ctrl_alt_gui() || friend_session().get_role() != role_guest || chat || gwin == nullptr ||
	    !gwin->usecode_hold()) {
		return false;
	}
	const int sc = k.scancode;
	if (sc != SDL_SCANCODE_E && sc != SDL_SCANCODE_LEFT && sc != SDL_SCANCODE_RIGHT && sc != SDL_SCANCODE_UP &&
	    sc != SDL_SCANCODE_DOWN && sc != SDL_SCANCODE_SPACE) {
		return false;
	}
	Conversation* conv = shown_conversation(gwin);
	if (conv == nullptr || !conv->are_answers_shown() || !conv->has_answers()) {
		return false;
	}
	switch (sc) {
	case SDL_SCANCODE_E:
		conv->step_highlight(k.shift() ? -1 : 1);
		break;
	case SDL_SCANCODE_RIGHT:
		conv->step_highlight(1);
		break;
	case SDL_SCANCODE_LEFT:
		conv->step_highlight(-1);
		break;
	case SDL_SCANCODE_DOWN:
		conv->step_highlight_row(1);
		break;
	case SDL_SCANCODE_UP:
		conv->step_highlight_row(-1);
		break;
	// Just Space gets here, as the scancode filter above lets no other key through. With the
	// highlight out of range nothing is sent, yet the key is still consumed.
	default: {
		const int h = conv->get_highlighted();
		const std::vector<std::string>& answers = conv->get_answers();
		if (h >= 0 && static_cast<size_t>(h) < answers.size()) {
			Friend_session& session = friend_session();
			// The answer travels as its text, not as its index.
			session.send_answer_choice(session.get_player_number(), answers[static_cast<size_t>(h)]);
		}
		break;
	}
	}
	return true;
}

// Rule 10: Ctrl+1, 2 or 3 puts the open spell book's bookmark on the
// Avatar's bar, or chooses that skill-bar slot.
void bar_slot_key(Game_window* gwin, int slot) {
	// A guest, or a player controlling a companion, skips the book and goes straight to choosing
	// the slot. So does an open book whose bookmark is negative.
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr && controlled_companion() == nullptr &&
	    friend_session().get_role() != role_guest) {
		const auto& open = gwin->get_gump_handler()->get_open_gumps();
		Spellbook_gump* book = open.empty() ? nullptr : open.front()->to_spellbook_gump();
		if (book != nullptr && book->get_bookmark() >= 0) {
			set_avatar_bar_slot(slot, book->get_bookmark());
			return;
		}
	}
	if (!select_bar_slot(slot)) {
		refuse();
	}
}

// Rule 13: the movement keys while they walk. Returns true when consumed;
// a Shift+W, A or D becomes the unshifted key and goes on.
bool movement_key(SDL_Event& event, const Key& k, bool chat) {
	const int sc = k.scancode;
	if (sc != SDL_SCANCODE_W && sc != SDL_SCANCODE_A && sc != SDL_SCANCODE_S && sc != SDL_SCANCODE_D) {
		return false;
	}
	if (!wasd_movement_flag || chat || notebook_editing()) {
		return false;
	}
	// Neither press nor repeat is tested, so repeats and releases of a walking key are consumed as
	// well.
	if (k.plain()) {
		return true; // the main loop walks with it
	}
	if (!k.no_ctrl_alt_gui()) {
		return false;
	}
	if (sc == SDL_SCANCODE_S) {
		return true;
	}
	// Both the modifier and the key code must change, or later handlers would still see the
	// shifted key. k is a copy and keeps the old values.
	event.key.mod = static_cast<uint16_t>(k.mod & ~SDL_KMOD_SHIFT);
	event.key.key = SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, false);
	return false;
}

// Rule 18: a following guest's view goes to the next player's actor.
void switch_followed_view(Game_window& gwin) {
	// -1 stands for the host's Avatar. Being there from the start, it keeps the list from ever
	// being empty, so candidates[next] is valid.
	std::vector<int> candidates{-1};
	for (const auto& [number, record] : friend_player_records()) {
		if (record.companion_npc >= 0 && gwin.npc_by_number(record.companion_npc) != nullptr) {
			candidates.push_back(record.companion_npc);
		}
	}
	Guest_follow_state& follow = guest_follow_state();
	// Stays 0, the Avatar, when nobody is followed yet or the followed NPC has left the list. With
	// candidates -1, 5, 9, following 5 leads to 9, and following 9 wraps round to -1.
	size_t next = 0;
	if (follow.following) {
		for (size_t i = 0; i < candidates.size(); ++i) {
			if (candidates[i] == follow.followed_npc) {
				next = i + 1 < candidates.size() ? i + 1 : 0;
				break;
			}
		}
	}
	const int chosen = candidates[next];
	follow.following = true;
	follow.followed_npc = chosen;
	follow.view_x = follow.view_y = follow.view_z = -1;
	Actor* actor = chosen < 0 ? gwin.get_main_actor() : gwin.npc_by_number(chosen);
	std::string actor_name;
	std::string player_name;
	if (chosen < 0) {
		actor_name = Message_table::message_text(host_avatar_message);
		player_name = friend_session().host_name();
	} else {
		actor_name = actor != nullptr ? actor->get_name() : std::string();
		player_name = player_name_of_companion(chosen);
	}
	// Without a main actor the camera stays where it is, but the notice below still appears.
	if (actor != nullptr) {
		gwin.set_camera_actor(actor);
		gwin.center_view_on(actor->get_tile_pos());
	}
	if (!player_name.empty()) {
		show_friend_notice(format_message(following_player_message + 1024, {actor_name, player_name}));
	} else {
		show_friend_notice(format_message(following_message + 1024, {actor_name}));
	}
}

// Rule 19: a guest asks its host for the companion picker, once until it
// has shown.
void companion_picker_key(Game_window* gwin) {
	if ((gwin != nullptr && gwin->usecode_hold()) || (gwin != nullptr && gwin->session_hold())) {
		refuse();
		return;
	}
	Hotkey_state& s = hotkey_state();
	// A further press while the request is out does nothing, without even the refusal pointer.
	if (s.companion_picker_requested) {
		return;
	}
	s.companion_picker_requested = true;
	Friend_session& session = friend_session();
	// Cleared before the request goes out, so that an earlier offer does not stay set.
	session.set_companions_offered(false);
	session.send_blob_byte(companion_request_blob, 1);
}

bool key_rules(SDL_Event& event) {
	const Key k{event.type == SDL_EVENT_KEY_DOWN, event.key.repeat, static_cast<int>(event.key.scancode),
	            event.key.key, event.key.mod};
	Game_window* gwin = Game_window::get_instance();
	const bool chat = chat_line_active();
	const bool notebook = notebook_editing();
	const bool free_keys = !chat && !notebook; // neither the chat line nor the notebook types
	const bool targeting = keyboard_targeting && free_keys;
	const int role = friend_session().get_role();
	const bool connected = friend_session().connected();
	const bool avatar = gwin != nullptr && gwin->get_main_actor() != nullptr;
	const int sc = k.scancode;

	if (guest_answer_key(gwin, k, chat)) {
		return true;
	}
	// Auto-repeat and releases skip this block, so holding a key acts once.
	if (k.fresh()) {
		if (sc == SDL_SCANCODE_R && k.plain() && free_keys) {
			toggle_running();
			return true;
		}
		// cancel_target stands last in the test because it acts: it runs only once the key fits,
		// and when it returns false Escape goes on.
		if (k.keycode == SDLK_ESCAPE && k.plain() && targeting && cancel_target()) {
			return true;
		}
		if (sc == SDL_SCANCODE_Q && k.no_ctrl_alt_gui() && targeting) {
			nearby_object_action(k.shift() ? -1 : 1);
			return true;
		}
		if (sc == SDL_SCANCODE_SPACE && k.ctrl_only() && targeting) {
			// False here because the combination really arrived; note_lone_ctrl passes true when
			// it concludes that the system swallows it.
			take_ctrl_space(false);
			target_action_menu();
			return true;
		}
		if (k.keycode == SDLK_U && k.plain() && targeting) {
			target_action_menu();
			return true;
		}
		// Shift and Alt may be down, as they are handed to the menu call; Ctrl and GUI may not. If
		// the call returns false, Space goes on.
		if (sc == SDL_SCANCODE_SPACE && (k.mod & mods_ctrl_gui) == 0 && targeting &&
		    player_action_menu(k.shift(), k.alt())) {
			return true;
		}
		// Outside map editing Ctrl+C is consumed even when no order can be given. A guest then
		// gets no refusal pointer.
		if (sc == SDL_SCANCODE_C && k.ctrl_only() && free_keys && !cheat.map_edit_mode) {
			if (combat_orders_active()) {
				press_combat_order();
			} else if (role != role_guest) {
				refuse();
			}
			return true;
		}
		if (sc == SDL_SCANCODE_E && k.no_ctrl_alt_gui() && targeting) {
			cycle_target(k.shift() ? -1 : 1);
			return true;
		}
		// The digit scancodes follow one another, so Ctrl+1 gives slot 0 and Ctrl+3 gives slot 2.
		if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_3 && k.ctrl_only() && free_keys) {
			bar_slot_key(gwin, sc - SDL_SCANCODE_1);
			return true;
		}
		if (k.shift() && k.no_ctrl_alt_gui() && free_keys && avatar) {
			if (sc == SDL_SCANCODE_I) {
				open_party_inventory(-1);
				return true;
			}
			if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_8) {
				open_party_inventory(sc - SDL_SCANCODE_1);
				return true;
			}
			if (sc == SDL_SCANCODE_C && sort_key) {
				sort_top_container_gump();
				return true;
			}
		}
	}
	if (movement_key(event, k, chat)) {
		return true;
	}
	// The Friend Mode keys.
	if (role == role_off && k.keycode != SDLK_TAB && k.keycode != SDLK_Y) {
		// Tab and Y pass even without Friend Mode, since Shift+Tab still toggles companion control
		// and Y the party hold.
		return false;
	}
	if (k.fresh() && k.keycode == SDLK_L && k.no_ctrl_alt_gui() && role != role_off && free_keys) {
		Hotkey_state& s = hotkey_state();
		// Flipped first, so that the notice names the new setting.
		s.onscreen_notices = !s.onscreen_notices;
		show_friend_notice(
		    format_message((s.onscreen_notices ? notices_on_message : notices_off_message) + 1024, {}));
		return true;
	}
	if (k.keycode == SDLK_TAB) {
		// A guest that is not connected falls through to the overlay rule below.
		if (k.fresh() && k.shift() && k.no_ctrl_alt_gui() && free_keys) {
			if (role != role_guest) {
				if (gwin != nullptr) {
					gwin->toggle_companion_control();
				}
				return true;
			}
			if (connected) {
				send_guest_request_12(-1);
				return true;
			}
		}
		if (role != role_off && !chat) {
			Hotkey_state& s = hotkey_state();
			// Acts on a change only: a press, five repeats and a release redraw twice. Modifiers
			// are not tested, so the release ends the overlay even with Shift down.
			if (s.players_overlay_held != k.press) {
				s.players_overlay_held = k.press;
				if (gwin != nullptr) {
					gwin->set_all_dirty();
				}
			}
			return true;
		}
		return false;
	}
	if (!k.fresh() || !k.no_ctrl_alt_gui() || !free_keys) {
		return false;
	}
	if (k.keycode == SDLK_X && role == role_guest && connected && gwin != nullptr && gwin->get_avatar_hold() &&
	    !host_busy()) {
		switch_followed_view(*gwin);
		return true;
	}
	if (k.keycode == SDLK_J && role == role_guest && connected) {
		companion_picker_key(gwin);
		return true;
	}
	if (k.keycode == SDLK_Y && (role != role_guest || connected)) {
		toggle_party_hold();
		return true;
	}
	return false;
}
} // namespace

Hotkey_state& hotkey_state() {
	static Hotkey_state state;
	return state;
}

// Guesses from pairs of Ctrl taps that Ctrl+Space never arrives, in which case the player would be
// tapping Ctrl with no effect.
void note_lone_ctrl(const SDL_Event& event, uint32_t now) {
	Hotkey_state& s = hotkey_state();
	switch (event.type) {
	case SDL_EVENT_KEY_DOWN:
		// Repeats are ignored, so a long hold still counts as a tap; another key's fresh press,
		// such as C in Ctrl+C, ends it.
		if (!event.key.repeat) {
			s.ctrl_tap = is_ctrl_scancode(event.key.scancode);
		}
		break;
	case SDL_EVENT_KEY_UP:
		if (!is_ctrl_scancode(event.key.scancode) || !s.ctrl_tap) {
			break;
		}
		s.ctrl_tap = false;
		// A tap that fails these tests is not counted, but an earlier remembered release stays.
		if (!player_has_target() || !keyboard_targeting || chat_line_active() || notebook_editing() ||
		    ctrl_space_taken()) {
			break;
		}
		// Releases at 1000 and 4500 are 3500 ms apart and make a pair; at 1000 and 5001 the second
		// just becomes the new first. Unsigned subtraction keeps the gap right when the tick count
		// wraps.
		if (s.ctrl_release_kept && now - s.last_ctrl_release <= lone_ctrl_window_ms) {
			// Two taps so close: the system keeps Ctrl+Space for itself.
			s.ctrl_release_kept = false;
			take_ctrl_space(true);
		} else {
			s.ctrl_release_kept = true;
			s.last_ctrl_release = now;
		}
		break;
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_WHEEL:
	case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
		s.ctrl_tap = false;
		break;
	default:
		break;
	}
}

bool handle_hotkeys(SDL_Event& event) {
	// event.key may be read only for these two types, as SDL_Event is a union.
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_KEY_UP) {
		return false;
	}
	return key_rules(event);
}
