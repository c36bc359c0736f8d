/*
 * Carries out what the player does with items: taking, readying, giving, using tools, opening
 * inventories, sorting, and choosing or dropping a target. The commands find who acts through
 * commanding_actor and the party list, move things through move_into, and report the outcome as a
 * message hint in the target line's place. Dialogs let the world run, so items are held by shared
 * pointer across them, and names are built before a move can change a stack. Taking what is not
 * the party's needs a second press, whose pending state lives in the hint line and is cleared by
 * cancel_target.
 */
#include "input/item_commands.h"

#include "input/targeting.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "app/screen_points.h"
#include "friend/combat_spots.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "input/action_choices.h"
#include "input/action_classes.h"
#include "input/choice_gump.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "usecode/click_object.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {
constexpr int item_commands_no_target_text = 4098;
constexpr int no_thing_target_text = 4100;
constexpr int item_commands_choose_target_text = 4101;
constexpr int item_commands_out_of_reach_text = 4104;
constexpr int nothing_to_sort_text = 4106;
constexpr int no_backpack_text = 4107;
constexpr int recipient_no_backpack_text = 4108;
constexpr int cannot_move_text = 4109;
constexpr int took_one_text = 4121;
constexpr int took_some_text = 4122;
constexpr int item_commands_empty_container_text = 4123;
constexpr int took_none_text = 4124;
constexpr int readied_text = 4128;
constexpr int put_away_text = 4129;
constexpr int nothing_readied_text = 4130;
constexpr int give_title_text = 4144;
constexpr int given_text = 4145;
constexpr int some_given_text = 4146;
constexpr int two_handed_type = 18;
constexpr int flag_okay_to_take = 11;

// Formatted messages are asked for by the number plus 1024, plain ones by the number itself. Ids
// that arrive with the 1024 included, such as a refusal of 5128, are brought back to 4104 before
// item_commands_hint_text.
uint32_t item_commands_id(int text) {
	return static_cast<uint32_t>(text + 1024);
}

void item_commands_hint_text(int text) {
	show_message_hint(Message_table::message_text(text));
}

void hint_format(int text, const std::vector<std::string>& args) {
	show_message_hint(format_message(item_commands_id(text), args));
}

// Names the gump that shows the object as its source or, when none does, the caller's fallback.
// Callers here give spot -1 for a pack and quantity 0 when they name no count.
bool move_into(Game_object* obj, Game_object* destination, int spot, int quantity, Gump* fallback = nullptr) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || obj == nullptr) {
		return false;
	}
	Gump* gump = gump_showing(obj);
	return gwin->drop_object_into(obj, gump != nullptr ? gump : fallback, destination, spot, quantity);
}

// The actor's backpack: a container in spot 1, else none.
Game_object* backpack_of(Actor* actor) {
	Game_object* pack = actor != nullptr ? actor->object_in_spot(backpack_spot) : nullptr;
	return pack != nullptr && pack->to_container() != nullptr ? pack : nullptr;
}

// The array has room for nine, which the list written by list_party_members must not exceed.
// Without a game window the count is 0 and the list is empty.
std::vector<Actor*> party_with_avatar() {
	std::array<Actor*, 9> party{};
	const Game_window* gwin = Game_window::get_instance();
	const int count = gwin != nullptr ? gwin->list_party_members(party.data(), true) : 0;
	return {party.begin(), party.begin() + count};
}

Usecode_machine* usecode_or_null() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}
} // namespace

Gump* gump_showing(const Game_object* obj) {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	return gumps != nullptr ? gumps->find_gump_for_object(obj) : nullptr;
}

bool lies_somewhere(const Game_object* obj) {
	return obj->get_owner() != nullptr || obj->get_chunk() != nullptr;
}

Actor* commanding_actor() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	Actor* actor = gwin->get_controlled_actor();
	return actor != nullptr ? actor : gwin->get_main_actor();
}

