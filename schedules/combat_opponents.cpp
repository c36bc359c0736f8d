// Whom a fighter fights: hostility, the gathering of opponents, the choice
// of one by attack mode, and the duellists' own gathering and arms.
#include "schedules/combat_schedule.h"

#include "actors/actor.h"
#include "app/run_program.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"

#include <iostream>
#include <vector>

namespace {
constexpr int duel_schedule = 27;
constexpr int practice_dummy = 735;
constexpr int practice_post = 860;
constexpr int duel_bow = 597;
constexpr int duel_arrows = 722;
constexpr int duel_staff = 602;
constexpr int duel_reach = 24;
// Scores at or above this are never chosen.
constexpr int score_limit = 64;

bool is_dead(const Game_object* obj) {
	return obj->get_flag(Ireg_game_object::dead);
}

// The Avatar counts as party even without the in_party flag.
bool party_side(const Actor* actor) {
	const Game_window* gwin = Game_window::get_instance();
	return actor->get_flag(Ireg_game_object::in_party) ||
	       (gwin != nullptr && gwin->get_main_actor() == actor);
}

// A negative number, as for an actor with no oppressor, gives null.
Actor* npc_numbered(int num) {
	const Game_window* gwin = Game_window::get_instance();
	return num >= 0 && gwin != nullptr ? gwin->npc_by_number(num) : nullptr;
}

Actor* avatar() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

void trace_push(const Actor* actor, const char* rule, const Actor* other) {
	if (combat_trace_flag) {
		std::cout << actor->get_name() << rule << other->get_name() << std::endl;
	}
}
} // namespace

// Among the four named alignments the relation is symmetric, and none opposes its own kind;
// neutral opposes nobody. A value of a outside them opposes whatever b is, though neutral as a
// still answers false.
bool alignments_opposed(int a, int b) {
	switch (a) {
	case Actor::neutral:
		return false;
	case Actor::friendly:
		return b == Actor::hostile || b == Actor::unknown_align;
	case Actor::hostile:
		return b == Actor::friendly || b == Actor::unknown_align;
	case Actor::unknown_align:
		return b == Actor::friendly || b == Actor::hostile;
	default:
		return true;
	}
}

// While this holds, the Avatar may be set on sleeping opponents, which gather_opponents and
// find_foe otherwise keep from him.
bool Combat_schedule::avatar_charmed_for_combat() {
	const Game_window* gwin = Game_window::get_instance();
	const Actor* av = avatar();
	return gwin != nullptr && av != nullptr && gwin->charm_is_hard() && av->effective_alignment() != Actor::friendly;
}

// Rebuilds the list from scratch, with alignment as the first test. The list holds weak
// references, so an opponent may disappear while it is listed, and users must lock an entry before
// using it.
void Combat_schedule::gather_opponents() {
	opponents.clear();
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || npc == nullptr) {
		return;
	}
	std::vector<Actor*> candidates;
	gwin->collect_nearby_npcs(candidates);
	Actor* av = gwin->get_main_actor();
	if (av != nullptr) {
		candidates.push_back(av);
	}
	const int align = npc->effective_alignment();
	const bool sees = npc->sees_invisible();
	const bool our_side = party_side(npc);
	const bool charmed_avatar = avatar_charmed_for_combat();
	// Sleepers are set aside and used at the end only if nobody else was found.
	std::vector<Actor*> asleep;
	const auto push = [this](Actor* other) { opponents.push_back(other->weak_from_this()); };
	for (Actor* other : candidates) {
		if (other == nullptr || is_dead(other)) {
			continue;
		}
		if (!sees && other->get_flag(Ireg_game_object::invisible)) {
			continue;
		}
		if (alignments_opposed(align, other->effective_alignment())) {
			if (other->get_flag(Ireg_game_object::asleep)) {
				asleep.push_back(other);
				trace_push(npc, " pushed back(asleep,1) ", other);
			} else {
				push(other);
				trace_push(npc, " pushed back(1) ", other);
			}
			continue;
		}
		// Others are judged by alignment alone. For the party side, an actor that is not opposed
		// can still be added because of its target or its oppressor; without a target it is passed
		// over for both tests.
		if (!our_side) {
			continue;
		}
		Game_object* target = other->get_target();
		if (target == nullptr) {
			continue;
		}
		Actor* target_actor = target->to_actor();
		if (target_actor != nullptr && party_side(target_actor) &&
		    alignments_opposed(align, target_actor->effective_alignment())) {
			push(other);
			trace_push(npc, " pushed back(2) ", other);
		}
		Actor* attacker = npc_numbered(other->get_oppressor());
		if (attacker != nullptr && party_side(attacker) && alignments_opposed(align, attacker->effective_alignment())) {
			push(other);
			trace_push(npc, " pushed back(3) ", other);
		}
	}
	// With no opponent of its own, a party member of the Avatar's alignment joins in against his
	// target, provided that target is itself in combat.
	if (opponents.empty() && our_side && av != nullptr && align == av->effective_alignment()) {
		Game_object* target = av->get_target();
		Actor* target_actor = target != nullptr ? target->to_actor() : nullptr;
		if (target_actor != nullptr && target_actor != npc &&
		    target_actor->get_schedule_type() == Actor::combat_schedule) {
			push(target_actor);
			trace_push(npc, " pushed back (4) ", target_actor);
		}
	}
	// The Avatar is not set on sleepers unless charmed. find_foe drops them under the same
	// condition, so the two must stay in step.
	if (opponents.empty() && !asleep.empty() && (npc != av || charmed_avatar)) {
		for (Actor* other : asleep) {
			push(other);
		}
		if (combat_trace_flag) {
			std::cout << npc->get_name() << " pushed back asleep opponents" << std::endl;
		}
	}
}

