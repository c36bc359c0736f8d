// Using, attacking and breaking game objects, and their exchange with the
// map editor.

#include "objs/game_object.h"

#include "actors/actor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/object_sfx.h"
#include "objs/studio_edit.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

namespace {
constexpr int summoning_shape = 675;
constexpr int summoning_frame = 20;
constexpr int target_shape = 735;  // struck by arrows, it shows where they hit
constexpr int arrow_shape = 722;
constexpr int whip_shape = 604;
constexpr int break_function = 1574;
constexpr int event_double_click = 1;
constexpr int event_hit = 4;
// Points of 127 are dealt as they are: deal_damage skips the random roll and the strength bonus.
constexpr int full_damage = 127;
constexpr int no_harm_type_a = 3; // also without strength bonus
constexpr int no_harm_type_b = 4;
constexpr int fire_type = 1;      // always sets off a volatile explosive
constexpr int missile_ready_type = 22;
constexpr int powers_no_damage = 0x80;
constexpr int editor_object_message = 1;

Usecode_machine* usecode() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}

void run_usecode(int function, Game_object* obj, int event) {
	if (Usecode_machine* machine = usecode()) {
		machine->run_function(function, obj, event);
	}
}

void add_effect(std::unique_ptr<Special_effect> effect) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_effect(std::move(effect));
	}
}

// The object's tile, raised to the middle of its height: where explosions
// of it start.
Tile_pos explosion_point(const Game_object& obj) {
	Tile_pos pos = obj.get_tile_pos();
	pos.z = static_cast<int16_t>(pos.z + obj.get_info().get_3d_height() / 2);
	return pos;
}

// Frame-keyed records of use and hit points read the quality only for the
// classes that carry one.
int lookup_quality(const Game_object& obj) {
	return is_quality_class(obj.get_info().get_shape_class()) ? obj.get_quality() : -1;
}

// A random number from 0 to n - 1.
int random_below(int n) {
	return Random::between(0, n - 1);
}

std::string attacker_name(const Game_object* attacker) {
	return attacker != nullptr ? attacker->get_name() : "<trap>";
}

// Holds the object while something that may remove it runs; nothing for
// an object that no shared pointer owns.
std::shared_ptr<Game_object> hold(Game_object* obj) {
	return obj->weak_from_this().lock();
}
} // namespace

// Tries the special cases in order and stops at the first that handles the object: the studio, the
// scroll gump, then the keys. Only what is left reaches the object's usecode function.
void Game_object::activate(int event) {
	if (edit_in_studio()) {
		return;
	}
	const int gump = get_info().get_gump_shape();
	if (gump == game_shape("gumps/spell_scroll")) {
		Game_window* gwin = Game_window::get_instance();
		if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
			gwin->get_gump_handler()->add_object_gump(this, gump, false);
		}
		return;
	}
	// This case does not return: the object is noted first, and its usecode still runs below.
	if (get_shapenum() == summoning_shape && get_framenum() == summoning_frame) {
		service_call_object = shared_from_this();
	}
	if (event == event_double_click && is_bg_shape_1100(this) && bg_shape_1100_try_keys(this)) {
		return;
	}
	run_usecode(get_usecode_id(), this, event);
}

bool Game_object::edit_in_studio() {
	if (!studio_edit_begins()) {
		return false;
	}
	const Tile_pos t = get_tile_pos();
	studio_record_sent(editor_send_object(editor_client_state, editor_object_message, this, t.x, t.y, t.z,
	                                      get_shapenum(), get_framenum(), get_quality(), get_name()),
	                   this);
	return true;
}

// The record names its target by handle. Shape and tile are checked before the first change, so
// that a record that does not fit leaves the object as it was.
void Game_object::apply_studio_update(const unsigned char* data, int length) {
	Editor_object_fields rec;
	const bool decoded = decode_object_record(data, length, rec);
	const Game_object_shared obj = studio_update_target(decoded, rec.handle);
	if (!obj) {
		return;
	}
	// For an object held by an owner the record's tile is neither checked nor applied, so the
	// object stays where it is held.
	const bool placed = obj->get_owner() == nullptr;
	if (!studio_shape_fits("Obj", rec.shape, rec.frame) ||
	    (placed && !studio_tile_fits("Obj", rec.tx, rec.ty, rec.lift))) {
		return;
	}
	studio_reshape(*obj, rec.shape, rec.frame, rec.quality);
	if (placed) {
		obj->move(rec.tx, rec.ty, rec.lift, -1);
	}
}

// Goes from the particular to the general: the function named by the frame record, then that
// record's number, then the function of the shape. With number 1600 and a name the machine does
// not know, 1600 is returned; with a negative number instead, the shape decides. Without a machine
// or a usable record the answer is -1.
int Game_object::get_usecode_id() const {
	Usecode_machine* machine = usecode();
	const Frame_usecode_info* rec = get_info().get_frame_usecode(get_framenum(), lookup_quality(*this));
	if (rec != nullptr) {
		int function = rec->usecode;
		if (!rec->usecode_name.empty() && machine != nullptr) {
			const int named = machine->function_id_by_name(rec->usecode_name.c_str(), true);
			if (named != -1) {
				function = named;
			}
		}
		if (function >= 0) {
			return function;
		}
	}
	return machine != nullptr ? machine->shape_function_id(get_shapenum()) : -1;
}

