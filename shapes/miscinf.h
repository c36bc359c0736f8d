#ifndef LNTF_SHAPES_MISCINF_H
#define LNTF_SHAPES_MISCINF_H

#include "files/file_spec.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The small game tables of the engine's shape_files and avatar_data files:
// where the paperdoll shapes come from, which gump and skin shapes are
// borrowed from the other game, and the Avatar's shapes, skins and faces.
// Each file is read on first use and kept until the game is left.

// Reads the lines of one section of those files into the tables. index is the
// line number, patch whether the line comes from the patch file, version the
// version of the file it comes from.
class Shapeinfo_entry_parser {
public:
	Shapeinfo_entry_parser() = default;
	Shapeinfo_entry_parser(const Shapeinfo_entry_parser&) = delete;
	Shapeinfo_entry_parser& operator=(const Shapeinfo_entry_parser&) = delete;
	virtual ~Shapeinfo_entry_parser() = default;
	virtual void parse_entry(int index, std::istream& in, bool patch, int version) = 0;

	// A number after skipping `skip` characters (the field separator, whatever
	// it is): "0x" or "0X" starts a hexadecimal one, anything else is decimal
	// ("010" is 10). 0 when no number follows; the stream is then failed.
	static int read_int(std::istream& in, int skip = 1);
	// A blank-delimited word.
	static std::string read_word(std::istream& in);
	// The text up to the next '/', which stays in the stream.
	static std::string read_to_slash(std::istream& in);
};

// A shape borrowed from the other game's shape file.
struct Shape_import {
	int32_t shape;        // its number in this game's file
	int32_t source_shape; // its number in the other game's file
};

// The gump a paperdoll spot draws under its item.
struct Blue_shape {
	int32_t key; // the spot; -1 matches every spot
	int32_t shape;
};

struct Shape_file_lists {
	std::vector<File_spec> paperdoll_sources;
	std::vector<Shape_import> gump_imports;
	std::vector<Blue_shape> blue_shapes;
	std::vector<Shape_import> skin_imports;
	std::map<std::string, int32_t, std::less<>> gump_import_names; // "%name" to shape
	std::map<std::string, int32_t, std::less<>> skin_import_names;
};

struct Default_avatar_shape {
	int32_t shape = 0;
	int32_t value_a = 0; // kept as read; nothing asks for them
	int32_t value_b = 0;
};

// The skin and sex of a new Avatar.
struct Base_avatar_info {
	int32_t skin = 0;
	bool is_female = false;
};

struct Skin_data {
	int32_t skin = 0;
	int32_t shape_num = 0;
	int32_t naked_shape = 0;
	int32_t face_shape = 0;
	int32_t face_frame = 0;
	int32_t alter_face_shape = 0; // the portrait while the Avatar has object flag 33
	int32_t alter_face_frame = 0;
	bool is_female = false;
	// The body shapes get a copy of the shape information of the default
	// body of the same sex.
	bool copy_info = true;
};

struct Avatar_usecode_info {
	int32_t function = 0;
	int32_t event = 0;
};

struct Avatar_tables {
	std::map<bool, Default_avatar_shape> default_shapes; // by is_female
	Base_avatar_info base_avatar;
	std::vector<Skin_data> skins;
	std::map<int32_t, bool> unselectable_skins;
	std::map<int32_t, int32_t> petra_faces;
	std::map<int32_t, Avatar_usecode_info> usecode_info; // key 0: the Avatar's death
};

class Misc_shape_tables {
public:
	// Usecode run when the Avatar dies.
	static constexpr int Avatar_death_key = 0;

	// Reads shape_files when it is not read yet; every lookup calls it.
	static void load_shape_files();
	// The same for avatar_data, after shape_files.
	static void load_avatar_data();
	// Section i of the file is read by parsers[i]: first every static line of
	// every section, then every patch line. Black Gate and Serpent Isle take
	// the static text from the game's resource "config/" name, other games
	// from "<STATIC>/" name ".txt" (file_open_exception when it cannot be
	// opened, unless the game is being edited); the patch is "<PATCH>/" name
	// ".txt".
	static void read_section_file(const std::string& name, const std::vector<std::string>& sections,
	                              const std::vector<Shapeinfo_entry_parser*>& parsers);
	// Forgets both files (leaving a game); the next lookup reads them again.
	static void reset();

	static const Shape_file_lists& get_paperdoll_sources();
	static const std::vector<Shape_import>& get_gump_imports();
	static const std::vector<Shape_import>& get_imported_skins();
	// The gump drawn under the item of a paperdoll spot; 54 when none is listed.
	static int get_blue_shape(int key);
	// The shape number of an imported skin named "%name" (with its '%'); -1
	// for a name that no import gave.
	static int get_skin_import_shape(std::string_view name);

	static const Default_avatar_shape* get_default_shape_entry(bool is_female);
	static int default_avatar_shape();
	static int default_alt_avatar_shape();
	static const Base_avatar_info& get_base_avatar_info();
	static const std::vector<Skin_data>& get_skin_table();
	static const Skin_data* find_skin(int skin, bool is_female);
	static int count_skins(bool is_female);
	// The skin's record, or the base skin's of that sex when the skin is not
	// listed or, without the Serpent Isle bodies (sishapes false), its bodies
	// are imported. Null when the data gives no usable base skin either.
	static const Skin_data* get_skin_info(int skin, bool is_female, bool sishapes);
	// The next usable skin in stepping order (with switch_sex, both sexes of
	// a skin before the next skin); the current one when it is the only one,
	// null when none is usable.
	static const Skin_data* get_next_skin(int skin, bool is_female, bool sishapes, bool switch_sex, bool backwards,
	                                      bool selectable_only);
	static bool is_skin_selectable(int skin);
	// The Petra face of a listed face while the Avatar carries the Petra flag.
	static int get_petra_face(int face);
	static bool face_is_set(int face);
	static const Avatar_usecode_info* find_usecode_info(int key);
	// The largest skin number the skin table named: the modulus of stepping.
	static int32_t get_highest_skin();
};

// Whether the shape is one of the skins' imported body shapes.
bool IsSkinImported(int shape);

// Frees the tables above, so that the next game reads its own.
void release_info_lookup();

#endif
