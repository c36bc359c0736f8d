#include "support/world_shapes.h"

#include "files/file_spec.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include <algorithm>
#include <optional>
#include <string>

namespace test_support {

std::array<uint8_t, 3> world_tfa(const World_shape& s) {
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
	uint8_t b1 = static_cast<uint8_t>(s.shape_class & 15);
	if (s.door) {
		b1 |= 0x20;
	}
	if (s.transparent) {
		b1 |= 0x80;
	}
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
World_shape flat(int shape, int frames, int colour) {
	World_shape s;
	s.shape = shape;
	s.height = 0;
	s.frames = frames;
	s.art = World_shape::Art::flat;
	s.colour = colour;
	return s;
}

World_shape box(int shape, int xs, int ys, int h, bool solid, int colour) {
	World_shape s;
	s.shape = shape;
	s.xtiles = xs;
	s.ytiles = ys;
	s.height = h;
	s.solid = solid;
	s.colour = colour;
	return s;
}

Bytes shape_entry(const World_shape& s) {
	const std::string row(1, colour_char(s.colour));
	if (s.art == World_shape::Art::flat) {
		const Bytes tile = flat_tile(Art(8, std::string(8, colour_char(s.colour))));
		return flat_shape_entry(std::vector<Bytes>(static_cast<size_t>(s.frames), tile));
	}
	const int xleft = 8 * s.xtiles - 1 + 4 * s.height;
	const int yabove = 8 * s.ytiles - 1 + 4 * s.height;
	const Art art(static_cast<size_t>(yabove + 1), std::string(static_cast<size_t>(xleft + 1), colour_char(s.colour)));
	const Bytes frame = rle_frame(art, xleft, yabove, Scanlines::plain);
	return rle_shape_entry(std::vector<Bytes>(static_cast<size_t>(s.frames), frame));
}
} // namespace

const std::vector<World_shape>& standard_world_shapes() {
	namespace ws = world_shape;
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all;
		all.push_back(flat(ws::grass, 4, 3));
		World_shape w = flat(ws::water, 1, 4);
		w.water = true;
		all.push_back(w);
		World_shape c = flat(ws::cliff, 1, 5);
		c.solid = true;
		all.push_back(c);
		all.push_back(box(ws::rock, 1, 1, 1, true, 6));
		all.push_back(box(ws::block, 1, 1, 1, true, 8));
		World_shape crate = box(ws::crate, 2, 2, 2, true, 9);
		crate.weight = 5;
		crate.volume = 4;
		all.push_back(crate);
		all.push_back(box(ws::pillar, 1, 1, 3, true, 10));
		all.push_back(box(ws::wall, 3, 3, 3, true, 11));
		all.push_back(box(ws::tall, 1, 1, 2, true, 12));
		World_shape stone = box(ws::stone, 1, 1, 1, true, 13);
		stone.weight = 2;
		stone.volume = 1;
		all.push_back(stone);
		all.push_back(box(ws::rug, 2, 2, 0, false, 14));
		World_shape slab = box(ws::slab, 4, 4, 1, true, 15);
		slab.occludes = true;
		all.push_back(slab);
		World_shape wide = box(ws::wide, 2, 1, 1, true, 16);
		wide.weight = 3;
		all.push_back(wide);
		World_shape coins = box(ws::coins, 1, 1, 0, false, 17);
		coins.shape_class = 3;
		coins.weight = 1;
		coins.volume = 1;
		all.push_back(coins);
		World_shape lamp = box(ws::lamp, 1, 1, 1, false, 18);
		lamp.frames = 2;
		lamp.weight = 1;
		lamp.light_source = true;
		lamp.frame_lights = {{0, 0}, {1, 2}};
		all.push_back(lamp);
		World_shape bag = box(ws::bag, 1, 1, 1, false, 19);
		bag.shape_class = 6;
		bag.volume = 10;
		bag.weight = 2;
		all.push_back(bag);
		World_shape dx = box(ws::door_x, 2, 1, 4, true, 20);
		dx.door = true;
		all.push_back(dx);
		World_shape dy = box(ws::door_y, 1, 2, 4, true, 21);
		dy.door = true;
		all.push_back(dy);
		World_shape open = box(ws::open_door, 1, 1, 4, false, 22);
		open.door = true;
		all.push_back(open);
		World_shape person = box(ws::person, 1, 1, 4, true, 23);
		person.shape_class = 13;
		person.frames = 32;
		all.push_back(person);
		World_shape monster = box(ws::monster, 1, 1, 4, true, 24);
		monster.shape_class = 12;
		monster.frames = 16;
		all.push_back(monster);
		World_shape egg = box(ws::egg, 1, 1, 1, false, 25);
		egg.shape_class = 7;
		egg.frames = 8;
		all.push_back(egg);
		World_shape barge = box(ws::barge, 1, 1, 0, false, 26);
		barge.shape_class = 9;
		all.push_back(barge);
		World_shape glass = box(ws::glass, 1, 1, 1, true, 27);
		glass.transparent = true;
		all.push_back(glass);
		World_shape roof = box(ws::roof, 4, 4, 1, true, 28);
		roof.shape_class = 14;
		roof.mountain_top = 2;
		all.push_back(roof);
		World_shape hill = box(ws::hill, 2, 2, 1, true, 29);
		hill.shape_class = 14;
		hill.mountain_top = 1;
		all.push_back(hill);
		World_shape tower = box(ws::tower, 1, 1, 1, true, 30);
		tower.shape_class = 14;
		all.push_back(tower);
		World_shape tie = box(ws::si_tiebreak, 1, 1, 1, true, 31);
		tie.frames = 20;
		all.push_back(tie);
		World_shape bed = box(ws::bed, 2, 3, 1, true, 32);
		bed.frames = 21;
		all.push_back(bed);
		return all;
	}();
	return shapes;
}

