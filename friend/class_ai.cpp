/*
 * Decides what companions without a player do in a fight and applies the lasting effects of class
 * skills to hits. Two paths lead in: class_combat_turn checks whether a member may act for itself
 * and lets class_ai_move walk it, while class_ai_tick runs every 500 ms and lets members use
 * skills through situation_says_use and Perform. The other functions answer for guards, counter
 * strikes and bonuses when a blow is worked out. They share the lists of guards, bonuses, summons
 * and timed flags, whose entries count only until their expiry on class_clock.
 */
#include "friend/class_ai.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/skill_execution.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

// Keyed by NPC number: the clock time before which the member makes no further AI move, with 0 for
// none so far.
std::map<int32_t, uint32_t> ai_next_move;
uint32_t ai_skill_round_due = 0;

namespace {

constexpr int move_spacing_ms = 1500;
constexpr int round_ms = 500;
// The class AI's barks, in the form bark_message takes.
constexpr int guard_bark = 4490 + 1024;
constexpr int counter_bark = 4491 + 1024;
constexpr int combat_schedule = 0;

// Set only while counter_strike is dealing its blow, so that a hit caused by that blow can't start
// another counter strike.
bool counter_strike_running = false;
Game_object* counter_striker = nullptr;

int health(const Actor* a) {
	return a->property_value(Actor::health);
}
bool wounded(const Actor* a) {
	// Multiplying avoids the rounding of a division, and 64 bits keep it from overflowing: 14 of
	// 30 is wounded (28 < 30), 15 of 30 is not.
	return static_cast<int64_t>(health(a)) * 2 < max_health(a);
}
bool below_quarter(const Actor* a) {
	return static_cast<int64_t>(health(a)) * 4 < max_health(a);
}
bool below_three_quarters(const Actor* a) {
	return static_cast<int64_t>(health(a)) * 4 < static_cast<int64_t>(max_health(a)) * 3;
}

Actor* avatar() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

bool in_battle(const Actor* member) {
	const Game_window* gwin = Game_window::get_instance();
	return (gwin != nullptr && gwin->in_combat()) || member->get_schedule_type() == combat_schedule;
}

bool finish_move(Actor* actor, uint32_t now, const std::string& what) {
	// Called only after a walk has begun, so a failed attempt costs no waiting time. It returns
	// true so that callers can end a chain of conditions with it.
	ai_next_move[actor->get_npc_num()] = now + move_spacing_ms;
	std::cout << "Friend Class: " << actor->display_name() << what << std::endl;
	return true;
}

bool guard_move(Actor* actor, uint32_t now) {
	for (const Guard_entry& entry : guards) {
		if (entry.guard.lock().get() != actor || !class_time_ahead(entry.expiry, now)) {
			continue;
		}
		Actor* ward = held_actor(entry.ward);
		if (ward == nullptr || map_number_of(ward) != map_number_of(actor)) {
			continue;
		}
		// The guard starts walking two tiles before its reach ends: with a reach of 5 it moves
		// once the ward is more than 3 away. If the walk fails, the next guard entry is tried.
		if (actor->distance_to(*ward) > std::max(1, entry.reach - 2) &&
		    walk_near_avatar(actor, ward->get_tile_pos(), 1)) {
			return finish_move(actor, now, " stays by " + ward->display_name());
		}
	}
	return false;
}

bool ranged_move(Actor* actor, const std::vector<Actor*>& foes, uint32_t now) {
	if (foes.empty() || actor->distance_to(*foes.front()) > 2) {
		return false;
	}
	int points = 0;
	int shape = -1;
	const Weapon_info* info = actor->weapon_info(points, shape);
	// Only a weapon with a range above 3 is worth stepping back for, and only when the first foe
	// of the list is within 2 tiles.
	if (info == nullptr || info->range <= 3) {
		return false;
	}
	const Tile_pos at = actor->get_tile_pos();
	const Tile_pos foe = foes.front()->get_tile_pos();
	const int dx = at.x - foe.x;
	const int dy = at.y - foe.y;
	Tile_pos goal = at;
	// On the foe's own tile there is no direction to flee in, and the division below would be by
	// zero, so the step goes along x.
	if (dx == 0 && dy == 0) {
		goal.x = static_cast<int16_t>(at.x + 4);
	} else {
		// Scales the offset so that its longer side is 4 tiles: at (100, 100) with the foe at (98,
		// 99) the goal is (104, 102).
		const int m = std::max(std::abs(dx), std::abs(dy));
		goal.x = static_cast<int16_t>(at.x + 4 * dx / m);
		goal.y = static_cast<int16_t>(at.y + 4 * dy / m);
	}
	return walk_near_avatar(actor, goal, 0) && finish_move(actor, now, " keeps its distance");
}

bool healer_move(Actor* actor, const Companion_class& cls, const std::vector<Actor*>& foes, uint32_t now) {
	const int npc = actor->get_npc_num();
	const int level = class_level(actor);
	const Class_skill* heal = nullptr;
	for (const Class_skill& s : cls.skills) {
		// The first healing skill that the level allows and that isn't cooling down decides the
		// range to walk to.
		if (s.purpose == 0 && s.min_level <= level && skill_wait_seconds(npc, s.id) == 0) {
			heal = &s;
			break;
		}
	}
	const int map = map_number_of(actor);
	const std::vector<Actor*> party = party_members_alive();
	if (heal != nullptr) {
		int count = 0;
		Actor* best = nullptr;
		for (Actor* a : party) {
			if (map_number_of(a) != map || !wounded(a)) {
				continue;
			}
			++count;
			// Compares shares of health by cross-multiplying: 8 of 40 is worse off than 5 of 20,
			// since 160 < 200. The healer counts among the wounded but is never the one walked to.
			if (a != actor && (best == nullptr || static_cast<int64_t>(health(a)) * max_health(best) <
			                                           static_cast<int64_t>(health(best)) * max_health(a))) {
				best = a;
			}
		}
		// Asks for as many wounded as purpose_says_use does, so the healer doesn't set out for a
		// heal it would then hold back. It aims two tiles inside the range.
		if (best != nullptr && count >= std::max(1, heal->max_targets) && actor->distance_to(*best) > heal->range &&
		    walk_near_avatar(actor, best->get_tile_pos(), std::max(1, heal->range - 2))) {
			return finish_move(actor, now, " moves to heal " + best->display_name());
		}
	}
	if (foes.empty() || actor->distance_to(*foes.front()) > 2) {
		return false;
	}
	int64_t sx = 0;
	int64_t sy = 0;
	int n = 0;
	for (Actor* a : party) {
		if (a != actor && map_number_of(a) == map) {
			const Tile_pos t = a->get_tile_pos();
			sx += t.x;
			sy += t.y;
			++n;
		}
	}
	// The centre is the average tile of the other members on this map. With no others it stays the
	// healer's own tile, so there is no walk.
	Tile_pos centre = actor->get_tile_pos();
	if (n > 0) {
		centre.x = static_cast<int16_t>(sx / n);
		centre.y = static_cast<int16_t>(sy / n);
	}
	return actor->distance_to_tile(centre) > 2 && walk_near_avatar(actor, centre, 1) &&
	       finish_move(actor, now, " falls back to the party");
}

bool summon_lives(int npc) {
	for (const Summon_owner& owner : summon_owners) {
		if (owner.npc != npc) {
			continue;
		}
		const Actor* creature = held_actor(owner.creature);
		// A creature that is dead or no longer in a chunk doesn't count, so its owner may summon
		// again.
		if (creature != nullptr && !is_dead_object(creature) && creature->get_chunk() != nullptr) {
			return true;
		}
	}
	return false;
}

bool targets_wounded_party(const Actor* candidate) {
	const Game_object* target = candidate->get_target();
	const Actor* victim = target != nullptr ? target->to_actor_const() : nullptr;
	return victim != nullptr && (victim->get_flag(Ireg_game_object::in_party) || victim == avatar()) &&
	       wounded(victim);
}

bool purpose_says_use(Actor* member, const Class_skill& skill) {
	const bool battle = in_battle(member);
	switch (skill.purpose) {
	case 0: {
		const std::vector<Actor*> c = gather_candidates(member, skill);
		return std::count_if(c.begin(), c.end(), wounded) >= std::max(1, skill.max_targets);
	}
	case 1: {
		const std::vector<Actor*> c = gather_candidates(member, skill);
		const std::vector<Actor*> kept = filter_targets(skill, c);
		if (kept.empty()) {
			return false;
		}
		// In battle an area skill that would help fewer than three of the candidates waits for
		// someone paralyzed or below a quarter of health. With 5 candidates and 2 kept that test
		// applies; with 2 of 2 kept it doesn't.
		if (battle && skill.target_kind == 1 && kept.size() < std::min<size_t>(3, c.size())) {
			return std::any_of(kept.begin(), kept.end(), [](const Actor* a) {
				return a->get_flag(Ireg_game_object::paralyzed) || below_quarter(a);
			});
		}
		return true;
	}
	case 2:
		return battle && foes_near(member, 12).size() >= static_cast<size_t>(std::max(2, skill.max_targets));
	case 3: {
		// Target kind 4 wants two foes at most, even if it could hit more; the other kinds are
		// content with one.
		const int need = skill.target_kind == 4 ? std::min(skill.max_targets, 2) : 1;
		return battle && gather_candidates(member, skill).size() >= static_cast<size_t>(std::max(0, need));
	}
	case 4: {
		if (!battle) {
			return false;
		}
		const std::vector<Actor*> c = gather_candidates(member, skill);
		return std::any_of(c.begin(), c.end(), targets_wounded_party);
	}
	case 5:
		return battle && wounded(member) && !foes_near(member, 3).empty();
	default:
		return false;
	}
}

bool situation_says_use(Actor* member, const Class_skill& skill) {
	const int e = skill.effect;
	// These effects are held back outside battle before any targets are gathered. Effects not
	// handled in the switch below are judged by purpose alone.
	if ((e == 8 || e == 9 || e == 10 || e == 15 || e == 16) && !in_battle(member)) {
		return false;
	}
	switch (e) {
	case 8:
		return !foes_near(member, 1).empty();
	case 9:
	case 10: {
		const std::vector<Actor*> c = gather_candidates(member, skill);
		// Worth it only if at least two foes stand within the skill's radius of the first
		// candidate.
		return !c.empty() && foes_near_tile(member, c.front()->get_tile_pos(), skill.radius).size() >= 2;
	}
	case 12:
		return !summon_lives(member->get_npc_num()) && purpose_says_use(member, skill);
	case 15: {
		if (!holds_shield(member)) {
			return false;
		}
		const std::vector<Actor*> c = gather_candidates(member, skill);
		if (c.empty()) {
			return false;
		}
		Actor* ward = c.front();
		const std::vector<Actor*> near = foes_near(ward, 1);
		const bool attacked =
		    std::any_of(near.begin(), near.end(), [ward](const Actor* f) { return f->get_target() == ward; });
		// The Avatar is guarded at any health, another ward only below three quarters, and in both
		// cases only while a foe next to the ward is aiming at it.
		return attacked && (ward == avatar() || below_three_quarters(ward));
	}
	case 16:
		return !foes_near(member, 3).empty();
	default:
		return purpose_says_use(member, skill);
	}
}

} // namespace

