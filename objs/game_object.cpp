/*
 * Carries out what world objects share: ring membership, moves between chunks, removal,
 * paint-order links, light and weight. A ring owns its objects through shared next links, while
 * prev is a plain pointer, so code that unlinks an object first takes a share of its own to keep
 * it alive. Moves and removals go through the chunk. The fixed and terrain classes wrap both, to
 * note changed map data and to keep the ground pattern in step.
 */
#include "objs/game_object.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/paint_box.h"
#include "objs/world_leave_watch.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "world/world_map.h"

#include <algorithm>

Game_object_weak studio_edit_object;
Game_object_weak service_call_object;

namespace {
constexpr int quantity_class = 3;
// For these classes quality holds the hit points; for others durability reads as 0 and setting it
// does nothing.
bool has_hit_points(int shape_class) {
	return shape_class == 4 || shape_class == 6;
}
// Ready spots of the two hands.
constexpr int left_hand_spot = 3;
constexpr int right_hand_spot = 8;
} // namespace

Game_object::Game_object(int shapenum, int framenum, int tilex, int tiley, int lft)
    : ShapeID(shapenum, framenum), tx(static_cast<uint8_t>(tilex)), ty(static_cast<uint8_t>(tiley)),
      lift(static_cast<uint8_t>(lft)) {}

Game_object::~Game_object() {
	tell_object_leaving(this);
	// No other object may keep a pointer to one that is gone.
	clear_dependencies();
	// The rest of a list this object led goes one object at a time, not as a
	// chain of destructors as deep as the list is long.
	Game_object_shared following = std::move(next);
	// A use count of 1 means nobody else holds the object. Its next link is moved out before the
	// reset, so its destructor finds nothing further to release. The loop stops at the first
	// object held elsewhere, which keeps its own followers.
	while (following && following.use_count() == 1) {
		Game_object_shared after = std::move(following->next);
		following.reset();
		following = std::move(after);
	}
}

int Game_object::get_durability() const {
	return has_hit_points(get_info().get_shape_class()) ? quality : 0;
}

void Game_object::set_durability(int hit_points) {
	if (has_hit_points(get_info().get_shape_class())) {
		set_quality(hit_points);
	}
}

World_map* Game_object::target_map(int newmap) const {
	Game_window* gwin = Game_window::get_instance();
	World_map* found = nullptr;
	// An object without a map of its own falls through to the window's current map below, as does
	// a number for which no map is obtained.
	if (newmap == -1) {
		found = world_map();
	} else if (gwin) {
		found = gwin->get_or_create_map(newmap);
	}
	if (!found && gwin) {
		found = gwin->get_map();
	}
	return found;
}

World_chunk* Game_object::target_chunk(int newtx, int newty, int newmap) const {
	World_map* map = target_map(newmap);
	if (!map || newtx < 0 || newtx >= c_num_tiles || newty < 0 || newty >= c_num_tiles) {
		return nullptr;
	}
	return map->get_chunk(newtx / c_tiles_per_chunk, newty / c_tiles_per_chunk);
}

bool Game_object::screen_point(int& x, int& y) const {
	const Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return false;
	}
	gwin->object_screen_pos(this, x, y);
	return true;
}

// With a ring A, B, inserting C at null gives A, B, C, since the place before the first is also
// the end. Inserting at A gives C, A, B, and first moves to C. The object must already be owned by
// a shared pointer.
void Game_object::ring_insert(Game_object_shared& first, Game_object* at, Game_object* obj) {
	Game_object_shared hold = obj->shared_from_this();
	if (!first) {
		first = hold;
		obj->prev = obj;
		obj->next = std::move(hold);
		return;
	}
	Game_object* const before_obj = at ? at : first.get();
	Game_object* const after_last = before_obj->prev;
	// The link is moved, not copied, so the following object stays owned while first and the last
	// link are rewritten.
	obj->next = std::move(after_last->next);
	obj->prev = after_last;
	before_obj->prev = obj;
	if (at && first.get() == at) {
		first = hold;
	}
	after_last->next = std::move(hold);
}

void Game_object::ring_unlink(Game_object_shared& first, Game_object* obj) {
	// The ring may own the last share; without this one the object could be destroyed halfway
	// through.
	const Game_object_shared hold = obj->shared_from_this();
	if (first.get() == obj) {
		// An object whose next is itself is alone, so the ring becomes empty.
		first = obj->next.get() == obj ? nullptr : obj->next;
	}
	if (obj->next.get() != obj) {
		// Must come before the next line, which moves obj->next away.
		obj->next->prev = obj->prev;
		obj->prev->next = std::move(obj->next);
	}
	// For a lone object this also breaks its ownership of itself, which would otherwise keep it
	// alive for good.
	obj->next.reset();
	obj->prev = nullptr;
}

void Game_object::add_dirty() const {
	Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return;
	}
	gwin->add_dirty(this);
}

