// The cheat screen's flag pages of one actor: the page of its named object
// and type flags in three columns, and the page of any of its 64 object
// flags by number.
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"

#include <algorithm>
#include <cstdio>
#include <forward_list>
#include <memory>
#include <span>

namespace {
using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

// Labels are messages 1560 to 1589: a row's text is an offset from here, so text 9 reads message
// 1569. The toggle state texts begin right after them at 1590, so a higher label_count would let a
// row show one of those as its label.
constexpr int first_label_text = 1560;
constexpr int label_count = 30;
constexpr int no_such_entry_text = 1301;
constexpr int out_of_range_text = 1304;
constexpr int flag_prompt_text = 1327;
constexpr int temperature_prompt_text = 1328;
constexpr int first_flag_name_text = 1392;
constexpr int flag_line_text = 1597;
// Bounds both the number the player may type and the number the flag page keeps; the flag names
// fill messages 1392 to 1455, one for each number from 0.
constexpr int highest_object_flag = 63;

// The low byte of a row's kind: what the row changes.
constexpr int own_command = 0;
constexpr int idle_toggle = 1;
constexpr int object_flag = 2;
constexpr int type_flag = 3;
// The bits that keep a row to some actors.
constexpr int avatar_only = 0x100;
constexpr int others_only = 0x400;
// Splits a kind in two: avatar_only | object_flag is 0x102, which gives 0x100 under this mask and
// 2 under 0xff.
constexpr int group_bits = avatar_only | others_only;

// One row of the flag page. A toggle row leaves command empty and gets the
// toggle that the column builder makes for it.
struct Flag_s {
	int key;
	int text;
	int flag;
	Command command;
	int kind;
	const char* const* states;
};

// The state texts of the toggles: kept for the whole run and fetched again
// once the message table has been reloaded.
const char* pair_a[2] = {"", ""};
const char* pair_b[2] = {"", ""};
const char* const unknown_pair[2] = {"?", "?"};
int32_t pairs_seen = -1;

// Overwrites the arrays in place, as the rows point to the arrays and not to the texts. Has to run
// before toggles are built from them, since the arrays start out with empty texts.
void refresh_pairs() {
	if (pairs_seen == Message_table::reload_count()) {
		return;
	}
	pair_a[0] = cheat_text(1590);
	pair_a[1] = cheat_text(1591);
	pair_b[0] = cheat_text(1592);
	pair_b[1] = cheat_text(1593);
	pairs_seen = Message_table::reload_count();
}

// Number 0 is the Avatar. A kind with neither group bit fits every actor, and one with both would
// fit none: 0x102 fits number 0 alone, 0x402 fits the others, and 2 fits both.
bool applies(int kind, const Actor& actor) {
	const bool avatar = actor.get_npc_num() == 0;
	if ((kind & avatar_only) != 0) {
		return avatar && (kind & others_only) == 0;
	}
	if ((kind & others_only) != 0) {
		return !avatar;
	}
	return true;
}

// A text's first byte as a key code, sign-extended as the menus read keys.
unsigned key_of(const char* text) {
	// Goes through signed char so the result doesn't depend on whether plain char is signed: byte
	// 0xE9 becomes -23 and then 0xFFFFFFE9, while ASCII letters keep their value.
	return static_cast<unsigned>(static_cast<int>(static_cast<signed char>(text[0])));
}

// Builds the text from the unchanged label each time, so a new value replaces the old one instead
// of following it. The command must already have its entry.
void set_shown(CheatScreen::MenuCommand* self, const char* format, int value) {
	char shown[16];
	std::snprintf(shown, sizeof shown, format, value);
	self->entry->display_text = self->entry->label + shown;
}

// The hooks outlive the row, which sits in a local array of NPCFlagMenu, so they copy its kind and
// flag. They hold the actor weakly and look it up on each call. The screen is held by reference
// and must outlive the menu.
Command toggle_for(const Flag_s& row, const Game_object_weak& who, CheatScreen& screen) {
	auto toggle = std::make_shared<CheatScreen::ToggleCommand>(false, row.states);
	const int kind = row.kind;
	const int flag = row.flag;
	toggle->update_hook = [who, kind, flag](CheatScreen::MenuCommand* self) {
		Actor* actor = actor_of(who);
		if (self->entry != nullptr) {
			self->entry->first_disabled = actor == nullptr || !applies(kind, *actor);
		}
		if (actor == nullptr) {
			return;
		}
		auto* toggle = static_cast<CheatScreen::ToggleCommand*>(self);
		if ((kind & 0xff) == object_flag) {
			toggle->state = actor->get_flag(flag);
		} else if ((kind & 0xff) == type_flag) {
			toggle->state = actor->get_type_flag(flag);
		}
	};
	toggle->activate_hook = [who, kind, flag, &screen](CheatScreen::MenuCommand* self, unsigned) -> Command {
		Actor* actor = actor_of(who);
		if (actor == nullptr || !applies(kind, *actor)) {
			throw CheatScreen::MenuCommandException{cheat_text(no_such_entry_text), true};
		}
		// Writes the state to the flag without flipping it: the toggle must already hold the new
		// state when this hook runs.
		const bool set = static_cast<CheatScreen::ToggleCommand*>(self)->state;
		if ((kind & 0xff) == object_flag) {
			if (set) {
				actor->set_flag(flag);
			} else {
				actor->clear_flag(flag);
			}
		} else if ((kind & 0xff) == type_flag) {
			if (set) {
				actor->set_type_flag(flag);
			} else {
				actor->clear_type_flag(flag);
			}
		}
		// A flag may have changed the colours (poison, invisibility): the
		// screen keeps its own.
		if (screen.palette) {
			screen.palette->apply(false);
		}
		return nullptr;
	};
	return toggle;
}

// Places a column's rows from the top row down; a run of rows for the
// Avatar alone and the run for the others after it share their places.
void add_column(Entries& list, std::span<Flag_s> rows, int x, int h, const Game_object_weak& who,
                CheatScreen& screen) {
	int y = h - 108;
	int saved = y;
	int previous = 0;
	for (Flag_s& row : rows) {
		const int group = row.kind & group_bits;
		// Entering a group from common rows saves the place, and going straight from one group to
		// the other returns to it. Going back to common rows leaves y below the run just placed,
		// so the second run must be at least as long as the first, or the next rows would land on
		// the first run's last ones.
		if (group != previous) {
			if (previous == 0) {
				saved = y;
			} else if (group != 0) {
				y = saved;
			}
		}
		previous = group;
		const char* label = row.text < label_count ? cheat_text(first_label_text + row.text) : "";
		// A row with no label, or an own command without a command, is left out but still takes
		// its 9 pixels, so the rows below keep their places.
		const bool skipped = *label == 0 || (!row.command && (row.kind & 0xff) == own_command);
		if (!skipped) {
			if (!row.command) {
				row.command = toggle_for(row, who, screen);
			}
			unsigned key = static_cast<unsigned>(row.key);
			std::string shown = label;
			// A row that can be activated and has no key of its own takes it from the label:
			// "xName" would give the key 'x' and show "Name". Rows without an activate hook, such
			// as the warmth line, show the whole label and keep key 0.
			if (key == 0 && row.command->activate_hook) {
				key = key_of(label);
				shown = label + 1;
			}
			list.emplace_front(CheatScreen::Choice(x, y, key, shown), row.command);
		}
		y += 9;
	}
}

Command skin_command(const Game_object_weak& who) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	command->update_hook = [who](CheatScreen::MenuCommand* self) {
		const Actor* actor = actor_of(who);
		self->entry->first_disabled = actor == nullptr || actor->get_npc_num() != 0;
		if (actor != nullptr) {
			set_shown(self, "%d", actor->get_skin_color());
		}
	};
	command->activate_hook = [who](CheatScreen::MenuCommand*, unsigned) -> Command {
		Actor* actor = actor_of(who);
		if (actor == nullptr) {
			return nullptr;
		}
		const Shape_library* library = Shape_library::get_instance();
		const bool multiracial = library != nullptr && library->is_multiracial_available();
		const Skin_data* next = Misc_shape_tables::get_next_skin(
		        actor->get_skin_color(), actor->get_type_flag(Actor::tf_sex), multiracial, false, false, false);
		// Without a next skin the colour stays as it is; the shape is refreshed either way.
		if (next != nullptr) {
			actor->set_skin_color(next->skin);
		}
		actor->refresh_avatar_shape();
		return nullptr;
	};
	return command;
}

