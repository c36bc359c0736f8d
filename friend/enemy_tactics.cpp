/*
 * Steers hostile actors in a fight, one actor at a time and as a group. enemy_tactics_turn gathers
 * the party members an actor can reach, then steps away from a close one, keeps its target or
 * picks another. morale_pass watches the whole group and, when its leader falls or its number
 * halves, makes some flee through make_enemies_flee. That puts them on flee_list, which
 * tactical_flee_point reads for a direction and flee_list_upkeep empties as the times run out. All
 * timers hold fight_clock values, so pauses do not use them up.
 */
#include "friend/enemy_tactics.h"

#include "actors/actor.h"
#include "files/random.h"
#include "friend/combat_orders.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

namespace {
constexpr int flee_mode = 7;
constexpr int special_mode = 3;
constexpr int keep_out_flag = 29;
constexpr int foe_reach = 24;
constexpr uint32_t kite_pause = 2500;
constexpr uint32_t retarget_pause = 2000;
constexpr uint32_t morale_period = 500;

// Keyed by the actor itself, not its address, so that an actor made where
// a dead one was starts with no timer of its own.
using Actor_timers = std::map<Game_object_weak, uint32_t, std::owner_less<Game_object_weak>>;

Actor_timers& kite_timers() {
	static Actor_timers timers;
	return timers;
}

Actor_timers& retarget_timers() {
	static Actor_timers timers;
	return timers;
}

// Looks up without inserting. An actor with no entry gets 0, which no clock value is below, so its
// timer counts as run out.
uint32_t timer_of(Actor_timers& timers, Actor* actor) {
	const auto found = timers.find(actor->weak_from_this());
	return found != timers.end() ? found->second : 0;
}

bool fallen(const Game_object* obj) {
	return obj->get_flag(Ireg_game_object::dead);
}

bool moves_and_faces(const Actor* actor) {
	for (int bit = 4; bit <= 7; ++bit) {
		if (actor->get_type_flag(bit)) {
			return true;
		}
	}
	return false;
}

std::vector<Actor*> party_with_avatar(Game_window& gwin) {
	Actor* list[9] = {};
	const int n = gwin.list_party_members(list, true);
	// The count is clamped to 0 to 9 so that the copied range stays inside the array.
	return std::vector<Actor*>(list, list + std::max(0, std::min(n, 9)));
}

std::vector<Actor*> foes_of(Actor* actor, Game_window& gwin) {
	std::vector<Actor*> foes;
	for (Actor* member : party_with_avatar(gwin)) {
		// A member on another map is dropped before its distance is measured.
		if (member == nullptr || fallen(member) || member->get_chunk() == nullptr ||
		    member->map_number() != actor->map_number() || actor->distance_to(*member) > foe_reach ||
		    member->effective_alignment() != Actor::friendly || member->get_flag(Ireg_game_object::asleep)) {
			continue;
		}
		if (!actor->sees_invisible() && member->get_flag(Ireg_game_object::invisible)) {
			continue;
		}
		foes.push_back(member);
	}
	return foes;
}

// Answers null for an empty list; at equal distance the earlier entry wins.
Actor* nearest_of(const Actor* actor, const std::vector<Actor*>& among) {
	Actor* best = nullptr;
	int best_distance = std::numeric_limits<int>::max();
	for (Actor* other : among) {
		const int d = actor->distance_to(*other);
		if (d < best_distance) {
			best = other;
			best_distance = d;
		}
	}
	return best;
}

// The step straight away from the one, scaled to length steps on the longer axis.
Tile_pos away_from(const Actor* actor, const Actor* from, int length) {
	const Tile_pos at = actor->get_tile_pos();
	const Tile_pos other = from->get_tile_pos();
	const int dx = at.x - other.x;
	const int dy = at.y - other.y;
	const int m = std::max(std::abs(dx), std::abs(dy));
	// On the same tile there is no direction and m would divide by zero, so the step goes along
	// positive x.
	if (m == 0) {
		return Tile_pos(at.x + length, at.y, at.z);
	}
	// From (10, 10) away from (8, 9) with length 4: dx 2, dy 1, m 2, which gives (14, 12). The
	// multiplication comes first so that integer division loses less.
	return Tile_pos(at.x + length * dx / m, at.y + length * dy / m, at.z);
}

int weapon_range(const Actor* actor) {
	int points = 0;
	int shape = -1;
	const Weapon_info* info = actor->weapon_info(points, shape);
	// Without weapon data the answer is -1, which falls below the ranged limit of 4, so an unarmed
	// actor counts as melee.
	return info != nullptr ? info->range : -1;
}

// Spreads the melee attackers over the party: each other enemy already on a foe costs 4 tiles of
// distance, counted up to three, and the current target gets 4 off so that choices do not flicker.
// A foe at 3 with two attackers scores 11 and loses to a free one at 9; as current target it
// scores 7 and is kept.
Actor* least_crowded(Actor* actor, const std::vector<Actor*>& foes, Game_window& gwin) {
	std::vector<Actor*> near;
	gwin.collect_nearby_npcs(near);
	const Game_object* current = actor->get_target();
	Actor* best = nullptr;
	int best_score = std::numeric_limits<int>::max();
	for (Actor* foe : foes) {
		int crowd = 0;
		for (Actor* other : near) {
			if (crowd >= 3) {
				break;
			}
			if (other != actor && other->get_target() == foe && uses_enemy_tactics(other)) {
				++crowd;
			}
		}
		int score = actor->distance_to(*foe) + 4 * crowd;
		if (foe == current) {
			score -= 4;
		}
		if (score < best_score) {
			best = foe;
			best_score = score;
		}
	}
	return best;
}

Actor* weakest(const std::vector<Actor*>& foes) {
	Actor* best = nullptr;
	int lowest = std::numeric_limits<int>::max();
	for (Actor* foe : foes) {
		const int health = foe->property_value(Actor::health);
		if (health < lowest) {
			best = foe;
			lowest = health;
		}
	}
	return best;
}

// An actor without monster data may flee as far as this test goes.
bool never_flees(const Actor* actor) {
	const Monster_info* info = actor->get_info().get_monster_info();
	return info != nullptr && info->flag_4_1;
}

int leader_score(const Actor* actor) {
	return actor->property_value(Actor::strength) + actor->property_value(Actor::combat);
}
} // namespace

