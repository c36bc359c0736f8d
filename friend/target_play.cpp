/*
 * Turns the player's aim into attack orders and works out what can be aimed at. attack_nearest_foe
 * picks the closest hostile from nearby_actors and passes it to player_attack_object, which raises
 * the shared attacking flag; stop_attacking lowers that flag and puts the steered companion or the
 * Avatar at rest. On a guest both orders still change the flag, but they leave the actors' own
 * attack targets alone.
 */
#include "friend/target_play.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "app/party_queries.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/hint_line.h"
#include "input/targeting.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"

#include <algorithm>

namespace {
constexpr int person_search_distance = 40;
constexpr int attacking_text = 4097;
constexpr int peaceful_attack_text = 5112;
// The two-press kind of the question before attacking a peaceful person.
constexpr int peaceful_attack_kind = 9;
constexpr int hold_mode = 9;
constexpr int wait_schedule = 15;
constexpr uint64_t pending_wait_ms = 2000;

// A steered companion comes before the main actor. The result can still be null, so the caller
// tests it.
Actor* acting_actor(Game_window& gwin) {
	Actor* companion = controlled_companion();
	return companion != nullptr ? companion : gwin.get_main_actor();
}

} // namespace

void hold_avatar_attack(Actor* avatar) {
	if (avatar == nullptr) {
		return;
	}
	// Only a mode other than 9 is remembered, so calling this twice keeps the real one: from mode
	// 3 the first call stores 3 and sets 9, and the second leaves the 3 in place.
	if (avatar->get_attack_mode() != hold_mode) {
		remembered_attack_mode() = avatar->get_attack_mode();
		avatar->set_attack_mode(hold_mode);
	}
	avatar->set_attack_target(nullptr, false);
}

// Returns a reference to the one stored value, so callers both read and set the mode through it.
int& remembered_attack_mode() {
	static int mode = -1;
	return mode;
}

bool in_view_rectangle(const Tile_pos& tile) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	const int x0 = gwin->get_scrolltx();
	const int y0 = gwin->get_scrollty();
	// Rounded up so that a partly shown tile still counts: a width of 320 gives 40 tiles, 321
	// gives 41. The far edges are exclusive, so with x0 at 100 and 40 tiles the last column is
	// 139.
	const int w = (gwin->get_game_width() + 7) / 8;
	const int h = (gwin->get_game_height() + 7) / 8;
	return tile.x >= x0 && tile.x < x0 + w && tile.y >= y0 && tile.y < y0 + h;
}

bool hidden_under_roof(const Game_object* obj) {
	const Game_window* gwin = Game_window::get_instance();
	return obj != nullptr && gwin != nullptr && gwin->roof_below(obj, gwin->get_skip_lift());
}

std::vector<Actor*> nearby_actors(Actor* actor) {
	std::vector<Actor*> found;
	if (actor == nullptr) {
		return found;
	}
	Actor_vector around;
	actor->search_nearby_actors(around, c_any_shapenum, person_search_distance);
	// The actor is appended only when the search left it out, so it is not listed twice; it must
	// still pass the filter below.
	if (std::find(around.begin(), around.end(), actor) == around.end()) {
		around.push_back(actor);
	}
	for (Actor* other : around) {
		if ((can_attack_target(actor, other) || is_party_target(actor, other)) &&
		    in_view_rectangle(other->get_tile_pos()) && !hidden_under_roof(other)) {
			found.push_back(other);
		}
	}
	return found;
}

int npc_talk_entry(const Game_object* obj) {
	const Actor* npc = obj != nullptr ? obj->to_actor_const() : nullptr;
	if (npc == nullptr || npc->get_npc_num() < 1 || !npc->has_usecode()) {
		return 0;
	}
	return npc->get_usecode_id();
}

std::vector<Game_object*> container_items(const Game_object* obj) {
	std::vector<Game_object*> items;
	const Container_game_object* box = obj != nullptr ? obj->to_container_const() : nullptr;
	if (box == nullptr) {
		return items;
	}
	// The walk is bracketed by begin_walk and end_walk, so nothing between them may return early.
	box->begin_walk();
	if (Game_object* const first = box->get_first_content()) {
		Game_object* each = first;
		// The contents may link back to the first item, so the walk stops there as well as on
		// null. The test comes after the step, which lets a single item that links to itself be
		// listed once.
		do {
			items.push_back(each);
			each = each->get_next();
		} while (each != nullptr && each != first);
	}
	box->end_walk();
	return items;
}

