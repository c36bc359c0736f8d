// The usecode machine's calls: frames pushed and popped, values moved
// between them, thrown values unwound, and a run entered from the game.
#include "actors/actor.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/barge_object.h"
#include "usecode/ucinternal.h"

#include <climits>
#include <iomanip>
#include <iostream>

namespace {
// Every new chain takes the next number.
int32_t chain_counter = 0;

constexpr int ucexec_avatar_number = -356;

// Yields an empty pointer, not an exception, for an object that no shared pointer owns.
Game_object_shared shared_of(Game_object* obj) {
	return obj != nullptr ? obj->weak_from_this().lock() : Game_object_shared();
}

void hex4(std::ostream& out, uint32_t v) {
	out << std::hex << std::setfill('0') << std::setw(4) << v << std::dec << std::setfill(' ');
}
} // namespace

// The machine's own operations, whatever runs the usecode.

bool Usecode_machine::call_method(Uc_value& instance, int fun, Game_object*) {
	// Function -1 asks for the class object to be deleted. No frame is made for it, hence false.
	if (fun == -1) {
		instance.delete_class_object();
	}
	return false;
}

int Usecode_machine::call_function_with_args(int fun, std::vector<Uc_value>& args, Game_object*) {
	if (fun == -1 && !args.empty()) {
		args.back().delete_class_object();
	}
	return -1;
}

// An object and a tile override exclude each other. Only a weak reference is held, so has_object
// stays set when the object dies and click_object_override() then gives null. Passing null also
// empties the queue.
void Usecode_machine::set_click_object_override(Game_object* obj) {
	overrides.object = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
	overrides.has_object = obj != nullptr;
	overrides.has_tile = false;
	if (obj == nullptr) {
		overrides.queued.clear();
	}
}

Game_object* Usecode_machine::click_object_override() {
	return overrides.has_object ? overrides.object.lock().get() : nullptr;
}

void Usecode_machine::queue_click_object(Game_object* obj) {
	if (obj != nullptr) {
		overrides.queued.push_back(obj->weak_from_this());
	}
}

void Usecode_machine::set_click_tile_override(const Tile_pos& tile) {
	overrides.tile = tile;
	overrides.has_tile = true;
	overrides.has_object = false;
	overrides.object.reset();
}

const Tile_pos* Usecode_machine::click_tile_override() {
	return overrides.has_tile ? &overrides.tile : nullptr;
}

// Turns a usecode value into an object. An array stands for its first element. Among the integers,
// 0 and -357 to -359 name nobody, -356 is the acting actor or else the main one, and other
// negatives are NPC numbers: -5 is NPC 5. Positive ones are matched against the caller item only.
Game_object* Usecode_machine::value_to_object(const Uc_value& val) {
	const Uc_value& v = val.is_array() ? val.element(0) : val;
	if (val.is_array() && val.count() == 0) {
		return nullptr;
	}
	if (v.get_type() == Uc_value::pointer_type) {
		return v.get_object();
	}
	if (!v.is_int()) {
		return nullptr;
	}
	const int n = v.to_int();
	if (n == 0 || n == -359 || n == -358 || n == -357) {
		return nullptr;
	}
	Game_window* gwin = Game_window::get_instance();
	if (n == ucexec_avatar_number) {
		if (Actor* acting = get_acting_actor()) {
			return acting;
		}
		return gwin != nullptr ? gwin->get_main_actor() : nullptr;
	}
	if (n < 0) {
		// -INT_MIN has no int: it names nobody.
		if (n == INT_MIN || gwin == nullptr || -n >= gwin->get_num_npcs()) {
			return nullptr;
		}
		return gwin->npc_by_number(-n);
	}
	// A small positive number is a shape, and it names the caller item when that has this shape.
	// Inside an array it names nobody.
	if (n >= 1024 || val.is_array()) {
		return nullptr;
	}
	Game_object* item = caller_item.get();
	if (item == nullptr) {
		return nullptr;
	}
	if (game_type == BLACK_GATE && n == 617) {
		return item;
	}
	return item->get_shapenum() == n ? item : nullptr;
}

