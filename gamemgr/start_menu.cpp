/*
 * Shows the engine's own front menu and returns the game or mod picked there. run() loads texts,
 * palette and fonts, shows a splash, then loops: it draws backdrop and version into a scene layer,
 * runs a Menu_list and acts on the number that comes back. Those numbers link the parts, since the
 * create functions hand them out as entry ids and run() and choose_mod() sort them by range. Fonts
 * must be there before the layout and the layer before a menu is built, because page size and
 * positions follow from font height and from buffer(). Quitting leaves by exception.
 */
#include "gamemgr/start_menu.h"

#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_fonts.h"
#include "gamemgr/menulist.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/text_scroller.h"
#include "gumps/gamemenu_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/engine_archive.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/vga_file.h"

#include <iostream>

namespace {
// Message numbers of the labels.
constexpr int mods_message = 692;
constexpr int settings_message = 693;
constexpr int quotes_message = 694;
constexpr int credits_message = 695;
constexpr int exit_message = 697;
constexpr int newer_engine_message = 698;
constexpr int back_message = 699;
constexpr int no_game_first_message = 700;
constexpr int no_game_last_message = 705;

// Entries of the engine archive.
constexpr int credits_entry = 0;
constexpr int quotes_entry = 1;
constexpr int screens_shape = 2;
constexpr int palette_entry = 3;
constexpr int music_track = 4;
constexpr int pointer_entry = 5;
constexpr int pictures_shape = 6;
constexpr int icon_shape = 15;
constexpr int fonts_entry = 29;

// Answers of the menus.
constexpr int answer_quit = -1;
constexpr int answer_credits = -2;
constexpr int answer_quotes = -3;
constexpr int answer_settings = -4;
// The page answers run without a gap from -8 to -5, so the loops can test them as one range before
// they call turn_page().
constexpr int answer_first_page = -8;
constexpr int answer_last_page = -5;
// Added to a game's index to form the id of the entry that opens its mods: 103 leads to the mods
// of game 3.
constexpr int mod_answers = 100;

constexpr int menu_width = 360;
constexpr int menu_height = 225;
// Height of one row of two entries. The create functions move down by it and compute_layout()
// divides by it, so both must use the same value.
constexpr int row_height = 45;

const char* message(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

int width_of(const std::shared_ptr<Font>& font, const char* text) {
	return font != nullptr ? font->text_width(text) : 0;
}
} // namespace

std::string Start_menu::engine_flex() {
	return engine_archive_path();
}

// Registers the four fonts under the names take_fonts() looks up, then computes the layout, which
// needs their height. The list is borrowed, not owned; it can still be null when the global
// game_list is, so run() and show_game_menu() test it.
Start_menu::Start_menu(Game_window* gwin_, Game_list* list) : gwin(gwin_), games(list != nullptr ? list : game_list) {
	const std::string flex = engine_flex();
	const File_spec fonts(flex, fonts_entry);
	const File_spec patch("<PATCH>/fonts_original.vga");
	Font_registry::add_font("CREDITS_FONT", fonts, patch, 18, 1, 1);
	Font_registry::add_font("HOT_FONT", fonts, patch, 19, 1, 1);
	Font_registry::add_font("NAV_FONT", fonts, patch, 20, 1, 1);
	Font_registry::add_font("HOT_NAV_FONT", fonts, patch, 21, 1, 1);
	take_fonts();
	compute_layout();
	try {
		menu_shapes = std::make_unique<Vga_file>(File_spec(flex));
	} catch (const file_exception&) {
		// Reported as the corrupted archive when a picture is asked for.
		menu_shapes.reset();
	}
}

Start_menu::~Start_menu() = default;

// Shares ownership with the registry. run() calls this again after load_game_fonts(), so the menu
// uses whatever the registry then holds under these names.
void Start_menu::take_fonts() {
	font = Font_registry::get_font("CREDITS_FONT");
	hot_font = Font_registry::get_font("HOT_FONT");
	nav_font = Font_registry::get_font("NAV_FONT");
	hot_nav_font = Font_registry::get_font("HOT_NAV_FONT");
}

// Everything the menu draws or measures goes through here: the layer's buffer while a layer is
// open, else the window's, else the current paint target. The result changes when a layer opens or
// closes, so don't keep it across that.
Image_buffer8* Start_menu::buffer() const {
	if (layer && scene_buffer != nullptr) {
		return scene_buffer;
	}
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	return win != nullptr ? win->get_ib8() : current_paint_buffer();
}

void Start_menu::compute_layout() {
	const int width = gwin != nullptr ? gwin->get_game_width() : 320;
	const int height = gwin != nullptr ? gwin->get_game_height() : 200;
	centre_x = width / 2;
	centre_y = height / 2;
	const Image_buffer8* b = buffer();
	const int h = b != nullptr ? b->get_height() : height;
	const int fh = font != nullptr ? font->text_height() : 0;
	// Two entries to a row, in the height left after 15 pixels at the top and five text lines at
	// the bottom for the page controls and labels. With h 225 and a text height of 9, 165 / 45
	// gives 3 rows, so 6 entries.
	page_size = 2 * ((h - 5 * fh - 15) / row_height);
	// A low buffer gives zero or less, and turn_page() divides by this value, so at least one
	// entry stays on a page.
	if (page_size <= 0) {
		page_size = 1;
	}
}

// Never returns null, as quit() throws. A frame returned from here also proves that menu_shapes is
// loaded, which later direct uses of menu_shapes rely on.
Shape_frame* Start_menu::required_frame(int shape, int frame) {
	Shape_frame* f = menu_shapes != nullptr ? menu_shapes->get_frame(shape, frame) : nullptr;
	if (f == nullptr) {
		std::cerr << "Orvan.flx file is corrupted. Please reinstall Orvan." << std::endl;
		quit(0);
	}
	return f;
}

// Does not replace a layer that is already open. The layout is taken again either way, since
// buffer() now answers with the layer's buffer.
void Start_menu::open_layer() {
	if (!layer) {
		layer.emplace(origin_x, origin_y, scene_centre_x, scene_centre_y, scene_buffer, true, menu_width, menu_height);
	}
	compute_layout();
}

void Start_menu::close_layer() {
	layer.reset();
	compute_layout();
}

void Start_menu::clear_and_show() {
	if (gwin == nullptr) {
		return;
	}
	// An open layer has a buffer of its own, which is blanked as well so that the old page does
	// not show behind the next one.
	if (layer && scene_buffer != nullptr) {
		scene_buffer->fill8(0);
	}
	gwin->clear_screen(true);
}

void Start_menu::apply_menu_palette(bool repaint) {
	if (Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr) {
		pal->apply(repaint);
	}
}

void Start_menu::fade_out(int steps) {
	if (Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr) {
		pal->fade_out(steps);
	}
}

void Start_menu::play_music() {
	Audio* audio = Audio::get_ptr();
	if (audio != nullptr && audio->is_audio_enabled() && audio->is_music_enabled()) {
		audio->play_music_track(music_track, true, 0, "<DATA>/orvan.flx");
	}
}

void Start_menu::stop_music() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
	}
}

