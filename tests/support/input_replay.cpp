/*
 * Turns replay scripts into SDL events and back, and plays them into a synthetic game.
 * parse_replay makes steps of the text; play_replay starts the game on a manual clock and hands
 * over each step once it is due, between main loop passes and from the engine clock's sleep hook.
 * Marks save the composed frame as a PNG, which expect_replay_golden compares. Replay_recorder
 * turns watched SDL events into steps, and Replay_feed plays steps from the sleep hook alone. That
 * hook is one shared slot: setting it replaces the previous one, and it must be cleared before
 * what it captures is gone.
 */
#include "support/input_replay.h"

#include "support/headless_present.h"

#include "app/input_state.h"
#include "engine_data_paths.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "files/random.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "usecode/ucmachine.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "input/controller_bindings.h"
#include "support/controller_config.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"
#include "tools/cheat.h"
#include "support/temp_dir.h"
#include "app/program_init.h"
#include "app/program_options.h"
#include "app/quit_request.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_render.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {
// A script word and its number. The tables are read both ways, by find_value when parsing and by
// find_name or a mask test when formatting, so one entry serves both directions.
struct Name_value {
	const char* name;
	int value;
};

constexpr Name_value modifier_names[] = {
    {"lshift", SDL_KMOD_LSHIFT}, {"rshift", SDL_KMOD_RSHIFT}, {"lctrl", SDL_KMOD_LCTRL}, {"rctrl", SDL_KMOD_RCTRL},
    {"lalt", SDL_KMOD_LALT},     {"ralt", SDL_KMOD_RALT},     {"lgui", SDL_KMOD_LGUI},   {"rgui", SDL_KMOD_RGUI},
    {"num", SDL_KMOD_NUM},       {"caps", SDL_KMOD_CAPS},
};

// play_pad_step casts these numbers straight to Virtual_pad::Family, so they have to agree with
// that enum.
constexpr Name_value pad_families[] = {
    {"standard", 0}, {"xbox", 1}, {"ps3", 2}, {"ps4", 3}, {"ps5", 4}, {"switch", 5},
};

constexpr Name_value button_names[] = {
    {"left", SDL_BUTTON_LEFT}, {"middle", SDL_BUTTON_MIDDLE}, {"right", SDL_BUTTON_RIGHT},
    {"x1", SDL_BUTTON_X1},     {"x2", SDL_BUTTON_X2},
};

// Leaves value untouched when the name is not in the table, so a caller's default survives a
// failed search.
template <size_t N>
bool find_value(const Name_value (&table)[N], const std::string& name, int& value) {
	for (const Name_value& e : table) {
		if (name == e.name) {
			value = e.value;
			return true;
		}
	}
	return false;
}

template <size_t N>
const char* find_name(const Name_value (&table)[N], int value) {
	for (const Name_value& e : table) {
		if (value == e.value) {
			return e.name;
		}
	}
	return nullptr;
}

// Key names such as "Left Shift" hold spaces, which would split into two words in a script.
// parse_step turns the underscores back.
std::string with_underscores(std::string s) {
	std::replace(s.begin(), s.end(), ' ', '_');
	return s;
}

// Throws, so callers go on as if the word were good without a return of their own. The number is
// the script's line, counted from 1.
[[noreturn]] void bad_line(int number, const std::string& why) {
	throw std::runtime_error("replay line " + std::to_string(number) + ": " + why);
}

// The words of a line; the text step keeps the rest of its line.
std::vector<std::string> words_of(const std::string& line) {
	std::vector<std::string> words;
	std::istringstream in(line);
	for (std::string w; in >> w;) {
		words.push_back(w);
	}
	return words;
}

// The whole word has to be a number: in "12px" the conversion stops at the p, which is not the
// end, and the line is refused.
float number_of(const std::string& word, int line) {
	char* end = nullptr;
	const float v = std::strtof(word.c_str(), &end);
	if (end == word.c_str() || *end != '\0') {
		bad_line(line, "not a number: " + word);
	}
	return v;
}

bool down_or_up(const std::string& word, int line) {
	if (word == "down") {
		return true;
	}
	if (word != "up") {
		bad_line(line, "down or up expected, not " + word);
	}
	return false;
}

// The count includes the time and the kind: a motion line needs 4 words, the time, "motion", x and
// y.
void need(const std::vector<std::string>& w, size_t count, int line) {
	if (w.size() < count) {
		bad_line(line, "too few words");
	}
}

