/*
 * Keeps the thing target for keyboard and controller play, and steps it or the game window's
 * person target through sorted candidate lists. A key press reaches cycle_target or
 * cycle_person_target, which drops the other kind of target, gathers candidates, looks up the
 * current one and moves one place from it. World things are filtered by class, distance, view and
 * a flood fill of walkable tiles. The pass functions at the end work on the same static records,
 * dropping a target that no longer qualifies and turning a pending container into a target once
 * its window is open.
 */
#include "input/targeting.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "app/screen_points.h"
#include "app/target_orders.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "input/action_classes.h"
#include "input/hint_line.h"
#include "input/object_texts.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "tools/cheat.h"

#include <algorithm>
#include <deque>

uint8_t& prompt_cycling_things = click_wait_step_flag;
uint8_t& prompt_cycling_persons = click_wait_cycle_flag;

namespace {
constexpr int target_text = 4096;
constexpr int no_target_text = 4098;
constexpr int nothing_text = 4099;
constexpr int empty_container_text = 4105;
constexpr int search_distance = 40;
constexpr int search_mask = 160;
constexpr int footprint_margin = 5;
constexpr int lift_reach = 5;

// The object is weak, so it may expire while in_gump and gump keep their old values; readers
// therefore check the object as well.
struct Thing_target {
	Game_object_weak object;
	bool in_gump = false;
	const Gump* gump = nullptr; // compared only, never followed
};
Thing_target& thing() {
	static Thing_target t;
	return t;
}

struct Pending_container {
	Game_object_weak object;
	uint64_t deadline = 0;
};
Pending_container& pending() {
	static Pending_container p;
	return p;
}

void say(int text) {
	show_message_hint(format_message(message_id(text), {}));
}

Gump_handler* gumps_of(Game_window* gwin) {
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

// Compares addresses with the open windows without following the pointer, so a window that has
// since been destroyed does no harm here.
bool gump_open(const Gump* gump) {
	const Gump_handler* gumps = gumps_of(Game_window::get_instance());
	if (gump == nullptr || gumps == nullptr) {
		return false;
	}
	const auto& open = gumps->get_open_gumps();
	return std::any_of(open.begin(), open.end(), [gump](const auto& node) { return node.get() == gump; });
}

Actor* controlled_actor(const Game_window* gwin) {
	if (gwin == nullptr) {
		return nullptr;
	}
	return gwin->get_controlled_actor() != nullptr ? gwin->get_controlled_actor() : gwin->get_main_actor();
}

// The actor whose targets the keys step through, or none while the player
// may not pick targets.
Actor* cycling_actor(Game_window* gwin) {
	// A guest may pick targets only under the companion override; the holds and the can-act test
	// apply to host and guest alike.
	Actor* actor = controlled_actor(gwin);
	if (actor == nullptr || (is_friend_guest() && !gwin->companion_override()) || gwin->usecode_hold() ||
	    gwin->session_hold() || gwin->get_avatar_hold() || !gwin->controlled_actor_can_act()) {
		return nullptr;
	}
	return actor;
}

bool class_switch(int c) {
	switch (c) {
	case action_class_loot:
		return target_loot;
	case action_class_decor:
		return target_decor;
	case action_class_furniture:
		return target_furniture;
	case action_class_doors_and_lamps:
		return target_doors_and_lamps;
	case action_class_levers:
		return target_levers;
	case action_class_signs:
		return target_signs;
	default:
		return true;
	}
}

// Movable, unclassed and usable things follow their class switch, and a class without a switch
// passes. An immovable thing that is not usable passes only as a sign with target_signs on, so
// fixed loot that cannot be viewed is refused even while target_loot is on.
bool passes_class_rule(const Game_object* obj) {
	const int c = action_class(obj);
	const bool usable = c == action_class_furniture || c == action_class_doors_and_lamps ||
	                    c == action_class_levers || is_viewable_item(obj);
	const int shape = obj->get_shapenum();
	// While the prompt steps through things in Black Gate, these two shapes pass whatever the
	// class switches say.
	const bool prompt_table = prompt_cycling_things != 0 && game_type == BLACK_GATE && (shape == 1003 || shape == 1018);
	if (obj->is_movable() || c == action_class_none || usable) {
		return c == action_class_none || class_switch(c) || prompt_table;
	}
	return prompt_table || (c == action_class_signs && target_signs);
}

// Some tile of the footprint, widened on every side, is reachable; the
// first one found decides by the path test.
bool reachable_thing(Actor* actor, Game_object* obj, const Reachable_area& area) {
	const Tile_box box = obj->get_box();
	// With x 10, width 2 and margin 5 the scan covers x 5 to 16. The margin lets a thing standing
	// on blocked tiles count through the free tiles near it, and can_reach_object runs once at
	// most.
	for (int y = box.y - footprint_margin; y < box.y + box.d + footprint_margin; y++) {
		for (int x = box.x - footprint_margin; x < box.x + box.w + footprint_margin; x++) {
			if (area.reachable(x, y)) {
				return actor->can_reach_object(obj);
			}
		}
	}
	return false;
}

std::string target_line(const std::string& name) {
	return format_message_arg(message_id(target_text), name);
}
} // namespace

Game_object* item_target() {
	return thing().object.lock().get();
}

bool item_target_in_gump() {
	return thing().in_gump && item_target() != nullptr;
}

Gump* item_target_gump() {
	const Gump* gump = thing().gump;
	return item_target_in_gump() && gump_open(gump) ? const_cast<Gump*>(gump) : nullptr;
}

// All three fields are set together, so passing null also clears the window. The window stored is
// the topmost one at this moment, which cycle_target later compares to tell whether its walk may
// go on.
void hold_item_target(Game_object* obj, bool in_gump) {
	Thing_target& t = thing();
	t.object = obj != nullptr ? obj->weak_from_this() : Game_object_weak();
	t.in_gump = obj != nullptr && in_gump;
	t.gump = t.in_gump ? top_container_gump() : nullptr;
}

void set_item_target(Game_object* obj, bool in_gump) {
	hold_item_target(obj, in_gump);
	if (obj == nullptr) {
		return;
	}
	hint_line().action_kind = 0;
	show_target_hint(target_line(item_display_name(obj)), true);
}

bool clear_item_target() {
	const bool had = item_target() != nullptr;
	hold_item_target(nullptr, false);
	return had;
}

void hold_pending_container(Game_object* container, uint64_t deadline_ms) {
	Pending_container& p = pending();
	p.object = container != nullptr ? container->weak_from_this() : Game_object_weak();
	p.deadline = deadline_ms;
}

// Does not look at the deadline; an overdue container is still returned until
// target_first_in_pending_container forgets it.
Game_object* pending_container() {
	return pending().object.lock().get();
}

void forget_pending_container() {
	hold_pending_container(nullptr, 0);
}

int targeting_distance(const Tile_pos& a, const Tile_pos& b) {
	return tile_distance(a.z, a.x, a.y, b.z, b.x, b.y);
}

int Reachable_area::bit_number(int x, int y) const {
	const int dx = wrapped_delta(x, origin.x);
	const int dy = wrapped_delta(y, origin.y);
	if (dx < -radius || dx > radius || dy < -radius || dy > radius) {
		return -1;
	}
	// Row by row from the top left corner: dx -2 and dy 1 give 28 + 31 * 61 = 1919. The origin is
	// bit 1860 and the last corner 3720, which just fits the bitset.
	return (dx + radius) + (dy + radius) * side;
}

bool Reachable_area::reachable(int x, int y) const {
	const int bit = bit_number(x, y);
	return bit >= 0 && bits.test(static_cast<size_t>(bit));
}

Reachable_area build_reachable_area(const Actor* actor) {
	Reachable_area area;
	if (actor == nullptr) {
		return area;
	}
	area.origin = actor->get_tile_pos();
	// The start tile is marked without a blocked test, since the actor itself stands there, and
	// the mark keeps the fill from entering it again.
	area.bits.set(static_cast<size_t>(area.bit_number(area.origin.x, area.origin.y)));
	const int flags = static_cast<int>(actor->get_type_flags());
	std::deque<Tile_pos> queue{area.origin};
	while (!queue.empty()) {
		const Tile_pos at = queue.front();
		queue.pop_front();
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) {
				if (dx == 0 && dy == 0) {
					continue;
				}
				const int x = wrap_tile(at.x + dx);
				const int y = wrap_tile(at.y + dy);
				const int bit = area.bit_number(x, y);
				if (bit < 0 || area.bits.test(static_cast<size_t>(bit))) {
					continue;
				}
				// The step starts from the lift of the tile being left, and the queue keeps a lift
				// with each tile, so the fill can follow slopes and stairs.
				Tile_pos next(x, y, at.z);
				if (!World_chunk::is_blocked_at(next, 1, flags, 1, 1)) {
					// Marked when queued, not when taken out, so a tile enters the queue once at
					// most and the fill ends. A blocked tile stays unmarked and may still be
					// entered from another neighbour.
					area.bits.set(static_cast<size_t>(bit));
					queue.push_back(next);
				}
			}
		}
	}
	return area;
}