void Game_object::move(int newtx, int newty, int newlift, int newmap) {
	World_chunk* newchunk = target_chunk(newtx, newty, newmap);
	// A destination outside the world leaves the object where it was.
	if (!newchunk) {
		return;
	}
	// Leaving the old chunk may drop the last other share before the new chunk takes one.
	const Game_object_shared hold = shared_from_this();
	if (chunk) {
		add_dirty();
		chunk->remove(this);
	}
	// Set only after the old chunk has let go, so that removal still sees the old tile. The two
	// add_dirty calls cover the old and the new place.
	set_position(newtx % c_tiles_per_chunk, newty % c_tiles_per_chunk, newlift);
	newchunk->add(this);
	add_dirty();
}

void Game_object::change_frame(int frnum) {
	add_dirty();
	const Shape_info& info = get_info();
	const int old_light = info.get_object_light(get_framenum());
	const int new_light = info.get_object_light(frnum);
	// The chunk is told only when light appears or vanishes; a change from 1 to 2 leaves its list
	// alone.
	if (chunk && (old_light > 0) != (new_light > 0)) {
		if (old_light > 0) {
			chunk->remove_light(this);
		} else {
			chunk->add_light(this);
		}
	}
	set_frame(frnum);
	Container_game_object* owner = get_owner();
	Actor* holder = owner ? owner->to_actor() : nullptr;
	if (holder && old_light != new_light) {
		const int spot = holder->find_readied(this);
		if (spot == left_hand_spot || spot == right_hand_spot) {
			const int count = holder->get_light_count();
			// Swaps this object's share of the holder's light: a count of 5 with old light 2 and
			// new 0 becomes 3. A count below the old light is replaced by the new light, so it
			// cannot go negative.
			holder->set_light_count(count < old_light ? new_light : count - old_light + new_light);
		}
	}
	add_dirty();
}

void Game_object::paint() {
	int x;
	int y;
	if (screen_point(x, y)) {
		draw_at(x, y, 0);
	}
}

void Game_object::draw_outline(int colour) const {
	Image_buffer8* buffer = current_paint_buffer();
	const Shape_frame* frame = lookup_frame().frame;
	int x;
	int y;
	if (!buffer || !frame || !frame->is_rle() || !screen_point(x, y)) {
		return;
	}
	uint8_t index = 255;
	if (colour >= -255 && colour <= -1) {
		index = static_cast<uint8_t>(-colour);
	} else if (colour >= 0 && colour <= 6) {
		const Shape_library* library = Shape_library::get_instance();
		index = library ? library->get_special_pixel(colour) : 255;
	}
	frame->draw_rle_outline(buffer, x, y, index);
}

// Without keep, the chunk may hold the last share and the object may be gone on return, so a
// caller must not use it afterwards. With keep, the caller owns it and no leaving notice is sent
// from here, which suits a removal that is soon undone.
void Game_object::remove_self(Game_object_shared* keep) {
	if (keep) {
		*keep = shared_from_this();
	}
	if (chunk) {
		if (!keep) {
			// Told while the chunk still owns it, so that it is whole.
			tell_object_leaving(this);
		}
		chunk->remove(this);
	}
}

void Game_object::clear_dependencies() {
	// Links are kept on both sides, so the entry in each partner goes before the own sets are
	// cleared.
	for (Game_object* obj : dependencies) {
		obj->dependors.erase(this);
	}
	for (Game_object* obj : dependors) {
		obj->dependencies.erase(this);
	}
	dependencies.clear();
	dependors.clear();
}

bool Game_object::trade_places(Game_object& other) {
	const Shape_info& info = get_info();
	const Shape_info& other_info = other.get_info();
	// Only objects with equal footprints in their present frames may swap.
	if (info.get_3d_xtiles(get_framenum()) != other_info.get_3d_xtiles(other.get_framenum()) ||
	    info.get_3d_ytiles(get_framenum()) != other_info.get_3d_ytiles(other.get_framenum())) {
		return false;
	}
	const Tile_pos here = get_tile_pos();
	const Tile_pos there = other.get_tile_pos();
	// Each stays on the map it was on.
	const int here_map = map_number();
	const int there_map = other.map_number();
	Game_object_shared keep_this;
	Game_object_shared keep_other;
	// Both are off the map before either is placed again, and the two shares keep them alive
	// meanwhile.
	remove_self(&keep_this);
	// With no chunk set, the move below does not try to remove the object a second time.
	set_invalid();
	other.remove_self(&keep_other);
	other.set_invalid();
	// The map is named outright, because an object without a chunk cannot supply its own.
	move(there.x, there.y, there.z, here_map);
	other.move(here.x, here.y, here.z, there_map);
	return true;
}

int Game_object::compare_paint_order(Game_object& a, Game_object& b) {
	switch (Paint_box(a).compare(b)) {
	case 1:
		return 0;
	case -1:
		return 1;
	default:
		return -1;
	}
}

bool Game_object::add(Game_object* obj, bool, bool combine, bool) {
	return combine && accept_dropped(obj);
}

// Combining is never asked for here, so it answers false unless a subclass overrides add.
bool Game_object::add_to_spot(Game_object* obj, int, bool dont_check, bool, bool noset) {
	return add(obj, dont_check, false, noset);
}

