/*
 * Decides what Space, Shift+Space and the menu key do to the current target and carries it out.
 * player_action_menu prefers the thing target to the person target and sends each down its own
 * path, where the first matching case wins; the order of the tests is therefore the rule itself
 * and has to agree with the texts from target_key_actions. menu_key_action either runs the alt
 * action directly or opens the menu when there is more to choose from. The choice functors lead
 * back into player_action_menu, so a menu entry and its key do the same.
 */
#include "input/player_action.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "app/targeting_settings.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "friend/player_orders.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/action_choices.h"
#include "input/action_classes.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/key_actions.h"
#include "input/object_texts.h"
#include "input/prompted_commands.h"
#include "input/targeting.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"
#include "usecode/click_object.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int hidden_text = 4103;
constexpr int player_action_out_of_reach_text = 4104;
constexpr int attack_question_text = 4113;
constexpr int theft_warning_text = 4114;
constexpr int take_all_confirm_text = 4115;
constexpr int took_text = 4120;
constexpr int not_taken_text = 4125;
constexpr int player_action_locked_text = 4152;
constexpr int no_key_fits_text = 4154;
constexpr int lock_pick_shape = 627;
constexpr int theft_kind = 1;
constexpr int attack_kind = 2;

std::string player_action_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

void player_action_hint_text(int n) {
	show_message_hint(player_action_text(n));
}

void hint_with(int n, const std::string& argument) {
	show_message_hint(format_message_arg(message_id(n), argument));
}

// The main actor counts as party even without the flag.
bool is_party(const Game_window* gwin, const Actor* person) {
	return person == gwin->get_main_actor() || person->get_flag(Ireg_game_object::in_party);
}

// The take step: into the acting actor's backpack, asking first when the
// item is not the party's to take.
void take_step(Game_window* gwin, Actor* actor, Game_object* obj, Gump* gump, bool alt) {
	Game_object* destination = backpack_or_self(actor);
	// An item that is not the party's needs a confirmed warning: while show_action_hint answers
	// false, nothing is taken. The text names the key that was used, so the player knows which one
	// to press.
	if (is_unowned_pickup(obj)) {
		const std::string key = key_label(alt ? menu_key_label() : std::string("Space"));
		if (!show_action_hint(obj, theft_kind, format_message_arg(message_id(theft_warning_text), key))) {
			return;
		}
	}
	// Alt asks for a number, except for containers, which are not split.
	const int n = item_quantity_prompt(obj, alt && obj->to_container() == nullptr);
	if (n <= 0) {
		return;
	}
	// Name and window index are read before the move, which changes the stack and its place.
	// Taking 5 of 12 gives a counted text, taking all 12 the plain name.
	const std::string name = n < obj->get_quantity() ? counted_item_text(n, obj) : item_display_name(obj);
	const int index = gump != nullptr ? open_gump_item_index(obj) : 0;
	if (gwin->drop_object_into(obj, gump, destination, -1, n)) {
		hint_with(took_text, name);
		// In a window the target moves to what now stands at the old index, so repeated presses
		// can empty it item by item.
		if (gump != nullptr) {
			target_in_container_gump(index);
		} else {
			clear_item_target();
		}
		return;
	}
	const int refusal = gwin->get_drop_failure_message();
	// Failure messages above 1024 are shifted back to the plain text number, so 5149 shows text
	// 4125. Anything else gets the general refusal.
	player_action_hint_text(refusal > 1024 ? refusal - 1024 : not_taken_text);
}

// Places the whole stack, or the number the player chooses with alt.
void placing_step(Game_object* obj, Gump* gump, bool alt) {
	const int n = item_quantity_prompt(obj, alt);
	const int index = gump != nullptr ? open_gump_item_index(obj) : 0;
	// The window may have lost the target during the placing, so the next item is chosen only
	// while the target is still in one.
	if (n > 0 && place_item(obj, n, {}) && gump != nullptr && item_target_in_gump()) {
		target_in_container_gump(index);
	}
}