// Reads one line into one of three forms: a named shot, a pad step or an SDL event. The players
// and the formatter test for a shot first, so a step carries one form and leaves the others at
// their defaults. A missing or unknown word ends the parse through bad_line.
Replay_step parse_step(const std::string& line, int number) {
	const std::vector<std::string> w = words_of(line);
	Replay_step step;
	need(w, 2, number);
	char* end = nullptr;
	const unsigned long time = std::strtoul(w[0].c_str(), &end, 10);
	// The step holds its time in 32 bits, so a larger value is refused rather than cut short by
	// the cast below.
	if (end == w[0].c_str() || *end != '\0' || time > UINT32_MAX) {
		bad_line(number, "a time in ms comes first");
	}
	step.time = static_cast<uint32_t>(time);
	SDL_Event& e = step.event;
	const std::string& kind = w[1];
	if (kind == "shot") {
		need(w, 3, number);
		// The name is joined to the shots folder and ".png" later; without separators and dots it
		// stays a single file inside that folder.
		if (w[2].find_first_of("/\\.") != std::string::npos) {
			bad_line(number, "a shot's name is a plain file name");
		}
		step.shot = w[2];
	} else if (kind == "key") {
		need(w, 4, number);
		// A held key's repeats come as presses marked repeated.
		const bool repeat = w[2] == "repeat";
		const bool down = repeat || down_or_up(w[2], number);
		std::string name = w[3];
		std::replace(name.begin(), name.end(), '_', ' ');
		const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
		if (code == SDL_SCANCODE_UNKNOWN) {
			bad_line(number, "no such key: " + w[3]);
		}
		int mod = 0;
		for (size_t i = 4; i < w.size(); i++) {
			int m = 0;
			if (!find_value(modifier_names, w[i], m)) {
				bad_line(number, "no such modifier: " + w[i]);
			}
			// Modifiers add up: "lshift lctrl" sets both bits. The words after the key name are
			// all read as modifiers, so an unknown one is an error.
			mod |= m;
		}
		e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
		e.key.scancode = code;
		e.key.mod = static_cast<SDL_Keymod>(mod);
		// The keycode depends on the modifiers as well as on the scancode, so mod has to be set
		// before this line.
		e.key.key = SDL_GetKeyFromScancode(code, e.key.mod, false);
		e.key.down = down;
		e.key.repeat = repeat;
	} else if (kind == "text") {
		// The text is cut from the raw line, since the split words have lost its spacing. The time
		// before it is a checked number, so the first "text" found is the step's kind. One
		// separating space is removed: two spaces before "hi" leave " hi".
		const size_t at = line.find("text");
		std::string text = line.substr(at + 4);
		if (!text.empty() && text[0] == ' ') {
			text.erase(0, 1);
		}
		if (text.empty() || text.size() > 255) {
			bad_line(number, "a text of 1 to 255 bytes");
		}
		e.type = SDL_EVENT_TEXT_INPUT;
		// Kept in the step and not as a pointer in the event, because steps are moved about before
		// they are played. The players set the event's pointer just before the push.
		step.text = text;
	} else if (kind == "motion") {
		need(w, 4, number);
		e.type = SDL_EVENT_MOUSE_MOTION;
		e.motion.x = number_of(w[2], number);
		e.motion.y = number_of(w[3], number);
	} else if (kind == "button") {
		need(w, 6, number);
		const bool down = down_or_up(w[2], number);
		int button = 0;
		if (!find_value(button_names, w[3], button)) {
			bad_line(number, "no such button: " + w[3]);
		}
		e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.button = static_cast<Uint8>(button);
		e.button.down = down;
		e.button.x = number_of(w[4], number);
		e.button.y = number_of(w[5], number);
		const float clicks = w.size() > 6 ? number_of(w[6], number) : 1;
		// The clamp keeps the cast to 8 bits in range: 0 becomes 1 and 300 becomes 255. Without a
		// seventh word it is a single click.
		e.button.clicks = static_cast<Uint8>(std::clamp(clicks, 1.0f, 255.0f));
	} else if (kind == "wheel") {
		need(w, 4, number);
		e.type = SDL_EVENT_MOUSE_WHEEL;
		e.wheel.x = number_of(w[2], number);
		e.wheel.y = number_of(w[3], number);
	} else if (kind == "finger") {
		need(w, 6, number);
		if (w[2] == "down") {
			e.type = SDL_EVENT_FINGER_DOWN;
		} else if (w[2] == "up") {
			e.type = SDL_EVENT_FINGER_UP;
		} else if (w[2] == "motion") {
			e.type = SDL_EVENT_FINGER_MOTION;
		} else {
			bad_line(number, "down, up or motion expected, not " + w[2]);
		}
		e.tfinger.fingerID = static_cast<SDL_FingerID>(number_of(w[3], number));
		// SDL gives finger positions as fractions of the window, not as pixels, hence the limits 0
		// and 1.
		e.tfinger.x = std::clamp(number_of(w[4], number), 0.0f, 1.0f);
		e.tfinger.y = std::clamp(number_of(w[5], number), 0.0f, 1.0f);
	} else if (kind == "axis") {
		need(w, 4, number);
		const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(w[2].c_str());
		if (axis == SDL_GAMEPAD_AXIS_INVALID) {
			bad_line(number, "no such gamepad axis: " + w[2]);
		}
		// This kind puts a bare axis event into the queue and needs no pad. A "pad axis" line
		// moves the virtual pad instead, which has to be attached first.
		e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
		e.gaxis.axis = static_cast<Uint8>(axis);
		e.gaxis.value = static_cast<Sint16>(std::clamp(number_of(w[3], number), -32768.0f, 32767.0f));
	} else if (kind == "pad") {
		need(w, 3, number);
		// Pad lines fill step.pad alone. play_replay sees its kind and passes the step to
		// play_pad_step instead of pushing an event.
		Pad_step& pad = step.pad;
		if (w[2] == "attach") {
			pad.kind = Pad_step::attach;
			if (w.size() > 3 && !find_value(pad_families, w[3], pad.family)) {
				bad_line(number, "no such pad family: " + w[3]);
			}
		} else if (w[2] == "detach") {
			pad.kind = Pad_step::detach;
		} else if (w[2] == "button") {
			need(w, 5, number);
			pad.kind = Pad_step::button;
			// Stays -1 unless a name matches a button below controller_button_count; a name in the
			// table with a higher number counts as unknown.
			pad.number = -1;
			for (const Controller_button_name& b : controller_button_names) {
				if (w[3] == b.name && b.button < controller_button_count) {
					pad.number = b.button;
				}
			}
			if (pad.number < 0) {
				bad_line(number, "no such pad button: " + w[3]);
			}
			pad.value = down_or_up(w[4], number) ? 1 : 0;
		} else if (w[2] == "axis") {
			need(w, 5, number);
			pad.kind = Pad_step::axis;
			pad.number = SDL_GetGamepadAxisFromString(w[3].c_str());
			if (pad.number == SDL_GAMEPAD_AXIS_INVALID) {
				bad_line(number, "no such gamepad axis: " + w[3]);
			}
			pad.value = static_cast<int>(std::clamp(number_of(w[4], number), -32768.0f, 32767.0f));
		} else {
			bad_line(number, "attach, button, axis or detach expected, not " + w[2]);
		}
	} else if (kind == "focus") {
		need(w, 3, number);
		if (w[2] == "lost") {
			e.type = SDL_EVENT_WINDOW_FOCUS_LOST;
		} else if (w[2] == "gained") {
			e.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
		} else {
			bad_line(number, "lost or gained expected, not " + w[2]);
		}
	} else if (kind == "quit") {
		e.type = SDL_EVENT_QUIT;
	} else if (kind == "close") {
		e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
	} else {
		bad_line(number, "no such step: " + kind);
	}
	return step;
}