std::vector<Game_object*> world_thing_candidates(Actor* actor) {
	std::vector<Game_object*> found;
	if (actor == nullptr) {
		return found;
	}
	const Reachable_area area = build_reachable_area(actor);
	Game_object_vector around;
	actor->search_nearby(around, c_any_shapenum, search_distance, search_mask);
	const Tile_pos p = actor->get_tile_pos();
	const bool guest = is_friend_guest();
	// These cheats lift only the walking test; distance, view, roof and lift limits still hold.
	const bool reach_lifted = cheat.hack_mover || cheat.map_edit_mode;
	for (Game_object* obj : around) {
		// Actors belong to the person key, and a thing with an owner or without a chunk does not
		// lie in the world by itself.
		if (obj->to_actor() != nullptr || obj->get_owner() != nullptr || obj->get_chunk() == nullptr) {
			continue;
		}
		if ((guest && owner_hint_text(obj) != 0) || !passes_class_rule(obj)) {
			continue;
		}
		const Tile_pos t = obj->get_tile_pos();
		if (targeting_distance(t, p) > thing_target_reach || hidden_under_roof(obj) || !in_view_rectangle(t) ||
		    std::abs(t.z - p.z) > lift_reach) {
			continue;
		}
		// The path test comes last because it is the costly one, after the plain comparisons have
		// thinned the list.
		if (!reach_lifted && !reachable_thing(actor, obj, area)) {
			continue;
		}
		found.push_back(obj);
	}
	// Sorting comes before the duplicates are removed, so the nearest thing stands for its owner's
	// hint. The set is captured by reference because erase_if may copy the predicate, and the
	// copies must share what was seen.
	sort_by_tile_distance(found, p);
	Barge_hint_set hints;
	std::erase_if(found, [&hints](Game_object* obj) { return remember_owner_hint(hints, obj); });
	return found;
}

