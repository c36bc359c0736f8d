/*
 * Parses two sets of sectioned text data, the shape file lists and the avatar tables, and answers
 * lookups in them. A lookup first makes sure its set is loaded; a set is read once and kept until
 * reset. Each section has a small parser object that writes into the set being built, first from
 * the static file's lines, then from the patch file's. The shape lists must come first, because
 * avatar skin lines refer to imported shapes by names that only those lists define.
 */
#include "shapes/miscinf.h"

#include "actors/actor.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <cassert>
#include <istream>
#include <memory>
#include <sstream>

namespace {
// Null until loaded. Getters hand out references and pointers into these two objects, so a reset
// ends the life of what callers hold.
std::unique_ptr<Shape_file_lists> shape_file_lists;
std::unique_ptr<Avatar_tables> avatar_tables;
// Largest skin number seen while parsing, and at least 0, so the cycle in get_next_skin is never
// shorter than one skin.
int32_t highest_skin = 0;

// The value of a key, or null.
template <class Map, class Key> auto find_value(Map& map, const Key& key) -> decltype(&map.begin()->second) {
	const auto it = map.find(key);
	return it == map.end() ? nullptr : &it->second;
}

bool is_engine_archive_game() {
	return game_type == BLACK_GATE || game_type == SERPENT_ISLE;
}

// Static and patch files are versioned separately; an empty file or one without a version counts
// as 1.
int version_of(const Text_msg_file& text) {
	if (text.contents().empty()) {
		return 1;
	}
	return text.get_version().value_or(1);
}

// For the two archive games the data comes from an engine resource; other games need a text file
// in their static directory. While editing, a missing or unopenable text file yields an empty
// result, so the tables simply get no static lines.
Text_msg_file read_static_section_file(const std::string& name) {
	if (is_engine_archive_game()) {
		const Game_resource res = game_resource("config/" + name);
		// A negative resource number is raised to 0, since the cast to unsigned would turn -1 into
		// a huge entry number.
		IOrvanDataSource source(File_spec(res.str), static_cast<uint32_t>(std::max(res.num, 0)));
		return Text_msg_file::read(source, false);
	}
	const std::string path = "<STATIC>/" + name + ".txt";
	try {
		if (file_exists(path)) {
			IFileDataSource source(File_spec(path), true);
			return Text_msg_file::read(source, false);
		}
	} catch (const file_open_exception&) {
		if (!game_is_editing) {
			throw;
		}
	}
	if (game_is_editing) {
		return Text_msg_file(); // a game being built may lack its data files
	}
	LNTF_THROW(file_open_exception, path);
}

// The patch file is optional: when absent, the empty result has no sections and nothing is
// overridden. One that exists but fails to open is an error, even while editing.
Text_msg_file read_patch_section_file(const std::string& name) {
	const std::string path = "<PATCH>/" + name + ".txt";
	if (!file_exists(path)) {
		return Text_msg_file();
	}
	// An existing file that will not open raises file_open_exception here.
	IFileDataSource source(File_spec(path), true);
	if (source.is_bad()) {
		LNTF_THROW(file_open_exception, path);
	}
	return Text_msg_file::read(source, false);
}

// Pairs sections[i] with parsers[i] and handles sections in the caller's order, not the file's.
// This matters for "blue_shapes", whose names are looked up in the map that "gump_imports" fills
// just before it.
void apply_section_lines(const Text_msg_file& text, const std::vector<std::string>& sections,
                         const std::vector<Shapeinfo_entry_parser*>& parsers, bool patch) {
	const int version = version_of(text);
	for (size_t i = 0; i < sections.size() && i < parsers.size(); ++i) {
		const Text_msg_list* lines = text.section(sections[i]);
		if (lines == nullptr) {
			continue;
		}
		for (const Text_msg_line& line : lines->entries()) {
			if (line.text.empty()) {
				continue;
			}
			// A new stream for each line keeps a failed read from spoiling the lines after it.
			std::istringstream in{std::string(line.text)};
			parsers[i]->parse_entry(static_cast<int>(line.index), in, patch, version);
		}
	}
}

// ---- shape_files ----

class Paperdoll_source_parser : public Shapeinfo_entry_parser {
public:
	explicit Paperdoll_source_parser(Shape_file_lists& lists) : lists_(lists) {}
	void parse_entry(int, std::istream& in, bool patch, int) override {
		// Only the first patch line clears the list, later ones append: two static sources and
		// three patch sources leave the three. A patch without such lines keeps the static list.
		if (patch && !patch_started_) {
			// The patch file's list replaces the static one.
			lists_.paperdoll_sources.clear();
			patch_started_ = true;
		}
		const std::string word = read_word(in);
		const bool bg = game_type == BLACK_GATE;
		const bool si = game_type == SERPENT_ISLE;
		// "si" means the game's own static directory when Serpent Isle is running and the separate
		// Serpent Isle directory otherwise; "bg" adds nothing outside Black Gate.
		if (word == "static" || (word == "bg" && bg) || (word == "si" && si)) {
			lists_.paperdoll_sources.emplace_back("<STATIC>/paperdol.vga", -1);
		} else if (word == "si") {
			lists_.paperdoll_sources.emplace_back("<SERPENT_STATIC>/paperdol.vga", -1);
		} else if (word == "flx" && bg) {
			const Game_resource res = game_resource("files/paperdolvga");
			lists_.paperdoll_sources.emplace_back(res.str, res.num);
		}
	}

private:
	Shape_file_lists& lists_;
	bool patch_started_ = false;
};

class Shape_imports_parser : public Shapeinfo_entry_parser {
public:
	Shape_imports_parser(std::vector<Shape_import>& imports, std::map<std::string, int32_t, std::less<>>& names)
	    : imports_(imports), names_(names) {}
	void parse_entry(int, std::istream& in, bool, int) override {
		const int source = read_int(in, 0);
		// The first line for a source shape wins, so a patch can add imports but not redirect a
		// static one. A repeated line is left before its name is recorded.
		if (std::any_of(imports_.begin(), imports_.end(),
		                [source](const Shape_import& imp) { return imp.source_shape == source; })) {
			return;
		}
		in.ignore(1);
		int shape = 0;
		// peek leaves the '%' in the stream, so it becomes part of the stored name. If
		// "700/%scroll" is the first named line, source 700 gets shape 2048 under the key
		// "%scroll", and the next new name gets 2049.
		if (in.peek() == '%') {
			const std::string name = read_word(in);
			shape = next_number_++;
			names_[name] = shape;
		} else {
			shape = read_int(in, 0);
		}
		imports_.push_back(Shape_import{shape, source});
	}

private:
	std::vector<Shape_import>& imports_;
	std::map<std::string, int32_t, std::less<>>& names_;
	// Counts per parser object, so gump and skin imports both start here and the same number can
	// occur in both lists.
	int32_t next_number_ = 2048;
};

class Shaperef_parser : public Shapeinfo_entry_parser {
public:
	explicit Shaperef_parser(Shape_file_lists& lists) : lists_(lists) {}
	void parse_entry(int, std::istream& in, bool, int) override {
		const int key = read_int(in, 0);
		in.ignore(1);
		int shape = 0;
		if (in.peek() == '%') {
			const auto it = lists_.gump_import_names.find(read_word(in));
			// A name that no import line has defined so far drops the line.
			if (it == lists_.gump_import_names.end()) {
				return;
			}
			shape = it->second;
		} else {
			shape = read_int(in, 0);
		}
		// Appended without checking for duplicates: get_blue_shape takes the first match, so
		// static lines go before patch lines.
		lists_.blue_shapes.push_back(Blue_shape{key, shape});
	}

private:
	Shape_file_lists& lists_;
};

// ---- avatar_data ----

class Def_av_shape_parser : public Shapeinfo_entry_parser {
public:
	explicit Def_av_shape_parser(std::map<bool, Default_avatar_shape>& shapes) : shapes_(shapes) {}
	void parse_entry(int, std::istream& in, bool, int) override {
		const bool female = read_int(in, 0) != 0;
		Default_avatar_shape entry;
		entry.shape = read_int(in);
		entry.value_a = read_int(in);
		entry.value_b = read_int(in);
		// A later line for the same sex replaces the earlier one, which is how a patch overrides
		// the static shape.
		shapes_[female] = entry;
	}

private:
	std::map<bool, Default_avatar_shape>& shapes_;
};

class Base_av_race_parser : public Shapeinfo_entry_parser {
public:
	explicit Base_av_race_parser(Base_avatar_info& base) : base_(base) {}
	// There is a single record, so the last line read decides.
	void parse_entry(int, std::istream& in, bool, int) override {
		base_.skin = read_int(in, 0);
		base_.is_female = read_int(in) != 0;
	}

private:
	Base_avatar_info& base_;
};

class Multiracial_parser : public Shapeinfo_entry_parser {
public:
	Multiracial_parser(std::vector<Skin_data>& skins, const std::map<std::string, int32_t, std::less<>>& names)
	    : skins_(skins), names_(names) {}
	void parse_entry(int, std::istream& in, bool patch, int version) override {
		Skin_data entry;
		entry.skin = read_int(in, 0);
		// Raised before the body shapes are checked, so a line dropped below still widens the
		// range of skin numbers.
		highest_skin = std::max(highest_skin, entry.skin);
		entry.is_female = read_int(in) != 0;
		if (!read_body_shape(in, entry.shape_num) || !read_body_shape(in, entry.naked_shape)) {
			return;
		}
		entry.face_shape = read_int(in);
		entry.face_frame = read_int(in);
		entry.alter_face_shape = read_int(in);
		entry.alter_face_frame = read_int(in);
		entry.copy_info = true;
		// Only version 2 lines may carry this last field; when it is absent, or in another
		// version, copy_info stays true.
		if (version == 2 && in.good() && in.peek() != std::char_traits<char>::eof()) {
			entry.copy_info = read_int(in) != 0;
		}
		// A patch record takes the place of the first one with the same skin and sex, keeping its
		// position. Static duplicates are appended instead, and lookups use the first.
		if (patch) {
			for (Skin_data& old : skins_) {
				if (old.skin == entry.skin && old.is_female == entry.is_female) {
					old = entry;
					return;
				}
			}
		}
		skins_.push_back(entry);
	}

private:
	// False drops the line: an unknown "%name" or a negative shape.
	bool read_body_shape(std::istream& in, int32_t& shape) {
		in.ignore(1);
		if (in.peek() == '%') {
			// The slash after the name stays unread, for the next field to skip as it does after a
			// number.
			const auto it = names_.find(read_to_slash(in));
			if (it == names_.end()) {
				return false;
			}
			shape = it->second;
		} else {
			shape = read_int(in, 0);
		}
		return shape >= 0;
	}

