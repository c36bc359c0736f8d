#ifndef LNTF_GAME_SAVEGAME_H
#define LNTF_GAME_SAVEGAME_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Flex_writer;
class IDataSource;
class ODataSource;
class Zip_writer;

// The pieces of saved games that are not the game window's own: names, the
// lists of files a save holds, and the writers of one entry or record.

// "bg" for Black Gate, "si" for Serpent Isle, "dev" for any other game.
const char* save_game_suffix();
// "<SAVEGAME>/orvanNN<suffix>.sav", at least two digits.
std::string save_slot_file_name(int slot);

// The gamedat files every save holds, from orvan.ver on, as alias paths
// (without keyring.dat in Black Gate, where it is saved only when present).
std::vector<std::string> save_file_list();
// Map 0's object file of the superchunk ("<GAMEDAT>/u7iregXX"), or the same
// inside the map's folder "<GAMEDAT>/mapNN/".
std::string save_object_file_name(int map, int superchunk);
// "<GAMEDAT>/" for map 0, "<GAMEDAT>/mapNN/" for the others.
std::string save_map_directory(int map);
// What a restore deletes before it moves a save's files in.
std::vector<std::string> restore_cleanup_list();

// The real path of the gamedat directory without trailing separators, for
// the folders made beside it; empty when that is no place for a sibling (no
// path, or the root).
std::string gamedat_directory_path();

// The saved game's bytes in memory, or read from the file when it is larger
// than saves grow; null when the file does not exist or cannot be opened.
std::unique_ptr<IDataSource> open_save_source(const std::string& path);

// Whether a name from a saved game may become a file: not empty, no leading
// '/', no '\' or ':', no ".." and, unless allowed, no '/'.
bool is_safe_save_entry_name(std::string_view name, bool subdirectories_allowed);
// Whether the path, normalised, lies below the directory (not on it).
bool save_target_is_inside(const std::string& directory, const std::string& path);

// The Flex writers: an entry is the file's name in 13 bytes, then its bytes.
// A file that cannot be opened raises file_read_exception, except in editing
// mode, where it is left out; a write that fails raises file_write_exception
// naming the save.
void flex_save_add_file(Flex_writer& writer, ODataSource& out, const std::string& path, const std::string& save_name);
void flex_save_add_buffer(Flex_writer& writer, ODataSource& out, IDataSource& source, const std::string& name_path,
                          const std::string& save_name);
// The zip writers: one entry per file, or records of the open record entry
// (12-byte name, 32-bit size, bytes), ended by 12 zero bytes.
void zip_save_add_file(Zip_writer& writer, const std::string& path);
void zip_save_append_record(Zip_writer& writer, const std::string& path);
void zip_save_end_records(Zip_writer& writer);

#endif