void cycle_target(int direction) {
	Game_window* gwin = Game_window::get_instance();
	Actor* actor = cycling_actor(gwin);
	if (actor == nullptr) {
		return;
	}
	if (gwin->player_target() != nullptr) {
		clear_target();
	}
	std::vector<Game_object*> list;
	// An empty result here, whether from no open windows or from windows without items, falls
	// through to the world things.
	if (prompt_cycling_things == 0) {
		list = open_gump_items();
	}
	const bool in_gump = !list.empty();
	if (!in_gump) {
		list = world_thing_candidates(actor);
	}
	const bool moved = moved_since_last_check(actor);
	bool changed = false;
	const bool anchored = keyboard_target_anchor(moved, changed);
	if (anchored && !in_gump) {
		sort_by_screen_distance(list);
	}
	const int count = static_cast<int>(list.size());
	int index = direction < 0 ? count - 1 : 0;
	// Among window items the walk goes on while the same window is on top; in the world it goes on
	// until the actor moves or the anchor changes. Otherwise the step starts afresh from the near
	// or far end of the list.
	const bool continues = in_gump ? top_container_gump() == thing().gump : !moved && !changed;
	if (Game_object* current = item_target(); continues && current != nullptr) {
		const auto found = std::find(list.begin(), list.end(), current);
		if (found != list.end()) {
			const int i = static_cast<int>(found - list.begin());
			// With three things and the last one held, +1 gives (1 + 3 + 2) % 3 = 0 for the
			// prompt. Outside the prompt it gives 3, which is past the end, so the target is
			// cleared below and the next press starts from an end again.
			index = prompt_cycling_things != 0 ? (direction + count + i) % count : direction + i;
		}
	}
	if (count == 0) {
		clear_item_target();
		say(nothing_text);
	} else if (index >= 0 && index < count) {
		set_item_target(list[static_cast<size_t>(index)], in_gump);
	} else {
		clear_item_target();
		say(no_target_text);
	}
}

