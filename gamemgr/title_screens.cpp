// The screens the title menu opens that differ between the games: the title
// picture with its music, the notice of a game that cannot continue, and
// the scrolling quotes and credits.
#include "audio/audio.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/sigame.h"
#include "gamemgr/text_scroller.h"
#include "imagewin/image_window8.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"

#include <iostream>
#include <memory>

namespace {
// Shows the title picture, the notice and the scrolling texts through shared methods, while the
// two game classes supply the data: music file, tracks and palette source. The title paints into
// the layer its caller has opened, whereas the notice, quotes and credits open a Scene_screen of
// their own that lasts until they return. Credits that run to their end leave a flag file, which
// the title menu reads when it next builds its entries.
void play_track(int track, bool repeat, const std::string& file) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(track, repeat, 0, file);
	}
}

} // namespace

// Paints into the current buffer without showing it. A missing frame or buffer leaves the screen
// as it was.
void Game::paint_title_background() {
	Shape_frame* frame = get_menu_shape();
	Image_buffer8* buffer = current_paint_buffer();
	if (frame == nullptr || frame->get_data() == nullptr || buffer == nullptr) {
		return;
	}
	if (frame->is_rle()) {
		frame->draw_rle(buffer, topx, topy);
	} else {
		frame->draw(buffer, topx, topy);
	}
}

void Game::title_top_menu(const Title_screen_data& data) {
	play_track(data.title_track, true, data.music_file);
	paint_title_background();
	// The picture is painted before the palette is loaded and faded in. Without a palette the
	// music and picture still go ahead.
	if (Screen_palette* pal = game_window != nullptr ? game_window->get_pal() : nullptr) {
		pal->load_from_file_or_patch(File_spec(data.palette_file), File_spec(data.palette_patch), data.palette_entry);
		pal->fade_in(60);
	}
}

void Game::title_refresh_menu() {
	Scene_screen scene(topx, topy, centre_x, centre_y, draw_buffer, true);
	if (Screen_palette* pal = game_window != nullptr ? game_window->get_pal() : nullptr) {
		// The old picture fades out before the screen is cleared, so it does not vanish at a
		// stroke.
		pal->fade_out(50);
	}
	if (game_window != nullptr) {
		game_window->clear_screen(true);
	}
	paint_title_background();
	show_menu_notice();
}

void Game::title_show_quotes(const Title_screen_data& data) {
	Scene_screen scene(topx, topy, centre_x, centre_y, draw_buffer, false);
	play_track(data.quotes_track, false, data.music_file);
	// The shape that "\P" codes in the text draw from; it is null when the menu shapes are not
	// loaded.
	Shape* pictures = get_menu_shapes() != nullptr ? get_menu_shapes()->get_shape(20) : nullptr;
	Text_scroller scroller(Font_registry::get_font("MENU_FONT"), File_spec("<STATIC>/mainshp.flx"), 16, pictures, true);
	if (game_window != nullptr) {
		scroller.run(*game_window);
	}
}

void Game::title_show_credits(const Title_screen_data& data) {
	Scene_screen scene(topx, topy, centre_x, centre_y, draw_buffer, false);
	if (Screen_palette* pal = game_window != nullptr ? game_window->get_pal() : nullptr) {
		// The credits load the title palette again, while title_show_quotes uses the one already
		// set.
		pal->load_from_file_or_patch(File_spec(data.palette_file), File_spec(data.palette_patch), data.palette_entry);
	}
	play_track(data.credits_track, false, data.music_file);
	Shape* pictures = get_menu_shapes() != nullptr ? get_menu_shapes()->get_shape(20) : nullptr;
	Text_scroller scroller(Font_registry::get_font("MENU_FONT"), File_spec("<STATIC>/mainshp.flx"), 14, pictures, true);
	// A run the player stops gives false, as does an empty text, and neither writes the flag.
	if (game_window != nullptr && scroller.run(*game_window)) {
		// Seen to the end: the title menu offers the quotes from now on. A
		// flag that cannot be written costs only that.
		try {
			std::unique_ptr<std::ostream> flag;
			open_ostream(flag, "<SAVEGAME>/quotes.flg");
		} catch (const file_exception& e) {
			std::cerr << "The credits cannot note that they were seen: " << e.what() << std::endl;
		}
	}
}

void BG_Game::top_menu() {
	// The same values stand in show_quotes and show_credits below, so a change to one must be made
	// in the others.
	title_top_menu({"<STATIC>/intrordm.dat", 3, 5, 4, "<STATIC>/intropal.dat", "<PATCH>/intropal.dat", 6});
}

void BG_Game::refresh_menu() {
	title_refresh_menu();
}

void BG_Game::show_quotes() {
	title_show_quotes({"<STATIC>/intrordm.dat", 3, 5, 4, "<STATIC>/intropal.dat", "<PATCH>/intropal.dat", 6});
}

void BG_Game::show_credits() {
	title_show_credits({"<STATIC>/intrordm.dat", 3, 5, 4, "<STATIC>/intropal.dat", "<PATCH>/intropal.dat", 6});
}

void SI_Game::top_menu() {
	// Here music and palette come from mainshp.flx, the palette as entry 26 with a patch copy.
	// These values too are repeated in this class's quotes and credits.
	title_top_menu({"<STATIC>/mainshp.flx", 28, 32, 30, "<STATIC>/mainshp.flx", "<PATCH>/mainshp.flx", 26});
}

void SI_Game::refresh_menu() {
	title_refresh_menu();
}

void SI_Game::show_quotes() {
	title_show_quotes({"<STATIC>/mainshp.flx", 28, 32, 30, "<STATIC>/mainshp.flx", "<PATCH>/mainshp.flx", 26});
}

void SI_Game::show_credits() {
	title_show_credits({"<STATIC>/mainshp.flx", 28, 32, 30, "<STATIC>/mainshp.flx", "<PATCH>/mainshp.flx", 26});
}
