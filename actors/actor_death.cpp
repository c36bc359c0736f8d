// Death and revival: a dying NPC or monster leaves a body holding its
// belongings (or scatters them), the Avatar's death is the game's usecode,
// and an NPC comes back to life at its body.
#include "actors/actor.h"

#include "actors/dead_body.h"
#include "actors/main_actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "objs/chunks.h"
#include "schedules/clear_targets.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int event_death = 2;
constexpr int graveyard_schedule = 12;
constexpr int lying_pose = 13;
// This bit is copied from the dying actor's frame into the body's frame, so both face the same
// way.
constexpr int rotation_bit = 32;
constexpr int scatter_distance = 5;
constexpr int dying_speech = 22;
// Script codes.
constexpr int code_wait = 39;
constexpr int code_remove = 45;
constexpr int code_set_frame = 70;
constexpr int code_pose_base = 97;
// Black Gate creatures whose death is their own usecode's.
constexpr int bg_death_shape = 506;
constexpr int bg_bearer_shape = 504;
constexpr int bg_token_shape = 797;
constexpr int bg_token_quality = 241;
constexpr int bg_token_frame = 4;
constexpr int si_vanishing_shape = 832;

Game_window* actor_death_window() {
	return Game_window::get_instance();
}

Usecode_machine* actor_death_usecode() {
	Game_window* gwin = actor_death_window();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}

int tick_ms() {
	const Game_window* gwin = actor_death_window();
	return gwin != nullptr ? gwin->get_std_delay() : 200;
}

// Codes and their operands share one flat list in running order: {39, 4, 45} waits 4 and then
// removes the object.
void queue_script(Game_object* obj, std::initializer_list<int> codes) {
	auto* script = new Usecode_script(obj);
	for (const int code : codes) {
		script->append_value(code);
	}
	script->queue_start(tick_ms());
}

// The rectangle is taken from where the object stands now, so an object about to leave the map has
// to be marked before its removal.
void mark_dirty(Game_object* obj) {
	if (Game_window* gwin = actor_death_window()) {
		gwin->add_dirty(gwin->object_screen_rect(obj));
	}
}

// A frame with nothing to show: missing, or data beginning with two zero
// bytes.
bool frame_is_blank(int shapenum, int framenum) {
	const Shape_frame* frame = ShapeID(shapenum, framenum).lookup_frame().frame;
	if (frame == nullptr) {
		return true;
	}
	const uint8_t* data = frame->get_data();
	// The two-byte test applies to RLE frames only; a frame that exists but is not RLE counts as
	// visible.
	return frame->is_rle() && (data == nullptr || (data[0] == 0 && data[1] == 0));
}

// Adding c_num_tiles before the remainder keeps a step over the western or northern edge positive:
// x 1 with dx -3 becomes c_num_tiles - 2.
Tile_pos shifted(const Tile_pos& t, int dx, int dy) {
	return Tile_pos((t.x + dx + c_num_tiles) % c_num_tiles, (t.y + dy + c_num_tiles) % c_num_tiles, t.z);
}

// Every spell item anywhere inside the object is taken out and set aside.
void strip_spell_items(Game_object& obj, std::vector<Game_object_shared>& set_aside) {
	// The list is complete before the first removal, so taking items out cannot disturb the walk
	// through the containers.
	Game_object_vector inside;
	obj.collect_contents(inside, c_any_shapenum, c_any_qual, c_any_framenum);
	for (Game_object* item : inside) {
		if (item->get_info().is_spell() && item->get_owner() != nullptr) {
			// The reference is stored before the owner lets go; otherwise the removal could
			// destroy the item while it is still in use.
			set_aside.push_back(item->shared_from_this());
			item->get_owner()->remove(item);
		}
	}
}

bool holds_bg_token(Actor& actor) {
	Game_object_vector tokens;
	actor.collect_contents(tokens, bg_token_shape, bg_token_quality, bg_token_frame);
	return !tokens.empty();
}
} // namespace

