// The title menu of every game, and the end text both endings close with.
#include "app/pointer_cursor.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "friend/friend_play.h"
#include "friend/title_menu_services.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/menulist.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/new_avatar.h"
#include "gamemgr/playscene.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/user_break.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/engine_archive.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "world/game_clock.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>

namespace {
// Runs the title menu as a loop over two pieces of state, the open layer and the menu list. A null
// pointer to either means it must be made again on the next pass, so a choice acts by closing the
// layer, dropping the list, and setting the page and the position to select. The loop ends with a
// world ready to play, with a return to the caller, or with an exception. The end text is
// separate: it turns the game clock into a play time sentence and shows it among up to nine
// centred lines.
Game::Title_menu_player title_menu_player;

// The co-op title picture, loaded once a run.
std::unique_ptr<Shape> friend_title;
// Set before the load is tried, so a missing or unreadable picture is not looked for again when
// the menu is next opened.
bool friend_title_tried = false;

// These are the values the menu's run is matched against, with -1 for leaving without a choice.
// They are not positions in the list: id_friend is 8 but stands third or fourth on the title page.
enum Title_id {
	id_intro = 0,
	id_new_game = 1,
	id_continue = 2,
	id_credits = 3,
	id_quotes = 4,
	id_endgame = 5,
	id_back = 6,
	id_join = 7,
	id_friend = 8,
	id_host = 9,
	id_friend_back = 10,
	id_join_method = 11,
	id_host_back = 12,
	id_password = 13,
	id_host_options = 14,
};

// Which of the menus is up.
enum class Title_page { title, friend_mode, host_options, join_only };

// A message that does not exist becomes an empty string, since a std::string must not be built
// from a null pointer.
std::string title_menu_message(unsigned n) {
	const char* text = Message_table::message_text(n);
	return text != nullptr ? text : "";
}

// Without a mod in play, or with one that cannot be found, the default options stand.
Title_menu_options read_mod_options() {
	Title_menu_options options;
	if (game_list == nullptr || game_mod_name.empty()) {
		return options;
	}
	ModManager* game = game_list->find_game(game_config_name);
	if (game == nullptr) {
		return options;
	}
	const ModInfo* mod = game->find_mod(game_mod_name, false);
	if (mod == nullptr) {
		return options;
	}
	// Each option is copied only when the mod states it, so a mod that is silent on one keeps that
	// default rather than switching it off.
	if (mod->has_skip_splash()) {
		options.skip_splash = mod->get_skip_splash();
	}
	if (mod->has_menu_credits()) {
		options.menu_credits = mod->get_menu_credits();
	}
	if (mod->has_menu_quotes()) {
		options.menu_quotes = mod->get_menu_quotes();
	}
	if (mod->has_menu_endgame()) {
		options.menu_endgame = mod->get_menu_endgame();
	}
	if (mod->has_show_display_string()) {
		options.show_display_string = mod->get_show_display_string();
	}
	return options;
}

// Runs of white space become one space.
std::string one_line(const std::string& text) {
	std::string out;
	// Carries over from one character to the next, so "A\r\n\tB" gives "A B". A run at the start
	// or end also leaves its one space.
	bool in_space = false;
	for (const char c : text) {
		if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
			if (!in_space) {
				out += ' ';
			}
			in_space = true;
		} else {
			out += c;
			in_space = false;
		}
	}
	return out;
}

void title_menu_fade_out(Game_window* gwin, int steps) {
	if (gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->fade_out(steps);
	}
}

void stop_music() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
	}
}

// A font already registered under the name is kept, which makes repeated calls from the menu
// harmless to it.
void ensure_menu_font(const char* name, int entry) {
	if (Font_registry::get_font(name) == nullptr) {
		Font_registry::add_font(name, File_spec(engine_archive_path(), 29), File_spec("<PATCH>/fonts_original.vga"),
		                        entry, 1, 1);
	}
}
} // namespace

