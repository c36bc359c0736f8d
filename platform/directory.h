#ifndef LNTF_PLATFORM_DIRECTORY_H
#define LNTF_PLATFORM_DIRECTORY_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Folders and their entries, in the terms the file utilities use. Results of
// the changing calls are 0 on success and -1 on failure (errno tells why).
namespace platform {
// An open folder; its entries are read one by one, in the system's order.
class Directory {
public:
	// None when the path is no folder that can be opened.
	static std::unique_ptr<Directory> open(const std::string& path);
	~Directory();
	Directory(const Directory&) = delete;
	Directory& operator=(const Directory&) = delete;
	// The next entry's name ("." and ".." included); false after the last.
	bool read(std::string& name);

private:
	explicit Directory(void* handle) : handle_(handle) {}
	void* handle_;
};

// Appends the names of the folder's entries that match the pattern, as the
// Windows file search does: '*' any run of characters, '?' one character,
// letter case ignored. Gives 0, or the system error number that ended the
// search: ENOENT when nothing matched.
int find_files(const std::string& folder, std::string_view name_pattern, std::vector<std::string>& names);
bool wildcard_match(std::string_view pattern, std::string_view name);

bool is_symbolic_link(const std::string& path);
int create_directory(const std::string& path, int mode);
int remove_empty_directory(const std::string& path);
int delete_file(const std::string& path);
int change_directory(const std::string& path);
} // namespace platform

#endif
