/*
 * Builds a temporary game folder with just enough pictures and fonts for text gumps, then a window
 * and a shape library that read from it. The constructor writes the archives first and clears the
 * archive registry, and only then makes the window and loads the shapes, which are looked up
 * through the <STATIC> and <PATCH> names. Text printed during start-up is captured and dropped.
 * The destructor takes the parts down in the reverse order.
 */
#include "support/text_gump_fixtures.h"

#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/shape_library.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/headless_present.h"
#include "support/shape_fixtures.h"
#include "support/shape_library_fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace test_support {
namespace {
Bytes solid_shape(int width, int height, int colour = picture_colour) {
	const Art art(static_cast<size_t>(height), std::string(static_cast<size_t>(width), colour_char(colour)));
	return rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)});
}
} // namespace

std::unique_ptr<Game_window> headless_game_window() {
	testing::internal::CaptureStdout();
	auto gwin = std::make_unique<Game_window>(
	    std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point));
	testing::internal::GetCapturedStdout();
	present_without_refresh_waits(*gwin);
	return gwin;
}

Text_gump_world::Text_gump_world(int game, bool notebook) {
	game_folders = std::make_unique<Game_folders>(game, true);
	std::map<int, Bytes> engine;
	if (notebook) {
		engine[16] = solid_shape(notebook_width, notebook_height, notebook_colour);
	}
	write_library_game(*game_folders, game, engine);
	// The index is the gump's shape number; slots left unfilled stay as empty entries. A number
	// used below must be under 60, since operator[] does not check it.
	std::vector<Bytes> gumps(60);
	gumps[static_cast<size_t>(game_shape("gumps/woodsign"))] = solid_shape(sign_width, sign_height);
	if (notebook) {
		for (const int corner : game == BLACK_GATE ? std::vector<int>{44, 45} : std::vector<int>{39, 40}) {
			gumps[static_cast<size_t>(corner)] = solid_shape(10, 10, corner_colour);
		}
	}
	gumps[static_cast<size_t>(game_shape("gumps/scroll"))] = solid_shape(scroll_width, scroll_height);
	gumps[static_cast<size_t>(game_shape("gumps/book"))] = solid_shape(book_width, book_height);
	game_folders->write_static("gumps.vga", shape_archive(gumps));
	const Bytes plain = font_shape(ascii_glyphs(), 128);
	// Five copies of one font, so that text_font, index 4, is the last entry.
	game_folders->write_static("text_fonts.vga", flex_file({plain, plain, plain, plain, plain}));
	// Archives are kept by name, so one opened for an earlier world must not answer for the files
	// just written.
	U7file_registry::clear();

	gwin = headless_game_window();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	shapes = std::make_unique<Shape_library>();
	shapes->load_all();
	shapes->reload_fonts(File_spec("<STATIC>/text_fonts.vga"), File_spec("<PATCH>/text_fonts.vga"));
	testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();
}

Text_gump_world::~Text_gump_world() {
	shapes.reset();
	gwin.reset();
	game_folders.reset();
}
} // namespace test_support
