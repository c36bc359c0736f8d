/*
 * Decodes a chunk record into 256 flats, encodes them again, and paints them into a cached image
 * or straight into the current paint buffer. Edits touch only the flats; the image catches up when
 * abort_edits or commit_edits redraws it through get_image. A static ring orders patterns by use.
 * Drawing does not enter a pattern there, mark_used does, and eviction and free_all_images reach
 * only listed patterns.
 */
#include "objs/chunk_flats.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "objs/tile_pos.h"
#include "shapes/shape_frame.h"

#include <cstring>

Chunk_flats* Chunk_flats::lru_newest = nullptr;
int Chunk_flats::lru_count = 0;

namespace {
// The flat a substitute search passes over: the games' "no ground here".
constexpr int blank_flat_shape = 12;

// Null unless the frame holds a full raw tile, since copy8 is told to read c_tilesize squared
// bytes from it.
const Shape_frame* flat_frame_of(const ShapeID& id) {
	const Shape_frame* frame = id.lookup_frame().frame;
	return frame && !frame->is_rle() && frame->get_data() && frame->get_size() >= c_tilesize * c_tilesize ? frame
	                                                                                                      : nullptr;
}
} // namespace

Chunk_flats::Chunk_flats(const uint8_t* record, bool wide) {
	for (int i = 0; i < 256; i++) {
		int shape;
		int frame;
		if (wide) {
			const uint8_t* e = record + 3 * i;
			shape = e[0] + 256 * e[1];
			frame = e[2];
		} else {
			const uint8_t* e = record + 2 * i;
			// The second byte shares its bits: 0x2C, 0x0D gives shape 44 + 256 = 300 and frame 3;
			// the top bit is ignored.
			shape = e[0] + 256 * (e[1] & 3);
			frame = (e[1] >> 2) & 31;
		}
		flats[static_cast<size_t>(i)] = ShapeID(shape, frame);
	}
}

Chunk_flats::Chunk_flats() = default;

Chunk_flats::~Chunk_flats() {
	unlink_used();
}

void Chunk_flats::set_flat(int tx, int ty, const ShapeID& id) {
	// Later edits must not overwrite this copy, or abort_edits would restore a half-edited
	// pattern.
	if (!undo_flats) {
		undo_flats = std::make_unique<Flats>(flats);
	}
	flats[static_cast<size_t>(tx + 16 * ty)] = id;
	modified = true;
}

bool Chunk_flats::abort_edits() {
	if (!undo_flats) {
		return false;
	}
	flats = *undo_flats;
	undo_flats.reset();
	get_image();
	return true;
}

bool Chunk_flats::commit_edits() {
	if (!undo_flats) {
		return false;
	}
	undo_flats.reset();
	get_image();
	return true;
}

int Chunk_flats::write_record(uint8_t* out, bool wide) const {
	for (int i = 0; i < 256; i++) {
		const ShapeID& id = flats[static_cast<size_t>(i)];
		const auto shape = static_cast<uint16_t>(id.get_shapenum());
		const auto frame = static_cast<uint8_t>(id.get_framenum());
		if (wide) {
			out[3 * i] = static_cast<uint8_t>(shape & 0xff);
			out[3 * i + 1] = static_cast<uint8_t>(shape >> 8);
			out[3 * i + 2] = frame;
		} else {
			out[2 * i] = static_cast<uint8_t>(shape & 0xff);
			// Shape bits above the tenth are lost here, so ask needs_wide_entries before choosing
			// this form.
			out[2 * i + 1] = static_cast<uint8_t>(((shape >> 8) & 3) | (frame << 2));
		}
	}
	return wide ? c_wide_record_size : c_narrow_record_size;
}

bool Chunk_flats::needs_wide_entries() const {
	for (const ShapeID& id : flats) {
		// The casts turn negative numbers into large ones: shape -1 counts as 65535 and needs the
		// wide form.
		if (static_cast<uint16_t>(id.get_shapenum()) > 1023 || static_cast<uint8_t>(id.get_framenum()) > 31) {
			return true;
		}
	}
	return false;
}

void Chunk_flats::mark_used() {
	if (lru_newest == this) {
		return;
	}
	unlink_used();
	lru_count++;
	if (!lru_newest) {
		lru_older = lru_newer = this;
	} else {
		// The ring is closed, so the newest pattern's newer link leads to the oldest; the new
		// entry goes between the two.
		Chunk_flats* least = lru_newest->lru_newer;
		lru_older = lru_newest;
		lru_newer = least;
		lru_newest->lru_newer = this;
		least->lru_older = this;
	}
	lru_newest = this;
}