// The party's lock pick used on the lock: a guest asks its host.
void use_lock_pick(Game_window* gwin, Actor* actor, Game_object* lock) {
	Game_object* pick = find_party_item(actor, lock_pick_shape, c_any_qual);
	if (pick == nullptr) {
		return;
	}
	if (is_friend_guest()) {
		request_use_item(pick, lock, nullptr);
		return;
	}
	// The callback captures a bare pointer; this reference keeps the pick alive until the use has
	// finished, even if the script removes it.
	const Game_object_shared held = pick->shared_from_this();
	use_with_click_object(gwin->get_usecode(), lock, [pick] { pick->activate(1); });
}

void world_thing_space(Game_window* gwin, Actor* actor, Game_object* obj, Action_class c) {
	// A lock is dealt with before tools and plain use: state 2 uses the pick, 3 only reports the
	// lock, 1 tries the party's keys. Any other state goes on below.
	switch (door_key_state(actor, obj)) {
	case 2:
		use_lock_pick(gwin, actor, obj);
		return;
	case 3:
		player_action_hint_text(player_action_locked_text);
		return;
	case 1:
		if (!obj->try_party_keys()) {
			player_action_hint_text(no_key_fits_text);
		}
		return;
	default:
		break;
	}
	if (use_party_tool_on(obj)) {
		return;
	}
	// Marked before the use, so that once the container opens, its first item can become the
	// target.
	if (c == action_class_none && obj->to_container() != nullptr) {
		set_pending_container(obj);
	}
	gwin->use_object(obj, false);
}

void player_action_other_members_item(Game_window* gwin, Actor* owner, Game_object* obj, Gump* gump, bool shift, bool alt) {
	// Shift hands the item to another member; a guest does nothing here, nor in the same step at
	// the end of the plain chain.
	if (shift) {
		if (obj->is_movable() && !is_friend_guest()) {
			give_item_to_party_member(obj);
		}
		return;
	}
	if (alt) {
		unready_part_of_stack(owner, obj, gump);
		return;
	}
	// Use comes before equipping, and opening a container after it, so an equippable container is
	// readied and not opened. Giving the item away is the last resort.
	if (key_not_readied_by(owner, obj)) {
		ready_item(owner, obj, gump);
	} else if (is_usable_non_container(owner, obj)) {
		gwin->use_object(obj, true);
	} else if (is_equippable(owner, obj)) {
		ready_item(owner, obj, gump);
	} else if (obj->to_container() != nullptr) {
		gwin->use_object(obj, true);
	} else if (obj->is_movable() && !is_friend_guest()) {
		give_item_to_party_member(obj);
	}
}

void player_action_own_item(Game_window* gwin, Actor* actor, Game_object* obj, Gump* gump, bool shift, bool alt) {
	if (!shift && alt) {
		// Alt first tries to unready part of a stack; if that does not apply, it asks how many to
		// place.
		if (!unready_part_of_stack(actor, obj, gump)) {
			placing_step(obj, gump, true);
		}
		return;
	}
	if (shift) {
		placing_step(obj, gump, false);
		return;
	}
	// A tool rule wins over the item's own use, but only if the tool was really used; otherwise
	// the cases below still apply.
	if (tool_use_rule_for(obj) != nullptr && use_party_tool_on(obj)) {
		return;
	}
	// Here containers and scripted items are used before equipping is tried, unlike with another
	// member's item.
	if (key_not_readied_by(actor, obj)) {
		ready_item(actor, obj, gump);
	} else if (obj->to_container() != nullptr || obj->has_usecode()) {
		gwin->use_object(obj, true);
	} else if (is_equippable(actor, obj)) {
		ready_item(actor, obj, gump);
	} else {
		placing_step(obj, gump, false);
	}
}

