/*
 * Loads the sectioned text files and binary tables of shape data and feeds them entry by entry to
 * readers. For a text file, a make function first fills two parallel lists of readers and section
 * names, then the static and patch texts are read, and finally each section is applied static
 * first, patch second. That order is what lets a patch entry override a static one. Binary tables
 * skip the sections and go straight to read_binary_table_data.
 */
#include "shapes/shapeinf/data_files.h"

#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "shapes/shapeinf/binary_tables.h"
#include "shapes/shapeinf/shape_info_readers.h"

#include <cassert>
#include <memory>
#include <sstream>

namespace {

// Decides where static data comes from: games 1 and 2 use the engine archive, any other game uses
// loose files under <STATIC>.
bool uses_engine_archive(int game) {
	return game == 1 || game == 2;
}

// An empty text and one without a version number both count as version 1, so the readers get a
// number in every case.
int version_of(const Text_msg_file& text) {
	if (text.contents().empty()) {
		return 1;
	}
	return text.get_version().value_or(1);
}

Text_msg_file read_static_text(const std::string& name, int game, int archive_entry) {
	if (uses_engine_archive(game)) {
		// A negative entry means the archive has no such text; the empty result leaves only the
		// patch to apply.
		if (archive_entry < 0) {
			return Text_msg_file();
		}
		IOrvanDataSource source(File_spec(game_engine_archive_path(game)), static_cast<uint32_t>(archive_entry));
		return Text_msg_file::read(source, false);
	}
	const std::string path = "<STATIC>/" + name + ".txt";
	if (!file_exists(path)) {
		LNTF_THROW(file_open_exception, path);
	}
	IFileDataSource source(File_spec(path), true);
	return Text_msg_file::read(source, false);
}

Text_msg_file read_patch_text(const std::string& name, bool editing) {
	const std::string path = "<PATCH>/" + name + ".txt";
	// A patch is optional, so its absence gives an empty text, unlike a missing static file, which
	// throws.
	if (!file_exists(path)) {
		return Text_msg_file();
	}
	IFileDataSource source(File_spec(path), true);
	if (source.is_bad() || (!source.good() && !file_exists(path))) {
		// Gone between the test and the open.
		if (editing) {
			return Text_msg_file();
		}
		LNTF_THROW(file_open_exception, path);
	}
	return Text_msg_file::read(source, false);
}

// Applies one section of one text; a section the text lacks is skipped without complaint. The
// line's own index, not its position in the list, is passed to the reader as the entry number.
void apply_section(Base_reader& reader, const Text_msg_file& text, const std::string& section, int version,
                   bool patch, int game) {
	const Text_msg_list* lines = text.section(section);
	if (!lines) {
		return;
	}
	for (const Text_msg_line& line : lines->entries()) {
		if (line.text.empty()) {
			continue;
		}
		// Each line gets its own stream, so a reader that runs out of fields stops at the end of
		// its line and cannot eat into the next entry.
		std::istringstream in{std::string(line.text)};
		reader.read_entry(in, static_cast<int>(line.index), version, patch, game, false);
	}
}

// Appends to both lists together, which keeps readers[i] and sections[i] a pair. Adding to one
// list alone would shift every later section to the wrong reader.
template <class Reader>
void add_reader(Data_readers& readers, Data_sections& sections, const char* name, Shape_info_map& info,
                int shape_count) {
	readers.push_back(std::make_unique<Reader>(info, shape_count));
	sections.emplace_back(name);
}

// The readers live only for the duration of this call; info belongs to the caller and must outlive
// it.
void read_data_file(const char* name, int archive_entry, Shape_info_map& info, int shape_count, bool editing,
                    int game, void (*make)(Shape_info_map&, int, Data_readers&, Data_sections&)) {
	Data_readers readers;
	Data_sections sections;
	make(info, shape_count, readers, sections);
	read_text_data_file(name, readers, sections, editing, game, archive_entry);
}

}  // namespace

std::string game_engine_archive_path(int game) {
	const std::string file = game == 1 ? "orvan_bg.flx" : "orvan_si.flx";
	if (Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/" + file)) {
		return "<BUNDLE>/" + file;
	}
	// This path is returned without a test that the file exists.
	return "<DATA>/" + file;
}

void apply_text_data(const Data_readers& readers, const Data_sections& sections, const Text_msg_file& static_text,
                     const Text_msg_file& patch_text, int game) {
	assert(readers.size() == sections.size());
	// The two texts carry separate versions, so an old patch can be applied over newer static
	// data, each read by its own rules.
	const int static_version = version_of(static_text);
	const int patch_version = version_of(patch_text);
	// Both size tests are needed because the assert vanishes in builds with NDEBUG. Static and
	// patch entries of one section are finished before the next section starts, so a later reader
	// runs after earlier sections are complete.
	for (size_t i = 0; i < readers.size() && i < sections.size(); ++i) {
		apply_section(*readers[i], static_text, sections[i], static_version, false, game);
		apply_section(*readers[i], patch_text, sections[i], patch_version, true, game);
	}
}

void read_text_data_file(const std::string& name, const Data_readers& readers, const Data_sections& sections,
                         bool editing, int game, int archive_entry) {
	const Text_msg_file static_text = read_static_text(name, game, archive_entry);
	const Text_msg_file patch_text = read_patch_text(name, editing);
	apply_text_data(readers, sections, static_text, patch_text, game);
}

