#ifndef LNTF_TESTS_SUPPORT_CHILD_PROCESS_H
#define LNTF_TESTS_SUPPORT_CHILD_PROCESS_H

#include <functional>
#include <string>

namespace test_support {
// How the child's standard output and error are set up before the body runs.
enum class Child_streams {
	captured, // each to a file, read back into the result
	closed,   // both closed, and no controlling terminal: started with nowhere to write
};

struct Child_result {
	int exit_code = -1; // -1 when the child did not exit normally
	std::string out;
	std::string err;
};

// Runs body in a forked copy of this process and waits for it. Process-wide
// state that the body sets (the home folder fixed by its first lookup,
// aliases, the working folder, moved standard streams) stays in the child.
// The body's answer is the exit code; an escaping exception gives 99. Failed
// expectations inside the body are not seen by the parent: the body reports
// through its exit code or its output, and the parent checks those.
Child_result run_in_child(const std::function<int()>& body, Child_streams streams = Child_streams::captured);
} // namespace test_support

#endif
