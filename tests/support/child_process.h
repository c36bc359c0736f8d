#ifndef LNTF_TESTS_SUPPORT_CHILD_PROCESS_H
#define LNTF_TESTS_SUPPORT_CHILD_PROCESS_H

#include <chrono>
#include <functional>
#include <string>

namespace test_support {
// How the child's standard output and error are set up before the body runs.
enum class Child_streams {
	captured, // each to a file, read back into the result
	closed,   // both closed, and no controlling terminal: started with nowhere to write
	null,     // both to the null device, and no controlling terminal: as a desktop starts a program
};

struct Child_result {
	int exit_code = -1; // -1 when the child did not exit normally
	std::string out;
	std::string err;
	bool killed_at_limit = false; // still running at its limit, and killed
};

// Runs body in a forked copy of this process and waits for it. Process-wide
// state that the body sets (the home folder fixed by its first lookup,
// aliases, the working folder, moved standard streams) stays in the child.
// The body's answer is the exit code; an escaping exception gives 99. Failed
// expectations inside the body are not seen by the parent: the body reports
// through its exit code or its output, and the parent checks those.
Child_result run_in_child(const std::function<int()>& body, Child_streams streams = Child_streams::captured);
// The same, its streams captured, for a body that might hang: a child still
// running at the limit is killed (SIGKILL), so that the test fails rather
// than waits for ever.
Child_result run_in_child(const std::function<int()>& body, std::chrono::milliseconds limit);
// The same for a body that starts the game and plays until its window is
// closed: once the child has SDL's handler of SIGTERM in place, it is sent
// SIGTERM every half second (SDL turns it into the quit event, as closing the
// window does) until it ends.
Child_result run_game_in_child(const std::function<int()>& body);
// The same with a limit as above, the signals sent only once the child's
// standard output holds after_output (at once when it is empty).
Child_result run_game_in_child(const std::function<int()>& body, std::chrono::milliseconds limit,
                               const std::string& after_output = "");

// The superuser reads and writes every file, so tests of what a user may not
// do run as a user id that no account holds (its group the same number).
bool running_as_superuser();
unsigned spare_user_id();
// For a body in a child: gives up the superuser's rights for the spare
// user's, as setpriv --reuid --regid --clear-groups does. True when done, or
// when the process is no superuser to begin with.
bool become_spare_user();
// Gives the file, or the link itself, to the spare user (nothing for a
// process that is no superuser, whose files are its own already).
void give_to_spare_user(const std::string& path);
} // namespace test_support

#endif
