/*
 * Moves a bar between the open gumps and its holder by handing over the owning pointer. The
 * handler is looked up afresh on each call, and hide and show do nothing without one.
 */
#include "gumps/hud_bar.h"

#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"

namespace {
Gump_handler* handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}
} // namespace

namespace Hud_bar {

// Compares addresses without following bar.
bool is_open(const Gump* bar) {
	const Gump_handler* gumps = handler();
	if (gumps == nullptr || bar == nullptr) {
		return false;
	}
	for (const Gump_handler::Node& node : gumps->get_open_gumps()) {
		if (node.get() == bar) {
			return true;
		}
	}
	return false;
}

void hide(Gump* bar, std::unique_ptr<Gump>& holder) {
	Gump_handler* gumps = handler();
	if (bar == nullptr || gumps == nullptr || !is_open(bar)) {
		return;
	}
	holder = gumps->remove_gump(bar);
	// The bar is still alive here, as the holder now owns it.
	bar->free_layer_textures();
}

void show(Gump* bar, std::unique_ptr<Gump>& holder) {
	Gump_handler* gumps = handler();
	if (bar == nullptr || gumps == nullptr || is_open(bar) || holder.get() != bar) {
		return;
	}
	gumps->add_gump(std::move(holder));
}

void remove(Gump* bar, std::unique_ptr<Gump>& holder) {
	if (bar == nullptr) {
		return;
	}
	Gump_handler* gumps = handler();
	if (gumps != nullptr && is_open(bar)) {
		gumps->close_gump(bar);
	} else if (holder.get() == bar) {
		// A holder that keeps some other gump is left untouched.
		holder.reset();
	}
}

} // namespace Hud_bar
