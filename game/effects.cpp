#include "game/effects.h"

#include "game/gamewin.h"

void Effect_list::remove_texts() {
	texts.clear();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

void Effect_list::center_text(const std::string& text) {
	remove_texts();
	texts.push_back(Text{text, true});
}

std::string Effect_list::get_center_text() const {
	for (const Text& t : texts) {
		if (t.centered) {
			return t.text;
		}
	}
	return {};
}
