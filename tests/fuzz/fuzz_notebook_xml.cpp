// Any bytes as the player's notebook file and as a patch's autonotes: the
// notes that read are laid out over every spread of the notebook, exported
// and written, and what is written reads back as as many notes; every
// autonote whose flag is set is added once.
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "gumps/notebook_gump.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
// One static World serves all inputs: it brings up SDL video, a game world and a gamedat folder
// with autonotes allowed. The notes are static state of Notebook_gump, so each run has to clear
// them before loading. The input is used twice, first as the notebook, which is laid out and read
// back, then as autonotes added on top of those notes.
struct World {
	World() {
		if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
			__builtin_trap();
		}
		world = std::make_unique<test_support::Text_gump_world>(BLACK_GATE, true);
		gamedat = world->folders().dir().path() / "gamedat";
		std::filesystem::create_directories(gamedat);
		Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
		settings.set_string("config/gameplay/allow_autonotes", "yes", false);
		// The global points into this World, so the World has to outlive every reader of config;
		// being static in the entry function gives it that life.
		config = &settings;
	}
	std::unique_ptr<test_support::Text_gump_world> world;
	std::filesystem::path gamedat;
	Config_store settings;
};

void write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
	// The temporary stream closes at the end of this statement, so the whole file is on disk
	// before a loader opens it.
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static World world;
	Notebook_gump::clear_notes();
	Notebook_gump::forget_autonotes();
	write(world.gamedat / "notebook.xml", data, size);
	Notebook_gump::load_notebook();
	const size_t read = Notebook_gump::notes().size();
	{
		std::unique_ptr<Gump> gump = Notebook_gump::open_notebook();
		auto* book = dynamic_cast<Notebook_gump*>(gump.get());
		if (book == nullptr) {
			__builtin_trap();
		}
		book->paint();
		// Turning stops once the cursor page no longer changes; max_spreads bounds the loop if it
		// keeps changing.
		for (int spread = 0; spread < Notebook_gump::max_spreads; ++spread) {
			const int page = book->get_cursor_page();
			book->turn_spread(1);
			if (book->get_cursor_page() == page) {
				break;
			}
		}
		const int last = static_cast<int>(Notebook_gump::notes().size()) - 1;
		book->go_to_note_pos(last, 1 << 30);
		if (book->get_cursor_note() < 0 || book->get_cursor_note() > last) {
			__builtin_trap();
		}
	}
	// Painting and turning may neither add nor drop notes, so the count taken after loading still
	// has to hold.
	if (Notebook_gump::notes().size() != read || Notebook_gump::export_notes().size() != read) {
		__builtin_trap();
	}
	std::vector<std::unique_ptr<Notebook_note>> again;
	if (!parse_notebook_xml(notebook_xml_text(), again) || again.size() != read) {
		__builtin_trap();
	}

	write(world.world->folders().dir().path() / "patch" / "autonotes.txt", data, size);
	Notebook_gump::read_autonotes();
	for (int flag = 0; flag < 64; ++flag) {
		Notebook_gump::global_flag_set(flag);
		// The second call repeats a flag already set and must add nothing, so 64 flags give at
		// most 64 new notes.
		Notebook_gump::global_flag_set(flag);
	}
	size_t autos = 0;
	for (const auto& note : Notebook_gump::notes()) {
		autos += note->gflag >= 0 && note->is_new;
	}
	if (autos > 64) {
		__builtin_trap();
	}
	return 0;
}