// The layer is closed before the throw, so it is gone by the time a caller handles the exception.
void Start_menu::quit(int code) {
	close_layer();
	throw quit_exception(code);
}

void Start_menu::draw_backdrop(Shape_frame* backdrop) {
	Image_buffer8* b = buffer();
	if (backdrop == nullptr || b == nullptr || backdrop->get_data() == nullptr) {
		return;
	}
	const int x = centre_x - backdrop->get_width() / 2;
	const int y = centre_y - backdrop->get_height() / 2;
	if (backdrop->is_rle()) {
		backdrop->draw_rle(b, x, y);
	} else {
		backdrop->draw(b, x, y);
	}
}

void Start_menu::draw_version() {
	Image_buffer8* b = buffer();
	if (font == nullptr || b == nullptr) {
		return;
	}
	// Drawing coordinates start offset_x pixels into the buffer, so its right edge is at width
	// minus offset: 340 for a width of 360 and an offset of 20. The bottom edge works the same
	// way.
	const int w = b->get_width() - b->get_offset_x();
	const int h = b->get_height() - b->get_offset_y();
	font->draw_text(b, engine_version_text, w - font->text_width(engine_version_text), h - font->text_height() - 5);
}

// Stops at the first pack found: the configured one, looked up by the game's config name, then the
// two looked up by game type. The path itself is not used.
bool Start_menu::has_digital_sfx(const ModManager& game) const {
	std::string path;
	return find_configured_sfx_pack(game.get_config_name(), path) || find_sqsfx_pack(game.get_game_type(), path) ||
	       find_jmsfx_pack(game.get_game_type(), path);
}

