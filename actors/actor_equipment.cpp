// The actor's ready spots: what fits where, what readying and unreadying
// change, and the equipment queries and choices.
#include "actors/actor.h"

#include "audio/audio.h"
#include "friend/combat_spots.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/spellbook_object.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <array>

namespace {
// Holds the same thirteen spots as light_spots in another order. Spots 1, 12 and 13 are in
// neither, so what is worn there adds no armour and is not seen by recount_light.
constexpr std::array<int, 13> armour_spots{0, 10, 9, 15, 2, 3, 8, 4, 7, 5, 6, 14, 16};
constexpr std::array<int, 13> light_spots{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16};
// The order is the preference: find_ammo returns the first spot that has enough.
constexpr std::array<int, 4> thrown_weapon_spots{3, 8, 12, 2};
constexpr std::array<int, 4> overflow_bags{1, 2, 3, 8};
constexpr std::array<int, 6> fallback_spots{2, 1, 12, 13, 3, 8};
constexpr std::array<int, 2> stow_spots{2, 1};
constexpr std::array<int, 2> spellbook_bags{1, 2};

// Ready types 18 to 21 stand for more than one spot. pair_spot gives the spot that holds the
// object (3, 4, 10 or 2), and a flag on the actor keeps the partner spots closed: rhand for 18, 7
// and 16 for 19, 15 for 20, 12 and 13 for 21.
constexpr int two_handed_type = 18;
constexpr int pair19_type = 19;
constexpr int pair20_type = 20;
constexpr int pair21_type = 21;
constexpr int no_ready = 255;
constexpr int spellbook_class = 8;
constexpr int unready_event = 6;
constexpr int readied_event = 5;
// The score to beat in the searches: a candidate worth -20 or less is not chosen, while a slightly
// negative one still can be.
constexpr int start_value = -20;

// The frame flags of a readied object, keyed by quality for the classes
// that carry one.
uint32_t readied_frame_flags(const Game_object& obj) {
	const Shape_info& info = obj.get_info();
	switch (info.get_shape_class()) {
	case 2: case 6: case 7: case 8: case 11: case 12: case 13:
		return info.get_frame_flags(obj.get_framenum(), obj.get_quality());
	default:
		return info.get_frame_flags(obj.get_framenum(), -1);
	}
}

bool is_spellbook(const Game_object* obj) {
	return obj != nullptr && obj->get_info().get_shape_class() == spellbook_class;
}

// Every object the actor carries at any depth, except what lies in a
// container with the locked shape flag.
Game_object_vector collect_usable(Actor& actor) {
	constexpr size_t expected = 50;
	Game_object_vector all;
	all.reserve(expected);
	actor.collect_contents(all, c_any_shapenum, c_any_qual, c_any_framenum);
	std::erase_if(all, [](const Game_object* obj) { return obj->owner_has_flag4(); });
	return all;
}

// Takes the object out of its container or the world, held by holder.
void take_out(Game_object* obj, Game_object_shared& holder) {
	if (obj != nullptr) {
		obj->remove_self(&holder);
	}
}

Schedule* schedule_of(const Actor& actor) {
	return actor.get_schedule();
}
} // namespace

// Returns -1 for an object that is not readied. Null would match the first empty spot, so callers
// rule it out beforehand.
int Actor::spot_of(const Game_object* obj) const {
	for (int i = 0; i < num_spots; i++) {
		if (spots[static_cast<size_t>(i)] == obj) {
			return i;
		}
	}
	return -1;
}

int Actor::pair_spot(int spot) {
	switch (spot) {
	case 18:
		return 3;
	case 19:
		return 4;
	case 20:
		return 10;
	case 21:
		return 2;
	default:
		return spot;
	}
}