// One draw in three picks the bow and a dummy, one the staff and a post, and one the staff and a
// partner. If the dummy or post is out of reach, the duellist looks for a partner, with the staff
// in hand.
void Duel_schedule::gather_opponents() {
	opponents.clear();
	drill_count = 0;
	practice_target.reset();
	if (npc == nullptr) {
		return;
	}
	const int r = Random::below(3);
	if (r == 0) {
		Game_object* dummy = Game_object::nearest_of_shapes_at(npc->get_tile_pos(), {practice_dummy}, duel_reach);
		if (dummy != nullptr) {
			practice_target = dummy->weak_from_this();
			ready_duel_weapon(*npc, duel_bow, duel_arrows);
		} else {
			ready_duel_weapon(*npc, duel_staff, -1);
		}
	} else {
		ready_duel_weapon(*npc, duel_staff, -1);
		if (r == 1) {
			Game_object* post = Game_object::nearest_of_shapes_at(npc->get_tile_pos(), {practice_post}, duel_reach);
			if (post != nullptr) {
				practice_target = post->weak_from_this();
			}
		}
	}
	set_weapon(false);
	// With a practice target the opponent list stays empty, and find_foe returns the target
	// directly.
	if (Game_object* target = practice_target.lock().get()) {
		npc->set_attack_target(target, false);
		return;
	}
	Actor_vector nearby;
	npc->search_nearby_actors(nearby, c_any_shapenum, duel_reach);
	for (Actor* other : nearby) {
		if (other == npc || other->get_schedule_type() != duel_schedule) {
			continue;
		}
		const Game_object* target = other->get_target();
		// A duellist already set on someone else is left alone, so a third does not break into a
		// pair.
		if (target == nullptr || target == npc) {
			opponents.push_back(other->weak_from_this());
		}
	}
}

void ready_duel_weapon(Actor& actor, int weapon_shape, int ammo_shape) {
	Game_object* hand = actor.object_in_spot(Actor::lhand);
	if (hand == nullptr || hand->get_shapenum() != weapon_shape) {
		Game_object_shared weapon;
		if (Game_object* have = actor.find_content(weapon_shape, c_any_qual, c_any_framenum)) {
			// The shared reference is taken before the removal, so the weapon stays alive while no
			// container holds it.
			weapon = have->shared_from_this();
			if (Container_game_object* owner = have->get_owner()) {
				owner->remove(have);
			}
		} else {
			weapon = make_movable_object(weapon_shape, 0);
		}
		// The hand is emptied first and its former item added back last, so that the new weapon
		// gets the first claim on the hand.
		Game_object_shared former;
		if (hand != nullptr) {
			former = hand->shared_from_this();
			actor.remove(hand);
		}
		if (weapon) {
			actor.add(weapon.get(), true);
		}
		if (former) {
			actor.add(former.get(), true);
		}
	}
	if (ammo_shape == -1) {
		return;
	}
	// Old ammunition is replaced, not added to, so repeated duels do not pile it up.
	if (Game_object* old = actor.object_in_spot(Actor::ammo_spot)) {
		old->remove_self();
	}
	Game_object_shared ammo = make_movable_object(ammo_shape, 0);
	if (!ammo) {
		return;
	}
	const int d = Random::below(3);
	if (d != 0) {
		ammo->change_quantity(d);
	}
	actor.add(ammo.get(), true);
}