	std::vector<Skin_data>& skins_;
	const std::map<std::string, int32_t, std::less<>>& names_;
};

class Bool_parser : public Shapeinfo_entry_parser {
public:
	explicit Bool_parser(std::map<int32_t, bool>& table) : table_(table) {}
	// Only the presence of a key counts for is_skin_selectable; the stored value is not looked at.
	void parse_entry(int, std::istream& in, bool, int) override { table_[read_int(in, 0)] = true; }

private:
	std::map<int32_t, bool>& table_;
};

class Int_pair_parser : public Shapeinfo_entry_parser {
public:
	explicit Int_pair_parser(std::map<int32_t, int32_t>& table) : table_(table) {}
	void parse_entry(int, std::istream& in, bool, int) override {
		const int key = read_int(in, 0);
		table_[key] = read_int(in);
	}

private:
	std::map<int32_t, int32_t>& table_;
};

class Avatar_usecode_parser : public Shapeinfo_entry_parser {
public:
	Avatar_usecode_parser(std::map<int32_t, Avatar_usecode_info>& table, Usecode_machine* machine)
	    : table_(table), machine_(machine) {}
	void parse_entry(int, std::istream& in, bool, int) override {
		const int key = read_int(in, 0);
		Avatar_usecode_info entry;
		// A colon right after the key introduces a function name in place of a number: "5:Func/2"
		// looks up Func for key 5 and takes the event from the field after the slash.
		if (in.peek() == ':') {
			in.ignore(1);
			const std::string name = read_to_slash(in);
			if (machine_ == nullptr) {
				return; // a name cannot be resolved without usecode
			}
			entry.function = machine_->function_id_by_name(name.c_str(), true);
		} else {
			entry.function = read_int(in);
		}
		entry.event = read_int(in);
		table_[key] = entry;
	}

private:
	std::map<int32_t, Avatar_usecode_info>& table_;
	Usecode_machine* machine_;
};

const Skin_data* first_skin_record(const std::vector<Skin_data>& skins, int skin, bool is_female) {
	for (const Skin_data& entry : skins) {
		if (entry.skin == skin && entry.is_female == is_female) {
			return &entry;
		}
	}
	return nullptr;
}

// Without sishapes, one imported body shape, dressed or naked, is enough to rule the record out.
bool has_bodies(const Skin_data& entry, bool sishapes) {
	return sishapes || (!IsSkinImported(entry.shape_num) && !IsSkinImported(entry.naked_shape));
}

// The Avatar's object flag 35 switches the Petra faces on; no Avatar, no Petra.
bool avatar_is_petra() {
	constexpr int petra_flag = 35;
	const Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	return avatar != nullptr && avatar->get_flag(petra_flag);
}
} // namespace