// Lists the spots to try in order of preference. Alternates of 255 become lhand. A lhand object
// with a paperdoll for rhand alone is moved to rhand; any other lhand object gets rhand as first
// alternate. For example, lhand/255/255 with both paperdolls yields lhand, rhand, lhand.
void Actor::get_ready_spots(const Game_object* obj, int& ready, int& alt1, int& alt2) const {
	const Shape_info& info = obj->get_info();
	ready = info.get_ready_type();
	alt1 = info.get_alt_ready1();
	alt2 = info.get_alt_ready2();
	if (alt1 == no_ready) {
		alt1 = lhand;
	}
	if (alt2 == no_ready) {
		alt2 = lhand;
	}
	if (ready == lhand) {
		const int frame = obj->get_framenum();
		if (info.get_item_paperdoll(frame, rhand) != nullptr && info.get_item_paperdoll(frame, lhand) == nullptr) {
			ready = rhand;
		} else {
			alt1 = rhand;
		}
	}
}

// Decides in three stages: the spot must exist and be empty, no pair flag or pair type may close
// it, and then the object must suit it, by paperdoll, combat spot or pair type. Pair codes 18 to
// 21 are accepted for spot and translated first.
bool Actor::can_ready_in_spot(const Game_object* obj, int spot) const {
	if (obj == nullptr) {
		return false;
	}
	spot = pair_spot(spot);
	if (spot < 0 || spot >= num_spots || spots[static_cast<size_t>(spot)] != nullptr) {
		return false;
	}
	const Shape_info& info = obj->get_info();
	const int r = info.get_ready_type();
	const int a1 = info.get_alt_ready1();
	const int a2 = info.get_alt_ready2();
	// Type 21 counts only as an alternate, while type 20 counts in any of the three fields;
	// set_pair_blocks uses the same rule, and the two must stay in step.
	const bool alt21 = a1 == pair21_type || a2 == pair21_type;
	const bool type20 = r == pair20_type || a1 == pair20_type || a2 == pair20_type;
	const auto occupied = [this](int s) { return spots[static_cast<size_t>(s)] != nullptr; };
	const auto paperdoll = [&]() { return info.get_item_paperdoll(obj->get_framenum(), spot) != nullptr; };
	// A result of -1 expresses no preference, so either hand will do.
	const auto combat_spot_allows = [&]() {
		const int combat_spot = ready_spot_for_combat(obj);
		return combat_spot == spot || combat_spot == -1;
	};
	// Closes rhand both to a two-handed object itself and to anything else while one is held.
	if (spot == rhand && (r == two_handed_type || two_handed)) {
		return false;
	}
	if ((spot == 7 || spot == 16) && (r == pair19_type || pair19_worn)) {
		return false;
	}
	if ((spot == 12 || spot == 13) && (alt21 || pair21_worn)) {
		return false;
	}
	if (spot == 15 && (type20 || pair20_worn)) {
		return false;
	}
	// A two-handed object needs the other hand empty as well, because the flag set afterwards
	// closes rhand but does not clear it.
	if (r == two_handed_type && spot == lhand) {
		if (occupied(rhand)) {
			return false;
		}
		const int combat_spot = ready_spot_for_combat(obj);
		return combat_spot == lhand || combat_spot == -1;
	}
	if (r == pair19_type && spot == 4) {
		return !occupied(7) && paperdoll();
	}
	// Here the partner spots are what counts: both 12 and 13 must be empty, and no paperdoll is
	// asked for.
	if (spot == 2 && alt21) {
		return !occupied(12) && !occupied(13);
	}
	if (spot == 10 && type20) {
		return !occupied(15);
	}
	switch (spot) {
	case 2:
		return info.is_spell() || paperdoll();
	case lhand:
	case rhand:
		return combat_spot_allows();
	case 10:
	case 15:
		return type20 || paperdoll();
	case 12:
	case 13:
		return alt21 || paperdoll();
	default:
		return paperdoll();
	}
}

// Tries the object's own spots and then the general fallbacks. The result may be a pair code from
// 18 to 21 and not an index into spots, so a caller has to translate it, as add does. Returns -1
// if nothing fits.
int Actor::find_best_spot(const Game_object* obj) const {
	int ready = 0;
	int alt1 = 0;
	int alt2 = 0;
	get_ready_spots(obj, ready, alt1, alt2);
	for (const int spot : {ready, alt1, alt2}) {
		if (can_ready_in_spot(obj, spot)) {
			return spot;
		}
	}
	for (const int spot : fallback_spots) {
		if (can_ready_in_spot(obj, spot)) {
			return spot;
		}
	}
	return -1;
}

