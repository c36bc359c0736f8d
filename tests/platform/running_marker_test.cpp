/*
 * Checks the lock that marks a running program. A forked child takes the marker while the parent
 * tests it from outside, with two pipes keeping them in step: one says the marker is held, the
 * other lets the child end. A second test checks where the marker lies without a runtime folder.
 */
#include "platform/running_marker.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Whether an exclusive lock on the marker can be had now, as an installer
// would ask before it replaces the program.
bool exclusive_lock_free(const std::string& path) {
	// Nothing is created here, so a marker that cannot be opened counts as free.
	const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0) {
		return true;
	}
	// LOCK_NB makes a held lock fail at once instead of waiting; a lock gained here goes again
	// with the close.
	const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
	close(fd);
	return free;
}

TEST(Running_marker, IsHeldWhileTheProcessRuns) {
	test_support::Temp_dir run;
	const std::string path = (run.path() / platform::running_marker_name).string();
	int ready[2];
	int finish[2];
	ASSERT_EQ(pipe(ready), 0);
	ASSERT_EQ(pipe(finish), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
		// Asking twice must succeed both times.
		const bool held = platform::hold_running_marker() && platform::hold_running_marker() &&
		                  platform::running_marker_path() == path;
		const char answer = held ? 1 : 0;
		(void)!write(ready[1], &answer, 1);
		char done = 0;
		(void)!read(finish[0], &done, 1);
		// Leaves without running the exit handlers copied from the test program.
		_exit(0);
	}
	char answer = 0;
	ASSERT_EQ(read(ready[0], &answer, 1), 1);
	EXPECT_EQ(answer, 1);
	EXPECT_FALSE(exclusive_lock_free(path));
	const char done = 1;
	(void)!write(finish[1], &done, 1);
	int status = 0;
	waitpid(child, &status, 0);
	// The lock ends with the process that held it.
	EXPECT_TRUE(exclusive_lock_free(path));
	for (int fd : {ready[0], ready[1], finish[0], finish[1]}) {
		close(fd);
	}
}

TEST(Running_marker, WithoutARuntimeFolderItIsTheUsersOwnInTheTemporaryFolder) {
	test_support::Temp_dir temp;
	const auto result = test_support::run_in_child([&] {
		unsetenv("XDG_RUNTIME_DIR");
		setenv("TMPDIR", temp.str().c_str(), 1);
		return platform::running_marker_path() ==
		               temp.str() + "/LanterfelRunning-" + std::to_string(getuid())
		           ? 0
		           : 1;
	});
	EXPECT_EQ(result.exit_code, 0);
}
} // namespace