// Reads one decimal or "0x" number after skipping the given count of characters. A missing,
// malformed or overflowing number gives 0, and the stream's failed state then makes the line's
// later numbers 0 too.
int Shapeinfo_entry_parser::read_int(std::istream& in, int skip) {
	if (skip > 0) {
		in.ignore(skip);
	}
	int value = 0;
	if (in.peek() == '0') {
		in.get();
		const int next = in.peek();
		if (next == 'x' || next == 'X') {
			in.get();
			in >> std::hex >> value >> std::dec;
			if (in.fail()) {
				return 0;
			}
			return value;
		}
		// Puts the 0 back, so "0" and "010" read as decimal 0 and 10. It also clears the
		// end-of-file flag that peek sets when the 0 was the last character, without which the
		// next read would fail.
		in.unget();
	}
	if (!(in >> std::dec >> value)) {
		return 0;
	}
	return value;
}

std::string Shapeinfo_entry_parser::read_word(std::istream& in) {
	std::string word;
	in >> word;
	return word;
}

std::string Shapeinfo_entry_parser::read_to_slash(std::istream& in) {
	std::string text;
	for (int c = in.peek(); c != std::char_traits<char>::eof() && c != '/'; c = in.peek()) {
		text.push_back(static_cast<char>(in.get()));
	}
	return text;
}

