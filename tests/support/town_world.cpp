/*
 * Sets up a small town on a grid map for tests of how people behave: shapes, ground, residents,
 * furniture, a clock and, if wanted, usecode. Constructing a town lays the picture and reads the
 * superchunks under it; people and furniture are then added, and run() or period_change() moves
 * time on. The town keeps shared pointers to what it adds, because the game window is handed raw
 * ones. It also changes global settings, which its destructor resets. A Town_usecode uses its
 * town's residents and window when destroyed, so it must go before the town does.
 */
#include "support/town_world.h"

#include "actors/main_actor.h"
#include "actors/script_schedule_names.h"
#include "schedules/schedule.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "support/usecode_assembler.h"
#include "usecode/ucfunction.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "support/archive_fixtures.h"
#include "support/shape_records.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <set>

namespace test_support {

// Built on the first call and kept for the whole process. with_town() copies the list before
// adding to it, so the extra shapes of one town do not reach another.
const std::vector<World_shape>& town_shapes() {
	static const std::vector<World_shape> shapes = [] {
		namespace ts = town_shape;
		std::vector<World_shape> all;
		for (const int s : {ts::shutter, ts::shutter_wide, ts::sign_light, ts::candle}) {
			all.push_back({.shape = s, .height = 2, .frames = 8, .colour = 30});
		}
		for (const int s : {ts::bg_street_lamp, ts::bg_wall_lamp, ts::lamp_lit_day, ts::lamp_lit_night, ts::lamp_unlit}) {
			all.push_back({.shape = s, .height = 3, .solid = true, .frames = 4, .colour = 31});
		}
		all.push_back({.shape = ts::bell, .height = 1, .frames = 21, .colour = 32});
		all.push_back({.shape = ts::si_exempt_person, .height = 4, .shape_class = 13, .solid = true, .frames = 32,
		               .colour = 33});
		for (const int s : {ts::bed, ts::bg_bed, ts::bg_bed_other}) {
			all.push_back({.shape = s, .xtiles = 2, .ytiles = 3, .height = 1, .solid = true, .frames = 24, .colour = 34});
		}
		all.push_back({.shape = ts::bed_wide, .xtiles = 3, .ytiles = 3, .height = 1, .solid = true, .frames = 24,
		               .colour = 34});
		for (const int s : {ts::chair, ts::chair_other}) {
			all.push_back({.shape = s, .height = 1, .frames = 8, .colour = 35});
		}
		for (const int s : {ts::table, ts::table_long, ts::counter, ts::table_round, ts::table_small, ts::office_table}) {
			all.push_back({.shape = s, .xtiles = 3, .ytiles = 2, .height = 2, .solid = true, .frames = 4, .colour = 20});
		}
		for (const int s : {ts::desk, ts::desk_other, ts::prep_table, ts::prep_cutting, ts::prep_oven, 1018, 1003, 872}) {
			all.push_back({.shape = s, .xtiles = 2, .height = 2, .solid = true, .frames = 4, .colour = 21});
		}
		for (const int s : {ts::food, ts::food_other}) {
			all.push_back({.shape = s, .height = 0, .weight = 1, .volume = 1, .frames = 32, .colour = 22});
		}
		for (const int s : {ts::tableware, ts::tableware_other}) {
			all.push_back({.shape = s, .height = 0, .weight = 1, .volume = 1, .frames = 8, .colour = 23});
		}
		all.push_back({.shape = ts::plate, .height = 0, .weight = 1, .volume = 1, .frames = 6, .colour = 24});
		all.push_back({.shape = ts::barge, .height = 0, .frames = 1, .colour = 25});
		// The crafts' furniture and what they make.
		all.push_back({.shape = ts::fire, .xtiles = 2, .ytiles = 2, .height = 1, .solid = true, .frames = 4, .colour = 26});
		for (const int s : {ts::anvil, ts::trough}) {
			all.push_back({.shape = s, .xtiles = 3, .height = 1, .solid = true, .frames = 4, .colour = 27});
		}
		all.push_back({.shape = ts::bellows, .height = 1, .solid = true, .frames = 3, .colour = 28});
		all.push_back({.shape = ts::well, .xtiles = 2, .ytiles = 2, .height = 2, .solid = true, .frames = 1, .colour = 29});
		all.push_back({.shape = ts::well_crank, .height = 1, .frames = 12, .colour = 26});
		all.push_back({.shape = ts::oven, .xtiles = 3, .ytiles = 2, .height = 2, .solid = true, .frames = 1, .colour = 27});
		all.push_back({.shape = ts::loom, .xtiles = 3, .height = 2, .solid = true, .frames = 4, .colour = 28});
		for (const int s : {ts::lectern, ts::si_lectern, ts::spinning_wheel}) {
			all.push_back({.shape = s, .height = 2, .solid = true, .frames = 6, .colour = 29});
		}
		all.push_back({.shape = ts::prayer_place, .height = 0, .frames = 1, .colour = 26});
		struct Item {
			int shape;
			int frames;
		};
		// These items differ only in shape and frame count; all lie flat with weight and volume 1.
		for (const Item it : {Item{ts::tongs, 1}, Item{ts::hammer, 1}, Item{ts::blank, 5}, Item{ts::bucket, 2},
		                      Item{ts::flour, 20}, Item{ts::dough, 3}, Item{ts::book, 6}, Item{ts::work_piece, 4},
		                      Item{ts::raw_material, 3}, Item{ts::thread, 10}, Item{ts::cloth, 10}, Item{ts::shears, 1},
		                      Item{ts::garment, 8}, Item{ts::garment_other, 8}, Item{ts::si_garment, 8}}) {
			all.push_back(
			    {.shape = it.shape, .height = 0, .weight = 1, .volume = 1, .frames = it.frames, .colour = 27});
		}
		all.push_back({.shape = ts::path_marker, .height = 0, .frames = 8, .art = World_shape::Art::flat, .colour = 26});
		for (const int s : {ts::scythe, ts::pick, ts::loot, ts::loot + 2}) {
			all.push_back({.shape = s, .height = 0, .weight = 1, .volume = 1, .frames = 1, .colour = 27});
		}
		// The patrol prop is the book of the crafts above.
		all.push_back({.shape = ts::crop, .height = 1, .frames = 16, .colour = 29});
		for (const int s : {ts::rock, ts::rock_other}) {
			all.push_back({.shape = s, .height = 1, .solid = true, .frames = 4, .colour = 30});
		}
		all.push_back({.shape = ts::ore, .height = 0, .weight = 1, .volume = 1, .frames = 2, .colour = 31});
		all.push_back({.shape = ts::ore_worn, .height = 0, .weight = 1, .volume = 1, .frames = 10, .colour = 31});
		return all;
	}();
	return shapes;
}

// These are not in town_shapes(), so a town has them only when they are passed as its extra
// shapes. A town that uses them can then call add_resting_records() for the matching library
// records.
const std::vector<World_shape>& resting_shapes() {
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all;
		for (const int s : {town_shape::si_flat_sleeper, town_shape::short_person, town_shape::short_beast}) {
			all.push_back({.shape = s, .height = 2, .shape_class = 13, .solid = true, .frames = 32, .colour = 33});
		}
		return all;
	}();
	return shapes;
}