bool take_all_items(Game_object* container, const std::string& confirm_text) {
	Game_window* gwin = Game_window::get_instance();
	Actor* actor = commanding_actor();
	Container_game_object* box = container != nullptr ? container->to_container() : nullptr;
	if (actor == nullptr || box == nullptr) {
		return false;
	}
	Game_object* dest = backpack_or_self(actor);
	if (dest == container) {
		return false;
	}
	std::vector<Game_object_shared> items;
	bool someone_elses = false;
	box->begin_walk();
	if (Game_object* const first = box->get_first_content()) {
		Game_object* obj = first;
		do {
			items.push_back(obj->shared_from_this());
			someone_elses = someone_elses || !obj->get_flag(flag_okay_to_take);
			obj = obj->get_next();
		} while (obj != nullptr && obj != first);
	}
	box->end_walk();
	if (items.empty()) {
		item_commands_hint_text(item_commands_empty_container_text);
		return true;
	}
	const Game_object* top = container->get_top_owner();
	const bool partys = top != nullptr && top->get_flag(Ireg_game_object::in_party);
	// The conditions stand in this order so that the warning is shown when it is needed and not
	// otherwise. One confirmation covers the whole container: the first press shows confirm_text
	// and moves nothing, a repeat within 3000 ms goes on.
	if (someone_elses && !partys && !show_action_hint(container, 1, confirm_text)) {
		return false;
	}
	// Cleared first, so that a message found after the loop belongs to this take and not to an
	// earlier drop.
	gwin->set_drop_failure_message(0);
	int moved = 0;
	for (const Game_object_shared& item : items) {
		// The backpack itself can be among the items when the container is what carries it. It
		// cannot go into itself, and the loop ends there just as it does at a refused item.
		if (item.get() == dest || !move_into(item.get(), dest, -1, 0)) {
			break;
		}
		++moved;
	}
	if (moved == 1) {
		item_commands_hint_text(took_one_text);
	} else if (moved >= 2) {
		hint_format(took_some_text, {std::to_string(moved)});
	} else if (const int refusal = gwin->get_drop_failure_message(); refusal > 1024) {
		item_commands_hint_text(refusal - 1024);
	} else {
		item_commands_hint_text(took_none_text);
	}
	return moved > 0;
}

