/*
 * Saves the game window's image as a numbered PNG and recognises the keys that ask for it. The
 * save walks the numbers until a path is unused, writes there and reports through one helper that
 * turns a message number into centred text. The key test needs no window, only the event and the
 * global key bindings.
 */
#include "app/screenshots.h"

#include "app/keybinder.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_iostream.h>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {
constexpr int all_names_taken_text = 832;
constexpr int saved_text = 833;
constexpr int failed_text = 834;

void tell(Game_window* gwin, bool silent, int message) {
	if (!silent && gwin->get_effects()) {
		gwin->get_effects()->center_text(Message_table::message_text(message));
	}
}
} // namespace

void take_screenshot(bool silent) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	if (!win) {
		return;
	}
	const std::string folder = Path_aliases::expand_path("<SAVEGAME>");
	// Gaps are filled first: with 000 and 002 on disk the next picture becomes 001.
	for (int n = 0; n < 1000; ++n) {
		char name[32];
		std::snprintf(name, sizeof name, "/orvan%03i.png", n);
		const std::string path = folder + name;
		if (file_exists(path)) {
			continue;
		}
		SDL_IOStream* out = SDL_IOFromFile(path.c_str(), "wb");
		if (out && win->screenshot(out, false)) {
			std::cout << "Screenshot saved in " << path << std::endl;
			tell(gwin, silent, saved_text);
		} else {
			tell(gwin, silent, failed_text);
		}
		// One attempt per call: a failed write ends here too and does not move on to the next
		// number.
		return;
	}
	tell(gwin, silent, all_names_taken_text);
}

bool is_screenshot_key(const SDL_KeyboardEvent& key) {
	// SDL's masks join the left and right keys, so either Alt with either Ctrl will do.
	if (key.key == SDLK_S && (key.mod & SDL_KMOD_ALT) != 0 && (key.mod & SDL_KMOD_CTRL) != 0) {
		return true;
	}
	if (keybinder == nullptr) {
		return false;
	}
	const Key_binding* bound = keybinder->find_binding(static_cast<uint32_t>(key.key), key.mod);
	return bound != nullptr && bound->action != nullptr && std::strcmp(bound->action->name, "SCREENSHOT") == 0;
}
