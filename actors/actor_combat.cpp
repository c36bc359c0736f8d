// Hits on persons and creatures: the attack roll, the damage a weapon, its
// ammunition and its powers do, armour and health, and how the victim, the
// party and witnesses react.
#include "actors/actor.h"

#include "actors/monster_actor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/companion_classes.h"
#include "friend/friend_play.h"
#include "friend/skill_state.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "objs/object_sfx.h"
#include "schedules/clear_targets.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Points from here up skip the damage rolls, the shield and the armour reduction, and count as
// exactly 127 before modifiers.
constexpr int deadly_points = 127;
// A power bit: the hit applies its powers and runs the carrier's usecode, but takes no health.
constexpr int no_damage_power = 0x80;
constexpr int magebane_power = 0x20;
constexpr int event_hit = 4;
constexpr int event_defeat = 7;
constexpr int armour_sound = 5;
constexpr int blood_shape = 912;
constexpr int duel_schedule = 27;
constexpr int defeat_by_usecode = 29;
constexpr int stripped_of_magic = 31;
// Health is not stored below this, however hard the blow.
constexpr int lowest_health = -50;

int saturated(int64_t v) {
	return static_cast<int>(
	        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

constexpr uint64_t guard_cry_interval = 10000;

// The last cry for the guards, for the whole process: one townsman's cry
// keeps the next one quiet for a while, whoever cries.
std::optional<uint64_t> last_guard_cry;

Game_window* window() {
	return Game_window::get_instance();
}

Usecode_machine* usecode() {
	Game_window* gwin = window();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}

Effect_list* effects() {
	Game_window* gwin = window();
	return gwin != nullptr ? gwin->get_effects() : nullptr;
}

void remove_text_over(const Game_object* obj) {
	if (Effect_list* fx = effects()) {
		fx->remove_text(obj);
	}
}

std::string name_of(const Game_object* obj) {
	return obj != nullptr ? obj->get_name() : "<trap>";
}

// A damage type as a bit of the masks; types outside 0-7 are in none.
unsigned type_bit(int type) {
	// Type 3 gives 8. The range check also keeps the shift valid for odd types from data.
	return type >= 0 && type < 8 ? 1u << type : 0u;
}

void play_armour_sound(Game_object* obj) {
	Object_sfx::play(obj, translate_sound_effect(armour_sound));
}

// A roll of 1-29 against the defender's value; 29 always succeeds.
bool power_takes_effect(int attacker_intelligence, int defender_value) {
	// A 0 always fails. Intelligence 16 against a value of 10 needs more than 7, so 8 to 29
	// succeed, 22 rolls in 30.
	const int r = Random::below(30);
	return r != 0 && (r == 29 || r + attacker_intelligence - defender_value > 13);
}

Game_object_shared hold(Game_object* obj) {
	// Gives an empty pointer, not an exception, for an object without a shared owner.
	return obj->weak_from_this().lock();
}
} // namespace

bool Actor::on_party_side() const {
	return party_index != -1 || npc_number == 0;
}

void Actor::forget_last_guard_cry() {
	last_guard_cry.reset();
}

bool Actor::try_hit(Game_object* attacker, int attack) {
	// The protection flag is worth 3 points of defence.
	const int defence = effective_property(combat) + (get_flag(protection) ? 3 : 0);
	if (combat_trace_flag) {
		const int span = defence - attack + 15;
		// Only for the trace; roll_to_hit makes the real decision. Equal attack and defence give a
		// span of 15 and a chance of 1600 / 30, about 53%. The ends are clamped to 1 and 29 rolls
		// in 30.
		const int chance = span <= 1 ? 2900 : (span > 29 ? 100 : (31 - span) * 100);
		std::cout << name_of(attacker) << " is attacking " << get_name() << " with hit probability "
		          << static_cast<double>(chance) / 30 << "%" << std::endl;
	}
	return roll_to_hit(attack, defence);
}

// Answers this while the victim can still be fought, and null once it is dead or below 0 health;
// at exactly 0 it still answers this. Without an attacker, a hit that gets as far as the damage
// always answers this.
Game_object* Actor::on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion) {
	if (get_flag(dead)) {
		return nullptr;
	}
	Game_window* gwin = window();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (party_index >= 0 && avatar != nullptr && avatar->get_flag(dead)) {
		return nullptr;
	}
	Actor* attacker_actor = attacker != nullptr ? attacker->to_actor() : nullptr;
	if (attacker_actor != nullptr) {
		oppressor = static_cast<int16_t>(attacker_actor->get_npc_num());
		// A duelling attacker's hit counts as landed but does no damage and sets off no reaction.
		if (attacker_actor->get_schedule_type() == duel_schedule) {
			return this;
		}
	}
	// Usecode run during the hit may remove this actor, which is still read afterwards.
	const Game_object_shared held = hold(this);
	const int old = property_value(health);
	const int damage = figure_weapon_damage(attacker, weapon, ammo, explosion);
	// A negative damage means that an explosion was started instead, so there is no loss to show
	// yet.
	if (!get_flag(dead) && damage >= 0) {
		relay_hit_text(this, damage, old - damage);
		if (Effect_list* fx = effects(); fx != nullptr && show_hits) {
			fx->remove_text(this);
			char text[64];
			std::snprintf(text, sizeof(text), "-%d(%d)%s", damage, old - damage, positional_damage_name().c_str());
			fx->add_text(text, this);
		}
	}
	if (combat_trace_flag) {
		std::cout << name_of(attacker) << " hits " << get_name();
		if (damage == 0) {
			std::cout << " to no damage.";
		} else if (damage < 0) {
			std::cout << " causing an explosion.";
		} else {
			std::cout << " for " << damage << " hit points; ";
			if (old < 1 || damage <= old) {
				std::cout << property_value(health) << " hit points are left.";
			} else {
				std::cout << get_name() << " is defeated.";
			}
		}
		std::cout << std::endl;
	}
	if (attacker == nullptr) {
		return this;
	}
	return !get_flag(dead) && property_value(health) >= 0 ? this : nullptr;
}