void cycle_person_target(int direction) {
	Game_window* gwin = Game_window::get_instance();
	Actor* actor = cycling_actor(gwin);
	if (actor == nullptr) {
		return;
	}
	clear_item_target();
	const std::vector<Actor*> actors = nearby_actors(actor);
	if (actors.empty()) {
		clear_target();
		say(nothing_text);
		return;
	}
	const bool moved = moved_since_last_check(actor);
	bool changed = false;
	const bool anchored = keyboard_target_anchor(moved, changed);
	std::vector<Game_object*> list(actors.begin(), actors.end());
	// The stable sort keeps the order of nearby_actors for persons the comparison ranks equal, so
	// repeated presses see the same sequence.
	std::stable_sort(list.begin(), list.end(),
	                 Keyboard_target_before{gwin->get_main_actor(), anchored, gwin->in_combat(), actor,
	                                        actor->get_tile_pos()});
	const int count = static_cast<int>(list.size());
	int index = direction < 0 ? count - 1 : 0;
	if (!moved && !changed) {
		const auto found = std::find(list.begin(), list.end(), gwin->player_target());
		if (found != list.end()) {
			index = static_cast<int>(found - list.begin()) + direction;
			if (prompt_cycling_persons != 0) {
				index = (index + count) % count;
			} else if (index < 0 || index >= count) {
				// Stepping off either end leaves no person target, so the next press finds no
				// current entry and starts at an end.
				clear_target();
				return;
			}
		}
	}
	// The index is in range here: the list is not empty, a fresh start takes an end, and a step
	// has either wrapped or returned above.
	Game_object* chosen = list[static_cast<size_t>(index)];
	gwin->set_player_target(chosen);
	// The attack is the last operand, so it is ordered only in combat, outside the prompt and
	// against a hostile person. If it is not made, the name is shown and any earlier attack stops.
	const bool attacked = gwin->in_combat() && prompt_cycling_persons == 0 && is_hostile_attackable(actor, chosen) &&
	                      player_attack_object(chosen, 0);
	if (!attacked) {
		show_target_hint(target_line(object_name_or_default(chosen)), true);
		stop_attacking();
	}
}

int clear_target() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->player_target() == nullptr) {
		return 0;
	}
	gwin->set_player_target(nullptr);
	say(no_target_text);
	return stop_attacking();
}

void hold_attack() {
	Game_window* gwin = Game_window::get_instance();
	Actor* target = gwin != nullptr && gwin->in_combat() ? gwin->player_target() : nullptr;
	if (target == nullptr) {
		return;
	}
	// Lowered even when nothing is attacking, because validate_targets would otherwise look for a
	// new foe once the person target is gone.
	coop_flags().attacking = false;
	Actor* companion = controlled_companion();
	const bool guest = is_friend_guest();
	const std::string line = target_line(object_name_or_default(target));
	// The avatar is the one to hold when no separate companion is controlled. A guest also comes
	// this way but gets only the target line, without the hold order.
	if (companion == nullptr || companion == gwin->get_main_actor() || guest || gwin->companion_override()) {
		Actor* avatar = gwin->get_main_actor();
		if (avatar == nullptr || avatar->get_target() == nullptr) {
			return;
		}
		if (!guest) {
			hold_avatar_attack(avatar);
		}
		show_target_hint(line, true);
	} else if (companion->get_target() != nullptr || companion->get_schedule_type() == Actor::combat_schedule) {
		set_actor_waiting(companion);
		show_target_hint(line, true);
	}
}

