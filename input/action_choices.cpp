/*
 * Builds the labelled actions that can be offered for one game object. Friend_item_menu_choices
 * asks Friend_inventory_actions first, which settles whose item it is and fills in the carried
 * choices; if that list comes back empty, it builds a general one from the Space action, take,
 * give and place. target_choice_labels follows the same path for the current target and keeps just
 * the labels. Ownership and labels are settled while the list is built, whereas windows, selection
 * and quantities are looked up when a choice runs. Closures that name an object therefore hold it
 * by shared pointer until then.
 */
#include "input/action_choices.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/action_classes.h"
#include "input/item_commands.h"
#include "input/key_actions.h"
#include "input/keyring_actions.h"
#include "input/player_action.h"
#include "input/prompted_commands.h"
#include "input/targeting.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// These are plain message table numbers, as text() takes them. The two "all" texts carry a total
// and go through message_id and format_message_arg instead.
constexpr int open_text = 3845;
constexpr int take_text = 3847;
constexpr int steal_text = 3849;
constexpr int ready_text = 3851;
constexpr int unready_text = 3852;
constexpr int give_text = 3854;
constexpr int give_away_text = 3855;
constexpr int place_text = 3856;
constexpr int some_text = 3858;
constexpr int look_into_text = 3860;
constexpr int gather_keys_text = 3867;
constexpr int keys_off_text = 3868;
constexpr int onto_keyring_text = 3869;
constexpr int place_all_text = 3872;
constexpr int give_all_text = 3873;
constexpr int crystal_ball_shape = 863;

using Held = std::vector<Game_object_shared>;

std::string text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

bool black_gate() {
	return game_type == BLACK_GATE;
}

// Each element is dereferenced, so the list must not contain null.
Held hold_all(const std::vector<Game_object*>& objects) {
	Held held;
	held.reserve(objects.size());
	for (Game_object* each : objects) {
		held.push_back(each->shared_from_this());
	}
	return held;
}

// The pointers stay valid only while held does, so the result is meant for passing straight into a
// call.
std::vector<Game_object*> raw(const Held& held) {
	std::vector<Game_object*> objects;
	objects.reserve(held.size());
	for (const Game_object_shared& each : held) {
		objects.push_back(each.get());
	}
	return objects;
}

// The gump that shows the item, while the thing target lies in a window.
Gump* gump_for_run(const Game_object* obj) {
	// Both callers ask from inside a running choice, since the window open when the list was built
	// may be gone by then.
	return item_target_in_gump() ? gump_showing(obj) : nullptr;
}

std::function<void()> use_action(const Game_object_shared& obj) {
	return [obj] {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->use_object(obj.get(), true);
		}
	};
}

// Places n of the item (0: the whole stack) with the held objects; an item
// picked in a window keeps the window's selection where it was.
void place_and_retarget(const Game_object_shared& obj, int n, const Held& extras, bool picked, bool retarget) {
	// The index has to be read before placing: once the item has left the window,
	// open_gump_item_index would answer 0 and the selection would jump to the first item.
	const int index = open_gump_item_index(obj.get());
	// For a stack of 12, n = 0 places 12 and n = 5 places 5.
	const int count = n > 0 ? n : obj->get_quantity();
	// place_item stands first in the condition, so the item is placed whatever the flags say; they
	// decide only whether the old index is targeted again.
	if (place_item(obj.get(), count, raw(extras)) && retarget && picked && item_target_in_gump()) {
		target_in_container_gump(index);
	}
}

std::function<void()> place_action(const Game_object_shared& obj, Held extras, bool picked, bool retarget) {
	// The held contents are moved into the closure, which then owns them, and the 0 asks for the
	// whole stack at the time of the run.
	return [obj, extras = std::move(extras), picked, retarget] { place_and_retarget(obj, 0, extras, picked, retarget); };
}

std::function<void()> ready_action(const std::shared_ptr<Actor>& owner, const Game_object_shared& obj) {
	return [owner, obj] { ready_item(owner.get(), obj.get(), gump_for_run(obj.get())); };
}

std::shared_ptr<Actor> share_actor(Actor* actor) {
	// shared_from_this gives a pointer to the base type. The unchecked cast back is sound because
	// the argument is already an Actor, and ownership stays shared with the existing pointers.
	return std::static_pointer_cast<Actor>(actor->shared_from_this());
}

// Counts the container along with its contents: a bag of quantity 1 holding stacks of 20 and 3
// gives 24.
int held_total(Game_object* obj, const std::vector<Game_object*>& held) {
	int total = obj->get_quantity();
	for (const Game_object* each : held) {
		total += each->get_quantity();
	}
	return total;
}