// Gathers points, type and powers from weapon and ammunition, then hands them to deal_damage or
// apply_weapon_powers. Answers the health lost, 0 for none, or -1 when the hit only set off an
// explosion.
int Actor::figure_weapon_damage(Game_object* attacker, int weapon, int ammo, bool explosion) {
	Actor* attacker_actor = attacker != nullptr ? attacker->to_actor() : nullptr;
	int bonus = 0;
	bool deadly = false;
	// The difficulty is added for hits on the party and subtracted for hits by it. deal_damage
	// adds it to the damage and takes it off the armour, so a difficulty of 2 gives the party's
	// enemies 2 more damage and the party 2 less armour.
	if (on_party_side()) {
		if (cheat.god_mode) {
			return 0;
		}
		bonus = combat_difficulty;
	} else if (attacker_actor != nullptr && attacker_actor->on_party_side()) {
		bonus = -combat_difficulty;
		deadly = cheat.god_mode;
	}

	const Weapon_info* winf = weapon >= 0 ? ShapeID(weapon, 0).get_info().get_weapon_info() : nullptr;
	int weapon_shape = weapon;
	// No weapon was named, so the attacker's own is used, and weapon_shape is filled in with its
	// shape.
	if (weapon < 0 && attacker_actor != nullptr) {
		int unused_points = 0;
		winf = attacker_actor->weapon_info(unused_points, weapon_shape);
	}
	const Ammo_info* ainf = ammo >= 0 ? ShapeID(ammo, 0).get_info().get_ammo_info() : nullptr;
	// Powers-only hits run the usecode of the shape that carried them.
	const int carrier_shape = ammo >= 0 ? ammo : weapon_shape;

	// A hit with neither weapon nor ammunition data does 1 point of type 0.
	int points = 1;
	int type = 0;
	int powers = 0;
	int function = 0;
	bool explodes = false;
	if (winf != nullptr) {
		points = winf->damage;
		type = winf->damage_type;
		powers = winf->powers;
		function = winf->usecode;
		explodes = winf->flag_7_1;
		if (ainf != nullptr) {
			// Ammunition adds to the weapon, and its type wins unless it is 0. A weapon of 4
			// points and type 0 with ammunition of 3 points and type 1 gives 7 points of type 1.
			points += ainf->damage;
			if (ainf->damage_type != 0) {
				type = ainf->damage_type;
			}
			powers |= ainf->powers;
			explodes = explodes || ainf->flag_7_6;
		}
	} else if (ainf != nullptr) {
		points = 1 + ainf->damage;
		type = ainf->damage_type;
		powers = ainf->powers;
		explodes = ainf->flag_7_6;
	}

	// The explosion argument marks a hit that comes from a blast, and keeps it from setting off
	// another. The effect starts at half the victim's height.
	if (explodes && !explosion) {
		Tile_pos at = get_tile_pos();
		at.z = static_cast<int16_t>(at.z + get_info().get_3d_height() / 2);
		if (Effect_list* fx = effects()) {
			fx->add_effect(std::make_unique<Explosion_effect>(at, nullptr, 0, weapon_shape, ammo, attacker));
		}
		return -1;
	}

	const Game_object_shared held = hold(this);
	const int attacker_intelligence = attacker_actor != nullptr ? attacker_actor->effective_property(intelligence) : 0;
	int experience = 0;
	int damage = 0;
	bool powers_only = false;
	// A weapon with 0 points never reaches deal_damage, not even in god mode. Its carrier's
	// usecode still runs only if the no-damage bit is set.
	if (points == 0) {
		apply_weapon_powers(powers, attacker_intelligence, attacker_actor);
		powers_only = (powers & no_damage_power) != 0;
	} else {
		if (deadly) {
			points = deadly_points;
		}
		if ((powers & no_damage_power) != 0) {
			apply_weapon_powers(powers, attacker_intelligence, attacker_actor);
			powers_only = true;
		} else {
			const int strength_of = attacker_actor != nullptr ? attacker_actor->effective_property(strength) : 0;
			damage = deal_damage(attacker, strength_of, points, type, bonus, &experience);
			if (damage > 0 && powers != 0) {
				// Powers riding on a blow that hurt roll against a fixed mind.
				apply_weapon_powers(powers, 16, attacker_actor);
			}
		}
	}

	const int attacker_number = attacker_actor != nullptr ? attacker_actor->get_npc_num() : -1;
	if (powers_only && carrier_shape >= 0) {
		const int hit_function = ShapeID(carrier_shape, 0).get_info().get_on_hit_usecode();
		// -1 stands for no function. The oppressor is set first so that the usecode already finds
		// the new value, which is -1 when no actor attacked.
		if (hit_function != -1) {
			oppressor = static_cast<int16_t>(attacker_number);
			if (Usecode_machine* machine = usecode()) {
				machine->run_function(hit_function, this, event_hit);
			}
		}
	}
	if (experience > 0 && attacker_actor != nullptr) {
		award_experience(attacker_actor, this, experience);
	}
	// The weapon's own function runs whether or not the blow hurt. Here a hit without an attacking
	// actor leaves the oppressor as it was.
	if (function > 0) {
		if (attacker_actor != nullptr) {
			oppressor = static_cast<int16_t>(attacker_number);
		}
		if (Usecode_machine* machine = usecode()) {
			machine->run_function(function, this, event_hit);
		}
	}
	return damage;
}