// Works as a switch: an item already in one of the actor's spots goes to the backpack, another is
// readied. For the latter it lists the spots that must be free, moves their occupants to the pack,
// readies the item, and tries to put the occupants back if that fails.
void ready_item(Actor* actor, Game_object* item, Gump* gump) {
	if (actor == nullptr || item == nullptr) {
		return;
	}
	const Game_object_shared hold = item->shared_from_this();
	Game_object* pack = backpack_of(actor);
	if (actor->spot_of(item) >= 0) {
		if (pack == nullptr) {
			item_commands_hint_text(no_backpack_text);
		} else if (move_into(item, pack, -1, 0, gump)) {
			hint_format(put_away_text, {item_display_name(item)});
		}
		return;
	}
	const Shape_info& info = item->get_info();
	const int ready_type = info.get_ready_type();
	std::vector<int> spots;
	bool by_shape_info = false;
	int spot = -1;
	bool chosen = false;
	const auto add_spot = [&spots](int s) {
		if (std::find(spots.begin(), spots.end(), s) == spots.end()) {
			spots.push_back(s);
		}
	};
	if (shape_is_edible(item)) {
		add_spot(Actor::rhand);
		// A two-handed item is readied by the left-hand spot, as the next branch shows, so an
		// actor holding one needs that spot emptied as well.
		if (actor->is_two_handed()) {
			add_spot(Actor::lhand);
		}
	} else if (ready_type == two_handed_type) {
		// The left hand comes first because spots.front() is where the item is readied once both
		// are clear.
		add_spot(Actor::lhand);
		add_spot(Actor::rhand);
	} else if (const int combat = ready_spot_for_combat(item); combat >= 0) {
		add_spot(combat);
		if (actor->is_two_handed()) {
			add_spot(Actor::lhand);
		}
	} else if (const int free = free_ready_slot_for(actor, item); free >= 0) {
		spot = free;
		chosen = true;
	} else {
		int ready = 0;
		int alt1 = 0;
		int alt2 = 0;
		actor->get_ready_spots(item, ready, alt1, alt2);
		add_spot(Actor::pair_spot(ready));
		if (ready == two_handed_type) {
			add_spot(Actor::rhand);
		}
		// Here the listed spots tell what to clear, not where the item ends up:
		// free_ready_slot_for is asked again afterwards.
		by_shape_info = true;
	}
	// What was moved out of the way, to go back when the item is not readied.
	std::vector<std::weak_ptr<Game_object>> cleared;
	bool clearing_failed = false;
	if (!chosen) {
		for (const int s : spots) {
			Game_object* occupant = actor->object_in_spot(s);
			if (occupant == nullptr || occupant == item) {
				continue;
			}
			// The backpack is not moved into itself: when it fills a needed spot, clearing stops,
			// and the loop further down deals with what was already moved.
			if (pack == nullptr || occupant == pack || !move_into(occupant, pack, -1, 0, gump)) {
				item_commands_hint_text(cannot_move_text);
				clearing_failed = true;
				break;
			}
			cleared.push_back(occupant->weak_from_this());
		}
		if (!clearing_failed && !spots.empty()) {
			if (by_shape_info) {
				spot = free_ready_slot_for(actor, item);
			} else if (actor->can_ready_in_spot(item, spots.front())) {
				spot = spots.front();
			}
		}
	}
	bool readied = false;
	if (spot >= 0) {
		readied = move_into(item, actor, spot, 0, gump);
		if (readied) {
			hint_format(readied_text, {item_display_name(item)});
		}
	}
	if (readied) {
		return;
	}
	// An occupant that no longer exists or has no owner is passed over. The others go to whichever
	// slot is free for them now, which need not be the one they came from.
	for (const std::weak_ptr<Game_object>& each : cleared) {
		const Game_object_shared occupant = each.lock();
		if (!occupant || occupant->get_owner() == nullptr) {
			continue;
		}
		if (const int back = free_ready_slot_for(actor, occupant.get()); back >= 0) {
			move_into(occupant.get(), actor, back, 0, gump);
		}
	}
	if (spot < 0) {
		item_commands_hint_text(nothing_readied_text);
	}
}

// True means the request was dealt with, even if the player gave no count or there is no backpack.
// False means there was nothing to split: the item is in none of the actor's spots, or it is not a
// stack of two or more.
bool unready_part_of_stack(Actor* actor, Game_object* item, Gump* gump) {
	if (actor == nullptr || item == nullptr || actor->spot_of(item) < 0 || item->get_quantity() < 2) {
		return false;
	}
	Game_object* pack = backpack_of(actor);
	if (pack == nullptr) {
		item_commands_hint_text(no_backpack_text);
		return true;
	}
	const Game_object_shared hold = item->shared_from_this();
	const int count = item_quantity_prompt(item, true);
	if (count <= 0) {
		return true;
	}
	const std::string name = counted_item_text(count, item);
	if (move_into(item, pack, -1, count, gump)) {
		hint_format(put_away_text, {name});
	}
	return true;
}

// Leaves out the dead and whoever holds the item now. The names in choose_recipient's dialog
// follow the same order, so the chosen number indexes this list.
std::vector<Actor*> give_recipients(const Game_object* item) {
	std::vector<Actor*> list;
	const Game_object* holder = item != nullptr ? item->get_top_owner() : nullptr;
	for (Actor* each : party_with_avatar()) {
		if (each != holder && !each->get_flag(Ireg_game_object::dead)) {
			list.push_back(each);
		}
	}
	return list;
}