// The chosen opponent leaves the list, so repeated calls work through the others, and a new
// gathering starts only when the list runs empty. The result is a bare pointer that does not keep
// the object alive, or null if nobody suits.
Game_object* Combat_schedule::find_foe(int mode) {
	if (combat_trace_flag) {
		std::cout << "'" << npc->get_name() << "' is looking for a foe" << std::endl;
	}
	const int align = npc->effective_alignment();
	// A change of alignment can turn friends into foes, so the old list is worthless then;
	// otherwise only the dead, the vanished and, for an uncharmed Avatar, the sleeping are
	// dropped.
	if (align != last_alignment) {
		opponents.clear();
		last_alignment = align;
	} else {
		const bool drop_asleep = npc == avatar() && !avatar_charmed_for_combat();
		opponents.remove_if([drop_asleep](const std::weak_ptr<Game_object>& ref) {
			const Game_object_shared obj = ref.lock();
			return !obj || is_dead(obj.get()) || (drop_asleep && obj->get_flag(Ireg_game_object::asleep));
		});
	}
	if (opponents.empty()) {
		gather_opponents();
		if (Game_object* practice = practice_target.lock().get()) {
			return practice;
		}
		if (opponents.empty()) {
			return nullptr;
		}
	}
	Opponent_list::iterator pick = opponents.end();
	switch (mode) {
	case 0:
		pick = nearest_opponent();
		break;
	case 1:
		pick = weakest_opponent();
		break;
	case 2:
		pick = strongest_opponent();
		break;
	case 3:
		pick = Random::below(32768) % 2 != 0 ? nearest_opponent() : random_opponent();
		break;
	case 4:
		pick = opponent_of_party_member();
		if (pick == opponents.end()) {
			pick = opponents.begin();
		}
		break;
	case 5:
		// The switch comes at half strength: with strength 18, health 9 still picks the nearest,
		// while health 8 picks the weakest.
		pick = 2 * npc->effective_property(Actor::health) >= npc->effective_property(Actor::strength)
		               ? nearest_opponent()
		               : weakest_opponent();
		break;
	case 6:
		pick = opponent_engaged_by_ally();
		break;
	case 8:
		pick = random_opponent();
		break;
	default:
		pick = opponents.begin();
		break;
	}
	if (pick == opponents.end()) {
		return nullptr;
	}
	// Locked before the erase, which makes the iterator invalid.
	const Game_object_shared chosen = pick->lock();
	opponents.erase(pick);
	return chosen.get();
}

// Something that is no actor counts as strength 0. The first of equals wins, and a strength of 100
// or more is not chosen.
Combat_schedule::Opponent_list::iterator Combat_schedule::weakest_opponent() {
	auto best = opponents.end();
	int least = 100;
	for (auto it = opponents.begin(); it != opponents.end(); ++it) {
		const Game_object_shared obj = it->lock();
		Actor* actor = obj ? obj->to_actor() : nullptr;
		const int str = actor != nullptr ? actor->property_value(Actor::strength) : 0;
		if (obj && str < least) {
			least = str;
			best = it;
		}
	}
	return best;
}

// Objects that are no actors count as 0 here too, so an actor with positive strength beats them;
// the first of equals wins.
Combat_schedule::Opponent_list::iterator Combat_schedule::strongest_opponent() {
	auto best = opponents.end();
	int most = -100;
	for (auto it = opponents.begin(); it != opponents.end(); ++it) {
		const Game_object_shared obj = it->lock();
		Actor* actor = obj ? obj->to_actor() : nullptr;
		const int str = actor != nullptr ? actor->property_value(Actor::strength) : 0;
		if (obj && str > most) {
			most = str;
			best = it;
		}
	}
	return best;
}

namespace {
// How busy or harmless an opponent is: 32 for one fleeing or unable to act.
int harmless_score(const Actor* opp) {
	return opp != nullptr && (opp->get_attack_mode() == 7 || !opp->is_able_to_act()) ? 32 : 0;
}
} // namespace