void thing_path(Game_window* gwin, Actor* actor, Game_object* obj, bool shift, bool alt) {
	// Taking, placing or using can remove the object from the world; this reference keeps it valid
	// to the end of the path.
	const Game_object_shared hold = obj->shared_from_this();
	if (hidden_under_roof(obj)) {
		hint_with(hidden_text, item_display_name(obj));
		return;
	}
	Game_object* top = obj->get_top_owner();
	// Reach is measured to the outermost owner, so an item in a chest is as near as the chest. The
	// acting actor's own items and the two cheat modes skip the test.
	if (!cheat.hack_mover && !cheat.map_edit_mode && top != actor && !actor->can_reach_object(top)) {
		player_action_hint_text(player_action_out_of_reach_text);
		return;
	}
	// Special choices replace all the ordinary actions: Space runs entry 0, Shift 1 and Alt 2.
	// With two entries Alt finds nothing, but the ordinary cases are still skipped.
	const std::vector<Friend_menu_choice> choices = Friend_inventory_actions(actor, obj);
	if (!choices.empty()) {
		const size_t which = shift ? 1 : (alt ? 2 : 0);
		if (which < choices.size() && choices[which].run) {
			choices[which].run();
		}
		return;
	}
	const Gump_handler* gumps = gwin->get_gump_handler();
	Gump* gump = item_target_in_gump() && gumps != nullptr ? gumps->find_gump_for_object(obj) : nullptr;
	// Reading comes before the ownership cases, so plain Space reads a book whoever holds it.
	if (!shift && !alt && is_readable_item(obj)) {
		gwin->use_object(obj, gump != nullptr || top == actor);
		return;
	}
	if (Actor* owner = party_owner_of(actor, obj, gump != nullptr)) {
		player_action_other_members_item(gwin, owner, obj, gump, shift, alt);
		return;
	}
	if (top == actor) {
		player_action_own_item(gwin, actor, obj, gump, shift, alt);
		return;
	}
	const Action_class c = action_class(obj);
	// Loose loot and decor are taken with Space or Alt. Viewable items are left to the world cases
	// further down.
	if (gump == nullptr && (c == action_class_loot || c == action_class_decor) && !is_viewable_item(obj)) {
		if (!shift) {
			take_step(gwin, actor, obj, gump, alt);
		}
		return;
	}
	if (gump != nullptr) {
		if (!shift && !alt && obj->to_container() != nullptr) {
			set_pending_container(obj);
			gwin->use_object(obj, true);
		} else if (shift) {
			// Shift empties the whole container that holds the item; index 0 then targets whatever
			// is first in the window.
			Game_object* owner = obj->get_owner();
			if (take_all_items(owner, format_message_arg(message_id(take_all_confirm_text), key_label("Shift+Space")))) {
				target_in_container_gump(0);
			}
		} else {
			take_step(gwin, actor, obj, gump, alt);
		}
		return;
	}
	if (shift) {
		return;
	}
	if (alt) {
		if (obj->is_movable()) {
			take_step(gwin, actor, obj, gump, alt);
		}
		return;
	}
	world_thing_space(gwin, actor, obj, c);
}

void talk_to(Game_window* gwin, Actor* person) {
	// A person without a talk entry is left alone.
	if (npc_talk_entry(person) != 0) {
		gwin->use_object(person, false);
	}
}

