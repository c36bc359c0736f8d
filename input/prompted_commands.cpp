/*
 * Runs the commands that wait for a click with the target pointer, together with the food and
 * party item uses that build on them. Placing goes in two halves: the first shows the prompt,
 * waits and checks that the objects still lie somewhere, and the second turns the answer into a
 * receiver or a point, moves the item and then the extras, and reports the outcome. The placement
 * flags are up only during the wait, while placing_item lasts until the receiver has been looked
 * up. A Friend Mode guest's uses branch off to requests sent to the host.
 */
#include "input/prompted_commands.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/pointer_cursor.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "friend/target_queries.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "input/choice_gump.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/key_actions.h"
#include "input/object_texts.h"
#include "input/targeting_actions.h"
#include "input/wait_for_click.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/message_table.h"
#include "usecode/click_object.h"

#include <algorithm>
#include <array>
#include <cstdlib>

bool placing_object = false;
bool pointer_hidden_until_moved = false;
Placement_point placement_start;
std::weak_ptr<Game_object> placing_item;
bool picking_with_hint = false;

namespace {
constexpr int place_prompt_text = 4132;
constexpr int place_cancelled_text = 4133;
constexpr int place_too_far_text = 4134;
constexpr int place_failed_text = 4135;
constexpr int placed_text = 4136;
constexpr int extras_left_text = 4137;
constexpr int food_title_text = 4148;
constexpr int default_eater_text = 4149;
constexpr int eater_title_text = 4150;
constexpr int cannot_use_text = 4166;
constexpr int target_pointer = 2;
constexpr int guest_place_reach = 16;
constexpr int food_level_property = 9;
constexpr std::array<int, 2> food_shapes{377, 616};
constexpr int two_target_shape = 823;

uint32_t id(int text) {
	return static_cast<uint32_t>(text + 1024);
}

Game_window* window() {
	return Game_window::get_instance();
}

bool wait_for_target_click(int& x, int& y) {
	return wait_for_click(x, y, target_pointer, nullptr, false, nullptr, false);
}

void pointer_position(int& x, int& y) {
	const Pointer_cursor* pointer = Pointer_cursor::current();
	x = pointer != nullptr ? pointer->get_x() : 0;
	y = pointer != nullptr ? pointer->get_y() : 0;
}

// Extras are added into one total, so 3 of the item with extras of 2 and 1 gives 6. Without extras
// a count is named only when part of a stack goes: 3 out of 10 is counted, 10 out of 10 takes the
// ordinary display name.
std::string placing_name(Game_object* item, int n, const std::vector<Game_object*>& extras) {
	if (!extras.empty()) {
		int total = n;
		for (const Game_object* each : extras) {
			total += each->get_quantity();
		}
		return item_with_contents_text(total, item);
	}
	return n < item->get_quantity() ? counted_item_text(n, item) : item_display_name(item);
}

// Sets the flag for the life of the scope, whatever way it ends.
class Flag_scope {
public:
	explicit Flag_scope(bool& flag) : flag(flag) { flag = true; }
	// Clears the flag instead of restoring its earlier value, so two scopes on one flag must not
	// nest: the end of the inner one would clear it for the outer.
	~Flag_scope() { flag = false; }
	Flag_scope(const Flag_scope&) = delete;
	Flag_scope& operator=(const Flag_scope&) = delete;

private:
	bool& flag;
};
} // namespace

Game_object* object_at_click(int x, int y) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return nullptr;
	}
	Gump_handler* gumps = gwin->get_gump_handler();
	// A window at the point settles the answer: when it has no object there the result is null,
	// and the world behind it is not searched.
	if (Gump* gump = gumps != nullptr ? gumps->find_gump_at(x, y, true) : nullptr) {
		int gx = x;
		int gy = y;
		gumps->translate_point(gump, x, y, gx, gy);
		return gump->find_object(gx, gy);
	}
	return gwin->object_at_screen_point(x, y);
}

Game_object* pick_object_by_click() {
	int x = 0;
	int y = 0;
	if (!wait_for_target_click(x, y)) {
		return nullptr;
	}
	return object_at_click(x, y);
}

Game_object* pick_object_with_hint(const std::string& hint) {
	show_message_hint(hint);
	int x = -1;
	int y = -1;
	bool answered = false;
	{
		// The inner block ends the flag with the wait, before the object is looked up.
		const Flag_scope picking(picking_with_hint);
		answered = wait_for_target_click(x, y);
	}
	Game_window* gwin = window();
	return answered && gwin != nullptr ? gwin->object_at_screen_point(x, y) : nullptr;
}

