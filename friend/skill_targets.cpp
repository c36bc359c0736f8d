/*
 * Works out whom a skill acts on. gather_candidates starts from the skill's target kind, lets an
 * explicit choice in skill_target take precedence where the kind allows one, and otherwise picks
 * from the living party or the hostile actors nearby. filter_targets then drops those the effect
 * would do nothing for, so a use can end up with an empty list. Ties are settled by list order,
 * which makes the roster order of allies and the nearest-first order of foes part of the result.
 * The lists hold bare pointers and are meant for immediate use.
 */
#include "friend/skill_targets.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "app/party_queries.h"
#include "friend/class_table.h"
#include "friend/friend_play.h"
#include "friend/skill_state.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "world/world_map.h"

#include <algorithm>

// A choice that was never made and one whose object has since been destroyed look alike, and both
// lead to the automatic pick.
Game_object_weak skill_target;
bool skill_target_forced = false;

namespace {
int health_of(const Actor* a) {
	return a->property_value(Actor::health);
}

// a's share of health is below b's, in integers.
bool lower_share(const Actor* a, const Actor* b) {
	// Cross-multiplying avoids division and its rounding: 10 of 40 against 6 of 20 compares 10 *
	// 20 = 200 with 6 * 40 = 240, so the first is lower. It relies on max_health being at least 1,
	// and 64 bits hold the products.
	return static_cast<int64_t>(health_of(a)) * max_health(b) < static_cast<int64_t>(health_of(b)) * max_health(a);
}

Actor* lowest_share(const std::vector<Actor*>& list) {
	Actor* best = nullptr;
	for (Actor* a : list) {
		// The strict comparison keeps the earlier of two equal shares. An empty list gives null.
		if (best == nullptr || lower_share(a, best)) {
			best = a;
		}
	}
	return best;
}

// Only a foe within distance 1 that has this very actor as its target counts; one shooting from
// afar does not.
bool under_melee_attack(Actor* candidate) {
	for (const Actor* foe : foes_near(candidate, 1)) {
		if (foe->get_target() == candidate) {
			return true;
		}
	}
	return false;
}
} // namespace

std::vector<Actor*> party_members_alive() {
	std::vector<Actor*> alive;
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return alive;
	}
	Actor* avatar = gwin->get_main_actor();
	if (avatar != nullptr && !is_dead_object(avatar)) {
		alive.push_back(avatar);
	}
	for (const int npc : gwin->get_party_roster()) {
		Actor* member = gwin->npc_by_number(npc);
		if (member != nullptr && !is_dead_object(member)) {
			alive.push_back(member);
		}
	}
	return alive;
}

std::vector<Actor*> allies_in_range(const Actor* user, int range) {
	std::vector<Actor*> allies;
	if (user == nullptr) {
		return allies;
	}
	const int map = map_number_of(user);
	for (Actor* a : party_members_alive()) {
		// A range of 0 or less lifts the distance limit but not the same-map rule.
		if (map_number_of(a) == map && (range <= 0 || a->distance_to(*user) <= range)) {
			allies.push_back(a);
		}
	}
	return allies;
}

std::vector<Actor*> foes_near(Actor* actor, int range) {
	std::vector<Actor*> foes;
	if (actor == nullptr) {
		return foes;
	}
	Actor_vector found;
	actor->search_nearby_actors(found, c_any_shapenum, range);
	std::vector<std::pair<int, Actor*>> by_distance;
	for (Actor* other : found) {
		if (other == nullptr || !is_hostile_attackable(actor, other)) {
			continue;
		}
		const int d = other->distance_to(*actor);
		// The found actors are measured again with the distance that the sort below uses.
		if (d <= range) {
			by_distance.emplace_back(d, other);
		}
	}
	// A stable sort leaves foes at equal distance in search order, so the same search gives the
	// same first foe.
	std::stable_sort(by_distance.begin(), by_distance.end(),
	                 [](const auto& a, const auto& b) { return a.first < b.first; });
	foes.reserve(by_distance.size());
	for (const auto& [d, other] : by_distance) {
		foes.push_back(other);
	}
	return foes;
}

std::vector<Actor*> foes_near_tile(Actor* user, const Tile_pos& tile, int radius) {
	std::vector<Actor*> foes;
	if (user == nullptr) {
		return foes;
	}
	Actor_vector found;
	Game_object::search_nearby_actors_at(found, tile, c_any_shapenum, radius);
	for (Actor* other : found) {
		if (other != nullptr && is_hostile_attackable(user, other) && other->distance_to_tile(tile) <= radius) {
			foes.push_back(other);
		}
	}
	return foes;
}

Actor* chosen_party_target(const Actor* user, bool exclude_user) {
	const Game_object_shared held = skill_target.lock();
	Actor* chosen = held != nullptr ? held->to_actor() : nullptr;
	if (chosen == nullptr || (exclude_user && chosen == user)) {
		return nullptr;
	}
	const std::vector<Actor*> party = party_members_alive();
	// Membership is tested against the living party, so a chosen actor that has died or isn't in
	// the party gives null.
	return std::find(party.begin(), party.end(), chosen) != party.end() ? chosen : nullptr;
}