// The order matters: the actor is stopped and flagged dead, special usecode gets its turn, a body
// is placed, belongings move, and then killer, speech and party are dealt with. The dead flag
// makes a second call return at once.
void Actor::die(Game_object* attacker) {
	if (get_flag(dead)) {
		return;
	}
	// Holds the actor until the method returns, even if usecode or a removal drops the last other
	// reference.
	const Game_object_shared held = weak_from_this().lock();
	Game_window* gwin = actor_death_window();
	assign_action(nullptr);
	set_schedule(nullptr);
	if (Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr) {
		// The actor may be queued more than once, so entries are removed until none is left.
		while (in_queue() && queue->remove(this)) {
		}
	}
	// Set before the belongings move: Actor::remove runs no unready usecode for a dead actor, so
	// emptying the spots below stays silent.
	set_flag(dead);
	clear_type_flag(tf_bleeding);

	if (game_type == BLACK_GATE &&
	    (get_shapenum() == bg_death_shape || (get_shapenum() == bg_bearer_shape && holds_bg_token(*this)))) {
		if (Usecode_machine* machine = actor_death_usecode()) {
			machine->run_function(machine->shape_function_id(get_shapenum()), this, event_death);
		}
		// If the usecode took the actor off the map, nothing is left to do; if it is still there,
		// the ordinary death follows.
		if (get_chunk() == nullptr) {
			return;
		}
	}
	const Tile_pos pos = get_tile_pos();

	// The saved shape comes back before get_info is read, so the body belongs to the real shape
	// and not to the assumed one.
	if (get_flag(polymorph)) {
		clear_flag(polymorph);
		if (saved_shape != -1) {
			set_shape(saved_shape);
			saved_shape = -1;
		}
	}

	// The low four bits are the pose without the rotation: frame 45 is 32 + 13, so its pose is 13.
	// An actor already lying down is removed by script after a short wait; others are laid down
	// now.
	const int pose = get_framenum() & 0xf;
	if (pose == lying_pose || (game_type == SERPENT_ISLE && get_shapenum() == si_vanishing_shape && pose == 10)) {
		queue_script(this, {code_wait, 4, code_remove});
	} else {
		lie_down(true);
	}

	const Shape_info& info = get_info();
	const Monster_info* minf = info.get_monster_info();
	std::shared_ptr<Dead_body> body;
	if (info.get_body_info() != nullptr && !(minf != nullptr && minf->no_body)) {
		const int body_shape = info.get_body_shape();
		// With a body frame of 3 and an actor frame of 45, this gives 3 | 32 = 35.
		const int body_frame = info.get_body_frame() | (get_framenum() & rotation_bit);
		const bool blank = frame_is_blank(body_shape, body_frame);
		body = Game_object::create<Dead_body>(body_shape, body_frame, 0, 0, 0, npc_number > 0 ? npc_number : -1);
		// A blank body frame is delayed: the body is placed showing frame 0, and this script sets
		// the intended frame after the wait.
		if (blank) {
			queue_script(body.get(), {code_wait, 4, code_set_frame, body_frame});
		}
		// revive_from_body accepts a body only if this table entry points to it, so a numbered
		// NPC's body must be entered here.
		if (npc_number > 0) {
			body->set_quality(1);
			if (gwin != nullptr) {
				gwin->set_body(npc_number, body.get());
			}
		}
		if (get_flag(is_temporary)) {
			body->set_flag(is_temporary);
		}
		Game_object_shared keep;
		// The actor leaves the map while the body's place is sought, or its own footprint could
		// block the tile. It returns to pos before the body is put down.
		remove_self(&keep);
		const Shape_info& body_info = body->get_info();
		// The offsets are the size differences of body and actor: a body 3 tiles wide for an actor
		// 1 tile wide gives dx 2. The tile itself is tried first, then the shift in x, in y and in
		// both; if none is free, the body goes to pos anyway.
		const int dx = body_info.get_3d_xtiles(body_frame) - info.get_3d_xtiles(get_framenum());
		const int dy = body_info.get_3d_ytiles(body_frame) - info.get_3d_ytiles(get_framenum());
		Tile_pos place = pos;
		for (const Tile_pos& t : {pos, shifted(pos, dx, 0), shifted(pos, 0, dy), shifted(pos, dx, dy)}) {
			if (World_chunk::find_free_spot(t, 0, body_shape, body_frame, 0, -1).x != -1) {
				place = t;
				break;
			}
		}
		move_to_tile(pos);
		if (blank) {
			body->set_frame(0);
		}
		body->move_to_tile(place);
	}

	std::vector<Game_object_shared> set_aside;
	// Each pass takes out the first item, so the loop ends when the actor is empty. The shared
	// reference keeps the item alive between its old and its new owner.
	while (Game_object* obj = get_first_content()) {
		Game_object_shared item = obj->shared_from_this();
		remove(obj);
		if (item->get_info().is_spell()) {
			set_aside.push_back(std::move(item));
		} else if (body) {
			body->add(item.get(), true);
		} else {
			// Spell items never survive a death: not inside a scattered
			// container either.
			strip_spell_items(*item, set_aside);
			item->set_flag_deep(okay_to_take);
			// Without a body, each item gets its own free tile within 5 of the death. An item that
			// finds none is set aside and so is lost.
			const Tile_pos spot = World_chunk::find_free_spot(pos, scatter_distance, item->get_shapenum(),
			                                                  item->get_framenum(), 1);
			if (spot.x != -1) {
				item->move_to_tile(spot);
			} else {
				set_aside.push_back(std::move(item));
			}
		}
	}
	if (body) {
		// The loop above caught only spell items lying directly in the actor; this catches those
		// inside bags now in the body.
		strip_spell_items(*body, set_aside);
		body->set_flag_deep(okay_to_take);
		mark_dirty(body.get());
	}
	// What was set aside leaves the game with whatever the actor still holds:
	// spell items never survive a death.
	set_aside.clear();
	add_dirty_area();
	remove_all_contents();

	Actor* killer = attacker != nullptr ? attacker->to_actor() : nullptr;
	if (killer != nullptr) {
		react_to_attacker(killer);
		// Follows react_to_attacker, so a target chosen in that reaction does not outlast it.
		set_attack_target(nullptr, false);
		change_schedule(graveyard_schedule);
		if (killer->on_party_side() && !on_party_side() && alignment > friendly) {
			play_combat_end_music();
		}
	}
	if (game_type == BLACK_GATE && party_index >= 0) {
		const Audio* audio = Audio::get_ptr();
		// A missing audio system counts as silence. The one-in-four draw is made only when nothing
		// is playing, because the condition stops early.
		if ((audio == nullptr || !audio->any_sound_playing()) && (Random::below(4) == 0)) {
			if (Usecode_machine* machine = actor_death_usecode()) {
				machine->play_speech_line(dying_speech);
			}
		}
	}
	if (gwin != nullptr) {
		gwin->party_update_for_death(this);
	}
}

