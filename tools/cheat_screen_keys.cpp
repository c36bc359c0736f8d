/*
 * Waits for the next key of the cheat screen, whether from the keyboard, a click on a choice, the
 * wheel or a swipe, and can hold the screen until held inputs are released. read_key() polls SDL
 * events for about a tenth of a second and answers one key, or 0; meanwhile it updates
 * held_inputs, the mouse position and the swipe distance, members that carry over to the next
 * call. Keys found on the screen pass through translate_plain() first. wait_for_release() repeats
 * read_key() until held_inputs is empty and lists what is still down when that takes long.
 */
#include "tools/cheat_screen_choice.h"

#include "app/event_handler.h"
#include "app/input_state.h"
#include "app/key_translation.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/screenshots.h"
#include "files/exceptions.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/touchui.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/image_buffer_paintable.h"
#include "shapes/message_table.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// read_key() gives up after this time, so its caller gets to repaint even when no key arrives.
constexpr uint64_t read_wait_ms = 100;
constexpr uint64_t event_wait_ms = 10;
constexpr uint32_t touch_settle_ms = 200;
constexpr uint64_t release_list_delay_ms = 1000;
constexpr int held_title_text = 1284;
constexpr int fingers_text = 1285;
// Also the base for the mouse buttons: button 1 to 3 is added to it, which gives messages 1287 to
// 1289.
constexpr int finger_text = 1286;
constexpr int key_named_text = 1290;
constexpr int key_numbered_text = 1291;
constexpr int release_hint_text = 1339;
constexpr int release_escape_text = 1340;

const char* keys_message(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

// Null while there is no game window; a non-null answer also means that
// Game_window::get_instance() is not null.
Image_window8* image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

// Waits at most one step for an event, in 1 ms sleeps of the engine clock.
void wait_for_event() {
	const uint64_t start = Ticks::now_ms();
	for (;;) {
		SDL_PumpEvents();
		// Only looks at the queue and takes nothing out, so the event is still there for
		// SDL_PollEvent() in read_key().
		if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST)) {
			return;
		}
		if (Ticks::now_ms() - start >= event_wait_ms) {
			return;
		}
		Ticks::sleep_ms(1);
	}
}

// Switches typing off wherever the click fell, but on only when it fell more than 20 pixels inside
// the screen's edges.
void toggle_text_input(int sx, int sy, int w, int h) {
	Image_window8* win = image_window();
	SDL_Window* window = win != nullptr ? win->get_window() : nullptr;
	if (window == nullptr) {
		return;
	}
	if (SDL_TextInputActive(window)) {
		SDL_StopTextInput(window);
	} else if (sx > 20 && sy > 20 && sx < w - 20 && sy < h - 20) {
		start_text_input(window);
	}
}

void stop_text_input() {
	Image_window8* win = image_window();
	SDL_Window* window = win != nullptr ? win->get_window() : nullptr;
	if (window != nullptr && SDL_TextInputActive(window)) {
		SDL_StopTextInput(window);
	}
}

// A key found by the screen (a click, the wheel, a swipe) is taken like a
// real key press without modifiers.
unsigned translate_plain(unsigned key, unsigned* character) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.key = key;
	// No scancode: the lookup could name a keypad key, which would move
	// rather than type.
	event.key.scancode = SDL_SCANCODE_UNKNOWN;
	event.key.down = true;
	int code = 0;
	int chr = 0;
	// When the translation refuses the event, the key goes back unchanged and *character is not
	// written.
	if (!translate_key_event(event, code, chr, true)) {
		return key;
	}
	if (character != nullptr) {
		*character = static_cast<unsigned>(chr);
	}
	return static_cast<unsigned>(code);
}
} // namespace

void CheatScreen::window_to_screen(int x, int y, int* out_x, int* out_y) {
	Image_window8* win = image_window();
	int sx = x;
	int sy = y;
	if (win != nullptr) {
		// A screen with its own layer takes that layer's coordinates, otherwise the game's.
		// Without a window the input values pass through unchanged.
		if (layer != nullptr && layer->layer >= 0) {
			win->screen_to_layer(layer->layer, x, y, sx, sy);
		} else {
			Game_window* gwin = Game_window::get_instance();
			win->screen_to_game(x, y, gwin->get_fastmouse() && win->is_fullscreen(), sx, sy);
		}
	}
	*out_x = sx;
	*out_y = sy;
}