Command temperature_command(const Game_object_weak& who) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	auto degrees = std::make_shared<Integer>(false, 0, 63, false, cheat_text(temperature_prompt_text),
	                                         cheat_text(out_of_range_text), std::nullopt, nullptr);
	// The input list and the activate hook share this one handler, so the hook reads the value
	// that the handler has checked against 0 to 63.
	command->inputs = {degrees};
	command->update_hook = [who](CheatScreen::MenuCommand* self) {
		if (const Actor* actor = actor_of(who)) {
			set_shown(self, " %02i", actor->get_temperature());
		}
	};
	command->activate_hook = [who, degrees](CheatScreen::MenuCommand*, unsigned) -> Command {
		if (Actor* actor = actor_of(who)) {
			actor->set_temperature(degrees->value);
		}
		return nullptr;
	};
	return command;
}

// Has no activate hook, so add_column gives it no key and shows the label whole. A missing actor
// counts as the Avatar here, which hides the row.
Command record_tag_line(const Game_object_weak& who) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	command->update_hook = [who](CheatScreen::MenuCommand* self) {
		const Actor* actor = actor_of(who);
		const bool avatar = actor == nullptr || actor->get_npc_num() == 0;
		// Not drawn for the Avatar: no key and not text either.
		self->entry->first_disabled = avatar;
		self->entry->text_only = !avatar;
		if (actor != nullptr) {
			set_shown(self, " %02i", actor->get_npc_id());
		}
	};
	return command;
}

