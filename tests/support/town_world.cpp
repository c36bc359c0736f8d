#include "support/town_world.h"

#include "actors/script_schedule_names.h"
#include "schedules/schedule.h"
#include "game/gamewin.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <set>

namespace test_support {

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
		return all;
	}();
	return shapes;
}

Schedule_entry town_entry(int period, int type, const Tile_pos& place) {
	Schedule_entry e;
	e.time = static_cast<uint8_t>(period);
	e.type = static_cast<uint8_t>(type);
	e.x = static_cast<int16_t>(place.x);
	e.y = static_cast<int16_t>(place.y);
	e.z = static_cast<int16_t>(place.z);
	return e;
}

namespace {
std::vector<World_shape> with_town(const std::vector<World_shape>& extra) {
	std::vector<World_shape> all = town_shapes();
	all.insert(all.end(), extra.begin(), extra.end());
	return all;
}
} // namespace

Town_world::Town_world(const std::vector<std::string>& picture, int game, int x, int y)
    : Town_world(picture, {}, game, x, y) {}

Town_world::Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game, int x,
                       int y)
    : grid_(with_town(extra), game), x0(x), y0(y), saved_enhancements(gameplay_enhancements) {
	gameplay_enhancements = true;
	service_call_object.reset();
	clear_script_schedule_names();
	grid_.lay(picture, x, y);
	Game_window& gwin = window();
	gwin.set_view_size(320, 200);
	gwin.set_scroll(wrap_tile(x - 5), wrap_tile(y - 5));
	std::set<int> read;
	size_t width = 0;
	for (const std::string& row : picture) {
		width = std::max(width, row.size());
	}
	for (int dy = 0; dy <= static_cast<int>(picture.size()); dy += 16) {
		for (int dx = 0; dx <= static_cast<int>(width); dx += 16) {
			const int cx = wrap_tile(x + dx) / c_tiles_per_chunk;
			const int cy = wrap_tile(y + dy) / c_tiles_per_chunk;
			const int sc = World_map::superchunk_of(cx, cy);
			if (read.insert(sc).second) {
				gwin.get_map()->read_superchunk(sc);
			}
		}
	}
	set_time(12);
}

Town_world::~Town_world() {
	Usecode_script::clear_all();
	for (const auto& npc : residents_) {
		npc->set_schedule(nullptr);
		npc->assign_action(nullptr);
	}
	residents_.clear();
	furniture_.clear();
	service_call_object.reset();
	clear_script_schedule_names();
	gameplay_enhancements = saved_enhancements;
}

Tile_pos Town_world::at(int dx, int dy, int z) const {
	return Tile_pos(wrap_tile(x0 + dx), wrap_tile(y0 + dy), z);
}

std::shared_ptr<Npc_actor> Town_world::resident(int num, const std::string& name, const Tile_pos& t,
                                                std::vector<Schedule_entry> list) {
	auto npc = grid_.add_npc(t);
	Game_window& gwin = window();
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

Game_object_shared Town_world::furniture(int shape, const Tile_pos& t, int frame, int quality) {
	Game_object_shared obj = grid_.world().place(shape, t.x, t.y, t.z, frame);
	if (quality != 0) {
		obj->set_quality(quality);
	}
	furniture_.push_back(obj);
	return obj;
}

void Town_world::set_time(int hour, int minute) {
	Game_clock* clock_ = window().get_clock();
	if (clock_ != nullptr) {
		clock_->set_time(0, hour, minute, 0);
	}
}

void Town_world::run(uint64_t ms, uint64_t step) {
	const uint64_t end = clock.now() + ms;
	while (clock.now() < end) {
		clock.advance(std::min(step, end - clock.now()));
		window().get_tqueue()->activate(clock.now());
	}
}

void Town_world::period_change(int hour) {
	set_time(hour);
	window().update_npc_schedules(hour, false);
}

} // namespace test_support
