/*
 * Builds the hint wording for what Space, Shift+Space and the menu key do to the current target.
 * target_action_text is the main entry: it words a drop while an item is being placed, else lists
 * the choices from Friend_inventory_actions, and without those goes through target_key_actions to
 * the branch for a thing or a person. Those branches fill a Key_action_texts record and return the
 * line; for a thing, the record is then compared with the target's menu labels to decide what is
 * added for the menu key. Key names such as "Space" stay symbolic until key_hint, where key_label
 * turns them into keyboard or controller wording.
 */
#include "input/key_actions.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "app/pointer_cursor.h"
#include "app/targeting_settings.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/target_play.h"
#include "friend/target_queries.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "input/action_choices.h"
#include "input/action_classes.h"
#include "input/controller_bindings.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/object_texts.h"
#include "input/prompted_commands.h"
#include "input/targeting.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <vector>

namespace {
// These numbers go to text() as they are. Ids from tool rules and owner hints are 1024 higher and
// must be lowered before text() gets them.
constexpr int talk_text = 3840;
constexpr int attack_text = 3841;
constexpr int inventory_text = 3842;
constexpr int keep_attacking_text = 3843;
constexpr int operate_text = 3844;
constexpr int open_text = 3845;
constexpr int read_text = 3846;
constexpr int take_text = 3847;
constexpr int take_all_text = 3848;
constexpr int steal_text = 3849;
constexpr int steal_all_text = 3850;
constexpr int ready_text = 3851;
constexpr int unready_text = 3852;
constexpr int unready_some_text = 3853;
constexpr int give_away_text = 3855;
constexpr int place_text = 3856;
constexpr int place_some_text = 3857;
constexpr int some_text = 3858;
constexpr int drink_text = 3859;
constexpr int look_into_text = 3860;
constexpr int pull_text = 3861;
constexpr int unlock_text = 3865;
constexpr int pick_lock_text = 3866;
constexpr int return_to_owner_text = 3870;
constexpr int drop_here_text = 3871;
constexpr int more_text = 3874;
constexpr int key_hint_text = 3968;
constexpr int drop_at_feet_text = 3969;
constexpr int move_pointer_text = 3970;
constexpr int with_stick_text = 3971;
constexpr int with_mouse_text = 3972;
constexpr int hand_to_text = 3973;
constexpr int give_to_text = 3974;
constexpr int put_into_text = 3975;
constexpr int put_onto_text = 3976;
constexpr int hold_button_text = 3977;
constexpr int locked_text = 4152;
constexpr int space_label_text = 6240;
constexpr int shift_space_label_text = 6241;
constexpr int alt_space_label_text = 6242;
constexpr int ctrl_space_label_text = 6244;
constexpr int crystal_ball_shape = 863;
constexpr int potion_shape = 893;

std::string text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

bool black_gate() {
	return game_type == BLACK_GATE;
}

Actor* acting_actor() {
	return commanding_actor();
}

const std::string two_spaces = "  ";

// The menu key's place in the hints: with a controller its hold or item
// button, else the keyboard's menu key.
std::string more_key_name() {
	// The result is a key name for key_hint, which still translates it; "Ctrl+Space" becomes the
	// controller's hold or item button in controller_label.
	return controller_in_use() ? std::string("Ctrl+Space") : menu_key_label();
}

std::string space_label() {
	return controller_button_label(action_button_label(Controller_action::TARGET_ACT));
}

// An empty result means that no button label was found; key_label then falls back to the key name
// itself.
std::string controller_label(const std::string& name) {
	if (name == "Space") {
		return space_label();
	}
	if (name == "Shift+Space" || name == "Alt+Space") {
		const std::string modifier =
		    action_button_label(name == "Shift+Space" ? Controller_action::SHIFT : Controller_action::ALT);
		const std::string space = space_label();
		// Both halves are needed: with either one empty the whole label is empty, so a hint never
		// shows half a combination.
		return modifier.empty() || space.empty() ? std::string() : modifier + "+" + space;
	}
	if (name == "C") {
		return controller_button_label(action_button_label(Controller_action::KEY_ACTION, "TOGGLE_COMBAT"));
	}
	if (name == "Ctrl+Space") {
		// A hold binding wins over a plain button for the item menu, and gets its own wording
		// around the button's label.
		const std::string hold = controller_button_label(hold_button_label(Controller_action::ITEM_MENU));
		if (!hold.empty()) {
			return format_message_arg(message_id(hold_button_text), hold);
		}
		return controller_button_label(action_button_label(Controller_action::ITEM_MENU));
	}
	return name;
}

std::string rule_label(const Tool_use_rule& rule) {
	// A label_id of 0 means no label and must be caught before the subtraction, which would make
	// it negative. For example, 4868 reads message 3844.
	return rule.label_id != 0 ? text(rule.label_id - 1024) : std::string();
}

// The thing target carried by another party member.
std::string other_members_item(Key_action_texts& out, Actor* owner, Game_object* obj, int qty) {
	const int spot = owner->spot_of(obj);
	// Giving away is offered only for a movable item and never to a guest; the unready choice
	// below needs a worn stack of at least 2.
	const std::string shift = obj->is_movable() && !is_friend_guest() ? text(give_away_text) : std::string();
	const std::string menu = qty >= 2 && spot >= 0 ? text(unready_some_text) : std::string();
	std::string space;
	// The first case that fits names the Space action, so a worn item that is also readable gets
	// its reading words and not the unready ones.
	if (is_readable_item(obj)) {
		space = cast_or_use_text(obj);
	} else if (key_not_readied_by(owner, obj)) {
		space = text(ready_text);
	} else if (is_usable_non_container(owner, obj)) {
		space = use_verb_text(obj);
	} else if (is_equippable(owner, obj)) {
		space = text(spot < 0 ? ready_text : unready_text);
	} else if (obj->to_container() != nullptr) {
		space = text(open_text);
	}
	if (space.empty()) {
		// Without an action for Space, giving away moves up from Shift+Space to Space. When that
		// is missing too, the line is empty and out is left unfilled, even if menu has a text.
		return shift.empty() ? std::string() : set_key_action_texts(out, shift, "", menu);
	}
	return set_key_action_texts(out, space, shift, menu);
}

// The thing target in the acting actor's own belongings.
std::string own_item(Key_action_texts& out, Actor* actor, Game_object* obj, int qty) {
	const int spot = actor->spot_of(obj);
	// A single item gets no menu text. A stack of 5 gets the place-some text in a pack and the
	// unready-some text when worn, as a negative spot means not worn.
	const std::string menu = qty < 2 ? std::string() : text(spot < 0 ? place_some_text : unready_some_text);
	std::string shift = text(place_text);
	std::string space;
	const Tool_use_rule* rule = tool_use_rule_for(obj);
	if (is_readable_item(obj)) {
		space = cast_or_use_text(obj);
	} else if (rule != nullptr && rule->flag != 0) {
		space = rule_label(*rule);
	} else if (black_gate() && obj->get_shapenum() == crystal_ball_shape && obj->get_framenum() == 0) {
		space = text(look_into_text);
	} else if (key_not_readied_by(actor, obj)) {
		space = text(ready_text);
	} else if (obj->to_container() == nullptr && !obj->has_usecode()) {
		if (is_equippable(actor, obj)) {
			space = text(spot < 0 ? ready_text : unready_text);
		} else {
			// Placing becomes the Space action here, so Shift+Space is cleared to keep the same
			// words from showing twice.
			space = text(place_text);
			shift.clear();
		}
	} else {
		space = obj->to_container() != nullptr ? text(open_text) : std::string(use_verb_text(obj));
	}
	return set_key_action_texts(out, space, shift, menu);
}

// The take word of the list that a container window shows: stealing when
// anything there is not the party's.
std::string window_list_text(Game_object* obj) {
	// This is the direct owner, not the top one: for an item in a bag inside a chest, the list is
	// the bag's.
	Container_game_object* box = obj->get_owner();
	if (box == nullptr) {
		return {};
	}
	const std::vector<Game_object*> items = container_items(box);
	// With at most one item there is no list to take, and the caller shows no Shift+Space action.
	if (items.size() <= 1) {
		return {};
	}
	// One unowned item is enough to change the wording for the whole list.
	const bool stolen = std::any_of(items.begin(), items.end(), [](Game_object* each) { return is_unowned_pickup(each); });
	return text(stolen ? steal_all_text : take_all_text);
}

std::string world_thing(Key_action_texts& out, Actor* actor, Game_object* obj, const std::string& take,
                        const std::string& some) {
	// The menu key's take text, empty for what cannot be moved. The door states come first below,
	// so a locked thing never reaches the open or operate wording.
	const std::string c = obj->is_movable() ? take : std::string();
	switch (door_key_state(actor, obj)) {
	case 2:
		// The returned hint is dropped because the line must begin with the locked text; the call
		// still matters, as target_action_text reads the record.
		set_key_action_texts(out, text(pick_lock_text), "", c);
		return text(locked_text) + two_spaces + key_hint(text(pick_lock_text), "Space");
	case 3:
		set_key_action_texts(out, "", "", c);
		// Space has no action in this state, so the line holds the locked text and, for a movable
		// thing, the take hint under the menu key.
		return c.empty() ? text(locked_text) : text(locked_text) + two_spaces + key_hint(c, menu_key_label());
	case 1:
		return set_key_action_texts(out, text(unlock_text), "", c);
	default:
		break;
	}
	if (const int hint = owner_hint_text(obj); hint != 0) {
		return set_key_action_texts(out, text(hint - 1024), "", c);
	}
	// A rule with flag 0 is passed over on a guest, and the thing then gets its wording from the
	// cases below. A rule that applies leaves the menu text empty, even for a movable thing.
	if (const Tool_use_rule* rule = tool_use_rule_for(obj); rule != nullptr && (rule->flag != 0 || !is_friend_guest())) {
		return set_key_action_texts(out, rule_label(*rule), "", "");
	}
	if (is_viewable_item(obj)) {
		std::string space;
		if (is_readable_item(obj)) {
			space = cast_or_use_text(obj);
		} else if (obj->get_shapenum() == potion_shape) {
			space = text(drink_text);
		} else if (black_gate() && obj->get_shapenum() == crystal_ball_shape && obj->get_framenum() == 0) {
			space = text(look_into_text);
		} else {
			space = use_verb_text(obj);
		}
		return set_key_action_texts(out, space, "", c);
	}
	switch (action_class(obj)) {
	case action_class_levers: {
		const int shape = obj->get_shapenum();
		const bool pulled = black_gate() && (shape == 696 || shape == 583 || shape == 1011);
		return set_key_action_texts(out, pulled ? text(pull_text) : std::string(use_verb_text(obj)), "", c);
	}
	case action_class_signs:
		return set_key_action_texts(out, text(read_text), "", "");
	case action_class_none:
		// Things outside the named classes get the open wording; is_drop_container asks for this
		// same class.
		return set_key_action_texts(out, text(open_text), "", c);
	case action_class_furniture:
	case action_class_doors_and_lamps:
		return set_key_action_texts(out, text(operate_text), "", c);
	case action_class_loot:
	case action_class_decor:
		break;
	}
	// Loot and decor arrive here: taking is the Space action itself, and the menu text is the one
	// for part of a stack.
	return set_key_action_texts(out, take, "", some);
}

std::string thing_key_actions(Key_action_texts& out, Actor* actor, Game_object* obj) {
	const bool picked = item_target_in_gump();
	const Game_object* top = obj->get_top_owner();
	const int qty = obj->get_quantity();
	const std::string take = text(is_unowned_pickup(obj) ? steal_text : take_text);
	const std::string some = qty >= 2 ? text(some_text) : std::string();
	// Party ownership is settled before the window and world cases, so an item carried by the
	// party is never worded as taken or stolen, even when it was picked in an open window.
	if (Actor* owner = party_owner_of(actor, obj, picked)) {
		return other_members_item(out, owner, obj, qty);
	}
	if (top == actor) {
		return own_item(out, actor, obj, qty);
	}
	if (picked) {
		// An item in an open window that is not the party's: Shift+Space takes the whole list,
		// while Space reads, opens or takes this one item.
		const std::string list = window_list_text(obj);
		if (is_readable_item(obj)) {
			return set_key_action_texts(out, cast_or_use_text(obj), list, take);
		}
		if (obj->to_container() != nullptr) {
			return set_key_action_texts(out, text(open_text), list, take);
		}
		return set_key_action_texts(out, take, list, some);
	}
	return world_thing(out, actor, obj, take, some);
}

std::string person_key_actions(Key_action_texts& out, Actor* actor, Actor* person) {
	if (person == actor) {
		return set_key_action_texts(out, text(inventory_text), "", "");
	}
	const Game_window* gwin = Game_window::get_instance();
	// The main actor is tested by pointer as well as by the party flag, so either one is enough to
	// count as party.
	const bool party = person == gwin->get_main_actor() || person->get_flag(Ireg_game_object::in_party);
	const bool guest = is_friend_guest();
	if (!gwin->in_combat()) {
		const bool talk = npc_talk_entry(person) != 0;
		if (!party) {
			// A hostile gets attack on Space. Anyone else outside the party keeps attack on
			// Shift+Space, whether or not there is a talk entry for Space.
			if (is_hostile_attackable(actor, person)) {
				return set_key_action_texts(out, text(attack_text), "", "");
			}
			return talk ? set_key_action_texts(out, text(talk_text), text(attack_text), "")
			            : key_hint(text(attack_text), "Shift+Space");
		}
		if (!guest) {
			return talk ? set_key_action_texts(out, text(talk_text), text(inventory_text), "")
			            : key_hint(text(inventory_text), "Shift+Space");
		}
		// A guest is offered no inventory for party members, so without a talk entry the line is
		// empty.
		return talk ? set_key_action_texts(out, text(talk_text), "", "") : std::string();
	}
	if (!can_attack_target(actor, person)) {
		return {};
	}
	if (guest) {
		return set_key_action_texts(out, text(attack_text), "", "");
	}
	const Actor* avatar = gwin->get_main_actor();
	// The keep-attacking wording follows the main actor's target, not that of the acting actor,
	// and a guest has returned before this point.
	const bool already = avatar != nullptr && avatar->get_target() == person;
	return set_key_action_texts(out, text(already ? keep_attacking_text : attack_text), "", "");
}

// The place prompt's line: where the item would go from the pointer.
std::string placing_text() {
	Game_object* on_target = nullptr;
	const bool moved = pointer_on_current_target(on_target);
	// With no target under the pointer and no pointer movement, the item would land at the feet,
	// so the line also tells how to move the pointer.
	if (on_target == nullptr && !moved) {
		return key_hint(text(drop_at_feet_text), "Space") + two_spaces +
		       format_message_arg(message_id(move_pointer_text),
		                          text(controller_in_use() ? with_stick_text : with_mouse_text));
	}
	Game_object* receiver = on_target;
	if (receiver == nullptr) {
		const Pointer_cursor* pointer = Pointer_cursor::current();
		// Without a target of its own the place comes from the pointer's position; no pointer or
		// no fitting receiver there leaves the drop-here wording.
		receiver = pointer != nullptr ? drop_target_at(pointer->get_x(), pointer->get_y()) : nullptr;
	}
	if (receiver == nullptr) {
		return key_hint(text(drop_here_text), "Space");
	}
	if (receiver->to_actor_const() != nullptr) {
		const std::string name = object_name_or_default(receiver);
		std::string action;
		if (receiver->get_flag(Ireg_game_object::in_party)) {
			// The placed item is held weakly and may be gone by now; owner is then false and the
			// giving words are used.
			const Game_object_shared item = placing_item.lock();
			const bool owner = item != nullptr && item->get_top_owner() == receiver;
			action = owner ? text(return_to_owner_text) : format_message_arg(message_id(give_to_text), name);
		} else {
			// Reached only through on_target, because drop_target_at answers no actor outside the
			// party.
			action = format_message_arg(message_id(hand_to_text), name);
		}
		return key_hint(action, "Space");
	}
	// A receiver found by drop_target_at has passed this test already, so the "onto" words can
	// come only from on_target.
	const int words = is_drop_container(receiver) ? put_into_text : put_onto_text;
	return key_hint(format_message_arg(message_id(words), item_display_name(receiver)), "Space");
}

bool one_of(const std::string& label, const Key_action_texts& texts) {
	// The comparison is by the displayed words, so a menu entry counts as already shown only when
	// its text matches exactly.
	return label == texts.space_action || label == texts.shift_action || label == texts.menu_action;
}
} // namespace