bool class_combat_turn(Actor* actor) {
	// A guest leaves the AI to the host, and companions under a player's control, local or remote,
	// are never moved by it. False means that no AI move was made.
	if (!companion_class_options.enabled || game_type != BLACK_GATE || !companion_class_options.ai ||
	    is_friend_guest() || actor == nullptr || actor == avatar() || actor == controlled_companion() ||
	    !actor->get_flag(Ireg_game_object::in_party) || player_of_companion(actor) >= 0 ||
	    !skill_user_can_act(actor)) {
		return false;
	}
	return class_ai_move(actor);
}

bool class_ai_move(Actor* actor) {
	const Companion_class* cls = class_of_actor(actor);
	if (cls == nullptr) {
		return false;
	}
	const uint32_t now = class_clock();
	// The lookup creates an entry of 0 for a new member, which the next test lets through at once.
	const uint32_t next = ai_next_move[actor->get_npc_num()];
	if (next != 0 && class_time_ahead(next, now)) {
		return false;
	}
	// Guarding goes before the role, so even role 2, which has no move of its own, stays near its
	// ward.
	if (guard_move(actor, now)) {
		return true;
	}
	if (cls->ai_role == 2) {
		return false;
	}
	const std::vector<Actor*> foes = foes_near(actor, 12);
	if (cls->ai_role == 0) {
		return ranged_move(actor, foes, now);
	}
	if (cls->ai_role == 1) {
		return healer_move(actor, *cls, foes, now);
	}
	return false;
}

