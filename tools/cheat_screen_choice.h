#ifndef LNTF_TOOLS_CHEAT_SCREEN_CHOICE_H
#define LNTF_TOOLS_CHEAT_SCREEN_CHOICE_H

#include "tools/cheat_screen.h"

#include <cstdint>
#include <memory>
#include <string>

// Key codes the cheat screen names (SDL's).
namespace Cheat_keys {
constexpr unsigned backspace = 8;
constexpr unsigned tab = 9;
constexpr unsigned enter = 13;
constexpr unsigned escape = 27;
constexpr unsigned right = 0x4000004F;
constexpr unsigned left = 0x40000050;
constexpr unsigned down = 0x40000051;
constexpr unsigned up = 0x40000052;
constexpr unsigned return2 = 0x4000009E;
constexpr unsigned special_bit = 0x40000000;
// 'A'..'Z' lowered; other keys as they are.
constexpr unsigned fold(unsigned key) {
	return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key;
}
constexpr bool is_arrow(unsigned key) {
	return key >= right && key <= up;
}
} // namespace Cheat_keys

// A keyed line of the cheat screen: one or two key names in brackets, then
// its text, at a fixed place; (0, 0) is not placed yet.
struct CheatScreen::Choice {
	Choice(int x, int y, unsigned first_key, std::string label, unsigned second_key = 0);
	virtual ~Choice() = default;
	Choice(const Choice&) = default;
	Choice& operator=(const Choice&) = default;

	unsigned first_key = 0;
	unsigned second_key = 0;
	int first_length = 0;
	int second_length = 0;
	bool first_disabled = false;
	bool second_disabled = false;
	std::string label;
	bool text_only = false;
	std::string display_text;
	int x = 0;
	int y = 0;

	bool first_usable() const { return first_key != 0 && !first_disabled; }
	bool second_usable() const { return second_key != 0 && !second_disabled; }
	// The key, folded, is one of the usable keys of a choice that is not text.
	bool matches(unsigned key) const;
	const std::string& shown_text() const { return display_text.empty() ? label : display_text; }
	// The width used to place the choice.
	int width() const;
	void paint(unsigned highlighted_key, int mouse_x, int mouse_y) const;
	// Right-aligned against the anchor on its row, or against the screen.
	void place_left_of(const Choice* anchor);
	// The key boxes: left edge and width; 8 high from y.
	int first_box_width() const { return 8 * (first_length + (second_length == 0 ? 1 : 0)) + 8; }
	int second_box_x() const { return x + 8 * first_length + 8; }
	int second_box_width() const { return 8 * second_length + 8; }
};

// A menu entry: a choice and the command it starts.
struct CheatScreen::MenuEntry : CheatScreen::Choice {
	MenuEntry(const Choice& choice, std::shared_ptr<MenuCommand> command)
	    : Choice(choice), command(std::move(command)) {}
	std::shared_ptr<MenuCommand> command;
};

#endif
