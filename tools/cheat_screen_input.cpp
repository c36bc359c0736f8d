/*
 * Turns key presses into the values that cheat commands ask for: text, numbers, objects and
 * actors, shapes with their frames, and single keys. A key goes to handle_key, which edits a fixed
 * buffer and answers true once the input is complete; finish_input then checks it and stores the
 * result, or throws a MenuCommandException with a text. Objects, actors and shapes build on the
 * number input and add a choice key that picks from the game world or the shape browser instead. A
 * handler used again needs reset first, as the results of an earlier round otherwise stay in
 * force.
 */
#include "tools/cheat_screen_input.h"

#include "files/utils.h"

#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "tools/cheat.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
constexpr int empty_refused_text = 1303;
constexpr int no_such_key_text = 1301;
constexpr int no_actor_text = 1299;
constexpr int no_object_text = 1300;
constexpr int pick_cancelled_text = 1302;
constexpr int number_error_text = 1304;
constexpr int actor_prompt_text = 1305;
constexpr int object_prompt_text = 1306;
constexpr int shape_error_text = 1310;
constexpr int nothing_browsed_text = 1315;
constexpr int number_prompt_text = 1316;
constexpr int shape_prompt_text = 1320;
constexpr int at_least_text = 1333;
constexpr int at_most_text = 1334;
constexpr int pick_object_text = 1335;
constexpr int pick_actor_text = 1336;
constexpr int browse_shape_text = 1337;
constexpr int frame_prompt_text = 1338;
constexpr int input_leader_text = 1264;

int screen_height() {
	const CheatScreen* screen = CheatScreen::current();
	return screen != nullptr ? screen->height : 0;
}

int npc_count() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_num_npcs() : 0;
}

// A choice keyed and labelled by message text n, right-aligned on the
// prompt line.
CheatScreen::Choice pick_choice(int n) {
	CheatScreen::Choice choice = keyed_choice(0, screen_height() - 9, n);
	choice.place_left_of(nullptr);
	return choice;
}

// The frames of main shape n, counted from its frame 0 (through the import
// table when imported); an RLE shape of 32 frames may hold 64.
int32_t frame_maximum(int shape) {
	Shape_library* library = Shape_library::get_instance();
	Vga_file* file = library != nullptr ? library->get_file(0) : nullptr;
	if (file == nullptr) {
		return 0;
	}
	const Shape_frame* frame = file->get_frame(shape, 0);
	const ::Shape* loaded = file->find_shape(shape);
	int32_t maximum = loaded != nullptr ? static_cast<int32_t>(loaded->get_num_frames()) - 1 : 0;
	if (frame != nullptr && frame->is_rle() && maximum == 31) {
		maximum = 63;
	}
	// A shape with no frames would give -1, which is raised to 0 so the bounds stay in order.
	return std::max(maximum, 0);
}
} // namespace

int main_shape_count() {
	Shape_library* library = Shape_library::get_instance();
	Vga_file* file = library != nullptr ? library->get_file(0) : nullptr;
	return file != nullptr ? file->get_num_shapes() : 0;
}

// ---- The base ----

int CheatScreen::InputHandler::format_prompt(char* out, size_t size) {
	return std::snprintf(out, size, "%s", prompt.c_str());
}

// Empty input either throws or sets empty_accepted, which is how the derived handlers tell it from
// a typed value.
void CheatScreen::InputHandler::finish_input() {
	if (length > 0) {
		return;
	}
	if (!allow_empty) {
		throw MenuCommandException{cheat_text(empty_refused_text), true};
	}
	empty_accepted = true;
}