std::string key_label(const std::string& key_name) {
	// On the keyboard only the four Space combinations have texts of their own; other names, such
	// as "U", are shown as they are.
	if (!controller_in_use()) {
		if (key_name == "Space") {
			return text(space_label_text);
		}
		if (key_name == "Shift+Space") {
			return text(shift_space_label_text);
		}
		if (key_name == "Alt+Space") {
			return text(alt_space_label_text);
		}
		if (key_name == "Ctrl+Space") {
			return text(ctrl_space_label_text);
		}
		return key_name;
	}
	std::string label = controller_label(key_name);
	return label.empty() ? key_name : label;
}

std::string key_hint(const std::string& action, const std::string& key_name) {
	// The message takes the action first and the key second; translations must keep to these two
	// arguments.
	return format_message(message_id(key_hint_text), {action, key_label(key_name)});
}

// Fills all three texts but returns a line with only Space and Shift+Space. The menu text is left
// to target_action_text, which may show the "more" hint in its place.
std::string set_key_action_texts(Key_action_texts& out, const std::string& space, const std::string& shift,
                                 const std::string& menu) {
	out.space_action = space;
	out.shift_action = shift;
	out.menu_action = menu;
	std::string hint = key_hint(space, "Space");
	if (!shift.empty()) {
		hint += two_spaces + key_hint(shift, "Shift+Space");
	}
	return hint;
}