// Runs only for shapes flagged for usecode events, and not for class 6. The spot is not used, so
// remove can also call this for an object that was not readied.
void Actor::run_spot_usecode(int, Game_object* obj, int event) {
	const Shape_info& info = obj->get_info();
	if (!info.has_shape_flag(Shape_info::usecode_events) || info.get_shape_class() == 6) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr) {
		usecode->run_function(obj->get_usecode_id(), obj, event);
	}
}

void Actor::signal_all_readied() {
	for (int spot = 0; spot < num_spots; spot++) {
		// The spot is read afresh at each step, so an object taken away by an earlier function is
		// not signalled.
		if (Game_object* obj = spots[static_cast<size_t>(spot)]) {
			run_spot_usecode(spot, obj, readied_event);
		}
	}
}

// Only sets bits. Clearing them on removal would be wrong when another readied object grants the
// same one, so recount_light rebuilds both masks from the spots.
void Actor::or_gear_of(const Game_object& obj) {
	const Shape_info& info = obj.get_info();
	gear_immunities |= static_cast<uint8_t>(info.get_armor_immune());
	gear_powers |= static_cast<uint16_t>(readied_frame_flags(obj));
}

void Actor::note_weapon(int spot, bool noset) {
	if (spot == lhand && !noset) {
		if (Schedule* s = schedule_of(*this)) {
			s->set_weapon(false);
		}
	}
}

// Type and spot must both match: a type 21 object blocks 12 and 13 only when it went into spot 2.
void Actor::set_pair_blocks(int r, int a1, int a2, int spot) {
	if (r == two_handed_type && spot == lhand) {
		two_handed = true;
	} else if (r == pair19_type && spot == 4) {
		pair19_worn = true;
	} else if ((a1 == pair21_type || a2 == pair21_type) && spot == 2) {
		pair21_worn = true;
	} else if ((r == pair20_type || a1 == pair20_type || a2 == pair20_type) && spot == 10) {
		pair20_worn = true;
	}
}

// Readies into one given spot. If that is taken, the object is offered to the occupant, typically
// a bag, and force has no say in that. On an empty spot, force skips can_ready_in_spot. False
// means the object was not taken, and the caller still has to place it.
bool Actor::add_readied(Game_object* obj, int spot, bool dont_check, bool force, bool noset) {
	spot = pair_spot(spot);
	if (obj == nullptr || spot < 0 || spot >= num_spots) {
		return false;
	}
	if (Game_object* occupant = spots[static_cast<size_t>(spot)]) {
		return occupant->add(obj, dont_check, false, false);
	}
	const Shape_info& info = obj->get_info();
	const int r = info.get_ready_type();
	const int a1 = info.get_alt_ready1();
	const int a2 = info.get_alt_ready2();
	if (!force && !can_ready_in_spot(obj, spot)) {
		return false;
	}
	// Combining is off: the spot is about to store this pointer, so the object must not be merged
	// into another stack.
	if (!Container_game_object::add(obj, true, false)) {
		return false;
	}
	spots[static_cast<size_t>(spot)] = obj;
	set_pair_blocks(r, a1, a2, spot);
	if (!dont_check) {
		run_spot_usecode(spot, obj, readied_event);
	}
	if (info.is_light_source() && (spot == lhand || spot == rhand)) {
		light_count += info.get_object_light(obj->get_framenum());
	}
	or_gear_of(*obj);
	note_weapon(spot, noset);
	return true;
}

bool Actor::add_to_spot(Game_object* obj, int spot, bool dont_check, bool force, bool noset) {
	// The range is tested before pair codes are translated, so a code at or above num_spots is
	// refused here although add_readied would map it.
	if (spot < 0 || spot >= num_spots) {
		return false;
	}
	return add_readied(obj, spot, dont_check, force, noset);
}

