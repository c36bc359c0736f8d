/*
 * Hands out one program-wide name list, built at first call.
 */
#include "actors/scripted_schedule_names.h"

std::vector<std::string>& scripted_schedule_names() {
	static std::vector<std::string> names;
	return names;
}
