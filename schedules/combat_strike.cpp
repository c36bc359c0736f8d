// What a fighter does once its turn has decided to act: readying its
// weapon, closing in, starting a blow and the blow itself, and the smaller
// moves around them (backing off, running away, sidestepping, teleporting,
// vanishing) with the start of battle music.
#include "schedules/combat_schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "app/drag_state.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/combat_hooks.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/object_sfx.h"
#include "objs/spellbook_object.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/ammo_info.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>

namespace {
constexpr int combat_strike_duel_schedule = 27;
constexpr int spellbook_class = 8;
constexpr int combat_strike_flee_mode = 7;
constexpr int manual_mode = 9;
constexpr int cowardly_mode = 3;
constexpr int two_handed_ready_type = 18;
constexpr int combat_spell_function = 1669;
constexpr int fire_field_shape = 895;
constexpr int teleport_sound = 43;
constexpr int vanish_sound = 44;
constexpr int teleport_sprite = 7;
constexpr int vanish_sprite = 12;
constexpr int flag_29 = 29;
constexpr int combat_strike_flag_31 = 31;
constexpr int combat_strike_far_for_guest = 40;
constexpr int track5_kind = 5;
// Kept equal to combat_schedule_blow_cost, the points now_what() asks for before it calls
// attack(); a higher cost here could take strike_points below zero.
constexpr int combat_strike_blow_cost = 30;
// The monster record's no-flee and fire-field bits, the shape's teleport
// ability and the attack-frames bit of its tfa data.
bool combat_strike_no_flee(const Actor* actor) {
	const Monster_info* minf = actor->get_info().get_monster_info();
	return minf != nullptr && minf->flag_6_1;
}
bool fire_field_burns(const Actor* actor) {
	const Monster_info* minf = actor->get_info().get_monster_info();
	return minf != nullptr && minf->flag_12_6;
}
bool can_teleport(const Actor* actor) {
	return actor->get_info().has_actor_flag(Shape_info::teleports);
}
bool combat_strike_has_attack_frames(const Game_object* obj) {
	return (obj->get_info().get_tfa(0) & 2) != 0;
}
bool weapon_lucky(const Weapon_info* w) {
	return w != nullptr && w->flag_7_0;
}
bool weapon_sure_hit(const Weapon_info* w) {
	return w != nullptr && w->flag_8_0;
}
bool weapon_delete_spent(const Weapon_info* w) {
	return w != nullptr && w->flag_7_3;
}
bool weapon_rearms(const Weapon_info* w) {
	return w != nullptr && w->flag_9_1;
}
bool weapon_explodes_on_blow(int shape) {
	const Weapon_info* w = shape >= 0 ? ShapeID(shape, 0).get_info().get_weapon_info() : nullptr;
	return w != nullptr && w->flag_7_1;
}
bool ammo_lucky(const Ammo_info* a) {
	return a != nullptr && a->flag_7_0;
}
bool ammo_sure_hit(const Ammo_info* a) {
	return a != nullptr && a->flag_7_1;
}
// Ammunition records carry no bit of their own for re-arming.
bool ammo_rearms(const Ammo_info*) {
	return false;
}
bool counts_charges(int shape_class) {
	switch (shape_class) {
	case 2: case 6: case 7: case 11: case 12: case 13:
		return true;
	default:
		return false;
	}
}

Game_window* combat_strike_window() {
	return Game_window::get_instance();
}

int combat_strike_std_delay() {
	return Schedule::standard_delay();
}

uint32_t now_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// Shortest signed way from b to a on the wrapped world: with 3072 tiles, a = 5 and b = 3070 give
// -3065, which becomes 7. The plain difference would point the long way round.
int wrap_delta(int a, int b) {
	int d = (a - b) % c_num_tiles;
	if (d < -c_num_tiles / 2) {
		d += c_num_tiles;
	} else if (d > c_num_tiles / 2) {
		d -= c_num_tiles;
	}
	return d;
}

int sign(int v) {
	return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool is_party(const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	const Game_window* gwin = combat_strike_window();
	return obj->get_flag(Ireg_game_object::in_party) || (gwin != nullptr && gwin->get_main_actor() == obj);
}

// Far for the fighter: beyond 40 tiles for a guest's actor, off the view
// for any other.
bool target_far(const Actor* actor, const Game_object* target) {
	Game_window* gwin = combat_strike_window();
	if (gwin == nullptr || target == nullptr) {
		return false;
	}
	if (gwin->is_guest_actor(actor)) {
		return actor->distance_to(*target) > combat_strike_far_for_guest;
	}
	return is_off_view(*gwin, target);
}

Combat_schedule* combat_of(Actor* actor) {
	return actor != nullptr ? dynamic_cast<Combat_schedule*>(actor->get_schedule()) : nullptr;
}

void trace_line(const Actor* actor, const char* text) {
	if (combat_trace_flag) {
		std::cout << actor->get_name() << text << std::endl;
	}
}
} // namespace

const Weapon_info* Combat_schedule::refresh_weapon_info() {
	int points = 0;
	Game_object* weapon = nullptr;
	int shape = -1;
	const Weapon_info* winf = npc->weapon_info(points, shape, &weapon);
	weapon_shape = shape;
	weapon_object = weapon != nullptr ? weapon->weak_from_this() : std::weak_ptr<Game_object>();
	return winf;
}

// Settles whether the next blows come from a weapon, a spellbook or bare hands. With removed set,
// during a drag, in a duel or in state rearm it goes by the weapon as it is and looks for no
// other, nor for a spellbook.
void Combat_schedule::set_weapon(bool removed) {
	if (npc == nullptr) {
		return;
	}
	// Cleared first, so that the expired() test below speaks only of a book found in this call.
	spellbook.reset();
	const Weapon_info* winf = refresh_weapon_info();
	Game_window* gwin = combat_strike_window();
	const bool dragging = gwin != nullptr && gwin->get_drag() != nullptr && gwin->get_drag()->get_object() != nullptr;
	if (!removed && !dragging && npc->get_schedule_type() != combat_strike_duel_schedule && !is_duel() && state != rearm) {
		if (winf != nullptr) {
			npc->equip_best_shield();
		} else {
			Game_object* book = hand_spellbook_check();
			if (book != nullptr) {
				spellbook = book->weak_from_this();
				npc->equip_best_shield();
			} else {
				npc->equip_best_weapon();
				winf = refresh_weapon_info();
			}
		}
	}
	if (winf != nullptr) {
		spell_attack = false;
	} else if (!spellbook.expired()) {
		spell_attack = true;
	} else {
		unready_hand_object();
	}
	// A blow begun with the earlier arms must not land with the new ones.
	if (state == strike_close || state == strike_far) {
		state = decide;
	}
}

// Leaves the actor fighting bare-handed: the object in lhand moves to the first spot of 2, 12, 13,
// 8 and 1 that takes it, else into the contents.
void Combat_schedule::unready_hand_object() {
	weapon_object.reset();
	weapon_shape = -1;
	spell_attack = false;
	Game_object* hand = npc->object_in_spot(Actor::lhand);
	if (hand == nullptr) {
		return;
	}
	const Game_object_shared keep = hand->shared_from_this();
	npc->remove(hand);
	for (const int spot : {2, 12, 13, 8, 1}) {
		if (npc->add_readied(hand, spot)) {
			return;
		}
	}
	// Into the contents as they are: the actor's own adding would ready it
	// in the free hand again.
	npc->Container_game_object::add(hand, true);
}

// rhand is looked at only when lhand is empty, so anything else in lhand rules out a book in
// rhand. The bookmarked spell must be castable now, else the caller picks a weapon.
Game_object* Combat_schedule::hand_spellbook_check() {
	Game_object* obj = npc->object_in_spot(Actor::lhand);
	if (obj == nullptr) {
		obj = npc->object_in_spot(Actor::rhand);
	}
	if (obj == nullptr || obj->get_info().get_shape_class() != spellbook_class) {
		return nullptr;
	}
	Spellbook_object* book = obj->to_spellbook();
	if (book == nullptr || book->get_bookmark() < 0 || !book->can_cast(npc, book->get_bookmark())) {
		return nullptr;
	}
	return obj;
}

Game_object* weapon_in_spot_usable(Actor& actor, int spot) {
	Game_object* obj = actor.object_in_spot(spot);
	if (obj == nullptr) {
		return nullptr;
	}
	const Weapon_info* winf = obj->get_info().get_weapon_info();
	if (winf == nullptr) {
		return nullptr;
	}
	const int shape = obj->get_shapenum();
	Game_object* found = nullptr;
	// A need above 0 with nothing found means ammunition is lacking. The weapon is refused only if
	// that holds both at range and close to, so one that can still strike close up is kept.
	const bool ranged_fails = actor.check_ammo(shape, winf->ammo, winf->projectile, true, &found, true) > 0 && found == nullptr;
	const bool close_fails = actor.check_ammo(shape, winf->ammo, winf->projectile, false, &found, true) > 0 && found == nullptr;
	if (ranged_fails && close_fails) {
		return nullptr;
	}
	if (obj->get_info().get_ready_type() == two_handed_ready_type && actor.object_in_spot(Actor::rhand) != nullptr) {
		return nullptr;
	}
	return obj;
}

bool Combat_schedule::on_screen_widened() {
	Game_window* gwin = combat_strike_window();
	if (gwin == nullptr) {
		return false;
	}
	Game_window::Rect r = gwin->object_screen_rect(npc);
	if (r.w <= 0 || r.h <= 0) {
		return false;
	}
	r.x -= 5;
	r.y -= 5;
	r.w += 10;
	r.h += 10;
	if (r.x >= gwin->get_game_width() || r.y >= gwin->get_game_height() || r.x + r.w <= 0 || r.y + r.h <= 0) {
		return false;
	}
	gwin->add_dirty(r);
	return true;
}

void Combat_schedule::cry(int creature_first, int creature_last, int person_first, int person_last) {
	if (npc->has_creature_cries()) {
		npc->say_random_message(creature_first, creature_last);
	} else if (can_speak) {
		npc->say_random_message(person_first, person_last);
	}
}

// Gives the actor its next move in the fight, in falling order of choice: flee, teleport, walk a
// path to the target, walk to another foe, or step roughly nearer. close_in asks for a path right
// up to the target (reach 1), which attack() wants when the line of the blow is blocked; otherwise
// the weapon's range will do, or 3 without one.
void Combat_schedule::pursue(bool close_in) {
	int reach = 1;
	if (!close_in) {
		const Weapon_info* winf = refresh_weapon_info();
		reach = winf != nullptr ? winf->range : 3;
	}
	Game_object* target = npc->get_target();
	if (target == nullptr) {
		// In manual_mode find_foe() is not called at all: the fighter waits for a target to be
		// given to it.
		if (npc->get_attack_mode() == manual_mode || (target = find_foe(npc->get_attack_mode())) == nullptr) {
			failures++;
			npc->begin_stepping(200, 400);
			return;
		}
		npc->set_attack_target(target, false);
	}
	const Game_object_shared held = target->shared_from_this();
	if (!combat_strike_no_flee(npc)) {
		const int mode = npc->get_attack_mode();
		Game_window* gwin = combat_strike_window();
		const bool is_avatar = gwin != nullptr && gwin->get_main_actor() == npc;
		// Besides flee mode, a fighter with 2 health or less runs, unless it is the main actor, is
		// in cowardly_mode, or has none of the 0xf0 type bits.
		if (mode == combat_strike_flee_mode ||
		    (mode != cowardly_mode && (npc->get_type_flags() & 0xf0) != 0 && !is_avatar &&
		     npc->property_value(Actor::health) <= 2)) {
			run_away();
			return;
		}
	}
	if ((Random::below(32768) & 3) == 0 && !npc->get_flag(combat_strike_flag_31) && can_teleport(npc)) {
		if (teleport_near_target()) {
			start_battle();
			npc->begin_stepping_std();
			return;
		}
	}
	Monster_pathfinder_client client(npc, target, reach);
	std::unique_ptr<Approach_actor_action> approach(
	        Approach_actor_action::make_approach(npc->get_tile_pos(), target, reach, client));
	if (approach) {
		failures = 0;
		start_battle();
	} else {
		// Counts towards giving up in now_what(); a second failure is added below when no other
		// foe can be reached either.
		failures++;
		if (npc->get_attack_mode() != manual_mode) {
			// Only a different foe is worth a second path search; the same one has just failed.
			Game_object* other = find_foe(0);
			if (other == nullptr) {
				trace_line(npc, " has no opponents nearby.");
				npc->set_attack_target(nullptr, false);
			} else if (other != target) {
				npc->set_attack_target(other, false);
				Monster_pathfinder_client client2(npc, other, reach);
				approach.reset(Approach_actor_action::make_approach(npc->get_tile_pos(), other, reach, client2));
				if (approach) {
					failures = 0;
					start_battle();
					target = other;
				}
			}
		}
	}
	if (!approach) {
		if (combat_hooks::combat_tactics_hold(npc)) {
			failures++;
			npc->set_attack_target(nullptr, false);
			npc->begin_stepping(200, 500 + Random::below(500));
			return;
		}
		// The target may have been cleared just above; held keeps the old one alive to give a
		// direction.
		const Game_object* goal_obj = npc->get_target() != nullptr ? npc->get_target() : target;
		const Tile_pos at = npc->get_tile_pos();
		const Tile_pos to = goal_obj->get_tile_pos();
		// Two tiles per step towards the goal on each axis, or -1 to 1 at random where the two are
		// level. From x 3070 to 4 the way is +6, so the step is 2; with mx 3 the walk ends at
		// 3076, wrapped to 4.
		const auto step_for = [](int from, int dest) {
			const int d = wrap_delta(dest, from);
			return d > 0 ? 2 : (d < 0 ? -2 : Random::below(3) - 1);
		};
		const int sx = step_for(at.x, to.x);
		const int sy = step_for(at.y, to.y);
		const int mx = Random::below(4) + 1;
		const int my = Random::below(4) + 1;
		const Tile_pos dest(wrap_tile(at.x + mx * sx), wrap_tile(at.y + my * sy), at.z);
		npc->walk_straight_to_tile(dest, 2 * combat_strike_std_delay(), 500 + Random::below(500), 3);
		failures++;
		return;
	}
	if (combat_trace_flag) {
		std::cout << npc->get_name() << " is pursuing " << target->get_name() << std::endl;
	}
	// Counted once even if nothing is said, and that count is what lets attack() cry out later on.
	if (battle_cries == 0 && on_screen_widened()) {
		battle_cries++;
		if (can_speak && Random::below(32768) % 2 != 0) {
			if (npc->has_creature_cries()) {
				npc->say_message(218);
			} else {
				npc->say_random_message(57, 59);
			}
		}
	}
	const int delay = combat_strike_std_delay();
	npc->assign_action(approach.release());
	npc->begin_stepping(delay, target_far(npc, target) ? 5 * delay : delay);
}

// Decides what can be done with the present arms, and on success starts only the swing: state is
// left at strike_close or strike_far, and now_what() deals the blow on the next turn. next carries
// the choice through the steps below: cast becomes line or strike, and line becomes strike or ends
// in a pursuit.
void Combat_schedule::attack() {
	Game_object* target = npc->get_target();
	const int dist = target != nullptr ? npc->distance_to(*target) : 0;
	const Weapon_info* winf = weapon_shape >= 0 ? ShapeID(weapon_shape, 0).get_info().get_weapon_info() : nullptr;
	int reach;
	bool ranged;
	if (winf != nullptr) {
		reach = winf->range;
		// A weapon with uses 3 counts as ranged at any distance; another with range 2 strikes
		// close at 2 tiles and is ranged at 5.
		ranged = winf->uses == 3 || dist > reach;
	} else {
		reach = npc->get_info().get_monster_info_or_default()->reach;
		ranged = dist > reach;
	}
	enum class Next { cast, line, strike, rearm } next;
	Spellbook_object* book = get_spellbook() != nullptr ? get_spellbook()->to_spellbook() : nullptr;
	if (book != nullptr) {
		next = book->get_bookmark() >= 0 && book->can_cast(npc, book->get_bookmark()) ? Next::cast : Next::rearm;
	} else {
		if (npc->get_attack_range(winf, reach) < dist) {
			state = decide;
			pursue(false);
			return;
		}
		if (!ranged) {
			state = strike_close;
			// At reach 1 a close foe is adjacent, so the line is not tested.
			next = reach > 1 ? Next::line : Next::strike;
		} else {
			Game_object* found = nullptr;
			if (winf != nullptr && npc->check_ammo(weapon_shape, winf->ammo, winf->projectile, true, &found, true) > 0 &&
			    found == nullptr && !npc->weapon_is_usable()) {
				next = Next::rearm;
			} else {
				next = Next::cast;
			}
		}
	}
	if (next == Next::cast) {
		state = strike_far;
		next = spell_attack ? Next::strike : Next::line;
	}
	if (next == Next::line) {
		if (target != nullptr && clear_line_between(npc, target)) {
			next = Next::strike;
		} else {
			// Undoes the strike state set above, or the next turn would deal a blow through the
			// obstacle.
			state = decide;
			pursue(true);
			// At most five tries between two swings, as a swing sets the count to 0 again; within
			// 5 tiles a try is used up without a sidestep.
			if (sidestep_tries < 5) {
				sidestep_tries++;
				Game_object* t = npc->get_target();
				if (t != nullptr && npc->distance_to(*t) > 5) {
					sidestep_around_target();
				}
			}
			return;
		}
	}
	if (next == Next::rearm) {
		if (npc->get_schedule_type() != combat_strike_duel_schedule) {
			Game_object* found = nullptr;
			int from_spot = -1;
			for (const int spot : {2, 12}) {
				if ((found = weapon_in_spot_usable(*npc, spot)) != nullptr) {
					from_spot = spot;
					break;
				}
			}
			if (found != nullptr) {
				// The two objects change places: the hand is emptied first so that add() can ready
				// the found weapon there, and the old one goes to the spot just freed or else into
				// the contents. Both are held meanwhile, since remove() takes them from their
				// owner.
				Game_object* hand = npc->object_in_spot(Actor::lhand);
				Game_object_shared keep_hand = hand != nullptr ? hand->shared_from_this() : nullptr;
				const Game_object_shared keep_found = found->shared_from_this();
				if (hand != nullptr) {
					npc->remove(hand);
				}
				npc->remove(found);
				npc->add(found, true);
				if (hand != nullptr && !npc->add_readied(hand, from_spot)) {
					npc->add(hand, true);
				}
				set_weapon(false);
			} else if (npc->get_party_index() < 0 && npc->equip_best_weapon()) {
				set_weapon(false);
			} else {
				unready_hand_object();
			}
			if (!combat_strike_has_attack_frames(npc)) {
				npc->change_frame(standing_frame_for(npc->get_facing_dir()));
			}
		}
		state = decide;
		// With the target dropped, the next decide turn begins with pursue(), which looks for a
		// foe and takes its reach from the new arms.
		npc->set_attack_target(nullptr, false);
		npc->begin_stepping(200, 500);
		return;
	}
	// Strike.
	sidestep_tries = 0;
	if (!battle_started) {
		start_battle();
	}
	if (battle_cries != 0 && Random::below(20) == 0) {
		cry(205, 206, 83, 89);
	}
	if (combat_trace_flag) {
		std::cout << npc->get_name() << " attacks " << (target != nullptr ? target->get_name() : "") << std::endl;
	}
	const int dir = target != nullptr && (npc->get_type_flags() & 0xf0) != 0 ? npc->direction_to(*target) : 0;
	std::array<int, 4> swing{};
	const int count = npc->swing_frames(weapon_shape, ranged, dir, swing);
	if (count > 0) {
		std::array<int8_t, 4> frames{};
		for (int i = 0; i < count; i++) {
			frames[static_cast<size_t>(i)] = static_cast<int8_t>(swing[static_cast<size_t>(i)]);
		}
		npc->assign_action(new Frames_actor_action(frames.data(), count, combat_strike_std_delay()));
	}
	npc->begin_stepping(250, 0);
	int sfx = winf != nullptr ? winf->sfx : -1;
	if (sfx < 0) {
		sfx = npc->get_info().get_monster_info_or_default()->sfx;
	}
	if (sfx >= 0) {
		// A shot sounds after the whole swing, a close blow halfway: with 3 frames that is 3
		// delays against 3 / 2 = 1.
		const int frames_before = ranged ? count : count / 2;
		Object_sfx::play(npc, sfx, frames_before * combat_strike_std_delay());
	}
	// Paid at the swing, so a miss costs as much as a hit.
	strike_points -= combat_strike_blow_cost;
}

// Goes through range, ammunition and attack value, then sends off a shot or resolves a close blow
// on the spot. Ammunition is spent before the hit is decided, so a miss uses it up too.
bool Combat_schedule::strike_target(Game_object* attacker, Game_object* target, const Tile_pos& tile, int weapon,
                                    bool from_turn) {
	if (attacker == nullptr || (target == nullptr && tile.x == -1)) {
		return false;
	}
	Actor* att = attacker->to_actor();
	if (att != nullptr && att->get_flag(Ireg_game_object::dead)) {
		return false;
	}
	const Game_object_shared keep_attacker = attacker->shared_from_this();
	const Game_object_shared keep_target = target != nullptr ? target->shared_from_this() : nullptr;
	Game_window* gwin = combat_strike_window();
	// The cursor flash is kept for blows the main actor strikes outside its own combat turn;
	// during turns a failure stays silent.
	const bool feedback = !from_turn && gwin != nullptr && gwin->get_main_actor() == attacker && att != nullptr &&
	                      att->get_attack_mode() != manual_mode;
	const int dist = target != nullptr ? attacker->distance_to(*target) : attacker->distance_to_tile(tile);
	const Weapon_info* winf = weapon >= 0 ? ShapeID(weapon, 0).get_info().get_weapon_info() : nullptr;
	int ammo_shape = -1;
	int projectile = -1;
	int reach;
	bool ranged;
	if (winf != nullptr) {
		ammo_shape = winf->ammo;
		projectile = winf->projectile;
		reach = winf->range;
		ranged = winf->uses == 3 || dist > reach;
	} else {
		reach = attacker->get_info().get_monster_info_or_default()->reach;
		ranged = dist > reach;
	}
	const int skill_reach = att != nullptr ? combat_hooks::skill_attack_reach(att) : 0;
	if (attacker->get_attack_range(winf, reach) < dist && skill_reach < dist) {
		if (feedback) {
			if (Pointer_cursor* cursor = Pointer_cursor::current()) {
				cursor->flash_shape(4);
			}
		}
		return false;
	}
	Game_object* found = nullptr;
	const int needed = attacker->check_ammo(weapon, ammo_shape, projectile, ranged, &found, true);
	if (needed > 0 && found == nullptr) {
		if (feedback) {
			if (Pointer_cursor* cursor = Pointer_cursor::current()) {
				cursor->flash_shape(5);
			}
		}
		return false;
	}
	// The ammunition stays alive for the blow, even once used up.
	const Game_object_shared keep_ammo = found != nullptr ? found->shared_from_this() : nullptr;
	const int found_shape = found != nullptr ? found->get_shapenum() : -1;
	// -3 makes the weapon's own shape fly, here and in the ammunition record, whose sprite takes
	// precedence unless it is -1 or merely the family shape. Other negative values end as -1.
	if (projectile == -3) {
		projectile = weapon;
	}
	const Ammo_info* ainf = nullptr;
	if (found != nullptr) {
		ainf = found->get_info().get_ammo_info();
	} else if (weapon >= 0) {
		ainf = ShapeID(weapon, 0).get_info().get_ammo_info();
	}
	const Ammo_info& arec = ainf != nullptr ? *ainf : Ammo_info::get_default();
	if (arec.sprite_shape == -3) {
		projectile = weapon;
	} else if (arec.sprite_shape != -1 && arec.sprite_shape != arec.family_shape) {
		projectile = arec.sprite_shape;
	}
	projectile = std::max(projectile, -1);
	if (needed > 0 && found != nullptr) {
		bool used_up = false;
		// Looked up before the object is removed, as afterwards it would be in no spot.
		int spot = att != nullptr ? att->spot_of(found) : -1;
		// With ammo -2 the found object is used up through its quality: 5 with needed 2 leaves 3,
		// and 1 leaves 0. It is removed only if the weapon's record asks for that, and a charged
		// one only at 0.
		if (winf != nullptr && winf->ammo == -2) {
			const bool charges = counts_charges(found->get_info().get_shape_class());
			if (charges) {
				found->set_quality(std::max(0, found->get_quality() - needed));
			}
			if (weapon_delete_spent(winf) && (!charges || found->get_quality() == 0)) {
				found->remove_self();
				used_up = true;
			}
		} else {
			// When the blow takes the whole stack, it comes off the actor before change_quantity()
			// brings it to nothing.
			if (att != nullptr && needed == found->get_quantity()) {
				att->remove(found);
			}
			bool deleted = false;
			found->change_quantity(-needed, &deleted);
			used_up = deleted;
		}
		if (used_up && att != nullptr && spot >= 0) {
			// Re-arming applies only in the fighter's own turn and overrides the decide set before
			// the blow. In the other branch equip_best_weapon() has already chosen, so
			// set_weapon(true) only takes note of the result.
			if (weapon_rearms(winf) || ammo_rearms(ainf)) {
				if (from_turn) {
					if (Combat_schedule* sched = combat_of(att)) {
						sched->state = rearm;
					}
				}
			} else if (!att->weapon_is_usable()) {
				att->equip_best_weapon();
				if (Schedule* sched = att->get_schedule()) {
					sched->set_weapon(true);
				}
			}
		}
	}
	int attval = att != nullptr ? att->effective_property(Actor::combat) : 0;
	attval += 3 * (weapon_lucky(winf) ? 1 : 0) + 3 * (ammo_lucky(ainf) ? 1 : 0);
	// Difficulty 2 gives +4 against a party member and -4 to one who attacks; when both are party
	// members only the +4 counts.
	if (is_party(target)) {
		attval += 2 * combat_difficulty;
	} else if (is_party(attacker)) {
		attval -= 2 * combat_difficulty;
	}
	// A shot gains 6 and may lose by distance: from 10 at 7 tiles, uses 1 gives 10 + 6 - 7 = 9,
	// uses 2 gives 10 + 6 - 3 = 13, and other values keep 16.
	if (ranged) {
		attval += 6;
		if (winf != nullptr && winf->uses == 1) {
			attval -= dist;
		} else if (winf != nullptr && winf->uses == 2) {
			attval -= dist / 2;
		}
		const int sprite = found_shape >= 0 ? found_shape : projectile;
		std::unique_ptr<Projectile_effect> shot;
		if (target != nullptr) {
			shot = std::make_unique<Projectile_effect>(attacker, target, weapon, sprite, projectile, attval);
		} else {
			shot = std::make_unique<Projectile_effect>(attacker, tile, weapon, sprite, projectile, attval);
		}
		if (gwin != nullptr && gwin->get_effects() != nullptr) {
			gwin->get_effects()->add_effect(std::move(shot));
		}
		return true;
	}
	if (target == nullptr) {
		return false;
	}
	bool sure = weapon_sure_hit(winf) || ammo_sure_hit(ainf) || (att != nullptr && combat_hooks::skill_sure_hit(att));
	// In god mode the party's blows land for sure and no blow on the party is sure, though one may
	// still land by try_hit().
	if (cheat.god_mode) {
		sure = (is_party(attacker) || sure) && !is_party(target);
	}
	const int kind = combat_hooks::positional_hit_kind(att, target);
	const int bonus = combat_hooks::enemy_tactics_bonus(kind);
	// The order matters: try_hit() is called only when nothing has settled the blow already, and
	// an object that is not an actor cannot be missed. The tactics bonus counts here alone, not
	// for shots.
	if (!sure && !combat_hooks::back_stab_always_hits(kind, target) && target->to_actor() != nullptr &&
	    !target->try_hit(attacker, attval + bonus)) {
		combat_hooks::riposte_after_miss(attacker, target);
		return false;
	}
	if (is_party(target)) {
		const Audio* audio = Audio::get_ptr();
		if (audio != nullptr && audio->current_music_track() == combat_music_track(track5_kind)) {
			play_combat_music(1, true);
		}
	}
	Game_object::play_weapon_sound(target, weapon, true);
	if (weapon_explodes_on_blow(weapon)) {
		Tile_pos at = target->get_tile_pos();
		at.z = static_cast<int16_t>(at.z + target->get_info().get_3d_height() / 2);
		if (gwin != nullptr && gwin->get_effects() != nullptr) {
			gwin->get_effects()->add_effect(std::make_unique<Explosion_effect>(at, target, 0, weapon, -1, attacker));
		}
		return true;
	}
	// Set only for the length of on_attacked() and put back at once, so that no later hit is taken
	// for a positional one.
	combat_hooks::set_positional_hit_kind(kind);
	Game_object* hit = target->on_attacked(attacker, weapon, found_shape, false);
	combat_hooks::set_positional_hit_kind(combat_hooks::normal_hit);
	combat_hooks::show_positional_hit_text(hit, kind);
	if (Actor* victim = target->to_actor(); victim != nullptr && att != nullptr) {
		back_off_from(*victim, att);
	}
	return true;
}

void back_off_from(Actor& actor, Actor* attacker) {
	if (attacker == nullptr || !actor.is_able_to_act()) {
		return;
	}
	int points = 0;
	int shape = -1;
	const Weapon_info* winf = actor.weapon_info(points, shape);
	const int reach = winf != nullptr ? winf->range : 3;
	// An actor already fighting this attacker holds its place once its own reach no longer exceeds
	// the distance: with range 3 it gives way at 2 tiles and stands at 3. One with another target
	// or none gives way at any distance.
	if (actor.get_target() == attacker && actor.distance_to(*attacker) >= reach) {
		return;
	}
	const Tile_pos at = actor.get_tile_pos();
	const Tile_pos from = attacker->get_tile_pos();
	const int sx = sign(wrap_delta(at.x, from.x));
	const int sy = sign(wrap_delta(at.y, from.y));
	std::array<std::array<int, 2>, 3> cand;
	if (sx != 0 && sy != 0) {
		cand = {{{sx, 0}, {sx, sy}, {0, sy}}};
	} else if (sx != 0) {
		cand = {{{sx, 0}, {sx, -1}, {sx, 1}}};
	} else if (sy != 0) {
		cand = {{{0, sy}, {-1, sy}, {1, sy}}};
	} else {
		cand = {{{0, 0}, {-1, 0}, {1, 0}}};
	}
	// A random start in a fixed rotation tries each tile at most once: from 2 the order is 2, 0,
	// 1. If all three are blocked the actor stays where it is.
	const int first = Random::below(3);
	for (int i = 0; i < 3; i++) {
		const auto& c = cand[static_cast<size_t>((first + i) % 3)];
		Tile_pos t(wrap_tile(at.x + c[0]), wrap_tile(at.y + c[1]), at.z);
		if (!actor.tile_is_blocked(t)) {
			actor.move_to_tile(t);
			actor.change_frame(standing_frame_for(actor.direction_to_rect(*attacker)));
			break;
		}
	}
	if (combat_trace_flag) {
		std::cout << actor.get_name() << " is backing off" << std::endl;
	}
}

void Combat_schedule::run_away() {
	flee_count++;
	const int r1 = Random::below(32768);
	const int r2 = Random::below(32768);
	const Tile_pos at = npc->get_tile_pos();
	// Each number gives both direction and length: 13 is odd, so +, with 13 % 8 + 8 = 13 tiles; 12
	// is even, so -, with 12 tiles. Lengths run from 8 to 15.
	Tile_pos goal(wrap_tile(at.x + (2 * (r1 % 2) - 1) * (r1 % 8 + 8)), wrap_tile(at.y + (2 * (r2 % 2) - 1) * (r2 % 8 + 8)),
	              at.z);
	combat_hooks::flee_away_from_party(npc, goal);
	npc->walk_straight_to_tile(goal, combat_strike_std_delay(), 0, 3);
	if (flee_count == 1 && !npc->get_flag(flag_29) && Random::below(3) != 0 && on_screen_widened()) {
		battle_cries++;
		if (npc->has_creature_cries()) {
			if ((Random::below(32768) & 3) != 0) {
				npc->say_message(212);
			} else {
				npc->say_random_message(213, 217);
			}
		} else if (can_speak) {
			if ((Random::below(32768) & 3) != 0) {
				npc->say_message(55);
			} else {
				npc->say_random_message(72, 82);
			}
		}
	}
}

void Combat_schedule::sidestep_around_target() {
	Game_object* target = npc->get_target();
	if (target == nullptr) {
		return;
	}
	const int d = npc->direction_to(*target);
	const int side = (Random::below(32768) % 2 != 0 ? d + 2 : d + 6) % 8;
	static constexpr int steps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
	Tile_pos t = npc->get_tile_pos();
	for (int tries = 0; tries < 3; tries++) {
		const int n = Random::below(3) + 2;
		// t carries on from the last try, so each try looks 2 to 4 steps further out, up to 12 in
		// all.
		t = Tile_pos(wrap_tile(t.x + n * steps[side][0]), wrap_tile(t.y + n * steps[side][1]), t.z);
		const Tile_pos spot = World_chunk::find_free_spot_for(t, 3, *npc);
		if (spot.x != -1 &&
		    npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, combat_strike_std_delay(), Random::below(1000), 0, 3)) {
			return;
		}
	}
	npc->begin_stepping(250, Random::below(3000));
}

