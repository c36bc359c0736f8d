/*
 * Gives the cheat screen's commands and menus their shared behaviour: a command asks its inputs in
 * turn, is activated with a key and answers the command that follows. What a command does comes
 * from its hooks; painting and the list of choices fall back to the commands under it through
 * parent. A menu picks the command of the entry that matches the key, and while its own input is
 * active it refreshes the entries through update(). Entries and commands point at each other, so a
 * command can change its entry's text and disable its keys.
 */
#include "tools/cheat_screen_menu.h"

#include "actors/actor.h"
#include "shapes/message_table.h"
#include "tools/cheat_screen_input.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int menu_prompt_text = 1297;
constexpr int menu_no_such_entry_text = 1301;

// Tells whether collect_commands() would only pass the request on. Another class that overrides
// collect_commands() without being a Menu must be added here, or the walk skips it.
bool uses_base_collect(const CheatScreen::MenuCommand* command) {
	return dynamic_cast<const CheatScreen::Menu*>(command) == nullptr;
}
} // namespace

const char* cheat_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

CheatScreen::Choice keyed_choice(int x, int y, int n) {
	const char* text = cheat_text(n);
	if (text[0] == 0) {
		return CheatScreen::Choice(x, y, 0, "");
	}
	// The first character is the key: "Xabc" gives key 'X' and label "abc". The cast keeps a
	// character above 127 from turning into a huge key where char is signed.
	return CheatScreen::Choice(x, y, static_cast<unsigned char>(text[0]), text + 1);
}

std::shared_ptr<CheatScreen::MenuCommand> CheatScreen::MenuCommand::activate(unsigned key) {
	return activate_hook ? activate_hook(this, key) : nullptr;
}

bool CheatScreen::MenuCommand::paint() {
	// A hook that answers false leaves the painting to the commands below, so an input on top of a
	// menu can show the menu's page.
	if (paint_hook && paint_hook(this)) {
		return true;
	}
	const std::shared_ptr<MenuCommand> under = parent.lock();
	return under ? under->paint() : false;
}

void CheatScreen::MenuCommand::on_cancel() {
	if (cancel_hook) {
		cancel_hook(this);
	}
}

void CheatScreen::MenuCommand::collect_commands(std::vector<Choice*>& shown) {
	// A plain command shows the entries of the nearest command under it that
	// collects its own.
	std::shared_ptr<MenuCommand> under = parent.lock();
	while (under && uses_base_collect(under.get())) {
		under = under->parent.lock();
	}
	if (under) {
		under->collect_commands(shown);
	}
}

void CheatScreen::MenuCommand::update() {
	if (update_hook) {
		update_hook(this);
	}
}

bool CheatScreen::MenuCommand::start_next_input() {
	if (input_index < inputs.size()) {
		// The reset comes before the hook, so what input_start_hook puts into the input is kept.
		inputs[input_index]->reset();
		input_active = true;
		if (input_start_hook) {
			input_start_hook(this);
		}
		return true;
	}
	input_active = false;
	return false;
}

void CheatScreen::MenuCommand::input_done() {
	// The hook runs before the index moves on, so current_input() still answers the finished
	// input. With two inputs the index goes from 0 to 1 and input_active stays set; at 2 it is
	// cleared.
	if (input_done_hook) {
		input_done_hook(this);
	}
	++input_index;
	if (input_index >= inputs.size()) {
		input_active = false;
	}
}

CheatScreen::InputHandler* CheatScreen::MenuCommand::current_input() const {
	return input_index < inputs.size() ? inputs[input_index].get() : nullptr;
}

std::shared_ptr<CheatScreen::Menu> CheatScreen::MenuCommand::owner_menu() {
	// A command in an entry has an owner even when it is not on the stack. shared_from_this()
	// needs a menu already held by a shared_ptr, so this must not run from the menu's constructor.
	if (owner != nullptr) {
		return std::static_pointer_cast<Menu>(owner->shared_from_this());
	}
	for (std::shared_ptr<MenuCommand> under = parent.lock(); under; under = under->parent.lock()) {
		if (std::shared_ptr<Menu> menu = std::dynamic_pointer_cast<Menu>(under)) {
			return menu;
		}
	}
	return nullptr;
}

