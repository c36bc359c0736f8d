/*
 * Keeps one program-wide list, built at first use, emptied in place.
 */
#include "actors/script_schedule_names.h"

std::vector<std::string>& script_schedule_names() {
	static std::vector<std::string> names;
	return names;
}

void clear_script_schedule_names() {
	script_schedule_names().clear();
}