namespace {
Actor* choose_recipient(const Game_object* item, const std::string& title) {
	const std::vector<Actor*> recipients = give_recipients(item);
	std::vector<std::string> names;
	names.reserve(recipients.size());
	for (const Actor* each : recipients) {
		names.push_back(object_name_or_default(each));
	}
	const int chosen = run_choice_gump(title, names);
	return chosen >= 0 && chosen < static_cast<int>(recipients.size()) ? recipients[static_cast<size_t>(chosen)]
	                                                                   : nullptr;
}

// The commanding actor must reach whom it gives to, unless cheats move
// things freely.
bool recipient_in_reach(Actor* recipient) {
	Actor* actor = commanding_actor();
	if (cheat.hack_mover || cheat.map_edit_mode || actor == nullptr || actor == recipient) {
		return true;
	}
	return actor->can_reach_object(recipient);
}

// The backpack a gift goes into; none, with the hint saying why, when the
// recipient is out of reach or has none.
Game_object* receiving_pack(Actor* recipient) {
	if (!recipient_in_reach(recipient)) {
		item_commands_hint_text(item_commands_out_of_reach_text);
		return nullptr;
	}
	Game_object* pack = backpack_of(recipient);
	if (pack == nullptr) {
		hint_format(recipient_no_backpack_text, {object_name_or_default(recipient)});
	}
	return pack;
}
} // namespace

void give_item_to(Game_object* item, Actor* recipient) {
	if (item == nullptr || recipient == nullptr) {
		return;
	}
	// Reach and backpack are checked before the count is asked, so the player is not questioned
	// about a gift that cannot be made.
	Game_object* pack = receiving_pack(recipient);
	if (pack == nullptr) {
		return;
	}
	const Game_object_shared hold = item->shared_from_this();
	const int count = item_quantity_prompt(item, true);
	if (count < 1) {
		return;
	}
	// Named before the move, while the quantity is still whole: from a stack of 10, a count of 3
	// is named by number and a count of 10 by the item's display name.
	const std::string name = count < item->get_quantity() ? counted_item_text(count, item) : item_display_name(item);
	if (move_into(item, pack, -1, count)) {
		hint_format(given_text, {name, object_name_or_default(recipient)});
	} else {
		item_commands_hint_text(cannot_move_text);
	}
}

void give_item_to_party_member(Game_object* item) {
	if (item == nullptr) {
		return;
	}
	const Game_object_shared hold = item->shared_from_this();
	Actor* recipient = choose_recipient(item, format_message(item_commands_id(give_title_text), {item_display_name(item)}));
	// The item may have left the world while the dialog was open; the shared pointer keeps it
	// alive, not in place.
	if (recipient != nullptr && lies_somewhere(item)) {
		give_item_to(item, recipient);
	}
}

namespace {
int total_quantity(Game_object* item, const std::vector<Game_object*>& more) {
	int total = item->get_quantity();
	for (const Game_object* each : more) {
		total += each != nullptr ? each->get_quantity() : 0;
	}
	return total;
}
} // namespace

void give_items_to(Game_object* item, const std::vector<Game_object*>& more, Actor* recipient) {
	if (item == nullptr || recipient == nullptr) {
		return;
	}
	Game_object* pack = receiving_pack(recipient);
	if (pack == nullptr) {
		return;
	}
	const std::string name = item_with_contents_text(total_quantity(item, more), item);
	std::vector<Game_object_shared> objects{item->shared_from_this()};
	for (Game_object* each : more) {
		if (each != nullptr) {
			objects.push_back(each->shared_from_this());
		}
	}
	int tried = 0;
	int moved = 0;
	for (const Game_object_shared& each : objects) {
		// Objects without an owner are neither tried nor counted. Of three, with one ownerless and
		// two moved, the result is 2 of 2 and the message for a complete gift.
		if (each->get_owner() == nullptr) {
			continue;
		}
		++tried;
		moved += move_into(each.get(), pack, -1, 0) ? 1 : 0;
	}
	if (moved > 0 && moved == tried) {
		hint_format(given_text, {name, object_name_or_default(recipient)});
	} else if (moved > 0) {
		hint_format(some_given_text, {object_name_or_default(recipient)});
	} else {
		item_commands_hint_text(cannot_move_text);
	}
}

void give_items_to_party_member(Game_object* item, const std::vector<Game_object*>& more) {
	if (item == nullptr) {
		return;
	}
	// Held through the dialog because more carries plain pointers that give_items_to follows
	// afterwards.
	std::vector<Game_object_shared> hold{item->shared_from_this()};
	for (Game_object* each : more) {
		if (each != nullptr) {
			hold.push_back(each->shared_from_this());
		}
	}
	const std::string title =
	    format_message(item_commands_id(give_title_text), {item_with_contents_text(total_quantity(item, more), item)});
	if (Actor* recipient = choose_recipient(item, title)) {
		give_items_to(item, more, recipient);
	}
}