void CheatScreen::MenuCommand::set_user_actor(::Actor* actor) {
	// Null is stored as an empty weak pointer, so the type in user_data stays the one
	// get_user_actor() asks for.
	user_data = actor != nullptr ? actor->weak_from_this() : Game_object_weak();
}

::Actor* actor_of(const Game_object_weak& held) {
	// The shared pointer ends with this function, so the answer does not keep the actor alive;
	// fetch it anew for each use.
	const Game_object_shared object = held.lock();
	return object ? object->to_actor() : nullptr;
}

::Actor* CheatScreen::MenuCommand::get_user_actor() const {
	return actor_of(get_user_data<Game_object_weak>());
}

CheatScreen::Menu::Menu(std::forward_list<MenuEntry>& list) {
	// Swapping moves no entry in memory, and a forward_list keeps its entries in place, so the
	// pointers set below stay valid as long as the menu holds them.
	entries.swap(list);
	list.clear();
	for (MenuEntry& e : entries) {
		if (e.command) {
			e.command->owner = this;
			e.command->entry = &e;
		}
	}
	inputs.push_back(std::make_shared<InputHandlers::KeyOnly>(true, cheat_text(menu_prompt_text)));
}

std::shared_ptr<CheatScreen::MenuCommand> CheatScreen::Menu::activate(unsigned key) {
	for (MenuEntry& e : entries) {
		// With two entries for one key, the one nearer the front of the list wins.
		if (e.matches(key)) {
			return e.command;
		}
	}
	// Enter without an entry of its own answers the menu itself; other unknown keys raise the
	// message and the prompt is asked again.
	if (key == Cheat_keys::enter || key == Cheat_keys::return2) {
		return shared_from_this();
	}
	throw MenuCommandException{cheat_text(menu_no_such_entry_text), false};
}

void CheatScreen::Menu::collect_commands(std::vector<Choice*>& shown) {
	for (MenuEntry& e : entries) {
		shown.push_back(&e);
	}
}

void CheatScreen::Menu::update() {
	// A submenu that is not open has no active input, so updating the menu above it does not reach
	// its entries.
	if (!input_active) {
		return;
	}
	for (MenuEntry& e : entries) {
		if (!e.command) {
			continue;
		}
		if (e.command->entry == nullptr) {
			e.command->entry = &e;
		}
		if (e.command->owner == nullptr) {
			e.command->owner = this;
		}
		e.command->update();
	}
}

std::shared_ptr<CheatScreen::MenuCommand> CheatScreen::ToggleCommand::activate(unsigned key) {
	// Flipped before the hook runs, so activate_hook sees the new state.
	state = !state;
	return MenuCommand::activate(key);
}

void CheatScreen::ToggleCommand::update() {
	MenuCommand::update();
	if (entry != nullptr) {
		const char* text = texts != nullptr ? texts[state ? 1 : 0] : nullptr;
		// Built from the label each time, so state texts do not pile up.
		entry->display_text = entry->label + (text != nullptr ? text : "");
	}
}

std::shared_ptr<CheatScreen::MenuCommand> CheatScreen::LeftRightIntegerCommand::activate(unsigned key) {
	if (entry != nullptr && !entry->text_only && key != 0) {
		const unsigned folded = Cheat_keys::fold(key);
		if (entry->first_usable() && Cheat_keys::fold(entry->first_key) == folded && value > minimum) {
			// The hook may have set a value outside the range, and one step then brings it back:
			// with 0 to 10, 50 goes to min(49, 10) = 10, and -5 goes up to max(-4, 0) = 0.
			value = std::min(value - 1, maximum);
		}
		if (entry->second_usable() && Cheat_keys::fold(entry->second_key) == folded && value < maximum) {
			value = std::max(value + 1, minimum);
		}
	}
	return MenuCommand::activate(key);
}

void CheatScreen::LeftRightIntegerCommand::update() {
	MenuCommand::update();
	if (entry == nullptr) {
		return;
	}
	// Tested after the hook, which may just have replaced the value.
	entry->first_disabled = value <= minimum;
	entry->second_disabled = value >= maximum;
	if (show_value) {
		char shown[16];
		std::snprintf(shown, sizeof shown, "%4i", static_cast<int>(value));
		entry->display_text = entry->label + shown;
	}
}