bool place_item(Game_object* item, int n, const std::vector<Game_object*>& extras) {
	Game_window* gwin = window();
	if (item == nullptr || gwin == nullptr) {
		return false;
	}
	// These shared pointers keep the item and extras allocated through the wait, during which the
	// game may remove them. A null extra ends the call here, before the target or any prompt state
	// has been touched.
	std::vector<Game_object_shared> held{item->shared_from_this()};
	for (Game_object* each : extras) {
		if (each == nullptr) {
			return false;
		}
		held.push_back(each->shared_from_this());
	}
	if (gwin->player_target() != nullptr) {
		gwin->set_player_target(nullptr);
	}
	show_message_hint(format_message_arg(id(place_prompt_text), placing_name(item, n, extras)));
	int x = -1;
	int y = -1;
	bool answered = false;
	{
		const Flag_scope placing(placing_object);
		const Flag_scope hidden(pointer_hidden_until_moved);
		// The start position is recorded before the wait so that a later reader can tell whether
		// the pointer has moved since.
		pointer_position(placement_start.x, placement_start.y);
		placing_item = item->weak_from_this();
		answered = wait_for_target_click(x, y);
	}
	// Being held only keeps the objects' memory valid; whether they still have a place in the game
	// has to be asked for each one. This comes before the cancel test, so a vanished object ends
	// the command without the cancel message.
	for (const Game_object_shared& each : held) {
		// Something of it went away while the prompt waited.
		if (!lies_somewhere(each.get())) {
			placing_item.reset();
			return false;
		}
	}
	if (!answered) {
		placing_item.reset();
		show_message_hint(Message_table::message_text(place_cancelled_text));
		return false;
	}
	return place_item_at(item, n, extras, x, y);
}

// The answer becomes one of three cases: a receiver, a point, or neither. Each path out clears
// placing_item, which place_item leaves set when it calls this.
bool place_item_at(Game_object* item, int n, const std::vector<Game_object*>& extras, int x, int y) {
	Game_window* gwin = window();
	if (item == nullptr || gwin == nullptr) {
		placing_item.reset();
		return false;
	}
	std::vector<Game_object_shared> held{item->shared_from_this()};
	for (Game_object* each : extras) {
		held.push_back(each->shared_from_this());
	}
	// The text depends on the item's quantity, so it is made before the move can change that.
	const std::string name = placing_name(item, n, extras);
	Game_object* receiver = nullptr;
	bool has_point = x >= 0;
	// Space gives no coordinates. An object under the pointer becomes the receiver and x, y stay
	// negative; otherwise a moved pointer supplies the point. If neither holds, the item is
	// dropped without a chosen place.
	if (!has_point) {
		Game_object* on_target = nullptr;
		const bool moved_away = pointer_on_current_target(on_target);
		if (on_target != nullptr) {
			receiver = on_target;
		} else if (moved_away) {
			pointer_position(x, y);
			has_point = true;
		}
	}
	if (has_point && receiver == nullptr) {
		receiver = drop_target_at(x, y);
	}
	const bool into = receiver != nullptr && is_drop_container(receiver);
	// Cleared only after drop_target_at has run, since the drop-target rules read it.
	placing_item.reset();
	if (is_friend_guest() && !into && has_point) {
		// The host refuses drops far from the guest's actor; refused here
		// first, measured the world's way round so the map's seam is no wall.
		const Actor* actor = commanding_actor();
		if (actor != nullptr) {
			// A tile is 8 game pixels wide, so x = 100 with a scroll of 200 is tile 212. The
			// larger of the two axis distances counts: an actor at 195 is 17 tiles away and the
			// drop is refused, while one at 196 is just within reach.
			const int tx = x / 8 + gwin->get_scrolltx();
			const int ty = y / 8 + gwin->get_scrollty();
			const Tile_pos at = actor->get_tile_pos();
			if (std::max(axis_distance(tx, at.x), axis_distance(ty, at.y)) > guest_place_reach) {
				show_message_hint(Message_table::message_text(place_too_far_text));
				return false;
			}
		}
	}
	// Each object is taken out of the window that shows it, if any. With a receiver or a point it
	// moves as a drag would; with neither, the window is left to find the place.
	const auto move = [&](Game_object* obj, int quantity) {
		Gump* gump = gump_showing(obj);
		if (receiver != nullptr || has_point) {
			return gwin->move_object_via_drag(obj, gump, x, y, quantity, receiver, into);
		}
		return gwin->drop_object_into(obj, gump, nullptr, -1, quantity);
	};
	const bool ok = move(item, n);
	int failures = 0;
	// Extras follow only once the item itself has moved. One that has gone or cannot be moved is
	// counted and the rest still go; nothing is moved back, and the result stays true.
	if (ok) {
		for (Game_object* each : extras) {
			if (!lies_somewhere(each) || !move(each, 0)) {
				++failures;
			}
		}
	}
	if (!ok) {
		show_message_hint(Message_table::message_text(place_failed_text));
	} else if (failures == 0) {
		show_message_hint(format_message_arg(id(placed_text), name));
	} else {
		show_message_hint(format_message_arg(id(extras_left_text), std::to_string(failures)));
	}
	return ok;
}