// Six significant digits without trailing zeros: 160 gives "160" and 160.5 gives "160.5". A large
// value such as 1234567 becomes "1.23457e+06", which number_of still reads.
std::string number_text(float v) {
	char buf[32];
	std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
	return buf;
}

// Stands in for the window's id, which SDL gives pushed events of its own.
void address_to_game_window(SDL_Event& e) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	// The window is looked up at the moment of the push, because steps are parsed before the game
	// has one. Without a window the id is 0. Finger, gamepad and quit events pass through the
	// switch unchanged.
	const SDL_WindowID id = win != nullptr && win->get_window() != nullptr ? SDL_GetWindowID(win->get_window()) : 0;
	switch (e.type) {
	case SDL_EVENT_KEY_DOWN:
	case SDL_EVENT_KEY_UP:
		e.key.windowID = id;
		break;
	case SDL_EVENT_MOUSE_MOTION:
		e.motion.windowID = id;
		break;
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_BUTTON_UP:
		e.button.windowID = id;
		break;
	case SDL_EVENT_MOUSE_WHEEL:
		e.wheel.windowID = id;
		break;
	case SDL_EVENT_TEXT_INPUT:
		e.text.windowID = id;
		break;
	case SDL_EVENT_WINDOW_FOCUS_LOST:
	case SDL_EVENT_WINDOW_FOCUS_GAINED:
	case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
		e.window.windowID = id;
		break;
	default:
		break;
	}
}
} // namespace

// Makes steps of a whole script. Blank lines and lines starting with # are skipped but still
// counted, so error messages name the line as an editor shows it.
std::vector<Replay_step> parse_replay(const std::string& text) {
	std::vector<Replay_step> steps;
	std::istringstream in(text);
	int number = 0;
	for (std::string line; std::getline(in, line);) {
		++number;
		// A script with CRLF line ends leaves the \r here; it would otherwise become part of a
		// typed text.
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		const size_t first = line.find_first_not_of(" \t");
		if (first == std::string::npos || line[first] == '#') {
			continue;
		}
		Replay_step step = parse_step(line.substr(first), number);
		// The players stop at the first step that is not due yet, so the times must not fall.
		// Equal times are allowed: 100, 100, 250 is accepted, 100, 90 is not.
		if (!steps.empty() && step.time < steps.back().time) {
			bad_line(number, "the time falls back");
		}
		steps.push_back(std::move(step));
	}
	return steps;
}

