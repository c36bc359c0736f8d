/*
 * Plays small opcode programs attached to game objects, driven by the timer queue. queue_start
 * links a script into a program-wide list and queues it; each on_timer call lets run_steps advance
 * position through the code and then either queues the script again or deletes it. The list,
 * headed by first, is what the static functions walk to find, halt or clear scripts. Halting just
 * moves position to the end of the code, so a halted script stays listed until its next timer
 * call. Objects are held weakly, and a script whose object is gone ends at its next step. Saving
 * and restoring cover the code, the position and the remaining delay, but restore leaves the
 * queueing to its caller.
 */
#include "usecode/usecode_script.h"

#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/frames_sequence.h"
#include "audio/audio.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/barge_object.h"
#include "objs/directions.h"
#include "objs/egg_object.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>

// Head of a doubly linked list threaded through next and prev. Being listed and being in the timer
// queue are separate states, and the destructor undoes both.
Usecode_script* Usecode_script::first = nullptr;
int Usecode_script::count_listed = 0;

namespace {
// The weak handle keeps a script from prolonging its object's life; a null object gives an empty
// handle.
Game_object_weak weak_of(Game_object* obj) {
	return obj ? obj->weak_from_this() : Game_object_weak();
}

Uc_value as_code(Uc_value code) {
	if (code.is_array() && code.count() > 0) {
		return code;
	}
	// A script made without code starts empty, not with a stray step 0.
	std::vector<Uc_value> one;
	if (!code.is_unset()) {
		one.push_back(std::move(code));
	}
	return Uc_value::make_array(std::move(one));
}

// Null while there is no game window, so callers test the result before using it.
Timer_queue* game_queue() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_tqueue() : nullptr;
}
} // namespace

Usecode_script::Usecode_script(Game_object* o, Uc_value c)
    : obj(weak_of(o)), code(as_code(std::move(c))), acting(weak_of(get_acting_actor())) {}

Usecode_script::Usecode_script(Game_object* o, Uc_value c, int findex, bool nhalt, int del)
    : obj(weak_of(o)), code(as_code(std::move(c))), frame_index(findex), no_halt(nhalt), delay(del),
      acting(weak_of(get_acting_actor())) {}

// The queue refers to this script by plain pointer, so its entries are removed until none is left
// or a removal fails; an entry left behind would later call a deleted script.
Usecode_script::~Usecode_script() {
	Timer_queue* queue = game_queue();
	while (queue && in_queue() && queue->remove(this)) {
	}
	unlink();
}

// Does nothing for a script that was never listed, such as a restored one dropped before
// queue_start. Without a previous neighbour the script is the head, so first moves on.
void Usecode_script::unlink() {
	if (!in_list) {
		return;
	}
	if (prev) {
		prev->next = next;
	} else {
		first = next;
	}
	if (next) {
		next->prev = prev;
	}
	next = prev = nullptr;
	in_list = false;
	count_listed--;
}

void Usecode_script::append_value(int v) {
	code.concat(Uc_value(v));
}

void Usecode_script::append_pair(int op, int operand) {
	append_value(op);
	append_value(operand);
}

void Usecode_script::append_values(std::initializer_list<int> values) {
	for (int v : values) {
		append_value(v);
	}
}

// The text takes up one element after the opcode, just as an int operand does.
void Usecode_script::append_string(int op, std::string text) {
	append_value(op);
	code.concat(Uc_value(std::move(text)));
}