Bytes world_shapes_archive(const std::vector<World_shape>& shapes) {
	int count = 0;
	for (const World_shape& s : shapes) {
		count = std::max(count, s.shape + 1);
	}
	std::vector<Bytes> entries(static_cast<size_t>(count));
	for (const World_shape& s : shapes) {
		entries[static_cast<size_t>(s.shape)] = shape_entry(s);
	}
	return shape_archive(entries);
}

World_shapes::World_shapes(const std::vector<World_shape>& shapes, int game) : folders_(game) {
	folders_.write_static("shapes.vga", world_shapes_archive(shapes));
	library_ = std::make_unique<Shape_library>();
	library_->load_files(File_spec("<STATIC>/shapes.vga"), std::nullopt);
	for (const World_shape& s : shapes) {
		Shape_info& info = library_->get_or_create_info(s.shape);
		if (s.mountain_top != 0) {
			// Through the data-file section reader: the record has no setter.
			Shape_info_map read;
			apply_entry<Shape_info_readers::Mountain_tops>(read, std::to_string(s.shape) + "/" +
			                                                         std::to_string(s.mountain_top));
			info.copy_from(read[s.shape], false);
		}
		const std::array<uint8_t, 3> tfa = world_tfa(s);
		info.set_tfa(tfa[0], tfa[1], tfa[2]);
		info.set_weight_volume(static_cast<unsigned char>(s.weight), static_cast<unsigned char>(s.volume));
		info.set_occludes(s.occludes);
		for (const auto& [frame, light] : s.frame_lights) {
			Light_info rec;
			rec.frame = static_cast<uint16_t>(frame);
			rec.light = static_cast<int8_t>(light);
			info.add_lightinf(rec);
		}
	}
}

World_shapes::~World_shapes() = default;

World::World(const std::vector<World_shape>& shapes, int game)
    : shapes_(shapes, game), gwin_(std::make_unique<Game_window>()) {}

World::~World() {
	// The world goes before the shapes it was made of.
	gwin_.reset();
}

} // namespace test_support