bool uses_enemy_tactics(const Actor* actor) {
	const Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || !combat_options().enemy_tactics || is_friend_guest()) {
		return false;
	}
	return !actor->get_flag(Ireg_game_object::in_party) && (gwin == nullptr || actor != gwin->get_main_actor()) &&
	       !fallen(actor) && actor->effective_alignment() > Actor::friendly &&
	       actor->get_schedule_type() == Actor::combat_schedule && !actor->get_flag(keep_out_flag);
}

int enemy_tactics_turn(Actor* actor, bool casts_spells) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || !uses_enemy_tactics(actor) || actor->get_attack_mode() == special_mode) {
		return 0;
	}
	const std::vector<Actor*> foes = foes_of(actor, *gwin);
	if (foes.empty()) {
		return 0;
	}
	// Spell casting outranks the weapon: a caster is neither ranged nor melee, whatever it holds.
	const bool ranged = !casts_spells && weapon_range(actor) >= 4;
	const bool melee = !casts_spells && !ranged;
	const uint32_t now = fight_clock();
	if (!melee && moves_and_faces(actor) && now >= timer_of(kite_timers(), actor)) {
		const Actor* nearest = nearest_of(actor, foes);
		// The pause starts only when the walk was accepted, so a blocked step can be tried again
		// next turn. foes is not empty here, so nearest is never null.
		if (actor->distance_to(*nearest) <= 2 && walk_near_tile(actor, away_from(actor, nearest, 4), 0)) {
			kite_timers()[actor->weak_from_this()] = now + kite_pause;
			return 1;
		}
	}
	Game_object* current = actor->get_target();
	// An actor without a target does not wait for the timer.
	if (current != nullptr && now < timer_of(retarget_timers(), actor)) {
		return 0;
	}
	retarget_timers()[actor->weak_from_this()] = now + retarget_pause;
	// A melee fighter stays on a living target within 2 tiles. The timer is already renewed above,
	// so this is weighed again only after the next pause.
	if (melee && current != nullptr && current->to_actor() != nullptr && actor->distance_to(*current) <= 2 &&
	    !fallen(current)) {
		return 0;
	}
	Actor* chosen = casts_spells ? weakest(foes) : (ranged ? nearest_of(actor, foes) : least_crowded(actor, foes, *gwin));
	return chosen != nullptr ? retarget(actor, chosen) : 0;
}

bool holds_back_without_path(const Actor* actor) {
	if (uses_enemy_tactics(actor)) {
		return true;
	}
	return combat_order() != no_order && is_ordered_companion(actor) &&
	       actor->get_schedule_type() == Actor::combat_schedule;
}

// Only actors on the flee list get a point, 12 tiles away from the nearest living party member on
// their map. Unlike foes_of, this also counts distant, sleeping and invisible members. Only x and
// y are written; on false, point stays as it was.
bool tactical_flee_point(const Actor* actor, Tile_pos& point) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr) {
		return false;
	}
	bool fleeing = false;
	for (const Flee_record& r : flee_list()) {
		if (r.fleeing_actor.lock().get() == actor) {
			fleeing = true;
			break;
		}
	}
	if (!fleeing) {
		return false;
	}
	std::vector<Actor*> members;
	for (Actor* member : party_with_avatar(*gwin)) {
		if (member != nullptr && !fallen(member) && member->map_number() == actor->map_number()) {
			members.push_back(member);
		}
	}
	const Actor* nearest = nearest_of(actor, members);
	if (nearest == nullptr) {
		return false;
	}
	const Tile_pos away = away_from(actor, nearest, 12);
	point.x = away.x;
	point.y = away.y;
	return true;
}