// Leading markers must be known before the first timer call, because no_halt decides here whether
// other scripts are halted and halt_distant reads must_finish on scripts not yet started. The scan
// stops at the first other element: 35, 44, 83 sets both flags, while 83, 35 sets neither until
// run_steps reaches the 35.
void Usecode_script::queue_start(int d) {
	for (const Uc_value& e : code.get_elements()) {
		if (!e.is_int()) {
			break;
		}
		if (e.to_int() == dont_halt_marker) {
			no_halt = true;
		} else if (e.to_int() == finish_marker) {
			must_finish = true;
		} else {
			break;
		}
	}
	// The others are halted before this script is linked in; the other way round, a new script
	// would halt itself.
	Game_object* o = get_object();
	if (!no_halt && o) {
		halt_all_for_object(o);
	}
	if (!in_list) {
		next = first;
		prev = nullptr;
		if (first) {
			first->prev = this;
		}
		first = this;
		in_list = true;
		count_listed++;
	}
	if (Timer_queue* queue = game_queue()) {
		// A negative delay counts as 0, since the cast to unsigned would turn it into an immensely
		// distant time.
		queue->add(Ticks::now_ms() + static_cast<uint64_t>(d < 0 ? 0 : d), this, 0);
	}
}

// Moving position rather than deleting lets a script be halted while the list is being walked, or
// from a usecode function that its own run_steps has called. The next on_timer finds nothing left
// to run and deletes it.
void Usecode_script::halt() {
	if (!no_halt) {
		position = code.count();
	}
}

// A null object would match the scripts whose object is gone, as get_object answers null for
// those.
void Usecode_script::halt_all_for_object(Game_object* o) {
	for (Usecode_script* s = first; s; s = s->next) {
		if (s->get_object() == o) {
			s->halt();
		}
	}
}

void Usecode_script::halt_distant(const Tile_pos& from, int dist) {
	Usecode_script* s = first;
	while (s != nullptr) {
		// A script run to its end may make or halt others; the next one is
		// taken first, and this one stays listed until its timer call.
		Usecode_script* after = s->next;
		const Game_object* obj = s->get_object();
		if (obj != nullptr && s->position == 0) {
			const Game_object* outer = obj->get_top_owner();
			if (outer != nullptr && outer->distance_to_tile(from) > dist) {
				// halt does nothing while no_halt is set, so the protection has to be dropped
				// first.
				s->no_halt = false;
				if (s->must_finish) {
					std::cout << "MUST finish this script" << std::endl;
					s->run_steps(true);
				}
				s->halt();
			}
		}
		s = after;
	}
}

Usecode_script* Usecode_script::find_for_object(const Game_object* o, const Usecode_script* after) {
	for (Usecode_script* s = after ? after->next : first; s; s = s->next) {
		if (s->get_object() == o) {
			return s;
		}
	}
	return nullptr;
}

// A null object is refused here because find_for_object would take it to mean scripts that have
// lost their object.
Usecode_script* Usecode_script::find_active_for_object(const Game_object* o, const Usecode_script* after) {
	if (o == nullptr) {
		return nullptr;
	}
	Usecode_script* s = find_for_object(o, after);
	while (s != nullptr && s->position <= 0) {
		s = find_for_object(o, s);
	}
	return s;
}

bool Usecode_script::holds_object(const Game_object* o) {
	// Queued is enough: a '#' script holds its object from the start.
	for (Usecode_script* s = find_for_object(o); s; s = find_for_object(o, s)) {
		if (s->in_list && s->no_halt) {
			return true;
		}
	}
	return false;
}

void Usecode_script::clear_all() {
	// The destructor unlinks the script, which moves first on, so the loop ends with an empty
	// list.
	while (first) {
		delete first;
	}
}

int Usecode_script::save(ODataSource& out) const {
	const Timer_queue* queue = game_queue();
	const int remaining = queue ? queue->get_remaining(this, Ticks::now_ms()) : -1;
	if (remaining < 0 || code.count() > 0xffff) {
		return -1;
	}
	// Built apart first, so that a value that cannot be stored leaves the
	// output as it was.
	std::ostringstream bytes;
	OStreamDataSource body(&bytes);
	body.write_u16(static_cast<uint32_t>(code.count()));
	body.write_u16(static_cast<uint32_t>(position));
	for (const Uc_value& e : code.get_elements()) {
		if (!e.write(body)) {
			return -1;
		}
	}
	// These last fields take 2 + 2 + 4 = 8 bytes, the amount restore checks for after the values;
	// any change here must be matched there. must_finish is not stored: queue_start sets it again
	// when the marker is among those that open the code.
	body.write_u16(static_cast<uint32_t>(frame_index));
	body.write_u16(no_halt ? 1 : 0);
	body.write_u32(static_cast<uint32_t>(remaining));
	const std::string data = bytes.str();
	out.write_bytes(data.data(), data.size());
	return static_cast<int>(data.size());
}