// True means a tool rule applied and the use was dealt with, even if just by a message that no
// tool was found. False leaves the target to other uses: it has no rule, or the player is a guest
// and the rule's flag is 0.
bool use_party_tool_on(Game_object* target) {
	const Tool_use_rule* rule = tool_use_rule_for(target);
	if (rule == nullptr) {
		return false;
	}
	const bool guest = is_friend_guest();
	if (guest && rule->flag == 0) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	std::vector<Actor*> searched;
	// A guest searches just the actor it commands; otherwise the party is gone through in order
	// and the first carrier of a fitting tool is taken.
	if (guest) {
		if (Actor* actor = commanding_actor()) {
			searched.push_back(actor);
		}
	} else {
		searched = party_with_avatar();
	}
	Game_object* tool = nullptr;
	Actor* carrier = nullptr;
	for (Actor* each : searched) {
		Game_object_vector found;
		each->collect_contents(found, rule->partner_shape, c_any_qual, c_any_framenum);
		for (Game_object* candidate : found) {
			// In Black Gate a rule with a flag also wants a candidate whose use kind is not 0; in
			// the other cases the first object of the partner shape will do.
			if (rule->flag == 0 || game_type != BLACK_GATE ||
			    shape_use_kind(candidate->get_shapenum(), candidate->get_framenum()) != 0) {
				tool = candidate;
				break;
			}
		}
		if (tool != nullptr) {
			carrier = each;
			break;
		}
	}
	if (tool == nullptr) {
		item_commands_hint_text(rule->second_id - 1024);
		return true;
	}
	if (guest) {
		request_use_item(tool, target, nullptr);
		return true;
	}
	use_with_click_object(usecode_or_null(), target, [&] {
		if (rule->flag != 0) {
			// The carrier becomes the acting actor while the tool is activated, and the former one
			// is put back after it; the main actor needs no swap. In the flag 0 case the tool
			// found above merely proves that the party has one, and activate_party_item is given
			// the shape instead.
			const bool swap = gwin != nullptr && carrier != gwin->get_main_actor();
			Actor* before = swap ? swap_acting_actor(carrier) : nullptr;
			tool->activate(1);
			if (swap) {
				swap_acting_actor(before);
			}
		} else if (gwin != nullptr) {
			gwin->activate_party_item(rule->partner_shape, c_any_qual, c_any_framenum);
		}
	});
	return true;
}

void use_party_item_on_target(int shape) {
	Game_object* target = keyboard_target();
	Game_window* gwin = Game_window::get_instance();
	if (target == nullptr || gwin == nullptr) {
		item_commands_hint_text(item_commands_choose_target_text);
		return;
	}
	use_with_click_object(usecode_or_null(), target,
	                      [&] { gwin->activate_party_item(shape, c_any_qual, c_any_framenum); });
}

// An empty function is tested for rather than called, as calling it would throw. With neither
// action nor message, the empty hint still removes the target's notice and second line.
void run_utility_entry(const std::function<void()>& action, int message_id) {
	if (action) {
		action();
	} else if (message_id > 1024) {
		item_commands_hint_text(message_id - 1024);
	} else {
		show_message_hint(std::string());
	}
}

// The backpack is looked for after the open gump, so an inventory can be closed even for an actor
// that has lost its pack.
void toggle_inventory(Actor* actor) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr) {
		return;
	}
	if (Gump* open = find_owner_gump(actor)) {
		gwin->get_gump_handler()->close_gump(open);
		gwin->set_all_dirty();
		return;
	}
	Game_object* pack = backpack_of(actor);
	if (pack == nullptr) {
		item_commands_hint_text(no_backpack_text);
		return;
	}
	if (Effect_list* effects = gwin->get_effects()) {
		effects->remove_texts();
	}
	pack->open_gump();
}