bool Game_object::has_usecode() const {
	Usecode_machine* machine = usecode();
	return machine != nullptr && machine->function_exists(get_usecode_id());
}

// A durability of 0 stands for no value of its own, and the shape's hit points count instead. If
// those are 0 too, lose_health leaves the object unharmed.
int Game_object::get_hit_points_value() const {
	const int hps = get_durability();
	return hps != 0 ? hps : get_info().get_effective_hps(get_framenum(), lookup_quality(*this));
}

// Returns null when the attack destroyed the object, so a caller must go on with the result and
// not with its old pointer. The held pointer keeps the object alive for the reads after the
// attack, because usecode run on the way may remove it.
Game_object* Game_object::on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion) {
	const Game_object_shared held = hold(this);
	if (get_shapenum() == target_shape && ammo == arrow_shape) {
		const int frame = get_framenum();
		if (frame == 0) {
			// The first arrow picks one of eight groups of three frames, starting at 1, 4 and so
			// on up to 22. Later arrows step within the group, 4 to 5 to 6, and a multiple of 3
			// stays.
			change_frame(random_below(8) * 3 + 1);
		} else if (frame % 3 != 0) {
			change_frame(frame + 1);
		}
	}
	const int hp_before = get_hit_points_value();
	const int damage = figure_weapon_damage(attacker, weapon, ammo, explosion);
	const int hp_after = get_hit_points_value();
	// Broken by the rule lose_health breaks objects by.
	const bool destroyed = damage > 0 && damage >= hp_before;
	if (combat_trace_flag) {
		std::cout << attacker_name(attacker) << " attacks " << get_name();
		if (destroyed) {
			std::cout << ", destroying it." << std::endl;
		} else if (damage == 0 || hp_before == hp_after) {
			std::cout << " to no effect." << std::endl;
		} else if (damage < 0) {
			std::cout << " causing an explosion." << std::endl;
		} else {
			std::cout << " for " << damage << " hit points, leaving " << hp_after << " remaining." << std::endl;
		}
	}
	return destroyed ? nullptr : this;
}

// Returns the damage dealt, or -1 when an explosion was started instead. A negative weapon means
// the one the attacking actor reports; with no such actor, ammunition must be given or the answer
// is 0.
int Game_object::figure_weapon_damage(Game_object* attacker, int weapon, int ammo, bool explosion) {
	Actor* attacker_actor = attacker != nullptr ? attacker->to_actor() : nullptr;
	const Weapon_info* winf = nullptr;
	int weapon_shape = weapon;
	if (weapon >= 0) {
		winf = ShapeID(weapon, 0).get_info().get_weapon_info();
	} else if (attacker_actor != nullptr) {
		int points = 0;
		winf = attacker_actor->weapon_info(points, weapon_shape);
	} else if (ammo < 0) {
		return 0;
	}
	const Ammo_info* ainf = ammo >= 0 ? ShapeID(ammo, 0).get_info().get_ammo_info() : nullptr;

	int points = 1;
	int type = 0;
	bool explodes = false;
	int function = -1;
	if (winf != nullptr) {
		points = winf->damage;
		type = winf->damage_type;
		explodes = winf->flag_7_1;
		// A weapon's usecode number 0 means it has none.
		function = winf->usecode > 0 ? winf->usecode : -1;
		if (ainf != nullptr) {
			// Weapon and ammunition add up, and a nonzero ammunition type replaces the weapon's:
			// damage 5 with ammunition of damage 3 and type 1 gives 8 points of type 1.
			points += ainf->damage;
			explodes = explodes || ainf->flag_7_6;
			if (ainf->damage_type != 0) {
				type = ainf->damage_type;
			}
		}
	} else if (ainf != nullptr) {
		points = ainf->damage + 1;
		type = ainf->damage_type;
		explodes = ainf->flag_7_6;
	}

	if (explodes && !explosion) {
		// No damage is dealt now. When explosion is set this branch is skipped, so the same weapon
		// deals its damage below and does not start another blast.
		add_effect(std::make_unique<Explosion_effect>(explosion_point(*this), nullptr, 0, weapon_shape, ammo,
		                                              attacker));
		return -1;
	}
	const int strength = attacker_actor != nullptr ? attacker_actor->effective_property(0) : 0;
	const Game_object_shared held = hold(this);
	int damage = 0;
	if (winf != nullptr && (winf->powers & powers_no_damage) == 0) {
		damage = deal_damage(attacker, strength, points, type);
	}
	// Runs even when no damage was dealt, and after the damage, on an object that may already be
	// broken; held keeps it alive until then.
	if (function >= 0) {
		run_usecode(function, this, event_hit);
	}
	return damage;
}

