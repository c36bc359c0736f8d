/*
 * Builds the top menu of the cheat screen, from which the other pages are reached. Each entry
 * pairs a key and label with a hook that acts on the cheat settings, the shape library or the game
 * clock when it is chosen. States and limits shown by the entries are read while the menu is being
 * built, so they describe that moment. The usecode and teleport pages are built together with it,
 * while an actor's page has to wait until the actor is known.
 */
#include "tools/cheat_screen_input.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "tools/cheat.h"
#include "world/game_clock.h"

#include <climits>
#include <deque>
#include <functional>
#include <string>

namespace {
constexpr int time_set_text = 1308;
constexpr int time_error_text = 1309;
constexpr int minute_prompt_text = 1317;
constexpr int hour_prompt_text = 1318;
constexpr int day_prompt_text = 1319;

// The off and on texts of the toggles, looked up again only when the
// message table was reloaded; a pair once handed out stays as it was, so
// toggles built earlier keep their texts.
struct State_texts {
	std::string off;
	std::string on;
	const char* texts[2] = {nullptr, nullptr};
};

struct Kept_pair {
	explicit Kept_pair(int off_text) : off_text(off_text) {}
	int off_text;
	int32_t count = 0;
	bool looked_up = false;
	// A deque because adding at its end leaves existing elements in place. A vector could move
	// them and break the pointers that earlier toggles hold.
	std::deque<State_texts> made;

	const char* const* current() {
		const int32_t now = Message_table::reload_count();
		// The separate flag covers the first call, when the reload count may equal the initial 0
		// and would look up to date. The on text is expected directly after the off text, as 1280
		// follows 1279.
		if (!looked_up || now != count) {
			State_texts& pair = made.emplace_back();
			pair.off = cheat_text(off_text);
			pair.on = cheat_text(off_text + 1);
			pair.texts[0] = pair.off.c_str();
			pair.texts[1] = pair.on.c_str();
			count = now;
			looked_up = true;
		}
		return made.back().texts;
	}
};

// Constructing these only stores a text number. The message table is first consulted when a menu
// asks for the pair.
Kept_pair pair_a(1279);
Kept_pair pair_b(1281);

using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;

// The state only sets what the toggle shows at first. The effect is told neither the old nor the
// new state, so it must itself flip whatever it governs.
void add_toggle(Entries& list, int x, int y, int text, Kept_pair& pair, bool state, std::function<void()> effect) {
	auto toggle = std::make_shared<CheatScreen::ToggleCommand>(state, pair.current());
	toggle->activate_hook = [effect = std::move(effect)](CheatScreen::MenuCommand*, unsigned) -> Command {
		effect();
		return nullptr;
	};
	list.emplace_front(keyed_choice(x, y, text), toggle);
}

bool paperdoll_game() {
	return game_type == BLACK_GATE || game_type == DEV_GAME || game_type == DEV_GAME_ALT;
}

// Does nothing in other games or when the paperdoll shapes are unavailable. The old state is read
// first and the opposite is saved: if they were on, "no" is written. Without a configuration the
// switch still works but is not stored.
void switch_paperdolls() {
	Shape_library* library = Shape_library::get_instance();
	if (!paperdoll_game() || library == nullptr || !library->are_paperdolls_available()) {
		return;
	}
	const bool was_on = library->are_paperdolls_enabled();
	library->set_paperdolls_enabled(!was_on);
	if (config != nullptr) {
		config->set_string_for_key("config/gameplay/bg_paperdolls", was_on ? "no" : "yes", true);
	}
}

std::shared_ptr<CheatScreen::InputHandlers::Integer> time_input(int32_t maximum, int prompt) {
	return std::make_shared<CheatScreen::InputHandlers::Integer>(false, 0, maximum, false, cheat_text(prompt),
	                                                             cheat_text(time_error_text), std::nullopt,
	                                                             nullptr);
}
} // namespace

