// Character creation: the Avatar's name, skin and sex for a new game.
#include "gamemgr/new_game_screen.h"

#include "app/pointer_cursor.h"
#include "app/quit_request.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/new_avatar.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/sigame.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/vga_file.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

// Boxes are half-open and tested in order, so where two share a pixel the lower field number wins.
// The name box covers rows oy + 120 to oy + 135 and the skin box starts at oy + 135: with ox and
// oy 0, the point (20, 135) gives 0 and (20, 136) gives 1.
int Avatar_creation::field_at(int x, int y, int ox, int oy, int cx) {
	const std::array<std::pair<int, int>, 4> corners = {
	    {{ox + 10, oy + 120}, {ox + 10, oy + 135}, {ox + 10, oy + 180}, {cx + 10, oy + 180}}};
	for (size_t k = 0; k < corners.size(); ++k) {
		const auto [left, top] = corners[k];
		if (x >= left && x < left + 130 && y >= top && y < top + 16) {
			return static_cast<int>(k);
		}
	}
	return -1;
}

// Steps from the current skin and sex. Without a current skin there is nothing to step from, and
// when the lookup finds no other the present choice stays.
void Avatar_creation::next_skin(bool backwards) {
	if (skin == nullptr) {
		return;
	}
	if (const Skin_data* next =
	        Misc_shape_tables::get_next_skin(skin->skin, skin->is_female, si_shapes, true, backwards, true)) {
		skin = next;
	}
}

void Avatar_creation::key_down(unsigned key) {
	repaint = true;
	auto accept = [this] {
		result = true;
		running = false;
	};
	auto cancel = [this] {
		result = false;
		running = false;
	};
	switch (key) {
	case SDLK_BACKSPACE:
		if (selection == name_field && !name.empty()) {
			name.pop_back();
		}
		break;
	case SDLK_TAB:
	case SDLK_DOWN:
		selection = (selection + 1) % 4;
		break;
	case SDLK_UP:
		// Adding 3 modulo 4 is one step back that never goes negative: from the name (0) it lands
		// on cancel (3).
		selection = (selection + 3) % 4;
		break;
	case SDLK_RETURN:
	case SDLK_KP_ENTER:
		// Return on the name or the skin only moves the focus down. It ends the screen on the last
		// two fields alone.
		if (selection == name_field || selection == skin_field) {
			++selection;
		} else if (selection == accept_field) {
			accept();
		} else {
			cancel();
		}
		break;
	case SDLK_ESCAPE:
		cancel();
		break;
	case SDLK_SPACE:
		if (selection == name_field) {
			// With text input on, the text-input event brings the space.
			if (!text_input_on && name.size() < longest_name) {
				name += ' ';
			}
		} else if (selection == skin_field) {
			next_skin(false);
		} else if (selection == accept_field) {
			accept();
		} else {
			cancel();
		}
		break;
	case SDLK_RIGHT:
		if (selection == skin_field) {
			next_skin(false);
		}
		break;
	case SDLK_LEFT:
		if (selection == skin_field) {
			next_skin(true);
		}
		break;
	default:
		repaint = false;
		break;
	}
}

// Takes the first byte of the event's text, and only when it is printable ASCII (32 to 126). A
// null or empty text counts as 0 and adds nothing. The length limit here is the same one the space
// key obeys in key_down.
void Avatar_creation::text_input(const char* text) {
	if (selection != name_field) {
		repaint = false;
		return;
	}
	repaint = true;
	const unsigned char c = text != nullptr ? static_cast<unsigned char>(text[0]) : 0;
	if (c >= 32 && c <= 126 && name.size() < longest_name) {
		name += static_cast<char>(c);
	}
}

// A press only moves the focus; the release acts, and only over the field that has the focus.
// Pressing on accept and letting go elsewhere therefore does nothing. A release on the name field
// has no action.
void Avatar_creation::button(bool pressed, int at_field) {
	if (at_field < 0) {
		return;
	}
	repaint = true;
	if (pressed) {
		selection = at_field;
		return;
	}
	if (at_field != selection || at_field == name_field) {
		return;
	}
	if (at_field == skin_field) {
		next_skin(false);
	} else if (at_field == accept_field) {
		result = true;
		running = false;
	} else {
		result = false;
		running = false;
	}
}