// Places only the choices still at (0, 0), so those with a place of their own stay put. A single
// one goes at x on the last line if it fits, several go side by side when there are fewer lines
// than choices, and otherwise each gets a line of its own, ending at 312.
void CheatScreen::InputHandler::layout_choices(int x, int y, unsigned lines) {
	size_t count = 0;
	for (const Choice& c : choices) {
		if (c.x == 0 && c.y == 0) {
			++count;
		}
	}
	if (count == 0) {
		return;
	}
	if (count == 1 && 320 - choices.back().width() >= x) {
		for (Choice& c : choices) {
			if (c.x == 0 && c.y == 0) {
				c.x = x;
				c.y = y + 9 * static_cast<int>(lines) - 9;
			}
		}
		return;
	}
	if (lines < count) {
		for (Choice& c : choices) {
			if (c.x == 0 && c.y == 0) {
				c.x = x;
				c.y = y;
				x += c.width() + 8;
			}
		}
		return;
	}
	for (Choice& c : choices) {
		if (c.x == 0 && c.y == 0) {
			c.x = 312 - c.width();
			c.y = y;
			y += 9;
		}
	}
}

// Draws the leader and then the typed text, or the last key while the buffer is empty, and returns
// the width of both. Without a current screen it draws nothing and gives 0.
int CheatScreen::InputHandler::paint_input(int x, int y, unsigned last_key) {
	CheatScreen* screen = CheatScreen::current();
	if (screen == nullptr) {
		return 0;
	}
	const int d = screen->draw_text(x, y, cheat_text(input_leader_text));
	int rest = 0;
	if (length > 0) {
		if (screen->font) {
			rest = screen->font->draw_span_fixed_pitch(screen->target, buffer, length, x + d, y, 8,
			                                           screen->text_table);
		}
	} else {
		rest = screen->draw_key(x + d, y, last_key);
	}
	return d + rest;
}

void CheatScreen::InputHandler::reset() {
	buffer[0] = 0;
	length = 0;
	empty_accepted = false;
}

void CheatScreen::InputHandler::set_text(const char* text) {
	const size_t n = text != nullptr ? std::min(std::strlen(text), max_length) : 0;
	if (n > 0) {
		std::memcpy(buffer, text, n);
	}
	buffer[n] = 0;
	length = n;
}

void CheatScreen::InputHandler::add_choice(int x, int y, unsigned key, std::string label) {
	choices.emplace_back(x, y, key, std::move(label), 0);
}

bool CheatScreen::InputHandler::first_choice_matches(unsigned key) const {
	return !choices.empty() && choices.front().matches(key);
}

// Characters beyond 30 are dropped without an error. The ending zero moves along with length,
// since hex_mode and the test for an x read the buffer as a C string.
void CheatScreen::InputHandler::append(char c) {
	if (length < max_length) {
		buffer[length++] = c;
		buffer[length] = 0;
	}
}

void CheatScreen::InputHandler::backspace() {
	if (length > 0) {
		buffer[--length] = 0;
	}
}

// ---- Text ----

CheatScreen::InputHandlers::String::String(bool allow_empty, std::string prompt, std::string error_text)
    : InputHandler(allow_empty, std::move(prompt)), error_text(std::move(error_text)) {}

bool CheatScreen::InputHandlers::String::handle_key(unsigned key) {
	if (key == Cheat_keys::backspace) {
		backspace();
		return false;
	}
	// isprint is defined only for the values of an unsigned char, so larger key codes have to
	// leave before it.
	if (key >= 256) {
		return false;
	}
	if (std::isprint(static_cast<int>(key))) {
		append(static_cast<char>(key));
		return false;
	}
	return key == Cheat_keys::enter;
}

void CheatScreen::InputHandlers::String::finish_input() {
	if (length == 0 && !allow_empty) {
		throw MenuCommandException{error_text, false};
	}
}

// ---- Numbers ----

CheatScreen::InputHandlers::Integer::Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal,
                                             std::string prompt, std::string error_text,
                                             std::optional<int32_t> also_allowed, Validator validator)
    : InputHandler(allow_empty, std::move(prompt)), hexadecimal(hexadecimal), minimum(std::min(bound_a, bound_b)),
      maximum(std::max(bound_a, bound_b)), error_text(std::move(error_text)), also_allowed(also_allowed),
      validator(std::move(validator)), value(minimum) {}

