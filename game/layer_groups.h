#ifndef LNTF_GAME_LAYER_GROUPS_H
#define LNTF_GAME_LAYER_GROUPS_H

#include "imagewin/image_window8.h"

#include <cstdint>

// Shows only the render layer groups of the mask while it lives (a load
// or a save unpacking), and gives the window back the groups it showed
// however the work ends. Nothing without a window.
class Visible_layer_groups {
public:
	Visible_layer_groups(Image_window8* win, uint32_t shown) : win(win) {
		if (win != nullptr) {
			saved = win->get_visible_groups();
			win->set_visible_groups(shown);
		}
	}
	~Visible_layer_groups() {
		if (win != nullptr) {
			win->set_visible_groups(saved);
		}
	}
	Visible_layer_groups(const Visible_layer_groups&) = delete;
	Visible_layer_groups& operator=(const Visible_layer_groups&) = delete;

private:
	Image_window8* win;
	uint32_t saved = 0;
};

#endif
