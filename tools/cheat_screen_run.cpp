/*
 * Runs a modal text screen over the game. run sets up a layer, palette, font and paused timer
 * queue, then menu_loop calls Loop::iterate until the stack of commands is empty. Each pass takes
 * the top command, asks its inputs key by key with a repaint before each read, then activates it,
 * which pops it, restarts it or pushes another. Messages are stack entries too, and a failure or
 * cancel arrives as an exception that give_up turns into popped commands and a message.
 * clear_frame swaps the game's paint buffer out and present_frame puts it back, so drawing belongs
 * between them. Run_guard undoes the setup however run is left.
 */
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>

namespace {
constexpr int screen_width = 360;
constexpr int run_screen_height = 225;
constexpr int screen_group = 9;
// Bits 2 and 9 are set; bit 9 is screen_group, so the layer's own group stays visible.
constexpr uint32_t screen_groups_mask = 0x204;
constexpr int screen_z_order = 0x80000;
constexpr int menu_back_text = 1266;
constexpr int command_back_text = 1307;
constexpr int cancelled_text = 1302;
constexpr int cursor_text = 1265;
constexpr int run_north_text = 1272;
// South of the centre line: the engine's own word, beside the northern one.
constexpr int run_south_text = 1273;

// A null command gives false, so a message whose parent has expired can be asked about without a
// check.
bool is_menu(const CheatScreen::MenuCommand* command) {
	return dynamic_cast<const CheatScreen::Menu*>(command) != nullptr;
}

// The command loop's state for one run.
struct Loop {
	CheatScreen& screen;
	// The back is the running command; the screen ends when nothing is left.
	std::deque<std::shared_ptr<CheatScreen::MenuCommand>> stack;
	// One object reused for every message. Comparing pointers with it is how the loop tells a
	// message from a command.
	std::shared_ptr<CheatScreen::MenuCommand> message;
	std::shared_ptr<CheatScreen::InputHandlers::PressAKey> message_input;
	CheatScreen::Choice escape;
	// The last command run that was not the message. It lets a command that comes back from under
	// a message keep its input position, and being weak it does not keep a finished command alive.
	std::weak_ptr<CheatScreen::MenuCommand> remembered;
	// Rebuilt by each paint_frame and then handed to read_key. The pointers lead into escape and
	// the current input's choices as well, so they hold only for the frame just painted.
	std::vector<CheatScreen::Choice*> shown;
	unsigned last_key = 0;
	unsigned highlighted = 0;
	// Zero in either deadline means that nothing is due to run out.
	uint64_t flash_deadline = 0;
	uint64_t message_deadline = 0;

	explicit Loop(CheatScreen& screen)
	    : screen(screen), message(std::make_shared<CheatScreen::MenuCommand>()),
	      message_input(std::make_shared<CheatScreen::InputHandlers::PressAKey>(true, "")),
	      escape(160, screen.height - 27, 27, "") {
		// With an input of its own, a message goes through the same key loop as a command.
		message->inputs.push_back(message_input);
	}

