/*
 * Lets an NPC's activity be run by a usecode class picked by schedule number. The constructor
 * finds the class, creates one instance of it and looks up the method ids; from then on each
 * schedule call goes through run_method, which calls usecode with that instance as the argument
 * and the NPC alongside. If the lookup fails the schedule stays unbound, and both run_method and
 * the destructor then do nothing.
 */
#include "schedules/scripted_schedule.h"

#include "actors/actor.h"
#include "actors/script_schedule_names.h"
#include "game/gamewin.h"
#include "usecode/ucmachine.h"
#include "usecode/ucsymtbl.h"

#include <iostream>
#include <vector>

namespace {
Usecode_machine* machine() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}
} // namespace

Scripted_schedule::Scripted_schedule(Actor* n, int t) : Schedule(n), type(t) {
	const std::vector<std::string>& names = script_schedule_names();
	const size_t index = static_cast<size_t>(t - 128);
	// The t >= 128 test matters because the subtraction above wraps to a huge index for smaller
	// types. Type 130 gives index 2, the third name.
	const bool named = t >= 128 && index < names.size();
	const std::string name = named ? names[index] : std::string();
	Usecode_machine* uc = machine();
	Usecode_class_symbol* cls = named && uc != nullptr ? uc->class_symbol_by_name(name.c_str()) : nullptr;
	if (cls == nullptr) {
		std::cerr << "Could not find scripted schedule '" << name << "'. Switching to 'Loiter' schedule instead."
		          << std::endl;
		return;
	}
	bound = true;
	class_name = name;
	instance = Uc_value(0);
	instance.make_class_object(cls, cls->get_num_vars());
	struct Method {
		const char* name;
		int* id;
	};
	const Method methods[] = {{"now_what", &now_what_id},
	                          {"im_dormant", &im_dormant_id},
	                          {"ending", &ending_id},
	                          {"set_weapon", &set_weapon_id},
	                          {"set_bed", &set_bed_id}};
	for (const Method& m : methods) {
		// A class may leave a method out: its id becomes 0, which run_method takes as nothing to
		// call.
		const Usecode_symbol* sym = cls->find_by_name(m.name);
		*m.id = sym != nullptr ? sym->get_val() : 0;
	}
	if (now_what_id == 0) {
		std::cerr << "Failed to find method 'now_what' in class '" << name << "'." << std::endl;
	}
}

Scripted_schedule::~Scripted_schedule() {
	if (!bound) {
		return;
	}
	// The machine's delete of the instance is its one release: the handle
	// kept here names freed memory afterwards and is not freed again.
	Usecode_machine* uc = machine();
	if (uc != nullptr) {
		std::vector<Uc_value> args{instance};
		uc->call_function_with_args(-1, args, npc);
	} else {
		instance.delete_class_object();
	}
}

void Scripted_schedule::run_method(int fun) {
	if (fun == 0 || !bound) {
		return;
	}
	Usecode_machine* uc = machine();
	if (uc == nullptr) {
		return;
	}
	std::vector<Uc_value> args{instance};
	uc->call_function_with_args(fun, args, npc);
}
