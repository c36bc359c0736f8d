#ifndef LNTF_FILES_UTILS_H
#define LNTF_FILES_UTILS_H

#include "platform/directory.h"

#include <cstdint>
#include <functional>
#include <ios>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Every file of the engine is opened, tested, created and removed here. Names
// may begin with a path alias; when a name does not open as written, its last
// components are tried again in capitals, one more each time, so that data
// written in capitals is found where letter case matters.

// The stream makers behind every open. They always give a stream (or throw);
// whether it opened is told by its state.
using Istream_factory = std::function<std::unique_ptr<std::istream>(const char* path, std::ios_base::openmode mode)>;
using Ostream_factory = std::function<std::unique_ptr<std::ostream>(const char* path, std::ios_base::openmode mode)>;
extern Istream_factory istream_factory;
extern Ostream_factory ostream_factory;
// Back to plain file streams.
void reset_istream_factory();
void reset_ostream_factory();

// Raise file_open_exception naming the expanded path when no variant opens.
void open_istream(std::unique_ptr<std::istream>& out, const char* name, bool is_text = false);
void open_ostream(std::unique_ptr<std::ostream>& out, const char* name, bool is_text = false);
// "<PATCH>/" + name, else "<STATIC>/" + name; out is empty when neither opens.
void open_patch_or_static(std::unique_ptr<std::istream>& out, const char* name, bool is_text = false);

// A readable file or an existing folder.
bool file_exists(const char* name);
// Deletes the one file the name opens as (the first case variant that opens);
// no other case variant is touched. Folders are never removed here.
void remove_file(const char* name);
// 0 when created (-1 otherwise, an existing folder included).
int make_directory(const char* name, int mode = 0755, bool create_parents = false);
// 0 when removed. Recursive removal deletes symbolic links themselves, never
// what they point at.
int remove_directory(const char* name, bool recursive = false);
// file_open_exception when either end does not open; file_read_exception or
// file_write_exception (naming the file as passed) when the copy fails. An
// empty file copies to an empty file.
void copy_file(const char* source, const char* destination);
// Appends folder prefix + name for each entry matching the pattern ('*', '?';
// "." and ".." when they match) and gives the number appended. Unless quiet,
// a search that ends in error (nothing matching included) is reported on
// standard error.
int list_files(const char* pattern, std::vector<std::string>& list, bool quiet = false);
std::unique_ptr<platform::Directory> open_directory(const char* name);
int change_directory(const char* name);

// Upper-cases the last n components ('/', '\' and ':' separate them); false
// once n is past the first component.
bool uppercase_path_tail(std::string& path, int n);

// A copy for callers that free with delete[]; null raises std::invalid_argument.
char* newstrdup(const char* text);
void to_upper_string(std::string& text);
std::string to_upper_copy(std::string_view text);
// The value of a hexadecimal digit of either case; -1 for any other character.
int hex_digit_value(char c);
// After the last '/' or '\' (all of it when there is none).
std::string_view path_file_name(std::string_view path);
// Before the last '/' or '\'; empty when there is none or that is a drive ("X:").
std::string_view path_directory(std::string_view path);

int floor_log2(uint32_t n);
uint32_t floor_power_of_two(uint32_t n);
uint32_t ceil_power_of_two(uint32_t n);

// -1, 0 or 1; differing bytes are compared in capitals.
int compare_nocase(const char* a, const char* b);
// The same over at most n bytes, and 0 once b ends: a prefix test.
int compare_nocase_n(const char* a, const char* b, size_t n);

// The same for names held as strings.
inline void open_istream(std::unique_ptr<std::istream>& out, const std::string& name, bool is_text = false) {
	open_istream(out, name.c_str(), is_text);
}
inline void open_ostream(std::unique_ptr<std::ostream>& out, const std::string& name, bool is_text = false) {
	open_ostream(out, name.c_str(), is_text);
}
inline void open_patch_or_static(std::unique_ptr<std::istream>& out, const std::string& name, bool is_text = false) {
	open_patch_or_static(out, name.c_str(), is_text);
}
inline bool file_exists(const std::string& name) {
	return file_exists(name.c_str());
}
inline void remove_file(const std::string& name) {
	remove_file(name.c_str());
}
inline int make_directory(const std::string& name, int mode = 0755, bool create_parents = false) {
	return make_directory(name.c_str(), mode, create_parents);
}
inline int remove_directory(const std::string& name, bool recursive = false) {
	return remove_directory(name.c_str(), recursive);
}
inline void copy_file(const std::string& source, const std::string& destination) {
	copy_file(source.c_str(), destination.c_str());
}
inline int list_files(const std::string& pattern, std::vector<std::string>& list, bool quiet = false) {
	return list_files(pattern.c_str(), list, quiet);
}

#endif