void class_ai_tick() {
	const uint32_t now = class_clock();
	if (ai_skill_round_due != 0 && class_time_ahead(ai_skill_round_due, now)) {
		return;
	}
	// Set before the checks for a busy world, so a round that falls into a conversation or a hold
	// is skipped, not made up for later.
	ai_skill_round_due = now + round_ms;
	Game_window* gwin = Game_window::get_instance();
	const Usecode_machine* machine = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (!companion_class_options.ai || (machine != nullptr && machine->has_active_frames()) ||
	    (gwin != nullptr && gwin->session_hold())) {
		return;
	}
	for (Actor* member : party_members_alive()) {
		const Companion_class* cls = class_of_actor(member);
		if (cls == nullptr || member == controlled_companion() || player_of_companion(member) >= 0) {
			continue;
		}
		// Pointers are sorted, not the skills themselves, because the order in the class is also
		// the order of the bar.
		std::vector<const Class_skill*> order;
		for (const Class_skill& s : cls->skills) {
			order.push_back(&s);
		}
		sort_skills_for_ai(order);
		for (const Class_skill* skill : order) {
			Lntf_note note;
			if (!can_perform(member, *cls, *skill, note) || !situation_says_use(member, *skill)) {
				continue;
			}
			// One successful skill ends the member's round; after a failure the next in order is
			// tried.
			if (Perform(member, *cls, *skill, note)) {
				break;
			}
		}
	}
}