// The reverse of parse_step. An empty result means the step has no script form, such as a key
// without a name; format_replay leaves such steps out and the recorder uses the same answer to
// decide what to keep.
std::string format_replay_step(const Replay_step& step) {
	std::string out = std::to_string(step.time) + " ";
	if (!step.shot.empty()) {
		return out + "shot " + step.shot;
	}
	switch (step.pad.kind) {
	case Pad_step::attach: {
		const char* family = find_name(pad_families, step.pad.family);
		return out + "pad attach " + (family != nullptr ? family : "standard");
	}
	case Pad_step::detach:
		return out + "pad detach";
	case Pad_step::button: {
		const char* name = controller_button_name(step.pad.number);
		return name != nullptr ? out + "pad button " + name + (step.pad.value != 0 ? " down" : " up") : "";
	}
	case Pad_step::axis: {
		const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(step.pad.number));
		return name != nullptr ? out + "pad axis " + name + " " + std::to_string(step.pad.value) : "";
	}
	default:
		break;
	}
	const SDL_Event& e = step.event;
	switch (e.type) {
	case SDL_EVENT_KEY_DOWN:
	case SDL_EVENT_KEY_UP: {
		const char* name = SDL_GetScancodeName(e.key.scancode);
		if (name == nullptr || *name == '\0') {
			return "";
		}
		// A release is tested first, so the repeat mark matters for presses alone.
		const char* how = e.type == SDL_EVENT_KEY_UP ? "up " : e.key.repeat ? "repeat " : "down ";
		out += std::string("key ") + how + with_underscores(name);
		for (const Name_value& m : modifier_names) {
			// Writes one word per known bit, in the table's order; modifier bits without an entry
			// do not reach the script.
			if ((e.key.mod & m.value) != 0) {
				out += std::string(" ") + m.name;
			}
		}
		return out;
	}
	case SDL_EVENT_TEXT_INPUT:
		// A stored text wins over the event's pointer, which is null in recorded steps. The
		// pointer is read for an event the recorder is still looking at, before it has copied the
		// text.
		if (!step.text.empty()) {
			return out + "text " + step.text;
		}
		return e.text.text != nullptr && *e.text.text != '\0' ? out + "text " + e.text.text : "";
	case SDL_EVENT_MOUSE_MOTION:
		return out + "motion " + number_text(e.motion.x) + " " + number_text(e.motion.y);
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_BUTTON_UP: {
		const char* name = find_name(button_names, e.button.button);
		if (name == nullptr) {
			return "";
		}
		return out + "button " + (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? "down " : "up ") + name + " " +
		       number_text(e.button.x) + " " + number_text(e.button.y) + " " + std::to_string(e.button.clicks);
	}
	case SDL_EVENT_MOUSE_WHEEL:
		return out + "wheel " + number_text(e.wheel.x) + " " + number_text(e.wheel.y);
	case SDL_EVENT_FINGER_DOWN:
	case SDL_EVENT_FINGER_UP:
	case SDL_EVENT_FINGER_MOTION:
		return out + "finger " +
		       (e.type == SDL_EVENT_FINGER_DOWN ? "down " : e.type == SDL_EVENT_FINGER_UP ? "up " : "motion ") +
		       std::to_string(e.tfinger.fingerID) + " " + number_text(e.tfinger.x) + " " + number_text(e.tfinger.y);
	case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
		const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(e.gaxis.axis));
		return name != nullptr ? out + "axis " + name + " " + std::to_string(e.gaxis.value) : "";
	}
	case SDL_EVENT_WINDOW_FOCUS_LOST:
		return out + "focus lost";
	case SDL_EVENT_WINDOW_FOCUS_GAINED:
		return out + "focus gained";
	case SDL_EVENT_QUIT:
		return out + "quit";
	case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
		return out + "close";
	default:
		return "";
	}
}

std::string format_replay(const std::vector<Replay_step>& steps) {
	std::string out;
	for (const Replay_step& s : steps) {
		const std::string line = format_replay_step(s);
		if (!line.empty()) {
			out += line + "\n";
		}
	}
	return out;
}

Replay_game::Replay_game() = default;
Replay_game::Replay_game(Replay_game&&) noexcept = default;
Replay_game& Replay_game::operator=(Replay_game&& other) noexcept {
	// The pointer's layer goes with the window it lies on: the old pointer
	// before the old game.
	pointer.reset();
	// The assignment destroys the old game here, while the folder it may run from is still held;
	// the next line replaces that folder.
	game = std::move(other.game);
	folder = std::move(other.folder);
	pointer = std::move(other.pointer);
	return *this;
}
Replay_game::~Replay_game() {
	// The pointer's layer goes with the window it lies on.
	pointer.reset();
	game.reset();
}

