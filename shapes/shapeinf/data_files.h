#ifndef LNTF_SHAPES_SHAPEINF_DATA_FILES_H
#define LNTF_SHAPES_SHAPEINF_DATA_FILES_H

#include "shapes/shapeinf/shape_info.h"

#include <memory>
#include <string>
#include <vector>

class Base_reader;
class Text_msg_file;

// The engine's sectioned shape data files ("shape_info", "bodies",
// "paperdol_info", ...), each read from its static source and then from an
// optional patch file that overrides it entry by entry, and the binary shape
// tables.

// Section i of a data file is read by readers[i].
using Data_readers = std::vector<std::unique_ptr<Base_reader>>;
using Data_sections = std::vector<std::string>;

// The engine data archive of a game ("<BUNDLE>/orvan_bg.flx" when that alias
// is defined and the file is there, else under "<DATA>"; orvan_si.flx for
// every game but Black Gate).
std::string game_engine_archive_path(int game);

// Black Gate and Serpent Isle take the static text from entry archive_entry
// of their engine archive, other games from "<STATIC>/" name ".txt"; the
// patch is "<PATCH>/" name ".txt". Raises file_open_exception for a
// development game without its static file, or a patch file that cannot be
// opened.
void read_text_data_file(const std::string& name, const Data_readers& readers, const Data_sections& sections,
                         bool editing, int game, int archive_entry);
// The part after the files are read: section by section, every static entry,
// then every patch entry.
void apply_text_data(const Data_readers& readers, const Data_sections& sections, const Text_msg_file& static_text,
                     const Text_msg_file& patch_text, int game);

// The three per-shape data files; shape_count bounds the shape numbers that
// their entries may name.
void read_shape_info_text(Shape_info_map& info, int shape_count, bool editing, int game);
void read_bodies_text(Shape_info_map& info, int shape_count, bool editing, int game);
void read_paperdoll_text(Shape_info_map& info, int shape_count, bool editing, int game);
// The readers and section names of those files, in reading order.
void make_shape_info_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections);
void make_bodies_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections);
void make_paperdoll_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections);

// A binary shape table file; one that does not exist reads nothing.
void read_binary_table(Base_reader& reader, const std::string& path, bool patch, int game);
// A binary table held in the engine archive of Black Gate or Serpent Isle, as
// a static table; nothing for other games.
void read_archive_binary_table(Base_reader& reader, int game, int archive_entry);

#endif