	// False when the message's time ran out and it was taken away: the
	// frame ends there.
	bool paint_frame(CheatScreen::MenuCommand& cur, CheatScreen::InputHandler& input);
	void show_message(const std::string& text, CheatScreen::MenuCommand* cur);
	void give_up(const std::string& text, bool cancel, CheatScreen::MenuCommand* cur);
	void iterate();
};

bool Loop::paint_frame(CheatScreen::MenuCommand& cur, CheatScreen::InputHandler& input) {
	cur.update();
	shown.clear();
	screen.clear_frame();
	cur.paint();
	cur.collect_commands(shown);
	// A message takes the label from what lies beneath it, so the escape text does not change
	// while it shows.
	const bool over_menu = is_menu(&cur) || (&cur == message.get() && is_menu(message->parent.lock().get()));
	escape.display_text = cheat_text(over_menu ? menu_back_text : command_back_text);
	shown.push_back(&escape);
	const int h = screen.height;
	char prompt[41];
	prompt[0] = 0;
	input.format_prompt(prompt, sizeof prompt);
	const int prompt_width = screen.draw_text(0, h - 9, prompt);
	const int cursor_x = input.paint_input(0, h - 18, last_key);
	const uint64_t now = Ticks::now_ms();
	const uint64_t blink = static_cast<uint64_t>(screen.cursor_blink_time);
	// The cursor is off for the first half of each period and on for the second: with a blink time
	// of 500, it is drawn when now % 1000 is 501 to 999. A blink time of zero or less never draws
	// it.
	if (blink > 0 && now % (2 * blink) > blink) {
		screen.draw_text(cursor_x, h - 18, cheat_text(cursor_text),
		                 input.is_full() ? screen.alert_table : screen.text_table);
	}
	input.layout_choices(prompt_width + 8, h - 18, 2);
	for (CheatScreen::Choice& c : input.choices) {
		shown.push_back(&c);
	}
	if (flash_deadline != 0 && now >= flash_deadline) {
		flash_deadline = 0;
		highlighted = 0;
	}
	if (message_deadline != 0 && now >= message_deadline) {
		message_deadline = 0;
		highlighted = 0;
		// The message leaves the stack here, so the caller must stop using it as the current
		// command; false tells iterate to return before it reads a key.
		if (&cur == message.get() && !stack.empty() && stack.back() == message) {
			stack.pop_back();
			return false;
		}
	}
	// Painted after the deadlines are checked, so an expired highlight is already gone in this
	// frame.
	for (CheatScreen::Choice* c : shown) {
		c->paint(highlighted, screen.mouse_x, screen.mouse_y);
	}
	screen.present_frame();
	return true;
}

void Loop::show_message(const std::string& text, CheatScreen::MenuCommand* cur) {
	if (text.empty() || stack.empty()) {
		return;
	}
	// Taken before the push, or the message would become its own parent.
	message->parent = stack.back();
	message_input->prompt = text;
	stack.push_back(message);
	message_deadline = Ticks::now_ms() + static_cast<uint64_t>(screen.message_time);
	// After the last input the index equals the number of inputs. With two inputs it steps from 2
	// back to 1, and since remembered still names this command, iterate does not reset it to 0
	// once the message is gone.
	if (cur != nullptr && !cur->inputs.empty() && cur->input_index >= cur->inputs.size()) {
		// The activation failed: its last input is asked again.
		cur->input_active = false;
		--cur->input_index;
	}
}

void Loop::give_up(const std::string& text, bool cancel, CheatScreen::MenuCommand* cur) {
	// Without a cancel, a command that has inputs stays on the stack to be asked again. One
	// without inputs has nothing to ask, so it is unwound as well.
	if (cancel || cur == nullptr || cur->inputs.empty()) {
		// Pops at least one entry and stops when a menu is on top. With a menu, a command and its
		// follow-up stacked, both commands go and the menu stays; a cancel in the root menu
		// empties the stack and so ends the screen.
		while (!stack.empty()) {
			// This copy keeps the command alive through on_cancel and the pop.
			const std::shared_ptr<CheatScreen::MenuCommand> last = stack.back();
			last->on_cancel();
			stack.pop_back();
			if (stack.empty() || is_menu(stack.back().get())) {
				break;
			}
		}
	}
	show_message(text, cur);
}

void Loop::iterate() {
	// Needs a stack that is not empty, which menu_loop checks. The shared copy keeps the command
	// valid after it is popped below.
	const std::shared_ptr<CheatScreen::MenuCommand> cur = stack.back();
	// A command that was not the last one run starts from its first input. The message is not
	// recorded, so the command under it still matches afterwards.
	if (cur != remembered.lock()) {
		cur->input_index = 0;
		cur->input_active = false;
		if (cur != message) {
			remembered = cur;
		}
	}
	try {
		while (cur->start_next_input()) {
			CheatScreen::InputHandler& input = *cur->inputs[cur->input_index];
			for (bool complete = false; !complete;) {
				if (!paint_frame(*cur, input)) {
					return;
				}
				const unsigned key = screen.read_key(shown, nullptr);
				// No key: go round and paint again, which keeps the blinking cursor and both
				// deadlines moving.
				if (key == 0) {
					last_key = 0;
					continue;
				}
				flash_deadline = Ticks::now_ms() + static_cast<uint64_t>(screen.key_flash_time);
				if (key == Cheat_keys::escape) {
					// Escape on a message takes away only the message; the command beneath goes on
					// where it was.
					if (cur == message) {
						cur->on_cancel();
						stack.pop_back();
						last_key = highlighted = key;
						return;
					}
					// Leaves both loops and reaches give_up through the handler below. A menu
					// passes an empty text, so it closes without a message.
					throw CheatScreen::MenuCommandException{is_menu(cur.get()) ? "" : cheat_text(cancelled_text),
					                                        true};
				}
				complete = input.handle_key(key);
				last_key = highlighted = key;
			}
			input.finish_input();
			cur->input_done();
		}
		const std::shared_ptr<CheatScreen::MenuCommand> next = cur->activate(last_key);
		// No next command means this one is done, and whatever lies beneath it runs again.
		if (!next) {
			stack.pop_back();
		} else if (next == cur) {
			// A command that returns itself is asked all its inputs again from the first.
			cur->input_index = 0;
			cur->input_active = false;
		} else {
			next->input_index = 0;
			next->input_active = false;
			next->parent = cur;
			stack.push_back(next);
			if (is_menu(next.get())) {
				// The key that opened the menu is not carried over as a highlight among the new
				// menu's choices.
				flash_deadline = 0;
				highlighted = 0;
			}
		}
	} catch (const CheatScreen::MenuCommandException& e) {
		give_up(e.text, e.cancel_command, cur.get());
	} catch (const quit_exception&) {
		// Passed on, not shown as a message: it leaves menu_loop and run, and the guard restores
		// the game's display on the way out.
		throw;
	} catch (const std::exception& e) {
		// A failing command (a file missing or damaged) is reported and the
		// screen goes on over its menu.
		give_up(e.what(), true, cur.get());
	}
}

// What run sets up, undone on every way out.
struct Run_guard {
	CheatScreen& screen;
	Game_window* gwin;
	Image_window8* win;
	// The guard owns the record, while screen.layer only points to it, so restore clears that
	// pointer before the record goes.
	CheatScreen::Layer_record record;
	uint32_t saved_groups = 0;
	// Tells whether saved_groups was read at all, since run can leave before that point.
	bool groups_saved = false;
	bool queue_paused = false;
	// An exception that left a destructor during unwinding would end the program, so failures are
	// swallowed here.
	~Run_guard() {
		try {
			restore();
		} catch (...) {
		}
	}
	void restore() {
		if (groups_saved) {
			win->set_visible_groups(saved_groups);
		}
		// Still swapped when the run was left between clear_frame and present_frame. The game's
		// buffer must be back before the repaint below.
		if (record.swapped) {
			gwin->set_paint_buffer(record.saved_buffer);
			record.swapped = false;
		}
		if (record.layer >= 0) {
			win->set_layer_visible(record.layer, false);
		}
		// The target may be the layer's buffer, so it is pointed back at the window before the
		// layer is removed.
		screen.target = win->get_ib8();
		screen.layer = nullptr;
		if (Pointer_cursor* pointer = Pointer_cursor::current()) {
			pointer->set_speed_cursor();
			pointer->hide();
		}
		gwin->set_all_dirty();
		gwin->paint_dirty();
		if (queue_paused && gwin->get_tqueue() != nullptr) {
			gwin->get_tqueue()->resume(Ticks::now_ms());
		}
		if (gwin->get_clock() != nullptr) {
			gwin->get_clock()->refresh_palette_faded();
		}
		// The layer goes last, once nothing draws to it and the game has been repainted; the -1
		// keeps a second restore from removing it again.
		if (record.layer >= 0) {
			win->remove_layer(record.layer);
			record.layer = -1;
		}
	}
};

// A palette that fails to load is only reported on the error stream, and run carries on with the
// object as it stands.
void load_screen_palette(Screen_palette& palette) {
	try {
		const Game_resource& own = game_resource("palettes/0");
		const Game_resource& patch = game_resource("palettes/patch/0");
		palette.load_from_file_or_patch(File_spec(own.str), File_spec(patch.str), own.num);
	} catch (const std::exception& e) {
		std::cerr << "Cheat screen palette: " << e.what() << std::endl;
	}
}
} // namespace

