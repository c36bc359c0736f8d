// Any bytes as the text of a scrolling screen (credits, quotes, a scene's
// text), its first byte choosing the game, the language and the glyph
// remapping: every line is drawn with its codes, pictures included, and the
// next line never starts above the one drawn.
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/text_scroller.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/shape.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/shape_fixtures.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace test_support;

namespace {
struct World {
	World() {
		if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
			__builtin_trap();
		}
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point));
		font = std::make_shared<Font>();
		std::unique_ptr<IDataSource> glyphs = memory_source(font_shape(ascii_glyphs(), 256));
		font->read_from_source(*glyphs, 0, 0);
		// Three pictures: one small, one wider than the frame, one tall.
		const Bytes entry = rle_shape_entry({rle_frame(Art(4, std::string(6, '3')), 2, 1, Scanlines::plain),
		                                     rle_frame(Art(2, std::string(400, '4')), 0, 0, Scanlines::encoded),
		                                     rle_frame(Art(250, std::string(1, '5')), 0, 240, Scanlines::plain)});
		std::unique_ptr<IDataSource> source = memory_source(entry);
		pictures.read_all_frames(source.get());
	}
	std::unique_ptr<Game_window> gwin;
	std::shared_ptr<Font> font;
	Shape pictures;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static World world;
	if (size < 1) {
		return 0;
	}
	const uint8_t steer = data[0];
	game_type = (steer & 1) != 0 ? BLACK_GATE : SERPENT_ISLE;
	game_language = (steer >> 1) & 3;
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	Text_scroller scroller = Text_scroller::Text_scroller_from_text(text, world.font, (steer & 8) != 0 ? nullptr : &world.pictures,
	                                                     (steer & 16) != 0);
	const int lines = static_cast<int>(scroller.get_lines().size());
	int y = static_cast<int>(steer) - 200;
	for (int line = 0; line < lines; ++line) {
		const int next = scroller.show_line(*world.gwin, 0, 320, y, line);
		if (next < y) {
			__builtin_trap();
		}
		// Far below the frame the lines still draw, clipped.
		y = next > 1000 ? -50 : next;
	}
	return 0;
}