// The new script belongs to the caller until queue_start lists it. Values are read in the order
// save writes them.
Usecode_script* Usecode_script::restore(Game_object* o, IDataSource& in) {
	const uint32_t cnt = in.read_u16();
	const uint32_t pos = in.read_u16();
	// Every value takes three bytes at least; the values are made as they
	// are read, so that a count the bytes cannot fill takes no memory.
	if (in.has_failed() || uint64_t{cnt} * 3 > in.remaining()) {
		return nullptr;
	}
	std::vector<Uc_value> values;
	for (uint32_t i = 0; i < cnt; i++) {
		Uc_value v;
		if (!v.read(in)) {
			return nullptr;
		}
		values.push_back(std::move(v));
	}
	if (in.remaining() < 8) {
		return nullptr;
	}
	// The cast through 16 signed bits brings back a negative index: 0xffff reads as -1.
	const int findex = static_cast<int16_t>(in.read_u16());
	const bool nhalt = in.read_u16() != 0;
	const int del = static_cast<int32_t>(in.read_u32());
	auto* script = new Usecode_script(o, Uc_value::make_array(std::move(values)), findex, nhalt, del);
	// A position past the code means done, never a step past its end.
	script->set_position(static_cast<int>(std::min<uint32_t>(pos, cnt)));
	return script;
}

// k counts from the current position, so an opcode that has already stepped over its first operand
// reaches the second with operand(1) again.
const Uc_value& Usecode_script::operand(int k) const {
	// Operands cut off by the end of the code read as no int.
	static const Uc_value missing = Uc_value::make_array({});
	const int64_t i = static_cast<int64_t>(position) + k;
	return i >= 0 && i < code.count() ? code.get_elements()[static_cast<size_t>(i)] : missing;
}

namespace {
// Minutes and hours are multiples of the delay run_steps starts from. With a delay of 200 ms, one
// minute is 25 * 200 = 5000 ms and one hour 1500 * 200 = 300000 ms.
constexpr int ticks_per_minute = 25;
constexpr int ticks_per_hour = 1500;
constexpr int waiting_shape_class = 7;
constexpr int highest_rise = 10;
constexpr int most_lift_change = 15;
constexpr int faded_function = 1787;
constexpr int long_track = 256;
constexpr int barge_steps = 4;
constexpr int lying_frame = 13;
// Tile offsets by direction, clockwise from north; y grows southward, so direction 0 is (0, -1)
// and direction 2 is (1, 0).
constexpr int dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// The frame offsets of the facings for face_dir: north, east, south, west.
constexpr int facing_rotation[8] = {0, 0, 48, 48, 16, 16, 32, 32};

int int_or_zero(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// The larger of the x and y distances, the short way round the world.
int square_distance(const Game_object& a, const Game_object& b) {
	const Tile_pos pa = a.get_top_owner()->get_tile_pos();
	const Tile_pos pb = b.get_top_owner()->get_tile_pos();
	return std::max(std::abs(fold_world_delta(pa.x - pb.x)), std::abs(fold_world_delta(pa.y - pb.y)));
}

// Null without a game window, or when its usecode machine is of another class; callers then act on
// the object directly.
Usecode_internal* game_machine() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? dynamic_cast<Usecode_internal*>(gwin->get_usecode()) : nullptr;
}

void change_frame_of(Game_object* obj, int frame_number, bool skip_empty, bool whole) {
	if (Usecode_internal* machine = game_machine()) {
		machine->set_object_frame(obj, frame_number, skip_empty, whole);
	} else if (obj->get_framenum() != frame_number) {
		// Unless the whole number is wanted, bit 32 of the present frame is kept and the low five
		// bits are replaced: frame 37 asked to show 3 becomes 32 + 3 = 35.
		obj->change_frame(whole ? frame_number : (obj->get_framenum() & 32) | (frame_number & 31));
	}
}
} // namespace