// Both files are read before any line is parsed, so one that will not open throws before a parser
// has changed anything. Static lines must go first: the patch rules in the parsers replace or
// extend what those left.
void Misc_shape_tables::read_section_file(const std::string& name, const std::vector<std::string>& sections,
                                          const std::vector<Shapeinfo_entry_parser*>& parsers) {
	assert(sections.size() == parsers.size());
	const Text_msg_file static_text = read_static_section_file(name);
	const Text_msg_file patch_text = read_patch_section_file(name);
	apply_section_lines(static_text, sections, parsers, false);
	apply_section_lines(patch_text, sections, parsers, true);
}

void Misc_shape_tables::load_shape_files() {
	if (shape_file_lists) {
		return;
	}
	auto lists = std::make_unique<Shape_file_lists>();
	Paperdoll_source_parser paperdolls(*lists);
	Shape_imports_parser gumps(lists->gump_imports, lists->gump_import_names);
	Shaperef_parser blue(*lists);
	Shape_imports_parser skins(lists->skin_imports, lists->skin_import_names);
	read_section_file("shape_files", {"paperdoll_source", "gump_imports", "blue_shapes", "multiracial_imports"},
	                  {&paperdolls, &gumps, &blue, &skins});
	// Decided after both files are parsed, since a patch may have cleared the static sources. The
	// patch archive is then added last in every case.
	if (lists->paperdoll_sources.empty()) {
		lists->paperdoll_sources.emplace_back("<STATIC>/paperdol.vga", -1);
	}
	lists->paperdoll_sources.emplace_back("<PATCH>/paperdol.vga", -1);
	// Kept only once complete, so that a failed read is tried again.
	shape_file_lists = std::move(lists);
}

