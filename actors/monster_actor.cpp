/*
 * Creates monsters, keeps the placed ones on a live list and carries out their steps.
 * create_and_place gets a bare monster from make_monster, rolls its properties and places it; the
 * first move that leaves it in a chunk links it into the list. The list owns in one direction
 * only: the head and the next_monster links are shared references, while prev_monster is a plain
 * pointer that must be cleared or redirected before its target goes. A step can also set an unseen
 * monster dormant.
 */
#include "actors/monster_actor.h"

#include "actors/slime_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/animators.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/schedule.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>

namespace {
constexpr int slime_shape = 529;
// Beyond this many tiles from the camera actor an unseen monster rests.
constexpr int dormant_distance = 41;

// Thresholds of the roll of 0..99 and the attack mode each band gives, by
// the monster record's attack-mode class. Classes past the table use
// class 2's rows.
constexpr std::array<std::array<int8_t, 4>, 5> attack_thresholds{{
    {20, 45, 70, 100},
    {50, 100, 0, 0},
    {35, 70, 100, 0},
    {35, 55, 70, 100},
    {50, 100, 0, 0},
}};
constexpr std::array<std::array<int32_t, 4>, 5> attack_modes{{
    {0, 8, 7, 0},
    {1, 0, 0, 0},
    {0, 8, 0, 0},
    {6, 5, 1, 2},
    {3, 0, 0, 0},
}};

// A property from its monster record base: a few rolls around a large base,
// a small base rolled twice, 1 for none.
int roll_property(int base) {
	// Base 10 gives 10 + 0..4 + 0..4 - 4, so 6 to 14 with the middle likeliest. Base 3 gives 0..2
	// + 0..2 + 1, so 1 to 5.
	if (base > 7) {
		return base + Random::below(5) + Random::below(5) - 4;
	}
	if (base == 0) {
		return 1;
	}
	return Random::below(base) + Random::below(base) + 1;
}

int roll_attack_mode(int mode_class) {
	const size_t row = mode_class >= 0 && mode_class < static_cast<int>(attack_modes.size())
	                       ? static_cast<size_t>(mode_class)
	                       : 2;
	const auto& t = attack_thresholds[row];
	const int w = Random::below(100);
	// Index 2 is what remains when no other band matches. For class 0 a roll of 50 is past 20 and
	// 45 but below 70, so it stays at 2 and gives mode 7. The zeros that fill the shorter rows are
	// not reached, because the roll stays below the 100 before them.
	size_t index = 2;
	if (w < t[0]) {
		index = 0;
	} else if (w < t[1]) {
		index = 1;
	} else if (t[2] <= w) {
		index = 3;
	}
	return attack_modes[row][index];
}
} // namespace

std::shared_ptr<Monster_actor> Monster_actor::monster_list_head;

Monster_actor::Monster_actor(const std::string& nm, int shapenum, int num, int uc) : Npc_actor(nm, shapenum, num, uc) {
	const Shape_info& info = get_info();
	// Shape flags 0 and 10: the two tfa bits of an animated shape.
	if ((info.get_tfa(0) & 0x01) != 0 || info.is_animated()) {
		animator = make_animator(this);
	}
}

Monster_actor::~Monster_actor() {
	// The animator was made with a pointer to this monster, so it goes first, while the monster is
	// still whole.
	animator.reset();
	std::shared_ptr<Monster_actor> next = std::move(next_monster);
	while (next) {
		next->prev_monster = nullptr;
		if (next.use_count() > 1) {
			// Someone else keeps it, with what follows it.
			break;
		}
		// Taking the successor's own link before releasing it leaves its destructor with an empty
		// chain, so the loop does the walking and the stack stays flat.
		std::shared_ptr<Monster_actor> after = std::move(next->next_monster);
		next.reset();
		next = std::move(after);
	}
}

std::shared_ptr<Monster_actor> Monster_actor::make_monster(int shapenum) {
	const Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	const int function = usecode != nullptr ? usecode->shape_function_id(shapenum) : -1;
	if (shapenum == slime_shape) {
		return Game_object::create<Slime_actor>("", shapenum, -1, function);
	}
	return Game_object::create<Monster_actor>("", shapenum, -1, function);
}