void add_resting_records(Town_world& town) {
	Shape_library& library = town.grid().world().library();
	add_barge_type(library, town_shape::chair_other, 2);
	// 3 << 2 is 12: the value 3 placed above the two lowest bits.
	add_monster_record(library, town_shape::short_beast, {{4, 3 << 2}});
}

// Takes the period before the type, while set() wants the type first and the period last; mixing
// them up compiles, as both are ints.
Schedule_entry town_entry(int period, int type, const Tile_pos& place) {
	Schedule_entry e;
	e.set(place.x, place.y, place.z, type, period);
	return e;
}

std::vector<std::string> open_ground(int w, int h) {
	return std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
}

// Setting the type comes first, so the probe is the schedule in place at the end whatever the type
// change does. The NPC owns the probe; the returned pointer is only for looking at it and dies
// when the NPC is given another schedule.
Probe_schedule* probe(const std::shared_ptr<Npc_actor>& npc, int type) {
	npc->set_schedule_type(type);
	auto s = std::make_unique<Probe_schedule>(npc.get());
	Probe_schedule* raw = s.get();
	npc->set_schedule(std::move(s));
	return raw;
}

// Assembles the program and reads it from memory into a machine that starts with an empty table.
// The window gets a raw pointer while this object keeps ownership. Empty schedule_names leave the
// global names as they are; the town's constructor has already cleared them, so names must be
// given here, after the town exists.
Town_usecode::Town_usecode(Town_world& town, const char* program, std::vector<std::string> schedule_names)
    : town_(town), machine_(std::make_unique<Usecode_internal>(Usecode_internal::Empty_table{})) {
	const Bytes bytes = assemble_usecode(program);
	IBufferDataView in(bytes.data(), bytes.size());
	machine_->read_usecode_stream(in, false, "town usecode");
	town_.window().set_usecode(machine_.get());
	if (!schedule_names.empty()) {
		script_schedule_names() = std::move(schedule_names);
	}
}

