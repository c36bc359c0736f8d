#ifndef LNTF_PLATFORM_FILE_WRITE_H
#define LNTF_PLATFORM_FILE_WRITE_H

#include <cstdint>
#include <cstdio>
#include <string>

// What replacing a user's file needs beyond the standard streams: a new file
// that is surely our own, an existing one written in place, and the facts
// that decide between the two. Failures answer null or false with the
// system's error number in `error`.
namespace platform {
// Creates the file, which must not exist in any form (a link to elsewhere
// included), with the permission bits less those the user's mask removes.
std::FILE* create_new_file(const std::string& path, unsigned mode, int& error);
// Opens an existing regular file for writing without truncating it; a link,
// a folder or a device under the name is refused (EINVAL for those that open).
std::FILE* open_existing_file(const std::string& path, int& error);
// Cuts the open file to the size, after its data is on the disk.
bool finish_file(std::FILE* file, std::uint64_t size, int& error);
// Gives the open file these permission bits (the low twelve of a mode).
bool set_file_mode(std::FILE* file, unsigned mode, int& error);
// Whether the file belongs to the user this process acts for.
bool owned_by_current_user(const std::string& path);
} // namespace platform

#endif
