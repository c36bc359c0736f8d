// The delayed actions of the skills and the class timers' tick.
#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "audio/audio.h"
#include "friend/class_table.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeid.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>

namespace {
constexpr int flag_limit = 64;
constexpr int leap_sprite = 9;
constexpr int spark_sprite = 5;
constexpr int blast_shape = 704;
constexpr int sound_volume = 256;

// The closures below hold weak references, so a waiting action does not keep its objects alive and
// can tell when one has gone. A null object gives an empty reference, which locks to null later.
std::weak_ptr<Game_object> weak_ref(Game_object* obj) {
	return obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

// The relay goes out even when there is no local audio object. A negative sound or a missing user
// stops both.
void play_at_user(int sound, Game_object* user) {
	if (sound < 0 || user == nullptr) {
		return;
	}
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_from_object(sound, user, sound_volume);
	}
	relay_sound_effect(sound, user, nullptr);
}
} // namespace

// All conditions are tested when the action runs, not when it is made, since either actor may have
// died or changed maps in between. A user more than one tile away is first moved to a free spot by
// the target; if there is none, no blow is struck.
std::function<void()> charge_strike_action(Actor* target, Actor* user, int target_sprite) {
	return [target_ref = weak_ref(target), user_ref = weak_ref(user), target_sprite] {
		Actor* t = held_actor(target_ref);
		Actor* u = held_actor(user_ref);
		if (t == nullptr || u == nullptr || is_dead_object(t) || !skill_user_can_act(u) || map_number_of(t) != map_number_of(u)) {
			return;
		}
		if (u->distance_to(*t) > 1) {
			const Tile_pos spot = World_chunk::find_free_spot_for(t->get_tile_pos(), 1, *u);
			if (spot.x < 0) {
				return;
			}
			// The sprite has to come before the move, while the user's position is still the tile
			// being left.
			sprite_at_tile(u->get_tile_pos(), leap_sprite);
			u->move(spot.x, spot.y, spot.z);
		}
		// This variable is shared, so it is set to zero before the blow; a reach left there by
		// another strike would otherwise still be in it.
		skill_strike_range = 0;
		if (strike_with_readied_weapon(u, t)) {
			sprite_on_object(t, target_sprite);
		}
	};
}

// Copies the needed fields out of the skill, so the closure does not refer to it later. The flag
// and the bonus are independent, and a negative flag or kind skips its half. The target must be
// alive, but the user may be gone by then, in which case the flag is applied with a null user.
std::function<void()> on_hit_action(Actor* target, Actor* user, const Class_skill& skill) {
	return [target_ref = weak_ref(target), user_ref = weak_ref(user), flag = skill.hit_flag, flag_ms = skill.hit_flag_ms,
	        text = skill.target_text, kind = skill.hit_bonus_kind, bonus = skill.hit_bonus, bonus_ms = skill.hit_bonus_ms] {
		Actor* t = held_actor(target_ref);
		if (t == nullptr || is_dead_object(t)) {
			return;
		}
		if (flag >= 0) {
			apply_timed_flag(held_actor(user_ref), t, flag, static_cast<uint32_t>(flag_ms), text);
		}
		if (kind >= 0) {
			add_stat_bonus(t, kind, bonus, static_cast<uint32_t>(bonus_ms), -1);
			// The skill's own text wins. With no text, a bonus of 2 or 0 shows 4486 and a bonus of
			// -2 shows 4485.
			bark_message(t, text != 0 ? text : bonus >= 0 ? 4486 : 4485);
		}
	};
}

// The whole skill is copied because the action outlives this call. The sprite appears even if the
// user has gone; the sound and the search for foes need the user, so they are left out then.
std::function<void()> daze_blast_action(Actor* user, const Tile_pos& tile, const Class_skill& skill) {
	return [user_ref = weak_ref(user), tile, s = skill] {
		Actor* u = held_actor(user_ref);
		sprite_at_tile(tile, s.target_sprite);
		if (u == nullptr) {
			return;
		}
		play_at_user(s.sound, u);
		int dazed = 0;
		for (Actor* foe : foes_near_tile(u, tile, s.radius)) {
			// A foe counts as dazed when the flag was really applied, so the logged number can be
			// lower than the number of foes in the radius.
			if (apply_timed_flag(u, foe, s.flag, static_cast<uint32_t>(s.duration_ms),
			                     s.target_text != 0 ? s.target_text : 4489)) {
				++dazed;
			}
		}
		std::cout << "Friend Class: skill " << s.id << " dazed " << dazed << std::endl;
	};
}

