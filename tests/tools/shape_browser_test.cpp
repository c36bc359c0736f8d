// The shape browser's picture on the synthetic game: its lines (the info
// line of the main file's shapes, the frame's size, the item name), the
// frame around the picture against the shape's box, a file that does not
// open, and the keys only the running browser takes (the help, the
// screenshot). The game's small font is black, as the games' is: every
// line must come out bright through the browser's colour table.
#include "app/keybinder.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/render_layer.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/vga_file.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "tests/tools/cheat_screen_support.h"
#include "tools/cheat.h"
#include "tools/cheat_screen.h"
#include "tools/cheat_screen_input.h"
#include "tools/shape_browser.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;
namespace ws = test_support::world_shape;
using namespace cheat_screen_test;

namespace {
constexpr int layer_w = 360;
constexpr int layer_h = 225;
constexpr int cx = layer_w / 2;
constexpr int cy = layer_h / 2;

std::string text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

class Shape_browser_screen : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
		// Palettes of distinct colours: the brightest is not colour 0.
		ts::Bytes rgb(768);
		for (int i = 0; i < 256; ++i) {
			rgb[3 * i] = static_cast<uint8_t>(i % 64);
			rgb[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
			rgb[3 * i + 2] = static_cast<uint8_t>((i * 13) % 64);
		}
		g.world().folders().write_static("palettes.flx", ts::flex_file(std::vector<ts::Bytes>(18, rgb)));
		g.start();
		// The game's own texts (its item names "shape N" of its first 64
		// shapes), then the engine's that the browser shows.
		Message_table::load(false, false, false, 0, false);
		ts::set_engine_messages(1120, 1151);
		ts::set_engine_messages(1200, 1208);
		// The printable glyphs of the font fixtures, all in colour 0.
		std::vector<ts::Glyph_spec> glyphs = ts::ascii_glyphs();
		for (ts::Glyph_spec& glyph : glyphs) {
			glyph.colour = glyph.colour < 0 ? -1 : 0;
		}
		const std::string path = fonts.str() + "/black.flx";
		const ts::Bytes flex = ts::flex_file({ts::font_shape(glyphs, 128)});
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char*>(flex.data()), static_cast<std::streamsize>(flex.size()));
		Font_registry::add_font_from_entry("SMALL_BLACK_FONT", File_spec(path), 0, 0, 0);
		font = Font_registry::get_font("SMALL_BLACK_FONT");
		ASSERT_TRUE(font);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		Font_registry::remove_font("SMALL_BLACK_FONT");
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}

	Image_window8& win() { return *g.window().get_win(); }
	Shape_library& library() { return *Shape_library::get_instance(); }
	static const Render_layer* scene_layer(Image_window8& win) {
		for (int i = 0; i < 64; ++i) {
			const Render_layer* layer = win.get_layer(i);
			if (layer != nullptr && layer->name == "scene") {
				return layer;
			}
		}
		return nullptr;
	}

	// Whether the cells of the line from (x, y), ten rows of them, are inked
	// exactly where the line drawn alone inks them (any colour but 0); a
	// line that draws nothing fails. A failure draws both: 'a' the line
	// alone, 'b' the browser's, '#' both.
	testing::AssertionResult shows(const Image_buffer8& shown, int x, int y, const std::string& line,
	                               bool fixed = true) {
		Image_buffer8 alone(layer_w, layer_h);
		alone.fill8(0);
		uint8_t ink[256];
		std::fill(std::begin(ink), std::end(ink), uint8_t{1});
		// Fonts draw into the game window's paint buffer.
		Image_buffer8* kept = g.window().swap_paint_buffer(&alone);
		const int right =
		    fixed ? x + 8 * static_cast<int>(line.size()) : x + font->draw_text(&alone, line.c_str(), x, y, ink);
		if (fixed) {
			font->draw_text_fixed_pitch(&alone, line.c_str(), x, y, 8, ink);
		}
		g.window().set_paint_buffer(kept);
		bool any = false;
		bool same = true;
		std::string picture;
		for (int yy = y; yy < y + 10 && yy < layer_h; ++yy) {
			for (int xx = std::max(0, x); xx < std::min(layer_w, right + 8); ++xx) {
				const bool want = alone.get_pixels()[yy * alone.get_line_width() + xx] != 0;
				const bool got = shown.get_pixels()[yy * shown.get_line_width() + xx] != 0;
				any = any || want;
				same = same && want == got;
				picture += want && got ? '#' : want ? 'a' : got ? 'b' : '.';
			}
			picture += '\n';
		}
		if (any && same) {
			return testing::AssertionSuccess();
		}
		return testing::AssertionFailure() << "\"" << line << "\" at " << x << ", " << y << ":\n" << picture;
	}
	static bool blank_row(const Image_buffer8& shown, int y) {
		for (int yy = y; yy < y + 10; ++yy) {
			for (int xx = 0; xx < layer_w / 2; ++xx) {
				if (shown.get_pixels()[yy * shown.get_line_width() + xx] != 0) {
					return false;
				}
			}
		}
		return true;
	}
	static uint8_t pixel(const Image_buffer8& shown, int x, int y) {
		return shown.get_pixels()[y * shown.get_line_width() + x];
	}

	ts::Synthetic_game g{DEV_GAME, 320, 200};
	ts::Temp_dir fonts;
	std::shared_ptr<Font> font;
	Ticks::Manual_clock clock{20000};
};