void CheatScreen::clear_frame() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		if (target != nullptr) {
			target->fill8(0);
		}
		return;
	}
	if (layer != nullptr && layer->layer >= 0) {
		// The last frame was never presented, as when a message ran out. Put the game's buffer
		// back first, or the swap below would save the layer's buffer in its place and lose the
		// game's.
		if (layer->swapped) {
			gwin->set_paint_buffer(layer->saved_buffer);
			layer->swapped = false;
		}
		// Comes before the swap, so it clears the game's own buffer and not the layer's.
		gwin->clear_screen(false);
		layer->saved_buffer = gwin->swap_paint_buffer(target);
		layer->swapped = true;
		// A clip left by earlier drawing would confine the fill to part of the frame.
		target->clear_clip();
		target->fill8(0);
	} else {
		gwin->clear_screen(false);
	}
}

void CheatScreen::present_frame() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	if (layer != nullptr && layer->layer >= 0) {
		if (layer->swapped) {
			gwin->set_paint_buffer(layer->saved_buffer);
			layer->swapped = false;
		}
		// The layer is created hidden and is first shown here, after a frame has been drawn in it.
		win->set_layer_visible(layer->layer, true);
		win->mark_layer_dirty(layer->layer);
	}
	Pointer_cursor* pointer = Pointer_cursor::current();
	if (pointer != nullptr) {
		pointer->show();
	}
	// The pointer is visible only during this call, so it is in the picture shown but hidden again
	// while the next frame is drawn.
	win->show_all();
	if (pointer != nullptr) {
		pointer->hide();
	}
}

