#ifndef LNTF_PLATFORM_CONSOLE_H
#define LNTF_PLATFORM_CONSOLE_H

#include <cstdio>
#include <string>

// The standard streams as the console output code sees them: whether the
// parent gave each one somewhere to go, whether a console (the controlling
// terminal) can be reached, and moving a stream to a new destination.
namespace platform {
enum class Stream_buffering { line, none };

// False when the stream's descriptor is closed: nothing was given to it.
bool stream_has_destination(std::FILE* stream);
// Whether the stream goes to the null device, as a program started from a
// desktop's menu is given it.
bool stream_is_discarded(std::FILE* stream);
// Whether the program can write to a console of its own or its parent's.
bool can_reach_console();
// The name that opens that console for writing.
std::string console_name();
// Sends the stream to the named file (created or truncated). On failure the
// stream keeps its old destination and the answer is false.
bool reopen_stream(std::FILE* stream, const std::string& path, Stream_buffering buffering);
bool is_disk_file(std::FILE* stream);
} // namespace platform

#endif