void person_path(Game_window* gwin, Actor* actor, Actor* person, bool shift) {
	const Game_object_shared hold = person->shared_from_this();
	if (hidden_under_roof(person)) {
		hint_with(hidden_text, object_name_or_default(person));
		return;
	}
	if (person == actor) {
		person->show_inventory();
		return;
	}
	const bool combat = gwin->in_combat();
	if (!is_party(gwin, person)) {
		if (shift) {
			// Attacking a numbered person who is not hostile needs a confirmation outside combat.
			// Hostile ones, and those with no number, are attacked without a question.
			if (person->get_npc_num() > 0 && !is_hostile_attackable(actor, person)) {
				if (combat) {
					player_attack_object(person, 1);
				} else if (show_action_hint(person, attack_kind,
				                            format_message_arg(message_id(attack_question_text),
				                                               object_name_or_default(person)))) {
					// Combat must be on before the attack order; it is toggled only where it was
					// found off, since a second toggle would end it.
					gwin->toggle_combat();
					player_attack_object(person, 1);
				}
				return;
			}
			if (!combat) {
				gwin->toggle_combat();
			}
			player_attack_object(person, 1);
			return;
		}
		if (combat) {
			player_attack_object(person, 0);
		} else if (is_hostile_attackable(actor, person)) {
			gwin->toggle_combat();
			player_attack_object(person, 1);
		} else {
			talk_to(gwin, person);
		}
		return;
	}
	if (shift) {
		if (!is_friend_guest()) {
			person->show_inventory();
		}
		return;
	}
	// Space on a party member during combat does nothing, though the key still counts as used.
	if (!combat) {
		talk_to(gwin, person);
	}
}

bool held_back(const Game_window* gwin) {
	return gwin->usecode_hold() || gwin->get_avatar_hold() || gwin->session_hold() || !gwin->controlled_actor_can_act();
}
} // namespace

// Answers whether the key was used: false lets the caller give it another meaning, true also
// covers a target that is there while the player is held back.
bool player_action_menu(bool shift, bool alt) {
	Game_window* gwin = Game_window::get_instance();
	Actor* actor = commanding_actor();
	if (gwin == nullptr || actor == nullptr || combat_paused) {
		return false;
	}
	if (Game_object* thing = item_target()) {
		if (held_back(gwin)) {
			return true;
		}
		thing_path(gwin, actor, thing, shift, alt);
		return true;
	}
	Actor* person = gwin->player_target();
	// In combat a plain press on someone who cannot be attacked is not consumed; with Shift it
	// still goes to the person path.
	if (person == nullptr || (gwin->in_combat() && !shift && !can_attack_target(actor, person))) {
		return false;
	}
	if (held_back(gwin)) {
		return true;
	}
	person_path(gwin, actor, person, shift);
	return true;
}

void menu_key_action() {
	if (placing_object) {
		open_target_action_menu();
		return;
	}
	Game_object* thing = item_target();
	const Game_object_shared hold = thing != nullptr ? thing->shared_from_this() : nullptr;
	if (thing != nullptr) {
		const std::vector<Friend_menu_choice> choices = Friend_inventory_actions(commanding_actor(), thing);
		if (!choices.empty()) {
			// Only a full set of three has an entry for alt, at index 2. With fewer, the menu is
			// the only way this key can offer them.
			if (choices.size() == 3) {
				player_action_menu(false, true);
			} else {
				open_target_action_menu();
			}
			return;
		}
	}
	Key_action_texts record;
	const std::string hint = target_key_actions(record);
	// Without a menu action of its own the key opens the full menu.
	if (hint.empty() || record.menu_action.empty()) {
		open_target_action_menu();
		return;
	}
	if (thing == nullptr) {
		player_action_menu(false, true);
		return;
	}
	const std::vector<std::string> labels = target_choice_labels();
	// If each menu entry already has a key, a menu would add nothing and the alt action runs at
	// once. One label outside the three texts is enough to open it.
	const bool all_keyed = std::all_of(labels.begin(), labels.end(), [&record](const std::string& label) {
		return label == record.space_action || label == record.shift_action || label == record.menu_action;
	});
	if (all_keyed) {
		player_action_menu(false, true);
	} else {
		open_target_action_menu();
	}
}

void Space_choice::operator()() const {
	player_action_menu(false, false);
}

void Modifier_choice::operator()() const {
	// Exactly one modifier is passed on: shift true gives Shift+Space, shift false the alt action.
	player_action_menu(shift, !shift);
}

void Alt_choice::operator()() const {
	player_action_menu(false, true);
}