// An array of three is x, y, z; one of four has them behind its first element, so {n, 10, 20, 0}
// is the tile 10, 20, 0. Shorter values are looked up as an object, and what names none falls back
// to the caller item's place, or to -1, -1, -1 without one. A contained object is placed where its
// outermost owner stands.
Tile_pos Usecode_machine::value_to_position(const Uc_value& val) {
	const auto caller_pos = [this] {
		Game_object* item = caller_item.get();
		if (item == nullptr) {
			return Tile_pos(-1, -1, -1);
		}
		Game_object* top = item->get_top_owner();
		return (top != nullptr ? top : item)->get_tile_pos();
	};
	if (!val.is_array() || val.count() <= 1) {
		if (Game_object* obj = value_to_object(val)) {
			Game_object* top = obj->get_top_owner();
			return (top != nullptr ? top : obj)->get_tile_pos();
		}
		return caller_pos();
	}
	const auto coord = [&val](int i) {
		const Uc_value& e = val.element(i);
		return e.is_int() ? e.to_int() : 0;
	};
	if (val.count() == 3) {
		return Tile_pos(static_cast<int16_t>(coord(0)), static_cast<int16_t>(coord(1)), static_cast<int16_t>(coord(2)));
	}
	if (val.count() == 4) {
		return Tile_pos(static_cast<int16_t>(coord(1)), static_cast<int16_t>(coord(2)), static_cast<int16_t>(coord(3)));
	}
	return caller_pos();
}

// The frames and calls of the machine with functions.

Usecode_internal::Usecode_internal(Empty_table) : stack(std::make_unique<Uc_value[]>(stack_size)) {}

// The position is printed as an offset from the start of the function's code, and as 0 when no
// frame is running.
void Usecode_internal::location(std::ostream& out) const {
	out << " (at function = ";
	hex4(out, frame != nullptr ? static_cast<uint32_t>(frame->function->id) : 0);
	out << ", ip = " << std::hex << (frame != nullptr ? frame->ip - frame->code : 0) << std::dec << ")";
}

void Usecode_internal::fault(const std::string& text) const {
	std::cerr << text;
	location(std::cerr);
	std::cerr << std::endl;
}

void Usecode_internal::stop_with(const std::string& text) {
	fault(text);
	stop_run();
}

// Also stops the run when the stack is full, so push() needs only to drop its value.
bool Usecode_internal::stack_full() {
	if (sp < stack_size) {
		return false;
	}
	stop_with("Usecode stack overflow: a run holds more than " + std::to_string(stack_size) + " values");
	return true;
}

void Usecode_internal::push(const Uc_value& val) {
	if (!stack_full()) {
		stack[sp++] = val;
	}
}

void Usecode_internal::push(Uc_value&& val) {
	if (!stack_full()) {
		stack[sp++] = std::move(val);
	}
}

void Usecode_internal::report_underflow() {
	std::cerr << "Stack underflow on function ";
	print_function_name(frame != nullptr ? frame->function->id : 0, std::cerr);
	std::cerr << " at IP ";
	hex4(std::cerr, static_cast<uint32_t>(frame != nullptr ? frame->ip - frame->code : 0));
	std::cerr << std::endl;
}

void Usecode_internal::spend_steps(uint64_t n) {
	// One step is left for the run loop, which stops the run on it.
	steps_left = steps_left > n ? steps_left - n : 1;
}

// An empty stack is reported and yields 0, and the run goes on. Releasing the vacated slot keeps
// values above sp from holding on to what they referred to.
Uc_value Usecode_internal::pop() {
	if (sp == 0) {
		report_underflow();
		return Uc_value(0);
	}
	Uc_value v = std::move(stack[--sp]);
	stack[sp].release();
	return v;
}