bool Combat_schedule::teleport_near_target() {
	Game_object* target = npc->get_target();
	const int32_t now = static_cast<int32_t>(now_ticks());
	if (target == nullptr || now < next_teleport_ms) {
		return false;
	}
	// Set before a spot is looked for, so a failed try also has to wait 2000 to 3999 ms.
	next_teleport_ms = now + 2000 + Random::below(2000);
	const Tile_pos tt = target->get_tile_pos();
	const int dx = 4 - Random::below(8);
	const int dy = 4 - Random::below(8);
	const Tile_pos goal(wrap_tile(tt.x + dx), wrap_tile(tt.y + dy), tt.z);
	const Tile_pos spot = World_chunk::find_free_spot_for(goal, 3, *npc);
	if (spot.x == -1) {
		return false;
	}
	const Tile_pos at = npc->get_tile_pos();
	const int far = std::max({std::abs(spot.z - at.z), std::abs(wrap_delta(spot.x, at.x)), std::abs(wrap_delta(spot.y, at.y))});
	if (far > 7 && Random::below(32768) % 2 != 0) {
		return false;
	}
	Game_window* gwin = combat_strike_window();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		const int duration = npc->effective_property(Actor::intelligence);
		gwin->get_effects()->add_effect(std::make_unique<Fire_field_effect>(at, duration, !fire_field_burns(npc)));
	}
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_from_object(translate_sound_effect(teleport_sound), static_cast<Game_object*>(npc), 256);
	}
	if (clear_line_between(npc, target)) {
		npc->move_to_tile(spot);
		if (gwin != nullptr && gwin->get_effects() != nullptr) {
			gwin->get_effects()->add_effect(std::make_unique<Sprites_effect>(teleport_sprite, spot));
		}
	}
	return true;
}

