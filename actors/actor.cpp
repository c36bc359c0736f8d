/*
 * Gives an actor its action stepping, timer queue entries, identity, targets and placement.
 * begin_stepping puts the actor in the timer queue, and step_current_action runs one step of the
 * held action and queues the actor again after the delay that step asks for. Replaced actions go
 * through assign_action, which parks what must outlive the running step in retired_actions.
 * Targets are held weakly, so an actor never keeps its opponent alive.
 */
#include "actors/actor.h"

#include "actors/actor_action.h"
#include "actors/npc_timers.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "schedules/schedule.h"
#include "shapes/miscinf.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"

Actor::Actor(const std::string& nm, int shapenum, int num, int uc)
    : Container_game_object(shapenum, 0, 0, 0, 0), name(nm), usecode_function(uc),
      npc_number(static_cast<int16_t>(num)), alt_npc_number(static_cast<int16_t>(num)), frames(&five_frame_set()) {}

Actor::Actor(int shapenum, int framenum) : Container_game_object(shapenum, framenum, 0, 0, 0), frames(&five_frame_set()) {}

// The queue is given a raw pointer to the actor, so its entries go first, before any member is
// torn down. The loop repeats because the actor may be queued more than once, and a failed remove
// ends it.
Actor::~Actor() {
	delete_retired_actions();
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
	action.reset();
	timers.reset();
	retired_actions.shrink_to_fit();
	schedule.reset();
	strike_target.reset();
	target.reset();
	named_attributes.reset();
}

uint64_t Actor::queue_now() {
	return Ticks::now_ms();
}

void Actor::requeue_after(uint64_t now, int delay) {
	Game_window* gwin = Game_window::get_instance();
	if (Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr) {
		// A negative delay counts as 0; cast to unsigned as it is, it would become a time far in
		// the future.
		queue->add(now + static_cast<uint64_t>(delay < 0 ? 0 : delay), this);
	}
}

void Actor::on_timer(uint64_t, uintptr_t) {}

void Actor::delete_retired_actions() {
	while (!retired_actions.empty()) {
		retired_actions.pop_back();
	}
}

void Actor::assign_action(Actor_action* new_action) {
	// Handing in the action already held must change nothing, or it would be retired while still
	// in use.
	if (new_action != action.get()) {
		if (Actor_action* old = action.release()) {
			// The old action may be the one whose step is running now.
			if (Actor_action* kept = old->retire()) {
				retired_actions.emplace_back(kept);
			}
		}
		action.reset(new_action);
	}
	if (new_action == nullptr) {
		frame_time = 0;
	}
}

void Actor::stop_action() {
	if (action) {
		action->stop(this);
		add_dirty_area();
	}
	frame_time = 0;
}

void Actor::begin_stepping(int delay, int start_delay) {
	dormant = false;
	frame_time = delay;
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	// With a start delay of 0, an actor already queued keeps its entry and only the frame time
	// changes. Any other start delay replaces the entries: 200 asked for at time 1000 leaves one
	// entry at 1200.
	if (queue == nullptr || (in_queue() && start_delay == 0)) {
		return;
	}
	while (in_queue() && queue->remove(this)) {
	}
	queue->add(queue_now() + static_cast<uint64_t>(start_delay < 0 ? 0 : start_delay), this);
}

void Actor::begin_stepping_std() {
	const Game_window* gwin = Game_window::get_instance();
	const int delay = gwin != nullptr ? gwin->get_std_delay() : 200;
	begin_stepping(delay, delay);
}

// Needs a current action, since the pointer is used without a null check.
void Actor::step_current_action(uint64_t now) {
	// A step may take the actor out of the world and drop every other
	// reference to it: it lives until the step is over.
	const Game_object_shared keep = weak_from_this().lock();
	Actor_action* current = action.get();
	const Game_window* gwin = Game_window::get_instance();
	const int std_delay = gwin != nullptr ? gwin->get_std_delay() : 200;
	// Read before the step, because the step may replace the action and retire this one.
	const int speed = current->get_speed();
	bool changed = false;
	int delay = Actor_action::step_checked(current, this, changed);
	// A delay of 0 means the action is over. The actor is still queued once more, after the
	// action's speed or, when that is 0, the standard delay, so that its timer can decide what
	// comes next.
	if (delay == 0) {
		delay = speed != 0 ? speed : std_delay;
		// A step that gave the actor a new action ended only its own.
		if (!changed) {
			frame_time = delay;
			assign_action(nullptr);
		}
	}
	// An actor without a shared owner gives an empty keep and is queued as usual.
	if (keep && keep.use_count() == 1) {
		// Nobody holds it any more: it goes with this step, not into the queue.
		return;
	}
	requeue_after(now, delay);
}