std::shared_ptr<Monster_actor> Monster_actor::create_and_place(int shapenum, const Tile_pos& pos, int sched, int align,
                                                               bool temporary, bool equip) {
	const Monster_info& info = *ShapeID(shapenum, 0).get_info().get_monster_info_or_default();
	std::shared_ptr<Monster_actor> monster = make_monster(shapenum);
	monster->set_alignment(align != 0 ? align : info.alignment);
	// The record's movement kinds in the order of its bits 0-3.
	constexpr std::array<int, 4> movement_flags{Actor::tf_fly, 6, 5, 7};
	// The order matters: bit 1 sets type flag 6 and bit 2 sets type flag 5, so flags of 0x05 give
	// tf_fly and 5.
	for (size_t bit = 0; bit < movement_flags.size(); ++bit) {
		if ((info.flags & (1u << bit)) != 0) {
			monster->set_type_flag(movement_flags[bit]);
		}
	}
	if ((info.flags & (1u << 6)) != 0) {
		monster->set_flag(Ireg_game_object::invisible);
	}
	// One roll serves both strength and health, so a new monster starts with health equal to its
	// strength.
	const int str = roll_property(info.strength);
	monster->set_property_value(Actor::strength, str);
	monster->set_property_value(Actor::health, str);
	monster->set_property_value(Actor::dexterity, roll_property(info.dexterity));
	monster->set_property_value(Actor::intelligence, roll_property(info.intelligence));
	monster->set_property_value(Actor::combat, roll_property(info.combat));
	monster->set_attack_mode(roll_attack_mode(info.attack_mode), false);
	if (temporary) {
		monster->set_flag(Ireg_game_object::is_temporary);
	}
	monster->set_invalid();
	if (pos.x >= 0) {
		// This move puts the monster on the live list. Without it the returned reference is the
		// caller's to keep, as the list does not own the monster yet.
		monster->move(pos.x, pos.y, pos.z);
	}
	int schedule_type = sched < 0 ? Actor::loiter_schedule : sched;
	if (equip) {
		monster->equip_from_table(info, temporary);
		if (sched == Actor::combat_schedule) {
			monster->equip_best_weapon();
			schedule_type = Actor::combat_schedule;
		}
	}
	// The schedule comes last, when the monster has its place and its equipment.
	monster->change_schedule(schedule_type);
	return monster;
}

std::shared_ptr<Monster_actor> Monster_actor::clone_beside(Actor* source) {
	if (source == nullptr) {
		return nullptr;
	}
	const Shape_info& info = source->get_info();
	const int size = std::max(info.get_3d_xtiles(0), info.get_3d_ytiles(0));
	const Tile_pos spot =
	    World_chunk::find_free_spot(source->get_tile_pos(), size, source->get_shapenum(), 0, 1, -1, 0);
	if (spot.x < 0) {
		return nullptr;
	}
	// Kind, schedule and alignment come from the source; properties, attack mode and equipment are
	// rolled afresh, so the two may differ in strength.
	return create_and_place(source->get_shapenum(), spot, source->get_schedule_type(),
	                        source->effective_alignment(), true, true);
}

void Monster_actor::link_into_list() {
	if (is_listed()) {
		return;
	}
	// Throws for a monster no shared reference owns.
	auto self = std::static_pointer_cast<Monster_actor>(shared_from_this());
	// The old head must point back at this monster before its reference is moved away. The newest
	// monster has no prev_monster, which is why is_listed also compares with the head.
	if (monster_list_head) {
		monster_list_head->prev_monster = this;
	}
	next_monster = std::move(monster_list_head);
	monster_list_head = std::move(self);
}

void Monster_actor::unlink_from_list() {
	// The list may hold the last reference: keep the monster while it leaves.
	const Game_object_shared keep = weak_from_this().lock();
	// The successor's back pointer is redirected first, while next_monster still reaches it. With
	// A, B and C listed, removing B makes C point back to A, and then A takes over the reference
	// to C. A monster that is not listed passes through unchanged.
	if (next_monster) {
		next_monster->prev_monster = prev_monster;
	}
	if (prev_monster != nullptr) {
		prev_monster->next_monster = std::move(next_monster);
	} else if (monster_list_head.get() == this) {
		monster_list_head = std::move(next_monster);
	}
	next_monster.reset();
	prev_monster = nullptr;
}

void Monster_actor::clear_monster_list() {
	// Released one by one, so that a long list does not recurse through
	// its links; monsters others still hold leave the list too.
	std::shared_ptr<Monster_actor> monster = std::move(monster_list_head);
	while (monster) {
		// The link is taken out before the monster is released, so its destructor finds nothing to
		// follow, and a monster held elsewhere keeps no stale links.
		std::shared_ptr<Monster_actor> next = std::move(monster->next_monster);
		if (next) {
			next->prev_monster = nullptr;
		}
		monster = std::move(next);
	}
}

void Monster_actor::move(int newtx, int newty, int newlift, int newmap) {
	Npc_actor::move(newtx, newty, newlift, newmap);
	// Linking waits for the base move, since a monster that ended up in no chunk does not belong
	// on the list. Later moves find it listed and change nothing.
	if (get_chunk() != nullptr) {
		link_into_list();
	}
}

