/*
 * Turns descriptions of shapes into artwork and properties that the engine can load. Each
 * description is drawn as a single-colour shape, the shapes are packed into an archive by number,
 * and World_shapes writes that archive to its folders and loads it into a library. It then fills
 * in each shape's info from the same description, so pictures and properties agree. World adds a
 * Game_window on top of these shapes.
 */
#include "support/world_shapes.h"

#include "imagewin/image_window8.h"

#include "files/file_spec.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include <algorithm>
#include <optional>
#include <string>

namespace test_support {

// Type fills bits 0-3, criteria bits 4-9 and distance the bits from 10 up. Type 5, criteria 2,
// distance 3 give 0x5 + 0x20 + 0xC00 = 0xC25. Nothing is masked, so type must stay below 16 and
// criteria below 64 or they spill into the next field.
unsigned egg_type_word(int type, int criteria, int distance, unsigned flags) {
	return static_cast<unsigned>(type | (criteria << 4) | (distance << 10)) | flags;
}

std::array<uint8_t, 3> world_tfa(const World_shape& s) {
	// Height takes the top three bits, so 3 becomes 0x60 and only 0-7 can be told apart; the flags
	// below use the lower bits.
	uint8_t b0 = static_cast<uint8_t>((s.height & 7) << 5);
	if (s.animated) {
		b0 |= 0x04;
	}
	if (s.solid) {
		b0 |= 0x08;
	}
	if (s.water) {
		b0 |= 0x10;
	}
	// The class has the low four bits to itself, which leaves the upper half for the door and
	// transparency flags.
	uint8_t b1 = static_cast<uint8_t>(s.shape_class & 15);
	if (s.door) {
		b1 |= 0x20;
	}
	if (s.transparent) {
		b1 |= 0x80;
	}
	// Sizes are stored less one, so that 1-8 tiles fit in three bits. A shape of 3 by 2 tiles
	// gives 2 + (1 << 3) = 0x0A.
	uint8_t b2 = static_cast<uint8_t>(((s.xtiles - 1) & 7) | (((s.ytiles - 1) & 7) << 3));
	if (s.light_source) {
		b2 |= 0x40;
	}
	if (s.translucent) {
		b2 |= 0x80;
	}
	return {b0, b1, b2};
}

namespace {
Bytes shape_entry(const World_shape& s) {
	const std::string row(1, colour_char(s.colour));
	// A flat is a plain 8 by 8 tile, so its size and height in the description do not affect the
	// picture. The same tile serves for every frame.
	if (s.art == World_shape::Art::flat) {
		const Bytes tile = flat_tile(Art(8, std::string(8, colour_char(s.colour))));
		return flat_shape_entry(std::vector<Bytes>(static_cast<size_t>(s.frames), tile));
	}
	// The picture covers 8 pixels per tile and 4 more to the left and above for each unit of
	// height. For 2 by 2 tiles and height 2 both extents are 16 - 1 + 8 = 23, and the art is 24 by
	// 24 because the origin's own row and column are added.
	const int xleft = 8 * s.xtiles - 1 + 4 * s.height;
	const int yabove = 8 * s.ytiles - 1 + 4 * s.height;
	const Art art(static_cast<size_t>(yabove + 1), std::string(static_cast<size_t>(xleft + 1), colour_char(s.colour)));
	const Bytes frame = rle_frame(art, xleft, yabove, Scanlines::plain);
	return rle_shape_entry(std::vector<Bytes>(static_cast<size_t>(s.frames), frame));
}
} // namespace

const std::vector<World_shape>& standard_world_shapes() {
	namespace ws = world_shape;
	using A = World_shape::Art;
	// Designated initialisers must follow the order in which World_shape declares its fields, and
	// a field left out keeps its default. The order of the shapes themselves is free, since the
	// archive places them by number.
	static const std::vector<World_shape> shapes{
	    {.shape = ws::grass, .height = 0, .frames = 4, .art = A::flat, .colour = 3},
	    {.shape = ws::water, .height = 0, .water = true, .art = A::flat, .colour = 4},
	    {.shape = ws::cliff, .height = 0, .solid = true, .art = A::flat, .colour = 5},
	    {.shape = ws::rock, .solid = true, .colour = 6},
	    {.shape = ws::block, .solid = true, .colour = 8},
	    {.shape = ws::crate, .xtiles = 2, .ytiles = 2, .height = 2, .solid = true, .weight = 5, .volume = 4, .colour = 9},
	    {.shape = ws::pillar, .height = 3, .solid = true, .colour = 10},
	    {.shape = ws::wall, .xtiles = 3, .ytiles = 3, .height = 3, .solid = true, .colour = 11},
	    {.shape = ws::tall, .height = 2, .solid = true, .colour = 12},
	    {.shape = ws::stone, .solid = true, .weight = 2, .volume = 1, .colour = 13},
	    {.shape = ws::rug, .xtiles = 2, .ytiles = 2, .height = 0, .colour = 14},
	    {.shape = ws::slab, .xtiles = 4, .ytiles = 4, .solid = true, .occludes = true, .colour = 15},
	    {.shape = ws::wide, .xtiles = 2, .solid = true, .weight = 3, .colour = 16},
	    {.shape = ws::coins, .height = 0, .shape_class = 3, .weight = 1, .volume = 1, .colour = 17},
	    {.shape = ws::lamp,
	     .light_source = true,
	     .weight = 1,
	     .frames = 2,
	     .colour = 18,
	     .frame_lights = {{0, 0}, {1, 2}}},
	    {.shape = ws::bag, .shape_class = 6, .weight = 2, .volume = 10, .colour = 19},
	    {.shape = ws::door_x, .xtiles = 2, .height = 4, .solid = true, .door = true, .colour = 20},
	    {.shape = ws::door_y, .ytiles = 2, .height = 4, .solid = true, .door = true, .colour = 21},
	    {.shape = ws::open_door, .height = 4, .door = true, .colour = 22},
	    {.shape = ws::person, .height = 4, .shape_class = 13, .solid = true, .frames = 32, .colour = 23},
	    {.shape = ws::monster, .height = 4, .shape_class = 12, .solid = true, .frames = 16, .colour = 24},
	    {.shape = ws::egg, .shape_class = 7, .frames = 8, .colour = 25},
	    {.shape = ws::barge, .height = 0, .shape_class = 9, .colour = 26},
	    {.shape = ws::glass, .solid = true, .transparent = true, .colour = 27},
	    {.shape = ws::roof, .xtiles = 4, .ytiles = 4, .shape_class = 14, .solid = true, .mountain_top = 2, .colour = 28},
	    {.shape = ws::hill, .xtiles = 2, .ytiles = 2, .shape_class = 14, .solid = true, .mountain_top = 1, .colour = 29},
	    {.shape = ws::tower, .shape_class = 14, .solid = true, .colour = 30},
	    {.shape = ws::si_tiebreak, .solid = true, .frames = 20, .colour = 31},
	    {.shape = ws::bed, .xtiles = 2, .ytiles = 3, .solid = true, .frames = 21, .colour = 32},
	};
	return shapes;
}

Bytes world_shapes_archive(const std::vector<World_shape>& shapes) {
	int count = 0;
	for (const World_shape& s : shapes) {
		// The archive needs an entry for every number up to the highest. Shapes 3 and 7 alone make
		// 8 entries, of which the other six stay empty.
		count = std::max(count, s.shape + 1);
	}
	std::vector<Bytes> entries(static_cast<size_t>(count));
	for (const World_shape& s : shapes) {
		// If a number is listed twice, the later description replaces the earlier picture.
		entries[static_cast<size_t>(s.shape)] = shape_entry(s);
	}
	return shape_archive(entries);
}

// The archive must be on disk before the library loads it, and the library must be loaded before
// the infos are filled in.
World_shapes::World_shapes(const std::vector<World_shape>& shapes, int game) : folders_(game) {
	folders_.write_static("shapes.vga", world_shapes_archive(shapes));
	library_ = std::make_unique<Shape_library>();
	library_->load_files(File_spec("<STATIC>/shapes.vga"), std::nullopt);
	for (const World_shape& s : shapes) {
		Shape_info& info = library_->get_or_create_info(s.shape);
		if (s.mountain_top != 0) {
			// Through the data-file section reader: the record has no setter.
			Shape_info_map read;
			// The entry is text in the form shape/value, so shape 100 with value 2 is read from
			// 100/2 into the temporary map under key 100.
			apply_entry<Shape_info_readers::Mountain_tops>(read, std::to_string(s.shape) + "/" +
			                                                         std::to_string(s.mountain_top));
			// Copied before the setters below run, so that they have the last word on the fields
			// they set.
			info.copy_from(read[s.shape], false);
		}
		const std::array<uint8_t, 3> tfa = world_tfa(s);
		info.set_tfa(tfa[0], tfa[1], tfa[2]);
		info.set_weight_volume(static_cast<unsigned char>(s.weight), static_cast<unsigned char>(s.volume));
		info.set_occludes(s.occludes);
		// Each set bit becomes one flag number: 0x0005 sets flags 0 and 2. Bits above 15 are not
		// looked at.
		for (int bit = 0; bit < 16; bit++) {
			if (s.shape_flags & (1u << bit)) {
				info.set_shape_flag(bit, true);
			}
		}
		// One record per listed frame; a frame that is not listed gets none, which differs from a
		// listed light of 0.
		for (const auto& [frame, light] : s.frame_lights) {
			Light_info rec;
			rec.frame = static_cast<uint16_t>(frame);
			rec.light = static_cast<int8_t>(light);
			info.add_lightinf(rec);
		}
	}
}

// Defined here, where Shape_library is a complete type, as deleting it through a unique_ptr
// requires.
World_shapes::~World_shapes() = default;

World::World(const std::vector<World_shape>& shapes, int game)
    : shapes_(shapes, game), gwin_(std::make_unique<Game_window>()) {}

// Ownership of the image window passes through to the Game_window, so the caller must not expect
// to keep it.
World::World(const std::vector<World_shape>& shapes, int game, std::unique_ptr<Image_window8> window)
    : shapes_(shapes, game), gwin_(std::make_unique<Game_window>(std::move(window))) {}

World::~World() {
	// The world goes before the shapes it was made of.
	gwin_.reset();
}

} // namespace test_support