void Chunk_flats::unlink_used() {
	// A null link means not listed, which makes repeated calls harmless, also from the destructor.
	if (!lru_older) {
		return;
	}
	if (lru_older == this) {
		lru_newest = nullptr;
	} else {
		lru_older->lru_newer = lru_newer;
		lru_newer->lru_older = lru_older;
		if (lru_newest == this) {
			lru_newest = lru_older;
		}
	}
	lru_older = lru_newer = nullptr;
	lru_count--;
}

void Chunk_flats::free_image() {
	image.reset();
}

void Chunk_flats::free_all_images() {
	Chunk_flats* p = lru_newest;
	// A ring has no null end, so the count stops the walk; the patterns stay listed without their
	// images.
	for (int i = 0; p != nullptr && i < lru_count; i++, p = p->lru_older) {
		p->free_image();
	}
}

Image_buffer8* Chunk_flats::get_image() {
	if (!image) {
		if (lru_count > c_max_images && lru_newest) {
			// With 101 patterns listed, the oldest loses its image and its place, leaving 100.
			Chunk_flats* least = lru_newest->lru_newer;
			least->free_image();
			least->unlink_used();
		}
		image = std::make_unique<Image_buffer8>(c_image_side, c_image_side);
	}
	// Every call redraws all tiles, even into an existing image; peek_image avoids that cost.
	for (int ty = 0; ty < c_tiles_per_chunk; ty++) {
		for (int tx = 0; tx < c_tiles_per_chunk; tx++) {
			render_tile(tx, ty);
		}
	}
	return image.get();
}

void Chunk_flats::render_tile(int tx, int ty) {
	if (!image) {
		return;
	}
	const ShapeID& id = get_flat(tx, ty);
	const Shape_frame* frame = id.lookup_frame().frame;
	if (!frame) {
		return;
	}
	const Shape_frame* flat = flat_frame_of(id);
	if (!flat && frame->is_rle()) {
		// A ground object stands on this tile: the ground under it is
		// borrowed from a neighbour, else from any flat of the pattern.
		for (int y = ty - 1; y <= ty + 1 && !flat; y++) {
			for (int x = tx - 1; x <= tx + 1 && !flat; x++) {
				if (x < 0 || y < 0 || x >= c_tiles_per_chunk || y >= c_tiles_per_chunk) {
					continue;
				}
				const ShapeID& near = get_flat(x, y);
				if (near.get_shapenum() == blank_flat_shape && near.get_framenum() == 0) {
					continue;
				}
				flat = flat_frame_of(near);
			}
		}
		// Last resort, in index order; unlike the neighbour search, this one accepts the blank
		// flat.
		for (size_t i = 0; i < flats.size() && !flat; i++) {
			flat = flat_frame_of(flats[i]);
		}
	}
	if (flat) {
		image->copy8(flat->get_data(), c_tilesize, c_tilesize, tx * c_tilesize, ty * c_tilesize);
	}
}

void Chunk_flats::paint_tiles(int cx, int cy, int pass) const {
	const Game_window* gwin = Game_window::get_instance();
	Image_buffer8* buffer = current_paint_buffer();
	if (!gwin || !buffer) {
		return;
	}
	for (int ty = 0; ty < c_tiles_per_chunk; ty++) {
		for (int tx = 0; tx < c_tiles_per_chunk; tx++) {
			const ShapeID& id = get_flat(tx, ty);
			const Shape_frame* frame = id.lookup_frame().frame;
			if (!frame) {
				continue;
			}
			int sx;
			int sy;
			gwin->tile_to_screen(cx * c_tiles_per_chunk + tx, cy * c_tiles_per_chunk + ty, 0, sx, sy);
			// Objects can spread over tiles visited later, so the flats need their own pass, run
			// first.
			if (pass == 1 && !frame->is_rle()) {
				if (const Shape_frame* flat = flat_frame_of(id)) {
					// The screen position is taken as the tile's last pixel: with 8-pixel tiles,
					// sx 107 starts the copy at 100.
					buffer->copy8(flat->get_data(), c_tilesize, c_tilesize, sx + 1 - c_tilesize, sy + 1 - c_tilesize);
				}
			} else if (pass == 2 && frame->is_rle()) {
				id.draw_at(sx, sy);
			}
		}
	}
}
