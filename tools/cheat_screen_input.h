#ifndef LNTF_TOOLS_CHEAT_SCREEN_INPUT_H
#define LNTF_TOOLS_CHEAT_SCREEN_INPUT_H

#include "tools/cheat_screen_menu.h"

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One value a command asks for: it owns the input and prompt lines while it
// is asked, takes the keys, tells when the input is complete and checks it
// (a MenuCommandException when it is refused).
class CheatScreen::InputHandler {
public:
	static constexpr size_t max_length = 30;

	InputHandler(bool allow_empty, std::string prompt) : allow_empty(allow_empty), prompt(std::move(prompt)) {}
	virtual ~InputHandler() = default;

	char buffer[max_length + 1] = {};
	size_t length = 0;
	bool allow_empty = false;
	bool empty_accepted = false;
	std::string prompt;
	std::vector<Choice> choices;

	virtual int format_prompt(char* out, size_t size);
	virtual bool handle_key(unsigned key) = 0;
	virtual void finish_input();
	virtual void layout_choices(int x, int y, unsigned lines);
	virtual int paint_input(int x, int y, unsigned last_key);
	virtual bool is_full() const { return length >= max_length; }
	virtual void reset();
	virtual void set_text(const char* text);

	// Adds a choice keyed by a character, at (x, y).
	void add_choice(int x, int y, unsigned key, std::string label);
	// The key picks this handler's first choice.
	bool first_choice_matches(unsigned key) const;

protected:
	void append(char c);
	void backspace();
};

class CheatScreen::InputHandlers::String : public CheatScreen::InputHandler {
public:
	String(bool allow_empty, std::string prompt, std::string error_text);
	std::string error_text;
	bool handle_key(unsigned key) override;
	void finish_input() override;
};

class CheatScreen::InputHandlers::Integer : public CheatScreen::InputHandler {
public:
	using Validator = std::function<bool(Integer*)>;
	Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal, std::string prompt,
	        std::string error_text, std::optional<int32_t> also_allowed, Validator validator);
	Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal, std::string prompt);
	Integer(bool allow_empty, int32_t bound_a, int32_t bound_b, bool hexadecimal);

	bool hexadecimal;
	int32_t minimum;
	int32_t maximum;
	std::string error_text;
	std::optional<int32_t> also_allowed;
	Validator validator;
	int32_t value = 0;

	int format_prompt(char* out, size_t size) override;
	bool handle_key(unsigned key) override;
	void finish_input() override;
	void reset() override;

	bool hex_mode() const;
	// The buffer read as a number in the current base, saturated at the
	// 32-bit limits; false when no digit was read. used: characters read.
	bool read_number(int32_t& number, size_t& used) const;
};

class CheatScreen::InputHandlers::GameObject : public CheatScreen::InputHandlers::Integer {
public:
	GameObject(bool allow_empty, std::string prompt, std::string error_text);
	GameObject(bool allow_empty, std::string prompt);
	explicit GameObject(bool allow_empty);

	bool handle_key(unsigned key) override;
	void finish_input() override;
	void reset() override;
	// Null when none, or when it has left the game meanwhile.
	Game_object* get_object() const { return object.lock().get(); }

protected:
	Game_object_weak object;
	bool picked = false;
};

class CheatScreen::InputHandlers::Actor : public CheatScreen::InputHandlers::GameObject {
public:
	Actor(bool allow_empty, std::string prompt);
	explicit Actor(bool allow_empty);

	void finish_input() override;
	void reset() override;
	::Actor* get_actor() const;

private:
	Game_object_weak actor;
};

class CheatScreen::InputHandlers::Shape : public CheatScreen::InputHandlers::Integer {
public:
	Shape(bool allow_empty, bool with_frame);
	int32_t shape = -1;
	int32_t frame = -1;
	bool with_frame;

	bool handle_key(unsigned key) override;
	void finish_input() override;
	void reset() override;
};

class CheatScreen::InputHandlers::KeyOnly : public CheatScreen::InputHandler {
public:
	KeyOnly(bool allow_empty, std::string prompt) : InputHandler(allow_empty, std::move(prompt)) {}
	uint32_t key = 0;

	int format_prompt(char* out, size_t size) override;
	bool handle_key(unsigned key) override;
	void finish_input() override;
	void reset() override;
};

class CheatScreen::InputHandlers::PressAKey : public CheatScreen::InputHandlers::KeyOnly {
public:
	PressAKey(bool allow_empty, std::string prompt) : KeyOnly(allow_empty, std::move(prompt)) {}
	int format_prompt(char* out, size_t size) override;
};

// The number of shapes in the main shapes file (0 without one).
int main_shape_count();

// The current number of a page that keeps one in its menu's user data; 0
// when the command has no menu or the menu holds something else.
uint32_t menu_number(CheatScreen::MenuCommand* command);
void set_menu_number(CheatScreen::MenuCommand* command, uint32_t n);
// The two rows of such a page that move the number within 0..highest: Up
// asks for it, Left and Right step it.
void add_number_entries(std::forward_list<CheatScreen::MenuEntry>& list, int h, int32_t highest,
                        const std::string& prompt, const std::string& change_label, const std::string& scroll_label);
// The line that tells whether the current flag is set and, when its text
// is not empty, the key that flips it.
void add_flag_state_entries(std::forward_list<CheatScreen::MenuEntry>& list, int h,
                            const std::function<bool(uint32_t)>& is_set, const std::function<void(uint32_t)>& flip);

#endif
