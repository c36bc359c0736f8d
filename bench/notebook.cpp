// The notebook with 1,000 notes of two or three lines each: going to the
// last note (every spread before it is laid out on the way), and painting
// one spread, time per call.
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "gumps/notebook_gump.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
// Times moving through and drawing a large notebook. Each benchmark builds its own Full_notebook
// outside the timed loop, which readies video, a game world and the notes in that order and then
// opens the gump. The notes are static state of Notebook_gump, not members of the fixture, so two
// fixtures must not be alive at once.
constexpr int note_count = 1000;

class Full_notebook {
public:
	Full_notebook() {
		// Must be set before SDL starts video; the 0 keeps a driver already named in the
		// environment.
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		SDL_InitSubSystem(SDL_INIT_VIDEO);
		world = std::make_unique<test_support::Text_gump_world>(BLACK_GATE, true);
		Notebook_gump::clear_notes();
		Notebook_gump::set_loaded(true);
		for (int i = 0; i < note_count; ++i) {
			Notebook_gump::add_new_note("Note " + std::to_string(i) +
			                                ": the Fellowship meets at the hall after dark, and Iolo "
			                                "keeps watch by the gate",
			                            -1);
			Notebook_gump::notes().back()->is_new = false;
		}
		gump = Notebook_gump::open_notebook();
		book = dynamic_cast<Notebook_gump*>(gump.get());
	}
	~Full_notebook() {
		// The gump goes first, so that its destructor still runs with the notes and the world in
		// place.
		gump.reset();
		Notebook_gump::clear_notes();
		Notebook_gump::free_scratch();
		world.reset();
	}
	Full_notebook(const Full_notebook&) = delete;
	Full_notebook& operator=(const Full_notebook&) = delete;

	std::unique_ptr<test_support::Text_gump_world> world;
	std::unique_ptr<Gump> gump;
	Notebook_gump* book = nullptr;
};

void BM_go_to_last_of_1000_notes(benchmark::State& state) {
	Full_notebook notebook;
	const int last = static_cast<int>(Notebook_gump::notes().size()) - 1;
	for (auto _ : state) {
		notebook.book->go_to_note_pos(last, 0);
		benchmark::DoNotOptimize(notebook.book->get_cursor_page());
	}
	// Two pages make a spread, counted from page 0: cursor page 7 gives 7 / 2 + 1 = 4.
	state.counters["spreads"] = static_cast<double>(notebook.book->get_cursor_page() / 2 + 1);
}
BENCHMARK(BM_go_to_last_of_1000_notes)->Unit(benchmark::kMillisecond);

void BM_paint_one_spread(benchmark::State& state) {
	Full_notebook notebook;
	notebook.book->go_to_note_pos(note_count / 2, 0);
	for (auto _ : state) {
		notebook.book->paint();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_paint_one_spread)->Unit(benchmark::kMicrosecond);
} // namespace