// The rules apply in this order: strongest foe, densest cluster, the user's current target,
// nearest foe. A null user is covered by foes_near, which then returns an empty list.
Actor* pick_foe(Actor* user, const Class_skill& skill) {
	const std::vector<Actor*> foes = foes_near(user, skill.range);
	if (foes.empty()) {
		return nullptr;
	}
	if (skill.pick_strongest) {
		Actor* best = nullptr;
		int best_strength = 0;
		for (Actor* foe : foes) {
			const int strength = std::max(1, foe->property_value(Actor::strength) + stat_bonus(foe, 0));
			// Equal strength is decided by current health, and after that the nearer foe stays
			// because it came first.
			if (best == nullptr || strength > best_strength ||
			    (strength == best_strength && health_of(foe) > health_of(best))) {
				best = foe;
				best_strength = strength;
			}
		}
		return best;
	}
	if (skill.pick_cluster) {
		Actor* best = nullptr;
		size_t best_count = 0;
		for (Actor* foe : foes) {
			const size_t count = foes_near_tile(user, foe->get_tile_pos(), skill.radius).size();
			// Of equally dense spots the nearest wins. If every count is 0, the choice falls
			// through to the nearest foe.
			if (count > best_count) {
				best = foe;
				best_count = count;
			}
		}
		if (best != nullptr) {
			return best;
		}
	} else if (Game_object* current = user->get_target()) {
		Actor* target = current->to_actor();
		// The current target is kept only while it is still hostile and in range; otherwise the
		// nearest foe replaces it.
		if (target != nullptr && is_hostile_attackable(user, target) && target->distance_to(*user) <= skill.range) {
			return target;
		}
	}
	return foes.front();
}

std::vector<Actor*> gather_candidates(Actor* user, const Class_skill& skill) {
	std::vector<Actor*> out;
	if (user == nullptr) {
		return out;
	}
	const int kind = skill.target_kind;
	// For these kinds a valid choice is taken without testing its distance or its health. Kind 6
	// doesn't accept the user itself.
	if (kind == 2 || kind == 5 || kind == 6) {
		if (Actor* chosen = chosen_party_target(user, kind == 6)) {
			out.push_back(chosen);
			return out;
		}
	}
	switch (kind) {
	case 0:
		out.push_back(user);
		break;
	case 1:
		out = allies_in_range(user, skill.range);
		break;
	case 2: {
		std::vector<Actor*> hurt;
		for (Actor* a : allies_in_range(user, skill.range)) {
			if (health_of(a) < max_health(a)) {
				hurt.push_back(a);
			}
		}
		if (Actor* a = lowest_share(hurt)) {
			out.push_back(a);
		}
		break;
	}
	case 3: {
		const Game_object_shared held = skill_target.lock();
		// A choice that still exists but can't be attacked or is out of range leaves the list
		// empty. It is not swapped for another foe, so the skill can't hit someone the player did
		// not choose.
		if (held != nullptr) {
			Actor* chosen = held->to_actor();
			if (chosen != nullptr &&
			    (is_hostile_attackable(user, chosen) || may_attack_foe(user, chosen, skill_target_forced)) &&
			    chosen->distance_to(*user) <= skill.range) {
				out.push_back(chosen);
			}
		} else if (Actor* foe = pick_foe(user, skill)) {
			out.push_back(foe);
		}
		break;
	}
	case 4:
		out = foes_near(user, skill.range);
		// Cutting the tail keeps the nearest foes, since the list is sorted. A negative limit
		// means no limit, and 0 leaves nobody.
		if (skill.max_targets >= 0 && out.size() > static_cast<size_t>(skill.max_targets)) {
			out.resize(static_cast<size_t>(skill.max_targets));
		}
		break;
	// Unlike kind 2, this takes the lowest share even when everyone is at full health.
	case 5:
		if (Actor* a = lowest_share(allies_in_range(user, skill.range))) {
			out.push_back(a);
		}
		break;
	case 6: {
		Actor* best = nullptr;
		bool best_attacked = false;
		for (Actor* a : allies_in_range(user, skill.range)) {
			if (a == user) {
				continue;
			}
			const bool attacked = under_melee_attack(a);
			// Being attacked at close quarters outranks health: an attacked ally at 90% is
			// preferred to an unattacked one at 20%. Shares are compared only between two of the
			// same standing.
			if (best == nullptr || (attacked && !best_attacked) || (attacked == best_attacked && lower_share(a, best))) {
				best = a;
				best_attacked = attacked;
			}
		}
		if (best != nullptr) {
			out.push_back(best);
		}
		break;
	}
	default:
		break;
	}
	return out;
}

// Effect 0 skips anyone at full health, and effect 1 skips anyone with none of the three flags.
// Other effects let every candidate through. The order is kept.
std::vector<Actor*> filter_targets(const Class_skill& skill, const std::vector<Actor*>& candidates) {
	std::vector<Actor*> out;
	for (Actor* a : candidates) {
		if (skill.effect == 0 && health_of(a) >= max_health(a)) {
			continue;
		}
		if (skill.effect == 1 && !a->get_flag(8) && !a->get_flag(Ireg_game_object::paralyzed) && !a->get_flag(3)) {
			continue;
		}
		out.push_back(a);
	}
	return out;
}
