#ifndef LNTF_PLATFORM_FILE_SYSTEM_H
#define LNTF_PLATFORM_FILE_SYSTEM_H

#include <string>

// What a change made all at once needs of the file system: fresh folders of
// its own, whether a rename moves without copying, and permissions carried
// over. Results of the changing calls are 0 on success and -1 on failure
// (errno tells why).
namespace platform {
// Creates a new folder named prefix plus a few random characters, readable
// by its owner alone, and gives its path; empty when it cannot be made. A
// folder already there is never taken.
std::string make_unique_directory(const std::string& prefix);
// Whether the two existing paths lie on one file system, so that a rename
// from one to the other moves without copying.
bool same_file_system(const std::string& a, const std::string& b);
// Renames a file, replacing a file at the target: 0 or -1.
int rename_file(const std::string& from, const std::string& to);
// The permission bits of a file or folder (a link's own are not asked); -1
// when it is not there.
int permission_bits(const std::string& path);
int set_permission_bits(const std::string& path, int mode);
} // namespace platform

#endif
