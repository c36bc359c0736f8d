// The map-wide tools: the minimap file, the list of shapes the game uses
// and the map editor's search for objects of a shape.
#include "files/commit_file.h"
#include "files/flex.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/pattern_colours.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

namespace {
constexpr int msg_reading_superchunk = 864;
constexpr int msg_pattern_colours = 865;
constexpr int msg_painting_map = 866;
// The minimap has one pixel per chunk.
constexpr int minimap_side = c_num_chunks;
// Searched colours: the ones the games do not cycle.
constexpr int colours_searched = 224;

void show_centred(const std::string& text) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin && gwin->get_effects()) {
		// The window is marked for repainting along with the text; without a window or effects
		// nothing is shown.
		gwin->get_effects()->center_text(text);
		gwin->set_all_dirty();
	}
}

std::unique_ptr<Shape_frame> frame_of(const std::vector<uint8_t>& pixels) {
	return std::make_unique<Shape_frame>(pixels.data(), minimap_side, minimap_side, 0, 0, true);
}
} // namespace

// Gives one palette index per terrain, at the terrain's own number, so that paint_minimap_frame
// can look colours up directly by pattern number.
std::vector<uint8_t> World_map::compute_pattern_colours() {
	read_all_chunk_flats();
	Screen_palette pal;
	pal.load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"), 0);
	std::vector<uint8_t> colours(chunk_terrains.size(), 0);
	for (size_t n = 0; n < chunk_terrains.size(); n++) {
		Chunk_flats* flats = get_chunk_flats(static_cast<int>(n));
		if (flats) {
			flats->mark_used();
			// An image that is already there is used, and get_image() is called only when there is
			// none.
			const Image_buffer8* image = flats->peek_image() ? flats->peek_image() : flats->get_image();
			colours[n] = mean_image_colour(*image, 0, 0, image->get_width(), image->get_height(), pal);
		} else {
			// A terrain without flats gets the colour nearest to black; a negative result of the
			// search becomes 0.
			colours[n] = static_cast<uint8_t>(std::max(pal.closest_colour(0, 0, 0, colours_searched), 0));
		}
	}
	return colours;
}

void World_map::paint_minimap_frame(Shape& shape, const std::vector<uint8_t>& pattern_colours) {
	std::vector<uint8_t> pixels(static_cast<size_t>(minimap_side) * minimap_side, 0);
	for (int cy = 0; cy < c_num_chunks; cy++) {
		for (int cx = 0; cx < c_num_chunks; cx++) {
			// The patterns are indexed by column first, but the pixels are stored row by row:
			// chunk (3, 2) goes to pixel 2 * minimap_side + 3. A pattern number without a colour
			// is painted as 0.
			const size_t n = pattern_numbers[cx][cy];
			pixels[static_cast<size_t>(cy) * minimap_side + cx] = n < pattern_colours.size() ? pattern_colours[n] : 0;
		}
	}
	// A map's frame has the map's number, so the shape must reach that far before the frame is
	// replaced.
	if (static_cast<int>(shape.get_num_frames()) < map_num + 1) {
		shape.set_frame_count(map_num + 1);
	}
	shape.replace_frame(frame_of(pixels), map_num);
}

void World_map::save_minimap() {
	show_centred(Message_table::message_text(msg_pattern_colours));
	// The colours are worked out once, from this map's terrains, and used for painting every map.
	const std::vector<uint8_t> colours = compute_pattern_colours();
	Game_window* gwin = Game_window::get_instance();
	Shape shape;
	const int maps = gwin ? gwin->get_map_count() : 0;
	shape.set_frame_count(std::max(maps, 1));
	// A map number the game has no map of still needs a frame.
	const std::vector<uint8_t> blank(static_cast<size_t>(minimap_side) * minimap_side, 0);
	for (int m = 0; m < std::max(maps, 1); m++) {
		shape.replace_frame(frame_of(blank), m);
	}
	if (gwin && gwin->get_effects()) {
		gwin->get_effects()->remove_texts();
	}
	for (int m = 0; m < maps; m++) {
		if (World_map* map = gwin->get_map(m)) {
			show_centred(std::string(Message_table::message_text(msg_painting_map)) + " " + std::to_string(m));
			map->paint_minimap_frame(shape, colours);
		}
	}
	OCommitFileDataSource out("<PATCH>/minimaps.vga");
	{
		// The writer is closed and gone before the commit, so the finished file is what gets
		// committed.
		Flex_writer writer(out, "Written by Orvan", 1);
		shape.write_frames(out);
		writer.end_entry();
		writer.close();
	}
	out.commit();
	if (gwin) {
		if (gwin->get_effects()) {
			gwin->get_effects()->remove_texts();
		}
		gwin->set_all_dirty();
	}
}

