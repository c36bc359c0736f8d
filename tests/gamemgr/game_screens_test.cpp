// The front end's own small screens over a started synthetic game: the
// notice of a game that cannot start and the darkened wait for speech.
#include "audio/audio.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/scene_wait.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/archive_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/font_fixtures.h"
#include "support/shape_library_fixtures.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace test_support;

namespace {
void game_screens_push_key(SDL_Keycode key) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = key;
	ASSERT_TRUE(SDL_PushEvent(&event));
}

std::vector<uint8_t> game_screens_pixels_of(Image_buffer8& buffer) {
	const uint8_t* p = buffer.get_pixels();
	return {p, p + static_cast<size_t>(buffer.get_line_width()) * buffer.get_height()};
}

class Game_screens : public testing::Test {
protected:
	void SetUp() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		reset_wait_with_input();
	}
	void TearDown() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
	// Once the game has started, the fades and waits move this clock on
	// instead of taking real time.
	std::optional<Ticks::Manual_clock> clock;
};

// Translucency tables that tell every colour and table apart: table n takes
// colour c to c + n + 1.
void write_xforms(Synthetic_game& g) {
	std::vector<Bytes> tables;
	for (int n = 0; n < 20; n++) {
		Bytes table(256);
		for (int c = 0; c < 256; c++) {
			table[static_cast<size_t>(c)] = static_cast<uint8_t>(c + n + 1);
		}
		tables.push_back(table);
	}
	g.world().folders().write_static("xform.tbl", flex_file(tables));
	// As many translucent colours as tables: the library keeps that many.
	g.world().folders().write_patch("blends.dat",
	                                flex_file({blends_file_entry(20, std::vector<Blend_record>(20, {1, 2, 3, 4}))}));
}
} // namespace

TEST_F(Game_screens, menu_notice_shows_both_lines_till_answered) {
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	// The fades run on the real clock: a hand-stepped one that stands still
	// holds each of their steps as long as the step would take.
	g.world().folders().write_patch("menu_font.vga", flex_file({font_shape(ascii_glyphs(), 128)}));
	Font_registry::add_font("MENU_FONT", File_spec("<PATCH>/menu_font.vga"), File_spec("<PATCH>/none.vga"), 0, 1, 1);
	Message_table::set_message(842, "NOT STARTED");
	Message_table::set_message(843, "SECOND LINE");
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	ASSERT_NE(font, nullptr);
	Image_buffer8& buffer = *g.window().get_win()->get_ibuf();
	buffer.fill8(0);
	const std::vector<uint8_t> before = game_screens_pixels_of(buffer);
	game_screens_push_key(SDLK_RETURN);
	g.front_end().show_menu_notice();
	// Faded in and out again: the screen stays dark for the title menu.
	EXPECT_TRUE(g.window().get_pal()->is_faded_out());
	const std::vector<uint8_t> after = game_screens_pixels_of(buffer);
	// Ink only on the rows of the two lines, centred on the game area.
	const int width = buffer.get_width();
	const int pitch = buffer.get_line_width();
	const int top = g.front_end().get_centre_y() + 30 - font->get_text_baseline();
	const int bottom = g.front_end().get_centre_y() + 42 + font->text_height();
	int ink_left = width;
	int ink_right = -1;
	for (int y = 0; y < buffer.get_height(); y++) {
		for (int x = 0; x < width; x++) {
			const size_t at = static_cast<size_t>(y) * pitch + x;
			if (after[at] == before[at]) {
				continue;
			}
			EXPECT_GE(y, top - 1) << x;
			EXPECT_LE(y, bottom + 1) << x;
			ink_left = std::min(ink_left, x);
			ink_right = std::max(ink_right, x);
		}
	}
	ASSERT_LE(ink_left, ink_right) << "nothing was drawn";
	const int centre = g.front_end().get_centre_x();
	EXPECT_LE(std::abs((ink_left + ink_right) / 2 - centre), 4);
}

TEST_F(Game_screens, speech_wait_darkens_the_screen_and_answers_the_keys) {
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	write_xforms(g);
	ASSERT_NO_THROW(g.start());
	clock.emplace(1000);
	// No audio, or no speech playing: nothing is waited for or drawn.
	EXPECT_EQ(g.front_end().dim_and_wait_for_speech(), -1);
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	Audio* audio = Audio::get_ptr();
	ASSERT_NE(audio, nullptr);
	Image_buffer8& buffer = *g.window().get_win()->get_ibuf();
	for (int y = 0; y < buffer.get_height(); y++) {
		buffer.fill_hline8(static_cast<uint8_t>(y % 200), buffer.get_width(), 0, y);
	}
	const std::vector<uint8_t> before = game_screens_pixels_of(buffer);
	EXPECT_EQ(g.front_end().dim_and_wait_for_speech(), -1);
	EXPECT_EQ(game_screens_pixels_of(buffer), before);

	const Bytes speech = Voc_writer().sound(156, 0, sine_u8(400, 10000, 30000)).bytes();
	ASSERT_NE(audio->play_speech_data(speech.data(), speech.size(), false, 255), -1);
	game_screens_push_key(SDLK_ESCAPE);
	EXPECT_EQ(g.front_end().dim_and_wait_for_speech(), 1);
	EXPECT_FALSE(audio->speech_playing());
	const uint8_t* shade = Shape_library::get_instance()->get_xform(8);
	ASSERT_NE(shade, nullptr);
	const std::vector<uint8_t> after = game_screens_pixels_of(buffer);
	const int pitch = buffer.get_line_width();
	for (int y = 0; y < buffer.get_height(); y += 7) {
		for (int x = 0; x < buffer.get_width(); x += 13) {
			const size_t at = static_cast<size_t>(y) * pitch + x;
			ASSERT_EQ(after[at], shade[before[at]]) << x << ", " << y;
		}
	}
}