void Monster_actor::paint() {
	if (animator && !animator->is_animating()) {
		animator->restart_soon();
	}
	Npc_actor::paint();
}

void Monster_actor::remove_self(Game_object_shared* keep) {
	// Unlinking may drop the last other reference, so this one keeps the monster alive through the
	// base call. When the caller passes a keeper, the monster stays on the live list.
	const Game_object_shared self = weak_from_this().lock();
	if (keep == nullptr) {
		unlink_from_list();
	}
	Npc_actor::remove_self(keep);
}

bool Monster_actor::add(Game_object* obj, bool, bool combine, bool noset) {
	// The caller's wish for a check is ignored. What the actor's own add refuses is offered to the
	// plain container add.
	if (Actor::add(obj, true, combine, noset)) {
		return true;
	}
	return Container_game_object::add(obj, true, combine, noset);
}

int Monster_actor::armor_points() const {
	const Monster_info* info = get_info().get_monster_info();
	return Actor::armor_points() + (info != nullptr ? info->armor : 0);
}

// Looks for a weapon in three places: what the actor wields, the shape's own weapon record, then
// the monster record. The last supplies only points, so a null return can still carry damage, with
// shape 0.
const Weapon_info* Monster_actor::weapon_info(int& points, int& shape, Game_object** weapon) const {
	if (const Weapon_info* winf = Actor::weapon_info(points, shape, weapon)) {
		return winf;
	}
	shape = 0;
	const Shape_info& info = get_info();
	if (const Weapon_info* own = info.get_weapon_info()) {
		shape = get_shapenum();
		points = own->damage;
		return own;
	}
	if (const Monster_info* minf = info.get_monster_info()) {
		points = minf->weapon;
	}
	return nullptr;
}

bool Monster_actor::step(Tile_pos dest, int frame, bool force) {
	return monster_step(dest, frame, force);
}

bool Monster_actor::monster_step(Tile_pos dest, int frame, bool force) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	// Wrapped as an NPC's step is: near the seam the raw tile has no chunk.
	dest.x = static_cast<int16_t>(wrap_tile(dest.x));
	dest.y = static_cast<int16_t>(wrap_tile(dest.y));
	if (!gwin->superchunk_near_camera(dest.x, dest.y)) {
		return false;
	}
	World_chunk* old_chunk = get_chunk();
	if (get_flag(paralyzed) || old_chunk == nullptr || old_chunk->get_map() != gwin->get_map()) {
		return false;
	}
	World_map* map = gwin->get_map();
	const int cx = dest.x / c_tiles_per_chunk;
	const int cy = dest.y / c_tiles_per_chunk;
	World_chunk* chunk = map->get_chunk(cx, cy);
	if (chunk == nullptr) {
		chunk = map->make_chunk(cx, cy);
	}
	if (chunk == nullptr) {
		return false;
	}
	// The cache must be there before the tile is tested for blocking.
	chunk->ensure_cache();
	constexpr uint32_t forced_kinds = 0xF0;
	if (tile_is_blocked(dest, nullptr, force ? forced_kinds : 0)) {
		if (Schedule* s = get_schedule()) {
			s->set_blocked(dest);
		}
		stop_action();
		// The area is widened by 5 pixels on each side, so 20 by 30 becomes 30 by 40. If none of
		// it is in the window, the blocked monster may rest.
		Game_window::Rect r = gwin->object_screen_rect(this);
		r.x -= 5;
		r.y -= 5;
		r.w += 10;
		r.h += 10;
		const Game_window::Rect shown = gwin->clip_to_win(r);
		if (shown.w > 0 && shown.h > 0) {
			gwin->add_dirty(shown);
		} else if (!gwin->near_guest_actor(this)) {
			set_dormant(true);
		}
		return false;
	}
	gwin->camera_actor_moved(this, dest);
	// Called once before the move and once after, so that both the old and the new place are
	// repainted; the second call also tells whether the monster shows.
	add_dirty_area();
	move_into_chunk(old_chunk, chunk, dest.x % c_tiles_per_chunk, dest.y % c_tiles_per_chunk, frame, dest.z);
	const bool shown = add_dirty_area(false);
	const Actor* camera = gwin->get_camera_actor();
	const bool far = camera == nullptr || camera->get_chunk() == nullptr || camera->distance_to(*this) > dormant_distance;
	// The move has already been made here: false means that the monster came to rest, not that it
	// stayed on its old tile. A missing camera actor counts as far, and a distance of exactly 41
	// does not.
	if (!shown && far && !gwin->near_guest_actor(this)) {
		stop_action();
		set_dormant(true);
		return false;
	}
	quake_on_walk();
	return true;
}
