/*
 * Keeps one standing order for the party's companions (attack, guard, stay or none) and carries it
 * out along two paths. A regular update advances the fight clock, opens the order menu, ends
 * orders that have lost their target and brings idle companions back to the fight. Separately,
 * combat_order_turn turns the order into one companion's next decision. Both paths use the same
 * static state, which the menu's choice changes.
 */
#include "friend/notices.h"
#include "friend/combat_orders.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "actors/pathfinder_clients.h"
#include "app/party_queries.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "friend/enemy_tactics.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/party_hold.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/choice_gump.h"
#include "input/prompted_commands.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <iostream>
#include <limits>
#include <optional>

namespace {
// In milliseconds. A longer frame adds nothing to the fight clock, so a stall does not count as
// fighting time.
constexpr uint32_t longest_counted_frame = 250;
constexpr uint32_t sweep_period = 1000;
constexpr int order_reach = 40;
constexpr int sweep_reach = 12;

// The target is held weakly: an order does not keep its target alive, and order_target gives null
// once it has gone. Stay and no order have no target.
struct Order_state {
	int order = no_order;
	Game_object_weak target;
	bool key_pressed = false;
	uint32_t clock = 0;
	uint32_t last_tick = 0;
	// Unset until the first check: any time is then due.
	std::optional<uint32_t> next_follower_check;
	std::optional<uint32_t> next_sweep;
};

Order_state& state() {
	static Order_state s;
	return s;
}

uint32_t sdl_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// The main loop's rule for SDL-tick deadlines: they wrap every 49 days.
bool deadline_reached(uint32_t now, const std::optional<uint32_t>& deadline) {
	// The signed difference survives the wrap: with a deadline of 5 and a time of 4294967290 it is
	// -11, so the deadline is still ahead; at 5 it is 0 and due.
	return !deadline || static_cast<int32_t>(now - *deadline) >= 0;
}

std::string text(int number) {
	return Message_table::message_text(static_cast<uint32_t>(number));
}

void friend_notice(const std::string& line) {
	show_friend_notice(line);
}

bool usecode_running(const Game_window& gwin) {
	const Usecode_machine* ucm = gwin.get_usecode();
	return ucm != nullptr && ucm->is_running();
}

int modal_depth(Game_window& gwin) {
	const Gump_handler* gumps = gwin.get_gump_handler();
	return gumps != nullptr ? gumps->get_modal_depth() : 0;
}

int pause_count(Game_window& gwin) {
	const Timer_queue* queue = gwin.get_tqueue();
	return queue != nullptr ? queue->get_pause_count() : 0;
}

bool dead(const Game_object* obj) {
	return obj->get_flag(Ireg_game_object::dead);
}

std::vector<Actor*> ordered_companions(Game_window& gwin) {
	std::vector<Actor*> found;
	const Party_roster& party = gwin.get_party_roster();
	for (int i = 0; i < party.get_count(); ++i) {
		Actor* member = party.get_member(i);
		if (member != nullptr && is_ordered_companion(member)) {
			found.push_back(member);
		}
	}
	return found;
}

Actor* target_of(const Actor* actor) {
	Game_object* target = actor->get_target();
	return target != nullptr ? target->to_actor() : nullptr;
}

void wait_a_turn(Actor* actor) {
	actor->set_attack_target(nullptr, false);
	actor->begin_stepping(200, 400);
}

// Tries in turn the foes that target the guarded actor, then a hostile within 5 tiles of that
// actor, then walking back when more than 3 tiles away, then waiting. With nobody to guard, a dead
// one, or the companion itself, it gives 0 and the fight goes on as usual.
int guard_turn(Actor* actor, Actor* guarded) {
	if (guarded == nullptr || dead(guarded) || guarded == actor) {
		return 0;
	}
	const Tile_pos at = guarded->get_tile_pos();
	Actor_vector near;
	Game_object::search_nearby_actors_at(near, at, c_any_shapenum, 16);
	Actor* current = target_of(actor);
	Actor* best = nullptr;
	int best_distance = std::numeric_limits<int>::max();
	for (Actor* other : near) {
		if (other->get_target() != guarded || !is_hostile_attackable(actor, other)) {
			continue;
		}
		// A companion already fighting one of the attackers stays with it, even if another is
		// nearer; otherwise it could switch back and forth as they move.
		if (other == current) {
			return 0;
		}
		// Distance is measured from the companion, though the search is centred on the guarded
		// actor.
		const int d = actor->distance_to(*other);
		if (d < best_distance) {
			best = other;
			best_distance = d;
		}
	}
	if (best != nullptr) {
		actor->set_attack_target(best, false);
		return 2;
	}
	if (Actor* foe = nearest_hostile_near(actor, at, 5)) {
		return retarget(actor, foe);
	}
	if (actor->distance_to(*guarded) > 3) {
		actor->set_attack_target(nullptr, false);
		if (walk_near_tile(actor, at, 2)) {
			return 1;
		}
	}
	wait_a_turn(actor);
	return 1;
}

// Missing weapon data or a range below 1 counts as 1, so a neighbouring foe is still within reach.
int weapon_reach(const Actor* actor) {
	int points = 0;
	int shape = -1;
	const Weapon_info* info = actor->weapon_info(points, shape);
	const int range = info != nullptr ? info->range : 1;
	return range < 1 ? 1 : range;
}

// Staying means staying by the player, not on a spot. Within 3 tiles the companion fights just
// what its weapon reaches from where it stands; farther off it drops its target and walks back. It
// gives 0 if there is no other player actor on the same map.
int stay_turn(Actor* actor, Game_window& gwin) {
	Actor* player = gwin.player_actor();
	if (player == nullptr || player == actor || player->map_number() != actor->map_number()) {
		return 0;
	}
	if (actor->distance_to(*player) <= 3) {
		if (Actor* foe = nearest_hostile_near(actor, actor->get_tile_pos(), weapon_reach(actor))) {
			return retarget(actor, foe);
		}
	} else {
		actor->set_attack_target(nullptr, false);
		if (walk_near_tile(actor, player->get_tile_pos(), 2)) {
			return 1;
		}
	}
	wait_a_turn(actor);
	return 1;
}

bool on_map(const Game_object* obj) {
	return obj->get_chunk() != nullptr;
}

void order_upkeep(Game_window& gwin) {
	Order_state& s = state();
	if (!combat_options().orders) {
		clear_companion_order();
		return;
	}
	if (s.order == no_order) {
		return;
	}
	if (!gwin.in_combat()) {
		clear_companion_order();
		return;
	}
	// A stay order has no target to lose, so it must leave before the check below, which would end
	// it at once.
	if (s.order == stay_order) {
		return;
	}
	Actor* target = order_target();
	Actor* player = gwin.player_actor();
	// The order of the tests matters: null comes before any use of the pointers, and the map
	// before the distance.
	const bool lost = target == nullptr || dead(target) || !on_map(target) || player == nullptr ||
	                  player->map_number() != target->map_number() || player->distance_to(*target) > order_reach;
	if (lost) {
		// The message is chosen first because clearing the order resets the s.order it depends on.
		const int ended = s.order == attack_order ? 6219 : 6220;
		clear_companion_order();
		friend_notice(text(ended));
		return;
	}
	const uint32_t now = sdl_ticks();
	if (deadline_reached(now, s.next_follower_check)) {
		s.next_follower_check = now + sweep_period;
		send_followers_to_fight();
	}
}

// Deals with two kinds of idle companion: one still following, who joins the fight if the nearest
// hostile within 12 tiles is in clear line, and one fighting without a target, who is given a
// sleeping foe when no hostile nearby is awake.
void companion_sweep(Game_window& gwin) {
	Order_state& s = state();
	const uint32_t now = sdl_ticks();
	if (!deadline_reached(now, s.next_sweep) || !gwin.in_combat() || usecode_running(gwin)) {
		return;
	}
	// The deadline moves only when a sweep really runs. Outside combat it stays due, so the first
	// check of a new fight is not delayed.
	s.next_sweep = now + sweep_period;
	for (Actor* companion : ordered_companions(gwin)) {
		if (companion->get_schedule_type() == Actor::follow_avatar_schedule) {
			Actor* foe = nearest_hostile_near(companion, companion->get_tile_pos(), sweep_reach);
			if (foe != nullptr && clear_line_between(companion, foe)) {
				std::cout << "Friend Mode: " << companion->get_name() << " back in the fight, for "
				          << foe->get_name() << std::endl;
				companion->change_schedule(Actor::combat_schedule);
			}
			continue;
		}
		if (companion->get_schedule_type() != Actor::combat_schedule || companion->get_target() != nullptr ||
		    companion->get_flag(Ireg_game_object::asleep) || companion->get_flag(Ireg_game_object::paralyzed)) {
			continue;
		}
		Actor_vector near;
		Game_object::search_nearby_actors_at(near, companion->get_tile_pos(), c_any_shapenum, sweep_reach);
		Actor* nearest = nullptr;
		int nearest_distance = std::numeric_limits<int>::max();
		bool anyone_awake = false;
		for (Actor* other : near) {
			if (other == companion || !is_hostile_attackable(companion, other)) {
				continue;
			}
			// One hostile awake is enough to end the search; the choice of target is then left to
			// the companion's normal turn.
			if (!other->get_flag(Ireg_game_object::asleep)) {
				anyone_awake = true;
				break;
			}
			const int d = companion->distance_to(*other);
			if (d < nearest_distance) {
				nearest = other;
				nearest_distance = d;
			}
		}
		if (!anyone_awake && nearest != nullptr) {
			std::cout << "Friend Mode: " << companion->get_name() << " finishes " << nearest->get_name()
			          << std::endl;
			companion->set_attack_target(nearest, false);
		}
	}
}

bool menu_may_open(Game_window& gwin) {
	if (!combat_options().orders || is_friend_guest() || !gwin.in_combat() ||
	    gwin.get_party_roster().get_count() < 1 || modal_depth(gwin) > 0 || usecode_running(gwin)) {
		return false;
	}
	// The menu may open over the combat pause, but not over a pause from anything else.
	return pause_count(gwin) == 0 || combat_paused;
}
} // namespace

