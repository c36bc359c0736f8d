/*
 * Writes the timer readings as text into one of two render layers, picked by the overlay mode.
 * Each call checks that the remembered layers still exist, shows the right one, stops the frame
 * timer, draws the lines and starts the next cycle. The stop has to come before the totals are
 * read, and new_cycle after, because it clears them. The layer numbers are shared state that
 * serves one window at a time.
 */
#include "imagewin/perf_overlay.h"

#include "game/gamewin.h"
#include "imagewin/image_window.h"
#include "imagewin/perf_timer.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {
int large_panel = -1;
int small_panel = -1;
Image_window* panels_window = nullptr;

// Every glyph pixel white; colour 254 is the panel's dark backing.
const uint32_t* panel_palette() {
	static uint32_t palette[256];
	static bool made = false;
	if (!made) {
		std::fill(std::begin(palette), std::end(palette), 0xFFFFFFFFu);
		// The top byte is alpha: 0xAF is 175 of 255, so the game shows faintly through the black.
		palette[254] = 0xAF000000u;
		made = true;
	}
	return palette;
}

// On failure the panel number stays -1, so the next call tries again.
int make_panel(Image_window& window, const char* name, int w, int h) {
	const int layer = window.create_layer(name, w, h, 255, 0, 2147483647);
	if (layer < 0) {
		return -1;
	}
	window.set_layer_opaque(layer, false);
	window.set_layer_palette(layer, panel_palette());
	return layer;
}
} // namespace

int perf_overlay_large_layer() {
	return large_panel;
}
int perf_overlay_small_layer() {
	return small_panel;
}

void draw_perf_overlay(Image_window& window) {
	if (panels_window != &window) {
		// Layer numbers belong to the window that made them.
		large_panel = small_panel = -1;
		panels_window = &window;
	}
	// A panel that is gone (its window rebuilt its layer list) is made again.
	if (large_panel >= 0 && !window.get_layer(large_panel)) {
		large_panel = -1;
	}
	if (small_panel >= 0 && !window.get_layer(small_panel)) {
		small_panel = -1;
	}
	// Visibility is set before the return for mode 0, so switching the overlay off also hides a
	// panel that was showing.
	const int mode = Perf_timer::overlay_mode();
	if (large_panel >= 0) {
		window.set_layer_visible(large_panel, mode == 2);
	}
	if (small_panel >= 0) {
		window.set_layer_visible(small_panel, mode == 1);
	}
	if (mode == 0) {
		return;
	}
	// Panels grow with the window's width: 2880 gives q = 2 and a large panel of 1920 x 1440.
	// Below a width of 1080, q stays at 0.75.
	const float q = std::max(0.75f, static_cast<float>(window.get_width()) / 1440.0f);
	if (mode == 2) {
		if (large_panel < 0) {
			large_panel = make_panel(window, "Perf text", 960, 720);
			if (large_panel < 0) {
				return;
			}
		}
		window.set_layer_dest_rect(large_panel, 0, 0, static_cast<int>(q * 960), static_cast<int>(q * 720), false);
		window.set_layer_group(large_panel, 10);
	} else {
		if (small_panel < 0) {
			small_panel = make_panel(window, "Perf text mini", 256, 20);
			if (small_panel < 0) {
				return;
			}
			window.set_layer_group(small_panel, 10);
		}
		window.set_layer_dest_rect(small_panel, 0, 0, static_cast<int>(q * 256), static_cast<int>(q * 20), false);
	}
	// skip_used must be false: new_cycle marks the frame timer as used, and skipping it would
	// create another "Frame" timer on each call.
	Perf_timer* frame = Perf_timer::find_or_create("Frame", "", false);
	Perf_timer::stop(frame);
	const std::shared_ptr<Font> font = Font_registry::get_font("SMALL_BLACK_FONT");
	Image_buffer8* panel = font ? window.get_layer_buffer(mode == 2 ? large_panel : small_panel) : nullptr;
	if (panel) {
		// Colour 255 (the panel's transparent colour) becomes the dark backing
		// 254 behind each line; glyph pixels stay.
		static const uint8_t* const backing = [] {
			static uint8_t table[256];
			for (int i = 0; i < 256; ++i) {
				table[i] = static_cast<uint8_t>(i);
			}
			table[255] = 254;
			return table;
		}();
		panel->fill8(255);
		Game_window* gwin = Game_window::get_instance();
		// The game window's paint buffer is the panel from here on, so the previous one has to be
		// put back after the last line.
		Image_buffer8* previous = gwin ? gwin->swap_paint_buffer(panel) : nullptr;
		char line[80];
		auto draw_line = [&](int k) {
			// Lines are 9 pixels apart, so 80 fit the large panel's height of 720.
			const int advance = font->draw_text_fixed_pitch(panel, line, 0, 9 * k, 8);
			panel->fill_translucent8(0, advance + 2, 9, 0, 9 * k, backing);
		};
		const int64_t frame_us = frame->total / 1000;
		// A total under 1000 ns shows as 0 fps instead of dividing by zero. A frame of 16666667 ns
		// becomes 16666 us, about 60 fps.
		const double fps = frame->total > 999 && frame_us > 0 ? 1000000.0 / static_cast<double>(frame_us) : 0.0;
		std::snprintf(line, sizeof line, "Performance metrics %.02f fps", fps);
		draw_line(0);
		int k = 1;
		auto draw_timer = [&](const Perf_timer* timer) {
			std::snprintf(line, sizeof line, "%s: %" PRId64 " us", timer->name.c_str(), timer->total / 1000);
			draw_line(k++);
		};
		if (mode == 2) {
			// Finished timers sit on the idle list, the latest stopped first; those not started in
			// this cycle are left out.
			for (const Perf_timer* timer = Perf_timer::idle_list(); timer; timer = timer->next) {
				if (timer->used) {
					draw_timer(timer);
				}
			}
		} else {
			draw_timer(frame);
		}
		if (gwin) {
			gwin->set_paint_buffer(previous);
		}
		window.mark_layer_dirty(mode == 2 ? large_panel : small_panel);
		if (gwin) {
			// Whatever painting the panel narrowed, the game view is bounded by its whole buffer again.
			const Image_buffer8* game = window.get_ibuf();
			gwin->set_paint_area(Game_window::Rect{-game->get_offset_x(), -game->get_offset_y(), game->get_width(),
			                                       game->get_height()});
		}
	}
	// Runs even when no font or panel was available, so the totals do not pile up over several
	// frames.
	Perf_timer::new_cycle(frame);
}
