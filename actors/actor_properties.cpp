// The actor's properties and condition: limits and effective values, type
// flags, alignment, daily needs, body shape and polymorph, activation, the
// hit and casting marks, strikes and blood.
#include "actors/actor.h"
#include "actors/monster_actor.h"

#include "actors/clear_casting.h"
#include "actors/clear_hit.h"
#include "actors/npc_timers.h"
#include "app/pointer_cursor.h"
#include "files/random.h"
#include "files/utils.h"
#include "friend/companion_classes.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "schedules/combat_schedule.h"
#include "shapes/miscinf.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"

#include <algorithm>

namespace {
// Holds an actor's stored numbers to their limits and works out what they come to once flags, gear
// and charm are counted. The rules here read through property_value or effective_property and
// write through set_property_value, so caps, level gains and repaints stay together. Changes to
// type flags end in refresh_avatar_shape, because the sex bit picks the avatar's body. The
// polymorph, base shape and inventory code share saved_shape, where -1 means that no earlier shape
// is being kept. Bleeding, sleep, hunger and the hit and casting marks start timers that run on
// after the method has returned.
constexpr int actor_properties_creature_flag = 7; // actor_flags: speaks in cries, hostile in the hostile area
constexpr int no_food_flag = 1;  // actor_flags: never eats
constexpr int hunger_proof_power = 9;
constexpr int actor_properties_cold_proof_power = 8;
constexpr int stats_hidden_function = 1597;
constexpr int actor_properties_blood_shape = 912;

Game_window* actor_properties_window() {
	return Game_window::get_instance();
}

Timer_queue* timer_queue() {
	Game_window* gwin = actor_properties_window();
	return gwin != nullptr ? gwin->get_tqueue() : nullptr;
}

bool any_gump_open() {
	Game_window* gwin = actor_properties_window();
	const Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	return gumps != nullptr && gumps->gumps_open();
}

} // namespace

// Only numbers below sex_flag live in the array. Sex is read from a type flag bit, and
// missile_weapon is worked out afresh from the weapon in the left hand, so neither can disagree
// with its source. Any other number reads as 0.
int Actor::property_value(int n) const {
	if (n >= 0 && n < sex_flag) {
		return properties[static_cast<size_t>(n)];
	}
	if (n == sex_flag) {
		return get_type_flag(tf_sex) ? 1 : 0;
	}
	if (n == missile_weapon) {
		const Game_object* weapon = object_in_spot(lhand);
		const Weapon_info* winf = weapon != nullptr ? weapon->get_info().get_weapon_info() : nullptr;
		return winf != nullptr && winf->uses >= 2 ? 1 : 0;
	}
	return 0;
}

// Each level needs twice the experience of the one before: 100 gives floor_log2(2) = 1, 200 gives
// 2 and 400 gives 3, while 399 is still 399 / 50 = 7 and so level 2. The early return also keeps
// zero and negative values away from the logarithm.
int Actor::experience_level(int experience) {
	return experience < 100 ? 0 : floor_log2(static_cast<uint32_t>(experience / 50));
}

void Actor::set_property_value(int n, int value) {
	constexpr int most_combat = 30;
	constexpr int most_training = 255;
	constexpr int most_experience = 999999;
	constexpr int most_food = 31;
	int32_t unstored = 0;
	// A number without an array entry, such as sex_flag, binds to the local dummy, so the
	// reference never reaches outside the array.
	int32_t& slot = n >= 0 && n < sex_flag ? properties[static_cast<size_t>(n)] : unstored;
	switch (n) {
	case health: {
		const bool protected_member = party_index != -1 || npc_number == 0;
		// God mode turns away only losses, and only for party members and NPC 0; healing still
		// goes through.
		if (cheat.god_mode && protected_member && value < slot) {
			return;
		}
		if (value > slot) {
			clear_type_flag(tf_bleeding);
		}
		slot = value;
		break;
	}
	case combat:
		slot = std::min(value, most_combat);
		break;
	case magic: {
		const int old = slot;
		slot = std::min(value, most_combat);
		// Portraits are rebuilt only when a party member's magic crosses between zero and
		// something else, not at each change of its amount.
		if (get_flag(in_party) && slot != old && (old == 0 || slot == 0)) {
			Face_stats::rebuild_portraits();
		}
		break;
	}
	case training:
		if (value >= 0) {
			slot = std::min(value, most_training);
		}
		break;
	case exp: {
		// Levels are compared before and after the cap. Going from 150 to 450 experience moves
		// from level 1 to level 3 and earns 6 training points. Lowering experience takes no
		// training back.
		const int old_level = experience_level(slot);
		slot = std::min(value, most_experience);
		const int new_level = experience_level(slot);
		if (new_level > old_level) {
			properties[training] += std::min(3 * (new_level - old_level), most_training);
		}
		break;
	}
	case food_level:
		slot = std::clamp(value, 0, most_food);
		break;
	case sex_flag:
		if (value != 0) {
			set_type_flag(tf_sex);
		} else {
			clear_type_flag(tf_sex);
		}
		break;
	case strength:
	case dexterity:
	case intelligence:
	case mana:
		slot = value;
		break;
	default:
		// An unknown number, and missile_weapon with it, changes nothing, so the repaint below is
		// skipped too.
		return;
	}
	if (any_gump_open()) {
		actor_properties_window()->set_all_dirty();
	}
}

