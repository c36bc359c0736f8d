#ifndef LNTF_GAMEMGR_SCENE_RUN_H
#define LNTF_GAMEMGR_SCENE_RUN_H

#include <string>

// Plays the named scene to its end. The scene player is not built yet: the
// names asked for are kept, newest last, and nothing is shown.
void run_scene(const std::string& name);
const std::string& last_scene_run();
int scenes_run();

#endif