CheatScreen::InputHandlers::Integer::Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal,
                                             std::string prompt)
    : Integer(allow_empty, bound_a, bound_b, hexadecimal, std::move(prompt), cheat_text(number_error_text),
              std::nullopt, nullptr) {}

CheatScreen::InputHandlers::Integer::Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal)
    : Integer(allow_empty, bound_a, bound_b, hexadecimal, cheat_text(number_prompt_text)) {}

// Worked out from the buffer each time: typing 0x turns a decimal input hexadecimal, and deleting
// the x turns it back.
bool CheatScreen::InputHandlers::Integer::hex_mode() const {
	return hexadecimal || std::strncmp(buffer, "0x", 2) == 0 || std::strncmp(buffer, "-0x", 3) == 0;
}

// Takes a sign, an optional prefix and then digits up to the first character that isn't one:
// "-0x1f" gives -31 with used 5. On failure, as with a lone sign, number is left unchanged.
bool CheatScreen::InputHandlers::Integer::read_number(int32_t& number, size_t& used) const {
	const bool hex = hex_mode();
	size_t i = 0;
	bool negative = false;
	if (buffer[i] == '-' || buffer[i] == '+') {
		negative = buffer[i] == '-';
		++i;
	}
	// A prefix counts only with a digit after it; "0x" alone is no number.
	if (hex && buffer[i] == '0' && (buffer[i + 1] == 'x' || buffer[i + 1] == 'X')) {
		if (hex_digit_value(buffer[i + 2]) < 0) {
			used = 0;
			return false;
		}
		i += 2;
	}
	const int base = hex ? 16 : 10;
	// Saturated at the 32-bit limits, whatever the width of long.
	int64_t magnitude = 0;
	size_t digits = 0;
	for (; i < length; ++i) {
		const int d = hex_digit_value(buffer[i]);
		if (d < 0 || d >= base) {
			break;
		}
		// Capping at 2^32 after each digit keeps the 64-bit value from overflowing on a 30-digit
		// input, yet leaves it beyond both limits, so the clamp below yields the limit itself:
		// 4294967296 becomes 2147483647.
		magnitude = std::min<int64_t>(magnitude * base + d, int64_t{1} << 32);
		++digits;
	}
	if (digits == 0) {
		used = 0;
		return false;
	}
	used = i;
	const int64_t signed_value = negative ? -magnitude : magnitude;
	number = static_cast<int32_t>(std::clamp<int64_t>(signed_value, INT32_MIN, INT32_MAX));
	return true;
}

int CheatScreen::InputHandlers::Integer::format_prompt(char* out, size_t size) {
	const bool hex = hex_mode();
	// The extreme 32-bit values stand for no bound. Bounds 0 and 63 add "0-63" to the prompt, or
	// "0x0-0x3f" in hexadecimal, while a range open on one side shows only its other bound, after
	// a text of its own.
	const bool no_minimum = minimum == INT32_MIN;
	const bool no_maximum = maximum == INT32_MAX;
	if (no_minimum && no_maximum) {
		return std::snprintf(out, size, "%s ", prompt.c_str());
	}
	if (no_minimum || no_maximum) {
		const char* bound_text = cheat_text(no_minimum ? at_most_text : at_least_text);
		const int32_t bound = no_minimum ? maximum : minimum;
		if (hex) {
			return std::snprintf(out, size, "%s%s0x%x ", prompt.c_str(), bound_text, static_cast<unsigned>(bound));
		}
		return std::snprintf(out, size, "%s%s%d ", prompt.c_str(), bound_text, static_cast<int>(bound));
	}
	if (hex) {
		return std::snprintf(out, size, "%s 0x%x-0x%x ", prompt.c_str(), static_cast<unsigned>(minimum),
		                     static_cast<unsigned>(maximum));
	}
	return std::snprintf(out, size, "%s %d-%d ", prompt.c_str(), static_cast<int>(minimum),
	                     static_cast<int>(maximum));
}