// Readies the object in its best spot, or else looks for room in what is already readied. With
// dont_check false, a refusal by the bags ends the attempt; with true, the bags are asked again
// without their checks, and the actor's own contents are the last resort.
bool Actor::add(Game_object* obj, bool dont_check, bool combine, bool noset) {
	if (obj == nullptr) {
		return false;
	}
	const int found = find_best_spot(obj);
	if (found < 0) {
		// With dont_check true the sequence is: spots 1, 2, 3 and 8 with checks, the same four
		// without, then loose in the actor. This way a bag with room is preferred to one that is
		// overfilled.
		for (const bool check : {false, true}) {
			if (check && !dont_check) {
				return false;
			}
			for (const int bag : overflow_bags) {
				Game_object* holder = spots[static_cast<size_t>(bag)];
				if (holder != nullptr && holder->add(obj, check, combine, false)) {
					return true;
				}
			}
		}
		return Container_game_object::add(obj, true, combine);
	}
	if (!Container_game_object::add(obj, true, false)) {
		return false;
	}
	int spot = found;
	// find_best_spot may answer with a pair code. Each is turned into its real spot, and the flag
	// closing its partners is set: 19 becomes spot 4 with pair19_worn.
	switch (found) {
	case two_handed_type:
		two_handed = true;
		spot = lhand;
		break;
	case pair19_type:
		pair19_worn = true;
		spot = 4;
		break;
	case pair21_type:
		pair21_worn = true;
		spot = 2;
		break;
	case pair20_type:
		pair20_worn = true;
		spot = 10;
		break;
	default:
		break;
	}
	spots[static_cast<size_t>(spot)] = obj;
	note_weapon(spot, noset);
	if (!dont_check) {
		run_spot_usecode(spot, obj, readied_event);
	}
	const int light = obj->get_info().get_object_light(obj->get_framenum());
	if (light > 0 && (spot == lhand || spot == rhand)) {
		light_count += light;
	}
	or_gear_of(*obj);
	return true;
}

// Only party members accept drops. An object that went into a bag has no spot and gets no readied
// event.
bool Actor::accept_dropped(Game_object* dropped) {
	if (!get_flag(in_party)) {
		return false;
	}
	if (!add(dropped, false, true, false)) {
		return false;
	}
	// The drop itself counts as readying the object once more.
	if (const int spot = spot_of(dropped); spot >= 0) {
		run_spot_usecode(spot, dropped, readied_event);
	}
	return true;
}

// The spot is looked up first and the unready usecode runs while the object is still in place;
// only then do the container, the spot and the pair flags let go of it.
void Actor::remove(Game_object* obj) {
	const int spot = obj != nullptr ? spot_of(obj) : -1;
	const Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	// If the object's unready usecode is what is removing it, running that event again would
	// recurse, so it is skipped.
	const bool unreadying = usecode != nullptr && usecode->event_running_for(obj, unready_event);
	if (obj != nullptr && !get_flag(dead) && !unreadying) {
		const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
		const bool avatar_event =
		    game_type == SERPENT_ISLE && usecode != nullptr && avatar != nullptr && usecode->event_running_for(avatar, 7);
		if (!avatar_event) {
			run_spot_usecode(spot, obj, unready_event);
		}
	}
	Container_game_object::remove(obj);
	if (spot < 0) {
		return;
	}
	spots[static_cast<size_t>(spot)] = nullptr;
	// Emptying either side of a pair reopens it, so each test names the holding spot together with
	// its partners.
	if (spot == lhand || spot == rhand) {
		two_handed = false;
		if (spot == lhand) {
			if (Schedule* s = schedule_of(*this)) {
				s->set_weapon(true);
			}
		}
	}
	if (spot == 4 || spot == 7) {
		pair19_worn = false;
	}
	if (spot == 2 || spot == 12 || spot == 13) {
		pair21_worn = false;
	}
	if (spot == 10 || spot == 15) {
		pair20_worn = false;
	}
	// Must follow the clearing of the spot, because the recount reads the spots and would still
	// include the object.
	recount_light();
}