void Misc_shape_tables::load_avatar_data() {
	// Needed before the skin parser is made, which keeps a reference to the names in
	// shape_file_lists.
	load_shape_files();
	if (avatar_tables) {
		return;
	}
	auto tables = std::make_unique<Avatar_tables>();
	// An earlier load that threw may have left a value here.
	highest_skin = 0;
	const Game_window* gwin = Game_window::get_instance();
	Def_av_shape_parser defaults(tables->default_shapes);
	Base_av_race_parser base(tables->base_avatar);
	Multiracial_parser skins(tables->skins, shape_file_lists->skin_import_names);
	Bool_parser unselectable(tables->unselectable_skins);
	Int_pair_parser petra(tables->petra_faces);
	// Without a game window the machine is null and lines that name a function are left out; they
	// stay out until a reset, as the tables are not read again.
	Avatar_usecode_parser usecode(tables->usecode_info, gwin ? gwin->get_usecode() : nullptr);
	read_section_file("avatar_data",
	                  {"defaultshape", "baseracesex", "multiracial_table", "unselectable_races_table",
	                   "petra_face_table", "usecode_info"},
	                  {&defaults, &base, &skins, &unselectable, &petra, &usecode});
	avatar_tables = std::move(tables);
}

void Misc_shape_tables::reset() {
	shape_file_lists.reset();
	avatar_tables.reset();
	highest_skin = 0;
}

void release_info_lookup() {
	Misc_shape_tables::reset();
}

const Shape_file_lists& Misc_shape_tables::get_paperdoll_sources() {
	load_shape_files();
	return *shape_file_lists;
}

const std::vector<Shape_import>& Misc_shape_tables::get_gump_imports() {
	load_shape_files();
	return shape_file_lists->gump_imports;
}

const std::vector<Shape_import>& Misc_shape_tables::get_imported_skins() {
	load_shape_files();
	return shape_file_lists->skin_imports;
}

// Key -1 in the data matches every request, so order matters: with {-1, 60} ahead of {3, 70},
// asking for 3 gives 60. With no match the answer is 54.
int Misc_shape_tables::get_blue_shape(int key) {
	load_shape_files();
	for (const Blue_shape& entry : shape_file_lists->blue_shapes) {
		if (entry.key == -1 || entry.key == key) {
			return entry.shape;
		}
	}
	return 54;
}

// The name must include its leading '%', as stored by the parser; an unknown one gives -1.
int Misc_shape_tables::get_skin_import_shape(std::string_view name) {
	load_shape_files();
	const int32_t* shape = find_value(shape_file_lists->skin_import_names, name);
	return shape != nullptr ? *shape : -1;
}

// Compares the shape number assigned to the import, not the source shape it is taken from.
bool IsSkinImported(int shape) {
	const std::vector<Shape_import>& skins = Misc_shape_tables::get_imported_skins();
	return std::any_of(skins.begin(), skins.end(), [shape](const Shape_import& imp) { return imp.shape == shape; });
}

const Default_avatar_shape* Misc_shape_tables::get_default_shape_entry(bool is_female) {
	load_avatar_data();
	return find_value(avatar_tables->default_shapes, is_female);
}

int Misc_shape_tables::default_avatar_shape() {
	load_avatar_data();
	return avatar_tables->default_shapes[false].shape;
}

int Misc_shape_tables::default_alt_avatar_shape() {
	load_avatar_data();
	return avatar_tables->default_shapes[true].shape;
}

const Base_avatar_info& Misc_shape_tables::get_base_avatar_info() {
	load_avatar_data();
	return avatar_tables->base_avatar;
}

const std::vector<Skin_data>& Misc_shape_tables::get_skin_table() {
	load_avatar_data();
	return avatar_tables->skins;
}

// Exact match or null, with no check of the body shapes and no fall back to the base skin, unlike
// get_skin_info.
const Skin_data* Misc_shape_tables::find_skin(int skin, bool is_female) {
	load_avatar_data();
	return first_skin_record(avatar_tables->skins, skin, is_female);
}

// Counts records, so a skin listed twice for one sex counts twice.
int Misc_shape_tables::count_skins(bool is_female) {
	load_avatar_data();
	return static_cast<int>(std::count_if(avatar_tables->skins.begin(), avatar_tables->skins.end(),
	                                      [is_female](const Skin_data& s) { return s.is_female == is_female; }));
}