// Handles actors and barges; other objects stay where they are. A direction outside 0 to 7 gives
// no sideways movement, though the lift may still change.
void Usecode_script::step_object(int dir, int dz) {
	const Game_object_shared item = obj.lock();
	if (!item) {
		return;
	}
	const int dx = dir >= 0 && dir < 8 ? dir_dx[dir] : 0;
	const int dy = dir >= 0 && dir < 8 ? dir_dy[dir] : 0;
	if (Actor* actor = item->to_actor()) {
		actor->set_rest_time(0);
		const Tile_pos at = actor->get_tile_pos();
		const Tile_pos to(static_cast<int16_t>(wrap_tile(at.x + dx)), static_cast<int16_t>(wrap_tile(at.y + dy)),
		                  static_cast<int16_t>(std::max(at.z + dz, 0)));
		const Frames_sequence& frames = actor->frames_for_direction(dir < 0 ? actor->get_facing_dir() : dir);
		// The walk cycles through the sequence from entry 1, leaving out entry 0: with three
		// entries the index runs 1, 2, 1, 2. A sequence too short to have an entry 1 keeps the
		// actor's present frame.
		frame_index++;
		if (frame_index >= frames.count()) {
			frame_index = 1;
		}
		const int walk_frame =
		    frame_index < frames.count() ? frames.frames[static_cast<size_t>(frame_index)] : actor->get_framenum();
		actor->step(to, walk_frame, true);
		return;
	}
	if (Barge_object* barge = item->to_barge()) {
		for (int k = 0; k < barge_steps; k++) {
			const Tile_pos at = barge->get_tile_pos();
			// The lift change is shared among the four steps, with the remainder in the first: a
			// dz of 6 gives 3, 1, 1, 1, and -5 gives -2, -1, -1, -1.
			const int rise = dz / barge_steps + (k == 0 ? dz % barge_steps : 0);
			const Tile_pos to(static_cast<int16_t>(wrap_tile(at.x + dx)), static_cast<int16_t>(wrap_tile(at.y + dy)),
			                  static_cast<int16_t>(std::max(at.z + rise, 0)));
			barge->step(to, 0, true);
		}
	}
}

namespace {
// A script's own numbers scale its wait: one past the range of an int waits
// as long as an int can say, the longest or the shortest, rather than
// wrapping round.
int scaled_delay(int delay, int count, int ticks) {
	const auto clamped = [](int64_t v) {
		return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
	};
	// The inner product is clamped first so that the outer one multiplies two int-sized numbers,
	// which 64 bits can hold.
	return clamped(static_cast<int64_t>(delay) * clamped(static_cast<int64_t>(count) * ticks));
}
} // namespace

