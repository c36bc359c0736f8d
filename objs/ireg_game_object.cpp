/*
 * Moves, paints and removes an object that lies in a container or in a chunk, and keeps its 64
 * flags in two 32-bit words. Moving and removing both go through the owner when there is one.
 * Painting asks get_flag whether to draw the plain shape or a silhouette.
 */
#include "objs/ireg_game_object.h"

#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/world_leave_watch.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"

void Ireg_game_object::move(int newtx, int newty, int newlift, int newmap) {
	if (owner) {
		owner->remove(this);
		set_invalid();
	}
	Game_object::move(newtx, newty, newlift, newmap);
}

void Ireg_game_object::paint() {
	if (!get_flag(invisible)) {
		Game_object::paint();
		return;
	}
	int x;
	int y;
	if (!screen_point(x, y)) {
		return;
	}
	const Shape_frame* frame = lookup_frame().frame;
	const Shape_library* library = Shape_library::get_instance();
	Image_buffer8* buffer = current_paint_buffer();
	if (frame && frame->is_rle() && library && buffer) {
		frame->draw_rle_silhouette(buffer, x, y, library->get_invisible_xform());
	}
}

void Ireg_game_object::remove_self(Game_object_shared* keep) {
	// The reference is taken before the removal, so that the caller holds the object when its
	// place lets go of it.
	if (keep) {
		*keep = shared_from_this();
	}
	if (!keep && (owner || get_chunk())) {
		// Told while its place still owns it, so that it is whole.
		tell_object_leaving(this);
	}
	if (owner) {
		owner->remove(this);
	} else if (World_chunk* chunk = get_chunk()) {
		chunk->remove(this);
	}
}

bool Ireg_game_object::is_movable() const {
	return get_info().get_weight() != 0;
}

void Ireg_game_object::set_flag(int flag) {
	// A negative number turns into a huge one here and so fails both range tests; 40 sets bit 8 of
	// flags2.
	const unsigned n = static_cast<unsigned>(flag);
	if (n < 32) {
		flags |= 1u << n;
	} else if (n < 64) {
		flags2 |= 1u << (n - 32);
	}
}

void Ireg_game_object::clear_flag(int flag) {
	const unsigned n = static_cast<unsigned>(flag);
	if (n < 32) {
		flags &= ~(1u << n);
	} else if (n < 64) {
		flags2 &= ~(1u << (n - 32));
	}
}

bool Ireg_game_object::get_flag(int flag) const {
	const unsigned n = static_cast<unsigned>(flag);
	if (n < 32) {
		return (flags >> n) & 1;
	}
	if (n < 64) {
		return (flags2 >> (n - 32)) & 1;
	}
	return false;
}