// The residents' schedules are dropped while the machine still exists, since they may be using it.
// The window then forgets its pointer before machine_ is destroyed along with the members.
Town_usecode::~Town_usecode() {
	for (const auto& npc : town_.residents()) {
		npc->set_schedule(nullptr);
	}
	town_.window().set_usecode(nullptr);
}

// Gives -1 when the program has no such function and 0 when the function holds fewer statics than
// asked for. A negative n becomes a huge size_t in the cast, so it gives 0 as well.
int Town_usecode::static_of(int fun, int n) {
	const Usecode_function* f = machine_->find_function(fun);
	if (f == nullptr) {
		return -1;
	}
	if (static_cast<size_t>(n) >= f->statics.size()) {
		return 0;
	}
	return f->statics[static_cast<size_t>(n)].to_int();
}

namespace {
// The palettes the clock chooses among for a shown town: the grid window's
// colours by day, three quarters as bright at dusk and half at night, so
// that the town's frames show the hour as the game does.
void write_town_palettes(const Game_folders& folders) {
	// The position in the archive is the palette number: of the 13 entries, number 1 is made at
	// 75, number 2 at 50 and the others at 100. Each has 768 bytes, three for each of 256 colours.
	std::vector<Bytes> palettes;
	for (int n = 0; n < 13; ++n) {
		const std::array<uint8_t, 768> rgb = grid_colours(n == 1 ? 75 : n == 2 ? 50 : 100);
		palettes.emplace_back(rgb.begin(), rgb.end());
	}
	// Archives are kept by name: another test's palettes must not stay.
	U7file_registry::clear();
	folders.write_static("palettes.flx", flex_file(palettes));
}

std::vector<World_shape> with_town(const std::vector<World_shape>& extra) {
	std::vector<World_shape> all = town_shapes();
	all.insert(all.end(), extra.begin(), extra.end());
	return all;
}
} // namespace

Town_world::Town_world(const std::vector<std::string>& picture, int game, int x, int y)
    : Town_world(picture, {}, game, x, y) {}

// A view of width 0 stands for a town that is not shown: the grid is made without a view size and
// no palettes are written.
Town_world::Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game, int x,
                       int y)
    : Town_world(picture, extra, game, x, y, Shown{0, 0}) {}

// The other constructors end here. Only the width decides whether the town is shown; the height is
// then taken as given. The old gameplay_enhancements value is saved in the initializer list,
// before the body turns the setting on, so that the destructor can put it back.
Town_world::Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game, int x,
                       int y, Shown view)
    : grid_(view.width > 0 ? Grid_world(with_town(extra), game, view.width, view.height)
                           : Grid_world(with_town(extra), game)),
      x0(x), y0(y), saved_enhancements(gameplay_enhancements) {
	gameplay_enhancements = true;
	if (view.width > 0) {
		write_town_palettes(grid_.world().folders());
	}
	service_call_object.reset();
	clear_script_schedule_names();
	grid_.lay(picture, x, y);
	Game_window& gwin = window();
	gwin.set_view_size(view.width > 0 ? view.width : 320, view.width > 0 ? view.height : 200);
	// Puts the picture's top left corner five tiles in from the view's corner. Wrapping keeps this
	// valid near the map's edge, where x - 5 would be negative.
	gwin.set_scroll(wrap_tile(x - 5), wrap_tile(y - 5));
	std::set<int> read;
	size_t width = 0;
	for (const std::string& row : picture) {
		width = std::max(width, row.size());
	}
	// The loops include the end value so that a picture starting inside a chunk reaches the next
	// one. With 16 tiles to a chunk, a picture 16 wide from tile 10 covers tiles 10 to 25; dx = 0
	// and 16 probe tiles 10 and 26, which lie in chunks 0 and 1.
	for (int dy = 0; dy <= static_cast<int>(picture.size()); dy += 16) {
		for (int dx = 0; dx <= static_cast<int>(width); dx += 16) {
			const int cx = wrap_tile(x + dx) / c_tiles_per_chunk;
			const int cy = wrap_tile(y + dy) / c_tiles_per_chunk;
			const int sc = World_map::superchunk_of(cx, cy);
			// Many chunks share a superchunk; insert() reports true only the first time, so each
			// is read once.
			if (read.insert(sc).second) {
				gwin.get_map()->read_superchunk(sc);
			}
		}
	}
	// Must stay after the reads: the ground is laid, the superchunks are read, and the ground is
	// put back last.
	grid_.restore_ground();
	set_time(12);
}