bool skill_effect_active(const Game_object* object) {
	if (object == nullptr) {
		return false;
	}
	const uint32_t now = class_clock();
	return std::any_of(slowed_actors.begin(), slowed_actors.end(), [&](const Slow_entry& e) {
		return e.target.lock().get() == object && class_time_ahead(e.expiry, now);
	});
}

int current_skill_strike_range() {
	return skill_strike_range;
}

bool is_counter_strike(const Game_object* object) {
	return counter_strike_running && object != nullptr && object == counter_striker;
}

void counter_strike(Game_object* attacker_object, Game_object* defender_object) {
	Actor* defender = defender_object != nullptr ? defender_object->to_actor() : nullptr;
	Actor* attacker = attacker_object != nullptr ? attacker_object->to_actor() : nullptr;
	// Counters only an attacker on a neighbouring tile, and only with a bonus of kind 1004 of at
	// least 1. The defender must also hold a weapon with a shape.
	if (attacker == nullptr || counter_strike_running || defender == nullptr || is_dead_object(attacker) ||
	    !skill_user_can_act(defender) || defender->distance_to(*attacker) > 1 || stat_bonuses.empty() ||
	    stat_bonus(defender, 1004) < 1) {
		return;
	}
	int points = 0;
	int weapon = -1;
	if (defender->weapon_info(points, weapon) == nullptr || weapon < 0) {
		return;
	}
	counter_strike_running = true;
	counter_striker = defender;
	// The facing bits of the 8-way direction: north and north-east 0x00,
	// east and south-east 0x30, south and south-west 0x10, west and
	// north-west 0x20.
	static constexpr int facing[8] = {0x00, 0x00, 0x30, 0x30, 0x10, 0x10, 0x20, 0x20};
	// The mask keeps the index within the table. East is direction 2, so the frame becomes 0x30 +
	// 6 = 0x36.
	defender->change_frame(facing[defender->direction_to(*attacker) & 7] + 6);
	Combat_schedule::strike_target(defender, attacker, attacker->get_tile_pos(), weapon, false);
	counter_strike_running = false;
	counter_striker = nullptr;
	bark_message(defender, counter_bark);
	const Companion_class* cls = class_of_actor(defender);
	// The tag of the defender's first 1004 bonus is the id of the skill that gave it, and that
	// skill's sprite is shown on the attacker.
	for (const Stat_bonus& b : stat_bonuses) {
		if (b.kind != 1004 || b.actor.lock().get() != defender) {
			continue;
		}
		if (cls != nullptr) {
			for (const Class_skill& s : cls->skills) {
				if (s.id == b.tag) {
					sprite_on_object(attacker, s.target_sprite);
				}
			}
		}
		break;
	}
}