std::string Avatar_creation::shown_name() const {
	std::string shown = selection == name_field ? name + "_" : name;
	// One more than the longest name, so that the cursor still shows after 16 characters.
	return shown.substr(0, longest_name + 1);
}

namespace {
// An archive entry that exists; false when no archive holds it.
bool has_entry(const File_spec& spec, int n) {
	IOrvanDataSource source(spec, static_cast<uint32_t>(n));
	return source.good();
}

// Draws nothing for a missing frame or buffer, so callers can pass lookups straight in. The colour
// table applies to RLE frames only; a flat frame keeps its own colours even when a table is given.
void draw_frame(Image_buffer8* buffer, Shape_frame* frame, int x, int y, const uint8_t* table) {
	if (buffer == nullptr || frame == nullptr || frame->get_data() == nullptr) {
		return;
	}
	if (!frame->is_rle()) {
		frame->draw(buffer, x, y);
	} else if (table != nullptr) {
		frame->draw_rle_remapped(buffer, x, y, table);
	} else {
		frame->draw_rle(buffer, x, y);
	}
}
} // namespace

// Runs the screen for both games until a field or key ends it. Accepting stores the choices and
// prepares the new game's data, and the result is then whether that worked. Cancelling puts the
// menu background back and returns false.
bool Game::run_character_creation(Vga_file& shapes, bool black_gate) {
	// Held by pointer because the accept path must close it before the game data is set up, while
	// the cancel path keeps it open until the function returns.
	auto scene = std::make_unique<Scene_screen>(topx, topy, centre_x, centre_y, draw_buffer, true);
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Screen_palette* pal = game_window != nullptr ? game_window->get_pal() : nullptr;
	Image_window8* win = window_now();
	Pointer_cursor* pointer = Pointer_cursor::current();
	bool si_shapes = true;
	std::array<uint8_t, 256> table{};
	const uint8_t* colours = nullptr;
	Vga_file faces;
	// While the keyboard or a controller drives the pointer, the screen
	// opens without it; its repaints show it by the pointer's own rules.
	const bool keyboard_only = pointer_controller_mode != 0;
	if (black_gate) {
		// In Black Gate the Serpent Isle skins are offered only when one of those games was found
		// and its shapes file exists. For Serpent Isle itself the flag keeps its initial true.
		si_shapes = game_list != nullptr && (game_list->get_si() != nullptr || game_list->get_ss() != nullptr) &&
		            file_exists("<SERPENT_STATIC>/shapes.vga");
		const Game_resource& mrfaces = get_resource("files/mrfacesvga");
		const Game_resource& gameflx = get_resource("files/gameflx");
		try {
			faces.load_sources({File_spec("<STATIC>/faces.vga"), File_spec(mrfaces.str, mrfaces.num),
			                    File_spec("<PATCH>/faces.vga")});
		} catch (const file_exception&) {
			// No portraits: the screen works without them.
		}
		if (pal != nullptr) {
			// Tried in order, and the first source whose entry exists supplies the screen's
			// palette: the patch, then the game's resource archive, then the static file.
			const std::array<std::pair<File_spec, int>, 3> sources = {{{File_spec("<PATCH>/intropal.dat"), 6},
			                                                           {File_spec(gameflx.str), 2},
			                                                           {File_spec("<STATIC>/intropal.dat"), 6}}};
			for (const auto& [spec, n] : sources) {
				if (has_entry(spec, n)) {
					pal->load_from_file(spec, n);
					break;
				}
			}
			// The table is built from the intro palette and the one just loaded into the window.
			// Menu frames, the name and the pointer are drawn through it. With no window palette,
			// colours stays null and frames are drawn unmapped.
			Screen_palette intro;
			intro.load_from_file_or_patch(File_spec("<STATIC>/intropal.dat"), File_spec("<PATCH>/intropal.dat"), 6);
			Screen_palette::build_remap_table(intro, *pal, table.data());
			colours = table.data();
		}
		if (game_window != nullptr) {
			game_window->clear_screen(true);
		}
		if (pal != nullptr) {
			pal->apply(true);
		}
		if (pointer != nullptr && !keyboard_only) {
			pointer->show(colours);
		}
	} else {
		if (pointer != nullptr && !keyboard_only) {
			pointer->show();
		}
		try {
			faces.load_files(File_spec("<STATIC>/faces.vga"), File_spec("<PATCH>/faces.vga"));
		} catch (const file_exception&) {
			// No portraits: the screen works without them.
		}
	}
	const Base_avatar_info& base = Misc_shape_tables::get_base_avatar_info();
	// The starting skin may be null; the drawing, next_skin and the final store all test for it.
	Avatar_creation state(Misc_shape_tables::get_skin_info(base.skin, base.is_female, si_shapes), si_shapes);
	SDL_Window* window = win != nullptr ? win->get_window() : nullptr;
	if (window != nullptr && !SDL_TextInputActive(window)) {
		SDL_StartTextInput(window);
	}
	// Asked of SDL after the attempt to start it, not assumed. If text input did not come on,
	// key_down has to add spaces itself.
	state.text_input_on = window != nullptr && SDL_TextInputActive(window);

	const int ox = topx;
	const int oy = topy;
	// Paints the whole picture anew from the state. The pointer is hidden before anything is drawn
	// and shown last, so that it lies over the finished picture. In each label shape, frame 1 is
	// the focused look and frame 0 the plain one.
	auto repaint = [&] {
		if (pointer != nullptr) {
			pointer->hide();
		}
		if (game_window != nullptr) {
			game_window->clear_screen(false);
		}
		Image_buffer8* buffer = current_paint_buffer();
		const uint8_t* menu_table = black_gate ? colours : nullptr;
		const int sel = state.selection;
		draw_frame(buffer, shapes.get_frame(2, 0), ox, oy, menu_table);
		draw_frame(buffer, shapes.get_frame(12, sel == 0 ? 1 : 0), ox + 10, oy + 120, menu_table);
		Shape_frame* skin_label = shapes.get_frame(black_gate ? 10 : 25, sel == 1 ? 1 : 0);
		draw_frame(buffer, skin_label, ox + 10, oy + 135, menu_table);
		// The sex label follows the skin label, whose width counts as at least 24. A label 40 wide
		// puts it at ox + 76; a missing or narrow one puts it at ox + 60.
		if (black_gate && state.skin != nullptr) {
			const int label = skin_label != nullptr ? skin_label->get_xleft() + skin_label->get_xright() : 24;
			draw_frame(buffer, shapes.get_frame(11, state.skin->is_female ? 1 : 0), ox + 36 + std::max(24, label),
			           oy + 135, menu_table);
		}
		if (state.skin != nullptr) {
			Shape_frame* face = faces.get_frame(state.skin->face_shape, state.skin->face_frame);
			// The portrait gets no colour table, unlike the menu frames around it.
			draw_frame(buffer, face, black_gate ? ox + 290 : ox + 300, black_gate ? oy + 171 : oy + 160, nullptr);
		}
		draw_frame(buffer, shapes.get_frame(8, sel == 2 ? 1 : 0), ox + 10, oy + 180, menu_table);
		draw_frame(buffer, shapes.get_frame(7, sel == 3 ? 1 : 0), centre_x + 10, oy + 180, menu_table);
		if (font != nullptr && buffer != nullptr) {
			font->draw_text(buffer, state.shown_name().c_str(), ox + 60, oy + 120, menu_table);
		}
		if (pointer != nullptr) {
			pointer->show(colours);
		}
		if (win != nullptr) {
			win->fill_guard_band();
			win->show_all();
		}
	};

	try {
		while (state.running) {
			end_wait_on_quit_request();
			if (controller_tick_hook != nullptr) {
				controller_tick_hook();
			}
			// Waits up to 10 ms for an event, looking once a millisecond. Input is handled almost
			// at once, yet an idle screen does not keep the processor busy.
			const uint64_t start = Ticks::now_ms();
			for (;;) {
				SDL_PumpEvents();
				if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST) || Ticks::now_ms() - start >= 10) {
					break;
				}
				Ticks::sleep_ms(1);
			}
			// The motion handler below does not present anything itself, so a moved pointer
			// reaches the window here even when no repaint is due.
			if (state.repaint) {
				repaint();
			} else if (pointer != nullptr && pointer->is_visible() && win != nullptr) {
				win->fill_guard_band();
				win->show_all();
			}
			SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
			// Cleared before the events are read, so a request made by one of them is met on the
			// next pass.
			state.repaint = false;
			SDL_Event event;
			while (SDL_PollEvent(&event)) {
				if (note_quit_event(event)) {
					end_wait_on_quit_request();
				}
				if (renderer != nullptr) {
					// Must come before the mappings below, which start from the converted
					// coordinates.
					SDL_ConvertEventToRenderCoordinates(renderer, &event);
				}
				switch (event.type) {
				case SDL_EVENT_MOUSE_MOTION: {
					int gx = static_cast<int>(event.motion.x);
					int gy = static_cast<int>(event.motion.y);
					if (win != nullptr) {
						win->screen_to_game(gx, gy, false, gx, gy);
					}
					if (pointer != nullptr) {
						pointer->hide();
						pointer->move(gx, gy);
						pointer->show(colours);
					}
					break;
				}
				case SDL_EVENT_MOUSE_BUTTON_DOWN:
				case SDL_EVENT_MOUSE_BUTTON_UP: {
					int px = static_cast<int>(event.button.x);
					int py = static_cast<int>(event.button.y);
					if (win != nullptr) {
						// Clicks are mapped through the scene's own layer when it has one, since
						// field_at works in the coordinates the fields were drawn in.
						if (scene->get_layer() >= 0) {
							win->screen_to_layer(scene->get_layer(), px, py, px, py);
						} else {
							win->screen_to_game(px, py, false, px, py);
						}
					}
					state.button(event.type == SDL_EVENT_MOUSE_BUTTON_DOWN,
					             Avatar_creation::field_at(px, py, ox, oy, centre_x));
					break;
				}
				case SDL_EVENT_TEXT_INPUT:
					state.text_input(event.text.text);
					break;
				case SDL_EVENT_KEY_DOWN:
					state.key_down(event.key.key);
					break;
				default:
					break;
				}
			}
		}
	} catch (...) {
		// Whatever leaves the loop by exception, text input must not stay on for the screens that
		// follow.
		if (window != nullptr && SDL_TextInputActive(window)) {
			SDL_StopTextInput(window);
		}
		throw;
	}
	if (window != nullptr && SDL_TextInputActive(window)) {
		SDL_StopTextInput(window);
	}
	SDL_SetHint("SDL_RETURN_KEY_HIDES_IME", "0");
	if (pointer != nullptr) {
		pointer->hide();
	}
	if (game_window != nullptr) {
		game_window->clear_screen(false);
	}
	bool result = state.result;
	if (result) {
		// The choices are stored before init_gamedat runs. Without a skin entry the skin is stored
		// as -1 and the sex as 0.
		set_new_avatar_skin(state.skin != nullptr ? state.skin->skin : -1);
		set_new_avatar_name(state.name);
		set_new_avatar_sex(state.skin != nullptr && state.skin->is_female ? 1 : 0);
		if (pal != nullptr) {
			pal->fade_out(30);
		}
		// The picture is already faded out, so closing the scene and clearing the window are not
		// seen.
		scene.reset();
		if (game_window != nullptr) {
			game_window->clear_screen(true);
		}
		if (pal != nullptr) {
			pal->fade_in(0);
		}
		// Failing to set up the game data turns an accepted screen into a false result.
		result = game_window != nullptr && game_window->init_gamedat(true);
	} else if (black_gate) {
		// Creation may have shown another palette, so the intro palette is loaded again before the
		// menu background is painted.
		if (pal != nullptr) {
			pal->load_from_file_or_patch(File_spec("<STATIC>/intropal.dat"), File_spec("<PATCH>/intropal.dat"), 6);
		}
		if (const Shape_library* library = Shape_library::get_instance()) {
			library->paint_frame(ox, oy, shapes.get_frame(2, 0), false, nullptr);
		}
		if (pal != nullptr) {
			pal->apply(true);
		}
	} else {
		// This game's branch never loaded a palette, so repainting the background is enough.
		draw_frame(current_paint_buffer(), shapes.get_frame(2, 0), ox, oy, nullptr);
	}
	return result;
}

bool BG_Game::new_game(Vga_file& shapes) {
	return run_character_creation(shapes, true);
}

bool SI_Game::new_game(Vga_file& shapes) {
	return run_character_creation(shapes, false);
}