// Each name must match the section name in the text exactly, since apply_section silently passes
// over a section it cannot find. The order of these calls is the order in which the sections are
// applied.
void make_shape_info_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections) {
	using R = Shape_info_readers;
	add_reader<R::Explosions>(readers, sections, "explosions", info, shape_count);
	add_reader<R::Shape_sfx>(readers, sections, "shape_sfx", info, shape_count);
	add_reader<R::Animation>(readers, sections, "animation", info, shape_count);
	add_reader<R::Usecode_events>(readers, sections, "usecode_events", info, shape_count);
	add_reader<R::Mountain_tops>(readers, sections, "mountain_tops", info, shape_count);
	add_reader<R::Monster_food>(readers, sections, "monster_food", info, shape_count);
	add_reader<R::Actor_flags>(readers, sections, "actor_flags", info, shape_count);
	add_reader<R::Effective_hps>(readers, sections, "effective_hps", info, shape_count);
	add_reader<R::Lightweight_object>(readers, sections, "lightweight_object", info, shape_count);
	add_reader<R::Light_data>(readers, sections, "light_data", info, shape_count);
	add_reader<R::Warmth_data>(readers, sections, "warmth_data", info, shape_count);
	add_reader<R::Quantity_frames>(readers, sections, "quantity_frames", info, shape_count);
	add_reader<R::Locked_containers>(readers, sections, "locked_containers", info, shape_count);
	add_reader<R::Content_rules_reader>(readers, sections, "content_rules", info, shape_count);
	add_reader<R::Volatile_explosive>(readers, sections, "volatile_explosive", info, shape_count);
	add_reader<R::Framenames>(readers, sections, "framenames", info, shape_count);
	add_reader<R::Altready>(readers, sections, "altready", info, shape_count);
	add_reader<R::Barge_type>(readers, sections, "barge_type", info, shape_count);
	add_reader<R::Frame_powers>(readers, sections, "frame_powers", info, shape_count);
	add_reader<R::Is_jawbone>(readers, sections, "is_jawbone", info, shape_count);
	add_reader<R::Is_mirror>(readers, sections, "is_mirror", info, shape_count);
	add_reader<R::On_fire>(readers, sections, "on_fire", info, shape_count);
	add_reader<R::Extradimensional_storage>(readers, sections, "extradimensional_storage", info, shape_count);
	add_reader<R::Field_type>(readers, sections, "field_type", info, shape_count);
	add_reader<R::Frame_usecode>(readers, sections, "frame_usecode", info, shape_count);
	add_reader<R::On_hit_usecode>(readers, sections, "on_hit_usecode", info, shape_count);
}

void make_bodies_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections) {
	add_reader<Shape_info_readers::Bodyshapes>(readers, sections, "bodyshapes", info, shape_count);
	add_reader<Shape_info_readers::Bodylist>(readers, sections, "bodylist", info, shape_count);
}

void make_paperdoll_readers(Shape_info_map& info, int shape_count, Data_readers& readers, Data_sections& sections) {
	add_reader<Shape_info_readers::Characters>(readers, sections, "characters", info, shape_count);
	add_reader<Shape_info_readers::Items>(readers, sections, "items", info, shape_count);
}

void read_shape_info_text(Shape_info_map& info, int shape_count, bool editing, int game) {
	// The archive entry is 7 for game 1 and 4 otherwise; for games without an engine archive
	// read_static_text ignores the number.
	read_data_file("shape_info", game == 1 ? 7 : 4, info, shape_count, editing, game, make_shape_info_readers);
}

void read_bodies_text(Shape_info_map& info, int shape_count, bool editing, int game) {
	read_data_file("bodies", game == 1 ? 5 : 2, info, shape_count, editing, game, make_bodies_readers);
}

void read_paperdoll_text(Shape_info_map& info, int shape_count, bool editing, int game) {
	// The name becomes part of the file path as spelt here, so a patch has to be called
	// paperdol_info.txt.
	read_data_file("paperdol_info", game == 1 ? 6 : 3, info, shape_count, editing, game, make_paperdoll_readers);
}

void read_binary_table(Base_reader& reader, const std::string& path, bool patch, int game) {
	if (!file_exists(path)) {
		return;
	}
	std::unique_ptr<std::istream> in;
	open_istream(in, path);
	// The patch flag is passed on to every entry, so the caller must set it to match where the
	// path points.
	read_binary_table_data(reader, *in, patch, game);
}

void read_archive_binary_table(Base_reader& reader, int game, int archive_entry) {
	if (!uses_engine_archive(game) || archive_entry < 0) {
		return;
	}
	size_t size = 0;
	const auto bytes = Archive_entry::read(
			Archive_entry{File_spec(game_engine_archive_path(game)), static_cast<uint32_t>(archive_entry)}, size);
	// A missing or empty entry leaves the reader untouched, just as a missing file does in
	// read_binary_table.
	if (!bytes || size == 0) {
		return;
	}
	// The length is given explicitly because binary data may contain zero bytes, which would
	// otherwise end the string early.
	std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.get()), size));
	read_binary_table_data(reader, in, false, game);
}
