// Garbage through the readers of the shape file lists, the avatar tables and
// the gump information: no input may crash or hang, and skin stepping must
// end whatever skin numbers the data names.
#include "shapes/miscinf.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/game_data_fixtures.h"

#include <array>
#include <iostream>
#include <sstream>
#include <string>

namespace {
constexpr std::array<const char*, 3> files{"shape_files.txt", "avatar_data.txt", "gump_info.txt"};
constexpr std::array<const char*, 8> sections{"paperdoll_source",  "gump_imports", "blue_shapes", "multiracial_imports",
                                              "multiracial_table", "usecode_info", "snap_zones",  "shortcutbar_icon"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 2) {
		return 0;
	}
	const test_support::Game_folders folders(3);
	// The input's thirds become the three files, each inside a section the
	// first byte picks, so that its lines reach a parser.
	const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
	const size_t third = text.size() / 3;
	for (size_t i = 0; i < files.size(); ++i) {
		const std::string section = sections[(data[0] + i) % sections.size()];
		const std::string body = text.substr(i * third, i + 1 == files.size() ? std::string::npos : third);
		folders.write_static(files[i], "%%section " + section + "\n" + body + "\n%%endsection\n");
	}
	std::ostringstream sink;
	std::streambuf* const err = std::cerr.rdbuf(sink.rdbuf());
	Misc_shape_tables::load_avatar_data();
	read_gump_info_text(false, 3);
	Gump_info::find(data[1]);
	for (int mode = 0; mode < 16; ++mode) {
		Misc_shape_tables::get_next_skin(data[1], mode & 1, mode & 2, mode & 4, mode & 8, true);
	}
	Misc_shape_tables::get_skin_info(data[1], data[0] & 1, false);
	Misc_shape_tables::get_blue_shape(data[1]);
	std::cerr.rdbuf(err);
	return 0;
}
