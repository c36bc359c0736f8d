/*
 * Carries out one use of a class skill. Perform asks can_perform for leave, gathers and filters
 * targets, applies the effect, and only after that starts the waits, shows the use, tells a
 * connected session and logs a line. A refusal on the way leaves a message number and arguments in
 * the caller's Lntf_note and starts no wait. The number in skill.effect picks the effect: some
 * change actors at once, others are queued through schedule_action with a delay in milliseconds.
 * Slowed, taunting and guarding actors go into lists declared elsewhere, with end times counted on
 * class_clock.
 */
#include "friend/skill_execution.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "friend/skill_targets.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/weapon_info.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

constexpr int kind_skill_used = 33;
// Started for the user after each successful skill, beside that skill's own cooldown, so a
// different skill has to wait as well.
constexpr int shared_wait_ms = 5000;
constexpr int ring_ms = 2000;
constexpr int weapon_spot = 3;
constexpr int use_pose = 4;
constexpr int facing_bits = 0x30;

// Returns 0 so that a bool function can write "return refuse(...)" and yield false. The note is
// overwritten, so the last refusal is the one the caller sees.
int refuse(Lntf_note& note, int id, std::vector<std::string> arguments = {}) {
	note.message_id = id;
	note.arguments = std::move(arguments);
	return 0;
}

// Skill names sit two message numbers apart from 5632: skill 3 gives 5638. The argument carries
// that number, not the name's text.
std::string skill_name_argument(const Class_skill& skill) {
	return message_text_argument(5632 + 2 * skill.id);
}

bool carries_shape(Actor* user, int shape) {
	return user->find_content(shape, c_any_qual, c_any_framenum) != nullptr;
}

// The readied weapon's attack range; false without one.
bool readied_weapon_range(const Actor* user, int& range) {
	// Info that comes back with a negative shape still counts as unarmed, and range is left
	// untouched whenever the result is false.
	int points = 0;
	int shape = -1;
	const Weapon_info* info = user->weapon_info(points, shape);
	if (info == nullptr || shape < 0) {
		return false;
	}
	range = info->range;
	return true;
}

// Delay that lets an effect wait for its projectile: a distance of 5 gives 5 * 60 + 300 = 600 ms.
int flight_ms(const Actor* user, const Actor* target) {
	return user->distance_to(*target) * 60 + 300;
}

// Every health change reads back what the actor really took.
int raise_health(Actor* target, int amount) {
	const int before = target->property_value(Actor::health);
	// Added in 64 bits so a large amount cannot overflow before the cap. With health 20 of 24 and
	// amount 10, 24 is written and the gain reported is 4.
	const int64_t wanted = static_cast<int64_t>(before) + amount;
	target->set_property_value(Actor::health, static_cast<int>(std::min<int64_t>(max_health(target), wanted)));
	return target->property_value(Actor::health) - before;
}

// When ok is false, the note already holds the reason and Perform stops before any wait starts.
// The meaning of total depends on the effect (health gained, strikes landed, creatures placed),
// and 0 with ok true still counts as a use.
struct Outcome {
	bool ok = true;
	int total = 0;
};