Command CheatScreen::RootMenu() {
	const int h = height;
	Game_window* gwin = Game_window::get_instance();
	// A clock set on the screen itself takes precedence over the window's. The hooks keep this
	// plain pointer, so the clock must outlive the menu, and it may be null.
	Game_clock* game_clock = clock != nullptr ? clock : (gwin != nullptr ? gwin->get_clock() : nullptr);
	const Shape_library* library = Shape_library::get_instance();
	Entries list;

	add_toggle(list, 0, h - 99, 1504, pair_a,
	           library != nullptr && library->are_paperdolls_available() && library->are_paperdolls_enabled(),
	           switch_paperdolls);
	add_toggle(list, 0, h - 90, 1505, pair_b, cheat.god_mode, [] { cheat.toggle_god_mode(); });
	add_toggle(list, 0, h - 81, 1506, pair_b, cheat.wizard_mode, [] { cheat.toggle_wizard_mode(); });
	add_toggle(list, 0, h - 72, 1507, pair_b, cheat.infravision, [] { cheat.toggle_infravision(); });
	// Reads as on in map edit mode too, although choosing it calls only the hack mover's toggle.
	add_toggle(list, 0, h - 63, 1508, pair_b, cheat.hack_mover || cheat.map_edit_mode,
	           [] { cheat.toggle_hack_mover(); });
	add_toggle(list, 0, h - 54, 1509, pair_a, gwin != nullptr && gwin->eggs_shown(), [] { cheat.toggle_eggs(); });

	auto set_time = std::make_shared<MenuCommand>();
	auto day = time_input(INT32_MAX, day_prompt_text);
	auto hour = time_input(23, hour_prompt_text);
	auto minute = time_input(59, minute_prompt_text);
	set_time->inputs = {day, hour, minute};
	set_time->activate_hook = [game_clock, day, hour, minute](MenuCommand*, unsigned) -> Command {
		if (game_clock != nullptr) {
			game_clock->restart_at(day->value, hour->value, minute->value);
		}
		// Leaves by throwing instead of returning a command, which is how the message reaches the
		// code that runs the menu.
		throw MenuCommandException{cheat_text(time_set_text), true};
	};
	list.emplace_front(keyed_choice(0, h - 45, 1510), set_time);

	auto npc = std::make_shared<MenuCommand>();
	auto who = std::make_shared<InputHandlers::Actor>(true);
	npc->inputs.push_back(who);
	// The page depends on the actor, so it is built here on demand. Without an actor there is no
	// next command.
	npc->activate_hook = [this, who](MenuCommand*, unsigned) -> Command {
		::Actor* actor = who->get_actor();
		return actor != nullptr ? NPCMenu(actor) : nullptr;
	};
	list.emplace_front(keyed_choice(160, h - 99, 1511), npc);

	list.emplace_front(keyed_choice(160, h - 90, 1512), UsecodeMenu());
	list.emplace_front(keyed_choice(160, h - 81, 1513), TeleportMenu());

	const int rate = game_clock != nullptr ? game_clock->get_time_rate() : 1;
	auto rate_command = std::make_shared<LeftRightIntegerCommand>(1, 20, rate, true);
	rate_command->activate_hook = [game_clock](MenuCommand* self, unsigned) -> Command {
		// The cast is valid because this hook is installed only on the command made just above.
		const int32_t value = static_cast<LeftRightIntegerCommand*>(self)->value;
		if (game_clock != nullptr) {
			// The range already starts at 1; this repeats the lower limit so that the clock is
			// never given a rate of 0 or less from here.
			game_clock->set_time_rate(value <= 0 ? 1 : value);
		}
		return nullptr;
	};
	list.emplace_front(Choice(160, h - 45, Cheat_keys::left, cheat_text(1514), Cheat_keys::right), rate_command);

	auto root = std::make_shared<Menu>(list);
	root->paint_hook = [this](MenuCommand*) {
		print_header();
		return true;
	};
	return root;
}