void Actor::apply_weapon_powers(int powers, int attacker_intelligence, Actor* attacker) {
	// Protection stops every power, including the loss of mana and spells below.
	if (get_flag(protection)) {
		return;
	}
	struct Power {
		int bit;
		int flag;
		int against;
	};
	// Each power present is rolled separately, in this order, against the property named beside
	// it.
	static constexpr Power in_order[] = {
	        {0x08, poisoned, strength}, {0x04, cursed, intelligence}, {0x02, charmed, intelligence},
	        {0x01, asleep, intelligence}, {0x10, paralyzed, strength},
	};
	for (const Power& p : in_order) {
		if ((powers & p.bit) == 0 || !power_takes_effect(attacker_intelligence, effective_property(p.against))) {
			continue;
		}
		if (p.flag == charmed) {
			// Stored before the charmed flag is set. Without an attacker the alignment is unknown.
			saved_alignment = static_cast<int16_t>(attacker != nullptr ? attacker->effective_alignment() : unknown_align);
		}
		set_flag(p.flag);
	}
	// Unlike the powers above, this one needs no roll.
	if ((powers & magebane_power) == 0) {
		return;
	}
	set_property_value(mana, 0);
	if (Game_window* gwin = window(); gwin != nullptr && gwin->get_gump_handler() != nullptr &&
	                                  gwin->get_gump_handler()->gumps_open()) {
		gwin->set_all_dirty();
	}
	Game_object_vector everything;
	collect_contents(everything, c_any_shapenum, c_any_qual, c_any_framenum);
	// Owners are taken for all the spells before the first is removed, because a removal may free
	// objects that the raw list still points to.
	std::vector<Game_object_shared> spells;
	for (Game_object* obj : everything) {
		if (obj->get_info().is_spell()) {
			spells.push_back(obj->shared_from_this());
		}
	}
	for (auto it = spells.rbegin(); it != spells.rend(); ++it) {
		(*it)->remove_self();
	}
	if (spells.empty()) {
		return;
	}
	// Set, with the remark, only when a spell was really taken; losing mana alone does not count.
	set_flag(stripped_of_magic);
	if (can_talk()) {
		remove_text_over(this);
		say_random_message(155, 157);
	}
	if (Schedule* s = get_schedule(); s != nullptr && object_in_spot(lhand) == nullptr) {
		s->set_weapon(true);
	}
}