// A new shape can change light, immunities and powers, so all three are counted again.
int Actor::reshape_content(Game_object* obj, int shapenum) {
	const int change = Container_game_object::reshape_content(obj, shapenum);
	recount_light();
	return change;
}

// Rebuilds light, immunities and powers from the spots, replacing the running values kept while
// readying.
void Actor::recount_light() {
	int light = 0;
	uint8_t immunities = 0;
	uint16_t powers = 0;
	for (const int spot : light_spots) {
		const Game_object* obj = spots[static_cast<size_t>(spot)];
		if (obj == nullptr) {
			continue;
		}
		const Shape_info& info = obj->get_info();
		const int ready = info.get_ready_type();
		// A light source whose ready type is a hand or two-handed gives no light in spot 2, though
		// its immunities and powers still count there.
		if (info.is_light_source() && !(spot == 2 && (ready == lhand || ready == rhand || ready == two_handed_type))) {
			light += info.get_object_light(obj->get_framenum());
		}
		immunities |= static_cast<uint8_t>(info.get_armor_immune());
		powers |= static_cast<uint16_t>(readied_frame_flags(*obj));
	}
	light_count = light;
	gear_immunities = immunities;
	gear_powers = powers;
}

// Lowers the running sum without touching the spot; the floor of 0 keeps it from going negative if
// that light had not been counted.
void Actor::drop_light_of(const Game_object* obj) {
	if (obj != nullptr) {
		light_count = std::max(0, light_count - obj->get_info().get_object_light(obj->get_framenum()));
	}
}

int Actor::armor_points() const {
	int points = 0;
	for (const int spot : armour_spots) {
		if (const Game_object* obj = spots[static_cast<size_t>(spot)]) {
			points += obj->get_info().get_armor();
		}
	}
	return points;
}

// Without a weapon in lhand this reports 1 point, shape -1 and null. The weapon output receives
// whatever lhand holds, even if it is no weapon.
const Weapon_info* Actor::weapon_info(int& points, int& shape, Game_object** weapon) const {
	Game_object* obj = object_in_spot(lhand);
	if (weapon != nullptr) {
		*weapon = obj;
	}
	const Weapon_info* winf = obj != nullptr ? obj->get_info().get_weapon_info() : nullptr;
	points = winf != nullptr ? winf->damage : 1;
	shape = winf != nullptr ? obj->get_shapenum() : -1;
	return winf;
}

// A negative range asks for the weapon's own, or for the monster's reach when there is no weapon.
// For uses other than 0 and 3, the lower of strength and combat can extend it. Strength 18, combat
// 14, uses 2 and range 10 give 2 * 14 = 28; with strength and combat both 20, the 40 is cut to 31.
int Actor::get_attack_range(const Weapon_info* winf, int range) const {
	if (range < 0) {
		if (winf == nullptr) {
			return get_info().get_monster_info_or_default()->reach;
		}
		range = winf->range;
	}
	if (winf == nullptr || winf->uses == 0 || winf->uses == 3) {
		return range;
	}
	constexpr int longest_throw = 31;
	int reach = std::min(effective_property(strength), effective_property(combat));
	if (winf->uses == 2) {
		reach *= 2;
	}
	return std::min(std::max(reach, range), longest_throw);
}

int Actor::weight_limit() const {
	return 2 * effective_property(strength);
}

