#ifndef LNTF_FILES_PATH_ALIASES_H
#define LNTF_FILES_PATH_ALIASES_H

#include <string>
#include <string_view>

// File names are written with a leading alias ("<STATIC>/u7map") and turned
// into real paths only when a file is touched, so that choosing a game or a
// mod is no more than redefining a few aliases.
namespace Path_aliases {
// Where the real file system differs from the '/' the names are written with.
#ifdef _WIN32
inline constexpr char directory_separator = '\\';
#else
inline constexpr char directory_separator = '/';
#endif

// An empty value removes the alias; a value containing the alias's own name
// ends the program (exit code 1). One trailing separator is dropped.
void set_alias(const std::string& name, const std::string& value);
void remove_alias(const std::string& name);
bool is_defined(const std::string& name);
// Copies the source's value unchecked; an undefined source removes the alias.
void clone_alias(const std::string& name, const std::string& source);

// Replaces leading aliases (at most nine times; more ends the program with
// exit code 1) and writes the path with the platform's separator.
std::string expand_path(std::string_view path);
// The same with the given separator in place of the platform's.
std::string expand_path(std::string_view path, char separator);

// The game list saves the table once its games are defined; every new game
// selection restores it, dropping the aliases of the game played before.
void save_current();
void restore_saved();
} // namespace Path_aliases

// The data of map N (N > 0) lives in a folder "mapNN" (two lower-case hex
// digits; more digits above 255) beside that of map 0, inserted before the
// last component of the path. The path must hold a '/' (std::logic_error
// otherwise).
std::string insert_map_directory(std::string_view path, int map);
// Map 0: the path itself; other maps: insert_map_directory.
std::string mapped_file_path(std::string_view path, int map);
// The first map from start on (count tries) with a folder in <STATIC> or
// <PATCH>; -1 when none.
int find_existing_map(int start, int count);

#endif