// The first carried choices: the use, tool, reading or readying ones.
void primary_choices(std::vector<Friend_menu_choice>& list, Actor* owner, Game_object* obj, bool own) {
	// The tests below run in order and each match returns, so the first kind that fits decides the
	// choices. A readable item, for instance, gets no tool or ready choice.
	const Game_object_shared held = obj->shared_from_this();
	if (is_readable_item(obj)) {
		list.push_back({cast_or_use_text(obj), use_action(held)});
		return;
	}
	if (own) {
		if (const Tool_use_rule* rule = tool_use_rule_for(obj); rule != nullptr && rule->flag != 0) {
			// Rules store the message id, which lies 1024 above the table number that text()
			// expects: id 4869 becomes 3845. An id of 0 means no label and is tested first, or it
			// would turn into -1024.
			const std::string label = rule->label_id != 0 ? text(rule->label_id - 1024) : std::string();
			list.push_back({label, [held] { use_party_tool_on(held.get()); }});
			return;
		}
	}
	if (black_gate() && obj->get_shapenum() == crystal_ball_shape && obj->get_framenum() == 0) {
		list.push_back({text(look_into_text), use_action(held)});
		return;
	}
	if (black_gate() && obj->get_shapenum() == bg_keyring_shape) {
		std::vector<Friend_menu_choice> keyring = Friend_keyring_actions(obj, owner);
		std::move(keyring.begin(), keyring.end(), std::back_inserter(list));
		return;
	}
	if (obj->to_container() != nullptr) {
		list.push_back({text(open_text), use_action(held)});
		return;
	}
	// For the actor's own item having usecode is enough; for another member's item the stricter
	// question is asked with that owner.
	const bool usable = own ? obj->has_usecode() : is_usable_non_container(owner, obj);
	// Being edible counts only together with being usable, while an equippable item can be readied
	// without any use.
	const bool readies = is_equippable(owner, obj) || (usable && shape_is_edible(obj));
	if (!usable && !readies) {
		return;
	}
	// A spot below 0 means the owner does not have the item readied. Both labels run the same
	// ready_item call, so the test affects the wording and not the action.
	const Friend_menu_choice ready{text(owner->spot_of(obj) < 0 ? ready_text : unready_text),
	                               ready_action(share_actor(owner), held)};
	if (!usable) {
		list.push_back(ready);
		return;
	}
	const Friend_menu_choice use{use_verb_text(obj), use_action(held)};
	if (!readies) {
		list.push_back(use);
	} else if (key_not_readied_by(owner, obj)) {
		// The order matters to whoever takes the first choice: readying leads only in this key
		// case, and using leads in the other.
		list.push_back(ready);
		list.push_back(use);
	} else {
		list.push_back(use);
		list.push_back(ready);
	}
}

// Keeps the first choice of each label and the order of the rest: Take, Some, Take becomes Take,
// Some. Each entry is compared before it is moved, because its label cannot be relied on
// afterwards.
void drop_repeated_labels(std::vector<Friend_menu_choice>& list) {
	std::vector<Friend_menu_choice> kept;
	kept.reserve(list.size());
	for (Friend_menu_choice& each : list) {
		const bool seen = std::any_of(kept.begin(), kept.end(),
		                              [&each](const Friend_menu_choice& k) { return k.label == each.label; });
		if (!seen) {
			kept.push_back(std::move(each));
		}
	}
	list = std::move(kept);
}
} // namespace

std::vector<Friend_menu_choice> Friend_keyring_actions(Game_object* keyring, Actor* owner) {
	std::vector<Friend_menu_choice> list;
	if (keyring == nullptr) {
		return list;
	}
	const Game_object_shared ring = keyring->shared_from_this();
	list.push_back({text(gather_keys_text), [ring] { keyring_action(ring.get()); }});
	// Taking keys off needs an owner to receive them, so without one, or on a guest, gathering is
	// the only choice.
	if (!is_friend_guest() && owner != nullptr) {
		const std::shared_ptr<Actor> who = share_actor(owner);
		list.push_back({text(keys_off_text), [who] { take_keys_from_keyring(who.get()); }});
	}
	return list;
}