// The order of the steps decides the result. A helpless actor leaves early with dexterity 0 or
// combat 1, then charm, boost and curse are applied, and the companion bonus comes last so that a
// boost does not double it. A stored strength of 20, boosted and cursed, gives 20 + 15 - 3 = 32
// before that bonus.
int Actor::effective_property(int n) const {
	int v = property_value(n);
	if (n == dexterity || n == combat) {
		if (get_flag(paralyzed) || get_flag(asleep) || property_value(health) <= 0) {
			return n == dexterity ? 0 : 1;
		}
	}
	if (n == dexterity || n == intelligence || n == combat) {
		if (get_flag(dead)) {
			return n == dexterity ? 0 : 1;
		}
		// Sleep matters here only for intelligence, since a sleeper's dexterity and combat have
		// already returned above.
		if (get_flag(charmed) || get_flag(asleep)) {
			v--;
		}
	}
	if (n == strength || n == dexterity || n == intelligence || n == combat) {
		if (get_flag(boosted)) {
			v += std::min(v, 15);
		}
		if (get_flag(cursed)) {
			v -= 3;
		}
	}
	if (n == strength || n == dexterity || n == combat) {
		v += companion_class_bonus(this, n);
	}
	return v;
}

// Only bits 0 to 15 exist; another number leaves the word as it is. Setting the bleeding bit also
// starts its timer, so code that writes type_flags directly would leave an actor marked as
// bleeding with no timer started.
void Actor::set_type_flag(int flag) {
	if (flag >= 0 && flag < 16) {
		type_flags |= uint32_t{1} << flag;
		if (flag == tf_bleeding) {
			get_timers().start_bleeding();
		}
	}
	refresh_avatar_shape();
}

void Actor::clear_type_flag(int flag) {
	if (flag >= 0 && flag < 16) {
		type_flags &= ~(uint32_t{1} << flag);
	}
	refresh_avatar_shape();
}

// Replaces the whole word and drops everything above bit 15. The bleeding timer is started
// whenever the new word has that bit, even if the old word had it as well.
void Actor::set_type_flags(uint32_t word) {
	type_flags = word & 0xffff;
	if (get_type_flag(tf_bleeding)) {
		get_timers().start_bleeding();
	}
	refresh_avatar_shape();
}

bool Actor::is_able_to_act() const {
	return !get_flag(paralyzed) && !get_flag(asleep) && !get_flag(dead) && property_value(health) > 0;
}

// Control is refused only under hard charm, and then to an actor whose effective alignment is not
// friendly.
bool Actor::is_controllable() const {
	const Game_window* gwin = actor_properties_window();
	return gwin == nullptr || !gwin->charm_is_hard() || effective_alignment() == friendly;
}

bool Actor::in_si_hostile_area() const {
	if (game_type != SERPENT_ISLE) {
		return false;
	}
	constexpr int left = 576;
	constexpr int top = 1200;
	constexpr int width = 256;
	constexpr int height = 336;
	const Tile_pos at = get_tile_pos();
	// The double modulo gives the distance eastwards from the left edge, counted round the world
	// and never negative. One comparison then tests both edges: x = 600 gives 24 and is inside,
	// while x = 500 wraps to a large number and is outside.
	const int dx = ((at.x - left) % c_num_tiles + c_num_tiles) % c_num_tiles;
	const int dy = ((at.y - top) % c_num_tiles + c_num_tiles) % c_num_tiles;
	return dx < width && dy < height;
}