int Start_menu::turn_page(int answer, int start, int count) const {
	// Index of the first entry on the last page. With 6 to a page, 13 entries give 12 and 12
	// entries give 11 - 5 = 6, so a full last page is not followed by an empty one.
	const int last = count > 0 ? (count - 1) - (count - 1) % page_size : 0;
	// The cases are the page answers in order: first, previous, next and last page. Previous and
	// next are held between 0 and the last page's start.
	switch (answer) {
	case -8:
		return 0;
	case -7:
		return std::max(0, start - page_size);
	case -6:
		return std::min(last, start + page_size);
	default:
		return last;
	}
}

// Builds the page that begins at index start. Needs a game list and the engine archive, and an
// open layer if the positions are to fit it; ids are game indexes, mod_answers plus the index, or
// the negative answers.
std::unique_ptr<Menu_list> Start_menu::create_games_menu(int start) {
	const Shape_frame* plain_icon = required_frame(icon_shape, 0);
	const int iw = plain_icon->get_width();
	Image_buffer8* b = buffer();
	const int W = b != nullptr ? b->get_width() : 0;
	const int H = b != nullptr ? b->get_height() : 0;
	const int ox = b != nullptr ? b->get_offset_x() : 0;
	const int oy = b != nullptr ? b->get_offset_y() : 0;
	const int fh = font != nullptr ? font->text_height() : 0;
	auto menu = std::make_unique<Menu_list>();
	std::vector<ModManager>& list = games->get_game_list();
	const int count = static_cast<int>(list.size());
	int y = 15 - oy;
	for (int i = start; i < count && i < start + page_size; ++i) {
		ModManager& game = list[static_cast<size_t>(i)];
		// Centre of the column, moved right by half the icon's width to leave room for the icon.
		// With W 360, an icon 40 wide and no offset, the columns are at 110 and 290.
		const int x = (i % 2) * W / 2 + (W / 2 + iw) / 2 - ox;
		Shape_frame* icon = menu_shapes->get_frame(icon_shape, has_digital_sfx(game) ? 1 : 0);
		auto entry = std::make_unique<MenuGameEntry>(hot_font, font, game.get_menu_title(), icon, x, y);
		entry->set_id(i);
		const int height = entry->get_height();
		menu->add_entry(std::move(entry));
		if (!game.get_mod_list().empty()) {
			auto mods = std::make_unique<MenuTextEntry>(hot_nav_font, nav_font, message(mods_message), x,
			                                            y + height + 4);
			mods->set_id(mod_answers + i);
			menu->add_entry(std::move(mods));
		}
		// An odd index fills the right column, so the next entry starts a new row. This holds
		// because a page of more than one entry has an even size and so starts at an even index.
		if (i % 2 == 1) {
			y += row_height;
		}
	}
	menu->add_page_controls(hot_nav_font, nav_font, start, page_size, count, centre_x, H - oy - 5 * fh);

	static constexpr int bottom_messages[4] = {settings_message, quotes_message, credits_message, exit_message};
	static constexpr int bottom_ids[4] = {answer_settings, answer_quotes, answer_credits, answer_quit};
	int widths[4];
	int total = 0;
	for (int k = 0; k < 4; ++k) {
		widths[k] = width_of(font, message(bottom_messages[k]));
		total += widths[k];
	}
	// Spare width is shared out as five equal gaps, three between the labels and one at either
	// side. With W 360 and labels 200 wide, the gap is 32 and the row starts at 180 - 296 / 2 =
	// 32. With 84 or less to spare, fixed gaps of 16 are used, 48 in total.
	const int free_width = W - total;
	const bool wide = free_width > 84;
	const int gap = wide ? free_width / 5 : 16;
	int left = centre_x - (total + (wide ? 3 * gap : 48)) / 2;
	for (int k = 0; k < 4; ++k) {
		// Text entries are placed by their centre, hence half the label's width is added to its
		// left edge.
		auto entry = std::make_unique<MenuTextEntry>(hot_font, font, message(bottom_messages[k]),
		                                             left + widths[k] / 2, H - oy - 3 * fh);
		entry->set_id(bottom_ids[k]);
		menu->add_entry(std::move(entry));
		left += widths[k] + gap;
	}
	menu->set_selection(0);
	return menu;
}