// Answers the first key found, or 0 when the time runs out or a screenshot was taken. Polling
// stops at that key, so later events wait in the queue for the next call. The pointer is hidden on
// every return, which lets the caller repaint the frame without it.
unsigned CheatScreen::read_key(const std::vector<Choice*>& shown, unsigned* character) {
	const uint64_t start = Ticks::now_ms();
	Pointer_cursor* pointer = Pointer_cursor::current();
	if (pointer != nullptr) {
		pointer->hide();
	}
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = image_window();
	while (Ticks::now_ms() - start < read_wait_ms) {
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		wait_for_event();
		const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
		// A swipe that has rested for 200 ms with less than a dead zone left is over. Dropping the
		// remainder keeps it from adding to the next swipe.
		if (touch_time != 0 && now - touch_time > touch_settle_ms && std::fabs(scroll_x) <= scroll_dead_zone &&
		    std::fabs(scroll_y) <= scroll_dead_zone) {
			touch_time = 0;
			scroll_x = 0;
			scroll_y = 0;
		}
		main_loop_state().pointer_changed = false;

		unsigned found = 0;
		bool from_screen = false;
		bool screenshot_keys = false;
		// Distance left from an earlier call is used up before new events are polled, one key for
		// each call.
		if (std::fabs(scroll_x) > scroll_dead_zone || std::fabs(scroll_y) > scroll_dead_zone) {
			// A swipe turns into arrow keys, one dead zone at a time.
			const auto shorten = [this](float along, float other, float& a, float& b) {
				// Takes one dead zone off the longer axis and shrinks the other by the same
				// factor, so the direction stays. With 3 dead zones down and 1.5 across, the
				// factor is 2/3 and leaves 2 and 1; the next call leaves 1 and 0.5, which is no
				// longer enough for a key. The distances come in by value, as a and b are the same
				// members being overwritten.
				const float factor = (std::fabs(along) - scroll_dead_zone) / std::fabs(along);
				a = along * factor;
				b = other * factor;
			};
			if (std::fabs(scroll_y) > std::fabs(scroll_x)) {
				found = scroll_y < 0 ? Cheat_keys::up : Cheat_keys::down;
				shorten(scroll_y, scroll_x, scroll_y, scroll_x);
			} else {
				found = scroll_x < 0 ? Cheat_keys::left : Cheat_keys::right;
				shorten(scroll_x, scroll_y, scroll_x, scroll_y);
			}
			from_screen = true;
		} else {
			SDL_Event event;
			while (found == 0 && SDL_PollEvent(&event)) {
				note_input_event(event);
				switch (event.type) {
				case SDL_EVENT_QUIT: {
					ImageBufferPaintable background;
					Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
					// A refused quit falls through to the break and reading goes on.
					if (gumps == nullptr || gumps->okay_to_quit(&background)) {
						throw quit_exception(0);
					}
					break;
				}
				case SDL_EVENT_KEY_DOWN: {
					// Noted before the translation, so a key that yields no code still counts as
					// held.
					held_inputs.insert(static_cast<int32_t>(event.key.key));
					int code = 0;
					int chr = 0;
					if (translate_key_event(event, code, chr, true) && code != 0) {
						found = static_cast<unsigned>(code);
						if (character != nullptr) {
							*character = static_cast<unsigned>(chr);
						}
						screenshot_keys = (event.key.mod & SDL_KMOD_CTRL) != 0 && (event.key.mod & SDL_KMOD_ALT) != 0;
					}
					break;
				}
				case SDL_EVENT_KEY_UP:
					// Erasing by value drops all copies, so the extra key-down events of a
					// repeating key leave nothing behind.
					held_inputs.erase(static_cast<int32_t>(event.key.key));
					break;
				case SDL_EVENT_MOUSE_MOTION: {
					int gx = static_cast<int>(event.motion.x);
					int gy = static_cast<int>(event.motion.y);
					// The pointer works in game coordinates, while mouse_x and mouse_y below are
					// in those of the cheat screen, which may have its own layer. Hence the two
					// conversions of one position.
					if (win != nullptr) {
						win->screen_to_game(gx, gy, gwin->get_fastmouse() && win->is_fullscreen(), gx, gy);
					}
					if (pointer != nullptr) {
						pointer->move(gx, gy);
					}
					window_to_screen(static_cast<int>(event.motion.x), static_cast<int>(event.motion.y), &mouse_x,
					                 &mouse_y);
					main_loop_state().pointer_changed = true;
					// Motion that SDL derives from a touch must not end touch mode; only a real
					// mouse does.
					if (event.motion.which != SDL_TOUCH_MOUSEID) {
						event_handler_state().touch_in_use = false;
					}
					break;
				}
				case SDL_EVENT_MOUSE_BUTTON_DOWN: {
					int sx = 0;
					int sy = 0;
					window_to_screen(static_cast<int>(event.button.x), static_cast<int>(event.button.y), &sx, &sy);
					mouse_x = sx;
					mouse_y = sy;
					held_inputs.insert(static_cast<int32_t>(event.button.button));
					// Other buttons move the mouse position and count as held, but choose nothing.
					if (event.button.button != SDL_BUTTON_LEFT) {
						break;
					}
					found = key_at_point(shown, sx, sy, 4);
					// A click beside the choices switches text input, and the second click of a
					// double click also counts as Enter.
					if (found == 0) {
						toggle_text_input(sx, sy, width, height);
						if (event.button.clicks >= 2) {
							found = Cheat_keys::enter;
						}
					}
					from_screen = found != 0;
					break;
				}
				case SDL_EVENT_MOUSE_BUTTON_UP:
					held_inputs.erase(static_cast<int32_t>(event.button.button));
					break;
				case SDL_EVENT_MOUSE_WHEEL:
					if (event.wheel.y > 0) {
						found = Cheat_keys::left;
					} else if (event.wheel.y < 0) {
						found = Cheat_keys::right;
					}
					from_screen = found != 0;
					break;
				case SDL_EVENT_FINGER_DOWN:
					held_inputs.insert(-1);
					if (event.tfinger.fingerID != 0 && !event_handler_state().touch_in_use) {
						event_handler_state().touch_in_use = true;
					}
					break;
				case SDL_EVENT_FINGER_UP: {
					// Fingers are all stored as -1, so a lifted one removes a single copy. Erasing
					// by value would forget the fingers still down.
					const auto one = held_inputs.find(-1);
					if (one != held_inputs.end()) {
						held_inputs.erase(one);
					}
					break;
				}
				case SDL_EVENT_FINGER_MOTION:
					// Movement only adds up here; the next pass or call turns it into keys.
					// touch_time restarts with each motion, so the 200 ms count from the last one.
					if (touch_finger_count(event.tfinger.touchID) >= 1) {
						stop_text_input();
						scroll_x += event.tfinger.dx;
						scroll_y += event.tfinger.dy;
						touch_time = static_cast<uint32_t>(Ticks::now_ms());
					}
					break;
				default:
					break;
				}
			}
		}
		if (found != 0) {
			if (from_screen) {
				found = translate_plain(found, character);
			}
			// Ctrl+Alt+S is used up here and reported as no key. The modifiers come from the key
			// event, so an 's' from a clicked choice does not take a screenshot.
			if (found == 's' && screenshot_keys) {
				take_screenshot(true);
				return 0;
			}
			return found;
		}

		// Idle: only what changed reaches the screen.
		const bool cycled = gwin != nullptr && gwin->cycle_palette_colours();
		// The pointer is shown just for the copying to the window below and hidden again
		// afterwards, so the next pass starts without it.
		if (pointer != nullptr) {
			pointer->show();
		}
		if (win != nullptr) {
			if (cycled) {
				win->show_all();
			}
			// The copied area is one pixel larger than the pointer image on each side.
			if ((cycled || main_loop_state().pointer_changed) && pointer != nullptr) {
				win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
				          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
			}
		}
		if (pointer != nullptr) {
			pointer->hide();
		}
	}
	return 0;
}