std::vector<Flee_record>& flee_list() {
	static std::vector<Flee_record> list;
	return list;
}

void make_enemies_flee(const std::vector<Actor*>& actors, int percent) {
	for (Actor* actor : actors) {
		const int mode = actor->get_attack_mode();
		// Skipping those already in flee mode also prevents a second record, which would save flee
		// mode as the mode to return to.
		if (never_flees(actor) || !actor->is_intelligent() || !moves_and_faces(actor) || mode == special_mode ||
		    mode == flee_mode || actor->get_flag(Ireg_game_object::asleep)) {
			continue;
		}
		if (Random::below(100) >= percent) {
			continue;
		}
		// The record keeps the mode read before the switch below, and the random share of the time
		// lets the fleeing actors come back at different moments.
		flee_list().push_back({actor->weak_from_this(), mode, fight_clock() + 6000 + static_cast<uint32_t>(Random::below(4000))});
		actor->set_attack_mode(flee_mode);
		actor->set_attack_target(nullptr, false);
		actor->stop_action();
		actor->begin_stepping_std();
	}
}

// Drops records of actors that are gone or dead, and ends a flight once its time is reached. The
// old mode returns only if the actor still flees, so a mode set by other code meanwhile is kept.
void flee_list_upkeep() {
	std::vector<Flee_record>& list = flee_list();
	const uint32_t now = fight_clock();
	std::erase_if(list, [now](const Flee_record& r) {
		const Game_object_shared held = r.fleeing_actor.lock();
		Actor* actor = held != nullptr ? held->to_actor() : nullptr;
		if (actor == nullptr || fallen(actor)) {
			return true;
		}
		if (now < r.until) {
			return false;
		}
		if (actor->get_attack_mode() == flee_mode) {
			actor->set_attack_mode(r.old_attack_mode);
		}
		return true;
	});
}

Enemy_morale& enemy_morale() {
	static Enemy_morale morale;
	return morale;
}

void morale_pass() {
	Enemy_morale& m = enemy_morale();
	Game_window* gwin = Game_window::get_instance();
	const uint32_t now = fight_clock();
	if (gwin == nullptr || !combat_options().enemy_tactics || now < m.next_pass) {
		return;
	}
	m.next_pass = now + morale_period;
	std::vector<Actor*> near;
	gwin->collect_nearby_npcs(near);
	std::vector<Actor*> enemies;
	for (Actor* a : near) {
		if (uses_enemy_tactics(a)) {
			enemies.push_back(a);
		}
	}
	if (enemies.empty()) {
		// The end of a fight clears the group's state but keeps next_pass, so that passes without
		// enemies still come at the same pace.
		const uint32_t next = m.next_pass;
		m = Enemy_morale{};
		m.next_pass = next;
		kite_timers().clear();
		retarget_timers().clear();
		return;
	}
	const int count = static_cast<int>(enemies.size());
	// The largest count only grows until no enemy is left. A group that never reached three has no
	// leader and no morale.
	m.largest_enemy_count = std::max(m.largest_enemy_count, count);
	if (m.largest_enemy_count < 3) {
		return;
	}
	if (m.leader_chosen) {
		const Game_object_shared leader = m.enemy_leader.lock();
		// A leader that no longer exists counts as fallen too. leader_fallen then blocks a new
		// choice until the state is cleared, and the return leaves the halving test to a later
		// pass.
		if (leader == nullptr || leader->to_actor() == nullptr || fallen(leader.get())) {
			m.enemy_leader.reset();
			m.leader_chosen = false;
			m.leader_fallen = true;
			make_enemies_flee(enemies, 50);
			return;
		}
	} else if (!m.leader_fallen && count >= 2) {
		int best = 0;
		int second = 0;
		Actor* candidate = nullptr;
		for (Actor* a : enemies) {
			const int score = leader_score(a);
			if (score > best) {
				second = best;
				best = score;
				candidate = a;
			} else if (score > second) {
				second = score;
			}
		}
		// The best must lead the second by a quarter: 40 against 32 passes (160 >= 160), 39
		// against 32 does not (156 < 160). Without a clear leader the choice is tried again next
		// pass.
		if (candidate != nullptr && 4 * best >= 5 * second) {
			m.enemy_leader = candidate->weak_from_this();
			m.leader_chosen = true;
		}
	}
	// Happens once per fight, when half or fewer of the largest count remain: 6 down to 3 passes,
	// 5 down to 3 does not.
	if (!m.morale_broken && m.largest_enemy_count >= 2 * count) {
		m.morale_broken = true;
		make_enemies_flee(enemies, 35);
	}
}

// The stored times belong to the running fight_clock; kept past a restart of that clock, they
// would lie far ahead and block turns and passes.
void reset_enemy_tactics() {
	flee_list().clear();
	enemy_morale() = Enemy_morale{};
	kite_timers().clear();
	retarget_timers().clear();
}
