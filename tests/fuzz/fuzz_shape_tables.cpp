// Garbage through the readers of the shape file lists, the avatar tables and
// the gump information, each a static file with a patch file over it: no
// input may crash or hang, and skin stepping must end whatever skin numbers
// the data names.
#include "files/exceptions.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/fuzz_parts.h"
#include "support/game_data_fixtures.h"

#include <array>
#include <string>
#include <vector>

namespace {
struct Table_file {
	const char* name;
	std::vector<const char*> sections;
};
const std::array<Table_file, 3> files{{
    {"shape_files.txt", {"paperdoll_source", "gump_imports", "blue_shapes", "multiracial_imports"}},
    {"avatar_data.txt",
     {"defaultshape", "baseracesex", "multiracial_table", "unselectable_races_table", "petra_face_table",
      "usecode_info"}},
    {"gump_info.txt",
     {"container_area", "checkmark_pos", "special", "snap_zones", "dynamic_buttons", "dynamic_texts",
      "dynamic_shapes", "dynamic_sliders", "gump_name", "shortcutbar_icon", "shortcutbar_action"}},
}};

// The part as the whole file, or its lines in every section of the file, so
// that each section's parser meets them whatever the seeds hold.
std::string file_text(const Table_file& file, std::string_view part, bool in_every_section) {
	if (!in_every_section) {
		return std::string(part);
	}
	std::string text;
	for (const char* section : file.sections) {
		text += "%%section ";
		text += section;
		text += '\n';
		text += part;
		text += "\n%%endsection\n";
	}
	return text;
}
} // namespace

// The first byte: bit 0 puts the parts in every section, bit 1 reads as a
// game being edited (which may lack its static files). The second byte is
// the shape, skin and face the tables are asked about. The rest is up to six
// parts: the static then the patch file of each table file in turn; a part
// that is not there is a file that is not there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 2) {
		return 0;
	}
	const bool in_every_section = (data[0] & 1) != 0;
	const bool editing = (data[0] & 2) != 0;
	const int probe = data[1];
	const auto parts = test_support::split_fuzz_parts(data + 2, size - 2, 2 * files.size());
	const test_support::Game_folders folders(3, editing);
	for (size_t i = 0; i < 2 * files.size() && i < parts.size(); ++i) {
		const Table_file& file = files[i / 2];
		const std::string text = file_text(file, parts[i], in_every_section);
		if (i % 2 == 0) {
			folders.write_static(file.name, text);
		} else {
			folders.write_patch(file.name, text);
		}
	}
	// A missing static file of a game not being edited raises, here and in
	// every lookup that loads the tables first.
	try {
		Misc_shape_tables::load_avatar_data();
		for (int mode = 0; mode < 16; ++mode) {
			Misc_shape_tables::get_next_skin(probe, mode & 1, mode & 2, mode & 4, mode & 8, true);
		}
		for (const bool female : {false, true}) {
			Misc_shape_tables::get_skin_info(probe, female, false);
			Misc_shape_tables::count_skins(female);
			Misc_shape_tables::get_default_shape_entry(female);
		}
		Misc_shape_tables::is_skin_selectable(probe);
		Misc_shape_tables::get_blue_shape(probe);
		Misc_shape_tables::get_petra_face(probe);
		Misc_shape_tables::find_usecode_info(probe);
	} catch (const file_exception&) {
	}
	try {
		read_gump_info_text(editing, 3);
		Gump_info::find(probe);
	} catch (const file_exception&) {
	}
	return 0;
}