// Takes a weapon's shape number, not an object. A family of 0 or more means separate ammunition,
// looked for in the ammo spot first; a negative one means that objects of the weapon's own shape
// are what is counted. Without search, only readied objects are considered.
Game_object* Actor::find_ammo(int weapon, int needed, bool search) {
	const Weapon_info* winf = weapon >= 0 ? ShapeID(weapon, 0).get_info().get_weapon_info() : nullptr;
	if (winf == nullptr) {
		return nullptr;
	}
	const int family = winf->ammo;
	if (family >= 0) {
		Game_object* ammo = spots[ammo_spot];
		if (ammo != nullptr && is_ammo_of_family(ammo->get_shapenum(), family) && ammo->get_quantity() >= needed) {
			return ammo;
		}
		return search ? find_best_ammo(family, needed) : nullptr;
	}
	for (const int spot : thrown_weapon_spots) {
		Game_object* obj = spots[static_cast<size_t>(spot)];
		if (obj == nullptr || obj->get_shapenum() != weapon) {
			continue;
		}
		// Family -2 is counted by quality, and a class without quality always has enough; other
		// negative families are counted by quantity. With needed 3, a quality of 2 fails and 3
		// passes.
		const bool enough = family == -2 ? (!is_quality_class(obj->get_info().get_shape_class()) ||
		                                    obj->get_quality() >= needed)
		                                 : obj->get_quantity() >= needed;
		if (enough) {
			return obj;
		}
	}
	return search ? Container_game_object::find_ammo(weapon, needed, search) : nullptr;
}

Game_object* Actor::find_best_ammo(int family, int needed) {
	Game_object* best = nullptr;
	int best_value = start_value;
	for (Game_object* obj : collect_usable(*this)) {
		const Ammo_info* ainf = obj->get_info().get_ammo_info();
		if (ainf == nullptr || !is_ammo_of_family(obj->get_shapenum(), family)) {
			continue;
		}
		const int quantity = obj->get_quantity();
		if (quantity < needed) {
			continue;
		}
		int value = ainf->compute_base_value();
		// Small stacks are marked down so that a good but nearly spent one can lose to a plain
		// large one. With needed 1 and base value 12, a stack of 4 scores 4, one of 9 scores 6 and
		// one of 10 keeps 12. On a tie the first found stays.
		if (quantity < 5 * needed) {
			value /= 3;
		} else if (quantity < 10 * needed) {
			value /= 2;
		}
		if (value > best_value) {
			best_value = value;
			best = obj;
		}
	}
	return best;
}

void Actor::ready_ammo(Game_object* newammo) {
	Game_object* old = spots[ammo_spot];
	if (newammo == nullptr || newammo == old) {
		return;
	}
	Game_object_shared hold_new;
	Game_object_shared hold_old;
	// Both are taken out before either is added, so the new ammunition finds the spot empty and
	// goes in first; the old then goes wherever add finds room.
	take_out(newammo, hold_new);
	take_out(old, hold_old);
	add(newammo, true);
	if (old != nullptr) {
		add(old, true);
	}
}

// More than a query: if no ammunition is at hand but some is carried, it is readied here and the
// answer is true.
bool Actor::weapon_is_usable() {
	Game_object* weapon = spots[lhand];
	const Weapon_info* winf = weapon != nullptr ? weapon->get_info().get_weapon_info() : nullptr;
	if (winf == nullptr) {
		return false;
	}
	const int family = winf->ammo;
	if (family < 0) {
		// Only family -2 can be used up, and only in a class that carries quality; there it needs
		// a quality above 0.
		return family != -2 || !is_quality_class(weapon->get_info().get_shape_class()) || weapon->get_quality() > 0;
	}
	const int shape = weapon->get_shapenum();
	Game_object* found = nullptr;
	// Either a zero result or a found object counts as usable. A weapon with uses 3 does not get
	// the second, different check below.
	if (check_ammo(shape, family, winf->projectile, true, &found, true) == 0 || found != nullptr) {
		return true;
	}
	if (winf->uses != 3 &&
	    (check_ammo(shape, family, winf->projectile, false, &found, true) == 0 || found != nullptr)) {
		return true;
	}
	Game_object* ammo = find_best_ammo(family, 1);
	if (ammo == nullptr) {
		return false;
	}
	ready_ammo(ammo);
	return true;
}

// True only for a spellbook that no bag in spot 1 or 2 can take; other objects and null give
// false. A capacity of 0 or less means no limit. With capacity 20 and 15 used, a book of volume 5
// still fits and one of 6 does not.
bool Actor::cannot_stow_spellbook(const Game_object* obj) const {
	if (!is_spellbook(obj)) {
		return false;
	}
	for (const int spot : spellbook_bags) {
		const Game_object* held = spots[static_cast<size_t>(spot)];
		const Container_game_object* bag = held != nullptr ? held->to_container_const() : nullptr;
		if (bag == nullptr) {
			continue;
		}
		const int room = bag->capacity();
		if (room <= 0 || obj->get_volume() + bag->get_volume_used() <= room) {
			return false;
		}
	}
	return true;
}

