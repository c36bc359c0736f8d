#ifndef LNTF_TESTS_TOOLS_CHEAT_SCREEN_SUPPORT_H
#define LNTF_TESTS_TOOLS_CHEAT_SCREEN_SUPPORT_H

// A cheat screen drawing into a small buffer of its own over a headless game
// window, in the ASCII test font, with the engine's cheat-screen texts.
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "tools/cheat_screen_input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
#include <string>

namespace cheat_screen_test {
// Screen and buffer size: room for the rows the Parts use.
constexpr int screen_w = 360;
constexpr int screen_h = 225;

class Screen_fixture : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
		gwin = test_support::headless_game_window();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		test_support::set_engine_messages(1264, 1340);
		test_support::set_engine_messages(1504, 1514);
		test_support::register_ascii_font("SMALL_BLACK_FONT", dir.str());
		buffer = std::make_unique<Image_buffer8>(screen_w, screen_h);
		saved = gwin->swap_paint_buffer(buffer.get());
		screen.make_current();
		screen.font = Font_registry::get_font("SMALL_BLACK_FONT");
		screen.target = buffer.get();
		drawn = buffer.get();
		screen.width = screen_w;
		screen.height = screen_h;
		screen.build_text_tables();
		screen.build_key_tables();
	}
	// Draws into a render layer of the window, as a run does.
	void use_layer() {
		Image_window8& win = *gwin->get_win();
		record.width = screen_w;
		record.height = screen_h;
		record.layer = win.create_layer("scene", screen_w, screen_h, 255, 0, 0x80000);
		ASSERT_GE(record.layer, 0);
		screen.layer = &record;
		screen.target = win.get_layer_buffer(record.layer);
		drawn = screen.target;
	}
	void TearDown() override {
		gwin->set_paint_buffer(saved);
		if (record.layer >= 0) {
			gwin->get_win()->remove_layer(record.layer);
		}
		Font_registry::remove_font("SMALL_BLACK_FONT");
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		gwin.reset();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	uint8_t pixel(int x, int y) const { return drawn->get_pixels()[y * drawn->get_line_width() + x]; }
	// One character per 8-pixel cell of the row at y: '#' where any pixel
	// is not 0. The glyphs are 10 rows high, one more than a row: the row
	// above reaches into the first.
	std::string ink_cells(int y, int cells) const {
		std::string out;
		for (int c = 0; c < cells; ++c) {
			bool ink = false;
			for (int yy = y + 1; yy < y + 9 && !ink; ++yy) {
				for (int xx = 8 * c; xx < 8 * c + 8 && !ink; ++xx) {
					ink = pixel(xx, yy) != 0;
				}
			}
			out += ink ? '#' : '.';
		}
		return out;
	}

	test_support::Temp_dir dir;
	std::unique_ptr<Game_window> gwin;
	std::unique_ptr<Image_buffer8> buffer;
	Image_buffer8* saved = nullptr;
	Image_buffer8* drawn = nullptr;
	CheatScreen::Layer_record record;
	CheatScreen screen;
};

inline void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool down = true) {
	SDL_Event event{};
	event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	event.key.key = key;
	// The main keys' own scancodes: SDL's lookup may answer the keypad's.
	if (key >= 'a' && key <= 'z') {
		event.key.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - 'a'));
	} else if (key >= '1' && key <= '9') {
		event.key.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - '1'));
	} else if (key == '0') {
		event.key.scancode = SDL_SCANCODE_0;
	} else {
		event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
	}
	event.key.mod = mod;
	event.key.down = down;
	SDL_PushEvent(&event);
}

// Each a press and its release.
inline void push_keys(const std::string& keys) {
	for (const char c : keys) {
		const SDL_Keycode key = c == '\n' ? SDLK_RETURN : c == 27 ? SDLK_ESCAPE : static_cast<unsigned char>(c);
		push_key(key);
		push_key(key, SDL_KMOD_NONE, false);
	}
}

// Steps at engine-clock times after the start, run from the clock's sleeps
// (which the manual clock makes instant): pushed keys, looks at the screen.
struct Timed_step {
	uint64_t at;
	std::function<void()> act;
};
inline void run_timed(const std::function<void()>& body, std::vector<Timed_step> steps) {
	const uint64_t start = Ticks::now_ms();
	size_t next = 0;
	Ticks::set_sleep_hook([&](uint64_t now) {
		while (next < steps.size() && now - start >= steps[next].at) {
			steps[next++].act();
		}
	});
	body();
	Ticks::set_sleep_hook({});
}

// The cells a text takes on a row: '#' for a character, '.' for a blank.
inline std::string cells_of(const std::string& text, int cells) {
	std::string out;
	for (const char c : text) {
		out += c == ' ' ? '.' : '#';
	}
	out.resize(static_cast<size_t>(cells), '.');
	return out;
}
} // namespace cheat_screen_test

#endif