int Actor::deal_damage(Game_object* attacker, int strength_of, int points, int type, int bonus, int* exp) {
	if (exp != nullptr) {
		*exp = 0;
	}
	// A guarding companion takes the whole blow, with their own armour and health. The experience
	// and the answered loss are then the companion's.
	if (Actor* guard = find_guarding_companion(this, attacker)) {
		return guard->deal_damage(attacker, strength_of, points, type, bonus, exp);
	}
	// Every roll with this value first checks that strength is above 2, so that the third is at
	// least 1.
	const int third = strength_of / 3;
	int damage = deadly_points;
	if (points < deadly_points) {
		// Strength 18, 8 points and no bonus give 1-6 plus 1-8, so 2 to 14. Type 3 gets nothing
		// from strength.
		damage = bonus;
		if (type != 3 && strength_of > 2) {
			damage += Random::below(third) + 1;
		}
		if (points > 0) {
			damage += Random::below(points) + 1;
		}
	}
	const Monster_info* minf = get_info().get_monster_info();
	int armour = (minf != nullptr ? minf->armor : 0) - bonus;
	const unsigned bit = type_bit(type);
	for (int spot = 0; spot < num_spots; spot++) {
		Game_object* obj = object_in_spot(spot);
		if (obj == nullptr) {
			continue;
		}
		const Shape_info& info = obj->get_info();
		// A shield that can block is left out of the armour sum, as it has its own chance in
		// try_shield_block.
		if (!is_blocking_shield(this, obj)) {
			armour += info.get_armor();
		}
		// One item immune to the damage type stops the blow entirely, even a deadly one. The
		// attack still provokes a reaction.
		if ((static_cast<unsigned>(info.get_armor_immune()) & bit) != 0) {
			play_armour_sound(this);
			react_to_attacker(attacker);
			return 0;
		}
	}
	apply_class_combat_modifiers(attacker, this, damage, armour);
	damage += positional_damage_bonus();
	const bool blocked = points < deadly_points && try_shield_block(this, attacker, type);
	// Types 3, 4 and 5 and deadly blows ignore armour. Otherwise an armour of 6 takes off 1 to 6.
	const bool pierces = type == 3 || type == 4 || type == 5 || points >= deadly_points || armour < 0;
	if (!pierces && armour > 0) {
		damage -= Random::below(armour) + 1;
	}
	// A block leaves a quarter, rounded down: 7 becomes 1, and 3 becomes 0. The sound is played
	// here only from 4 up, because smaller blows drop to 0 and fall through to the handling below.
	if (blocked && damage > 0) {
		const bool heard = damage >= 4;
		damage >>= 2;
		if (heard) {
			play_armour_sound(this);
		}
	}
	if (damage > 0) {
		return lose_health(damage, type, attacker, exp);
	}
	// Someone unable to act is hurt even when armour took everything: strength 18 still does 1 to
	// 6.
	if (!is_able_to_act() && strength_of > 2) {
		return lose_health(Random::below(third) + 1, type, attacker, exp);
	}
	play_armour_sound(this);
	flash_hit();
	react_to_attacker(attacker);
	return 0;
}