Combat_options& combat_options() {
	static Combat_options options;
	return options;
}

void read_combat_options() {
	Combat_options& o = combat_options();
	if (config == nullptr) {
		return;
	}
	config->get_bool("config/friend/combat/orders", o.orders, true);
	config->get_bool("config/friend/combat/enemy_tactics", o.enemy_tactics, true);
	config->get_bool("config/friend/combat/positional_damage", o.positional_damage, true);
	// The one switch here that is off when the configuration does not have it.
	config->get_bool("config/friend/combat/friendly_fire", o.friendly_fire, false);
	config->get_bool("config/friend/combat/walk_pace", combat_walk_pace, true);
	config->get_bool("config/friend/combat/shield_blocking", o.shield_blocking, true);
}

int combat_order() {
	return state().order;
}

// Milliseconds counted by companion_fight_update. It stands still during a pause and on a guest,
// so spans measured with it exclude that time.
uint32_t fight_clock() {
	return state().clock;
}

void reset_combat_orders() {
	state() = Order_state{};
}

Actor* order_target() {
	const Game_object_shared held = state().target.lock();
	return held != nullptr ? held->to_actor() : nullptr;
}

void clear_companion_order() {
	state().order = no_order;
	state().target.reset();
}

// An order and a party hold exclude each other, so a hold is lifted first, even for no order.
// Followers are called into the fight just when there is a target; stay and no order leave them
// following.
void set_companion_order(int order, Actor* target) {
	if (party_holds_position()) {
		set_party_hold(false);
	}
	Order_state& s = state();
	s.order = order;
	if (target != nullptr) {
		s.target = target->weak_from_this();
		send_followers_to_fight();
	} else {
		s.target.reset();
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	for (Actor* companion : ordered_companions(*gwin)) {
		if (companion->get_schedule_type() != Actor::combat_schedule) {
			continue;
		}
		// Only an attack sets the target directly. For the others it is cleared, and the stopped
		// action and fresh step make the companion decide anew under the new order.
		companion->set_attack_target(order == attack_order ? target : nullptr, false);
		companion->stop_action();
		companion->begin_stepping_std();
	}
}

bool is_ordered_companion(const Actor* actor) {
	const Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr || !actor->get_flag(Ireg_game_object::in_party) ||
	    actor == gwin->get_main_actor() || actor == gwin->get_controlled_actor() || dead(actor)) {
		return false;
	}
	// Companions given to a player are left out, as are members whose effective alignment is not
	// friendly at the moment. The result can change during a fight, so it is asked anew rather
	// than stored.
	return player_of_companion(actor) == -1 && actor->effective_alignment() == Actor::friendly;
}