Actor* guard_intercept(Game_object* defender, Game_object* attacker_object) {
	Actor* attacker = attacker_object != nullptr ? attacker_object->to_actor() : nullptr;
	// Only blows from a neighbouring tile are intercepted, and none struck by the party or the
	// Avatar.
	if (attacker == nullptr || guards.empty() || defender == nullptr || attacker->distance_to(*defender) > 1 ||
	    attacker->get_flag(Ireg_game_object::in_party) || attacker == avatar()) {
		return nullptr;
	}
	const uint32_t now = class_clock();
	for (const Guard_entry& entry : guards) {
		if (!class_time_ahead(entry.expiry, now) || entry.ward.lock().get() != defender) {
			continue;
		}
		Actor* g = held_actor(entry.guard);
		// The first guard that can act, stands on the same map within its reach and still holds a
		// shield is returned. It barks each time, so a call is not a mere question.
		if (g != nullptr && g != defender && skill_user_can_act(g) && map_number_of(g) == map_number_of(defender) &&
		    g->distance_to(*defender) <= entry.reach && holds_shield(g)) {
			bark_message(g, guard_bark);
			return g;
		}
	}
	return nullptr;
}

int skill_property_bonus(const Actor* actor, int property) {
	// Only these three properties take a bonus here; the kinds 1001 to 1004 are read where hits
	// are worked out.
	if (property != Actor::strength && property != Actor::dexterity && property != Actor::combat) {
		return 0;
	}
	return !stat_bonuses.empty() && actor != nullptr ? stat_bonus(actor, property) : 0;
}

void adjust_hit_by_bonuses(Game_object* defender, Game_object* attacker_object, int& damage, int& armour) {
	if (stat_bonuses.empty()) {
		return;
	}
	const Actor* attacker = attacker_object != nullptr ? attacker_object->to_actor_const() : nullptr;
	if (defender != nullptr) {
		armour += stat_bonus(defender, 1001);
	}
	if (attacker == nullptr) {
		return;
	}
	// The defender's bonus is added first, then the attacker's 1003 is taken off and the result
	// held at 0: armour 5 with bonuses 3 and 10 becomes 0, not -2.
	armour = std::max(0, armour - stat_bonus(attacker, 1003));
	const bool party_side = attacker->get_flag(Ireg_game_object::in_party) || attacker == avatar();
	// The defender's 1002 raises the damage only for attackers on the party's side.
	if (party_side && defender != nullptr) {
		damage += stat_bonus(defender, 1002);
	}
}

// Called with true before saving and with false afterwards. Summoned creatures are removed for
// good, while timed flags are only lifted: their entries stay in timed_flags, from which those not
// yet expired are set again.
void class_state_for_save(bool before) {
	if (before) {
		for (const std::shared_ptr<Monster_actor>& creature : summoned_creatures) {
			if (creature != nullptr && creature->get_chunk() != nullptr) {
				sprite_at_tile(creature->get_tile_pos(), 9);
				creature->remove_self();
			}
		}
		summoned_creatures.clear();
		summon_owners.clear();
	}
	const uint32_t now = class_clock();
	for (const Timed_flag& entry : timed_flags) {
		Actor* actor = held_actor(entry.actor);
		if (actor == nullptr || is_dead_object(actor)) {
			continue;
		}
		if (before) {
			actor->clear_flag(entry.flag);
		} else if (class_time_ahead(entry.expiry, now)) {
			actor->set_flag(entry.flag);
		}
	}
}
