#ifndef LNTF_TOOLS_CHEAT_SCREEN_MENU_H
#define LNTF_TOOLS_CHEAT_SCREEN_MENU_H

#include "tools/cheat_screen_choice.h"

#include <any>
#include <cstddef>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a command or an input reports: a text for the screen, and whether
// the command is given up (else the same input is asked again).
struct CheatScreen::MenuCommandException {
	std::string text;
	bool cancel_command = false;
};

// An item of the cheat screen: it may ask for values (its inputs), then
// does its work when activated and answers the command that comes next.
// Behaviour comes from hooks that the menu builders fill in.
class CheatScreen::MenuCommand : public std::enable_shared_from_this<CheatScreen::MenuCommand> {
public:
	MenuCommand() = default;
	virtual ~MenuCommand() = default;
	MenuCommand(const MenuCommand&) = delete;
	MenuCommand& operator=(const MenuCommand&) = delete;

	bool input_active = false;
	size_t input_index = 0;
	std::vector<std::shared_ptr<InputHandler>> inputs;
	// The command under this one on the stack. Weak, so that a menu and
	// the commands of its entries free each other when the screen closes.
	std::weak_ptr<MenuCommand> parent;
	MenuEntry* entry = nullptr;
	std::function<std::shared_ptr<MenuCommand>(MenuCommand*, unsigned key)> activate_hook;
	std::function<bool(MenuCommand*)> paint_hook;
	std::function<void(MenuCommand*)> update_hook;
	std::function<void(MenuCommand*)> cancel_hook;
	std::function<void(MenuCommand*)> input_start_hook;
	std::function<void(MenuCommand*)> input_done_hook;
	Menu* owner = nullptr;
	std::any user_data;

	virtual std::shared_ptr<MenuCommand> activate(unsigned key);
	virtual bool paint();
	virtual void on_cancel();
	virtual void collect_commands(std::vector<Choice*>& shown);
	virtual void update();
	virtual bool start_next_input();
	virtual void input_done();

	// The input being asked; null when none.
	InputHandler* current_input() const;
	// The menu that holds this command, else the nearest menu under it.
	std::shared_ptr<Menu> owner_menu();
	// The user data as T, or a default T when it holds something else.
	template <typename T>
	T get_user_data(T fallback = T()) const {
		const T* held = std::any_cast<T>(&user_data);
		return held != nullptr ? *held : fallback;
	}
	// An actor kept in the user data: none once it left the game.
	void set_user_actor(::Actor* actor);
	::Actor* get_user_actor() const;
};

// A list of keyed entries; activated with a key it answers the command of
// the first entry that has the key.
class CheatScreen::Menu : public CheatScreen::MenuCommand {
public:
	// Takes the entries (the caller's list is left empty).
	explicit Menu(std::forward_list<MenuEntry>& list);

	std::forward_list<MenuEntry> entries;

	std::shared_ptr<MenuCommand> activate(unsigned key) override;
	void collect_commands(std::vector<Choice*>& shown) override;
	void update() override;
};

// A switch: its entry shows the label and the text for its state.
class CheatScreen::ToggleCommand : public CheatScreen::MenuCommand {
public:
	ToggleCommand(bool state, const char* const* texts) : state(state), texts(texts) {}
	bool state;
	const char* const* texts;

	std::shared_ptr<MenuCommand> activate(unsigned key) override;
	void update() override;
};

// A value stepped by the entry's two keys: the first lowers it, the second
// raises it.
class CheatScreen::LeftRightIntegerCommand : public CheatScreen::MenuCommand {
public:
	LeftRightIntegerCommand(int32_t minimum, int32_t maximum, int32_t value, bool show_value)
	    : minimum(minimum), maximum(maximum), value(value), show_value(show_value) {}
	int32_t minimum;
	int32_t maximum;
	int32_t value;
	bool show_value;

	std::shared_ptr<MenuCommand> activate(unsigned key) override;
	void update() override;
};

// The actor a page's hook keeps; null once it has left the game.
::Actor* actor_of(const Game_object_weak& held);
// Message text n, never null.
const char* cheat_text(int n);
// The name of an activity: the engine's for the built-in ones, the
// scripted schedule's from 128; empty for the others.
const char* schedule_type_name(int type);
// A choice keyed by the first character of message text n, labelled by the
// rest; no key and no label when the text is empty.
CheatScreen::Choice keyed_choice(int x, int y, int n);

#endif