bool CheatScreen::InputHandlers::Integer::handle_key(unsigned key) {
	if (key == Cheat_keys::right || key == Cheat_keys::left) {
		int32_t number = 0;
		size_t used = 0;
		// An empty buffer steps from 0; one that doesn't read as a number to its end, such as a
		// lone minus, is left as it is.
		if (length > 0 && (!read_number(number, used) || used != length)) {
			return false;
		}
		int64_t next = number;
		// Left stops at the minimum, but Right goes from the maximum round to the minimum: with 0
		// to 63, Right on 63 gives 0 and Left on 0 stays at 0.
		if (key == Cheat_keys::left) {
			next = number > minimum ? int64_t{number} - 1 : minimum;
		} else {
			next = number < maximum ? int64_t{number} + 1 : minimum;
		}
		// The magnitude of the most negative value is written from 64 bits.
		const uint64_t magnitude = next < 0 ? static_cast<uint64_t>(-next) : static_cast<uint64_t>(next);
		const char* format = hex_mode() ? (next < 0 ? "-%llx" : "%llx") : (next < 0 ? "-%llu" : "%llu");
		char text[64];
		const int written = std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(magnitude));
		if (written < 0) {
			reset();
			throw MenuCommandException{"Unexpected Error calling snprintf", false};
		}
		// Never with a prefix: a number hexadecimal only through its "0x"
		// reads as decimal from now on.
		set_text(text);
		return false;
	}
	if (key == 'x') {
		// Only a leading zero can start a prefix, so x is taken after "0" or "-0" and nowhere
		// else.
		if (std::strcmp(buffer, "0") == 0 || std::strcmp(buffer, "-0") == 0) {
			append('x');
		}
		return false;
	}
	if (key == Cheat_keys::backspace) {
		backspace();
		return false;
	}
	if (key >= 256) {
		return false;
	}
	if (key >= '0' && key <= '9') {
		append(static_cast<char>(key));
		return false;
	}
	if (hex_mode() && hex_digit_value(static_cast<char>(key)) >= 0) {
		append(static_cast<char>(std::tolower(static_cast<int>(key))));
		return false;
	}
	if (key == '-') {
		if (length == 0) {
			append('-');
		}
		return false;
	}
	return key == Cheat_keys::enter;
}

void CheatScreen::InputHandlers::Integer::finish_input() {
	InputHandler::finish_input();
	if (allow_empty && empty_accepted) {
		value = minimum;
		return;
	}
	int32_t number = 0;
	size_t used = 0;
	if (!read_number(number, used)) {
		throw MenuCommandException{error_text, false};
	}
	// also_allowed lets in one value outside the range: 0 to 63 with -1 also allowed takes -1 but
	// refuses 64.
	if ((number < minimum || number > maximum) && !(also_allowed && number == *also_allowed)) {
		throw MenuCommandException{error_text, false};
	}
	// Stored before the validator runs, since the validator gets the handler and can find the
	// number there; a refused number therefore stays in value until reset.
	value = number;
	if (validator && !validator(this)) {
		throw MenuCommandException{error_text, false};
	}
}

void CheatScreen::InputHandlers::Integer::reset() {
	InputHandler::reset();
	value = minimum;
}

// ---- Objects and actors ----

CheatScreen::InputHandlers::GameObject::GameObject(bool allow_empty, std::string prompt, std::string error_text)
    : Integer(allow_empty, 0, npc_count() - 1, false, std::move(prompt), std::move(error_text), std::nullopt,
              nullptr) {
	choices.push_back(pick_choice(pick_object_text));
}

CheatScreen::InputHandlers::GameObject::GameObject(bool allow_empty, std::string prompt)
    : GameObject(allow_empty, std::move(prompt), cheat_text(no_object_text)) {}

CheatScreen::InputHandlers::GameObject::GameObject(bool allow_empty)
    : GameObject(allow_empty, cheat_text(object_prompt_text)) {}