Command warmth_line(const Game_object_weak& who) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	command->update_hook = [who](CheatScreen::MenuCommand* self) {
		self->entry->text_only = true;
		if (const Actor* actor = actor_of(who)) {
			set_shown(self, " %04i", actor->total_warmth());
		}
	};
	return command;
}
} // namespace

// Builds the page from three local tables, which add_column turns into menu entries; the tables go
// away on return, while the entries keep their commands. No actor gives no menu.
Command CheatScreen::NPCFlagMenu(::Actor* actor) {
	if (actor == nullptr) {
		return nullptr;
	}
	refresh_pairs();
	const Game_object_weak who = actor->weak_from_this();
	const int h = height;

	auto advanced = std::make_shared<MenuCommand>();
	auto first = std::make_shared<Integer>(false, 0, highest_object_flag, false, cheat_text(flag_prompt_text),
	                                       cheat_text(out_of_range_text), std::nullopt, nullptr);
	advanced->inputs = {first};
	advanced->activate_hook = [this, who, first](MenuCommand*, unsigned) -> Command {
		Actor* held = actor_of(who);
		return held != nullptr ? AdvancedFlagMenu(static_cast<uint32_t>(first->value), held) : nullptr;
	};

	Flag_s column1[] = {
	        {0, 0, 1, nullptr, object_flag, pair_a},
	        {0, 1, 2, nullptr, object_flag, pair_a},
	        {0, 2, 3, nullptr, object_flag, pair_a},
	        {0, 3, 7, nullptr, object_flag, pair_a},
	        {0, 4, 8, nullptr, object_flag, pair_a},
	        {0, 5, 9, nullptr, object_flag, pair_a},
	        {0, 6, 29, nullptr, object_flag, pair_a},
	        {0, 7, 32, nullptr, object_flag, pair_a},
	        {static_cast<int>(Cheat_keys::up), 8, 0, advanced, own_command, nullptr},
	};
	Flag_s column2[] = {
	        {0, 9, 6, nullptr, object_flag, pair_a},
	        {0, 10, 0, nullptr, object_flag, pair_a},
	        {0, 11, 4, nullptr, type_flag, pair_a},
	        {0, 12, 5, nullptr, type_flag, pair_a},
	        {0, 13, 6, nullptr, type_flag, pair_a},
	        {0, 14, 7, nullptr, type_flag, pair_a},
	        {0, 15, 0, nullptr, idle_toggle, unknown_pair},
	        {0, 16, 14, nullptr, type_flag, pair_a},
	        {0, 17, 38, nullptr, avatar_only | object_flag, pair_a},
	};
	// On a 200-line screen the column starts at 92. The Avatar's rows 20 to 22 and the others'
	// rows 23 to 25 both take 110, 119 and 128; row 26 follows at 137, and row 29, for the Avatar
	// alone, ends the column at 164.
	Flag_s column3[] = {
	        {0, 18, 15, nullptr, type_flag, pair_a},
	        {0, 19, 10, nullptr, type_flag, pair_a},
	        {0, 20, 9, nullptr, avatar_only | type_flag, pair_b},
	        {0, 21, 0, skin_command(who), avatar_only, nullptr},
	        {0, 22, 34, nullptr, avatar_only | object_flag, pair_a},
	        {0, 23, 28, nullptr, others_only | object_flag, pair_a},
	        {0, 24, 31, nullptr, others_only | object_flag, pair_a},
	        {0, 25, 0, record_tag_line(who), others_only, nullptr},
	        {0, 26, 37, nullptr, object_flag, pair_a},
	        {0, 27, 0, temperature_command(who), own_command, nullptr},
	        {0, 28, 0, warmth_line(who), own_command, nullptr},
	        {0, 29, 35, nullptr, avatar_only | object_flag, pair_a},
	};

	Entries list;
	add_column(list, column1, 0, h, who, *this);
	add_column(list, column2, 104, h, who, *this);
	add_column(list, column3, 208, h, who, *this);

	auto menu = std::make_shared<Menu>(list);
	menu->paint_hook = [](MenuCommand*) { return false; };
	return menu;
}

