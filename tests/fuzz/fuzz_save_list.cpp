// Any bytes as a folder of saved games: split into several files (slot files
// and others, raw or wrapped as the body of a zip or Flex save), listed by
// the save dialog, each entry selected and painted. No entry of a file that
// is not its slot's own may load or write, an unreadable one may not load,
// and listing never writes.
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gumps/newfile_gump.h"
#include "support/save_fixtures.h"
#include "support/save_fuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
std::string file_name(Fuzz_reader& in) {
	const uint8_t kind = in.byte();
	char name[64];
	switch (kind % 6) {
	case 0:
	case 1:
	case 2:
		std::snprintf(name, sizeof name, "orvan%02dsi.sav", in.byte() % 24);
		break;
	case 3:
		std::snprintf(name, sizeof name, "orvan%03dsi.sav", in.byte());
		break;
	case 4:
		std::snprintf(name, sizeof name, "orvan%ux%usi.sav", in.byte(), in.byte());
		break;
	default:
		std::snprintf(name, sizeof name, "orvan%u%u%u%u%usi.sav", in.byte() * 99991u, in.byte() * 99991u,
		              in.byte() * 99991u, in.byte() * 99991u, in.byte() * 99991u);
		break;
	}
	return name;
}

void write_file(const fs::path& p, const Bytes& bytes) {
	std::ofstream out(p, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Save_fuzz_world& world = Save_fuzz_world::get();
	(void)world;
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	std::streambuf* out = std::cout.rdbuf(nullptr);
	const fs::path saves = Path_aliases::expand_path("<SAVEGAME>");
	fs::remove_all(saves);
	fs::create_directories(saves);
	Fuzz_reader in(data, size);
	const int files = 1 + in.byte() % 6;
	for (int i = 0; i < files && !in.done(); ++i) {
		const std::string name = file_name(in);
		const uint8_t wrap = in.byte();
		const Bytes body = in.bytes(1 + in.byte() * 4u);
		std::error_code error;
		if (fs::exists(saves / name, error)) {
			continue; // each name once
		}
		if (wrap % 4 == 1) {
			write_file(saves / name, flex_with_slots("fuzz", {flex_save_entry("saveinfo.dat", body)}));
		} else if (wrap % 4 == 2) {
			Zip_entry info;
			info.name = "saveinfo.dat";
			info.data = body;
			write_file(saves / name, zip_save("fuzz", {info}, "fuzz"));
		} else if (wrap % 4 == 3) {
			fs::create_directories(saves / name, error);
		} else {
			write_file(saves / name, body);
		}
	}
	{
		Newfile_gump dialog;
		for (int e = Newfile_gump::new_save; e < dialog.get_entry_count(); ++e) {
			dialog.select_entry(e);
			dialog.paint();
			(void)dialog.details_text();
			if (e < 0) {
				continue;
			}
			const Saved_game_entry& entry = dialog.get_entries()[static_cast<size_t>(e)];
			if (entry.number >= 0 &&
			    fs::path(entry.file).filename() != fs::path(Path_aliases::expand_path(save_slot_file_name(entry.number))).filename()) {
				__builtin_trap();
			}
			if ((entry.number < 0 || !entry.readable) && dialog.has_load_button()) {
				__builtin_trap();
			}
			if (entry.number < 0 && dialog.has_save_button()) {
				__builtin_trap();
			}
		}
		for (int i = 0; i < 40; ++i) {
			dialog.move_selection(1);
		}
	}
	fs::remove_all(saves);
	fs::create_directories(saves);
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	return 0;
}
