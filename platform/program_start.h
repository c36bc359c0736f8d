#ifndef LNTF_PLATFORM_PROGRAM_START_H
#define LNTF_PLATFORM_PROGRAM_START_H

#include <string>
#include <vector>

namespace platform {
// Starts the program named by the first argument with the whole list as its
// arguments, each handed on as one argument (no shell sees them); a name
// without a '/' is looked for along PATH. The caller does not wait for it. The
// new process's id, or -1 when it could not be started.
long start_program(const std::vector<std::string>& arguments);
// The same for a command line: its words are split at blanks outside double
// quotes, and the quotes themselves dropped ("a b" is the one word a b).
// Nothing else is special: "&" is a word like any other.
long start_command_line(const std::string& command_line);
std::vector<std::string> split_command_line(const std::string& command_line);
// Collects a started program that has ended, without waiting for it; true
// when it has ended (or is no child of this process), so that it can be
// forgotten.
bool reap_if_ended(long pid);
} // namespace platform

#endif