std::string target_key_actions(Key_action_texts& out) {
	Actor* actor = acting_actor();
	// A thing target takes precedence over a person target, and without an acting actor neither
	// gives a line.
	if (Game_object* thing = item_target()) {
		if (actor == nullptr) {
			return {};
		}
		// Keeps the object alive until the wording is done, as the calls below work with a plain
		// pointer.
		const Game_object_shared hold = thing->shared_from_this();
		return thing_key_actions(out, actor, thing);
	}
	const Game_window* gwin = Game_window::get_instance();
	Actor* person = gwin != nullptr ? gwin->player_target() : nullptr;
	if (actor == nullptr || person == nullptr) {
		return {};
	}
	return person_key_actions(out, actor, person);
}

std::string target_action_text() {
	if (placing_object) {
		return placing_text();
	}
	Game_object* thing = item_target();
	const Game_object_shared hold = thing != nullptr ? thing->shared_from_this() : nullptr;
	if (thing != nullptr) {
		const std::vector<Friend_menu_choice> choices = Friend_inventory_actions(acting_actor(), thing);
		if (!choices.empty()) {
			// Three keys can name three choices. With 3 choices all are shown; with 5 only the
			// first two are, since the third key is needed to open the rest.
			const size_t shown = choices.size() <= 3 ? choices.size() : 2;
			const std::string keys[3] = {"Space", "Shift+Space", menu_key_label()};
			std::string hint;
			for (size_t i = 0; i < shown; ++i) {
				if (i > 0) {
					hint += two_spaces;
				}
				hint += key_hint(choices[i].label, keys[i]);
			}
			if (shown < choices.size()) {
				hint += two_spaces + key_hint(text(more_text), more_key_name());
			}
			return hint;
		}
	}
	Key_action_texts record;
	std::string hint = target_key_actions(record);
	if (hint.empty() || thing == nullptr) {
		return hint;
	}
	const std::vector<std::string> labels = target_choice_labels();
	// One menu label that the record does not hold is enough for the "more" hint, which then
	// replaces the record's own menu text.
	const bool more = std::any_of(labels.begin(), labels.end(),
	                              [&record](const std::string& label) { return !one_of(label, record); });
	if (more) {
		hint += two_spaces + key_hint(text(more_text), more_key_name());
	} else if (!record.menu_action.empty()) {
		// The keyboard normally uses Ctrl+Space, and U when that combination is taken; a
		// controller uses its Alt+Space combination.
		const char* key = controller_in_use() ? "Alt+Space" : (ctrl_space_taken() ? "U" : "Ctrl+Space");
		// A locked thing's line names the menu key's action already.
		const std::string menu = key_hint(record.menu_action, key);
		if (hint.find(menu) == std::string::npos) {
			hint += two_spaces + menu;
		}
	}
	return hint;
}