// The current flag number lives in the menu's user data, and the rows read it from there whenever
// they need it, so scrolling changes one number and not the rows. A null or vanished actor shows
// the flag as not set, and flipping it does nothing.
Command CheatScreen::AdvancedFlagMenu(uint32_t first, ::Actor* actor) {
	const int h = height;
	const Game_object_weak who = actor != nullptr ? actor->weak_from_this() : Game_object_weak();
	Entries list;

	auto flag_line = std::make_shared<MenuCommand>();
	flag_line->update_hook = [](MenuCommand* self) {
		const uint32_t n = menu_number(self);
		char number[16];
		std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
		const char* name =
		        n <= highest_object_flag ? cheat_text(first_flag_name_text + static_cast<int>(n)) : "";
		// Nothing is put between number and name, so a space there has to come from the name's
		// message.
		self->entry->display_text = self->entry->label + number + name;
	};
	CheatScreen::Choice flag_choice(0, h - 108, 0, cheat_text(flag_line_text));
	flag_choice.text_only = true;
	list.emplace_front(flag_choice, flag_line);

	add_flag_state_entries(
	        list, h,
	        [who](uint32_t n) {
		        const Actor* held = actor_of(who);
		        return held != nullptr && held->get_flag(static_cast<int>(n));
	        },
	        [who](uint32_t n) {
		        Actor* held = actor_of(who);
		        if (held == nullptr) {
			        return;
		        }
		        if (held->get_flag(static_cast<int>(n))) {
			        held->clear_flag(static_cast<int>(n));
		        } else {
			        held->set_flag(static_cast<int>(n));
		        }
	        });

	add_number_entries(list, h, highest_object_flag, cheat_text(flag_prompt_text), " Change Flag", "Scroll Flags");

	auto menu = std::make_shared<Menu>(list);
	// A higher start is cut to the last flag, so 70 opens at 63. The type matters: menu_number
	// answers 0 when the user data holds something other than its number.
	menu->user_data = std::min<uint32_t>(first, highest_object_flag);
	return menu;
}