TEST_F(Shape_browser_screen, TheMainFilesShapesTellTheirNameClassReadySpotFootprintAndSize) {
	struct Case {
		int shape;
		int frame;
		int ready;
		const char* name; // empty: the shape has none
		const char* info;
		const char* size;
	};
	// Box frames are 8 x tiles - 1 + 4 x height wide (and so high for y),
	// plus one; frames from 32 on are the reflected ones, their footprint
	// turned.
	const Case cases[] = {
	    {ws::bag, 0, 0x0b, "shape 22", "Class:  6 Ready: 0b Footprint: 1x1x1", "12 x 12"},
	    {ws::coins, 0, 0x00, "shape 20", "Class:  3 Ready: 00 Footprint: 1x1x0", "8 x 8"},
	    {ws::wide, 0, 0xff, "shape 18", "Class:  0 Ready: ff Footprint: 2x1x1", "20 x 12"},
	    {ws::wide, 32, 0xff, "shape 18", "Class:  0 Ready: ff Footprint: 1x2x1", "12 x 20"},
	    {ws::bed, 4, 0x13, "", "Class:  0 Ready: 13 Footprint: 2x3x1", "20 x 28"},
	};
	Shape_browser browser;
	Shape_browser::Screen screen(browser);
	ASSERT_EQ(screen.width(), layer_w);
	for (const Case& c : cases) {
		library().get_or_create_info(c.shape).set_ready_type(static_cast<unsigned char>(c.ready));
		browser.show(Shape_browser::main_shapes, c.shape, c.frame);
		screen.repaint();
		const Image_buffer8& shown = *screen.target();
		EXPECT_TRUE(shows(shown, 2, 12, c.info)) << c.info;
		EXPECT_TRUE(shows(shown, 2, 22, c.size)) << c.shape << " " << c.size;
		if (*c.name != 0) {
			EXPECT_TRUE(shows(shown, 2, 2, c.name)) << c.name;
		} else {
			EXPECT_TRUE(blank_row(shown, 2)) << c.shape << " has no name";
		}
		char numbers[64];
		std::snprintf(numbers, sizeof numbers, "%s%2d/%d", text(1202).c_str(), c.shape, browser.shape_count - 1);
		EXPECT_TRUE(shows(shown, 2, layer_h - 20, numbers)) << numbers;
		std::snprintf(numbers, sizeof numbers, "%s%2d/%d", text(1203).c_str(), c.frame, browser.frame_count - 1);
		EXPECT_TRUE(shows(shown, 162, layer_h - 20, numbers)) << numbers;
		EXPECT_TRUE(shows(shown, 2, layer_h - 30, text(1201) + "shapes.vga'"));
	}
}