// Applies damage that has already been worked out, and decides between hurt, unconscious and dead.
// Answers the health really lost, which is negative when it healed.
int Actor::lose_health(int damage, int type, Game_object* attacker, int* exp) {
	if (exp != nullptr) {
		*exp = 0;
	}
	if (get_flag(dead) || (cheat.god_mode && on_party_side())) {
		return 0;
	}
	const Monster_info* minf = get_info().get_monster_info();
	const unsigned bit = type_bit(type);
	if (minf != nullptr) {
		// Immunity stops the loss but not the reaction.
		if (minf->cant_be_hurt || (minf->immune & bit) != 0) {
			react_to_attacker(attacker);
			return 0;
		}
		if ((minf->vulnerable & bit) != 0) {
			damage = saturated(int64_t{damage} * 2);
		}
	}
	const Game_object_shared held = hold(this);
	Actor* attacker_actor = attacker != nullptr ? attacker->to_actor() : nullptr;
	const int str = property_value(strength);
	const int before = property_value(health);
	// A mod's damage may be any int: a negative one heals, up to the
	// largest health, and nothing wraps.
	int after = saturated(int64_t{before} - damage);
	// Damage is cut to what was really lost: 127 points on 10 health would leave -117, so health
	// becomes -50 and the damage 60.
	if (after < lowest_health) {
		damage = saturated(int64_t{before} - lowest_health);
		after = lowest_health;
	} else {
		damage = saturated(int64_t{before} - after);
	}

	Game_window* gwin = window();
	const bool avatar = gwin != nullptr && gwin->get_main_actor() == this;
	// The Avatar's whole screen flashes for type 3, for a blow of at least a third of strength, or
	// when health was already below a quarter of it. Other hits flash only the figure. The window
	// is known to exist in the palette branch, since avatar is false without it.
	if (!avatar || (damage < str / 3 && before >= str / 4 && type != 3)) {
		flash_hit();
	} else if (Screen_palette* pal = gwin->get_pal()) {
		pal->flash();
	}
	// Cried only on crossing half of strength, and then half the time: with strength 20, going
	// from 12 to 8 qualifies, but from 8 to 5 does not.
	if (before >= str / 2 && after < str / 2 && Random::below(2) == 0) {
		if (has_creature_cries()) {
			say_message(204);
		} else if (can_talk()) {
			say_random_message(41, 44);
		}
	}
	// The chance is the damage in 10, so 4 points bleed 40% of the time and 10 or more always. Two
	// stains nearby are enough to prevent more.
	if (type == 0 && !(minf != nullptr && minf->no_blood) && Random::below(10) < damage) {
		Game_object_vector stains;
		search_nearby(stains, blood_shape, 1, 128);
		if (stains.size() <= 1) {
			// The flag starts the bleeding timer and refreshes the Avatar.
			set_type_flag(tf_bleeding);
		}
	}
	// The usecode function takes the place of falling or dying. This returns before the new health
	// is stored, so the blow itself costs nothing.
	if (after <= 0 && before > 0 && get_flag(defeat_by_usecode)) {
		if (attacker_actor != nullptr) {
			oppressor = static_cast<int16_t>(attacker_actor->get_npc_num());
			attacker_actor->set_target(nullptr);
		}
		if (Usecode_machine* machine = usecode()) {
			machine->run_function(get_usecode_id(), this, event_defeat);
		}
		return 0;
	}
	// Splitting needs a survivor and a damage type it is not vulnerable to. It happens before the
	// loss is stored.
	if (minf != nullptr && minf->splits && after > 0 && (minf->vulnerable & bit) == 0 && Random::below(2) == 0) {
		Monster_actor::clone_beside(this);
	}
	set_property_value(health, after);
	// With strength 18 the limit is -6: health from 0 to -6 means unconscious, -7 means dead.
	const int limit = -(str / 3);
	// Must come before the asleep flag is set below, or the blow that knocks the victim out would
	// earn nothing. Finishing off someone already asleep gives no experience.
	if (exp != nullptr && ((before > 0 && after <= 0) || after < limit) && !get_flag(asleep)) {
		*exp = kill_experience();
	}
	if (after < limit) {
		die(attacker);
	} else if (after <= 0 && !get_flag(asleep)) {
		// Whoever was targeting the victim lets go once it is down.
		clear_targets_on(this);
		set_flag(asleep);
	} else if (attacker_actor != nullptr && !on_party_side() && !has_live_target()) {
		set_attack_target(attacker_actor, attacker_actor->get_schedule_type() != duel_schedule);
		// Set after set_attack_target, which may itself reset the oppressor to -1.
		oppressor = static_cast<int16_t>(attacker_actor->get_npc_num());
	}
	if (!get_flag(dead)) {
		react_to_attacker(attacker);
	}
	return damage;
}