const Uc_value& Usecode_internal::peek() const {
	return sp > 0 ? stack[sp - 1] : Uc_value::shared_zero();
}

void Usecode_internal::array_full() {
	stop_with("Usecode array would hold more than " + std::to_string(Uc_value::max_elements) +
	          " elements; the run is stopped");
}

void Usecode_internal::refuse_arguments(int fun_id, int count, size_t variables) {
	std::cerr << "Usecode call of function ";
	hex4(std::cerr, static_cast<uint32_t>(fun_id));
	std::cerr << " with " << count << " arguments refused: the stack holds " << stack_size << " values and the function "
	          << variables << " variables";
	if (frame != nullptr) {
		location(std::cerr);
	}
	std::cerr << std::endl;
	// Lets the entry points tell a refused call, which returns 0, from a function that could not
	// be called, which returns -1.
	call_refused = true;
	if (run_depth > 0) {
		stop_run();
	}
}

bool Usecode_internal::nesting_too_deep() {
	const bool too_deep = run_depth >= most_nested_runs;
	if (too_deep) {
		stop_with("Usecode runs nest more than " + std::to_string(most_nested_runs) + " deep; the run is stopped");
	}
	return too_deep;
}

void Usecode_internal::stop_run() {
	// Only the first request notes the steps left: by a second one steps_left is already 1, and
	// the true count would be lost.
	if (!stop_requested) {
		steps_before_stop = steps_left;
	}
	stop_requested = true;
	// The run loop looks at the request when its step count runs out.
	steps_left = 1;
}

// Makes the frame for a call, moves the arguments from the stack into its variables and puts it at
// the front of call_stack; running it is left to the caller. All checks come before the frame is
// queued, so false means that no frame was added.
bool Usecode_internal::push_call(int fun_id, int event, Game_object_shared item, bool new_chain, bool replaced,
                                 int num_args) {
	Usecode_function* fun = find_function(fun_id);
	if (fun != nullptr && replaced) {
		fun = fun->replaced.get();
	}
	if (fun == nullptr) {
		return false;
	}
	const Usecode_body body = read_body_layout(*fun);
	if (!body.whole) {
		std::cerr << "Usecode function ";
		hex4(std::cerr, static_cast<uint32_t>(fun_id));
		std::cerr << " is not called: its body of " << fun->length << " bytes is too short for its header";
		if (frame != nullptr) {
			location(std::cerr);
		}
		std::cerr << std::endl;
		return false;
	}
	if (call_stack.size() >= most_frames) {
		fault(std::string("Usecode calls nest more than ") + std::to_string(most_frames) + " deep; the run is stopped");
		stop_run();
		return false;
	}
	// Each frame's variables are made when it is called, so a deep enough
	// chain of functions with many of them would take all memory first.
	size_t variables = static_cast<size_t>(body.num_args) + static_cast<size_t>(body.num_locals);
	for (const auto& held : call_stack) {
		// The null entries skipped here are the end marks that pop_frame() leaves for finished
		// chains.
		variables += held ? held->locals.size() : 0;
	}
	if (variables > most_frame_variables) {
		fault(std::string("Usecode calls hold more than ") + std::to_string(most_frame_variables) +
		      " variables; the run is stopped");
		stop_run();
		return false;
	}
	int chain = 0;
	int depth = 0;
	size_t available = 0;
	Usecode_frame* caller = !call_stack.empty() ? call_stack.front().get() : nullptr;
	// A new chain takes nothing from the stack: available stays 0, and its arguments are all made
	// up as zeros.
	if (new_chain || caller == nullptr) {
		chain = ++chain_counter;
	} else {
		chain = caller->chain;
		depth = caller->depth + 1;
		// Only what the caller itself has pushed may be taken: with sp at 12 and its saved_sp at
		// 9, that is 3 values. Those below belong to frames further out.
		available = sp >= caller->saved_sp ? sp - caller->saved_sp : 0;
		if (!item) {
			item = caller->item;
		}
	}
	auto f = std::make_unique<Usecode_frame>(fun, body, event, std::move(item), chain, depth);
	// A frame may hold 65,535 variables, each made afresh: a budget step each.
	spend_steps(f->locals.size());
	int k = std::max(num_args, body.num_args);
	if (num_args == 0 && is_object_function(fun_id)) {
		if (k == 0) {
			std::cerr << "Called usecode function ";
			hex4(std::cerr, static_cast<uint32_t>(fun_id));
			std::cerr << " with negative number of arguments." << std::endl
			          << "The mod/game was likely compiled with an outdated version of Tessik" << std::endl;
		} else {
			// Called without a count, an object function takes one value fewer than it declares: 3
			// declared, 2 taken.
			k--;
		}
	}
	// A count past what the stack can make up or the function's variables
	// can take is refused whole: pushing and popping value by value would
	// write a line for each.
	const size_t missing = static_cast<size_t>(k) > available ? static_cast<size_t>(k) - available : 0;
	if (static_cast<size_t>(k) > f->locals.size() || missing > stack_size - std::min(sp, stack_size)) {
		refuse_arguments(fun_id, k, f->locals.size());
		return false;
	}
	// The zeros go on top, so it is the last arguments that are made up: for k = 3 with one value
	// 7 on the stack, the variables become 7, 0, 0.
	for (size_t i = available; i < static_cast<size_t>(k); i++) {
		push(Uc_value(0));
	}
	for (int i = k - 1; i >= 0; i--) {
		Uc_value v = pop();
		if (static_cast<size_t>(i) < f->locals.size()) {
			f->locals[static_cast<size_t>(i)] = std::move(v);
		}
	}
	// Noted after the arguments are off the stack, so that pop_frame() cuts back to the level
	// below them and a returned value lands where they began.
	f->saved_sp = sp;
	call_stack.push_front(std::move(f));
	return true;
}