TEST_F(Shape_browser_screen, TheBoxOverlayTakesThePlaceOfTheFrameAroundTheMainFilesPictures) {
	Shape_browser browser;
	Shape_browser::Screen screen(browser);
	// The bag's frame: 12 x 12 above and left of its hot spot; its box's
	// hidden corner (the far bottom one) lies inside the picture.
	const int left = cx - 11 - 2;
	const int below = cy + 2;
	const int far_x = cx - 8 - 1;
	const int far_y = cy - 8 - 1;
	struct Case {
		bool boxes;
		bool frame_around;
		bool near_edge;
	};
	for (const Case c : {Case{false, true, false}, Case{true, false, true}}) {
		browser.show(Shape_browser::main_shapes, ws::bag, 0);
		browser.boxes = c.boxes;
		screen.repaint();
		const Image_buffer8& shown = *screen.target();
		EXPECT_EQ(pixel(shown, left, below) == 255, c.frame_around) << c.boxes;
		EXPECT_EQ(pixel(shown, cx - 1, cy - 1) == 255, c.near_edge) << "the near edges come after the picture";
		EXPECT_NE(pixel(shown, far_x, far_y), 255) << "the hidden edges go under the picture";
		EXPECT_NE(pixel(shown, far_x, far_y), 0);
	}
	// Another file has no boxes: its pictures keep their frame.
	browser.show(Shape_browser::faces, 0, 0);
	browser.boxes = true;
	screen.repaint();
	ASSERT_GT(browser.frame_count, 0);
	Shape_frame* face = browser.archive->get_frame(0, 0);
	ASSERT_NE(face, nullptr);
	EXPECT_EQ(pixel(*screen.target(), cx - face->get_xleft() - 2, cy + face->get_ybelow() + 2), 255);
	EXPECT_TRUE(blank_row(*screen.target(), 12)) << "no info line outside the main file";
}

TEST_F(Shape_browser_screen, AFileThatDoesNotOpenShowsNoShapeAndTheKeysGoOn) {
	const int missing = game_resource("files/shapes/count").num;
	g.front_end().add_resource("files/shapes/count", "", missing + 1);
	g.front_end().add_resource("files/shapes/" + std::to_string(missing), "<STATIC>/nothing_here.vga", 0);
	Shape_browser browser;
	ASSERT_EQ(browser.file_count, missing + 1);
	Shape_browser::Screen screen(browser);
	browser.file = missing - 1;
	browser.handle_key(SDLK_V, false);
	ASSERT_EQ(browser.file, missing);
	screen.repaint();
	EXPECT_EQ(browser.shape_count, 0);
	EXPECT_EQ(browser.frame_count, 0);
	EXPECT_TRUE(shows(*screen.target(), cx - 20, cy - 5, text(1208), false)) << "the text shows, bright";
	EXPECT_TRUE(shows(*screen.target(), 2, layer_h - 30, text(1201) + "<STATIC>/nothing_here.vga'"));
	browser.frame = 3;
	for (const unsigned key : {SDLK_S, SDLK_J, SDLK_F}) {
		browser.handle_key(key, false);
		screen.repaint();
		EXPECT_EQ(browser.shape, 0) << key;
	}
	EXPECT_EQ(browser.frame, 0);
	int shape = -1;
	int frame = -1;
	EXPECT_FALSE(browser.get_shape(shape, frame));
	browser.handle_key(SDLK_V, false);
	EXPECT_EQ(browser.file, 0) << "and on to the main file";
	EXPECT_EQ(browser.archive, nullptr);
}

