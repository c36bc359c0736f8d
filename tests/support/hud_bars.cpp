/*
 * Puts the two bars among the game window's gumps, creating each only if its static self pointer
 * is null; without a gump handler it creates none. The destructor removes both, including bars
 * that were already open before.
 */
#include "support/hud_bars.h"

#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"

#include <memory>

namespace test_support {

Open_bars::Open_bars() {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return;
	}
	if (Face_stats::self == nullptr) {
		auto bar = std::make_unique<Face_stats>();
		Face_stats::self = bar.get();
		gumps->add_gump(std::move(bar));
	}
	if (ShortcutBar_gump::self == nullptr) {
		ShortcutBar_gump::create(0, 0);
	}
}

Open_bars::~Open_bars() {
	Face_stats::remove_gump();
	ShortcutBar_gump::remove_gump();
}

} // namespace test_support