// A charge only queues its strikes, so its total is the number of targets; other strikes are made
// here and succeed when at least one is struck.
Outcome weapon_strike(Actor* user, const Class_skill& skill, const std::vector<Actor*>& targets, Lntf_note& note) {
	// A negative duration is raised to 0 first, since casting it straight to unsigned would make
	// it enormous.
	const uint32_t ms = static_cast<uint32_t>(std::max(0, skill.duration_ms));
	if (skill.amount > 0) {
		add_stat_bonus(user, 0, skill.amount, ms, -1);
		add_stat_bonus(user, 4, skill.amount, ms, -1);
	}
	if (skill.pierce > 0) {
		// The pierce bonus lasts at least a second, even for a skill with no duration.
		add_stat_bonus(user, 1003, skill.pierce, std::max<uint32_t>(ms, 1000), -1);
	}
	int weapon_range = 0;
	const bool armed = readied_weapon_range(user, weapon_range);
	if (skill.charge) {
		if (!armed) {
			refuse(note, 6031);
			return {false, 0};
		}
		for (size_t i = 0; i < targets.size(); ++i) {
			// Strikes start 350 ms apart: three targets are struck at 0, 350 and 700 ms.
			schedule_action(static_cast<uint32_t>(350 * i), charge_strike_action(targets[i], user, skill.target_sprite));
		}
		return {true, static_cast<int>(targets.size())};
	}
	int total = 0;
	for (Actor* target : targets) {
		// Shared value, set just around the strike and put back to 0 so that the skill's range
		// does not carry over to later strikes.
		skill_strike_range = skill.range;
		const bool struck = strike_with_readied_weapon(user, target);
		skill_strike_range = 0;
		if (!struck) {
			continue;
		}
		++total;
		// Negative values mean the skill has no such extra. The on-hit action waits out the flight
		// time so that it does not come before the shot.
		if (skill.hit_flag >= 0 || skill.hit_bonus_kind >= 0) {
			schedule_action(static_cast<uint32_t>(flight_ms(user, target)), on_hit_action(target, user, skill));
		}
	}
	if (total > 0) {
		return {true, total};
	}
	// Nothing was struck, so the first matching reason is given. An armed user whose weapon
	// reaches 2, with a skill of range 5, gets 6032; with a weapon reaching 6 and the front target
	// at distance 8, which is beyond both ranges, 6033.
	const std::string user_name = user->display_name();
	if (!armed) {
		skill.range > 1 ? refuse(note, 6032, {user_name}) : refuse(note, 6031);
	} else if (skill.range > 1 && weapon_range < 3) {
		refuse(note, 6032, {user_name});
	} else if (!targets.empty() && user->distance_to(*targets.front()) > std::max(weapon_range, skill.range)) {
		refuse(note, 6033, {targets.front()->get_name(), user_name});
	} else {
		refuse(note, skill.range < 2 ? 6031 : 6034);
	}
	return {false, 0};
}

// Places creatures until the count is reached or no more fit. A partial result is a success: asked
// for 3 with room for 2, it returns ok with total 2.
Outcome summon(Actor* user, const Class_skill& skill, Lntf_note& note) {
	int total = 0;
	while (total < skill.count) {
		const Tile_pos spot =
		    World_chunk::find_free_spot(user->get_tile_pos(), 3, skill.summon_shape, 0, 1, Random::below(8));
		// A negative x is how the search reports that no free spot was found.
		if (spot.x < 0) {
			break;
		}
		std::shared_ptr<Monster_actor> creature = Monster_actor::create_and_place(skill.summon_shape, spot, 0, 1, true, true);
		if (creature == nullptr) {
			break;
		}
		sprite_at_tile(spot, skill.target_sprite);
		summoned_creatures.push_back(creature);
		summon_owners.push_back({creature, user->get_npc_num()});
		schedule_action(static_cast<uint32_t>(std::max(0, skill.duration_ms)), dismissal_action(creature.get()));
		++total;
	}
	if (total == 0) {
		refuse(note, 6035);
		return {false, 0};
	}
	return {true, total};
}

// Ticks at 1000, 2000, ... while within the duration.
template <typename Make> void schedule_ticks(int duration_ms, Make make) {
	if (duration_ms < 1000) {
		return;
	}
	// All ticks are queued now: 2500 ms gives 1000 and 2000, and 3000 ms includes 3000. Because
	// make is called only within this loop, callers may pass a lambda that captures their locals
	// by reference.
	for (int t = 1000; t <= duration_ms; t += 1000) {
		schedule_action(static_cast<uint32_t>(t), make(t));
	}
}