int Actor::effective_alignment() const {
	const Game_window* gwin = actor_properties_window();
	const bool is_avatar = gwin != nullptr && gwin->get_main_actor() == this;
	// Charm is settled before the hostile area is looked at. A charmed actor answers with
	// saved_alignment, except the avatar while charm is not hard, who keeps the plain alignment.
	if (get_flag(charmed)) {
		const bool hard = gwin != nullptr && gwin->charm_is_hard();
		return is_avatar && !hard ? alignment : saved_alignment;
	}
	if (!is_avatar && party_index < 0 && get_info().has_actor_flag(actor_properties_creature_flag) && gwin != nullptr &&
	    gwin->get_dungeon_level() == 0 && in_si_hostile_area()) {
		return hostile;
	}
	return alignment;
}

// Numbered NPCs are judged by alignment, and an unknown one counts as a foe. Others are foes only
// as monsters with a creature number; the is_monster test has to come first because the cast
// relies on it.
bool Actor::is_foe() const {
	if (npc_number > 0) {
		const int align = effective_alignment();
		return align == hostile || align == unknown_align;
	}
	return is_monster() && static_cast<const Monster_actor*>(this)->get_creature_number() != 0;
}

bool Actor::under_script_control() const {
	if (get_flag(si_dont_move) || get_flag(bg_dont_move)) {
		return true;
	}
	for (const Usecode_script* script = Usecode_script::find_for_object(this); script != nullptr;
	     script = Usecode_script::find_for_object(this, script)) {
		// A script marked no-halt does not hold the actor, so the search goes on until one without
		// that mark turns up.
		if (!script->is_no_halt()) {
			return true;
		}
	}
	return false;
}

// A roll of 0 misses and 29 hits whatever the numbers are. Between them the sum must pass 13: with
// attack and defence both 10, rolls from 14 upwards hit.
bool Actor::roll_to_hit(int attack, int defence) {
	const int r = Random::below(30);
	// In 64 bits: the sum of a mod's extreme values must not wrap.
	return r != 0 && (int64_t{attack} + r - defence > 13 || r == 29);
}

void Actor::consume_food() {
	if (get_info().has_actor_flag(no_food_flag) || (gear_powers & (1u << hunger_proof_power)) != 0 ||
	    (cheat.enabled && cheat.feeding_mode == 2)) {
		return;
	}
	// The local value may fall below zero while the stored one stops at 0. The tests further down
	// use the local value, which makes no difference to them because both are then below the
	// hunger limit.
	const int fed = property_value(food_level) - Random::below(4);
	set_property_value(food_level, fed);
	// A helpless actor still uses up food but neither complains nor eats, and no hunger timer is
	// started.
	if (get_flag(paralyzed) || get_flag(asleep) || get_flag(dead)) {
		return;
	}
	constexpr int hungry_at = 9;
	if (cheat.enabled && cheat.feeding_mode == 1) {
		if (fed > hungry_at) {
			return;
		}
		Game_window* gwin = actor_properties_window();
		Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
		while (gwin != nullptr) {
			const int before = property_value(food_level);
			Click_overrides saved;
			if (usecode != nullptr) {
				// While the item is used, the click override names this actor as the one clicked.
				// The earlier overrides are put back straight after the attempts, before the
				// result is looked at, so every way out of the loop leaves them restored.
				saved = usecode->take_click_overrides();
				usecode->set_click_object_override(this);
			}
			bool used = gwin->activate_party_item(377);
			if (!used && game_type == SERPENT_ISLE) {
				used = gwin->activate_party_item(404);
			}
			if (!used) {
				used = gwin->activate_party_item(616);
			}
			if (usecode != nullptr) {
				usecode->restore_click_overrides(saved);
			}
			if (Pointer_cursor* cursor = Pointer_cursor::current()) {
				cursor->set_speed_cursor();
			}
			if (!used) {
				if (Actor* avatar = gwin->get_main_actor()) {
					avatar->say_message(400);
				}
				break;
			}
			const int after = property_value(food_level);
			if (after > hungry_at) {
				return;
			}
			// An item that fed nobody would be used again and again: the
			// actor stays hungry instead.
			if (after <= before) {
				break;
			}
		}
	} else if (fed > hungry_at) {
		return;
	}
	hunger_complaint();
	get_timers().start_hunger();
}