void validate_targets() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Actor* actor = controlled_actor(gwin);
	if (Game_object* obj = item_target()) {
		// Switching keyboard targeting off or losing the actor drops the thing target at once. A
		// window item must still have an owner and a window showing it; a world thing must have no
		// owner, so picking it up drops it.
		bool keep = keyboard_targeting && actor != nullptr;
		if (thing().in_gump) {
			const Gump_handler* gumps = gumps_of(gwin);
			keep = keep && obj->get_owner() != nullptr && gumps != nullptr && gumps->find_gump_for_object(obj) != nullptr;
		} else {
			const Tile_pos t = obj->get_tile_pos();
			keep = keep && obj->get_owner() == nullptr && obj->get_chunk() != nullptr && in_view_rectangle(t) &&
			       targeting_distance(t, actor->get_tile_pos()) <= thing_target_reach;
		}
		if (!keep) {
			clear_item_target();
		}
	}
	bool& attacking = coop_flags().attacking;
	Actor* person = gwin->player_target();
	if (person == nullptr) {
		if (attacking) {
			// Lowered before the search, so the same lost target does not start another search on
			// the next pass.
			attacking = false;
			if (gwin->in_combat() && !attack_nearest_foe()) {
				say(no_target_text);
			}
		}
		return;
	}
	if (!keyboard_targeting || actor == nullptr || person->get_chunk() == nullptr ||
	    targeting_distance(person->get_tile_pos(), actor->get_tile_pos()) > person_target_reach) {
		clear_target();
		return;
	}
	// Read before clear_target, whose stop_attacking may change the flag, so the check for a dead
	// target below still knows there was a fight.
	const bool fighting = attacking && gwin->in_combat();
	if (can_attack_target(actor, person) || is_party_target(actor, person)) {
		if (fighting && !is_friend_guest()) {
			Actor* companion = controlled_companion();
			Actor* acting = companion != nullptr ? companion : gwin->get_main_actor();
			// A sleeping target can leave the acting actor with no target of its own; the attack
			// order is then given again. Guests skip this.
			if (acting != nullptr && acting->get_target() == nullptr && person->get_flag(Ireg_game_object::asleep)) {
				acting->set_attack_target(person, true);
			}
		}
		return;
	}
	clear_target();
	// Only a death leads on to the next foe; a person who merely stopped being a valid target just
	// loses the targeting.
	if (fighting && person->get_flag(Ireg_game_object::dead)) {
		attack_nearest_foe();
	}
}

void target_first_in_pending_container() {
	Game_object* box = pending_container();
	if (box == nullptr) {
		return;
	}
	// A window found exactly at the deadline still counts; one millisecond later the container is
	// forgotten.
	if (Ticks::now_ms() > pending().deadline) {
		forget_pending_container();
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	const Gump_handler* gumps = gumps_of(gwin);
	if (gumps == nullptr) {
		return;
	}
	const Gump* shown = nullptr;
	for (const auto& node : gumps->get_open_gumps()) {
		if (node->get_container() == box) {
			shown = node.get();
		}
	}
	// The window is not open yet, so the container stays pending for a later pass.
	if (shown == nullptr) {
		return;
	}
	// Forgotten before the items are looked at, so an empty container is also reported just once.
	forget_pending_container();
	const std::vector<Game_object*> items = gump_items_in_order(shown);
	if (items.empty()) {
		clear_item_target();
		say(empty_container_text);
	} else {
		set_item_target(items.front(), true);
	}
}