// Needs a non-empty target list, which Perform ensures, because several cases take
// targets.front(). Effects 8, 11, 12 and 16 work from the user or the user's tile instead. An
// unknown effect number returns ok with total 0, so the waits still start.
Outcome apply_effect(Actor* user, const Class_skill& skill, const std::vector<Actor*>& targets, Lntf_note& note) {
	const uint32_t ms = static_cast<uint32_t>(std::max(0, skill.duration_ms));
	const int count = static_cast<int>(targets.size());
	const uint32_t now = class_clock();
	int total = 0;
	switch (skill.effect) {
	case 0:
		for (Actor* t : targets) {
			total += raise_health(t, skill.amount);
		}
		return {true, total};
	case 1:
		for (Actor* t : targets) {
			// Poisoned, paralysed, cursed.
			for (const int flag : {8, 7, 3}) {
				t->clear_flag(flag);
			}
		}
		return {true, count};
	case 2:
		for (Actor* t : targets) {
			t->set_flag(skill.flag);
		}
		return {true, count};
	case 3:
		for (Actor* t : targets) {
			// Counts the targets that took the flag; even when none did, the skill counts as used.
			total += apply_timed_flag(user, t, skill.flag, ms, skill.target_text) ? 1 : 0;
		}
		return {true, total};
	case 4:
		return weapon_strike(user, skill, targets, note);
	case 5:
		for (Actor* t : targets) {
			add_stat_bonus(t, 0, skill.amount, ms, -1);
			add_stat_bonus(t, 4, skill.amount, ms, -1);
			raise_health(t, skill.amount);
		}
		return {true, count};
	case 6:
		for (Actor* t : targets) {
			add_stat_bonus(t, 1001, skill.amount, ms, -1);
		}
		return {true, count};
	case 7:
		for (Actor* t : targets) {
			add_stat_bonus(t, 1002, skill.amount, ms, -1);
			bark_message(t, skill.target_text != 0 ? skill.target_text : 4488);
		}
		return {true, count};
	case 8:
		add_stat_bonus(user, 1004, 1, ms, skill.id);
		return {true, 1};
	case 9: {
		// The tile is fixed at the moment of use, so the blast stays there if the target walks
		// off. With a flight of 600 ms and a blast delay of 3000, sparks come at 1600 and 2600 and
		// the blast at 3600.
		const Tile_pos at = targets.front()->get_tile_pos();
		const int flight = flight_ms(user, targets.front());
		for (int t = 1000; t < skill.blast_delay_ms; t += 1000) {
			schedule_action(static_cast<uint32_t>(flight + t), spark_action(at));
		}
		schedule_action(static_cast<uint32_t>(flight + std::max(0, skill.blast_delay_ms)), blast_action(user, at, skill));
		return {true, 1};
	}
	case 10:
		schedule_action(static_cast<uint32_t>(flight_ms(user, targets.front())),
		                daze_blast_action(user, targets.front()->get_tile_pos(), skill));
		return {true, 1};
	case 11: {
		const Tile_pos at = user->get_tile_pos();
		const int map = map_number_of(user);
		// Below one second there would be no tick, so the ground is not marked either. Map and
		// tile are taken at the use, so the healing does not follow the user. The last argument is
		// true on even seconds: 2000, 4000 and so on.
		if (skill.duration_ms >= 1000) {
			schedule_ticks(skill.duration_ms,
			               [&](int t) { return healing_tick_action(map, at, skill, (t / 1000) % 2 == 0); });
			mark_skill_ground(user->get_npc_num(), skill, at);
		}
		return {true, count};
	}
	case 12:
		return summon(user, skill, note);
	case 13:
		for (Actor* t : targets) {
			t->set_attack_target(user, true);
			bark_message(t, skill.target_text != 0 ? skill.target_text : 4487);
			taunts.push_back({t->shared_from_this(), user->shared_from_this(), now + ms});
		}
		return {true, count};
	case 14:
		for (Actor* t : targets) {
			// Each target gets its own roll of the user's combat against its intelligence. One
			// that resists only barks, and the skill is spent even if all resist.
			if (Actor::roll_to_hit(user->effective_property(Actor::combat), t->effective_property(Actor::intelligence))) {
				slowed_actors.push_back({t->shared_from_this(), now + ms});
				bark_message(t, skill.target_text != 0 ? skill.target_text : 4481);
				++total;
			} else {
				bark_message(t, 4484);
			}
		}
		return {true, total};
	case 15: {
		if (!holds_shield(user)) {
			refuse(note, 6036, {user->display_name()});
			return {false, 0};
		}
		// A user guards one actor at a time, so an earlier entry goes before the new one is added.
		// An entry whose guard no longer exists locks to null and is left alone here.
		std::erase_if(guards, [user](const Guard_entry& g) { return g.guard.lock().get() == user; });
		guards.push_back({targets.front()->shared_from_this(), user->shared_from_this(), 6, now + ms});
		return {true, 1};
	}
	case 16: {
		const Tile_pos at = user->get_tile_pos();
		schedule_ticks(skill.duration_ms, [&](int) { return damage_tick_action(user, at, skill); });
		mark_skill_ground(user->get_npc_num(), skill, at);
		return {true, 1};
	}
	default:
		return {true, 0};
	}
}