std::function<void()> spark_action(const Tile_pos& tile) {
	return [tile] { sprite_at_tile(tile, spark_sprite); };
}

// The explosion's sprite and sound come from the blast shape's own data and do not depend on the
// user. The hits need an attacker, so they are skipped when the user has gone.
std::function<void()> blast_action(Actor* user, const Tile_pos& tile, const Class_skill& skill) {
	return [user_ref = weak_ref(user), tile, s = skill] {
		const Shape_info& info = ShapeID(blast_shape, 0).get_info();
		sprite_at_tile(tile, info.get_explosion_sprite());
		const int sfx = info.get_explosion_sfx();
		if (sfx >= 0) {
			if (Audio* audio = Audio::get_ptr()) {
				audio->play_sound_effect_at(sfx, tile.x, tile.y, tile.z, sound_volume);
			}
			relay_sound_effect(sfx, nullptr, &tile);
		}
		Actor* u = held_actor(user_ref);
		if (u == nullptr) {
			return;
		}
		int hit = 0;
		for (Actor* foe : foes_near_tile(u, tile, s.radius)) {
			const std::weak_ptr<Game_object> foe_ref = weak_ref(foe);
			// A hit may kill or remove the foe, so it is looked up again before the next one. With
			// a count of 3 and a foe that dies at the first hit, the loop stops at i = 1, and the
			// foe still adds one to the total.
			for (int i = 0; i < s.count; ++i) {
				Actor* f = held_actor(foe_ref);
				if (f == nullptr || is_dead_object(f)) {
					break;
				}
				f->on_attacked(u, blast_shape, -1, true);
			}
			++hit;
		}
		std::cout << "Friend Class: skill " << s.id << " hit " << hit << std::endl;
	};
}

std::function<void()> dismissal_action(Actor* creature) {
	return [ref = weak_ref(creature)] {
		Actor* c = held_actor(ref);
		// A creature without a chunk is no longer in the world, so it is not removed a second
		// time.
		if (c == nullptr || is_dead_object(c) || c->get_chunk() == nullptr) {
			return;
		}
		sprite_at_tile(c->get_tile_pos(), leap_sprite);
		c->remove_self();
	};
}

// Heals around a fixed tile and needs no user, so it works on after the caster has gone. The map
// is compared first because a distance means nothing between maps.
std::function<void()> healing_tick_action(int map, const Tile_pos& tile, const Class_skill& skill, bool show_sprite) {
	return [map, tile, s = skill, show_sprite] {
		for (Actor* a : party_members_alive()) {
			if (map_number_of(a) != map || a->distance_to_tile(tile) > s.range) {
				continue;
			}
			const int health = a->property_value(Actor::health);
			const int most = max_health(a);
			if (health < most) {
				// The sum is capped: 28 health of 30 with an amount of 5 gives 30, not 33. A
				// member already at the maximum gets neither health nor sprite.
				a->set_property_value(Actor::health, std::min(most, health + s.amount));
				if (show_sprite) {
					sprite_on_object(a, s.target_sprite);
				}
			}
		}
	};
}

std::function<void()> damage_tick_action(Actor* user, const Tile_pos& tile, const Class_skill& skill) {
	return [user_ref = weak_ref(user), tile, s = skill] {
		Actor* u = held_actor(user_ref);
		if (u == nullptr) {
			return;
		}
		int hurt = 0;
		for (Actor* foe : foes_near_tile(u, tile, s.range)) {
			if (is_dead_object(foe)) {
				continue;
			}
			// Losing health may remove the foe, so the reference is taken beforehand and locked
			// again before the sprite is attached.
			const std::weak_ptr<Game_object> foe_ref = weak_ref(foe);
			int experience = 0;
			foe->lose_health(s.amount, 0, u, &experience);
			award_experience(u, foe, experience);
			if (Actor* still = held_actor(foe_ref)) {
				sprite_on_object(still, s.target_sprite);
			}
			++hurt;
		}
		if (hurt > 0) {
			std::cout << "Friend Class: skill " << s.id << " hurt " << hurt << std::endl;
		}
	};
}