std::vector<Food_record> party_food_records() {
	std::vector<Food_record> records;
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return records;
	}
	Actor* eater = commanding_actor();
	std::vector<Actor*> actors;
	if (eater != nullptr) {
		actors.push_back(eater);
	}
	// The list includes the commanding actor if he is in the party, so he is skipped below to keep
	// his food from being recorded twice.
	std::array<Actor*, 9> party{};
	const int count = gwin->list_party_members(party.data(), true);
	for (int i = 0; i < count; ++i) {
		if (party[static_cast<size_t>(i)] != eater) {
			actors.push_back(party[static_cast<size_t>(i)]);
		}
	}
	for (Actor* actor : actors) {
		if (actor->get_flag(Ireg_game_object::dead)) {
			continue;
		}
		for (const int shape : food_shapes) {
			Game_object_vector found;
			actor->collect_contents(found, shape, c_any_qual, c_any_framenum);
			// The search for an equal record starts here, so stacks merge within one actor only.
			// Two stacks of 4 and 2 with the same shape and frame become one record of 6 that
			// points at the first stack; another actor's stack gets its own record.
			const size_t first_of_actor = records.size();
			for (Game_object* each : found) {
				const int frame = each->get_framenum();
				const auto same =
				    std::find_if(records.begin() + static_cast<std::ptrdiff_t>(first_of_actor), records.end(),
				                 [shape, frame](const Food_record& r) { return r.shape == shape && r.frame == frame; });
				if (same != records.end()) {
					same->count += each->get_quantity();
				} else {
					records.push_back(Food_record{shape, frame, each, each->get_quantity()});
				}
			}
		}
	}
	return records;
}

std::vector<Actor*> eater_candidates() {
	std::vector<Actor*> list;
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return list;
	}
	std::array<Actor*, 9> party{};
	const int count = gwin->list_party_members(party.data(), true);
	for (int i = 0; i < count; ++i) {
		Actor* each = party[static_cast<size_t>(i)];
		if (each != nullptr && !each->get_flag(Ireg_game_object::dead)) {
			list.push_back(each);
		}
	}
	return list;
}

int hungriest_eater(const std::vector<Actor*>& candidates) {
	int best = -1;
	for (size_t i = 0; i < candidates.size(); ++i) {
		// The strict comparison keeps the earlier member on a tie: levels 12, 5 and 5 give index
		// 1.
		if (best < 0 || candidates[i]->property_value(food_level_property) <
		                    candidates[static_cast<size_t>(best)]->property_value(food_level_property)) {
			best = static_cast<int>(i);
		}
	}
	return best;
}

void feed_actor(Actor* eater, Game_object* food) {
	Game_window* gwin = window();
	if (eater == nullptr || food == nullptr || gwin == nullptr) {
		return;
	}
	// Eating can use the food up, and the callback captures only a raw pointer, so this reference
	// keeps the object alive until the use returns.
	const Game_object_shared hold = food->shared_from_this();
	use_with_click_object(gwin->get_usecode(), eater, [food] { food->activate(1); });
}

