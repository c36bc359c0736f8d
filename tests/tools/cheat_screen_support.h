#ifndef LNTF_TESTS_TOOLS_CHEAT_SCREEN_SUPPORT_H
#define LNTF_TESTS_TOOLS_CHEAT_SCREEN_SUPPORT_H

// A cheat screen drawing into a small buffer of its own over a headless game
// window, in the ASCII test font, with the engine's cheat-screen texts.
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"
#include "tools/cheat_screen_input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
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
		screen.width = screen_w;
		screen.height = screen_h;
		screen.build_text_tables();
		screen.build_key_tables();
	}
	void TearDown() override {
		gwin->set_paint_buffer(saved);
		Font_registry::remove_font("SMALL_BLACK_FONT");
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		gwin.reset();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	uint8_t pixel(int x, int y) const { return buffer->get_pixels()[y * buffer->get_line_width() + x]; }
	// One character per 8-pixel cell of the row band y..y+7: '#' where any
	// pixel is not 0.
	std::string ink_cells(int y, int cells) const {
		std::string out;
		for (int c = 0; c < cells; ++c) {
			bool ink = false;
			for (int yy = y; yy < y + 9 && !ink; ++yy) {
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
	CheatScreen screen;
};

inline void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool down = true) {
	SDL_Event event{};
	event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	event.key.key = key;
	event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
	event.key.mod = mod;
	event.key.down = down;
	SDL_PushEvent(&event);
}

inline void push_keys(const std::string& keys) {
	for (const char c : keys) {
		push_key(static_cast<SDL_Keycode>(c == '\n' ? SDLK_RETURN : static_cast<unsigned char>(c)));
	}
}
} // namespace cheat_screen_test

#endif