// Falls back to the base skin in the same sex when the asked record is absent or its bodies cannot
// be used. The base must pass the same test, so callers have to expect null.
const Skin_data* Misc_shape_tables::get_skin_info(int skin, bool is_female, bool sishapes) {
	load_avatar_data();
	const std::vector<Skin_data>& skins = avatar_tables->skins;
	if (const Skin_data* entry = first_skin_record(skins, skin, is_female); entry && has_bodies(*entry, sishapes)) {
		return entry;
	}
	const Skin_data* base = first_skin_record(skins, avatar_tables->base_avatar.skin, is_female);
	return base != nullptr && has_bodies(*base, sishapes) ? base : nullptr;
}

const Skin_data* Misc_shape_tables::get_next_skin(int skin, bool is_female, bool sishapes, bool switch_sex,
                                                  bool backwards, bool selectable_only) {
	load_avatar_data();
	// Stepping walks (skin, sex) positions in a cycle: with sex switching the
	// base sex of a skin comes before the other sex, then the next skin;
	// without it only the asked sex, skin by skin. Rather than stepping one
	// skin number at a time (a huge skin number in the data would make that
	// walk endless in practice), the nearest usable record in walking order
	// is chosen; the starting position itself comes last.
	const bool base_female = avatar_tables->base_avatar.is_female;
	// Widened before adding 1, so the largest 32-bit skin number does not overflow.
	const int64_t skins_in_cycle = int64_t{highest_skin} + 1;
	const int64_t cycle = switch_sex ? 2 * skins_in_cycle : skins_in_cycle;
	auto position = [&](int64_t s, bool female) {
		// With highest skin 2 and a male base the cycle is 6, and skin 1 female sits at 2 * 1 + 1
		// = 3.
		const int64_t at = switch_sex ? 2 * s + (female != base_female ? 1 : 0) : s;
		// The remainder of a negative number is negative, so the cycle is added and the remainder
		// taken again: skin -1 in a cycle of 3 lands on 2.
		return ((at % cycle) + cycle) % cycle;
	};
	const int64_t start = position(skin, is_female);
	const Skin_data* best = nullptr;
	int64_t best_distance = 0;
	for (const Skin_data& entry : avatar_tables->skins) {
		if (entry.skin < 0 || entry.skin > highest_skin || (!switch_sex && entry.is_female != is_female)) {
			continue;
		}
		// Compares addresses, so the loop must go by reference over the stored table.
		if (first_skin_record(avatar_tables->skins, entry.skin, entry.is_female) != &entry) {
			continue; // only a skin's first record of a sex counts
		}
		if ((selectable_only && !is_skin_selectable(entry.skin)) || !has_bodies(entry, sishapes)) {
			continue;
		}
		const int64_t at = position(entry.skin, entry.is_female);
		// From position 3 to position 1 in a cycle of 6, walking forwards gives -2, wrapped to 4,
		// and backwards gives 2.
		int64_t distance = backwards ? start - at : at - start;
		distance = ((distance % cycle) + cycle) % cycle;
		// Zero is the starting record itself; a full cycle puts it behind all others, so it is
		// returned only when nothing else is usable.
		if (distance == 0) {
			distance = cycle;
		}
		if (best == nullptr || distance < best_distance) {
			best = &entry;
			best_distance = distance;
		}
	}
	return best;
}

// Skins are selectable unless listed, so a number without any record passes as well.
bool Misc_shape_tables::is_skin_selectable(int skin) {
	load_avatar_data();
	return avatar_tables->unselectable_skins.find(skin) == avatar_tables->unselectable_skins.end();
}

int Misc_shape_tables::get_petra_face(int face) {
	load_avatar_data();
	if (!avatar_is_petra()) {
		return face;
	}
	const int32_t* petra = find_value(avatar_tables->petra_faces, face);
	return petra != nullptr ? *petra : face;
}

// Uses the Petra mapping whether or not the Avatar is Petra, unlike get_petra_face. A face mapped
// to 0 is not set, and neither is face 0 without a mapping.
bool Misc_shape_tables::face_is_set(int face) {
	load_avatar_data();
	const int32_t* petra = find_value(avatar_tables->petra_faces, face);
	return (petra != nullptr ? *petra : face) != 0;
}

const Avatar_usecode_info* Misc_shape_tables::find_usecode_info(int key) {
	load_avatar_data();
	return find_value(avatar_tables->usecode_info, key);
}

int32_t Misc_shape_tables::get_highest_skin() {
	load_avatar_data();
	return highest_skin;
}