// The bits array has length bytes, one bit per shape. Objects in the chunks are marked first,
// which needs every superchunk read, and then shapes that the shape data alone shows to be used.
void World_map::find_used_shapes(uint8_t* bits, int length) {
	std::memset(bits, 0, static_cast<size_t>(std::max(length, 0)));
	std::cout << "Reading all chunks";
	for (int s = 0; s < c_num_superchunks; s++) {
		std::cout << '.' << std::flush;
		show_centred(std::string(Message_table::message_text(msg_reading_superchunk)) + " " + std::to_string(s));
		if (!superchunk_read[s]) {
			read_superchunk(s);
		}
	}
	std::cout << std::endl;
	const Shape_library* library = Shape_library::get_instance();
	const int shapes = library ? library->get_num_shapes() : 0;
	// Bounded by both the array and the library: 128 bytes have room for 1024 shapes, fewer if the
	// library is smaller.
	const int n = std::min(8 * std::max(length, 0), shapes);
	const auto mark = [bits, n](int shape) {
		if (shape >= 0 && shape < n) {
			// Shape 10 is bit 2 of byte 1, for example.
			bits[shape / 8] = static_cast<uint8_t>(bits[shape / 8] | (1 << (shape % 8)));
		}
	};
	for (int cy = 0; cy < c_num_chunks; cy++) {
		for (int cx = 0; cx < c_num_chunks; cx++) {
			get_chunk(cx, cy)->walk_objects([&mark](Game_object* obj) { mark(obj->get_shapenum()); });
		}
	}
	// Monsters and the projectiles of weapons count as used even when no object of theirs stands
	// on the map.
	for (int s = 0; s < n; s++) {
		const Shape_info& info = ShapeID(s, 0).get_info();
		if (info.get_monster_info()) {
			mark(s);
		}
		if (const Weapon_info* weapon = info.get_weapon_info()) {
			if (weapon->projectile > 0 && weapon->projectile < n) {
				mark(weapon->projectile);
			}
		}
	}
	for (int s = 150; s < n; s++) {
		if ((bits[s / 8] & (1 << (s % 8))) == 0) {
			std::cout << "Shape " << s << " not found in game" << std::endl;
		}
	}
}

// Searches chunk by chunk in row order, or in exactly the reverse order, and returns the first
// match after start, or null. Superchunks are read when the search reaches them, so a long search
// can load much of the map.
Game_object* World_map::seek_shape(int shape, bool backwards, Game_object* start, int frame, int quality) {
	const auto matches = [shape, frame, quality](const Game_object* obj) {
		return obj->get_shapenum() == shape && (frame == c_any_framenum || obj->get_framenum() == frame) &&
		       (quality == c_any_qual || obj->get_quality() == quality);
	};
	constexpr int last = c_num_chunks * c_num_chunks - 1;
	const int step = backwards ? -1 : 1;
	int a = backwards ? last : 0;
	const Game_object* top = start ? start->get_top_owner() : nullptr;
	// A start counts only if its outermost owner stands in a chunk of this map. Otherwise the
	// search covers the whole map from its first or last chunk.
	if (top && top->get_chunk() && top->get_chunk()->get_map() == this) {
		a = top->get_chunk()->get_cx() + c_num_chunks * top->get_chunk()->get_cy();
	} else {
		top = nullptr;
		start = nullptr;
	}
	for (; a >= 0 && a <= last; a += step) {
		const int cx = a % c_num_chunks;
		const int cy = a / c_num_chunks;
		const int s = superchunk_of(cx, cy);
		if (!superchunk_read[s]) {
			read_superchunk(s);
		}
		World_chunk* chunk = get_chunk(cx, cy);
		std::vector<Game_object*> order;
		chunk->walk_objects([&order](Game_object* obj) { order.push_back(obj); });
		if (backwards) {
			// Going back through the chunks also means going back through the objects of a chunk,
			// so that a match just before the start is found first.
			std::reverse(order.begin(), order.end());
		}
		// In the start's chunk only what follows the start counts; a start
		// inside a container is never met in the list.
		bool passed = start == nullptr;
		for (Game_object* obj : order) {
			if (!passed) {
				passed = obj == start;
				continue;
			}
			if (matches(obj)) {
				return obj;
			}
		}
		// Later chunks are searched in full.
		start = nullptr;
	}
	return nullptr;
}
