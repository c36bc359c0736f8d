// Garbage through the entry readers of the shape data files and the binary
// shape tables: no input may crash, hang or name a shape beyond the count.
#include "files/text_msg_file.h"
#include "gamemgr/game.h"
#include "shapes/shapeinf/binary_tables.h"
#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/shape_info_readers.h"
#include "support/archive_fixtures.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int shape_count = 1024;

void check_bounds(const Shape_info_map& info) {
	if (!info.empty() && (info.begin()->first < 0 || info.rbegin()->first >= shape_count)) {
		std::abort();
	}
}

Text_msg_file parsed(const std::string& text) {
	auto source = test_support::memory_source(test_support::bytes_of(text));
	return Text_msg_file::read(*source, false);
}

void text_files(const std::string& text, int game) {
	// The first half is the static text, the rest the patch.
	const size_t half = text.size() / 2;
	const Text_msg_file static_text = parsed(text.substr(0, half));
	const Text_msg_file patch_text = parsed(text.substr(half));
	Shape_info_map info;
	for (auto make : {make_shape_info_readers, make_bodies_readers, make_paperdoll_readers}) {
		Data_readers readers;
		Data_sections sections;
		make(info, shape_count, readers, sections);
		apply_text_data(readers, sections, static_text, patch_text, game);
	}
	check_bounds(info);
}

// One entry straight into every section reader, every version.
void single_entries(const std::string& text, int game) {
	Shape_info_map info;
	for (auto make : {make_shape_info_readers, make_bodies_readers, make_paperdoll_readers}) {
		Data_readers readers;
		Data_sections sections;
		make(info, shape_count, readers, sections);
		for (auto& reader : readers) {
			for (int version : {1, 2, 3, 5, 6}) {
				std::istringstream in(text);
				reader->read_entry(in, 7, version, version % 2 == 0, game, false);
			}
		}
	}
	check_bounds(info);
}

template <class Reader>
void table(Shape_info_map& info, const std::string& bytes, int game, bool versioned = false) {
	Reader reader(info, shape_count, versioned);
	std::istringstream in(bytes);
	read_binary_table_data(reader, in, false, game);
}

void binary_tables(const std::string& bytes, int game) {
	Shape_info_map info;
	using R = Shape_info_readers;
	table<R::Armor_table>(info, bytes, game);
	table<R::Weapons_table>(info, bytes, game);
	table<R::Ammo_table>(info, bytes, game);
	table<R::Monsters_table>(info, bytes, game);
	table<R::Container_table>(info, bytes, game, true);
	table<R::Ready_table>(info, bytes, game);
	check_bounds(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	// No shape file lists are there to read, and a game being edited goes on
	// without them: a "%name" key then names nothing.
	game_is_editing = true;
	const int mode = data[0] % 3;
	const int game = 1 + (data[0] / 3) % 3;
	const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
	switch (mode) {
	case 0:
		text_files(rest, game);
		break;
	case 1:
		single_entries(rest, game);
		break;
	default:
		binary_tables(rest, game);
		break;
	}
	return 0;
}