std::vector<Friend_menu_choice> Friend_inventory_actions(Actor* actor, Game_object* obj) {
	std::vector<Friend_menu_choice> list;
	if (actor == nullptr || obj == nullptr) {
		return list;
	}
	Game_object* top = obj->get_top_owner();
	// The top owner is the outermost holder, so an item inside the actor's own backpack still
	// counts as the actor's.
	const bool own = top == actor;
	const bool guest = is_friend_guest();
	const bool picked = item_target_in_gump();
	Actor* owner = actor;
	if (!own) {
		if (guest) {
			return list;
		}
		// No owner here means an empty list, which sends Friend_item_menu_choices on to its
		// general choices.
		owner = party_owner_of(actor, obj, picked);
		if (owner == nullptr) {
			return list;
		}
	}
	const Game_object_shared held = obj->shared_from_this();
	primary_choices(list, owner, obj, own);

	if (black_gate() && obj->get_shapenum() == key_shape) {
		// The keyring is looked for from the acting actor, not from the key's owner, and the
		// closure holds it as well as the key.
		if (Game_object* keyring = find_party_item(actor, bg_keyring_shape, c_any_qual)) {
			const Game_object_shared ring = keyring->shared_from_this();
			list.push_back({text(onto_keyring_text), [held, ring] { key_to_keyring_choice(held.get(), ring.get()); }});
		}
	}
	// The remaining choices all move the item, so an immovable one ends here with what it has.
	if (!obj->is_movable()) {
		return list;
	}
	list.push_back({text(place_text), place_action(held, {}, picked, true)});
	if (obj->get_quantity() >= 2) {
		const std::shared_ptr<Actor> who = share_actor(owner);
		list.push_back({text(some_text), [held, who, picked] {
			                // Asked again at run time, because the item may have been readied or
			                // put away since the list was built. A readied stack is split by
			                // unreadying part of it, without the quantity prompt here.
			                if (who->spot_of(held.get()) >= 0) {
				                unready_part_of_stack(who.get(), held.get(), gump_for_run(held.get()));
				                return;
			                }
			                const int n = item_quantity_prompt(held.get(), true);
			                // An answer of 0 must stop here, since place_and_retarget would read
			                // it as the whole stack.
			                if (n > 0) {
				                place_and_retarget(held, n, {}, picked, true);
			                }
		                }});
	}
	if (own || !guest) {
		list.push_back({text(give_text), [held] { give_item_to_party_member(held.get()); }});
	}
	// Contents are offered only for an item picked in a window; elsewhere the list stays empty and
	// the block below is skipped.
	const std::vector<Game_object*> inside = picked ? container_items(obj) : std::vector<Game_object*>();
	if (!inside.empty()) {
		const std::string total = std::to_string(held_total(obj, inside));
		const Held extras = hold_all(inside);
		list.push_back({format_message_arg(message_id(place_all_text), total), place_action(held, extras, picked, true)});
		if (own || !guest) {
			list.push_back({format_message_arg(message_id(give_all_text), total),
			                [held, extras] { give_items_to_party_member(held.get(), raw(extras)); }});
		}
	}
	return list;
}

std::vector<Friend_menu_choice> Friend_item_menu_choices(Actor* actor, Game_object* obj) {
	std::vector<Friend_menu_choice> list = Friend_inventory_actions(actor, obj);
	// A carried list is returned as it stands. The null test has to come before obj is used below,
	// as Friend_inventory_actions also answers null arguments with an empty list.
	if (!list.empty() || actor == nullptr || obj == nullptr) {
		return list;
	}
	const Game_object_shared held = obj->shared_from_this();
	Game_object* top = obj->get_top_owner();
	const Game_window* gwin = Game_window::get_instance();
	// Carried means that the outermost holder is an actor who is either the main actor or flagged
	// as in the party; a chest or a stranger does not count.
	const bool carried = top != nullptr && top->to_actor() != nullptr &&
	                     ((gwin != nullptr && top == gwin->get_main_actor()) || top->get_flag(Ireg_game_object::in_party));
	const bool own = top == actor;
	const bool guest = is_friend_guest();
	const bool picked = item_target_in_gump();
	const bool movable = obj->is_movable();
	Key_action_texts record;
	target_key_actions(record);
	const std::string take = text(is_unowned_pickup(obj) ? steal_text : take_text);
	if (!record.space_action.empty()) {
		list.push_back({record.space_action, Space_choice{}});
	}
	// Compared by wording: when Space already takes the item, a second take choice would only
	// repeat it. The flag in Modifier_choice records whether a party owner was found.
	if (record.space_action != take && movable && !own && !carried) {
		list.push_back({take, Modifier_choice{party_owner_of(actor, obj, picked) != nullptr}});
	}
	if (!carried) {
		if (obj->get_quantity() >= 2) {
			list.push_back({text(some_text), Alt_choice{}});
		}
		drop_repeated_labels(list);
		return list;
	}
	if (!guest || own) {
		if (movable) {
			list.push_back({text(give_away_text), [held] { give_item_to_party_member(held.get()); }});
		}
		if (obj->get_quantity() >= 2 && own) {
			list.push_back({text(some_text), Alt_choice{}});
		}
	}
	if (movable) {
		// Unlike in the carried list, the last argument is false, so the selection is left alone
		// after placing.
		list.push_back({text(place_text), place_action(held, {}, picked, false)});
		const std::vector<Game_object*> inside = picked ? container_items(obj) : std::vector<Game_object*>();
		if (!inside.empty()) {
			const std::string total = std::to_string(held_total(obj, inside));
			const Held extras = hold_all(inside);
			if (!guest || own) {
				list.push_back({format_message_arg(message_id(give_all_text), total),
				                [held, extras] { give_items_to_party_member(held.get(), raw(extras)); }});
			}
			list.push_back({format_message_arg(message_id(place_all_text), total), place_action(held, extras, picked, false)});
		}
	}
	drop_repeated_labels(list);
	return list;
}

std::vector<std::string> target_choice_labels() {
	std::vector<std::string> labels;
	Game_object* thing = item_target();
	Actor* actor = commanding_actor();
	if (thing == nullptr || actor == nullptr) {
		return labels;
	}
	// Keeps the target alive while its choices are built and read.
	const Game_object_shared hold = thing->shared_from_this();
	// Only the label strings are copied out; the list and its closures go away when the loop ends,
	// and none of them is run.
	for (const Friend_menu_choice& each : Friend_item_menu_choices(actor, thing)) {
		labels.push_back(each.label);
	}
	return labels;
}