// An empty player hands the menu back to the built-in loop, as run_title_menu tests it before the
// call.
void Game::set_title_menu_player(Title_menu_player player) {
	title_menu_player = std::move(player);
}

// The order here is the order on the screen. Quotes and endgame need both the option and the seen
// flag. With the splash skipped and the optional entries off, the result is new game, continue,
// friend, back; the positions after the intro then move up by one.
std::vector<int> title_menu_ids(const Title_menu_options& options, bool quotes_seen, bool endgame_seen) {
	std::vector<int> ids;
	if (!options.skip_splash) {
		ids.push_back(id_intro);
	}
	ids.push_back(id_new_game);
	ids.push_back(id_continue);
	ids.push_back(id_friend);
	if (options.menu_credits) {
		ids.push_back(id_credits);
	}
	if (options.menu_quotes && quotes_seen) {
		ids.push_back(id_quotes);
	}
	if (options.menu_endgame && endgame_seen) {
		ids.push_back(id_endgame);
	}
	ids.push_back(id_back);
	return ids;
}

// Places a text entry below those already added, so the calls must come in screen order, after the
// list is made and menu_offset is set to 0.
void Game::add_menu_text_entry(const std::string& text, int id) {
	if (title_menu_list == nullptr) {
		return;
	}
	std::string upper = text;
	for (char& c : upper) {
		// The cast to unsigned char is needed because toupper is undefined for negative values
		// other than EOF, which a plain char above 127 may be.
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("CREDITS_FONT");
	auto entry = std::make_unique<MenuTextEntry>(Font_registry::get_font("HOT_FONT"), font, upper, centre_x,
	                                             menu_top + menu_offset);
	entry->set_enabled(true);
	entry->set_id(id);
	title_menu_list->add_entry(std::move(entry));
	// The spacing follows CREDITS_FONT: a text height of 10 puts the next entry 13 pixels lower.
	menu_offset += (font != nullptr ? font->text_height() : 0) + 3;
}

// Wipes from menu_top down and leaves the picture above it, so changing pages needs no new layer,
// fade or music start.
void Game::clear_menu_area() {
	Image_window8* win = window_now();
	Image_buffer8* buffer = current_paint_buffer();
	if (win == nullptr || buffer == nullptr) {
		return;
	}
	// With a buffer 200 high and menu_top at 120, 80 rows are filled. The max keeps the height
	// from going negative when the menu starts below the buffer.
	buffer->fill8_rect(0, buffer->get_width(), std::max(0, buffer->get_height() - menu_top), 0, menu_top);
	win->show_all();
}

// The title picture goes first and the co-op picture over it; the other order would paint it out.
// The game's top_menu also starts the title music again.
void Game::open_title_layer(std::unique_ptr<Scene_screen>& layer) {
	layer = std::make_unique<Scene_screen>(topx, topy, centre_x, centre_y, draw_buffer, true);
	top_menu();
	draw_friend_title();
}

void Game::draw_friend_title() {
	if (friend_title == nullptr) {
		return;
	}
	Shape_frame* frame = friend_title->get_frame(0);
	Image_buffer8* buffer = current_paint_buffer();
	if (frame != nullptr && frame->get_data() != nullptr && buffer != nullptr) {
		// The frame is drawn by its origin, not its corner, so xleft and yabove are added back.
		// With centre_x 160, width 100 and xleft 99, x is 209 and the left edge falls at 110, half
		// a width left of the centre.
		const int x = centre_x - frame->get_width() / 2 + frame->get_xleft();
		const int y = topy + 97 + frame->get_yabove();
		if (frame->is_rle()) {
			frame->draw_rle(buffer, x, y);
		} else {
			frame->draw(buffer, x, y);
		}
	}
	if (Image_window8* win = window_now()) {
		win->show_all();
	}
}

// Replaces the list with a new one. When joining is false that list stays empty and the caller has
// to fill it.
void Game::build_title_menu(bool joining, int selection) {
	// Built by run_title_menu's page logic below; kept for the join-only
	// menu, which has one entry in the menu font.
	title_menu_list = std::make_unique<Menu_list>();
	menu_offset = 0;
	if (joining) {
		const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
		auto entry = std::make_unique<MenuTextEntry>(font, font, title_menu_message(5675), centre_x, menu_top);
		entry->set_id(id_join);
		title_menu_list->add_entry(std::move(entry));
		title_menu_list->set_selection(0);
		static_cast<void>(selection);
	}
}

// Gives true once a world is ready to play and false when the player goes back. Quitting from the
// title or join-only page leaves by quit_exception instead, so callers must let that through.
bool Game::run_title_menu(bool no_menu, bool joining) {
	if (title_menu_player) {
		// A refusal by the player function ends here. After acceptance the existing game data is
		// tried first, and init_gamedat(true) is the fallback.
		if (!title_menu_player(no_menu, joining)) {
			return false;
		}
		if (game_window != nullptr && !game_window->init_gamedat(false)) {
			game_window->init_gamedat(true);
		}
		return true;
	}
	// Skips the menu on request, and also while editing a game that has no mainshp.flx, the file
	// the menu's pointer is read from.
	if (no_menu || (game_is_editing && !file_exists("<STATIC>/mainshp.flx"))) {
		// The identity file decides between going on and starting afresh. The name is set before
		// init_gamedat runs with true.
		const bool fresh = !file_exists("<GAMEDAT>/identity");
		if (fresh) {
			set_new_avatar_name("Newbie");
		}
		return game_window != nullptr && game_window->init_gamedat(fresh);
	}
	Game_window* gwin = game_window;
	IOrvanDataSource pointer_source(File_spec("<STATIC>/mainshp.flx"), File_spec("<PATCH>/mainshp.flx"), 19);
	std::unique_ptr<Pointer_cursor> pointer = Pointer_cursor::Pointer_cursor_from_source(gwin, &pointer_source);

	// A null layer later tells the loop that something else has used the screen and the title must
	// be painted again.
	std::unique_ptr<Scene_screen> layer =
	    std::make_unique<Scene_screen>(topx, topy, centre_x, centre_y, draw_buffer, true);
	if (!friend_title_tried && game_type == BLACK_GATE) {
		friend_title_tried = true;
		if (file_exists("<DATA>/friend/title.shp")) {
			try {
				Vga_file file(File_spec("<DATA>/friend/title.shp"));
				if (Shape* s = file.get_shape(0)) {
					// The shape is moved out because the file object that holds it ends with this
					// block, while the picture is kept for later openings of the menu.
					friend_title = std::make_unique<Shape>(std::move(*s));
				}
			} catch (const std::exception& e) {
				std::cerr << "The co-op title picture cannot be read: " << e.what() << std::endl;
			}
		}
	}
	// The co-op picture's top is at topy + 97, so height + 100 leaves a gap of 3 pixels. A picture
	// 40 high covers rows 97 to 136 and the menu starts at 140, counted from topy.
	menu_top = topy + 120;
	if (friend_title != nullptr && friend_title->get_frame(0) != nullptr) {
		menu_top = topy + friend_title->get_frame(0)->get_height() + 100;
	}
	top_menu();
	if (friend_title != nullptr) {
		draw_friend_title();
	}
	const Title_menu_options options = read_mod_options();
	ensure_menu_font("CREDITS_FONT", 18);
	ensure_menu_font("HOT_FONT", 19);

	Title_page page = joining ? Title_page::join_only : Title_page::title;
	// A position in the list, not an id. On the title page 2 is continue when the intro is listed,
	// and the friend entry when it is not.
	int selection = joining ? 0 : 2;
	bool result = false;
	bool done = false;
	auto close_layer = [&layer] { layer.reset(); };
	// Dropping the list makes the next pass rebuild it from the current page, flags and settings.
	// A choice that leaves it in place returns to the same entries and selection.
	auto discard = [this] { title_menu_list.reset(); };
	// Shared ending of the continue, join and host choices, called after init_gamedat has
	// succeeded.
	auto finish_ready = [&] {
		title_menu_fade_out(gwin, 30);
		if (gwin != nullptr) {
			gwin->clear_screen(true);
		}
		result = true;
		done = true;
	};
	// Everything from here on may throw, the quit choice on purpose, and the handler below must
	// drop the list, music and layer before the exception goes on.
	try {
		while (!done) {
			if (layer == nullptr) {
				open_title_layer(layer);
				// The picture is new under the entries that stay.
				if (title_menu_list != nullptr) {
					for (int i = 0; i < title_menu_list->get_count(); ++i) {
						title_menu_list->get_entry(i)->set_dirty();
					}
				}
			}
			if (title_menu_list == nullptr) {
				title_menu_list = std::make_unique<Menu_list>();
				menu_offset = 0;
				switch (page) {
				case Title_page::join_only:
					build_title_menu(true, selection);
					break;
				case Title_page::host_options:
					// This label and the next show the present setting, so the choices that change
					// them must discard the list to have the text made again.
					add_menu_text_entry(title_menu_message(joins_by_lobby() ? 5670 : 5671), id_join_method);
					add_menu_text_entry(title_menu_message(has_friend_password() ? 5672 : 5673), id_password);
					add_menu_text_entry(title_menu_message(5674), id_host);
					add_menu_text_entry(title_menu_message(5669), id_host_back);
					break;
				case Title_page::friend_mode:
					add_menu_text_entry(title_menu_message(5666), id_host_options);
					add_menu_text_entry(title_menu_message(5668), id_join);
					add_menu_text_entry(title_menu_message(5669), id_friend_back);
					break;
				case Title_page::title: {
					// Looked up at every rebuild, so quotes can appear as soon as the credits have
					// been seen, without leaving the menu.
					const bool quotes = file_exists("<SAVEGAME>/quotes.flg");
					const bool endgame = file_exists("<SAVEGAME>/endgame.flg");
					static const std::map<int, int> shape_of = {{id_intro, 4},   {id_new_game, 5}, {id_continue, 8},
					                                            {id_credits, 6}, {id_quotes, 17},  {id_endgame, 18},
					                                            {id_back, 7}};
					for (const int id : title_menu_ids(options, quotes, endgame)) {
						// The friend entry is text and has no number in shape_of, so it must be
						// handled before the at() below, which throws for an unknown id.
						if (id == id_friend) {
							add_menu_text_entry(title_menu_message(hosting_wanted() ? 5665 : 5664), id_friend);
							continue;
						}
						const int shape = shape_of.at(id);
						Vga_file* shapes = get_menu_shapes();
						Shape_frame* normal = shapes != nullptr ? shapes->get_frame(shape, 0) : nullptr;
						Shape_frame* lit = shapes != nullptr ? shapes->get_frame(shape, 1) : nullptr;
						if (normal == nullptr || lit == nullptr) {
							std::cerr << "The title menu's shape " << shape << " lacks a frame" << std::endl;
						}
						auto entry = std::make_unique<MenuEntry>(lit, normal, centre_x, menu_top + menu_offset);
						entry->set_id(id);
						title_menu_list->add_entry(std::move(entry));
						// The lit frame sets the spacing: a ybelow of 12 puts the next entry 15
						// pixels lower.
						menu_offset += (lit != nullptr ? lit->get_ybelow() : 0) + 3;
					}
					break;
				}
				}
				if (title_menu_list->get_count() > 0) {
					// Pages differ in length, so the wanted position is cut to the last entry: 2
					// in a list of two becomes 1. An empty list gets no selection.
					title_menu_list->set_selection(std::min(selection, title_menu_list->get_count() - 1));
				}
			}
			// Drawn on every pass, because a reopened layer has painted over the title. A mod that
			// cannot be found is an error here, whereas read_mod_options falls back to defaults.
			if (game_list != nullptr && game_list->find_game(game_config_name) != nullptr && !game_mod_name.empty()) {
				ModManager* game = game_list->find_game(game_config_name);
				ModInfo* mod = game->find_mod(game_mod_name, false);
				if (mod == nullptr) {
					LNTF_THROW(orvan_exception, "Error: current mod is somehow NULL?");
				}
				const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
				Image_window8* win = window_now();
				if (options.show_display_string && font != nullptr && win != nullptr) {
					const std::string text = one_line(mod->get_menu_title());
					// Sets the text 5 pixels in from the lower right corner: a width of 320 and a
					// text of 60 give x = 255.
					const int x = win->get_game_width() - font->text_width(text.c_str()) - 5;
					const int y = win->get_game_height() - font->text_height() - 5;
					font->draw_text(current_paint_buffer(), text.c_str(), x, y);
				}
			}
			const int choice = title_menu_list->run(gwin);
			// Leaving a sub-page goes up one level, from host options to friend mode to title. On
			// the title and join-only pages -1 reaches the switch and quits.
			if (choice == -1 && page == Title_page::host_options) {
				clear_menu_area();
				discard();
				page = Title_page::friend_mode;
				selection = 0;
				continue;
			}
			if (choice == -1 && page == Title_page::friend_mode) {
				clear_menu_area();
				discard();
				page = Title_page::title;
				selection = 2;
				continue;
			}
			switch (choice) {
			case id_intro:
				title_menu_fade_out(gwin, 30);
				close_layer();
				// A scene that is available takes the place of the built-in intro; the credits,
				// quotes and endgame choices follow the same pattern.
				if (scene_available("intro")) {
					stop_music();
					run_scene_or_report("intro");
				} else if (game_type != DEV_GAME && game_type != DEV_GAME_ALT) {
					play_intro();
				}
				break;
			case id_new_game:
				close_layer();
				// A new game that is not started leaves done unset, and the next pass reopens the
				// layer under the same list.
				if (get_menu_shapes() != nullptr && new_game(*get_menu_shapes())) {
					result = true;
					done = true;
				}
				break;
			case id_continue:
				close_layer();
				if (gwin != nullptr && gwin->init_gamedat(false)) {
					finish_ready();
				} else {
					// The game shows its notice, then the menu is rebuilt with position 1
					// selected.
					refresh_menu();
					discard();
					selection = 1;
				}
				break;
			case id_credits:
				title_menu_fade_out(gwin, 30);
				close_layer();
				if (scene_available("credits")) {
					stop_music();
					// Credits that failed were not seen.
					if (run_scene_or_report("credits")) {
						std::unique_ptr<std::ostream> flag;
						try {
							// Opening the stream is enough, since the menu tests whether the file
							// exists and not what it holds. show_credits writes the same flag for
							// the built-in credits.
							open_ostream(flag, "<SAVEGAME>/quotes.flg");
						} catch (const file_exception& e) {
							std::cerr << "The credits were seen, but " << e.what() << std::endl;
						}
					}
				} else {
					show_credits();
				}
				// Forces a rebuild, which finds the new flag and can add the quotes entry.
				discard();
				break;
			case id_quotes:
				title_menu_fade_out(gwin, 30);
				close_layer();
				if (scene_available("quotes")) {
					stop_music();
					run_scene_or_report("quotes");
				} else {
					show_quotes();
				}
				break;
			case id_endgame:
				title_menu_fade_out(gwin, 30);
				close_layer();
				if (scene_available("endgame")) {
					stop_music();
					run_scene_or_report("endgame");
				} else if (game_type != DEV_GAME && game_type != DEV_GAME_ALT) {
					end_game(true, false);
				}
				break;
			case id_back:
				title_menu_fade_out(gwin, 30);
				if (gwin != nullptr) {
					gwin->clear_screen(true);
				}
				result = false;
				done = true;
				break;
			case id_join:
				// Cleared first, so an earlier wish to host does not carry over into joining.
				set_hosting_wanted(false);
				close_layer();
				if (run_connect_dialog() && join_and_receive_world()) {
					if (gwin != nullptr && gwin->init_gamedat(false)) {
						finish_ready();
					} else {
						refresh_menu();
					}
				} else {
					discard();
					// Returns to the join entry: position 1 of the friend page, or the single
					// entry of the join-only page.
					selection = page == Title_page::join_only ? 0 : 1;
				}
				break;
			case id_friend:
				clear_menu_area();
				discard();
				selection = 0;
				page = Title_page::friend_mode;
				break;
			case id_host:
				// Set before init_gamedat and taken back if that fails, so the title page does not
				// go on showing the hosting label.
				set_hosting_wanted(true);
				close_layer();
				if (gwin != nullptr && gwin->init_gamedat(false)) {
					finish_ready();
				} else {
					set_hosting_wanted(false);
					refresh_menu();
				}
				break;
			case id_friend_back:
				clear_menu_area();
				discard();
				selection = 0;
				page = Title_page::title;
				break;
			case id_join_method:
				set_join_by_lobby(!joins_by_lobby());
				clear_menu_area();
				discard();
				selection = 0;
				break;
			case id_host_back:
				clear_menu_area();
				discard();
				selection = 0;
				page = Title_page::friend_mode;
				break;
			case id_password:
				close_layer();
				run_text_input();
				discard();
				// Position 1 is the password entry, whose label may have changed with the input.
				selection = 1;
				break;
			case id_host_options:
				clear_menu_area();
				discard();
				selection = 0;
				page = Title_page::host_options;
				break;
			case -1:
				title_menu_fade_out(gwin, 30);
				stop_music();
				// Passes through the handler below, which does the cleaning up.
				throw quit_exception(0);
			default:
				break;
			}
		}
	} catch (...) {
		discard();
		stop_music();
		layer.reset();
		throw;
	}
	discard();
	stop_music();
	layer.reset();
	pointer.reset();
	return result;
}

// Nothing is put between number and word, so the words must bring their own space. Zero takes the
// plural, and an index past the list gives the bare number.
std::string plural_count_text(int n, const std::vector<std::string>& words, size_t singular, size_t plural) {
	const size_t index = n == 1 ? singular : plural;
	return std::to_string(n) + (index < words.size() ? words[index] : std::string());
}

// Cuts the message at its bars into twelve pieces and builds the sentence from them. Pieces 5 to
// 10 are singular and plural of months, days and hours, 0 joins the last two amounts, 1 leads
// hours alone, 2 leads whole days or whole months, and 11 is the whole answer below six hours.
std::string play_time_text(const std::string& title_menu_message, int hours) {
	std::vector<std::string> p(12);
	size_t start = 0;
	for (size_t i = 0; i < 12; ++i) {
		const size_t bar = title_menu_message.find('|', start);
		if (bar == std::string::npos) {
			p[i] = start <= title_menu_message.size() ? title_menu_message.substr(start) : std::string();
			// One past the end marks the text as used up, so the remaining pieces come out empty
			// and substr is not called out of range.
			start = title_menu_message.size() + 1;
		} else {
			p[i] = title_menu_message.substr(start, bar - start);
			start = bar + 1;
		}
	}
	const int n = hours - 6;
	if (n < 0) {
		return p[11];
	}
	// A month is 28 days of 24 hours. For hours = 710, n is 704: 1 month with 32 hours left, which
	// is 1 day and 8 hours, joined as month, comma, day, p[0], hours.
	const int months = n / 672;
	const int rest = n % 672;
	const int days = rest / 24;
	const int h = rest % 24;
	auto months_text = [&p](int v) { return plural_count_text(v, p, 5, 6); };
	auto days_text = [&p](int v) { return plural_count_text(v, p, 7, 8); };
	auto hours_text = [&p](int v) { return plural_count_text(v, p, 9, 10); };
	std::string line;
	if (months == 0 && days == 0) {
		line = p[1] + hours_text(h);
	} else if (months == 0) {
		line = (h == 0 ? p[2] : std::string()) + days_text(days) + (h >= 1 ? p[0] + hours_text(h) : std::string());
	} else {
		line = (days == 0 && h == 0 ? p[2] : std::string()) + months_text(months);
		if (days >= 1 && h >= 1) {
			line += ", " + days_text(days) + p[0] + hours_text(h);
		} else if (days >= 1) {
			line += p[0] + days_text(days);
		} else if (h >= 1) {
			line += p[0] + hours_text(h);
		}
	}
	return line + ".";
}

// Input during the opening wait or the display throws UserSkipException, so the caller must catch
// it; the closing fade is then not run.
void Game::show_end_game_text(Screen_palette* palette) {
	int hours = 0;
	if (game_window != nullptr && game_window->get_clock() != nullptr) {
		hours = game_window->get_clock()->get_hour() + 24 * game_window->get_clock()->get_day();
	}
	if (wait_with_input(100, 0, 0, 100) != 0) {
		throw UserSkipException();
	}
	if (game_window != nullptr) {
		game_window->clear_screen(true);
	}
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font> font = Font_registry::get_font("ORVAN_END_FONT");
	if (buffer != nullptr && font != nullptr) {
		buffer->fill8(0);
		const int step = font->text_height() + font->get_ver_lead();
		Image_window8* win = window_now();
		const int height = win != nullptr ? win->get_game_height() : buffer->get_height();
		// Nine lines span eight steps from first top to last. With height 200 and step 12 the
		// first starts at 52 and the ninth at 148.
		const int y0 = (height - 8 * step) / 2;
		std::string fonts = "original";
		if (config != nullptr) {
			config->get_string("config/gameplay/fonts", fonts, "original");
		}
		for (char& c : fonts) {
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		}
		const bool own_fonts = fonts == "disabled";
		const std::shared_ptr<Font> at_font = Font_registry::get_font("ORVAN_AT_FONT");
		const std::vector<int> ids = get_end_text_ids();
		for (size_t i = 0; i < ids.size() && i < 9; ++i) {
			std::string line = title_menu_message(static_cast<unsigned>(ids[i]));
			if (i == 2) {
				// The third message is not shown as it stands: it is the barred pattern that
				// play_time_text fills in.
				line = play_time_text(line, hours);
			}
			int x = centre_x - font->text_width(line.c_str()) / 2;
			const int y = y0 + static_cast<int>(i) * step;
			// The "@" comes from another font and sits 3 pixels higher, so such a line is drawn
			// character by character, with x moved on by the width in the font used.
			if (own_fonts && at_font != nullptr && line.find('@') != std::string::npos) {
				for (const char c : line) {
					const char one[2] = {c, 0};
					if (c == '@') {
						at_font->draw_text(buffer, one, x, y - 3);
						x += at_font->text_width(one);
					} else {
						font->draw_text(buffer, one, x, y);
						x += font->text_width(one);
					}
				}
			} else {
				font->draw_text(buffer, line.c_str(), x, y);
			}
		}
	}
	if (palette != nullptr) {
		palette->fade(50, true, 0);
	}
	// The display is split into 80 short waits, so input is noticed during it and not just at its
	// end.
	for (int i = 0; i < 80; ++i) {
		if (wait_with_input(100, 0, 0, 100) != 0) {
			throw UserSkipException();
		}
	}
	if (palette != nullptr) {
		palette->fade(50, false, 0);
	}
}