void Town_world::paint() {
	Game_window& gwin = window();
	if (gwin.get_win() == nullptr) {
		return;
	}
	// Beyond the pictures there is no ground to paint over what walked
	// there before.
	gwin.get_win()->get_ib8()->fill8(0);
	if (gwin.get_main_actor() != nullptr) {
		gwin.paint_all();
	} else {
		// A town without the Avatar: the game paints no world then, so the
		// view is painted as the map shows it.
		gwin.paint_map_view_at(0, 0, gwin.get_game_width(), gwin.get_game_height(), gwin.get_scrolltx(),
		                       gwin.get_scrollty(), gwin.get_skip_lift());
	}
}

// Paints first, so the picture shows the town as it is now; without an image window it is empty.
Picture Town_world::frame() {
	if (window().get_win() == nullptr) {
		return {};
	}
	paint();
	return composed_frame(*window().get_win());
}

// Scripts go first, while the objects they may act on still exist. Each person then loses its
// schedule and action before being released, because those can refer to the person and to the
// furniture. The Avatar is also taken out of the window before it is released, or the window would
// keep a dangling pointer. Globals are restored last.
Town_world::~Town_world() {
	Usecode_script::clear_all();
	for (const auto& npc : residents_) {
		npc->set_schedule(nullptr);
		npc->assign_action(nullptr);
	}
	residents_.clear();
	if (avatar_) {
		avatar_->set_schedule(nullptr);
		avatar_->assign_action(nullptr);
		window().set_main_actor(nullptr);
		avatar_.reset();
	}
	furniture_.clear();
	service_call_object.reset();
	clear_script_schedule_names();
	gameplay_enhancements = saved_enhancements;
}

// Turns an offset from the picture's corner into a map tile. Negative offsets are fine, since both
// coordinates wrap round the map; z is used unchanged.
Tile_pos Town_world::at(int dx, int dy, int z) const {
	return Tile_pos(wrap_tile(x0 + dx), wrap_tile(y0 + dy), z);
}

std::shared_ptr<Npc_actor> Town_world::resident(int num, const std::string& name, const Tile_pos& t,
                                                std::vector<Schedule_entry> list) {
	auto npc = grid_.add_npc(t);
	Game_window& gwin = window();
	// Fills the numbers below num, so that the resident can take exactly that slot. From a count
	// of 1 and num 4, fillers take 1, 2 and 3, the count reaches 4 and the loop ends; it relies on
	// set_npc() raising the count. The fillers are kept in furniture_ because the window gets only
	// a raw pointer.
	while (gwin.get_num_npcs() < num) {
		auto filler = Game_object::create<Npc_actor>(world_shape::person, 0);
		filler->set_npc_num(gwin.get_num_npcs());
		furniture_.push_back(filler);
		gwin.set_npc(filler.get(), gwin.get_num_npcs());
	}
	npc->set_npc_num(num);
	npc->assign_name(name);
	// Alive and able: an NPC without health is never asked what to do.
	npc->set_property_value(Actor::strength, 20);
	npc->set_property_value(Actor::health, 20);
	npc->set_schedule_list(list);
	gwin.set_npc(npc.get(), num);
	residents_.push_back(npc);
	return npc;
}

std::shared_ptr<Main_actor> Town_world::avatar(const Tile_pos& t) {
	avatar_ = Game_object::create<Main_actor>("Avatar", world_shape::person, 0);
	avatar_->set_type_flag(5);
	avatar_->set_property_value(Actor::strength, 20);
	avatar_->set_property_value(Actor::health, 20);
	// Done before the move, so the Avatar is already the window's main actor when it enters the
	// map.
	window().set_main_actor(avatar_.get());
	avatar_->move(t.x, t.y, t.z);
	return avatar_;
}