void send_followers_to_fight() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	for (Actor* companion : ordered_companions(*gwin)) {
		if (companion->get_schedule_type() == Actor::follow_avatar_schedule) {
			companion->change_schedule(Actor::combat_schedule);
		}
	}
}

std::string combat_order_status_text() {
	const Order_state& s = state();
	// A hold outranks the stored order. If the target has gone but the order has not yet been
	// ended, a text without a name is used.
	if (party_holds_position()) {
		return text(6156);
	}
	Actor* target = order_target();
	switch (s.order) {
	case attack_order:
		return target != nullptr ? format_message_arg(7233, target->display_name()) : text(6221);
	case guard_order:
		return target != nullptr ? format_message_arg(7235, target->display_name()) : text(6214);
	case stay_order:
		return text(6215);
	default:
		return text(6212);
	}
}

// The choice is the row of the order menu; a number outside 0 to 4 does nothing. For attack and
// guard, a missing pick leaves the present order as it is, while an unsuitable pick shows a
// refusal and also changes nothing.
void apply_combat_order_choice(int choice, Game_object* picked) {
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	Actor* actor = picked != nullptr ? picked->to_actor() : nullptr;
	switch (choice) {
	case 0:
		set_companion_order(no_order, nullptr);
		break;
	case 1:
		if (picked == nullptr) {
			break;
		}
		if (actor != nullptr && can_attack_target(avatar, actor)) {
			set_companion_order(attack_order, actor);
			friend_notice(format_message_arg(7233, actor->display_name()));
		} else {
			friend_notice(text(6208));
		}
		break;
	case 2:
		if (picked == nullptr) {
			break;
		}
		// The Avatar is accepted even without the party flag.
		if (actor != nullptr && !dead(actor) && (actor->get_flag(Ireg_game_object::in_party) || actor == avatar)) {
			set_companion_order(guard_order, actor);
			friend_notice(format_message_arg(7235, actor->display_name()));
		} else {
			friend_notice(text(6210));
		}
		break;
	case 3:
		set_companion_order(stay_order, nullptr);
		friend_notice(text(6215));
		break;
	case 4: {
		const bool was_holding = party_holds_position();
		// The order is dropped whether the hold is being switched on or off.
		clear_companion_order();
		set_party_hold(!was_holding);
		break;
	}
	default:
		break;
	}
}