// Fills rhand with the best armour piece carried. A party member's occupied rhand is left alone,
// and the result then says whether that object protects; others swap out an object that gives
// neither armour nor immunity.
bool Actor::equip_best_shield() {
	if (two_handed) {
		return false;
	}
	Game_object_shared old_holder;
	Game_object* old = spots[rhand];
	if (old != nullptr) {
		if (cannot_stow_spellbook(old)) {
			return false;
		}
		const Shape_info& info = old->get_info();
		const bool protects = info.get_armor() != 0 || info.get_armor_immune() != 0;
		if (get_flag(in_party)) {
			return protects;
		}
		if (protects) {
			return true;
		}
		// Removed before the candidates are collected, so the old object is not among them and the
		// hand is free for the new one.
		take_out(old, old_holder);
	}
	Game_object* best = nullptr;
	int best_value = start_value;
	for (Game_object* obj : collect_usable(*this)) {
		const Shape_info& info = obj->get_info();
		const int ready = info.get_ready_type();
		const Armor_info* armour = info.get_armor_info();
		if ((ready != 1 && ready != lhand) || armour == nullptr || obj == spots[lhand]) {
			continue;
		}
		if (const int value = armour->effective_value(); value > best_value) {
			best_value = value;
			best = obj;
		}
	}
	if (best == nullptr) {
		if (old != nullptr) {
			add(old, true);
		}
		return false;
	}
	Game_object_shared best_holder;
	take_out(best, best_holder);
	// The better piece goes in before the old object, which could otherwise claim the hand again.
	add(best, true);
	if (old != nullptr && old != best) {
		add(old, true);
	}
	return true;
}