// The hungrier the actor, the likelier it speaks: one chance in two at 5 or more, two in three
// from 1 to 4, three in four at 0. Each band has its own three messages.
void Actor::hunger_complaint() {
	const int food = property_value(food_level);
	if (food > 0 && food < 5) {
		if (Random::below(3) != 0) {
			say_random_message(122, 124);
		}
	} else if (food >= 5) {
		if (Random::below(2) == 0) {
			say_random_message(119, 121);
		}
	} else if (Random::below(4) != 0) {
		say_random_message(125, 127);
	}
}

void Actor::regenerate(bool also_mana) {
	clear_type_flag(tf_bleeding);
	int h = property_value(health);
	const bool member = get_flag(in_party);
	const bool hungry = member && property_value(food_level) <= 9 && !get_info().has_actor_flag(no_food_flag);
	const bool cold = member && temperature > 49 && (gear_powers & (1u << actor_properties_cold_proof_power)) == 0;
	// Hunger and cold hold back party members only. A hungry member whose health is zero or less
	// still gains a point, since hunger blocks healing only above zero.
	if (!get_flag(dead) && !get_flag(poisoned) && !(hungry && h > 0) && !cold) {
		const int s = property_value(strength);
		if (s > std::max(h, 0)) {
			// Sleep heals faster: strength 18 adds 1 plus a roll whose upper bound is 18 / 3 - 1 =
			// 5. Below strength 3 that bound would be negative, so such an actor takes the single
			// point instead.
			if (schedule_type == sleep_schedule && !hungry && s >= 3) {
				h += 1 + Random::between(0, s / 3 - 1);
			} else {
				h += 1;
			}
			set_property_value(health, std::min(h, s));
		}
	}
	clear_type_flag(tf_bleeding);
	if (also_mana) {
		clear_flag(31);
		int m = property_value(mana);
		const int x = property_value(magic);
		if (x > std::max(m, 0)) {
			m += x <= 2 ? 1 : 1 + Random::between(0, x / 3 - 1);
			set_property_value(mana, std::min(m, x));
		}
	}
}

void Actor::fall_asleep() {
	// Lying down leaves an actor that already sleeps alone: it goes first.
	assign_action(nullptr);
	lie_down(false);
	put_flag_bit(asleep, true);
	get_timers().start_sleep();
}

void Actor::set_temperature(int value) {
	temperature = static_cast<uint8_t>(std::clamp(value, 0, 63));
}

int Actor::total_warmth() const {
	static constexpr std::array<int, 6> warmth_spots{0, 15, 6, 9, 16, 5};
	// Warmth starts at -75 and clothing in six spots adds to it, so an actor with nothing there
	// stays at -75. The frame is passed along because one shape can give different warmth in
	// different frames.
	int warmth = -75;
	for (const int spot : warmth_spots) {
		if (const Game_object* obj = object_in_spot(spot)) {
			warmth += obj->get_info().get_object_warmth(obj->get_framenum());
		}
	}
	return warmth;
}

// Acts only for NPC 0 with a skin colour set. A polymorphed avatar keeps its borrowed shape unless
// it is naked, so type flag changes do not undo a polymorph.
void Actor::refresh_avatar_shape() {
	if (npc_number != 0 || skin_color < 0) {
		return;
	}
	if (get_flag(polymorph) && !get_flag(naked)) {
		return;
	}
	const bool female = get_type_flag(tf_sex);
	const Shape_library* library = Shape_library::get_instance();
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	const Skin_data* skin = Misc_shape_tables::get_skin_info(skin_color, female, sishapes);
	const Default_avatar_shape* fallback = Misc_shape_tables::get_default_shape_entry(female);
	int body = fallback != nullptr ? fallback->shape : get_shapenum();
	if (skin != nullptr) {
		const int shape = get_flag(naked) ? skin->naked_shape : skin->shape_num;
		// An imported skin is used only when the multiracial shapes are there, or when no default
		// shape exists to fall back on.
		if (sishapes || !IsSkinImported(shape) || fallback == nullptr) {
			body = shape;
		}
	}
	set_file(shape_file_shapes);
	set_shape(body);
}