// Picks the most telling reason once filtering has left nobody. For purposes 3 and 4 with target
// kind 3, a held target at distance 9 and range 6 gives 6027 with the range; one within range
// gives 6028.
void refuse_for_no_target(Actor* user, const Class_skill& skill, Lntf_note& note) {
	switch (skill.purpose) {
	case 0: {
		const bool chooses = skill.target_kind == 2 || skill.target_kind == 5 || skill.target_kind == 6;
		Actor* chosen = chooses ? chosen_party_target(user, false) : nullptr;
		chosen != nullptr ? refuse(note, 6024, {chosen->display_name()}) : refuse(note, 6025);
		return;
	}
	case 1:
		refuse(note, 6026);
		return;
	case 3:
	case 4: {
		Actor* held = held_actor(skill_target);
		if (held != nullptr && skill.target_kind == 3) {
			if (user->distance_to(*held) > skill.range) {
				refuse(note, 6027, {held->get_name(), std::to_string(skill.range)});
			} else {
				refuse(note, 6028, {skill_name_argument(skill), held->get_name()});
			}
			return;
		}
		refuse(note, 6029);
		return;
	}
	default:
		refuse(note, 6030);
	}
}

// The table counts from 0 where these ids start at 1024: id 4481 reads entry 3457. A smaller id
// would wrap round as unsigned, so callers must check it first, as show_use does.
void show_text_over(Actor* user, int id) {
	const std::string text(Message_table::message_text(static_cast<uint32_t>(id - 1024)));
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr && !text.empty()) {
		gwin->get_effects()->add_text(text, user);
	}
	relay_bark(user, text);
}

void show_use(Actor* user, const Class_skill& skill, const std::vector<Actor*>& targets) {
	if (skill.effect != 4) {
		// Keeps the two facing bits and swaps the pose: frame 0x12 becomes 0x10 + 4 = 0x14. Weapon
		// strikes skip this.
		user->change_frame((user->get_framenum() & facing_bits) + use_pose);
	}
	if (skill.shout_text != 0 && skill.shout_text >= 1024) {
		show_text_over(user, skill.shout_text);
	}
	sprite_on_object(user, skill.user_sprite);
	if (skill.sound >= 0) {
		if (Audio* audio = Audio::get_ptr()) {
			audio->play_sound_effect_from_object(skill.sound, user, 256);
		}
		relay_sound_effect(skill.sound, user, nullptr);
	}
	// These uses draw no target sprite here; summons and charges, for instance, already hand that
	// sprite to their own steps.
	const bool quiet = (skill.effect >= 8 && skill.effect <= 12) || skill.effect == 16 || skill.charge;
	Game_window* gwin = Game_window::get_instance();
	for (Actor* t : targets) {
		if (!quiet) {
			sprite_on_object(t, skill.target_sprite);
		}
		// A user who is also a target gets no projectile, and a negative shape means the skill has
		// none.
		if (t != user && skill.projectile_shape >= 0) {
			const Tile_pos from = user->get_tile_pos();
			const Tile_pos to = t->get_tile_pos();
			if (gwin != nullptr && gwin->get_effects() != nullptr) {
				gwin->get_effects()->add_effect(
				    std::make_unique<Projectile_effect>(from, to, skill.projectile_shape, skill.projectile_shape, -1));
			}
			relay_projectile(from, to, skill.projectile_shape, skill.projectile_shape, 255);
		}
	}
	// Effects 11 and 16 are left out because apply_effect marks their ground itself, for the
	// skill's duration.
	if (skill.effect != 11 && skill.effect != 16 && skill.shows_range && skill.range > 0) {
		mark_skill_range(user->get_npc_num(), skill, ring_ms);
	}
}

void log_use(Actor* user, const Class_skill& skill, size_t targets, int total) {
	std::string line = "Friend Class: " + user->display_name() + " uses skill " + std::to_string(skill.id) + " on " +
	                   std::to_string(targets) + (targets == 1 ? " target" : " targets");
	if (skill.effect == 0) {
		line += " (+" + std::to_string(total) + " health)";
	} else if (skill.effect == 3 || skill.effect == 4) {
		line += " (" + std::to_string(total) + " landed)";
	}
	std::cout << line << std::endl;
}

} // namespace

std::string message_text_argument(int id) {
	// Only the low 16 bits are kept, so there are exactly four digits: 5632 becomes the byte 2
	// followed by "1600".
	char digits[8];
	std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(id) & 0xffffu);
	return std::string(1, '\x02') + digits;
}