void Usecode_internal::pop_frame() {
	if (call_stack.empty() || !call_stack.front()) {
		return;
	}
	std::unique_ptr<Usecode_frame> f = std::move(call_stack.front());
	call_stack.pop_front();
	// Values the function left behind are dropped, so the caller finds its own on top again.
	while (sp > f->saved_sp) {
		stack[--sp].release();
	}
	sp = std::min(sp, f->saved_sp);
	// The first frame of a chain leaves a null in its place. unwind_to_catch() and drop_chain()
	// halt there, which keeps them out of the chains further out.
	if (f->depth == 0) {
		call_stack.push_front(nullptr);
	}
	// The frame is destroyed on return, so the current pointer must not outlive it.
	if (frame == f.get()) {
		frame = nullptr;
	}
}

void Usecode_internal::return_with_value(const Uc_value& val) {
	// A copy, because val may refer to a variable or a stack slot that goes with the frame.
	const Uc_value result = val;
	pop_frame();
	push(result);
}

// Drops the front frame without looking at its catch, then looks at each caller in turn. The first
// with a catch position resumes there with the value on the stack. If the chain ends before that,
// the value is lost.
void Usecode_internal::unwind_to_catch(const Uc_value& thrown) {
	const Uc_value value = thrown;
	for (;;) {
		if (!call_stack.empty() && call_stack.front()) {
			pop_frame();
		}
		if (call_stack.empty() || !call_stack.front()) {
			return;
		}
		Usecode_frame* f = call_stack.front().get();
		if (f->catch_pos != Usecode_frame::no_catch) {
			f->next = f->catch_pos;
			// A catch serves once: a later throw from a function called by the handler passes this
			// frame by, unless a new catch is set.
			f->catch_pos = Usecode_frame::no_catch;
			push(value);
			return;
		}
	}
}