// Unlike Actor::die, this makes no body and moves no belongings. It ends combat, closes the gumps
// and hands over to the usecode function listed in the tables; without that entry or a usecode
// machine it stops there.
void Main_actor::die(Game_object*) {
	Game_window* gwin = actor_death_window();
	// The call is a toggle, so it must be guarded: outside combat it would switch combat on.
	if (gwin != nullptr && gwin->in_combat()) {
		gwin->toggle_combat();
	}
	set_flag(dead);
	clear_type_flag(tf_bleeding);
	if (gwin == nullptr) {
		return;
	}
	Actor* party[9];
	const int count = gwin->list_party_members(party, false);
	for (int i = 0; i < count; i++) {
		party[i]->clear_type_flag(tf_bleeding);
	}
	if (Gump_handler* gumps = gwin->get_gump_handler()) {
		gumps->close_all_gumps();
	}
	const Avatar_usecode_info* death = Misc_shape_tables::find_usecode_info(0);
	if (Usecode_machine* machine = actor_death_usecode(); death != nullptr && machine != nullptr) {
		machine->run_function(death->function, this, death->event);
	}
}

// With a body, the actor takes back its contents and rises on its tile; with null, it is restored
// off the map. Each refusal returns null before anything has changed.
Actor* Actor::revive_from_body(Dead_body* body) {
	Game_window* gwin = actor_death_window();
	const Game_object_shared held = weak_from_this().lock();
	Tile_pos place(-1, -1, 0);
	if (body != nullptr) {
		if (body->get_owner() != nullptr || npc_number < 1 || gwin == nullptr) {
			return nullptr;
		}
		std::vector<Dead_body*>& table = gwin->get_bodies();
		const auto slot = static_cast<size_t>(npc_number);
		// The entry must be this very body, so a body that is no longer the registered one for
		// this NPC cannot revive it.
		if (slot >= table.size() || table[slot] != body) {
			return nullptr;
		}
		// The table holds plain pointers, so the entry is cleared before the body goes away.
		table[slot] = nullptr;
		const Game_object_shared body_held = body->shared_from_this();
		while (Game_object* obj = body->get_first_content()) {
			const Game_object_shared item = obj->shared_from_this();
			body->remove(obj);
			// Goes through Actor::add, which readies what fits a free spot; passing true for
			// dont_check keeps the readied usecode from running.
			add(obj, true);
		}
		mark_dirty(body);
		place = body->get_tile_pos();
		body->remove_self();
	}
	if (place.x < 0) {
		// Out of the world: whoever keeps the actor (the NPC table) still does.
		if (get_chunk() != nullptr) {
			Game_object_shared keep;
			remove_self(&keep);
		}
	} else {
		move_to_tile(place);
	}
	// Health returns to the full strength value.
	set_property_value(health, property_value(strength));
	for (const int flag : {static_cast<int>(dead), static_cast<int>(poisoned), static_cast<int>(paralyzed),
	                       static_cast<int>(asleep), static_cast<int>(protection), static_cast<int>(cursed)}) {
		// Clearing dead also matters for later: while it is set, die returns without doing
		// anything.
		clear_flag(flag);
	}
	clear_flag(charmed);
	saved_alignment = alignment;
	clear_targets_on(this);
	set_target(nullptr);
	clear_type_flag(tf_bleeding);
	if (gwin != nullptr) {
		gwin->party_update_for_death(this);
	}
	change_schedule(party_index >= 0 ? follow_avatar_schedule : loiter_schedule);
	if (body != nullptr) {
		// Gives the codes 110, 109 and 97: pose 13 (lying), then 12, then 0, so the actor gets up
		// in steps.
		queue_script(this, {code_pose_base + 13, code_pose_base + 12, code_pose_base});
	}
	return this;
}