void run_combat_order_menu() {
	const bool holding = party_holds_position();
	std::vector<std::string> entries;
	for (int i = 0; i < 4; ++i) {
		const std::string entry = text(6212 + i);
		// Comparing i with the order relies on the order constants having the same numbers as the
		// menu rows; the texts follow the same count, so row 2 uses 6214. During a hold the mark
		// goes to the fifth entry instead.
		entries.push_back(!holding && i == combat_order() ? format_message_arg(7240, entry) : entry);
	}
	entries.push_back(holding ? format_message_arg(7240, text(6159)) : text(6160));
	const int choice = run_choice_gump(text(6158), entries);
	Game_object* picked = nullptr;
	if (choice == 1 || choice == 2) {
		picked = pick_object_with_hint(text(choice == 1 ? 6217 : 6218));
	}
	apply_combat_order_choice(choice, picked);
}

// The steps are ordered so that the menu can open during a combat pause, while everything that
// changes the fight waits until the pause is over. A guest does none of this and forgets its key
// press.
void companion_fight_update() {
	Order_state& s = state();
	Game_window* gwin = Game_window::get_instance();
	if (is_friend_guest() || gwin == nullptr || gwin->get_main_actor() == nullptr) {
		s.key_pressed = false;
		return;
	}
	const int paused = pause_count(*gwin);
	const uint32_t now = sdl_ticks();
	const uint32_t frame = now - s.last_tick;
	// Updated during a pause too, so that the paused time does not appear as one long frame
	// afterwards. A frame of 16 ms adds 16 to the clock, one of 400 adds nothing.
	s.last_tick = now;
	const bool pressed = s.key_pressed;
	// Cleared before the menu is tried, so a press that comes at a bad moment is dropped and does
	// not open the menu later.
	s.key_pressed = false;
	if (paused == 0 && frame <= longest_counted_frame) {
		s.clock += frame;
	}
	if (pressed) {
		if (menu_may_open(*gwin)) {
			run_combat_order_menu();
			// The pause count was read before the menu ran and may be out of date, so the upkeep
			// waits for the next update.
			return;
		}
	}
	if (paused > 0) {
		return;
	}
	order_upkeep(*gwin);
	companion_sweep(*gwin);
	flee_list_upkeep();
	morale_pass();
}