// At the top of the loop position names the opcode to run. Cases move it over their operands, and
// the increment at the bottom moves it past the opcode itself, so a jump must set it to one less
// than its target.
int Usecode_script::run_steps(bool finish) {
	Game_window* gwin = Game_window::get_instance();
	Usecode_internal* machine = game_machine();
	int delay_ms = gwin != nullptr ? gwin->get_std_delay() : 200;
	bool go_on = true;
	int next_steps = 0;
	while (position < code.count()) {
		const Uc_value& at = code.get_elements()[static_cast<size_t>(position)];
		// An element that is not an int becomes opcode 0, which the default case reports and steps
		// over.
		const int op = at.is_int() ? at.to_int() : 0;
		// After an opcode that waits, a cont directly behind it still runs in the same call and
		// lets the code go on. In 70, 3, 1, 70, 4 both frame changes therefore happen in one call.
		// Any other opcode is left for the next call, with position still on it.
		if (!go_on && op != cont) {
			return delay_ms;
		}
		// Locked anew for each opcode, since the one before may have removed the object. The
		// handle also keeps the object alive until this opcode is done.
		const Game_object_shared item = obj.lock();
		if (!item) {
			position = code.count();
			return delay_ms;
		}
		// With finish set go_on stays true, so the limit bounds those runs as well.
		if (go_on && ++next_steps > most_next_steps) {
			return delay_ms;
		}
		bool next = false;
		Actor* actor = item->to_actor();
		const int index = position;
		switch (op) {
		case cont:
			if (gwin != nullptr) {
				gwin->set_all_dirty();
			}
			next = true;
			break;
		case restart:
			if (!finish) {
				// The increment below turns this into 0. With finish set the opcode is passed
				// over, as starting again would keep the run from reaching the end.
				position = -1;
			}
			break;
		case repeat:
		case repeat2: {
			// The offset counts from the repeat opcode itself, and the count is lowered in the
			// code array, so a saved script keeps its progress. In 78, 11, -1, 2 the frame
			// advances three times: the count goes 2, 1, 0, and then the repeat is passed.
			const int offset = int_or_zero(operand(1));
			const int count_at = position + 2;
			const Uc_value& count = operand(2);
			if (count.is_int() && count.to_int() >= 1) {
				// A count of 255 is never lowered, so that repeat goes on without end.
				if (count.to_int() != 255) {
					*code.element_slot(count_at) = Uc_value(count.to_int() - 1);
				}
				// The increment below lands on the target; a jump past either
				// end of the code (however far) ends the script or starts it
				// over.
				const int64_t target = std::clamp<int64_t>(int64_t{index} + offset, 0, code.count());
				position = static_cast<int>(target) - 1;
			} else {
				// repeat2 carries its starting count as a third operand and puts it back when the
				// loop runs out, so an enclosing loop can run it again in full.
				if (op == repeat2 && count_at < code.count()) {
					const Uc_value restart = operand(3);
					*code.element_slot(count_at) = restart;
				}
				position += op == repeat2 ? 3 : 2;
			}
			next = true;
			break;
		}
		case dont_halt_marker:
			no_halt = true;
			next = true;
			break;
		case finish_marker:
			must_finish = true;
			next = true;
			break;
		case wait_while_near:
		case wait_while_far: {
			const int n = int_or_zero(operand(1));
			position++;
			if (finish) {
				next = op == wait_while_near;
				break;
			}
			Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
			if (avatar == nullptr) {
				break;
			}
			const int d = square_distance(*item, *avatar);
			// For this shape class an avatar on another lift counts as far away, whatever the
			// distance.
			const bool other_lift =
			    item->get_info().get_shape_class() == waiting_shape_class && item->get_lift() != avatar->get_lift();
			const bool again = op == wait_while_near ? d <= n && !other_lift : !(d <= n && !other_lift);
			// Going back to the opcode makes the next call test again. With an operand of 3 and a
			// distance of 2 on the same lift, wait_while_near stays here and wait_while_far moves
			// on.
			if (again) {
				position = index - 1;
			}
			break;
		}
		case delay_ticks:
			delay_ms = scaled_delay(delay_ms, int_or_zero(operand(1)), 1);
			position++;
			if (actor != nullptr) {
				actor->set_rest_time(0);
			}
			break;
		case delay_minutes:
			delay_ms = scaled_delay(delay_ms, int_or_zero(operand(1)), ticks_per_minute);
			position++;
			break;
		case delay_hours:
			delay_ms = scaled_delay(delay_ms, int_or_zero(operand(1)), ticks_per_hour);
			position++;
			break;
		// If nothing else holds the object, the next pass finds it gone and ends the script.
		case remove_item:
			if (machine != nullptr) {
				machine->remove_object(item.get());
			} else {
				item->remove_self();
			}
			break;
		case descend:
		case rise: {
			const Tile_pos t = item->get_tile_pos();
			const int lift = op == descend ? std::max(t.z - 1, 0) : std::min(t.z + 1, highest_rise);
			const Tile_pos to(t.x, t.y, static_cast<int16_t>(lift));
			if (gwin != nullptr) {
				gwin->move_object_no_scroll(item.get(), to);
			} else {
				item->move_to_tile(to);
			}
			break;
		}
		case frame:
			change_frame_of(item.get(), int_or_zero(operand(1)), false, false);
			position++;
			break;
		case egg:
			if (Egg_object* e = item->to_egg()) {
				const int kind = e->get_type();
				if (kind == 1 || kind == 6 || kind == 10) {
					e->hatch(gwin != nullptr ? gwin->get_main_actor() : nullptr, false);
				}
			}
			break;
		case set_egg: {
			const int criterion = int_or_zero(operand(1));
			const int distance = int_or_zero(operand(2));
			position += 2;
			if (Egg_object* e = item->to_egg()) {
				e->set_criteria_distance(criterion, distance);
			}
			break;
		}
		case next_frame_max:
		case next_frame:
		case prev_frame_min:
		case prev_frame: {
			// Frames are counted by their low five bits. The max and min forms stop at the ends,
			// while the others wrap: of 4 frames, next_frame goes from 3 to 0 and prev_frame from
			// 0 to (4 - 1 + 0) % 4 = 3. The n > 0 tests keep the remainder from dividing by zero.
			const int n = item->count_frames();
			const int f = item->get_framenum() & 31;
			if (op == next_frame_max && f < n - 1) {
				change_frame_of(item.get(), f + 1, false, false);
			} else if (op == next_frame && n > 0) {
				change_frame_of(item.get(), (f + 1) % n, false, false);
			} else if (op == prev_frame_min && f > 0) {
				change_frame_of(item.get(), f - 1, false, false);
			} else if (op == prev_frame && n > 0) {
				change_frame_of(item.get(), (n - 1 + f) % n, false, false);
			}
			break;
		}
		case say: {
			const Uc_value& text = operand(1);
			position++;
			if (!barks_silenced && text.get_type() == Uc_value::string_type) {
				item->say_text(text.get_text());
			}
			break;
		}
		case step: {
			const Uc_value& d = operand(1);
			// A negative direction means no sideways movement, and others are taken modulo 8, so 9
			// acts as 1.
			const int dir = d.is_int() ? (d.to_int() < 0 ? -1 : d.to_int() & 7) : 0;
			const int dz = int_or_zero(operand(2));
			position += 2;
			// A lift change beyond 15 either way, or one that would end below 0, drops the step,
			// and the code goes on without waiting.
			if (dz < -most_lift_change || dz > most_lift_change || item->get_lift() + dz < 0) {
				next = true;
				break;
			}
			step_object(dir, dz);
			break;
		}
		case music: {
			const Uc_value& t = operand(1);
			position++;
			int track = int_or_zero(t);
			bool again = false;
			// A number from 256 up carries the repeat flag in itself: 261 plays track 5 repeating
			// and takes no second operand.
			if (track >= long_track) {
				track &= 255;
				again = true;
			} else {
				// position has already moved, so this is the element after the track. A 0, a 1 or
				// a non-int is consumed as the repeat flag; any other int is left to run as the
				// next opcode.
				const Uc_value& r = operand(1);
				if (!r.is_int() || r.to_int() == 0 || r.to_int() == 1) {
					again = r.is_int() && r.to_int() == 1;
					position++;
				}
			}
			if (Audio* audio = Audio::get_ptr()) {
				audio->play_music_track(track, again, 0, "<STATIC>/mt32mus.dat");
			}
			break;
		}
		case call_function: {
			const Uc_value& f = operand(1);
			const int fun = int_or_zero(f);
			Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
			if (game_type == BLACK_GATE && fun == faded_function && pal != nullptr && pal->is_faded_out()) {
				// Held back until the screen shows again.
				position = index - 1;
				break;
			}
			position++;
			// After a function number below 256, a following 0 or non-int is skipped as padding; a
			// nonzero int is left as the next opcode.
			if (fun < long_track) {
				const Uc_value& extra = operand(1);
				if (position + 1 < code.count() && (!extra.is_int() || extra.to_int() == 0)) {
					position++;
				}
			}
			// The event is 2 by default and 3 for eggs of a type below egg_field_base. It is 1 for
			// the function the machine has noted for telekenesis, and that note is cleared so it
			// serves a single call.
			int event = 2;
			const Egg_object* e = item->to_egg_const();
			if (e != nullptr && e->get_type() < Egg_object::egg_field_base) {
				event = 3;
			} else if (machine != nullptr && fun == machine->get_telekenesis_fun()) {
				machine->set_telekenesis_fun(-1);
				event = 1;
			}
			if (gwin != nullptr && gwin->get_usecode() != nullptr) {
				gwin->get_usecode()->run_function(fun, item.get(), event);
			}
			break;
		}
		case speech: {
			const int n = int_or_zero(operand(1));
			position++;
			if (Audio* audio = Audio::get_ptr(); audio != nullptr && n >= 0) {
				audio->play_speech(n);
			}
			break;
		}
		case sfx: {
			const int n = int_or_zero(operand(1));
			position++;
			if (Audio* audio = Audio::get_ptr(); audio != nullptr && !audio->sound_effect_playing(n)) {
				audio->play_sound_effect_from_object(n, item.get());
				relay_sound_effect(n, item.get(), nullptr);
			}
			break;
		}
		case face_dir: {
			const int d = int_or_zero(operand(1)) & 7;
			position++;
			if (actor != nullptr) {
				// The low four bits of the frame are kept and the facing is replaced: frame 19
				// turned to direction 2 becomes 3 + 48 = 51. Resetting frame_index makes the next
				// step start at walk entry 1.
				change_frame_of(actor, (actor->get_framenum() & 15) + facing_rotation[d], true, true);
				frame_index = 0;
			}
			break;
		}
		case weather: {
			const int w = int_or_zero(operand(1)) & 255;
			position++;
			Effect_list* effects = gwin != nullptr ? gwin->get_effects() : nullptr;
			// 255, which an operand of -1 also gives after the mask, applies weather 0. Other
			// values take effect only while some weather is already present.
			if (w == 255) {
				Egg_object::apply_weather(0, 15, nullptr);
			} else if (effects != nullptr && effects->current_weather() != 0) {
				Egg_object::apply_weather(w, 15, nullptr);
			}
			break;
		}
		case hit: {
			const int damage = int_or_zero(operand(1));
			const int kind = int_or_zero(operand(2));
			position += 2;
			item->lose_health(damage, kind, nullptr);
			break;
		}
		case attack:
			if (actor != nullptr) {
				actor->strike_stored_target();
			}
			break;
		case call_function2: {
			const int fun = int_or_zero(operand(1));
			const int event = int_or_zero(operand(2));
			position += 2;
			if (gwin != nullptr && gwin->get_usecode() != nullptr) {
				gwin->get_usecode()->run_function(fun, item.get(), event);
			}
			break;
		}
		case revive:
			if (Dead_body* body = item->to_dead_body(); body != nullptr && gwin != nullptr) {
				if (Actor* npc = gwin->npc_by_number(body->get_body_npc_num())) {
					npc->revive_from_body(body);
				}
			}
			break;
		case nop:
		case nop2:
			break;
		default:
			// Opcodes 48 to 55 carry the direction themselves, so 50 is a step east. Unlike the
			// step opcode they do not wait.
			if (op >= step_n && op <= step_nw) {
				step_object(op - step_n, 0);
				next = true;
			} else if (op >= frame_0 && op <= frame_15) {
				// Bits 16 and 32 of the present frame are kept: from frame 18, opcode 110 gives 16
				// + 13 = 29.
				change_frame_of(item.get(), (item->get_framenum() & 48) + (op - frame_0), true, true);
				if (op - frame_0 == lying_frame) {
					item->move_to_tile(item->get_tile_pos());
				}
			} else {
				char text[8];
				std::snprintf(text, sizeof text, "0x%02x", op & 0xff);
				std::cout << "Und sched. opcode " << text << std::endl;
			}
			break;
		}
		go_on = next || finish;
		position++;
	}
	// Missing operands, or a halt from within a called function, can leave position beyond the
	// end; saving and later tests rely on it being at most the count.
	position = std::min(position, code.count());
	return delay_ms;
}

