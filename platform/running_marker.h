#ifndef LNTF_PLATFORM_RUNNING_MARKER_H
#define LNTF_PLATFORM_RUNNING_MARKER_H

#include <string>

// "LanterfelRunning": shows other programs (an installer) that the game runs.
// A lock file in the user's runtime folder (XDG_RUNTIME_DIR, else the
// temporary folder with the user's id in the name), held shared from the
// first call until the process ends; nothing in the program waits on it.
namespace platform {
constexpr const char* running_marker_name = "LanterfelRunning";

// The marker's file.
std::string running_marker_path();
// Opens (or makes) and locks the marker once; later calls do nothing. False
// when it could not be held.
bool hold_running_marker();
} // namespace platform

#endif