// Strike points for this are paid by now_what(). The area is marked for repainting after the flag
// is set, so that the new look is what gets drawn.
bool Combat_schedule::vanish() {
	Object_sfx::play(npc, translate_sound_effect(vanish_sound), 20);
	Game_window* gwin = combat_strike_window();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_effect(std::make_unique<Sprites_effect>(vanish_sprite, npc, 0, 0, 0, 0));
	}
	npc->set_flag(Ireg_game_object::invisible);
	npc->add_dirty_area();
	npc->begin_stepping_std();
	return true;
}

// Answers false without a target in a clear line, on which now_what() falls back to attack(). The
// usecode function is called by number, with npc as its object.
bool Combat_schedule::run_spell_usecode() {
	Game_object* target = npc->get_target();
	if (target == nullptr || !clear_line_between(npc, target)) {
		return false;
	}
	Game_window* gwin = combat_strike_window();
	if (gwin != nullptr && gwin->get_usecode() != nullptr) {
		gwin->get_usecode()->run_function(combat_spell_function, npc, 1);
	}
	npc->begin_stepping_std();
	return true;
}

// Music and battle times are touched only for the main actor or a guest's actor, but other
// fighters get battle_started set too, so later calls return at once. While the camera follows
// someone else nothing is set, and a later call can try again.
void Combat_schedule::start_battle() {
	Game_window* gwin = combat_strike_window();
	if (battle_started || gwin == nullptr || gwin->get_camera_actor() != gwin->get_main_actor()) {
		return;
	}
	if (npc == gwin->get_main_actor() || gwin->is_guest_actor(npc)) {
		const uint32_t now = now_ticks();
		Game_object* target = npc->get_target();
		const bool foes = !opponents.empty() || (target != nullptr && target->to_actor() != nullptr);
		// The unsigned difference survives a wrap of the tick count. More than 30000 ms must have
		// passed since the last start. An emptied list still counts as foes if the target is an
		// actor, because find_foe() takes the chosen foe out of it.
		if (now - battle_start_time > 30000 && foes) {
			play_combat_music(2 - (Random::below(32768) & 1), true);
			battle_start_time = now;
			// One tick before the start, as battle_running() asks for: 49999 against 50000.
			battle_end_time = now - 1;
		}
	}
	battle_started = true;
}