int Game_object::rotated_frame(int quarter_turns) const {
	return get_info().get_rotated_frame(get_framenum(), quarter_turns);
}

int Game_object::get_attack_range(const Weapon_info* winf, int range) const {
	if (!winf) {
		return range < 0 ? 3 : range;
	}
	// These uses give 31 whatever range was passed; otherwise a negative range means the weapon's
	// own.
	if (winf->uses == 1 || winf->uses == 2) {
		return 31;
	}
	return range < 0 ? winf->range : range;
}

int Game_object::get_quantity() const {
	if (get_info().get_shape_class() != quantity_class) {
		return 1;
	}
	// The top bit is not part of the count: a quality of 0x85 means 5, and 0x80 counts as 1.
	const int count = quality & 0x7f;
	return count == 0 ? 1 : count;
}

int Game_object::get_volume() const {
	return get_info().get_volume();
}

namespace {
int weight_of(const Shape_info& info, int count) {
	int weight = count * info.get_weight();
	if (info.has_shape_flag(Shape_info::lightweight)) {
		// A total of 25 becomes 2, and anything up to 9, even 0, becomes 1.
		weight = weight > 9 ? weight / 10 : 1;
	}
	if (info.get_shape_class() == quantity_class) {
		weight = std::max(weight, 1);
	}
	return weight;
}
} // namespace

int Game_object::get_weight() const {
	return weight_of(get_info(), get_quantity());
}

int Game_object::weight_of_quantity(int shapenum, int count) {
	return weight_of(ShapeID(shapenum, 0).get_info(), count);
}

int Game_object::weight_limit() const {
	const Container_game_object* owner = get_owner();
	if (!owner || owner->get_info().has_shape_flag(Shape_info::extradimensional_storage)) {
		return 0;
	}
	// The question passes outwards from holder to holder, and an override in the holder's class
	// takes part.
	return owner->weight_limit();
}

void Ifix_game_object::move(int newtx, int newty, int newlift, int newmap) {
	const Game_window* gwin = Game_window::get_instance();
	const World_map* current = gwin ? gwin->get_map() : nullptr;
	// While the map is caching out objects, a move is no edit and must not mark the fixed data as
	// changed.
	const bool evicting = current && current->get_caching_out() > 0;
	if (!evicting && get_chunk()) {
		// Noted before the move for the chunk being left, and again after it for the one entered.
		get_chunk()->get_map()->note_fixed_change(chunk_x(), chunk_y());
	}
	Game_object::move(newtx, newty, newlift, newmap);
	if (!evicting && get_chunk()) {
		get_chunk()->get_map()->note_fixed_change(chunk_x(), chunk_y());
	}
}

void Ifix_game_object::remove_self(Game_object_shared* keep) {
	// Must come first: afterwards the chunk is gone and the object may be too.
	if (get_chunk()) {
		get_chunk()->get_map()->note_fixed_change(chunk_x(), chunk_y());
	}
	Game_object::remove_self(keep);
}

void Terrain_game_object::restore_flat() {
	// The object must still be in a chunk, as the pointer is used unchecked; both callers test it
	// first.
	Chunk_flats* flats = get_chunk()->get_terrain();
	if (!flats) {
		return;
	}
	// A covered flat with shape -1 is replaced by shape 12, frame 0.
	flats->set_flat(get_tx(), get_ty(), prev_flat.get_shapenum() == -1 ? ShapeID(12, 0) : prev_flat);
	World_map::set_patterns_modified();
}

void Terrain_game_object::remove_self(Game_object_shared* keep) {
	World_chunk* chunk = get_chunk();
	// The pattern is edited only for a final removal; one with keep, or during caching out, leaves
	// it as it is.
	if (!keep && chunk && chunk->get_map()->get_caching_out() == 0) {
		chunk->get_map()->set_map_modified();
		restore_flat();
	}
	Game_object::remove_self(keep);
}

void Terrain_game_object::move(int newtx, int newty, int newlift, int newmap) {
	World_chunk* chunk = get_chunk();
	if (chunk && chunk->get_map()->get_caching_out() > 0) {
		Game_object::move(newtx, newty, newlift, newmap);
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin && gwin->get_map()) {
		gwin->get_map()->set_map_modified();
	}
	if (chunk) {
		// Done before the move, while the chunk and tile still name the place to restore.
		restore_flat();
	}
	Game_object::move(newtx, newty, newlift, newmap);
	// Read again, since the move changes it. If the destination was refused, this is still the old
	// chunk, and the code below covers the restored flat again.
	chunk = get_chunk();
	if (chunk && chunk->get_terrain()) {
		Chunk_flats* flats = chunk->get_terrain();
		// The flat must be saved before the next line overwrites it, or it could not be put back
		// later.
		prev_flat = flats->get_flat(get_tx(), get_ty());
		flats->set_flat(get_tx(), get_ty(), ShapeID(get_shapenum(), get_framenum()));
		World_map::set_patterns_modified();
	}
}
