// Any bytes as <GAMEDAT>/gamewin.dat: reading either applies the record or
// raises the read error for a file under ten bytes, and never reads past it.
// The audio front end is up (on the dummy driver), so that the music track
// and its state words are acted on too.
#include "audio/audio.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "objs/tile_pos.h"
#include "support/save_fuzz.h"

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace test_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Save_fuzz_world& world = Save_fuzz_world::get();
	static const bool audio_up = [] {
		std::streambuf* out = std::cout.rdbuf(nullptr);
		Audio::start_up();
		std::cout.rdbuf(out);
		std::atexit(Audio::destroy);
		return Audio::get_ptr() != nullptr;
	}();
	if (!audio_up) {
		__builtin_trap();
	}
	const std::string path = Path_aliases::expand_path("<GAMEDAT>/gamewin.dat");
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	Game_window& gwin = world.gwin();
	gwin.set_scroll(7, 9);
	bool raised = false;
	try {
		gwin.read_gamewin_dat();
	} catch (const file_read_exception&) {
		raised = true;
	}
	std::cerr.rdbuf(err);
	if (raised != (size < 10)) {
		__builtin_trap();
	}
	// A refused file applies nothing; a read one sets the view from its bytes,
	// brought round into the world.
	const int x = size >= 2 ? wrap_tile(data[0] | (data[1] << 8)) : -1;
	if (raised ? gwin.get_scrolltx() != 7 : gwin.get_scrolltx() != x) {
		__builtin_trap();
	}
	std::filesystem::remove(path);
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
	}
	return 0;
}