// Keeps a usable weapon or a castable spellbook in lhand; failing that, it picks the best weapon
// carried. Each way out also tries for a shield, and the result tells whether lhand was settled
// with a weapon or book.
bool Actor::equip_best_weapon() {
	int points = 0;
	int shape = -1;
	if (weapon_info(points, shape) != nullptr && weapon_is_usable()) {
		equip_best_shield();
		return true;
	}
	if (Game_object* book = spots[lhand]; is_spellbook(book)) {
		const Spellbook_object* spellbook = book->to_spellbook_const();
		if (spellbook != nullptr && spellbook->get_bookmark() >= 0 &&
		    spellbook->can_cast(this, spellbook->get_bookmark())) {
			equip_best_shield();
			return true;
		}
	}
	Game_object* best = nullptr;
	Game_object* best_ammo = nullptr;
	int best_type = 0;
	int best_value = start_value;
	for (Game_object* obj : collect_usable(*this)) {
		const Shape_info& info = obj->get_info();
		const int ready = info.get_ready_type();
		const Weapon_info* winf = info.get_weapon_info();
		if ((ready != 1 && ready != lhand && ready != rhand && ready != two_handed_type) || winf == nullptr) {
			continue;
		}
		const int wshape = obj->get_shapenum();
		Game_object* ammo = nullptr;
		const int use = check_ammo(wshape, winf->ammo, winf->projectile, true, &ammo, true);
		// A weapon is passed over when it needs ammunition and none turns up. Unless its uses is
		// 3, it gets a second check with the other setting first.
		if (use != 0 && ammo == nullptr) {
			if (winf->uses == 3) {
				continue;
			}
			if (check_ammo(wshape, winf->ammo, winf->projectile, false, &ammo, true) != 0 && ammo == nullptr) {
				continue;
			}
		}
		// Reach counts as much as base value: base 8 with range 3 scores 11 and beats base 9 with
		// range 1.
		const int value = winf->compute_base_value() + get_attack_range(winf, -1);
		if (value > best_value) {
			best_value = value;
			best = obj;
			best_type = ready;
			// A weapon that is its own ammunition must not be readied a second time as ammo, so
			// nothing is remembered for it.
			best_ammo = ammo == obj ? nullptr : ammo;
		}
	}
	if (best == nullptr) {
		equip_best_shield();
		return false;
	}
	Game_object* old_weapon = spots[lhand] != best ? spots[lhand] : nullptr;
	Game_object* second = nullptr;
	Game_object_shared weapon_holder;
	Game_object_shared second_holder;
	if (best_type == two_handed_type) {
		second = spots[rhand] != best ? spots[rhand] : nullptr;
		// Tested before anything is taken out, so giving up here leaves both hands as they were.
		if (cannot_stow_spellbook(old_weapon) || cannot_stow_spellbook(second)) {
			equip_best_shield();
			return false;
		}
		take_out(second, second_holder);
	}
	take_out(old_weapon, weapon_holder);
	Game_object_shared best_holder;
	take_out(best, best_holder);
	if (best_type == rhand) {
		// add would put an rhand object into rhand, but weapon_info reads lhand, so the spot is
		// named outright.
		add_readied(best, lhand, false, false, false);
	} else {
		add(best, true);
	}
	if (best_type == two_handed_type) {
		// The two_handed flag makes this return at once while both hands are in use.
		equip_best_shield();
		if (old_weapon != nullptr) {
			put_back_or_drop(old_weapon);
		}
		if (second != nullptr) {
			put_back_or_drop(second);
		}
	} else if (cannot_stow_spellbook(old_weapon)) {
		// A spellbook with no room in the bags goes back before the shield search, so it can claim
		// the free hand; in the other case below the shield comes first, so the old weapon does
		// not take its place.
		put_back_or_drop(old_weapon);
		equip_best_shield();
	} else {
		equip_best_shield();
		if (old_weapon != nullptr) {
			put_back_or_drop(old_weapon);
		}
	}
	if (best_ammo != nullptr) {
		// Left until the hands are settled, since readying ammunition also moves objects through
		// add.
		ready_ammo(best_ammo);
	}
	return true;
}

// The caller must still hold a reference, as the object has no owner on entry. It may land in a
// spot, in a bag or loose in the actor; only the last is put on the ground, and a spellbook stays
// even then.
void Actor::put_back_or_drop(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	add(obj, true);
	if (is_spellbook(obj) || obj->get_owner() != this || spot_of(obj) >= 0) {
		return;
	}
	// Lies loose in the actor's own contents: it goes down beside the actor.
	const Tile_pos at = get_tile_pos();
	Tile_pos spot = World_chunk::find_free_spot(at, 1, obj->get_shapenum(), obj->get_framenum());
	// With no free tile within 1, the object goes down on the actor's own tile.
	if (spot.x < 0) {
		spot = at;
	}
	obj->move(spot.x, spot.y, spot.z, map_number());
	if (Audio* audio = Audio::get_ptr()) {
		constexpr int dropped_beside_sound = 74;
		audio->play_sound_effect(translate_sound_effect(dropped_beside_sound), 256);
	}
}

// Tries spot 2 and then spot 1 with force, so an occupied spot passes the object into what lies
// there. On false the object belongs to nobody but holder, and the caller must place it before
// holder goes out of scope. Null counts as done.
bool Actor::stow_in_carry_spots(Game_object* obj, Game_object_shared& holder) {
	if (obj == nullptr) {
		return true;
	}
	add_dirty_area();
	take_out(obj, holder);
	for (const int spot : stow_spots) {
		if (add_to_spot(obj, spot, true, true, false)) {
			return true;
		}
	}
	return false;
}

void Actor::stow_hand_items() {
	for (const int spot : {lhand, rhand}) {
		Game_object* obj = spots[static_cast<size_t>(spot)];
		if (obj == nullptr) {
			continue;
		}
		Game_object_shared holder;
		if (!stow_in_carry_spots(obj, holder)) {
			// If neither carry spot took the object, add finds it a place again, which may be the
			// hand it came from.
			add(obj, true);
		}
	}
}