bool is_viewable_item(const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	if (is_readable_item(const_cast<Game_object*>(obj))) {
		return true;
	}
	const int shape = obj->get_shapenum();
	// The three shape numbers count only in Black Gate; in another game only the readable test
	// above can accept the object.
	return game_type == BLACK_GATE && (shape == 675 || shape == 810 || shape == 893);
}

bool player_attack_object(Game_object* target, int flag) {
	// Recorded before any check, so refused orders appear in the list too.
	player_order_calls().emplace_back("player_attack_object");
	Game_window* gwin = Game_window::get_instance();
	Actor* attacker = gwin != nullptr ? acting_actor(*gwin) : nullptr;
	if (attacker == nullptr || !can_attack_target(attacker, target)) {
		return false;
	}
	const std::string name = object_name_or_default(target);
	// A flag of 0 asks before a peaceful person is attacked; the repeat of
	// the key within the hint's time confirms.
	if (flag == 0 && target->to_actor() != nullptr && !is_hostile_attackable(attacker, target) &&
	    !show_action_hint(target, peaceful_attack_kind, format_message_arg(message_id(peaceful_attack_text), name))) {
		// Refused before the attack target or the attacking flag is touched, so the repeated key
		// starts from the same state.
		return false;
	}
	// A guest leaves its own actor's target unset, yet the flag and the hint below still follow
	// and the order counts as given.
	if (!is_friend_guest()) {
		attacker->set_attack_target(target, true);
	}
	coop_flags().attacking = true;
	show_target_hint(format_message_arg(message_id(attacking_text), name), true);
	return true;
}

int stop_attacking() {
	// Read before the flag is cleared, because the answer depends on the old value.
	const bool was_attacking = coop_flags().attacking;
	coop_flags().attacking = false;
	Game_window* gwin = Game_window::get_instance();
	// Out of combat or on a guest, lowering the flag is all that happens.
	if (gwin == nullptr || !gwin->in_combat() || is_friend_guest()) {
		return was_attacking ? 1 : 0;
	}
	if (Actor* companion = controlled_companion()) {
		set_actor_waiting(companion);
	} else if (Actor* avatar = gwin->get_main_actor()) {
		hold_avatar_attack(avatar);
	}
	return was_attacking ? 1 : 0;
}

bool attack_nearest_foe() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || !gwin->in_combat()) {
		return false;
	}
	Actor* actor = gwin->get_controlled_actor() != nullptr ? gwin->get_controlled_actor() : gwin->get_main_actor();
	if (actor == nullptr) {
		return false;
	}
	const Tile_pos from = actor->get_tile_pos();
	Actor* nearest = nullptr;
	int best = 0;
	for (Actor* other : nearby_actors(actor)) {
		// The list also holds party targets and possibly the actor itself, so anyone not hostile
		// is passed over here.
		if (!is_hostile_attackable(actor, other)) {
			continue;
		}
		const Tile_pos at = other->get_tile_pos();
		const int d = tile_distance(at.z, at.x, at.y, from.z, from.x, from.y);
		// The null test lets the first foe in whatever best holds. The strict comparison keeps the
		// earlier of two equally near: distances 5, 3, 3 choose the second foe.
		if (nearest == nullptr || d < best) {
			nearest = other;
			best = d;
		}
	}
	if (nearest == nullptr) {
		return false;
	}
	gwin->set_player_target(nearest);
	player_attack_object(nearest, 0);
	// True says that a foe was found and targeted; the order's own answer is not passed on.
	return true;
}

void set_actor_waiting(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	actor->set_attack_target(nullptr, false);
	// An actor already waiting loses its target but is not stopped or rescheduled, so repeated
	// calls do not restart its schedule.
	if (actor->get_schedule_type() != wait_schedule) {
		actor->stop_action();
		actor->change_schedule(wait_schedule);
	}
}

void set_pending_container(Game_object* container) {
	// The limit is passed as a point in time, not a duration: called at 10000 ms, it is 12000.
	hold_pending_container(container, Ticks::now_ms() + pending_wait_ms);
}

Game_object* selected_object() {
	return item_target();
}

Game_object* current_target() {
	const Game_window* gwin = Game_window::get_instance();
	Actor* person = gwin != nullptr ? gwin->player_target() : nullptr;
	return person != nullptr ? person : item_target();
}

bool move_pointer_to_target() {
	Game_object* target = current_target();
	if (target == nullptr) {
		return false;
	}
	// Without a pointer nothing moves, but the answer stays true because a target exists.
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		int x = 0;
		int y = 0;
		shape_centre_on_screen(target, x, y);
		pointer->move(x, y);
	}
	return true;
}