// Paints a single frame with a fresh Loop, so there is no highlight, last key or running deadline.
// A command without a current input paints nothing.
void CheatScreen::paint_frame(MenuCommand& command) {
	InputHandler* input = command.current_input();
	if (input != nullptr) {
		Loop(*this).paint_frame(command, *input);
	}
}

void CheatScreen::run() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	// Without a window nothing shows, and without events nothing leaves it.
	if (win == nullptr || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return;
	}
	make_current();
	target = win->get_ib8();
	palette = std::make_unique<Screen_palette>();
	load_screen_palette(*palette);
	build_text_tables();
	font = Font_registry::get_font("SMALL_BLACK_FONT");
	if (!font) {
		text_table[0] = 0;
		auto own = std::make_shared<Font>();
		// Zero means the font loaded; any other result falls back to the menu font.
		if (own->load_from_entry(File_spec("<ULTIMA7_STATIC>/mainshp.flx"), 9, 1, 1) == 0) {
			font = own;
		} else {
			font = Font_registry::get_font("MENU_FONT");
		}
	}
	clock = gwin->get_clock();

	// Built before the layer, the pause and the group change, so each is undone even when a later
	// step throws. Its flags and the layer number tell restore how far the setup got.
	Run_guard guard{*this, gwin, win, {}};
	Layer_record& record = guard.record;
	record.width = screen_width;
	record.height = run_screen_height;
	win->set_group_view(screen_group, screen_width, run_screen_height, 1, win->get_fill_mode(), win->get_fill_scaler(),
	                    false);
	record.layer = win->create_layer("scene", screen_width, run_screen_height, 255, 0, screen_z_order);
	layer = &record;
	// A negative number means that no layer was made; the screen then draws straight into the
	// window at the size of the game area.
	if (record.layer >= 0) {
		win->set_layer_group(record.layer, screen_group);
		win->set_layer_opaque(record.layer, true);
		win->set_layer_visible(record.layer, false);
		target = win->get_layer_buffer(record.layer);
		width = screen_width;
		height = run_screen_height;
	} else {
		target = win->get_ib8();
		width = win->get_game_area_width();
		height = win->get_game_area_height();
	}
	// Integer halves: 360 by 225 gives 180 and 112.
	centre_x = width / 2;
	centre_y = height / 2;
	if (Timer_queue* queue = gwin->get_tqueue()) {
		queue->pause(Ticks::now_ms());
		guard.queue_paused = true;
	}
	palette->apply(true);
	build_key_tables();
	touch_time = 0;
	scroll_x = 0;
	scroll_y = 0;
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->hide();
		if (pointer->get_shape() != 0) {
			pointer->set_shape(0);
		}
	}
	held_inputs.clear();
	// Saved and flagged before the change, so restore can always put the old groups back.
	guard.saved_groups = win->get_visible_groups();
	guard.groups_saved = true;
	win->set_visible_groups(screen_groups_mask);

	menu_loop(RootMenu());
}

