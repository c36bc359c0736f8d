// The intrinsics of single NPCs and of the party: identity and names,
// properties, alignment and temperature, spells, death and revival, clones,
// the member lists and the party's belongings, and who is near.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/monster_actor.h"
#include "actors/party_roster.h"
#include "friend/purchase_changes.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/spellbook_object.h"
#include "schedules/clear_targets.h"
#include "schedules/schedule.h"
#include "shapes/message_table.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>

namespace {
// Serves both as get_npc_number's answer for the Avatar and as the thing find_nearby_avatar looks
// for.
constexpr int npcs_avatar_number = -356;
// Also a marker: get_npc_name compares against it to drop list entries that have no object.
constexpr const char* no_name = "??name??";
// The female flag of the type flags and the property that sets it.
constexpr int female_type_flag = 9;
// set_npc_prop assigns this property outright, while it adds to the others.
constexpr int female_property = 10;
constexpr int experience_property = 8;
// The one property that objects other than actors have in get_npc_prop and set_npc_prop.
constexpr int durability_property = 3;
// Spot 10 holding the Fellowship medallion.
constexpr int medallion_spot = 10;
constexpr int medallion_shape = 955;
constexpr int medallion_frame = 1;
// A roof lift of 30 or less: something covers the Avatar.
constexpr int npcs_open_sky_lift = 30;
constexpr int cannot_use_message = 4166;
constexpr int follow_avatar_schedule = 31;
constexpr int npcs_wait_schedule = 15;
constexpr int combat_schedule = 0;
constexpr int released_id = 31;
constexpr int attack_mode_7 = 7;
constexpr int nearest_attack_mode = 0;
constexpr int body_reach = 49;
// Compared with <, so 39 is the farthest whole distance that counts. body_reach is compared with
// <= and includes 49 itself.
constexpr int nearby2_reach = 40;
constexpr int avatar_search_distance = 192;
// The Black Gate shop functions whose party list is the guest buyer alone.
constexpr int bg_shop_fun_a = 0x90D;
constexpr int bg_shop_fun_b = 0x921;
constexpr int revive_delay_ms = 1;

// A text, object, array or unset value counts as 0, so a wrongly typed argument acts as property
// 0, spell 0 or a change of 0 rather than as an error.
int npcs_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// A null object becomes a value holding an empty object pointer, which differs from both the int 0
// and an unset value. shared_from_this requires that the object is already owned by a shared
// pointer.
Uc_value npcs_object_value(Game_object* obj) {
	return obj != nullptr ? Uc_value(obj->shared_from_this()) : Uc_value(Game_object_shared());
}

Game_window* npcs_window() {
	return Game_window::get_instance();
}

Actor* avatar() {
	Game_window* gwin = npcs_window();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

std::string name_of(Game_object* obj) {
	if (obj == nullptr) {
		return no_name;
	}
	if (Actor* actor = obj->to_actor()) {
		return actor->display_name();
	}
	return obj->get_name();
}

// A named attribute's name when the value gives a text; null for a number.
const std::string* attribute_name(const Uc_value& v) {
	return v.text_or_null();
}

Spellbook_object* spellbook_of(Game_object* obj) {
	return obj != nullptr ? obj->to_spellbook() : nullptr;
}

// Valid numbers run from 0 to num_spells - 1.
bool valid_spell(int n) {
	return n >= 0 && n < Spellbook_object::num_spells;
}

// Tests a tile against the visible part of the world, and is false when there is no window.
bool tile_in_view(const Tile_pos& t) {
	Game_window* gwin = npcs_window();
	if (gwin == nullptr) {
		return false;
	}
	// Rounded up, so a tile that is only partly visible at the right or bottom edge counts as in
	// view: a width of three and a half tiles gives 4.
	const int w = (gwin->get_game_width() + c_tilesize - 1) / c_tilesize;
	const int h = (gwin->get_game_height() + c_tilesize - 1) / c_tilesize;
	// Wrapping makes one upper bound enough. A tile just left of the view gives -1, which wraps to
	// the far end of the world's range and fails dx < w, while a view lying across the world's
	// seam still gets small offsets.
	const int dx = wrap_tile(t.x - gwin->get_scrolltx());
	const int dy = wrap_tile(t.y - gwin->get_scrollty());
	return dx < w && dy < h;
}
} // namespace

// An array is converted element by element and keeps its length: an element that names no object
// becomes an empty object value, so positions still match the input.
Uc_value Usecode_internal::get_npc_object(Uc_value* parms, int) {
	const Uc_value& v = parms[0];
	if (v.is_array()) {
		std::vector<Uc_value> list;
		list.reserve(static_cast<size_t>(v.count()));
		for (const Uc_value& e : v.get_elements()) {
			list.push_back(npcs_object_value(value_to_object(e)));
		}
		return Uc_value::make_array(std::move(list));
	}
	return npcs_object_value(value_to_object(v));
}

Uc_value Usecode_internal::get_avatar_ref(Uc_value*, int) {
	return npcs_object_value(avatar());
}

Uc_value Usecode_internal::is_npc(Uc_value* parms, int) {
	return Uc_value(as_actor_or_null(value_to_object(parms[0])) != nullptr ? 1 : 0);
}

// NPC numbers are negative in scripts: NPC 12 is reported as -12, and the Avatar as -356 whatever
// its own number. 0 means the value is not an NPC.
Uc_value Usecode_internal::get_npc_number(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	if (actor == nullptr) {
		return Uc_value(0);
	}
	return Uc_value(actor == avatar() ? npcs_avatar_number : -actor->get_npc_num());
}

Uc_value Usecode_internal::get_npc_name(Uc_value* parms, int) {
	const Uc_value& v = parms[0];
	// An empty array does not take this branch; it is resolved like a single value below.
	if (v.is_array() && v.count() > 0) {
		std::vector<Uc_value> names;
		for (const Uc_value& e : v.get_elements()) {
			std::string name = name_of(value_to_object(e));
			// Entries without an object are left out, so the list of names can be shorter than the
			// list given and its positions need not match.
			if (name != no_name) {
				names.emplace_back(std::move(name));
			}
		}
		return Uc_value::make_array(std::move(names));
	}
	return Uc_value(name_of(value_to_object(v)));
}

Uc_value Usecode_internal::set_npc_name(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	const std::string* name = parms[1].text_or_null();
	// A number or an object gives no text, and the NPC keeps its name.
	if (actor != nullptr && name != nullptr) {
		actor->assign_name(*name);
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_npc_id(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(actor != nullptr ? actor->get_npc_id() : 0);
}

Uc_value Usecode_internal::set_npc_id(Uc_value* parms, int) {
	if (Actor* actor = as_actor_or_null(value_to_object(parms[0]))) {
		// Only the low byte is stored: 257 becomes 1 and -1 becomes 255.
		actor->set_npc_id(npcs_int_of(parms[1]) & 0xff);
	}
	return Uc_value();
}

Uc_value Usecode_internal::is_pc_female(Uc_value*, int) {
	Actor* a = avatar();
	return Uc_value(a != nullptr && a->get_type_flag(female_type_flag) ? 1 : 0);
}

Uc_value Usecode_internal::get_skin_colour(Uc_value*, int) {
	Actor* a = avatar();
	return Uc_value(a != nullptr ? static_cast<int>(a->get_skin_color()) : 0);
}

Uc_value Usecode_internal::wearing_fellowship(Uc_value*, int) {
	Actor* a = avatar();
	const Game_object* worn = a != nullptr ? a->object_in_spot(medallion_spot) : nullptr;
	const bool yes =
	    worn != nullptr && worn->get_shapenum() == medallion_shape && worn->get_framenum() == medallion_frame;
	return Uc_value(yes ? 1 : 0);
}

Uc_value Usecode_internal::is_pc_inside(Uc_value*, int) {
	Game_window* gwin = npcs_window();
	return Uc_value(gwin != nullptr && gwin->get_roof_lift() <= npcs_open_sky_lift ? 1 : 0);
}

Uc_value Usecode_internal::is_dead(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(actor != nullptr && actor->get_flag(Ireg_game_object::dead) ? 1 : 0);
}

// A text in the second argument selects a named attribute and anything else a numbered property.
// An object that is not an actor answers only to the int 3, its durability; every other request on
// it gives 0.
Uc_value Usecode_internal::get_npc_prop(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (Actor* actor = as_actor_or_null(obj)) {
		if (const std::string* name = attribute_name(parms[1])) {
			return Uc_value(actor->named_attribute(*name));
		}
		return Uc_value(actor->property_value(npcs_int_of(parms[1])));
	}
	if (obj != nullptr && parms[1].is_int() && parms[1].to_int() == durability_property) {
		return Uc_value(obj->get_durability());
	}
	return Uc_value(0);
}

// The third argument is an amount to add, not the new value, except for the female property. The
// answer is 1 when the request was recognised, even if it changed nothing, and 0 when there is no
// actor and it is not a durability change.
Uc_value Usecode_internal::set_npc_prop(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Actor* actor = as_actor_or_null(obj);
	if (actor == nullptr) {
		if (obj != nullptr && parms[1].is_int() && parms[1].to_int() == durability_property) {
			obj->set_durability(obj->get_durability() + npcs_int_of(parms[2]));
			return Uc_value(1);
		}
		return Uc_value(0);
	}
	// Named attributes are finished here, so they skip the experience rule, the guest's queue and
	// the clamping below.
	if (const std::string* name = attribute_name(parms[1])) {
		actor->set_named_attribute(*name, actor->named_attribute(*name) + npcs_int_of(parms[2]));
		return Uc_value(1);
	}
	const int prop = npcs_int_of(parms[1]);
	int delta = npcs_int_of(parms[2]);
	if (prop == experience_property) {
		// Halved as a 16-bit unsigned number; below its range, no change.
		if (delta < -32768) {
			return Uc_value(1);
		}
		// A gain of 10 becomes 5. A loss of 10 is read as 65526 and becomes 32763: the shift gives
		// -5, and the mask keeps its low 15 bits. So a negative amount reaches the code below as a
		// positive one.
		delta = delta >= 0 ? delta >> 1 : (delta >> 1) & 0x7fff;
	}
	// For the guest buyer the change is queued as well as applied here. It must come after the
	// halving, so that the queue carries the same amount that is applied.
	if (guest_purchase_actor != nullptr && guest_purchase_actor == actor) {
		queue_npc_prop_change(prop, delta);
	}
	if (prop == female_property) {
		actor->set_property_value(prop, delta);
	} else {
		// A mod's extreme change stops at the ends of an int.
		const int64_t sum = int64_t{actor->property_value(prop)} + delta;
		actor->set_property_value(prop, static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(),
		                                                                   std::numeric_limits<int>::max())));
	}
	return Uc_value(1);
}

Uc_value Usecode_internal::get_alignment(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(actor != nullptr ? actor->effective_alignment() : 0);
}

Uc_value Usecode_internal::set_alignment(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	if (actor == nullptr) {
		return Uc_value();
	}
	// Read before the assignment below, since the comparison needs the alignment the actor had
	// until now.
	const int old = actor->effective_alignment();
	const int value = npcs_int_of(parms[1]);
	actor->assign_alignment(value);
	// Assigning the alignment the actor already has in effect leaves the targets alone. A real
	// change drops them, because they were chosen under the old alignment.
	if (value != old) {
		clear_targets_on(actor);
		actor->set_attack_target(nullptr, false);
	}
	// Done whether or not the alignment changed: an actor in mode 7 always leaves this call in
	// mode 0.
	if (actor->get_attack_mode() == attack_mode_7) {
		actor->set_attack_mode(nearest_attack_mode, false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_temperature(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(actor != nullptr ? actor->get_temperature() : 0);
}

Uc_value Usecode_internal::set_temperature(Uc_value* parms, int) {
	if (Actor* actor = as_actor_or_null(value_to_object(parms[0]))) {
		actor->set_temperature(npcs_int_of(parms[1]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_temperature_zone(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	if (actor == nullptr) {
		return Uc_value(0);
	}
	const int t = actor->get_temperature();
	// Each bound belongs to the warmer zone: 14 is zone 1, 15 is zone 2, 25 is zone 3, 40 is zone
	// 4, and 50 or more is zone 5. Negative temperatures fall in zone 1, so 0 is left to mean "not
	// an NPC".
	const int zone = t < 15 ? 1 : t < 25 ? 2 : t < 40 ? 3 : t < 50 ? 4 : 5;
	return Uc_value(zone);
}

Uc_value Usecode_internal::get_npc_warmth(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	// The fallback for something that is not an NPC is -75 here, not the 0 used by the temperature
	// intrinsics.
	return Uc_value(actor != nullptr ? actor->total_warmth() : -75);
}

Uc_value Usecode_internal::set_polymorph(Uc_value* parms, int) {
	if (Actor* actor = as_actor_or_null(value_to_object(parms[0]))) {
		actor->polymorph_to(npcs_int_of(parms[1]));
	}
	return Uc_value();
}

// The spell is the first argument and the book the third, whereas the other spell intrinsics take
// the book first.
Uc_value Usecode_internal::add_spell(Uc_value* parms, int) {
	// Tested before the book is even looked up, so during a guest's purchase no spell is ever
	// learned. The buyer gets a message when effects exist, and the script gets 0 as for any
	// failure.
	if (guest_purchase_actor != nullptr) {
		Game_window* gwin = npcs_window();
		if (gwin != nullptr && gwin->get_effects() != nullptr) {
			gwin->get_effects()->add_text(Message_table::message_text(cannot_use_message), guest_purchase_actor);
		}
		return Uc_value(0);
	}
	Spellbook_object* book = spellbook_of(value_to_object(parms[2]));
	if (book == nullptr) {
		std::cout << "Add_spell - Not a spellbook!" << std::endl;
		return Uc_value(0);
	}
	const int spell = npcs_int_of(parms[0]);
	// The range is tested first, so learn_spell never sees a number outside the book. A valid
	// number still gives 0 when learn_spell itself reports false.
	return Uc_value(valid_spell(spell) && book->learn_spell(spell) ? 1 : 0);
}

Uc_value Usecode_internal::has_spell(Uc_value* parms, int) {
	Spellbook_object* book = spellbook_of(value_to_object(parms[0]));
	if (book == nullptr) {
		std::cout << "has_spell - Not a spellbook!" << std::endl;
		return Uc_value(0);
	}
	return Uc_value(book->has_spell(npcs_int_of(parms[1])) ? 1 : 0);
}

Uc_value Usecode_internal::remove_spell(Uc_value* parms, int) {
	Spellbook_object* book = spellbook_of(value_to_object(parms[0]));
	if (book == nullptr) {
		std::cout << "remove_spell - Not a spellbook!" << std::endl;
		return Uc_value(0);
	}
	const int spell = npcs_int_of(parms[1]);
	return Uc_value(valid_spell(spell) && book->forget_spell(spell) ? 1 : 0);
}

// The script gets an unset value in both cases, so only the console line tells that the object was
// not a spellbook.
Uc_value Usecode_internal::remove_all_spells(Uc_value* parms, int) {
	Spellbook_object* book = spellbook_of(value_to_object(parms[0]));
	if (book == nullptr) {
		std::cout << "remove_all_spells - Not a spellbook!" << std::endl;
	} else {
		book->forget_all_spells();
	}
	return Uc_value();
}

Uc_value Usecode_internal::kill_npc(Uc_value* parms, int) {
	if (Actor* actor = as_actor_or_null(value_to_object(parms[0]))) {
		actor->die(nullptr);
	}
	// Set even when the argument named no NPC; resurrect_npc does the same, while remove_npc and
	// clone leave it alone in that case.
	map_changed = true;
	return Uc_value();
}

Uc_value Usecode_internal::get_body_npc(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	const int num = obj != nullptr ? obj->get_body_npc_num() : 0;
	// Follows the sign used by get_npc_number: a body of NPC 5 gives -5. Numbers below 1 give 0,
	// meaning no known NPC.
	return Uc_value(num >= 1 ? -num : 0);
}

// Does not revive the NPC itself. It queues a script on the body that does so shortly afterwards,
// and returns the NPC at once, so the caller holds the NPC before the revival has run.
// resurrect_npc revives directly instead.
Uc_value Usecode_internal::resurrect(Uc_value* parms, int) {
	Game_object* body = value_to_object(parms[0]);
	Dead_body* dead = body != nullptr ? body->to_dead_body() : nullptr;
	Game_window* gwin = npcs_window();
	// -1 stands for "not a body". Unlike in get_body_npc, the number 0 is accepted here and looked
	// up.
	const int num = dead != nullptr ? dead->get_body_npc_num() : -1;
	Actor* npc = num >= 0 && gwin != nullptr ? gwin->npc_by_number(num) : nullptr;
	// Covers a missing body, window and NPC together. Nothing has been queued yet and map_changed
	// is untouched, so a failed call has no effect.
	if (npc == nullptr) {
		return Uc_value(Game_object_shared());
	}
	// The script is attached to the body rather than to the NPC, has no initial code, and receives
	// the single revive instruction below.
	auto* script = new Usecode_script(body, Uc_value::make_array({}));
	script->append_value(Usecode_script::revive);
	script->queue_start(revive_delay_ms);
	map_changed = true;
	return npcs_object_value(npc);
}

Uc_value Usecode_internal::resurrect_npc(Uc_value* parms, int) {
	if (Actor* actor = as_actor_or_null(value_to_object(parms[0]))) {
		// No body is supplied, so this works from the NPC alone; resurrect is the one that starts
		// from a body.
		actor->revive_from_body(nullptr);
	}
	map_changed = true;
	return Uc_value();
}

Uc_value Usecode_internal::remove_npc(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	if (actor == nullptr) {
		return Uc_value();
	}
	map_changed = true;
	// The schedule is changed while the actor is still in place, before remove_self takes it out.
	actor->change_schedule(npcs_wait_schedule);
	// Only the id 31 is reset to 0; any other id survives the removal.
	if (actor->get_npc_id() == released_id) {
		actor->set_npc_id(0);
	}
	// Has to come before remove_self, while the actor's position still tells which part of the
	// screen to repaint.
	mark_object_area_dirty(actor);
	// The NPC list keeps the actor alive.
	Game_object_shared keep = actor->shared_from_this();
	actor->remove_self(&keep);
	return Uc_value();
}

// The copy starts with alignment 1 and the combat schedule, whatever the original had. An empty
// object value is returned when there is no NPC to copy or no copy could be made.
Uc_value Usecode_internal::clone(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	if (actor == nullptr) {
		return Uc_value(Game_object_shared());
	}
	// Set before the attempt, so it stays set even if clone_beside produces nothing.
	map_changed = true;
	std::shared_ptr<Monster_actor> copy = Monster_actor::clone_beside(actor);
	if (copy == nullptr) {
		return Uc_value(Game_object_shared());
	}
	copy->set_alignment(1);
	copy->change_schedule(combat_schedule);
	return Uc_value(Game_object_shared(copy));
}

// Normally the whole party. While a guest is buying in The Black Gate and one of the two shop
// functions is anywhere on the call stack, the list holds only the buyer, so the shop deals with
// that actor alone. get_party_list2 has no such exception.
Uc_value Usecode_internal::get_party_list(Uc_value*, int) {
	if (guest_purchase_actor != nullptr && game_type == BLACK_GATE &&
	    (function_on_call_stack(bg_shop_fun_a) || function_on_call_stack(bg_shop_fun_b))) {
		return Uc_value::make_array({npcs_object_value(guest_purchase_actor)});
	}
	return party_list_value();
}

Uc_value Usecode_internal::get_party_list2(Uc_value*, int) {
	return party_list_value();
}

Uc_value Usecode_internal::add_to_party(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	Game_window* gwin = npcs_window();
	// The roster decides first. If it refuses the actor, the schedule and alignment stay as they
	// were.
	if (actor == nullptr || gwin == nullptr || !gwin->get_party_roster().add_member(actor)) {
		return Uc_value();
	}
	actor->change_schedule(follow_avatar_schedule);
	actor->set_alignment(1);
	return Uc_value();
}

Uc_value Usecode_internal::remove_from_party(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	Game_window* gwin = npcs_window();
	if (actor != nullptr && gwin != nullptr && gwin->get_party_roster().remove_member(actor)) {
		// Only a member who was really removed becomes neutral here; the schedule set by
		// add_to_party is not touched.
		actor->set_alignment(0);
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_dead_party(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Game_window* gwin = npcs_window();
	if (obj == nullptr || gwin == nullptr) {
		return Uc_value();
	}
	const Party_roster& roster = gwin->get_party_roster();
	// Created at full length so that every dead member keeps its roster position. With three dead
	// and the second body too far away, the result has a body, a default value and a body. Scripts
	// must expect such gaps.
	std::vector<Uc_value> list(static_cast<size_t>(roster.get_dead_count()));
	for (int i = 0; i < roster.get_dead_count(); i++) {
		Dead_body* body = gwin->body_of(roster.get_dead_number(i));
		// The distance is measured from the object given, not from the Avatar, and a body exactly
		// 49 away still counts.
		if (body != nullptr && body->distance_to(*obj) <= body_reach) {
			list[static_cast<size_t>(i)] = npcs_object_value(body);
		}
	}
	return Uc_value::make_array(std::move(list));
}

Uc_value Usecode_internal::add_party_items(Uc_value* parms, int) {
	const int count = npcs_int_of(parms[0]);
	const int shape = npcs_int_of(parms[1]);
	const int quality = npcs_int_of(parms[2]);
	const int frame = npcs_int_of(parms[3]);
	const bool temporary = parms[4].is_int() && parms[4].to_int() != 0;
	// A guest's purchase goes to the guest's own belongings instead of the party's. That path
	// receives the count as the raw script value, while the party path receives it as an int.
	Uc_value result = guest_purchase_actor != nullptr
	                      ? add_items_to_container(guest_purchase_actor, parms[0], shape, quality, frame, temporary)
	                      : add_items_to_party(count, shape, quality, frame, temporary);
	// Queued only when the result lists at least one item, so a purchase that placed nothing is
	// not passed on.
	if (guest_purchase_actor != nullptr && result.is_array() && result.count() > 0) {
		queue_party_item_change(true, count, shape, quality, frame);
	}
	return result;
}

Uc_value Usecode_internal::remove_party_items(Uc_value* parms, int) {
	const int shape = npcs_int_of(parms[1]);
	const int quality = npcs_int_of(parms[2]);
	const int frame = npcs_int_of(parms[3]);
	// The quantity is handed over as the raw script value, so remove_items_from_party interprets
	// it; only the queued change below uses the int form.
	const int removed = remove_items_from_party(parms[0], shape, quality, frame);
	// The first argument of the queue call gives the direction: false for a removal here, true for
	// the addition in add_party_items.
	if (guest_purchase_actor != nullptr && removed != 0) {
		queue_party_item_change(false, npcs_int_of(parms[0]), shape, quality, frame);
	}
	return Uc_value(removed);
}

// An NPC must be both in view and able to act, while any other object only has to be in view.
// npc_nearby2 instead goes by distance to the Avatar and ignores both view and condition.
Uc_value Usecode_internal::npc_nearby(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr || !tile_in_view(obj->get_tile_pos())) {
		return Uc_value(0);
	}
	Actor* actor = obj->to_actor();
	return Uc_value(actor == nullptr || actor->is_able_to_act() ? 1 : 0);
}

Uc_value Usecode_internal::npc_nearby2(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Actor* a = avatar();
	return Uc_value(obj != nullptr && a != nullptr && obj->distance_to(*a) < nearby2_reach ? 1 : 0);
}

// An ordinary object search around the given value, with the Avatar's number as the thing to find,
// so the result has the form find_nearby_objects gives.
Uc_value Usecode_internal::find_nearby_avatar(Uc_value* parms, int) {
	return find_nearby_objects(Uc_value(npcs_avatar_number), parms[0], avatar_search_distance, 0);
}