// The lowest score wins: the distance, plus 16 if someone else is the opponent's oppressor, plus
// 32 if it is harmless. A free opponent at distance 10 thus beats an engaged one at 3, which
// scores 19. At 20, engaged and fleeing, the score is 68, over the limit, so the result may be
// end() even with a full list.
Combat_schedule::Opponent_list::iterator Combat_schedule::nearest_opponent() {
	auto best = opponents.end();
	int least = score_limit;
	for (auto it = opponents.begin(); it != opponents.end(); ++it) {
		const Game_object_shared obj = it->lock();
		if (!obj) {
			continue;
		}
		const Actor* opp = obj->to_actor();
		int score = npc->distance_to(*obj);
		if (opp != nullptr && opp->get_oppressor() >= 0 && opp->get_oppressor() != npc->get_npc_num()) {
			score += 16;
		}
		score += harmless_score(opp);
		if (score < least) {
			least = score;
			best = it;
		}
	}
	return best;
}

Combat_schedule::Opponent_list::iterator Combat_schedule::opponent_engaged_by_ally() {
	auto best = opponents.end();
	int least = score_limit;
	const int align = npc->effective_alignment();
	for (auto it = opponents.begin(); it != opponents.end(); ++it) {
		const Game_object_shared obj = it->lock();
		if (!obj) {
			continue;
		}
		const Actor* opp = obj->to_actor();
		int score = npc->distance_to(*obj);
		if (opp != nullptr) {
			const Actor* attacker = npc_numbered(opp->get_oppressor());
			// The 16 is added where no other fighter is at work: no oppressor, the NPC itself, or
			// one of the same alignment that has turned to another target. An opponent at 14 whom
			// a friend is still fighting beats an unengaged one at 5, which scores 21.
			if (attacker == nullptr || attacker == npc ||
			    (attacker->effective_alignment() == align && attacker->get_target() != opp)) {
				score += 16;
			}
		}
		score += harmless_score(opp);
		if (score < least) {
			least = score;
			best = it;
		}
	}
	return best;
}

// Makes three draws, possibly of the same entry, and keeps the last one that is free or already
// engaged with this NPC. If none qualifies, the weakest is taken. The list must not be empty,
// which find_foe sees to before calling.
Combat_schedule::Opponent_list::iterator Combat_schedule::random_opponent() {
	auto pick = opponents.end();
	const int count = static_cast<int>(opponents.size());
	for (int draw = 0; draw < 3; draw++) {
		auto it = opponents.begin();
		std::advance(it, Random::below(count));
		const Game_object_shared obj = it->lock();
		if (!obj) {
			continue;
		}
		const Actor* opp = obj->to_actor();
		const int attacker = opp != nullptr ? opp->get_oppressor() : -1;
		if (attacker == -1 || attacker == npc->get_npc_num()) {
			pick = it;
		}
	}
	return pick != opponents.end() ? pick : weakest_opponent();
}

// Looks for the nearest opponent whose target is the first party member with a halo. It gives
// end() for an NPC without the in_party flag or when nobody has a halo, and find_foe then falls
// back to the first in the list.
Combat_schedule::Opponent_list::iterator Combat_schedule::opponent_of_party_member() {
	auto best = opponents.end();
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || !npc->get_flag(Ireg_game_object::in_party)) {
		return best;
	}
	Actor* party[9];
	const int count = gwin->list_party_members(party, true);
	Actor* guarded = nullptr;
	for (int i = 0; i < count && guarded == nullptr; i++) {
		if (party[i] != nullptr && party[i]->get_halo()) {
			guarded = party[i];
		}
	}
	if (guarded == nullptr) {
		return best;
	}
	int least = score_limit;
	for (auto it = opponents.begin(); it != opponents.end(); ++it) {
		const Game_object_shared obj = it->lock();
		const Actor* opp = obj ? obj->to_actor() : nullptr;
		if (opp == nullptr || opp->get_target() != guarded) {
			continue;
		}
		const int dist = npc->distance_to(*obj);
		if (dist < least) {
			least = dist;
			best = it;
		}
	}
	// A cry goes with about half of the finds, and not when the NPC is the guarded one itself.
	if (best != opponents.end() && battle_cries != 0 && failures <= 4 && Random::below(32768) % 2 == 0 &&
	    guarded != npc) {
		if (npc->has_creature_cries()) {
			npc->say_message(211);
		} else if (can_speak) {
			npc->say_random_message(52, 54);
		}
	}
	return best;
}