// The choice key starts a pick with the pointer, which completes the input at once without Enter;
// other keys go to the number input.
bool CheatScreen::InputHandlers::GameObject::handle_key(unsigned key) {
	if (!first_choice_matches(key)) {
		return Integer::handle_key(key);
	}
	CheatScreen* screen = CheatScreen::current();
	Game_window* gwin = Game_window::get_instance();
	if (screen != nullptr) {
		screen->wait_for_release(true);
	}
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (screen != nullptr && screen->layer != nullptr && win != nullptr && screen->layer->layer >= 0) {
		win->set_layer_visible(screen->layer->layer, false);
	}
	if (gwin != nullptr) {
		gwin->paint_all();
		if (win != nullptr) {
			win->show_all();
		}
	}
	int x = 0;
	int y = 0;
	const bool clicked = wait_for_click(x, y, Pointer_cursor::target_shape, nullptr, false, nullptr, false);
	// Done before either throw below, so the cheat screen's own colours are applied again also
	// when the pick fails.
	if (screen != nullptr && screen->palette) {
		screen->palette->apply(false);
	}
	if (!clicked) {
		throw MenuCommandException{cheat_text(pick_cancelled_text), false};
	}
	Game_object* found = gwin != nullptr ? gwin->object_at_screen_point(x, y) : nullptr;
	if (found == nullptr) {
		throw MenuCommandException{error_text, false};
	}
	// Held weakly, with picked noted beside it, so finish_input can tell an object that vanished
	// after the pick from one never picked.
	object = found->weak_from_this();
	picked = true;
	return true;
}

// Leaves an object already found alone, so a second call changes nothing. Otherwise a typed number
// is looked up as an NPC number, and accepted empty input means the grabbed actor.
void CheatScreen::InputHandlers::GameObject::finish_input() {
	if (!object.expired()) {
		return;
	}
	if (picked) {
		// Picked, then gone (the world was read again meanwhile).
		throw MenuCommandException{error_text, true};
	}
	Integer::finish_input();
	Game_window* gwin = Game_window::get_instance();
	Game_object* found = nullptr;
	if (allow_empty && empty_accepted) {
		const CheatScreen* screen = CheatScreen::current();
		found = screen != nullptr ? screen->get_grabbed_actor() : nullptr;
	} else if (gwin != nullptr) {
		found = gwin->npc_by_number(value);
	}
	if (found == nullptr) {
		throw MenuCommandException{error_text, true};
	}
	object = found->weak_from_this();
}

// The object must go too, or the next finish_input would return at once with the old one.
void CheatScreen::InputHandlers::GameObject::reset() {
	Integer::reset();
	object.reset();
	picked = false;
}

CheatScreen::InputHandlers::Actor::Actor(bool allow_empty, std::string prompt)
    : GameObject(allow_empty, std::move(prompt), cheat_text(no_object_text)) {
	// Replaces the choice that GameObject put in, which would otherwise stay at the front and be
	// the one handle_key tests.
	choices.clear();
	choices.push_back(pick_choice(pick_actor_text));
}

CheatScreen::InputHandlers::Actor::Actor(bool allow_empty) : Actor(allow_empty, cheat_text(actor_prompt_text)) {}

void CheatScreen::InputHandlers::Actor::finish_input() {
	if (!actor.expired()) {
		return;
	}
	GameObject::finish_input();
	const Game_object_shared held = object.lock();
	if (!held || held->to_actor() == nullptr) {
		// Drops an object that isn't an actor, so get_object doesn't hand it out after the
		// refusal.
		object.reset();
		throw MenuCommandException{cheat_text(no_actor_text), false};
	}
	actor = held;
}

void CheatScreen::InputHandlers::Actor::reset() {
	GameObject::reset();
	actor.reset();
}

::Actor* CheatScreen::InputHandlers::Actor::get_actor() const {
	// The hold ends on return, so the pointer is good only as long as something else keeps the
	// actor alive.
	const Game_object_shared held = actor.lock();
	return held ? held->to_actor() : nullptr;
}