// Strength 18 with 10 points gives a bonus of 1 to 6 and a roll of 1 to 10, so 2 to 16 in all.
// Strength below 3 adds nothing.
int Game_object::deal_damage(Game_object* attacker, int strength, int points, int type, int, int*) {
	int damage = points;
	if (points != full_damage) {
		int bonus = 0;
		if (type != no_harm_type_a && strength / 3 >= 1) {
			bonus = 1 + random_below(strength / 3);
		}
		// Usecode may ask for any strength: the sum stays an int.
		const int64_t rolled = points > 0 ? int64_t{bonus} + 1 + random_below(points) : bonus;
		damage = static_cast<int>(std::min<int64_t>(rolled, std::numeric_limits<int>::max()));
	}
	if (damage <= 0) {
		Object_sfx::play(this, translate_sound_effect(5), 20);
		return 0;
	}
	return lose_health(damage, type, attacker);
}

// Returns the damage dealt, which is not cut to the hit points left: 12 against 5 returns 12, and
// on_attacked recognizes a break by that.
int Game_object::lose_health(int damage, int type, Game_object* attacker, int*) {
	const int hps = get_hit_points_value();
	// A damage below one, as usecode may pass, neither harms nor heals.
	if (damage <= 0 || type == no_harm_type_a || type == no_harm_type_b || hps == 0) {
		return 0;
	}
	const Shape_info& info = get_info();
	if (info.has_shape_flag(Shape_info::is_volatile)) {
		// Fire sets it off at any positive damage: 1 point against 20 returns 1 and leaves the
		// durability as it was.
		if (type == fire_type || damage >= hps) {
			set_quality(1);
			add_effect(std::make_unique<Explosion_effect>(explosion_point(*this), this, 0, get_shapenum(), -1,
			                                              attacker));
			return damage;
		}
	} else if (damage >= hps) {
		// The break usecode may take the object out of the world.
		const Game_object_shared held = hold(this);
		Game_window* gwin = Game_window::get_instance();
		if (gwin != nullptr && gwin->get_effects() != nullptr) {
			gwin->get_effects()->remove_text(this);
		}
		run_usecode(break_function, this, event_hit);
		return damage;
	}
	// Damage is below hps here, so at least 1 is stored. A stored 0 would make
	// get_hit_points_value fall back to the hit points of the shape.
	set_durability(hps - damage);
	return damage;
}

int Game_object::check_ammo(int weapon, int ammo, int projectile, bool require, Game_object** out, bool search) {
	if (out != nullptr) {
		*out = nullptr;
	}
	const Weapon_info* winf = weapon >= 0 ? ShapeID(weapon, 0).get_info().get_weapon_info() : nullptr;
	if (winf == nullptr) {
		return 0;
	}
	int answer = 0;
	if ((require && ammo != -1) || (winf->uses == 0 && winf->ammo == -2)) {
		// Inside this condition the answer is 3 when ammunition and projectile are both given and
		// the weapon's own projectile has ready type 22, otherwise 1; outside it the answer stays
		// 0. It must be settled before find_ammo, which takes it as an argument.
		const bool fired = ammo >= 0 && projectile >= 0 &&
		                   ShapeID(winf->projectile, 0).get_info().get_ready_type() == missile_ready_type;
		answer = fired ? 3 : 1;
	}
	if (out != nullptr) {
		*out = find_ammo(weapon, answer, search);
	}
	return answer;
}

void Game_object::play_weapon_sound(Game_object* obj, int weapon, bool hit) {
	if (weapon < 0) {
		return;
	}
	const Weapon_info* winf = ShapeID(weapon, 0).get_info().get_weapon_info();
	// A weapon whose record has damage 0 stays silent, while a shape without a weapon record still
	// gets a sound.
	if (winf != nullptr && winf->damage == 0) {
		return;
	}
	const int sfx = hit ? 1 : (weapon == whip_shape ? 37 : 4);
	Object_sfx::play(obj, translate_sound_effect(sfx), 20);
}

// True does not promise that a gump was added: map editing returns it at once, and so does a call
// that finds no gump handler.
bool Game_object::open_gump() {
	if (cheat.map_edit_mode) {
		return true;
	}
	const Shape_info& info = get_info();
	if ((info.get_frame_flags(get_framenum(), lookup_quality(*this)) & 0x800) != 0) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	int gump = info.get_gump_shape();
	if (gump < 0) {
		if (!info.has_shape_flag(Shape_info::locked) || !cheat.pick_pocket) {
			return false;
		}
		gump = 1;
	}
	if (gumps != nullptr) {
		gumps->add_object_gump(this, gump, false);
	}
	return true;
}

void make_object_refs(const Game_object_vector& objs, std::vector<Game_object_weak>& refs) {
	refs.reserve(refs.size() + objs.size());
	for (Game_object* obj : objs) {
		// A null object still gets an empty entry, so the new references match objs in order and
		// number, after whatever refs already held.
		refs.push_back(obj != nullptr ? Game_object_weak(obj->shared_from_this()) : Game_object_weak());
	}
}