bool use_food_action() {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return false;
	}
	if (game_type != BLACK_GATE) {
		for (const int shape : food_shapes) {
			if (gwin->activate_party_item(shape, c_any_qual, c_any_framenum)) {
				return true;
			}
		}
		return false;
	}
	const std::vector<Food_record> records = party_food_records();
	if (records.empty()) {
		return false;
	}
	size_t pick = 0;
	if (records.size() > 1) {
		std::vector<std::string> entries;
		entries.reserve(records.size());
		for (const Food_record& each : records) {
			entries.push_back(item_display_name(each.object) + " (" + std::to_string(each.count) + ")");
		}
		const int chosen = run_choice_gump(Message_table::message_text(food_title_text), entries);
		// Leaving the menu still returns true, because the key has been answered; false is kept
		// for having no food.
		if (chosen < 0 || chosen >= static_cast<int>(records.size())) {
			return true;
		}
		pick = static_cast<size_t>(chosen);
	}
	Game_object* food = records[pick].object;
	// The eater menu below waits for the player, so the food is held here and checked again with
	// lies_somewhere before it is eaten.
	const Game_object_shared hold = food->shared_from_this();
	if (is_friend_guest()) {
		return guest_use_item(food);
	}
	const std::vector<Actor*> candidates = eater_candidates();
	const int hungriest = hungriest_eater(candidates);
	if (hungriest < 0) {
		return true;
	}
	std::vector<std::string> entries{Message_table::message_text(default_eater_text)};
	for (const Actor* each : candidates) {
		entries.push_back(object_name_or_default(each));
	}
	const int chosen = run_choice_gump(format_message_arg(id(eater_title_text), item_display_name(food)), entries);
	// Entry 0 is the default eater, so the list is one longer than the candidates and an index
	// equal to their number is valid. With three candidates, 0 feeds the hungriest and 3 feeds
	// candidates[2].
	if (chosen < 0 || chosen > static_cast<int>(candidates.size()) || !lies_somewhere(food)) {
		return true;
	}
	Actor* eater =
	    chosen == 0 ? candidates[static_cast<size_t>(hungriest)] : candidates[static_cast<size_t>(chosen - 1)];
	feed_actor(eater, food);
	return true;
}

void use_party_item(int shape, int frame) {
	Game_object* item = ShortcutBar_gump::find_party_item(shape, frame, c_any_qual);
	if (item == nullptr) {
		return;
	}
	if (is_friend_guest()) {
		guest_use_item(item);
	} else {
		item->activate(1);
	}
}

// True means that the item is of a kind that takes a target, even if the player cancels the pick
// and no request goes out. That keeps guest_use_item from going on to its other answers.
bool guest_use_with_target(Game_object* item) {
	Actor* actor = commanding_actor();
	if (game_type != BLACK_GATE || item == nullptr || actor == nullptr) {
		return false;
	}
	const Game_object_shared hold = item->shared_from_this();
	if (item->get_shapenum() == two_target_shape && item->get_framenum() >= 2) {
		Game_object* first = pick_object_by_click();
		// Held because the second pick waits again, and the first object could be removed
		// meanwhile.
		const Game_object_shared first_held = first != nullptr ? first->shared_from_this() : nullptr;
		Game_object* second = first != nullptr ? pick_object_by_click() : nullptr;
		if (first != nullptr && second != nullptr) {
			request_use_item(item, first, second);
		}
		return true;
	}
	switch (shape_use_kind(item->get_shapenum(), item->get_framenum())) {
	case 1:
		// This kind needs no pick: the guest's own actor is the target.
		request_use_item(item, actor, nullptr);
		return true;
	case 2:
	case 3:
		if (Game_object* target = pick_object_by_click()) {
			request_use_item(item, target, nullptr);
		}
		return true;
	default:
		return false;
	}
}

// Tries the uses with a target first, then the items that merely show a text, which run locally,
// and otherwise puts a refusal over the actor. It is false only when the actor, item or window is
// missing.
bool guest_use_item(Game_object* item) {
	Actor* actor = commanding_actor();
	Game_window* gwin = window();
	if (actor == nullptr || item == nullptr || gwin == nullptr) {
		return false;
	}
	if (guest_use_with_target(item)) {
		return true;
	}
	if (shows_text_on_use(item)) {
		if (Usecode_machine* usecode = gwin->get_usecode()) {
			usecode->finish_conversation();
		}
		// The guest's actor stands in as the acting one for this use only; the previous one must
		// be put back afterwards.
		Actor* before = swap_acting_actor(actor);
		item->activate(1);
		swap_acting_actor(before);
		return true;
	}
	if (Effect_list* effects = gwin->get_effects()) {
		effects->add_text(Message_table::message_text(cannot_use_text), actor);
	}
	return true;
}