void Actor::polymorph_to(int shapenum) {
	// The default avatar shapes stand for the avatar's present look, so they are first turned into
	// its real skin or naked shape. For the avatar itself saved_shape gets the same number, which
	// makes the next comparison succeed and ends the polymorph.
	if (shapenum == Misc_shape_tables::default_avatar_shape() ||
	    shapenum == Misc_shape_tables::default_alt_avatar_shape()) {
		const Game_window* gwin = actor_properties_window();
		Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
		if (avatar == nullptr) {
			return;
		}
		if (const Skin_data* skin = avatar->get_skin_info()) {
			shapenum = avatar->get_flag(naked) ? skin->naked_shape : skin->shape_num;
		}
		if (avatar == this) {
			saved_shape = static_cast<int16_t>(shapenum);
		}
	}
	set_file(shape_file_shapes);
	if (shapenum == saved_shape) {
		set_shape(saved_shape);
		saved_shape = -1;
		clear_flag(polymorph);
		return;
	}
	// Only the first change records the old shape. A second polymorph on top of it leaves the
	// record alone, so the actor can still return to its first form.
	if (saved_shape == -1) {
		saved_shape = static_cast<int16_t>(get_shapenum());
	}
	// Only bits 4 and 5 of the frame survive; the pose in the low four bits returns to 0, so frame
	// 0x1d becomes 0x10.
	set_shape(shapenum, get_framenum() & 0x30);
	set_flag(polymorph);
}

void Actor::set_polymorph_default() {
	if (!get_flag(polymorph)) {
		return;
	}
	constexpr int si_polymorphed_npc = 28;
	if (game_type == SERPENT_ISLE && npc_number != 0 && npc_number != si_polymorphed_npc) {
		return;
	}
	refresh_avatar_shape();
	saved_shape = static_cast<int16_t>(get_shapenum());
	if (npc_number == si_polymorphed_npc) {
		polymorph_to(Misc_shape_tables::default_avatar_shape());
	} else {
		polymorph_to(get_flag(petra) ? 658 : 530);
	}
}

// For the avatar this is the default shape of its sex, whatever skin or polymorph it wears. Others
// give the shape kept from before a polymorph, or their present one.
int Actor::base_shape() const {
	if (npc_number != 0) {
		return saved_shape != -1 ? saved_shape : get_shapenum();
	}
	return get_type_flag(tf_sex) ? Misc_shape_tables::default_alt_avatar_shape()
	                             : Misc_shape_tables::default_avatar_shape();
}

int Actor::inventory_gump_shape() const {
	const Shape_library* library = Shape_library::get_instance();
	if (library != nullptr && library->are_paperdolls_available() && library->are_paperdolls_enabled()) {
		return 123;
	}
	// The search runs from the present shape to the saved one, the base shape and the avatar's
	// default, and the first that has a gump wins. A polymorphed actor whose new shape has none
	// thus still opens the gump of its old form.
	const auto gump_of = [](int shapenum) { return ShapeID(shapenum, 0).get_info().get_gump_shape(); };
	if (const int gump = get_info().get_gump_shape(); gump >= 0) {
		return gump;
	}
	if (const int gump = gump_of(saved_shape != -1 ? saved_shape : get_shapenum()); gump >= 0) {
		return gump;
	}
	if (const int gump = gump_of(base_shape()); gump >= 0) {
		return gump;
	}
	const int avatar_shape = get_type_flag(tf_sex) ? Misc_shape_tables::default_alt_avatar_shape()
	                                               : Misc_shape_tables::default_avatar_shape();
	if (const int gump = gump_of(avatar_shape); gump >= 0) {
		return gump;
	}
	return 65;
}

void Actor::show_inventory() {
	Game_window* gwin = actor_properties_window();
	if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
		gumps->add_object_gump(this, inventory_gump_shape(), true);
	}
}

