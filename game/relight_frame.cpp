#include "game/relight.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

namespace Relight {
// The frame driver lights nothing yet: the frame stays as painted.
void light_frame(int, int, int, int) {}

// Without a lit frame, the window shows the picture without an overlay.
void finish() {
	if (Game_window* gwin = Game_window::get_instance()) {
		if (Image_window8* win = gwin->get_win()) {
			win->clear_light_overlay();
		}
	}
}
} // namespace Relight