// Ends when nothing is held or when Escape is read, which also works before the Escape choice
// appears. With quiet set, no list is painted but the waiting is the same.
void CheatScreen::wait_for_release(bool quiet) {
	const uint64_t since = Ticks::now_ms();
	std::unique_ptr<Choice> escape;
	while (!held_inputs.empty()) {
		std::vector<Choice*> own;
		// The Escape choice is created further down, so it can be clicked from the pass after the
		// one that first paints it.
		if (escape) {
			own.push_back(escape.get());
		}
		const unsigned key = read_key(own, nullptr);
		clear_frame();
		if (key == Cheat_keys::escape) {
			// One more read, its key dropped, takes in events that follow the Escape, such as its
			// release.
			read_key({}, nullptr);
			break;
		}
		if (!quiet && Ticks::now_ms() - since > release_list_delay_ms) {
			if (!escape) {
				escape = std::make_unique<Choice>(160, height - 27, Cheat_keys::escape, keys_message(release_escape_text));
			}
			show_held_inputs(since, escape.get());
		}
		if (escape) {
			escape->paint(0, mouse_x, mouse_y);
		}
		present_frame();
	}
}

void CheatScreen::show_held_inputs(uint64_t, Choice*) {
	const char* title = keys_message(held_title_text);
	// Centres the title on 40 columns of 8 pixels: 10 characters start at (40 - 10) * 4 = 120 and
	// leave 120 pixels on the right. The items follow on the same line.
	int x = (40 - static_cast<int>(std::strlen(title))) * 4;
	int y = 36;
	x += draw_text(x, y, title);
	size_t fingers = held_inputs.count(-1);
	bool first = true;
	bool stopped = false;
	int32_t previous = 0;
	bool have_previous = false;
	for (const int32_t held : held_inputs) {
		if (stopped) {
			break;
		}
		// Equal values come one after the other in held_inputs, so comparing with the previous one
		// is enough to list each once.
		if (have_previous && held == previous) {
			continue;
		}
		previous = held;
		have_previous = true;
		std::string item;
		if (held == -1) {
			char text[64];
			if (fingers > 1) {
				std::snprintf(text, sizeof text, "%zu %s", fingers, keys_message(fingers_text));
			} else {
				std::snprintf(text, sizeof text, "%s", keys_message(finger_text));
			}
			item = text;
		} else if (held >= 1 && held <= 3) {
			// A touch can also arrive as a mouse button, so buttons are left out while a finger is
			// down.
			if (fingers != 0) {
				continue;
			}
			item = keys_message(finger_text + held);
		} else {
			const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(held));
			bool plain = name != nullptr && name[0] != 0;
			// A name with bytes outside ASCII is replaced by the key's number. The cast matters
			// where char is signed, as such bytes would then be negative and pass the test. A null
			// name has cleared plain already and is not read.
			for (const char* c = name; plain && *c != 0; ++c) {
				plain = static_cast<unsigned char>(*c) < 0x80;
			}
			char text[96];
			if (plain) {
				std::snprintf(text, sizeof text, "%s%s", keys_message(key_named_text), name);
			} else {
				std::snprintf(text, sizeof text, "%s%i", keys_message(key_numbered_text), static_cast<int>(held));
			}
			item = text;
		}
		if (!first) {
			item = ", " + item;
		}
		// The separator is already part of item, so it counts towards the width.
		const int item_width = 8 * static_cast<int>(item.size());
		if (x + item_width > 312) {
			// Starting at 36 in steps of 9, a height of 200 allows lines down to 171; the next
			// would pass 172, and the remaining items are dropped.
			if (y + 9 > height - 28) {
				stopped = true;
				break;
			}
			y += 9;
			x = 0;
		}
		x += draw_text(x, y, item.c_str());
		first = false;
	}
	const char* hint = keys_message(release_hint_text);
	// Ends at x 160, where the Escape choice starts on the same row, so the two read as one line.
	draw_text(160 - 8 * static_cast<int>(std::strlen(hint)), height - 27, hint);
}