void Actor::activate(int event) {
	// The qualified call runs the base class's version even where the actor overrides it; the
	// plain call below then runs the actor's own.
	if (event == 2 && Game_object::edit_in_studio()) {
		return;
	}
	if (edit_in_studio()) {
		return;
	}
	Game_window* gwin = actor_properties_window();
	if (npc_number == 0) {
		show_inventory();
		return;
	}
	if (party_index >= 0) {
		const bool hard = gwin != nullptr && gwin->charm_is_hard();
		if (hard && effective_alignment() != friendly && !cheat.pick_pocket && event == 1) {
			return;
		}
		if (any_gump_open() || (gwin != nullptr && gwin->in_combat())) {
			show_inventory();
			return;
		}
	}
	if (cheat.pick_pocket && event == 1) {
		show_inventory();
		return;
	}
	constexpr int lying_frame = 13;
	// The sleep schedule alone is not enough: the actor must also be in the lying frame, so one
	// still on its way to bed answers. Outsiders in the combat schedule do not.
	if ((schedule_type == sleep_schedule && (get_framenum() & 0xf) == lying_frame) || get_flag(asleep) ||
	    (schedule_type == combat_schedule && party_index < 0)) {
		return;
	}
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (usecode == nullptr) {
		return;
	}
	// gwin needs no test from here on, because usecode could only have come from it.
	if (gwin->stats_hidden()) {
		usecode->run_function(stats_hidden_function, this, event);
		return;
	}
	if (usecode_function != -1 && party_index < 0 && gwin->time_stop_remaining() > 0) {
		return;
	}
	usecode->run_function(get_usecode_id(), this, event);
}

bool Actor::has_creature_cries() const {
	return get_info().has_actor_flag(actor_properties_creature_flag);
}

bool Actor::sees_invisible() const {
	return (get_info().get_monster_info_or_default()->flags & 0x80) != 0;
}

bool Actor::can_talk() const {
	const Monster_info* minf = get_info().get_monster_info();
	return minf == nullptr || !minf->cannot_talk;
}

bool Actor::is_intelligent() const {
	return get_info().get_monster_info_or_default()->intelligence > 5;
}

int Actor::immunity_to(int damage_type) const {
	if (damage_type < 0 || damage_type > 7) {
		return 0;
	}
	return (gear_immunities & (1u << damage_type)) != 0 ? 1 : 0;
}

// The mark is set and painted at once, and a queued Clear_hit follows 200 later by the queue's
// clock. The actor's address is the owner key of the entry.
void Actor::flash_hit() {
	hit = true;
	add_dirty_area();
	if (Timer_queue* queue = timer_queue()) {
		queue->add_owned(queue_now() + 200, std::make_shared<Clear_hit>(*this),
		                  reinterpret_cast<uintptr_t>(this));
	}
}

void Actor::start_casting_timer(int n) {
	if (Timer_queue* queue = timer_queue()) {
		// A negative count is taken as zero. The widening comes before the doubling, so a large
		// count cannot overflow an int.
		queue->add_owned(queue_now() + static_cast<uint64_t>(std::max(n, 0)) * 2, std::make_shared<Clear_casting>(*this),
		                  reinterpret_cast<uintptr_t>(this));
	}
}

bool Actor::strike_stored_target() {
	return Combat_schedule::strike_target(this, get_strike_target(), strike_tile, strike_weapon);
}

void Actor::bleed() {
	make_splat(this, 0, 3, get_tile_pos());
}

// Grows a stain already near the object by one frame, or else lays a new one on the given tile. A
// stain at its last frame also ends the search, so blood in one place does not pile up.
void make_splat(Game_object* obj, int first, int last, const Tile_pos& tile) {
	constexpr int mirror_bit = 32;
	Game_object_vector found;
	Game_object::search_nearby_at(found, obj->get_tile_pos(), actor_properties_blood_shape, 0, 128);
	for (Game_object* stain : found) {
		// The remainder strips the mirror bit before the range test: frame 33 counts as 1 and
		// becomes 2 or, mirrored, 34.
		const int frame = stain->get_framenum() % 32;
		if (frame < first || frame > last) {
			continue;
		}
		if (frame < last) {
			stain->change_frame((frame + 1) | (Random::below(2) != 0 ? mirror_bit : 0));
		}
		return;
	}
	const int frame = first + (first == last ? 0 : Random::below(2));
	Game_object_shared stain = make_movable_object(actor_properties_blood_shape, frame | (Random::below(2) != 0 ? mirror_bit : 0));
	if (!stain) {
		return;
	}
	stain->set_flag(Ireg_game_object::is_temporary);
	stain->move(tile.x, tile.y, tile.z);
}