void note_combat_order_key() {
	state().key_pressed = true;
}

// False means that no walk was started: there is no free spot, the spot is the actor's own tile,
// or no path was found. The order turns above then fall back to waiting.
bool walk_near_tile(Actor* actor, const Tile_pos& tile, int distance) {
	const Tile_pos from = actor->get_tile_pos();
	const Tile_pos spot = World_chunk::find_free_spot_for(tile, 2, *actor);
	if (spot.x < 0 || spot == from) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	const int delay = gwin != nullptr ? gwin->get_std_delay() : 100;
	return actor->walk_to_tile_by_path(from, spot, delay, 0, distance, 3);
}

// The radius is around the tile, but the nearest is judged from the actor. Of two at equal
// distance the first one found stays; null means no hostile in range.
Actor* nearest_hostile_near(Actor* actor, const Tile_pos& tile, int radius) {
	Actor_vector near;
	Game_object::search_nearby_actors_at(near, tile, c_any_shapenum, radius);
	Actor* best = nullptr;
	int best_distance = std::numeric_limits<int>::max();
	for (Actor* other : near) {
		if (other == actor || !is_hostile_attackable(actor, other)) {
			continue;
		}
		const int d = actor->distance_to(*other);
		if (d < best_distance) {
			best = other;
			best_distance = d;
		}
	}
	return best;
}

// Gives 0 if the target is already set, so the fight goes on undisturbed, and 2 after a change, to
// ask for a fresh decision.
int retarget(Actor* actor, Actor* target) {
	if (actor->get_target() == target) {
		return 0;
	}
	actor->set_attack_target(target, false);
	return 2;
}

// Gives -1 when the order does not govern this actor, which lets companion_combat_ai ask the enemy
// tactics. An attack order whose target is dead or gone gives 0 until order_upkeep ends it.
int combat_order_turn(Actor* actor) {
	const Order_state& s = state();
	if (s.order == no_order || !is_ordered_companion(actor) ||
	    actor->get_schedule_type() != Actor::combat_schedule) {
		return -1;
	}
	Game_window* gwin = Game_window::get_instance();
	switch (s.order) {
	case attack_order: {
		Actor* target = order_target();
		return target != nullptr && !dead(target) ? retarget(actor, target) : 0;
	}
	case guard_order:
		return guard_turn(actor, order_target());
	case stay_order:
		return gwin != nullptr ? stay_turn(actor, *gwin) : 0;
	default:
		return 0;
	}
}
