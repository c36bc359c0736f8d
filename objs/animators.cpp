/*
 * Changes frames, shifts objects and plays sounds by timer while the objects are in view. An
 * object's constructor picks its animator from the shape, and painting the object restarts a
 * stopped one through restart_soon, which puts it in the timer queue. From then on on_timer does
 * one step and queues the next, until the object is off screen and animating is cleared without a
 * new entry. While an object wiggles, deltax and deltay hold its distance from the home tile,
 * which home_of subtracts again.
 */
#include "objs/animators.h"

#include "files/data_source.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/field_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/animation_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/game_clock.h"

#include <algorithm>

namespace {
constexpr int frame_grow = 5;
constexpr int rotation_bit = 0x20;
constexpr int restart_delay = 20;
constexpr int tick_ms = 100;

// The numbers are compared with the type in the shape's animation record. A type without a case of
// its own in next_frame plays as looping.
enum Animation_type { time_synchronised = 0, hourly = 1, play_once = 2, looping = 3, random_frames = 4 };

Game_window::Rect grown(Game_window::Rect r, int by) {
	return Game_window::Rect{r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// The pixels the window shows: the image buffer's, or the view size without
// an image window.
Game_window::Rect shown_area(Game_window& g) {
	if (Image_window8* win = g.get_win()) {
		// The buffer's corner lies at minus its offsets: with an offset of 10 the area starts at x
		// = -10.
		const Image_buffer8* ib = win->get_ib8();
		return Game_window::Rect{-ib->get_offset_x(), -ib->get_offset_y(), static_cast<int>(ib->get_width()),
		                         static_cast<int>(ib->get_height())};
	}
	return Game_window::Rect{0, 0, g.get_game_width(), g.get_game_height()};
}

bool overlap(const Game_window::Rect& a, const Game_window::Rect& b) {
	return a.w > 0 && a.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The shape's record, made on demand; none for a shape without information.
const Animation_info* animation_record(int shape, int frames) {
	Shape_library* library = Shape_library::get_instance();
	if (library == nullptr || !library->has_info(shape)) {
		return nullptr;
	}
	return library->get_or_create_info(shape).get_or_create_animation_info(frames);
}

// Undoes the wiggle: an object at tile 101 with deltax 2 has its home at 99. wrap_tile carries the
// result across the world's edge.
Tile_pos home_of(const Game_object& obj, const Animator* animator) {
	Tile_pos t = obj.get_tile_pos();
	if (animator != nullptr) {
		t.x = static_cast<int16_t>(wrap_tile(t.x - animator->get_deltax()));
		t.y = static_cast<int16_t>(wrap_tile(t.y - animator->get_deltay()));
	}
	return t;
}
} // namespace

Animator::Animator(Game_object* obj) : object(obj), sound(std::make_unique<Animator_sound>(obj)) {}

Animator::~Animator() {
	if (Game_window* g = Game_window::get_instance()) {
		if (Timer_queue* queue = g->get_tqueue()) {
			// The queue holds plain pointers, so no entry may outlive the animator.
			while (in_queue() && queue->remove(this)) {
			}
		}
	}
	sound->stop_all();
}

void Animator::restart_soon() {
	Game_window* g = Game_window::get_instance();
	Timer_queue* queue = g != nullptr ? g->get_tqueue() : nullptr;
	if (queue == nullptr) {
		return;
	}
	// A leftover entry goes first, or the animator would tick twice as often from here on.
	if (in_queue()) {
		queue->remove(this);
	}
	queue->add(Ticks::now_ms() + restart_delay, this, 0);
	// Set only once an entry is queued: without a queue the flag stays as it was.
	animating = true;
}

bool Animator::on_screen(int grow) const {
	Game_window* g = Game_window::get_instance();
	if (g == nullptr) {
		return false;
	}
	return overlap(grown(g->object_screen_rect(object), grow), shown_area(*g));
}

void Animator::mark_dirty(int grow) const {
	if (Game_window* g = Game_window::get_instance()) {
		g->add_dirty(g->clip_to_win(grown(g->object_screen_rect(object), grow)));
	}
}

void Animator::queue_at(uint64_t time) {
	Game_window* g = Game_window::get_instance();
	if (Timer_queue* queue = g != nullptr ? g->get_tqueue() : nullptr) {
		queue->add(time, this, 0);
	} else {
		// No tick will come, so the flag must fall for a later paint to try again.
		animating = false;
	}
}

Frame_animator::Frame_animator(Game_object* obj) : Animator(obj) {
	setup();
}

int Frame_animator::frame_delay() const {
	// A delay of 0 would stall the tick count and divide by zero.
	return info != nullptr ? std::max(info->frame_delay, 1) : 1;
}

// Finds the range of frames to play from the frame the object has now. A shape may hold several
// sequences of equal length: with 12 frames, a count of 4 and frame 6, the range starts at 6 - 6 %
// 4 = 4 and current is 2. A negative count in the record means the whole shape.
void Frame_animator::setup() {
	shape = static_cast<int16_t>(object->get_shapenum());
	const int whole = object->get_framenum();
	frame = static_cast<uint16_t>(whole & ~rotation_bit);
	const int shape_frames = object->count_frames();
	info = animation_record(shape, shape_frames);
	int count = info != nullptr && info->frame_count >= 0 ? info->frame_count : shape_frames;
	int first = 0;
	if (count != shape_frames) {
		first = count > 0 ? frame - frame % count : frame;
	}
	// Cuts a last, incomplete sequence short: with 10 frames, a count of 4 and frame 9, first is 8
	// and count becomes 2.
	if (first + count >= shape_frames) {
		count = shape_frames - first;
	}
	// A frame beyond the shape or a record of no frames has no range: the
	// object keeps its frame.
	if (count <= 0) {
		first = frame;
		count = 0;
	}
	first_frame = static_cast<uint16_t>(first);
	frame_count = static_cast<uint16_t>(count);
	delay_left = static_cast<uint16_t>(frame_delay());
	if (count > 0) {
		current = static_cast<uint16_t>(info != nullptr && info->type == time_synchronised ? frame % count
		                                                                                   : frame - first);
	} else {
		current = 0;
	}
	phase = current;
	// The range was worked out without the rotation bit; putting it back here lets next_frame
	// compare and return whole frame numbers.
	first_frame = static_cast<uint16_t>(first_frame | (whole & rotation_bit));
	frame = static_cast<uint16_t>(frame | (whole & rotation_bit));
}

int Frame_animator::next_frame() {
	// The record is looked up again: reading the shape information anew
	// replaces it.
	info = animation_record(shape, object->count_frames());
	const int shown = object->get_framenum();
	// Something else gave the object a frame outside the range, so the range is found anew from
	// that frame.
	if (shown < first_frame || shown >= first_frame + frame_count) {
		setup();
	}
	if (frame_count == 0) {
		return object->get_framenum();
	}
	if (frame_count == 1 || info == nullptr) {
		return first_frame;
	}
	switch (info->type) {
	case time_synchronised: {
		// The step comes from the clock, not from counting ticks, so objects stay in step even
		// after a pause off screen. With a delay of 2, 1000 ms make 5 steps; phase 1 and 4 frames
		// then give (5 + 1) % 4 = 2.
		const uint64_t steps = Ticks::now_ms() / (static_cast<uint64_t>(frame_delay()) * tick_ms);
		current = static_cast<uint16_t>(((steps + phase) % 65536) % frame_count);
		return first_frame + current;
	}
	case hourly: {
		Game_window* g = Game_window::get_instance();
		const Game_clock* clock = g != nullptr ? g->get_clock() : nullptr;
		return (clock != nullptr ? clock->get_hour() : 0) % frame_count;
	}
	case play_once:
		if (current < frame_count - 1) {
			++current;
		}
		return first_frame + current;
	case random_frames:
		current = static_cast<uint16_t>(Random::between(0, frame_count - 1));
		return first_frame + current;
	default:
		// The first frame may be held: a chance of 0 never leaves it, 30 leaves it in about 30 of
		// 100 tries, and 100 skips the draw.
		if (info->freeze_chance != 100 && current == 0) {
			if (info->freeze_chance == 0 || Random::between(0, 99) >= info->freeze_chance) {
				return first_frame;
			}
		}
		const int next = (current + 1) % frame_count;
		// After the last frame only the final recycle frames repeat: with 8 frames and recycle 3,
		// frame 7 is followed by 5. A recycle of 0 gives 8 % 8 = 0, the start.
		if (next == 0 && info->recycle <= frame_count) {
			current = static_cast<uint16_t>((frame_count - info->recycle) % frame_count);
		} else {
			current = static_cast<uint16_t>(next);
		}
		return first_frame + current;
	}
}

// Runs on every tick, but moves to another frame only when delay_left has counted down; the ticks
// between serve the sound alone.
void Frame_animator::on_timer(uint64_t now, uintptr_t) {
	info = animation_record(shape, object->count_frames());
	if (--delay_left == 0) {
		delay_left = static_cast<uint16_t>(frame_delay());
		if (on_screen(frame_grow)) {
			// Marked before the change, while the object's rectangle is still that of the old
			// frame.
			mark_dirty(frame_grow);
			const int f = next_frame();
			frame = static_cast<uint16_t>(f);
			object->change_frame(f);
		} else {
			// Frames can differ in size, so the new one is set before the second test: it may
			// reach into view where the old one did not.
			const int f = next_frame();
			frame = static_cast<uint16_t>(f);
			object->change_frame(f);
			if (!on_screen(frame_grow)) {
				animating = false;
				sound->stop_all();
				return;
			}
			mark_dirty(frame_grow);
		}
	}
	bool play = false;
	// delay_left is full again only on a tick that has just chosen a frame, so a sound is not
	// asked for twice during one frame.
	if (info != nullptr && delay_left == frame_delay()) {
		const int s = info->sfx_delay;
		if (s < 0) {
			// Where frame 0 can be held for many steps, frame 1 marks the start of a round
			// instead.
			play = info->freeze_chance > 99 ? current == 0 : current == 1;
		} else if (s <= 1) {
			play = true;
		} else {
			// With a delay of 3 the sound is due at positions 0, 3, 6 and so on.
			play = current % s == 0;
		}
	}
	sound->update(play);
	if (animating) {
		queue_at(next_tick(now));
	}
}

// Each step picks a spot 0 to 2 tiles from the home tile, not from the present one, so the object
// cannot wander off. From tile 101 with deltax 2, a dx of 1 leads to 101 - 2 + 1 = 100.
void Wiggle_animator::on_timer(uint64_t now, uintptr_t) {
	if (!on_screen(frame_grow)) {
		animating = false;
		return;
	}
	mark_dirty(frame_grow);
	const int dx = Random::between(0, 2);
	const int dy = Random::between(0, 2);
	const Tile_pos t = object->get_tile_pos();
	const Tile_pos to(wrap_tile(t.x - deltax + dx), wrap_tile(t.y - deltay + dy), t.z);
	object->move(to.x, to.y, to.z);
	// The offsets follow only a move that happened, or the home tile would
	// drift.
	if (object->get_tile_pos() == to) {
		deltax = static_cast<uint8_t>(dx);
		deltay = static_cast<uint8_t>(dy);
	}
	if (animating) {
		queue_at(now + tick_ms);
	}
}

// Leaves the object's frame and place alone; it only keeps the sound going while the object
// itself, without a margin, is in view.
void Sfx_animator::on_timer(uint64_t now, uintptr_t) {
	if (!on_screen(0)) {
		animating = false;
		sound->stop_all();
		return;
	}
	sound->update(true);
	if (animating) {
		queue_at(next_tick(now));
	}
}

Field_frame_animator::Field_frame_animator(Field_object* f) : Frame_animator(f), field(f) {}

void Field_frame_animator::on_timer(uint64_t now, uintptr_t udata) {
	// The field's check may remove it: it lives until this tick returns.
	const Game_object_shared keep = field->shared_from_this();
	Frame_animator::on_timer(now, udata);
	// About one tick in ten lets an activated field act.
	if (activated && Random::between(0, 9) == 0) {
		field->activate(0);
		if (field->get_chunk() == nullptr && in_queue()) {
			// Gone from the world: the animator stops without queuing again.
			animating = false;
			if (Timer_queue* queue = Game_window::get_instance()->get_tqueue()) {
				// The frame step above has already queued the next tick, which must not find a
				// removed field.
				while (queue->remove(this)) {
				}
			}
		}
	}
}

// An animated shape with a single frame has nothing to flip through, so it wiggles; one not marked
// as animated gets sound only.
std::unique_ptr<Animator> make_animator(Game_object* obj) {
	if (obj->get_info().is_animated()) {
		if (obj->count_frames() > 1) {
			return std::make_unique<Frame_animator>(obj);
		}
		return std::make_unique<Wiggle_animator>(obj);
	}
	return std::make_unique<Sfx_animator>(obj);
}

// The base class is built before the animator, which reads the shape and frame from it at once.
Animated_object::Animated_object(int shapenum, int framenum, int tilex, int tiley, int lft)
    : Terrain_game_object(shapenum, framenum, tilex, tiley, lft), animator(make_animator(this)) {}

void Animated_object::paint() {
	// An animator stops itself off screen; being painted is what wakes it.
	if (!animator->is_animating()) {
		animator->restart_soon();
	}
	Terrain_game_object::paint();
}

Tile_pos Animated_object::get_original_tile_pos() const {
	return home_of(*this, animator.get());
}

Animated_ifix_object::Animated_ifix_object(int shapenum, int framenum, int tilex, int tiley, int lft)
    : Ifix_game_object(shapenum, framenum, tilex, tiley, lft), animator(make_animator(this)) {}

void Animated_ifix_object::paint() {
	if (!animator->is_animating()) {
		animator->restart_soon();
	}
	Ifix_game_object::paint();
}

Tile_pos Animated_ifix_object::get_original_tile_pos() const {
	return home_of(*this, animator.get());
}

void Animated_ifix_object::write_ifix(ODataSource& out, bool v2) {
	// The home tile is written, not the wiggled one, or the object would shift with each save.
	// Tiles count within a chunk of 16: 99 becomes 3.
	const Tile_pos home = get_original_tile_pos();
	write_ifix_record(out, v2, get_shapenum(), animator->get_frame(), home.x % 16, home.y % 16, get_lift());
}

Animated_ireg_object::Animated_ireg_object(int shapenum, int framenum, int tilex, int tiley, int lft)
    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft), animator(make_animator(this)) {}

void Animated_ireg_object::paint() {
	if (!animator->is_animating()) {
		animator->restart_soon();
	}
	Ireg_game_object::paint();
}

Tile_pos Animated_ireg_object::get_original_tile_pos() const {
	return home_of(*this, animator.get());
}