Game_object_shared Town_world::furniture(int shape, const Tile_pos& t, int frame, int quality) {
	Game_object_shared obj = grid_.world().place(shape, t.x, t.y, t.z, frame);
	// Quality 0 means leaving the object as place() made it.
	if (quality != 0) {
		obj->set_quality(quality);
	}
	furniture_.push_back(obj);
	return obj;
}

// Sets a table with one chair on each side. chairs and seats share an index: seats[i] is the tile
// one step from chairs[i] towards the table, where the diner belongs.
Town_world::Dining_table Town_world::dining_table(const Tile_pos& t, int shape) {
	Dining_table d;
	d.table = furniture(shape, t);
	// (dx, dy) of each chair from the table's corner and its frame.
	struct Side {
		int dx;
		int dy;
		int frame;
	};
	static constexpr Side sides[4] = {{-1, -3, 2}, {2, 0, 3}, {-1, 2, 0}, {-4, 0, 1}};
	// Indexed by the chair's frame, which tells the way it faces: 0 north, 1 east, 2 south, 3
	// west. For a table at (100, 100) the first chair stands at (99, 97) with frame 2, so its seat
	// is (99, 98).
	static constexpr int seat_dx[4] = {0, 1, 0, -1};
	static constexpr int seat_dy[4] = {-1, 0, 1, 0};
	for (const Side& side : sides) {
		const Tile_pos at(wrap_tile(t.x + side.dx), wrap_tile(t.y + side.dy), t.z);
		d.chairs.push_back(furniture(town_shape::chair, at, side.frame));
		d.seats.emplace_back(wrap_tile(at.x + seat_dx[side.frame]), wrap_tile(at.y + seat_dy[side.frame]), t.z);
	}
	return d;
}

// The dining chairs reach from four tiles west of the table to two tiles east, so the counter at
// -8 and the preparation table at +6 stand clear of them.
Town_world::Inn Town_world::inn(int dx, int dy) {
	Inn inn;
	inn.dining = dining_table(at(dx, dy));
	inn.prep_table = furniture(town_shape::prep_table, at(dx + 6, dy));
	inn.counter = furniture(town_shape::counter, at(dx - 8, dy));
	return inn;
}

Town_world::Office Town_world::office(const Tile_pos& t) {
	Office o;
	o.desk = furniture(town_shape::desk, t);
	// Frame 0 faces north, so the seat is the tile between chair and desk: for a desk at y 50 the
	// chair is at 52 and the seat at 51.
	o.chair = furniture(town_shape::chair, Tile_pos(t.x, wrap_tile(t.y + 2), t.z), 0);
	o.table = furniture(town_shape::office_table, Tile_pos(wrap_tile(t.x + 4), t.y, t.z));
	return o;
}

// trough_level is used directly as the trough's frame, which must be 0 to 3 for the four frames
// declared in town_shapes(). The tool table, the well and its crank are placed only on request;
// otherwise their members keep their default values.
Town_world::Smithy Town_world::smithy(int dx, int dy, int trough_level, bool with_well, bool with_tool_table) {
	Smithy s;
	s.fire = furniture(town_shape::fire, at(dx, dy));
	s.bellows = furniture(town_shape::bellows, at(dx - 4, dy));
	s.anvil = furniture(town_shape::anvil, at(dx + 6, dy));
	s.trough = furniture(town_shape::trough, at(dx + 6, dy + 4), trough_level);
	if (with_tool_table) {
		s.tool_table = furniture(town_shape::tool_table, at(dx, dy + 6));
	}
	if (with_well) {
		s.well = furniture(town_shape::well, at(dx + 16, dy));
		s.well_crank = furniture(town_shape::well_crank, at(dx + 17, dy + 2));
	}
	return s;
}

// The oven shape also chooses the work table: oven_other gets a round one, any other shape the
// tool table.
Town_world::Bakery Town_world::bakery(int dx, int dy, int oven_shape, bool with_flour) {
	Bakery b;
	b.oven = furniture(oven_shape, at(dx, dy));
	if (oven_shape == town_shape::oven_other) {
		b.work_table = furniture(town_shape::table_round, at(dx + 6, dy), 5);
	} else {
		b.work_table = furniture(town_shape::tool_table, at(dx + 6, dy));
	}
	b.display_table = furniture(town_shape::table_long, at(dx, dy + 6));
	if (with_flour) {
		b.flour = furniture(town_shape::flour, at(dx + 10, dy));
	}
	return b;
}