// Half the sum of abilities, monster value and carried gear. Strength 18, combat 15, dexterity 11
// and intelligence 10 without gear give 18 + 15 + 4 + 2 = 39, so 19.
int Actor::kill_experience() const {
	const Monster_info* minf = get_info().get_monster_info();
	int value = property_value(strength) + property_value(combat) + (property_value(dexterity) + 1) / 3 +
	            property_value(intelligence) / 5 + (minf != nullptr ? minf->compute_base_value() : 0);
	unsigned immune = minf != nullptr ? minf->immune : 0;
	const unsigned vulnerable = minf != nullptr ? minf->vulnerable : 0;
	const int cmb = property_value(combat);
	Game_object* const first = get_first_content();
	// The contents form a ring, so the walk stops on coming back to the first. Only direct
	// contents count, not what lies inside a carried container.
	for (Game_object* obj = first; obj != nullptr; obj = obj->get_next() == first ? nullptr : obj->get_next()) {
		const Shape_info& info = obj->get_info();
		value += info.get_armor();
		immune |= static_cast<unsigned>(info.get_armor_immune());
		const Weapon_info* winf = info.get_weapon_info();
		if (winf == nullptr) {
			continue;
		}
		value += winf->compute_xp_value();
		switch (winf->uses) {
		case 0:
			value += winf->range > 5 ? 2 : (winf->range > 3 ? 1 : 0);
			break;
		case 1:
			value += cmb / 5;
			break;
		case 2:
			value += cmb / 3;
			break;
		default:
			value += winf->range / 2;
			break;
		}
	}
	// Each immune damage type adds a point and each vulnerable one takes a point off, unless an
	// immunity, perhaps from gear, covers it.
	return (value + std::popcount(immune & 0xffu) - std::popcount(vulnerable & ~immune & 0xffu)) / 2;
}

bool Actor::has_live_target() const {
	const Game_object* t = get_target();
	if (t == nullptr) {
		return false;
	}
	const Actor* actor = t->to_actor_const();
	// A target that is not an actor counts as live, since it has no dead flag to check.
	return actor == nullptr || !actor->get_flag(dead);
}

