#ifndef LNTF_ACTORS_SCRIPT_SCHEDULE_NAMES_H
#define LNTF_ACTORS_SCRIPT_SCHEDULE_NAMES_H

#include <string>
#include <vector>

// The names of the scripted schedules stored with the NPC schedules: entry k
// names the usecode class of schedule type 128 + k. Reading a schedule file
// with names refills it; clearing the game state empties it.
std::vector<std::string>& script_schedule_names();
void clear_script_schedule_names();

#endif
