#include "actors/actor.h"
#include "actors/actor_action.h"
#include "game/gamewin.h"
#include "objs/tile_pos.h"
#include "schedules/schedule.h"
#include "world/world_map.h"

// The schedule kinds themselves come with the schedules: a number without a
// class leaves the actor without a schedule object, as the numbers the
// table does not name do.
void Actor::change_schedule(int new_schedule_type, std::unique_ptr<Schedule>* holder) {
	if (action) {
		action->stop(this);
		add_dirty_area();
	}
	frame_time = 0;
	assign_action(nullptr);
	if (schedule) {
		schedule->ending(new_schedule_type);
	}
	if (holder != nullptr && *holder) {
		schedule = std::move(*holder);
	} else {
		schedule.reset();
	}
	schedule_type = static_cast<uint8_t>(new_schedule_type);
	next_schedule_loc = Tile_pos(0, 0, 0);
	next_schedule = 255;
	const int cx = chunk_x();
	const int cy = chunk_y();
	const Game_window* gwin = Game_window::get_instance();
	const World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	const bool loaded = get_chunk() != nullptr && cx < c_num_chunks && cy < c_num_chunks && map != nullptr &&
	                    map->is_superchunk_read(World_map::superchunk_of(cx, cy));
	dormant = !loaded;
	if (schedule) {
		if (loaded) {
			schedule->now_what();
		} else {
			schedule->im_dormant();
		}
	}
}

void Actor::resume_schedule() {
	if (get_chunk() == nullptr || get_flag(in_party)) {
		return;
	}
	if (next_schedule != 255 && schedule_type == walk_to_schedule) {
		set_schedule_and_place(next_schedule, next_schedule_loc, -1);
		return;
	}
	restarted_schedule = schedule_type;
	schedule_loc = next_schedule_loc;
	change_schedule(schedule_type);
}