// The mods' counterpart of create_games_menu(): the same rows and page controls, but no icons, and
// a single Back entry in place of the bottom labels.
std::unique_ptr<Menu_list> Start_menu::create_mods_menu(ModManager& game, int start) {
	Image_buffer8* b = buffer();
	const int W = b != nullptr ? b->get_width() : 0;
	const int H = b != nullptr ? b->get_height() : 0;
	const int ox = b != nullptr ? b->get_offset_x() : 0;
	const int oy = b != nullptr ? b->get_offset_y() : 0;
	const int fh = font != nullptr ? font->text_height() : 0;
	auto menu = std::make_unique<Menu_list>();
	std::vector<ModInfo>& mods = game.get_mod_list();
	const int count = static_cast<int>(mods.size());
	int y = 15 - oy;
	for (int i = start; i < count && i < start + page_size; ++i) {
		const ModInfo& mod = mods[static_cast<size_t>(i)];
		const int x = (i % 2) * W / 2 + W / 4 - ox;
		auto entry = std::make_unique<MenuGameEntry>(hot_font, font, mod.get_menu_title(), nullptr, x, y);
		entry->set_id(i);
		// A mod that needs a newer engine stays in the list but is disabled, with a note below it
		// that is disabled too and gets no id.
		entry->set_enabled(mod.is_version_ok());
		const int height = entry->get_height();
		menu->add_entry(std::move(entry));
		if (!mod.is_version_ok()) {
			auto note = std::make_unique<MenuGameEntry>(hot_nav_font, nav_font, message(newer_engine_message), nullptr,
			                                            x, y + height + 4);
			note->set_enabled(false);
			menu->add_entry(std::move(note));
		}
		if (i % 2 == 1) {
			y += row_height;
		}
	}
	menu->add_page_controls(hot_nav_font, nav_font, start, page_size, count, centre_x, H - oy - 5 * fh);
	auto back = std::make_unique<MenuTextEntry>(hot_font, font, message(back_message), centre_x, H - oy - 3 * fh);
	back->set_id(answer_settings);
	menu->add_entry(std::move(back));
	menu->set_selection(0);
	// Cancelling gives the same answer as Back, so choose_mod() returns to the games instead of
	// quitting.
	menu->set_cancel_value(answer_settings);
	return menu;
}

// Runs the mod pages until a mod, Back or quit is answered; other answers draw the page again. The
// pointer returned points into the game's own mod list and is valid only as long as that list is
// unchanged.
ModInfo* Start_menu::choose_mod(ModManager& game) {
	clear_and_show();
	if (Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr) {
		pal->load_from_file(File_spec(engine_flex()), palette_entry);
		pal->apply(false);
	}
	// Must come before create_mods_menu(), which reads the buffer's size and the page size.
	open_layer();
	const int count = static_cast<int>(game.get_mod_list().size());
	int start = 0;
	std::unique_ptr<Menu_list> menu = create_mods_menu(game, start);
	Shape_frame* backdrop = required_frame(screens_shape, 1);
	for (;;) {
		draw_backdrop(backdrop);
		draw_version();
		const int answer = menu->run(gwin);
		if (answer == answer_settings) {
			fade_out(15);
			wait_with_input(15, 0, 0, 100);
			clear_and_show();
			close_layer();
			return nullptr;
		}
		if (answer == answer_quit) {
			fade_out(30);
			stop_music();
			quit(0);
		}
		if (answer >= 0 && answer < count) {
			fade_out(30);
			clear_and_show();
			close_layer();
			return &game.get_mod_list()[static_cast<size_t>(answer)];
		}
		if (answer >= answer_first_page && answer <= answer_last_page) {
			start = turn_page(answer, start, count);
			menu = create_mods_menu(game, start);
			clear_and_show();
		}
	}
}