Tile_pos Actor::destination_tile() const {
	Tile_pos dest;
	if (action && action->get_destination(dest)) {
		return dest;
	}
	return get_tile_pos();
}

std::string Actor::display_name() const {
	return name.empty() ? Game_object::get_name() : name;
}

std::string Actor::get_name() const {
	constexpr int name_shown_flag = 28;
	return get_flag(name_shown_flag) && !name.empty() ? name : Game_object::get_name();
}

int Actor::get_usecode_id() const {
	return usecode_function != -1 ? usecode_function : Game_object::get_usecode_id();
}

bool Actor::set_usecode_function(int function, const std::string& fname) {
	// A negative number takes the actor's own function away, so get_usecode_id answers with the
	// game object's again.
	if (function < 0) {
		usecode_name.clear();
		usecode_assigned = false;
		usecode_function = -1;
		return true;
	}
	usecode_name = fname;
	usecode_function = function;
	usecode_assigned = true;
	return true;
}

void Actor::put_flag_bit(int flag, bool on) {
	// The flags word has 32 bits and a wider shift is undefined, so flags such as polymorph (32)
	// are ignored here.
	if (flag < 0 || flag >= 32) {
		return;
	}
	const uint32_t bit = uint32_t{1} << flag;
	set_flags_low(on ? (get_flags_low() | bit) : (get_flags_low() & ~bit));
	add_dirty_area();
}

void Actor::set_schedule(std::unique_ptr<Schedule> s) {
	schedule = std::move(s);
}

int Actor::get_prev_schedule_type() const {
	return schedule ? schedule->get_prev_type() : -1;
}

Npc_timer_set& Actor::get_timers() {
	if (!timers) {
		timers = std::make_unique<Npc_timer_set>(this);
	}
	return *timers;
}

void Actor::set_target(Game_object* obj) {
	target = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

void Actor::set_strike(Game_object* obj, const Tile_pos& tile, int weapon) {
	strike_target = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
	strike_tile = tile;
	strike_weapon = weapon;
}

const Skin_data* Actor::get_skin_info() const {
	const Shape_library* library = Shape_library::get_instance();
	// Without a shape library the lookup runs as if the multiracial shapes were absent.
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	return Misc_shape_tables::get_skin_info(skin_color, get_type_flag(tf_sex), sishapes);
}

bool Actor::move_as_object(int newtx, int newty, int newlift, int newmap) {
	Container_game_object::move(newtx, newty, newlift, newmap);
	const bool placed = get_chunk() != nullptr;
	if (placed) {
		unused = false;
	}
	return placed;
}

void Actor::move(int newtx, int newty, int newlift, int newmap) {
	move_as_object(newtx, newty, newlift, newmap);
}

// Shifts the object's ground rectangle one tile in the direction and tests only the tiles that
// leave the original. For x 10, width 2, height 1 and direction 2, the shifted tiles are 11 and
// 12; 11 is still the object's own, so only 12 is searched.
Game_object* Actor::find_object_in_direction(const Game_object* obj, int dir) {
	static constexpr int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
	static constexpr int dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
	if (obj == nullptr || dir < 0 || dir > 7) {
		return nullptr;
	}
	const Tile_rect own = obj->ground_rect();
	const int lift = obj->get_lift();
	const auto inside_own = [&own](int x, int y) {
		// The world wraps around, and the second modulo turns a negative remainder positive: from
		// own.x at the last column, x 0 gives offset 1.
		const int ox = ((x - own.x) % c_num_tiles + c_num_tiles) % c_num_tiles;
		const int oy = ((y - own.y) % c_num_tiles + c_num_tiles) % c_num_tiles;
		return ox < own.w && oy < own.h;
	};
	const int x0 = own.x + dx[dir];
	const int y0 = own.y + dy[dir];
	for (int i = 0; i < own.w; i++) {
		for (int j = 0; j < own.h; j++) {
			const int x = ((x0 + i) % c_num_tiles + c_num_tiles) % c_num_tiles;
			const int y = ((y0 + j) % c_num_tiles + c_num_tiles) % c_num_tiles;
			if (inside_own(x, y)) {
				continue;
			}
			Tile_pos tile(x, y, lift);
			if (Game_object* found = World_chunk::find_object_at(tile)) {
				return found;
			}
		}
	}
	return nullptr;
}