// The help over the running browser, then a screenshot by Ctrl+Alt+s that
// leaves the shape where it was.
TEST_F(Shape_browser_screen, TheHelpAndTheScreenshotKeysOfTheRunningBrowser) {
	Keybinder binder;
	Keybinder* kept = keybinder;
	keybinder = &binder;
	win().set_visible_groups(0x0F3);
	Shape_browser browser;
	browser.shape = ws::bag;
	const std::string shot = Path_aliases::expand_path("<SAVEGAME>/orvan000.png");
	ASSERT_FALSE(file_exists(shot));
	uint32_t groups_in_help = 0;
	int z_in_help = 0;
	int z_after = 0;
	uint32_t groups_after = 0;
	const auto key = [](uint64_t at, SDL_Keycode k, SDL_Keymod mod = SDL_KMOD_NONE) {
		return Timed_step{at, [k, mod] {
			                  push_key(k, mod);
			                  push_key(k, mod, false);
		                  }};
	};
	std::vector<Timed_step> steps = {key(100, SDLK_K),
	                                 {300,
	                                  [&] {
		                                  groups_in_help = win().get_visible_groups();
		                                  const Render_layer* layer = scene_layer(win());
		                                  z_in_help = layer != nullptr ? layer->z_order : -1;
	                                  }},
	                                 key(400, SDLK_ESCAPE),
	                                 {700,
	                                  [&] {
		                                  groups_after = win().get_visible_groups();
		                                  const Render_layer* layer = scene_layer(win());
		                                  z_after = layer != nullptr ? layer->z_order : -1;
	                                  }},
	                                 key(800, SDLK_S, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LALT)),
	                                 key(1100, SDLK_ESCAPE)};
	run_timed([&] { browser.run(); }, steps);
	keybinder = kept;
	EXPECT_EQ(groups_in_help, 0x224u);
	EXPECT_EQ(z_in_help, 0x40000);
	EXPECT_EQ(z_after, 0x80000);
	EXPECT_EQ(groups_after, 0x0F3u) << "the help gives back the groups the browser found";
	EXPECT_TRUE(file_exists(shot));
	EXPECT_EQ(browser.shape, ws::bag) << "Ctrl+Alt+s is no shape key";
	EXPECT_EQ(win().get_visible_groups(), 0x0F3u);
	EXPECT_EQ(scene_layer(win()), nullptr);
}

// The shape input's browser key: the browser runs, and its last shape (and
// frame, when asked) of the main file is the answer; a browser left on
// another file answers nothing.
TEST_F(Shape_browser_screen, TheShapeInputsBrowserKeyAnswersWithTheBrowsedShape) {
	ts::set_engine_messages(1264, 1340);
	cheat.enabled = true;
	cheat.init();
	struct Case {
		bool with_frame;
		std::vector<SDL_Keycode> keys; // in the browser, before its Escape
		int shape;                     // -1: text 1315
		int frame;
	};
	const Case cases[] = {
	    {true, {SDLK_J, SDLK_DOWN, SDLK_RIGHT}, ws::lamp, 1},
	    {false, {SDLK_J, SDLK_DOWN, SDLK_RIGHT}, ws::lamp, -1},
	    {true, {SDLK_V}, -1, -1},
	};
	for (const Case& c : cases) {
		cheat.browser->show(Shape_browser::main_shapes, 0, 0);
		CheatScreen::InputHandlers::Shape input(false, c.with_frame);
		input.reset();
		ASSERT_FALSE(input.choices.empty());
		std::vector<Timed_step> steps;
		uint64_t at = 100;
		for (const SDL_Keycode key : c.keys) {
			steps.push_back({at, [key] {
				                 push_key(key);
				                 push_key(key, SDL_KMOD_NONE, false);
			                 }});
			at += 100;
		}
		steps.push_back({at, [] {
			                 push_key(SDLK_ESCAPE);
			                 push_key(SDLK_ESCAPE, SDL_KMOD_NONE, false);
		                 }});
		std::string thrown;
		bool complete = false;
		run_timed(
		    [&] {
			    try {
				    complete = input.handle_key(input.choices.front().first_key);
			    } catch (const CheatScreen::MenuCommandException& e) {
				    thrown = e.text + (e.cancel_command ? " (cancel)" : "");
			    }
		    },
		    steps);
		if (c.shape < 0) {
			EXPECT_EQ(thrown, text(1315));
			continue;
		}
		EXPECT_TRUE(complete) << thrown;
		EXPECT_EQ(input.shape, c.shape);
		EXPECT_EQ(input.frame, c.frame);
	}
	cheat.enabled = false;
	cheat.browser.reset();
}
} // namespace