// Gumps need a game's files, so a game object is made just for the time the menu is up. Without a
// usable game it prints a line and returns, and run() carries on.
void Start_menu::show_game_menu() {
	ModManager* game = games != nullptr ? games->get_bg() : nullptr;
	if (game == nullptr && games != nullptr) {
		game = games->get_fov();
	}
	if (game == nullptr && games != nullptr) {
		game = games->get_si();
	}
	if (game == nullptr && games != nullptr) {
		game = games->get_ss();
	}
	if (game == nullptr && games != nullptr && games->get_game_count() > 0) {
		game = &games->get_game_list().front();
	}
	if (game == nullptr) {
		std::cerr << "No games found. Unable to show gumps in Orvan menu." << std::endl;
		return;
	}
	std::unique_ptr<Game> front;
	try {
		front = create_game_object(*game);
	} catch (const orvan_exception& e) {
		// A game whose files cannot be read has no gumps to show; the menu
		// goes on.
		std::cerr << e.what() << std::endl;
	}
	if (front == nullptr) {
		std::cerr << "Unable to show gumps in Orvan menu." << std::endl;
		return;
	}
	// A borrowed pointer for the code that works through current_game. front owns the object, and
	// the pointer is cleared once the menu is done.
	current_game = front.get();
	if (Message_table::message_count() == 0) {
		load_game_fonts();
	}
	Shape_library* library = Shape_library::get_instance();
	if (library != nullptr && library->reload_gump_files()) {
		clear_and_show();
		if (Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr) {
			pal->fade(0, true, 0);
		}
		if (gwin != nullptr) {
			gwin->set_in_start_menu(true);
			gwin->set_start_menu(true);
		}
		Gamemenu_gump::run_menu();
		if (gwin != nullptr) {
			gwin->set_in_start_menu(false);
			gwin->set_start_menu(false);
		}
	} else {
		std::cerr << "Unable to show gumps in Orvan menu." << std::endl;
	}
	front.reset();
	current_game = nullptr;
	clear_and_show();
	if (Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr) {
		// The menu's own palette is loaded again from the engine archive, as the colours may have
		// changed while the game menu was up.
		pal->load_from_file(File_spec(engine_flex()), palette_entry);
		pal->apply(true);
	}
}