// An index of 0 or more toggles that member, and one past the party does nothing. With a negative
// index a call opens the first closed inventory whose owner has a pack, and closes all open ones
// when none is left to open: in a party of three with packs, three calls open and the fourth
// closes. For a guest the index is ignored in favour of the steered companion.
void toggle_party_inventory(int index) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || commanding_actor() == nullptr) {
		return;
	}
	if (is_friend_guest()) {
		if (Actor* companion = steered_companion()) {
			toggle_inventory(companion);
		}
		return;
	}
	const std::vector<Actor*> party = party_with_avatar();
	if (index >= 0) {
		if (index < static_cast<int>(party.size())) {
			toggle_inventory(party[static_cast<size_t>(index)]);
		}
		return;
	}
	for (Actor* each : party) {
		if (backpack_of(each) != nullptr && find_owner_gump(each) == nullptr) {
			toggle_inventory(each);
			return;
		}
	}
	bool closed = false;
	for (Actor* each : party) {
		if (Gump* open = find_owner_gump(each)) {
			gwin->get_gump_handler()->close_gump(open);
			closed = true;
		}
	}
	if (closed) {
		gwin->set_all_dirty();
	}
}

// Goes through the list to its end, so the last fitting gump that shows something other than an
// actor is the one sorted.
bool sort_container_gump() {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	Gump* found = nullptr;
	if (gumps != nullptr) {
		for (const auto& node : gumps->get_open_gumps()) {
			Gump* gump = node.get();
			if (gump->is_persistent() || dynamic_cast<Face_stats*>(gump) != nullptr ||
			    dynamic_cast<ShortcutBar_gump*>(gump) != nullptr) {
				continue;
			}
			const Game_object* shown = gump->get_container();
			if (shown != nullptr && shown->to_actor_const() == nullptr) {
				found = gump;
			}
		}
	}
	if (found == nullptr) {
		item_commands_hint_text(nothing_to_sort_text);
		return false;
	}
	return found->sort_objects();
}

void open_target_action_menu() {
	Game_object* target = keyboard_target();
	Actor* actor = commanding_actor();
	if (target == nullptr || actor == nullptr) {
		item_commands_hint_text(no_thing_target_text);
		return;
	}
	// Also makes the pointer comparison below sound: while the target is held, its address cannot
	// pass to a new object.
	const Game_object_shared hold = target->shared_from_this();
	const std::vector<Friend_menu_choice> choices = Friend_item_menu_choices(actor, target);
	std::vector<std::string> labels;
	labels.reserve(choices.size());
	for (const Friend_menu_choice& each : choices) {
		labels.push_back(each.label);
	}
	const int chosen = run_choice_gump(item_display_name(target), labels);
	// The dialog lets the world run: the target may have changed meanwhile.
	if (chosen >= 0 && chosen < static_cast<int>(choices.size()) && keyboard_target() == target &&
	    choices[static_cast<size_t>(chosen)].run) {
		choices[static_cast<size_t>(chosen)].run();
	}
}

void target_in_container_gump(int index) {
	const std::vector<Game_object*> items = open_gump_items();
	if (items.empty()) {
		clear_keyboard_target();
		item_commands_hint_text(item_commands_no_target_text);
		return;
	}
	// A negative index is caught before the cast, which would turn it into a huge number and so
	// into the last item. With 3 items, 7 gives the last and -1 the first.
	const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), items.size() - 1);
	set_item_target(items[at], true);
}

// The player's target is looked at before the keyboard one. A keyboard target inside a gump is
// cleared as well, but without a hint and with the answer false, as if there had been none.
bool cancel_target() {
	// A pending confirmation does not outlive the target it was about.
	hint_line().action_kind = 0;
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->player_target() != nullptr) {
		clear_target();
		return true;
	}
	if (keyboard_target() == nullptr) {
		return false;
	}
	const bool in_gump = keyboard_target_in_gump();
	clear_keyboard_target();
	if (in_gump) {
		return false;
	}
	item_commands_hint_text(item_commands_no_target_text);
	return true;
}