Town_world::Laboratory Town_world::laboratory(int dx, int dy) {
	Laboratory l;
	l.cauldron = furniture(town_shape::cauldron, at(dx, dy));
	l.table = furniture(town_shape::tool_table, at(dx + 6, dy));
	// Shares the table's tile but is raised to lift 2, so that it lies on top.
	l.book = furniture(town_shape::book, at(dx + 6, dy, 2), 1);
	l.chair = furniture(town_shape::chair, at(dx + 6, dy + 2), 0);
	l.other_table = furniture(town_shape::work_table, at(dx, dy + 6));
	return l;
}

Town_world::Chapel Town_world::chapel(int dx, int dy, int lectern_shape) {
	Chapel c;
	c.lectern = furniture(lectern_shape, at(dx, dy), 5);
	// Two chairs south of the lectern, both facing it. Each seat is one tile north of its chair,
	// so the chairs at 4 and 6 give seats at 3 and 5.
	for (const int down : {4, 6}) {
		c.chairs.push_back(furniture(town_shape::chair, at(dx, dy + down), 0));
		c.seats.push_back(at(dx, dy + down - 1));
	}
	c.prayer_place = furniture(town_shape::prayer_place, at(dx + 8, dy));
	return c;
}

Town_world::Sewing_room Town_world::sewing_room(int dx, int dy) {
	Sewing_room r;
	r.raw_material = furniture(town_shape::raw_material, at(dx, dy));
	r.spinning_wheel = furniture(town_shape::spinning_wheel, at(dx + 2, dy));
	r.chair = furniture(town_shape::chair, at(dx + 2, dy + 2), 0);
	r.loom = furniture(town_shape::loom, at(dx + 8, dy));
	r.cutting_table = furniture(town_shape::table, at(dx + 8, dy + 4));
	r.finished_table = furniture(town_shape::table_round, at(dx + 8, dy + 12));
	return r;
}

// Packs the command into the marker's quality: the low five bits hold the command, 0x20 the seek
// flag and 0x40 the stay flag. Command 3 with both flags gives 3 + 32 + 64 = 99. A command above
// 31 loses its higher bits. num becomes the frame, and the marker shape has eight, so it runs from
// 0 to 7.
Game_object_shared Town_world::marker(int num, const Tile_pos& t, int command, bool seek, bool stay) {
	return furniture(town_shape::path_marker, t, num, (command & 31) | (seek ? 0x20 : 0) | (stay ? 0x40 : 0));
}

// Four neighbouring tiles going east, one for each step of the same kind. Kind 2 uses frames 8 to
// 11; with 16 crop frames, kind must be 0 to 3.
std::vector<Game_object_shared> Town_world::crop_row(const Tile_pos& t, int kind) {
	std::vector<Game_object_shared> row;
	for (int step = 0; step < 4; ++step) {
		row.push_back(furniture(town_shape::crop, Tile_pos(wrap_tile(t.x + step), t.y, t.z), 4 * kind + step));
	}
	return row;
}

// The frame is the wear, 0 to 3 from west to east, with a free tile between neighbouring rocks.
std::vector<Game_object_shared> Town_world::rock_row(const Tile_pos& t) {
	std::vector<Game_object_shared> row;
	for (int wear = 0; wear < 4; ++wear) {
		row.push_back(furniture(town_shape::rock, Tile_pos(wrap_tile(t.x + 2 * wear), t.y, t.z), wear));
	}
	return row;
}

void Town_world::set_time(int hour, int minute) {
	Game_clock* clock_ = window().get_clock();
	if (clock_ != nullptr) {
		clock_->set_time(0, hour, minute, 0);
	}
}

// Moves the test clock in steps and runs the time queue after each, so that events fall due in
// order rather than in one jump. The last step is cut to fit: run(250, 100) advances by 100, 100
// and 50. step must be above zero, or the clock would never reach the end.
void Town_world::run(uint64_t ms, uint64_t step) {
	const uint64_t end = clock.now() + ms;
	while (clock.now() < end) {
		clock.advance(std::min(step, end - clock.now()));
		window().get_tqueue()->activate(clock.now());
	}
}

// The clock is set before the schedules are updated, so a schedule that asks for the time while
// starting sees the new hour.
void Town_world::period_change(int hour) {
	set_time(hour);
	window().update_npc_schedules(hour, false);
}

} // namespace test_support