// The caller gets a pointer into the game list, or into a game's mod list, and does not own it.
BaseGameInfo* Start_menu::run() {
	load_game_fonts();
	clear_and_show();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal != nullptr) {
		pal->load_from_file(File_spec(engine_flex()), palette_entry);
	}
	take_fonts();
	compute_layout();

	const int count = games != nullptr ? games->get_game_count() : 0;
	if (count == 0) {
		std::cerr << "No game to play: no configured game was found (config/disk/game/...)." << std::endl;
		Image_buffer8* b = buffer();
		if (font != nullptr && b != nullptr) {
			// Message numbers by slot, 10 pixels apart; -1 leaves a slot blank. With centre_y at
			// 100, message 700 is at 60, 704 at 100 and, after two blank slots, 705 at 130.
			const int lines[8] = {700, 701, 702, 703, 704, -1, -1, no_game_last_message};
			static_assert(no_game_first_message == 700);
			for (int k = 0; k < 8; ++k) {
				if (lines[k] >= 0) {
					font->draw_text_centred(b, centre_x, centre_y - 40 + 10 * k, message(lines[k]));
				}
			}
		}
		apply_menu_palette(false);
		if (gwin != nullptr && gwin->get_win() != nullptr) {
			gwin->get_win()->show_all();
		}
		try {
			while (wait_with_input(200, 0, 0, 100) == 0) {
			}
		} catch (const quit_exception&) {
			// Closed, or ended from outside: still a start that found no game.
		}
		// Reached after a key as well as after a quit, so a start without games always ends with
		// code 1.
		throw quit_exception(1);
	}

	// The source is declared before the pointer made from it and therefore outlives it. Both last
	// until run() is left.
	IOrvanDataSource pointer_source(File_spec(engine_flex()), pointer_entry);
	std::unique_ptr<Pointer_cursor> pointer = Pointer_cursor::Pointer_cursor_from_source(gwin, &pointer_source);
	play_music();

	Shape_frame* splash = required_frame(screens_shape, 0);
	{
		// The splash has a layer of its own, limited to this block. It is drawn before the fade
		// in, so the picture is complete when the colours come up.
		Scene_screen splash_layer(origin_x, origin_y, scene_centre_x, scene_centre_y, scene_buffer, true);
		if (Image_buffer8* b = splash_layer.get_buffer()) {
			const int x = scene_centre_x - splash->get_width() / 2;
			const int y = scene_centre_y - splash->get_height() / 2;
			if (splash->is_rle()) {
				splash->draw_rle(b, x, y);
			} else {
				splash->draw(b, x, y);
			}
		}
		if (pal != nullptr) {
			pal->fade_in(30);
		}
		wait_with_input(2000, 0, 0, 100);
	}
	// The splash layer ended with the block above, so its buffer must not be used any more.
	// open_layer() passes the variable on again.
	scene_buffer = nullptr;

	Shape_frame* backdrop = required_frame(screens_shape, 1);
	int start = 0;
	clear_and_show();
	std::unique_ptr<Menu_list> menu;
	BaseGameInfo* choice = nullptr;
	bool rebuild_layer = true;
	while (choice == nullptr) {
		// The layer is opened before the menu is built, so the menu is measured against it. A menu
		// that still exists is kept, and with it the page the user was on.
		if (rebuild_layer || !layer) {
			open_layer();
			if (menu == nullptr) {
				menu = create_games_menu(start);
			}
			rebuild_layer = false;
		}
		draw_backdrop(backdrop);
		draw_version();
		const int answer = menu->run(gwin);
		if (answer == answer_quit) {
			close_layer();
			fade_out(30);
			stop_music();
			quit(0);
		} else if (answer == answer_credits || answer == answer_quotes) {
			fade_out(30);
			Text_scroller scroller(font, File_spec(engine_flex()), answer == answer_credits ? credits_entry : quotes_entry,
			                       menu_shapes->get_shape(pictures_shape), false);
			scroller.run(*gwin);
			clear_and_show();
			// The scroller ends with the palette faded out, so the colours are put back before the
			// menu is drawn again.
			apply_menu_palette(true);
		} else if (answer == answer_settings) {
			close_layer();
			fade_out(30);
			show_game_menu();
			// A quit asked for in the game menu is found here and ends the program with code 0.
			if (quit_state == 1) {
				quit(0);
			}
			play_music();
			// Dropping the menu makes the next pass build a new one from the first page.
			menu.reset();
			start = 0;
			rebuild_layer = true;
		} else if (answer >= answer_first_page && answer <= answer_last_page) {
			start = turn_page(answer, start, count);
			menu = create_games_menu(start);
			clear_and_show();
		} else if (answer >= 0 && answer < count && answer < mod_answers) {
			close_layer();
			fade_out(30);
			choice = &games->get_game_list()[static_cast<size_t>(answer)];
		} else if (answer >= mod_answers && answer < mod_answers + count) {
			close_layer();
			fade_out(15);
			choice = choose_mod(games->get_game_list()[static_cast<size_t>(answer - mod_answers)]);
			clear_and_show();
			apply_menu_palette(false);
			// Back from the mods gives null: choose_mod() has closed the layer, and the loop goes
			// on with the same games page. A chosen mod ends the loop.
			rebuild_layer = choice == nullptr;
		}
	}
	clear_and_show();
	stop_music();
	return choice;
}