// ---- Shapes ----

CheatScreen::InputHandlers::Shape::Shape(bool allow_empty, bool with_frame)
    : Integer(allow_empty, 0, main_shape_count() - 1, false, cheat_text(shape_prompt_text),
              cheat_text(shape_error_text), std::nullopt, nullptr),
      with_frame(with_frame) {
	choices.push_back(keyed_choice(0, 0, browse_shape_text));
}

// Browsing gives shape and frame in one go. Typed input takes one round for the shape and, with
// with_frame, a second for the frame; shape still being -1 marks the first round.
bool CheatScreen::InputHandlers::Shape::handle_key(unsigned key) {
	if (first_choice_matches(key)) {
		if (CheatScreen* screen = CheatScreen::current()) {
			screen->wait_for_release(true);
		}
		cheat.open_shape_browser();
		int browsed_shape = -1;
		int browsed_frame = -1;
		if (!cheat.get_browsed_shape(browsed_shape, browsed_frame)) {
			throw MenuCommandException{cheat_text(nothing_browsed_text), false};
		}
		shape = browsed_shape;
		frame = with_frame ? browsed_frame : -1;
		return true;
	}
	if (!Integer::handle_key(key)) {
		return false;
	}
	if (!with_frame) {
		return true;
	}
	// Called here and not left for later, because the shape number has to be checked and stored
	// before the frame's bounds replace its own.
	Integer::finish_input();
	if (shape != -1) {
		frame = value;
		return true;
	}
	shape = value;
	// The frame is asked on the same line.
	buffer[0] = 0;
	length = 0;
	empty_accepted = false;
	prompt = cheat_text(frame_prompt_text);
	minimum = 0;
	// A shape with 12 frames takes 0 to 11 from here on, for typed numbers and arrow keys alike.
	maximum = frame_maximum(shape);
	value = minimum;
	return false;
}

void CheatScreen::InputHandlers::Shape::finish_input() {
	// Still unset when the shape was typed and no frame was asked, since handle_key then leaves
	// the number unread.
	if (shape == -1) {
		Integer::finish_input();
		shape = value;
	}
	value = -1;
}

void CheatScreen::InputHandlers::Shape::reset() {
	buffer[0] = 0;
	length = 0;
	empty_accepted = false;
	// The frame round changes the prompt and bounds, so they are set back along with the results;
	// the shape count is asked again.
	prompt = cheat_text(shape_prompt_text);
	minimum = 0;
	maximum = main_shape_count() - 1;
	value = minimum;
	shape = -1;
	frame = -1;
}

// ---- Single keys ----

int CheatScreen::InputHandlers::KeyOnly::format_prompt(char* out, size_t size) {
	return std::snprintf(out, size, "%s", prompt.c_str());
}

// Any key completes the input; finish_input then accepts it if it matches a choice or if there are
// no choices at all.
bool CheatScreen::InputHandlers::KeyOnly::handle_key(unsigned pressed) {
	key = Cheat_keys::fold(pressed);
	return true;
}

void CheatScreen::InputHandlers::KeyOnly::finish_input() {
	if (choices.empty()) {
		return;
	}
	for (const Choice& c : choices) {
		if (c.matches(key)) {
			return;
		}
	}
	throw MenuCommandException{cheat_text(no_such_key_text), false};
}

void CheatScreen::InputHandlers::KeyOnly::reset() {
	InputHandler::reset();
	key = 0;
}

int CheatScreen::InputHandlers::PressAKey::format_prompt(char* out, size_t size) {
	const char* press = cheat_text(1283);
	if (prompt.empty()) {
		return std::snprintf(out, size, "%s", press);
	}
	// The stock text is added only when the two aren't too long for the buffer together; otherwise
	// the prompt is shown alone.
	if (prompt.size() + std::strlen(press) < size) {
		return std::snprintf(out, size, "%s %s", prompt.c_str(), press);
	}
	return std::snprintf(out, size, "%s", prompt.c_str());
}