void Usecode_internal::drop_values_above(size_t base) {
	// What a chain's first frame returned has no caller to take it.
	while (sp > base) {
		stack[--sp].release();
	}
}

void Usecode_internal::drop_chain() {
	while (!call_stack.empty() && call_stack.front()) {
		pop_frame();
	}
}

// Enters usecode from the game on a chain of its own. The result is that of run_frames(), 0 when
// nesting or arguments were refused, and -1 when there was no frame to run for another reason.
int Usecode_internal::run_function(int fun, Game_object* item, int event) {
	// Must be asked before push_call() adds a frame. A run started from within another leaves
	// answers, book and faces to the outer one.
	const bool outermost = call_stack.empty();
	if (outermost) {
		get_conversation().drop_answers();
	}
	int result = -1;
	const size_t base = sp;
	call_refused = false;
	if (nesting_too_deep()) {
		result = 0;
	} else if (push_call(fun, event, shared_of(item), true, false, 0)) {
		result = run_frames();
	} else if (call_refused) {
		result = 0;
	}
	drop_values_above(base);
	if (outermost) {
		set_book(nullptr);
		if (faces_shown() > 0) {
			finish_conversation();
			if (Game_window* gwin = Game_window::get_instance()) {
				gwin->set_all_dirty();
			}
		}
	}
	if (call_stack.empty()) {
		end_shared_conversation();
	}
	// The moving barge's gathered objects are forgotten after a map change, but only once no
	// usecode is running any more.
	if (outermost && map_changed) {
		map_changed = false;
		if (Game_window* gwin = Game_window::get_instance()) {
			if (Barge_object* barge = gwin->get_moving_barge()) {
				barge->clear_gathered();
			}
		}
	}
	return result;
}

bool Usecode_internal::event_running_for(const Game_object* obj, int event) {
	// Goes through the outer chains as well, so an event still waiting beneath a nested run is
	// found too.
	for (const auto& f : call_stack) {
		if (f && f->event == event && f->item.get() == obj) {
			return true;
		}
	}
	return false;
}

// Only queues the method's frame: true means it stands at the front of call_stack, ready to run,
// with no arguments moved into it. The instance is used for nothing but the deletion.
bool Usecode_internal::call_method(Uc_value& instance, int fun_id, Game_object* item) {
	if (fun_id == -1) {
		instance.delete_class_object();
		return false;
	}
	Usecode_function* fun = find_function(fun_id);
	if (fun == nullptr) {
		return false;
	}
	const Usecode_body body = read_body_layout(*fun);
	if (!body.whole) {
		return false;
	}
	auto f = std::make_unique<Usecode_frame>(fun, body, 0, shared_of(item), ++chain_counter, 0);
	f->saved_sp = sp;
	call_stack.push_front(std::move(f));
	return true;
}

int Usecode_internal::call_function_with_args(int fun, std::vector<Uc_value>& args, Game_object* item) {
	if (fun == -1) {
		if (!args.empty()) {
			args.back().delete_class_object();
		}
		return -1;
	}
	const size_t base = sp;
	call_refused = false;
	if (nesting_too_deep()) {
		return 0;
	}
	if (!push_call(fun, 0, shared_of(item), true, false, 0)) {
		return call_refused ? 0 : -1;
	}
	// The arguments go into the frame's variables in order, as a caller's
	// stack would have handed them.
	Usecode_frame* f = call_stack.front().get();
	// Surplus arguments are ignored and absent ones keep what push_call() set up: given 2 for a
	// function declaring 3, only variables 0 and 1 are written.
	const size_t n = std::min(args.size(), static_cast<size_t>(f->num_args));
	for (size_t i = 0; i < n; i++) {
		f->locals[i] = args[i];
	}
	const int result = run_frames();
	// The result is handed back as an int, so the stack returns to the height it had on entry.
	drop_values_above(base);
	return result;
}
