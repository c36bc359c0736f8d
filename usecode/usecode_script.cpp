#include "usecode/usecode_script.h"

#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/egg_object.h"
#include "usecode/ucmachine.h"

#include <sstream>

Usecode_script* Usecode_script::first = nullptr;
int Usecode_script::count_listed = 0;

namespace {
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

Timer_queue* game_queue() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_tqueue() : nullptr;
}
} // namespace

Usecode_script::Usecode_script(Game_object* o, Uc_value c) : obj(weak_of(o)), code(as_code(std::move(c))) {}

Usecode_script::Usecode_script(Game_object* o, Uc_value c, int findex, bool nhalt, int del)
    : obj(weak_of(o)), code(as_code(std::move(c))), frame_index(findex), no_halt(nhalt), delay(del) {}

Usecode_script::~Usecode_script() {
	Timer_queue* queue = game_queue();
	while (queue && in_queue() && queue->remove(this)) {
	}
	unlink();
}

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
	code.get_elements().emplace_back(v);
}

void Usecode_script::append_pair(int op, int operand) {
	append_value(op);
	append_value(operand);
}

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
		queue->add(Ticks::now_ms() + static_cast<uint64_t>(d < 0 ? 0 : d), this, 0);
	}
}

void Usecode_script::halt() {
	if (!no_halt) {
		position = code.count();
	}
}

void Usecode_script::halt_all_for_object(Game_object* o) {
	for (Usecode_script* s = first; s; s = s->next) {
		if (s->get_object() == o) {
			s->halt();
		}
	}
}

void Usecode_script::halt_distant(const Tile_pos& from, int dist) {
	for (Usecode_script* s = first; s; s = s->next) {
		const Game_object* obj = s->get_object();
		if (obj == nullptr || s->no_halt) {
			continue;
		}
		const Game_object* outer = obj->get_top_owner();
		if (outer != nullptr && outer->get_chunk() != nullptr && outer->distance_to_tile(from) > dist) {
			s->halt();
		}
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

Usecode_script* Usecode_script::find_active_for_object(const Game_object* o, const Usecode_script* after) {
	if (o == nullptr) {
		return nullptr;
	}
	Usecode_script* s = find_for_object(o, after);
	while (s != nullptr && !s->in_list) {
		s = find_for_object(o, s);
	}
	return s;
}

bool Usecode_script::holds_object(const Game_object* o) {
	for (Usecode_script* s = find_active_for_object(o); s; s = find_active_for_object(o, s)) {
		if (s->no_halt) {
			return true;
		}
	}
	return false;
}

void Usecode_script::clear_all() {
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
	body.write_u16(static_cast<uint32_t>(frame_index));
	body.write_u16(no_halt ? 1 : 0);
	body.write_u32(static_cast<uint32_t>(remaining));
	const std::string data = bytes.str();
	out.write_bytes(data.data(), data.size());
	return static_cast<int>(data.size());
}

Usecode_script* Usecode_script::restore(Game_object* o, IDataSource& in) {
	const uint32_t cnt = in.read_u16();
	const uint32_t pos = in.read_u16();
	if (in.has_failed()) {
		return nullptr;
	}
	std::vector<Uc_value> values(cnt);
	for (Uc_value& v : values) {
		if (!v.read(in)) {
			return nullptr;
		}
	}
	if (in.remaining() < 8) {
		return nullptr;
	}
	const int findex = static_cast<int16_t>(in.read_u16());
	const bool nhalt = in.read_u16() != 0;
	const int del = static_cast<int32_t>(in.read_u32());
	auto* script = new Usecode_script(o, Uc_value::make_array(std::move(values)), findex, nhalt, del);
	script->set_position(static_cast<int>(pos));
	return script;
}

void Usecode_script::run_steps() {
	const Game_object_shared item = obj.lock();
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* machine = gwin ? gwin->get_usecode() : nullptr;
	const std::vector<Uc_value>& steps = code.get_elements();
	while (item && position < code.count()) {
		const Uc_value& step = steps[static_cast<size_t>(position)];
		if (!step.is_int()) {
			return;
		}
		const int op = step.to_int();
		if (op == dont_halt_marker || op == finish_marker) {
			position++;
		} else if (op == call_function && position + 1 < code.count() &&
		           steps[static_cast<size_t>(position) + 1].is_int()) {
			const int function = steps[static_cast<size_t>(position) + 1].to_int();
			position += 2;
			// Eggs run theirs as hatched; fields and mirrors as used.
			const Egg_object* egg = item->to_egg_const();
			const int event = egg && egg->get_type() < Egg_object::egg_field_base ? 3 : 2;
			if (machine) {
				machine->run_function(function, item.get(), event);
			}
		} else if (op == remove_item) {
			position++;
			item->remove_self();
		} else {
			return;
		}
	}
}

void Usecode_script::on_timer(uint64_t, uintptr_t) {
	run_steps();
	delete this;
}