// Casting mode 1 becomes 2 before the run, and a script that ends with its actor still in mode 2
// starts the casting timer.
void Usecode_script::on_timer(uint64_t now, uintptr_t udata) {
	Game_object_shared item = obj.lock();
	if (Actor* actor = item ? item->to_actor() : nullptr; actor != nullptr && actor->get_casting_mode() == 1) {
		actor->set_casting_mode(2);
	}
	const Game_object_shared acting_now = acting.lock();
	Actor* acting_actor = acting_now ? acting_now->to_actor() : nullptr;
	// Usecode called by the script must run for the actor who was acting when the script was made,
	// so that actor is swapped in for the run and the former one put back afterwards. If that
	// actor is gone, the current one stays.
	Actor* before = acting_actor != nullptr ? swap_acting_actor(acting_actor) : nullptr;
	const int d = run_steps(false);
	if (acting_actor != nullptr) {
		swap_acting_actor(before);
	}
	if (position < code.count()) {
		if (Timer_queue* queue = game_queue()) {
			// The next call is counted from the time this one was given, not from the clock after
			// the steps have run.
			queue->add(now + static_cast<uint64_t>(std::max(d, 0)), this, udata);
			return;
		}
	}
	// Locked again because the steps may have changed casting modes, and the handle taken above
	// must not stand for an earlier state.
	item = obj.lock();
	if (Actor* actor = item ? item->to_actor() : nullptr; actor != nullptr && actor->get_casting_mode() == 2) {
		actor->start_casting_timer(d);
	}
	// The script owns itself once queued, so nothing may touch its members after this. It also
	// ends here when there is no queue to wait on.
	delete this;
}

void Usecode_machine::start_script(const Uc_value& v, Uc_value c, int delay_ms) {
	constexpr int stair_shape = 470;
	Uc_value target = v;
	// In Serpent Isle, a pair of stair objects at lifts 0 and 2 attaches the script to the second,
	// upper one. Both shapes and both lifts must match; otherwise the value is resolved as it
	// stands.
	if (game_type == SERPENT_ISLE && v.is_array() && v.count() == 2) {
		Game_object* a = value_to_object(v.element(0));
		Game_object* b = value_to_object(v.element(1));
		if (a != nullptr && b != nullptr && a->get_shapenum() == stair_shape && a->get_lift() == 0 &&
		    b->get_shapenum() == stair_shape && b->get_lift() == 2) {
			target = v.element(1);
		}
	}
	Game_object* obj = value_to_object(target);
	if (obj == nullptr) {
		std::cerr << "Can't create script for nullptr object" << std::endl;
		return;
	}
	// No pointer is kept here: the list and the queue hold the script until on_timer or clear_all
	// deletes it.
	auto* script = new Usecode_script(obj, std::move(c));
	script->queue_start(delay_ms);
}