// True means that the entry is finished and can be dropped: an actor is gone or dead, or the time
// is up. Otherwise the taunted actor is turned back to the user if it has chosen another target.
bool enforce_forced_target(uint32_t now, const Taunt_entry& entry) {
	Actor* taunted = held_actor(entry.target);
	Actor* user = held_actor(entry.user);
	if (taunted == nullptr || user == nullptr || class_time_reached(now, entry.expiry)) {
		return true;
	}
	if (is_dead_object(taunted) || is_dead_object(user)) {
		return true;
	}
	if (taunted->get_target() != user) {
		taunted->set_attack_target(user, true);
	}
	return false;
}

bool is_class_summon(const Actor* actor) {
	if (actor == nullptr) {
		return false;
	}
	// An expired entry locks to null, which cannot match, as the actor is known not to be null
	// here.
	return std::any_of(summon_owners.begin(), summon_owners.end(),
	                   [actor](const Summon_owner& o) { return o.creature.lock().get() == actor; });
}

void class_effects_tick() {
	if (is_friend_guest()) {
		return;
	}
	const uint32_t now = class_clock();
	// Due actions are moved out before any runs, because an action may queue another and the list
	// must not change while it is being walked. An action queued that way waits for a later tick.
	std::vector<std::function<void()>> due;
	std::erase_if(delayed_actions, [&](Delayed_action& d) {
		if (!class_time_reached(now, d.due)) {
			return false;
		}
		due.push_back(std::move(d.action));
		return true;
	});
	for (const std::function<void()>& action : due) {
		if (action) {
			action();
		}
	}
	std::erase_if(timed_flags, [now](const Timed_flag& t) {
		if (!class_time_reached(now, t.expiry)) {
			return false;
		}
		Actor* a = held_actor(t.actor);
		// The flag is cleared on a living actor that still has it, and if its number is from 0 to
		// 63. The entry goes in any case once its time is reached.
		if (a != nullptr && !is_dead_object(a) && t.flag >= 0 && t.flag < flag_limit && a->get_flag(t.flag)) {
			a->clear_flag(t.flag);
		}
		return true;
	});
	// A forced target may start a fight, which must not see the list move.
	std::vector<Taunt_entry> held = taunts;
	std::vector<bool> ended;
	ended.reserve(held.size());
	for (const Taunt_entry& t : held) {
		ended.push_back(enforce_forced_target(now, t));
	}
	size_t index = 0;
	// Matches the results to the entries by position. Entries added while the targets were being
	// enforced lie past the end of the results and are kept: with two results and three entries,
	// the third stays.
	std::erase_if(taunts, [&](const Taunt_entry&) { return index < ended.size() && ended[index++]; });
	std::erase_if(slowed_actors, [now](const Slow_entry& s) {
		return s.target.expired() || class_time_reached(now, s.expiry);
	});
	std::erase_if(guards, [now](const Guard_entry& g) {
		return g.ward.expired() || g.guard.expired() || class_time_reached(now, g.expiry);
	});
	// These entries have no expiry time; one lasts as long as its creature is in the world.
	std::erase_if(summon_owners, [](const Summon_owner& o) {
		const Game_object_shared c = o.creature.lock();
		return c == nullptr || c->get_chunk() == nullptr;
	});
	const size_t bonuses = stat_bonuses.size();
	std::erase_if(stat_bonuses, [now](const Stat_bonus& b) {
		return b.actor.expired() || class_time_reached(now, b.expiry);
	});
	// A bonus that ends can lower a member's maximum, so health is cut back after the entries are
	// erased: 35 health with a maximum now of 30 becomes 30.
	if (stat_bonuses.size() != bonuses) {
		for (Actor* a : party_members_alive()) {
			const int most = max_health(a);
			if (a->property_value(Actor::health) > most) {
				a->set_property_value(Actor::health, most);
			}
		}
	}
	std::erase_if(skill_cooldowns, [now](const auto& entry) { return class_time_reached(now, entry.second); });
}