void refresh_target_action_text() {
	Hint_line& line = hint_line();
	// Only a line already on show is rebuilt, so a refresh never brings up a hint by itself. If
	// the new text is empty, later refreshes leave it empty.
	if (!line.detail.empty()) {
		line.detail = target_action_text();
		line.detail_changed = true;
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// Null means that nothing at the point can receive the item, and placing_text then words a drop on
// the spot. A gump over the point also gives null, so what lies behind a window is never chosen.
Game_object* drop_target_at(int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	const Gump_handler* gumps = gwin->get_gump_handler();
	if (gumps != nullptr && gumps->find_gump_at(x, y, true) != nullptr) {
		return nullptr;
	}
	Game_object* obj = gwin->object_at_screen_point(x, y);
	if (obj == nullptr) {
		return nullptr;
	}
	if (obj->to_actor() != nullptr) {
		// An actor ends the search here: a party member receives the item, anyone else gives null
		// and is not tried as a container.
		return obj->get_flag(Ireg_game_object::in_party) ? obj : nullptr;
	}
	return is_drop_container(obj) ? obj : nullptr;
}

bool is_drop_container(const Game_object* obj) {
	// The item being placed must not be its own receiver. Actors are refused too, as callers
	// handle them before asking; a container also needs action_class_none and a shape without the
	// locked flag.
	if (obj == nullptr || obj == placing_item.lock().get() || obj->to_actor_const() != nullptr ||
	    obj->to_container_const() == nullptr || action_class(obj) != action_class_none) {
		return false;
	}
	return !obj->get_info().has_shape_flag(Shape_info::locked);
}
