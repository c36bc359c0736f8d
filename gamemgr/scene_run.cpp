/*
 * Keeps the latest scene name and a count of requests made.
 */
#include "gamemgr/scene_run.h"

namespace {
std::string last;
int count = 0;
} // namespace

void run_scene(const std::string& name) {
	last = name;
	++count;
}

const std::string& last_scene_run() {
	return last;
}

int scenes_run() {
	return count;
}