void Actor::set_attack_target(Game_object* obj, bool start_combat) {
	set_target(obj);
	Game_window* gwin = window();
	const bool avatar = npc_number == 0 || (gwin != nullptr && gwin->get_main_actor() == this);
	// Party members and the Avatar keep their schedule here. A combat type without a schedule
	// object is started again.
	if (party_index < 0 && !avatar && start_combat && (schedule_type != combat_schedule || !schedule)) {
		change_schedule(combat_schedule);
	}
	if (Actor* victim = obj != nullptr ? obj->to_actor() : nullptr) {
		victim->set_oppressor(npc_number);
	}
	// The own oppressor is kept only while that person is in combat and still targets this actor.
	if (oppressor >= 0) {
		const Actor* opp = gwin != nullptr ? gwin->npc_by_number(oppressor) : nullptr;
		if (opp == nullptr || opp->get_target() != this || opp->get_schedule_type() != combat_schedule) {
			oppressor = -1;
		}
	}
}

void Actor::react_to_attacker(Game_object* attacker) {
	Actor* att = attacker != nullptr ? attacker->to_actor() : nullptr;
	// Hits within one alignment provoke nobody.
	if (att == nullptr || att->effective_alignment() == effective_alignment()) {
		return;
	}
	Game_window* gwin = window();
	const bool victim_in_party = on_party_side();
	if (victim_in_party) {
		if (gwin != nullptr) {
			if (!gwin->in_combat() && !gwin->main_actor_can_act()) {
				gwin->toggle_combat();
			}
			if (gwin->in_combat()) {
				// Must have room for everyone list_party_members can write.
				Actor* party[9];
				const int count = gwin->list_party_members(party, true);
				for (int i = 0; i < count; i++) {
					const int type = party[i]->get_schedule_type();
					// Members told to loiter or wait stay out of the fight.
					if (type != combat_schedule && type != loiter_schedule && type != wait_schedule) {
						party[i]->change_schedule(combat_schedule);
					}
				}
			}
		}
	} else if (!has_live_target()) {
		set_attack_target(att, att->get_schedule_type() != duel_schedule);
	}

	// From here on it is about the townspeople's outcry, which needs a party attacker and an
	// intelligent victim outside the party.
	if (!att->on_party_side() || victim_in_party || !is_intelligent() || gwin == nullptr) {
		return;
	}
	const int align = effective_alignment();
	// The victim cries out itself if it can act. Otherwise a witness is looked for, and the second
	// choice speaks up only one time in 10.
	Actor* witness = is_able_to_act() ? this : nullptr;
	if (witness == nullptr) {
		Actor* second = nullptr;
		witness = gwin->find_witness(second, align, att);
		if (witness == nullptr && second != nullptr && Random::below(10) == 0) {
			witness = second;
		}
	}
	if (witness == nullptr) {
		return;
	}
	const uint64_t now = queue_now();
	const bool quiet_long_enough = !last_guard_cry || now - *last_guard_cry > guard_cry_interval;
	// Within the interval a cry still gets through one time in 20. A suppressed one returns before
	// the time is noted, so it does not lengthen the silence.
	if (!quiet_long_enough && Random::below(20) != 0) {
		return;
	}
	const int guard = gwin->guard_shape_for_avatar_area();
	remove_text_over(this);
	// Guards are called only outside dungeons, where the area has a guard shape, and if the
	// witness is such a guard or the victim is neutral. Otherwise the attack starts with a count
	// of 0.
	if (gwin->get_dungeon_level() == 0 && guard >= 0 && (witness->get_shapenum() == guard || align == neutral)) {
		if (witness->has_creature_cries()) {
			witness->say_random_message(198, 199);
		} else if (witness->can_talk()) {
			witness->say_random_message(105, 109);
		}
		gwin->start_attack_on_avatar(Random::below(2) + 1, align);
	} else {
		if (witness->has_creature_cries()) {
			witness->say_message(210);
		} else if (witness->can_talk()) {
			witness->say_random_message(48, 51);
		}
		gwin->start_attack_on_avatar(0, align);
	}
	// Noted even when the witness could say nothing, because the attack has been started either
	// way.
	last_guard_cry = now;
}