void CheatScreen::menu_loop(const std::shared_ptr<MenuCommand>& root) {
	Loop loop(*this);
	loop.stack.push_back(root);
	while (!loop.stack.empty()) {
		loop.iterate();
	}
	wait_for_release(false);
}

int CheatScreen::max_map_number() {
	// INT32_MIN marks a count not yet made; later calls return the cached number.
	if (map_count_cache == INT32_MIN) {
		int last = 0;
		for (int n = 0;;) {
			// Hops from one map found to the next until the result is negative. If 1 and 2 are
			// found, the searches start at 1, 2 and 3, and the answer is 2; with none found it is
			// 0.
			const int found = find_existing_map(n + 1, 10);
			if (found < 0) {
				break;
			}
			last = found;
			n = found;
		}
		map_count_cache = last;
	}
	return map_count_cache;
}

void CheatScreen::print_header() {
	draw_text(0, 0, cheat_text(1267));
	std::string title = game_menu_string;
	// A title of several lines is joined into one, so "A\nB" becomes "A: B".
	for (size_t at = title.find('\n'); at != std::string::npos; at = title.find('\n', at)) {
		title.replace(at, 1, ": ");
	}
	draw_text(0, 18, (std::string(cheat_text(1268)) + "\"" + title + "\"").c_str());
	const Build_stamp stamp = build_stamp();
	draw_text(0, 27, ("Orvan Version " + stamp.version + " Rev: " + stamp.revision.substr(0, 7)).c_str());
	draw_text(0, 36, ("Compiled " + stamp.compiled).c_str());
	char line[160];
	if (clock != nullptr) {
		// The hour is turned into 12-hour form: 0 and 12 both give 12, and 13 gives 1.
		const int hour = clock->get_hour();
		std::snprintf(line, sizeof line, "%s%i:%02i %s  %s%i", cheat_text(1269), (hour + 11) % 12 + 1,
		              clock->get_minute(), cheat_text(hour < 12 ? 601 : 602), cheat_text(1270),
		              static_cast<int>(clock->get_day()));
		draw_text(0, 45, line);
	}
	Game_window* gwin = Game_window::get_instance();
	const ::Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// Without an avatar the header ends after the clock line.
	if (avatar == nullptr) {
		return;
	}
	const Tile_pos t = avatar->get_tile_pos();
	// Ten tiles make one degree, and the division drops the remainder. The side changes at 1124,
	// ten tiles before the zero point, to match: y 1124 gives 1 north and y 1125 gives 0 south.
	// The longitude pairs 933 with 923 in the same way.
	const int latitude = std::abs((t.y - 1134) / 10);
	const int longitude = std::abs((t.x - 933) / 10);
	const int map_number = gwin->get_map() != nullptr ? gwin->get_map()->get_num() : 0;
	std::snprintf(line, sizeof line, "%s%d %s %d %s, %s%d", cheat_text(1271), latitude,
	              cheat_text(t.y > 1124 ? run_south_text : run_north_text), longitude, cheat_text(t.x > 923 ? 1276 : 1275),
	              cheat_text(1274), map_number);
	draw_text(0, 63, line);
	// The same position is written twice, here in hexadecimal and below in decimal.
	std::snprintf(line, sizeof line, "%s(%04x, %04x, %02x)", cheat_text(1277), static_cast<unsigned>(t.x),
	              static_cast<unsigned>(t.y), static_cast<unsigned>(t.z));
	draw_text(0, 72, line);
	std::snprintf(line, sizeof line, "%s(%04i, %04i, %02i)", cheat_text(1278), static_cast<int>(t.x),
	              static_cast<int>(t.y), static_cast<int>(t.z));
	draw_text(0, 81, line);
}