std::vector<uint8_t> distinct_palette_bytes() {
	std::vector<uint8_t> rgb(768);
	for (int i = 0; i < 256; ++i) {
		rgb[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(i % 64);
		rgb[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((i * 7) % 64);
		rgb[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>((i * 13) % 64);
	}
	return rgb;
}

void show_distinct_colours(Game_window& gwin) {
	const std::vector<uint8_t> rgb = distinct_palette_bytes();
	for (int i = 0; i < 256; ++i) {
		const size_t at = 3 * static_cast<size_t>(i);
		gwin.get_pal()->set_colour(i, rgb[at], rgb[at + 1], rgb[at + 2]);
	}
	gwin.get_pal()->apply(false);
}

namespace {
// What both starts do once the game is set up: the pointer, and a palette
// of distinct colours (the synthetic games' palettes give the world's
// shapes one grey).
void finish_replay_start(Replay_game& r, Game_window& gwin) {
	present_without_refresh_waits(gwin);
	show_distinct_colours(gwin);
	r.pointer = std::make_unique<Pointer_cursor>(&gwin);
	if (r.pointer->get_shape() != 0) {
		r.pointer->set_shape(0);
	}
	gwin.set_all_dirty();
}
} // namespace

// Builds the game directly, without init_program and without a folder of its own. Party and growth
// changes are made before start, so the game starts with them in place.
Replay_game start_replay_game(const Replay_options& options) {
	Replay_game r;
	r.game = std::make_unique<Synthetic_game>(options.game, options.width, options.height);
	if (options.party_follows) {
		r.game->make_party_follow();
	}
	if (options.grow) {
		options.grow(*r.game);
	}
	present_without_refresh_waits(r.game->window());
	r.game->start();
	finish_replay_start(r, r.game->window());
	return r;
}

// Two modifier sets of 12 function keys give 24 lines, from SHIFT-F1 to ALT-SHIFT-F12, each with
// its own help text.
std::string two_page_help_patch_keys() {
	std::string keys;
	for (const char* mods : {"SHIFT-", "ALT-SHIFT-"}) {
		for (int f = 1; f <= 12; ++f) {
			keys += std::string(mods) + "F" + std::to_string(f) + " SCREENSHOT # A screenshot, help line\n";
		}
	}
	return keys;
}

// Loads the engine's English texts numbered first to last, both included, into the message table.
void set_engine_messages(int first, int last) {
	std::istringstream in(read_text(std::filesystem::path(Engine_data::source_root) / "data/messages/en.txt"));
	for (std::string line; std::getline(in, line);) {
		// The first colon ends the number and later ones belong to the text: "1030:Note: x" sets
		// message 6 to "Note: x".
		const size_t colon = line.find(':');
		if (line.empty() || line[0] == '#' || colon == std::string::npos) {
			continue;
		}
		// The file numbers its lines from the game's own 1024 texts on.
		const int number = std::atoi(line.substr(0, colon).c_str()) - 1024;
		if (number >= first && number <= last) {
			Message_table::set_message(static_cast<uint32_t>(number), line.substr(colon + 1));
		}
	}
}

// Writes the synthetic game to a temporary folder and starts it through init_program, as the
// program itself starts. Configuration, path aliases and hooks have to stand before that call,
// since init works from them. The returned object holds the folder, so the files last as long as
// the game does. Throws if no game with an Avatar comes out.
Replay_game start_replay_game_through_init(const Replay_options& options) {
	namespace fs = std::filesystem;
	Replay_game r;
	r.folder = std::make_unique<Temp_dir>();
	const fs::path dir = r.folder->path() / "game";
	write_synthetic_game_folder(options.game, dir, {}, {}, [&options](Synthetic_game& game) {
		if (options.party_follows) {
			game.make_party_follow();
		}
		if (options.grow) {
			options.grow(game);
		}
		// Patch files are written inside this callback, together with the rest of the game's
		// folder.
		for (const auto& [name, text] : options.patch_files) {
			game.world().folders().write_patch(name, text);
		}
	});
	// As the program reads it: the configuration, the folders of the start-up
	// driver, the window of the options' game area at scale 2.
	const std::string config_folder = (r.folder->path() / "config").string();
	fs::create_directories(config_folder);
	Path_aliases::set_alias("<CONFIG>", config_folder);
	config = new Config_store("config");
	if (options.earlier_config.empty()) {
		// A fresh configuration: the display is twice the game area, so 320 by 200 gives a window
		// of 640 by 400 at scale 2.
		config->read_file((dir / "orvan.cfg").string());
		config->set_int("config/video/game/width", options.width, false);
		config->set_int("config/video/game/height", options.height, false);
		config->set_int("config/video/display/width", 2 * options.width, false);
		config->set_int("config/video/display/height", 2 * options.height, false);
		config->set_int("config/video/scale", 2, false);
		config->set_string("config/video/scale_method", "point", false);
		config->set_string("config/video/fill_mode", "fit", false);
		config->set_string("config/video/fullscreen", "no", false);
		config->set_string("config/video/disable_fades", "yes", false);
	} else {
		// The earlier run's folders are gone: this game's are put in their place.
		Config_store written;
		written.read_file((dir / "orvan.cfg").string());
		// The folder entries have to be read before the copy below, which overwrites the same
		// orvan.cfg with the earlier run's. They are then set again on top of it.
		std::vector<std::pair<std::string, std::string>> folders;
		written.get_subkey_values("config/disk", folders);
		fs::copy_file(options.earlier_config, dir / "orvan.cfg", fs::copy_options::overwrite_existing);
		if (!config->read_file((dir / "orvan.cfg").string())) {
			throw std::runtime_error("cannot read the earlier run's " + options.earlier_config);
		}
		for (const auto& [key, value] : folders) {
			// An empty entry is passed over, which leaves the earlier run's value for that key
			// standing.
			if (!value.empty()) {
				config->set_string_for_key("config/disk/" + key, value, false);
			}
		}
	}
	// The frames are presented as the program presents them, without the
	// wait for the display's refresh: on the headless driver SDL would
	// sleep out a refresh of real time at every frame.
	config->set_int("config/video/vsync", 0, false);
	// The replays play a game already begun: the games' opening flags are
	// set, Black Gate's as a skipped opening sets it.
	config->set_string("config/gameplay/skip_intro", "yes", false);
	// Applied after the values above, so a test's settings can override them, vsync and skip_intro
	// included.
	for (const auto& [key, value] : options.settings) {
		config->set_string(key.c_str(), value.c_str(), false);
	}
	std::string data;
	config->get_string("config/disk/data_path", data, "data");
	Path_aliases::set_alias("<DATA>", data);
	Path_aliases::set_alias("<STATIC>", "static");
	Path_aliases::set_alias("<GAMEDAT>", "gamedat");
	Path_aliases::set_alias("<PATCH>", "patch");
	Path_aliases::set_alias("<SAVEGAME>", ".");
	Path_aliases::set_alias("<MODS>", "mods");
	// Called with the game's folder once configuration and aliases are ready: the last chance to
	// change files before init reads them.
	if (options.before_init) {
		options.before_init(dir);
	}
	std::optional<Replay_feed> menu_feed;
	if (options.menu_steps.empty()) {
		// Without menu steps the game is named up front; with them the choice is left to the steps
		// the feed plays.
		option_game = synthetic_game_numbers(options.game).key;
	} else {
		menu_feed.emplace(parse_replay(options.menu_steps), options.menu_shots_dir);
	}
	// The feed's own hook, with the menu's first wait told first.
	bool menu_waited = false;
	if (menu_feed) {
		const uint64_t feed_start = Ticks::now_ms();
		// Replaces the hook the feed's constructor has just set. It refers to locals of this
		// function, so it must be gone before the return; resetting the feed below clears it.
		Ticks::set_sleep_hook([&, feed_start](uint64_t now) {
			if (!menu_waited && options.menu_shown) {
				// Marked before the call, so a wait inside menu_shown does not call it a second
				// time.
				menu_waited = true;
				options.menu_shown();
			}
			menu_feed->play_due(now - feed_start);
		});
	}
	option_skip_intro = true;
	cheat.load_settings();
	// The replays begin in the world: the title menu starts the game at once,
	// unless the menu steps play it.
	if (!options.title_menu) {
		Game::set_title_menu_player([](bool, bool) { return true; });
	}
	init_program();
	Game::set_title_menu_player(nullptr);
	// The feed's destructor clears the sleep hook. Menu steps that were not due by now are dropped
	// with it.
	menu_feed.reset();
	cheat.init();
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
		throw std::runtime_error("Init set up no game with an Avatar");
	}
	// Serpent Isle's opening flag, which no setting sets.
	if (game_type == SERPENT_ISLE && gwin->get_usecode() != nullptr) {
		std::vector<uint8_t>& flags = gwin->get_usecode()->global_flags();
		constexpr size_t si_opening_flag = 3;
		// A flag list that is too short is grown first: with 2 entries it becomes 4, the new ones
		// 0, so that index 3 exists.
		if (flags.size() <= si_opening_flag) {
			flags.resize(si_opening_flag + 1, 0);
		}
		flags[si_opening_flag] = 1;
	}
	finish_replay_start(r, *gwin);
	return r;
}

namespace {
// A pad line on the replay's one virtual pad; false (with a line) for a pad
// that is not there to act on, or one plugged in twice.
bool play_pad_step(const Replay_step& step, std::unique_ptr<Virtual_pad>& pad) {
	const Pad_step& p = step.pad;
	// Both sides equal means refusal: attach while a pad is there (true, true), or another action
	// without one (false, false).
	if ((p.kind == Pad_step::attach) == (pad != nullptr)) {
		std::cerr << "replay: " << (pad != nullptr ? "a second pad" : "no pad") << " at " << step.time << " ms"
		          << std::endl;
		return false;
	}
	switch (p.kind) {
	case Pad_step::attach:
		pad = std::make_unique<Virtual_pad>(static_cast<Virtual_pad::Family>(p.family));
		break;
	case Pad_step::button:
		pad->button(p.number, p.value != 0);
		break;
	case Pad_step::axis:
		pad->axis(p.number, p.value);
		break;
	case Pad_step::detach:
		pad.reset();
		break;
	default:
		break;
	}
	return true;
}
} // namespace

// Plays the steps into a freshly started game and saves a picture at each mark. Returns 1 if the
// game ends with steps still to play, otherwise what check answers, or 0 without a check. Clock,
// random seed and options are fixed before the start, so the same script meets the same game.
int play_replay(const std::vector<Replay_step>& steps, const std::string& shots_dir, const Replay_options& options,
                const Replay_check& check) {
	Ticks::Manual_clock clock(options.clock_start);
	Random::seed(options.seed);
	Replay_game r = start_replay_game_through_init(options);
	Game_window& gwin = *Game_window::get_instance();
	// Loop state, input state and quit state are global and may hold what an earlier replay left.
	// The flush drops events that start-up put in the queue, so the first step does not land
	// behind them.
	main_loop_state() = Main_loop_state{};
	input_state().clear();
	quit_state = 0;
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	std::filesystem::create_directories(shots_dir);
	if (options.prepare) {
		options.prepare(gwin);
	}
	// Step times count from here, after start-up and prepare. If the clock then reads 1500, a step
	// at 200 is due at 1700.
	const uint64_t t0 = clock.now();
	// Each step due is played between the passes, and also at any wait of
	// the engine clock inside one, so that a modal loop (a help scroll
	// waiting for its click) gets its events and marks; the main loop's
	// own wait ends its pass, so both ways play a step at the same point.
	size_t next = 0;
	bool refused = false;
	std::unique_ptr<Virtual_pad> pad;
	const auto play_due = [&] {
		while (next < steps.size() && clock.now() - t0 >= steps[next].time) {
			// The index moves on before the step is carried out. A wait inside at_mark or the
			// picture then re-enters through the hook and goes on with the following step instead
			// of repeating this one.
			const Replay_step& step = steps[next++];
			if (!step.shot.empty()) {
				if (options.at_mark) {
					options.at_mark(gwin, step.shot);
				}
				write_png_quickly(composed_frame(*gwin.get_win()), shots_dir + "/" + step.shot + ".png");
				continue;
			}
			if (step.pad.kind != Pad_step::none) {
				if (!play_pad_step(step, pad)) {
					refused = true;
				}
				continue;
			}
			// A copy, because the text pointer and the window id are filled in for this run while
			// the steps stay as they were given.
			SDL_Event e = step.event;
			if (e.type == SDL_EVENT_TEXT_INPUT) {
				// The steps outlive the replay's passes that read the text.
				e.text.text = step.text.c_str();
			}
			address_to_game_window(e);
			if (!SDL_PushEvent(&e)) {
				std::cerr << "replay: SDL refused the event at " << step.time << " ms: " << SDL_GetError()
				          << std::endl;
				refused = true;
			}
		}
	};
	// The hook refers to locals of this function. This object is declared after them, so it is
	// destroyed before them and clears the hook on an early return or an exception too.
	struct Hook_reset {
		~Hook_reset() { Ticks::set_sleep_hook({}); }
	} hook_reset;
	Ticks::set_sleep_hook([&](uint64_t) { play_due(); });
	while (next < steps.size()) {
		// Full passes move the clock on by their sleeps, 10 ms every second
		// pass, until the step is due.
		while (next < steps.size() && clock.now() - t0 < steps[next].time && quit_state == 0 && !refused) {
			main_loop_pass(true);
		}
		// The hook may have met a refused step in the middle of a pass, which is why the flag is
		// looked at after the inner loop.
		if (refused) {
			return 1;
		}
		if (quit_state != 0) {
			// A quit is a failure only while steps remain; a script whose last step ends the game
			// leaves the loop normally.
			if (next < steps.size()) {
				std::cerr << "replay: the game ended before the step at " << steps[next].time << " ms" << std::endl;
				return 1;
			}
			break;
		}
		play_due();
	}
	// The last events are handled before the replay ends. One may open a
	// question (the close button's) that nothing more will answer: past the
	// limit the replay ends as a closed program does.
	const uint64_t last_step = clock.now();
	// Takes the place of the hook that plays steps, as none are left. With a limit of 5000 ms, the
	// first wait later than that requests the quit, and quit_requested keeps it from being
	// repeated.
	Ticks::set_sleep_hook([&](uint64_t now) {
		if (now - last_step > options.end_limit_ms && !quit_requested()) {
			std::cerr << "replay: still waiting " << options.end_limit_ms
			          << " ms after the last step; ended as the program is ended from outside" << std::endl;
			request_quit();
		}
	});
	for (int i = 0; i < 2 && quit_state == 0; i++) {
		main_loop_pass(true);
	}
	Ticks::set_sleep_hook({});
	// The check runs while the game and its window still exist. The quit request is forgotten
	// after it, so it does not carry over into a later replay in this process.
	const int answer = check ? check(gwin) : 0;
	forget_quit_request();
	return answer;
}

// Runs play_replay in a child process, so the globals it changes stay there. What the game prints
// to cout is held back and shown on cerr when the result is not 0.
Child_result play_replay_in_child(const std::vector<Replay_step>& steps, const std::string& shots_dir,
                                  const Replay_options& options, const Replay_check& check) {
	return run_in_child([&] {
		// The game's own lines stay out of what the check reports.
		std::ostringstream game_lines;
		std::streambuf* saved = std::cout.rdbuf(game_lines.rdbuf());
		const int code = play_replay(steps, shots_dir, options, [&](Game_window& gwin) {
			// From here cout is real again, so the check's own output gets through.
			std::cout.rdbuf(saved);
			return check ? check(gwin) : 0;
		});
		// play_replay can return without reaching the check, so the buffer is put back here as
		// well; cout must not keep pointing at game_lines once that is destroyed.
		std::cout.rdbuf(saved);
		std::cout.flush();
		if (code != 0) {
			std::cerr << game_lines.str();
		}
		return code;
	});
}

// Compares the picture of each mark with the golden file of the same name. play_replay has to have
// filled shots_dir first; the first picture that cannot be read ends the comparison.
void expect_replay_golden(const std::vector<Replay_step>& steps, const std::string& shots_dir,
                          const std::string& golden_dir) {
	for (const Replay_step& step : steps) {
		if (step.shot.empty()) {
			continue;
		}
		Picture frame;
		ASSERT_TRUE(read_png(shots_dir + "/" + step.shot + ".png", frame)) << step.shot;
		expect_golden(frame, golden_dir + "/" + step.shot + ".png");
	}
}

namespace {
bool SDLCALL watch_event(void* data, SDL_Event* event) {
	static_cast<Replay_recorder*>(data)->note(*event);
	return true;
}
} // namespace

Replay_recorder::Replay_recorder() : start_(Ticks::now_ms()) {
	// SDL keeps this pointer and calls watch_event with it, so the recorder has to stay at its
	// address until the destructor removes the watch.
	SDL_AddEventWatch(watch_event, this);
}

Replay_recorder::~Replay_recorder() {
	SDL_RemoveEventWatch(watch_event, this);
}

void Replay_recorder::note(const SDL_Event& event) {
	Replay_step step;
	step.time = static_cast<uint32_t>(Ticks::now_ms() - start_);
	// parse_replay refuses falling times, so a recorded one is raised to its predecessor: 480
	// after 500 is written as 500.
	if (!steps_.empty() && step.time < steps_.back().time) {
		step.time = steps_.back().time;
	}
	// F12 is the recorder's own key: a first press becomes a numbered shot, while its repeats and
	// release are swallowed, so the key itself does not appear in the script.
	if ((event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) && event.key.scancode == SDL_SCANCODE_F12) {
		if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat) {
			step.shot = "shot" + std::to_string(++shots_);
			steps_.push_back(step);
		}
		return;
	}
	// A held key's repeats are kept: they are what walks a held arrow on.
	step.event = event;
	// Besides dropping events without a script form, this test makes the copy below sound: a text
	// event gets past it only with a non-null, non-empty text.
	if (format_replay_step(step).empty()) {
		return;
	}
	if (event.type == SDL_EVENT_TEXT_INPUT) {
		// The event's text is SDL's only until the next poll.
		step.text = event.text.text;
		step.event.text.text = nullptr;
	}
	steps_.push_back(step);
}

// Plays steps with no main loop of its own: waits on the engine clock drive it, counted from
// construction. The hook holds this pointer, so the feed must not move while it lives.
Replay_feed::Replay_feed(std::vector<Replay_step> steps, std::string shots_dir)
    : steps_(std::move(steps)), shots_dir_(std::move(shots_dir)), start_(Ticks::now_ms()) {
	if (!shots_dir_.empty()) {
		std::filesystem::create_directories(shots_dir_);
	}
	Ticks::set_sleep_hook([this](uint64_t now) { play_due(now - start_); });
}

// Clears whatever hook is set, also one that was put in place of the feed's own.
Replay_feed::~Replay_feed() { Ticks::set_sleep_hook({}); }

// Plays the steps whose time has come. With steps at 100, 100 and 250, an elapsed time of 120
// plays two and leaves the third for a later wait.
void Replay_feed::play_due(uint64_t elapsed) {
	while (next_ < steps_.size() && steps_[next_].time <= elapsed) {
		const Replay_step& step = steps_[next_++];
		if (!step.shot.empty()) {
			Game_window* gwin = Game_window::get_instance();
			// Before there is a window a mark passes without a picture; it is not tried again
			// later.
			if (gwin != nullptr && gwin->get_win() != nullptr) {
				write_png_quickly(composed_frame(*gwin->get_win()), shots_dir_ + "/" + step.shot + ".png");
			}
			continue;
		}
		SDL_Event e = step.event;
		if (e.type == SDL_EVENT_TEXT_INPUT) {
			// Points into the feed's own steps, so the feed has to outlive the reading of the
			// event.
			e.text.text = step.text.c_str();
		}
		address_to_game_window(e);
		SDL_PushEvent(&e);
	}
}

} // namespace test_support