// One level for each doubling of experience: below 100 is level 1, 100 gives 2, and 800 gives 16
// units, four halvings, so level 5. A null actor or negative experience gives 1.
int class_level(const Actor* actor) {
	const int units = actor != nullptr ? std::max(0, actor->property_value(Actor::exp)) / 50 : 0;
	int log = 0;
	for (int v = units; v >= 2; v >>= 1) {
		++log;
	}
	return log + 1;
}

// Changes nothing but the note. The order decides which reason is given, and the null check must
// stay ahead of the steps that read the user.
bool can_perform(Actor* user, const Companion_class& cls, const Class_skill& skill, Lntf_note& note) {
	if (!companion_class_options.enabled || game_type != BLACK_GATE) {
		return refuse(note, 6016);
	}
	Game_window* gwin = Game_window::get_instance();
	// Holds on the game stop only a guest's skills.
	if (is_friend_guest() && gwin != nullptr &&
	    (gwin->usecode_hold() || gwin->get_avatar_hold() || gwin->session_hold())) {
		return refuse(note, 6017);
	}
	if (user == nullptr) {
		return refuse(note, 6019, {std::string()});
	}
	if (skill.min_level > class_level(user)) {
		return refuse(note, 6018, {skill_name_argument(skill), std::to_string(skill.min_level)});
	}
	// Carrying any one of the class's items is enough; an empty list or the option turned off
	// skips the check. Refusal numbers are four apart per NPC: number 2 gives 5897 here and 5898
	// for the hand check.
	if (companion_class_options.class_items && !cls.class_items.empty()) {
		const bool carried = std::any_of(cls.class_items.begin(), cls.class_items.end(),
		                                 [user](int shape) { return carries_shape(user, shape); });
		if (!carried) {
			return refuse(note, 5889 + 4 * cls.npc_number);
		}
		// For a ranged weapon strike, carrying the item is not enough: it must be in the weapon
		// spot.
		if (skill.effect == 4 && !skill.charge && skill.range > 1) {
			const Game_object* hand = user->object_in_spot(weapon_spot);
			const bool class_hand =
			    hand != nullptr && std::find(cls.class_items.begin(), cls.class_items.end(), hand->get_shapenum()) !=
			                           cls.class_items.end();
			if (!class_hand) {
				return refuse(note, 5890 + 4 * cls.npc_number);
			}
		}
	}
	if (!skill_user_can_act(user)) {
		return refuse(note, 6019, {user->display_name()});
	}
	const int npc = user->get_npc_num();
	// A wait of exactly one second has its own message number, here and for the shared wait.
	if (const int n = skill_wait_seconds(npc, skill.id); n > 0) {
		return refuse(note, n == 1 ? 6020 : 6021, {skill_name_argument(skill), std::to_string(n)});
	}
	if (const int n = shared_wait_seconds(npc); n > 0) {
		return refuse(note, n == 1 ? 6022 : 6023, {std::to_string(n)});
	}
	return true;
}

bool Perform(Actor* user, const Companion_class& cls, const Class_skill& skill, Lntf_note& note) {
	if (!can_perform(user, cls, skill, note)) {
		return false;
	}
	const std::vector<Actor*> targets = filter_targets(skill, gather_candidates(user, skill));
	if (targets.empty()) {
		refuse_for_no_target(user, skill, note);
		return false;
	}
	const Outcome outcome = apply_effect(user, skill, targets, note);
	if (!outcome.ok) {
		return false;
	}
	const uint32_t now = class_clock();
	const int npc = user->get_npc_num();
	// Reached only after the effect succeeded, so a refused skill can be tried again at once. A
	// negative cooldown counts as 0; 30 s becomes 30000 ms.
	set_skill_ready(npc, skill.id, now + static_cast<uint32_t>(std::max(0, skill.cooldown_s)) * 1000u);
	set_shared_ready(npc, now + shared_wait_ms);
	show_use(user, skill, targets);
	Friend_session& session = friend_session();
	if (session.connected()) {
		session.send_blob(kind_skill_used, skill_used_payload(npc, skill.id));
	}
	log_use(user, skill, targets.size(), outcome.total);
	return true;
}

// Two 16-bit numbers, low byte first: NPC 300 and skill 5 give 2C 01 05 00. Higher bits are
// dropped.
std::vector<uint8_t> skill_used_payload(int npc, int skill) {
	return {static_cast<uint8_t>(npc & 0xff), static_cast<uint8_t>((npc >> 8) & 0xff), static_cast<uint8_t>(skill & 0xff),
	        static_cast<uint8_t>((skill >> 8) & 0xff)};
}
