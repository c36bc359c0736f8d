// The cheat screen's teleport, usecode and global-flag pages.
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/palette.h"
#include "usecode/ucinternal.h"
#include "world/world_map.h"

#include <cstdio>
#include <cstdlib>
#include <forward_list>
#include <istream>
#include <memory>

namespace {
using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

// Where latitude and longitude count from, in steps of ten tiles.
constexpr int origin_x = 933;
constexpr int origin_y = 1134;
constexpr int pages_north_text = 1272;
constexpr int pages_south_text = 1273;
constexpr int west_text = 1275;
constexpr int east_text = 1276;
constexpr int map_label_text = 1617;
constexpr int pages_not_in_world_text = 1619;

constexpr int pages_flag_prompt_text = 1326;
// Bounds the number prompt, the scrolling and the flip on the flag page alike, so raising it means
// checking that the machine's flag store can grow as far.
constexpr int highest_flag = 32767;

Game_window* pages_window() {
	return Game_window::get_instance();
}

// Null when there is no game window as well as when the window has no usecode machine, so callers
// need only one check.
Usecode_machine* machine() {
	Game_window* gwin = pages_window();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}

void teleport(const Tile_pos& pos, bool skip_eggs, int map) {
	if (Game_window* gwin = pages_window()) {
		gwin->teleport_party(pos, skip_eggs, map, true);
	}
}

// The cast through signed char fixes the result whether plain char is signed or not: byte 0xE9
// becomes -23 and then 0xFFFFFFE9 before folding. An empty text gives the folded zero byte.
unsigned first_key_of(int text) {
	return Cheat_keys::fold(static_cast<unsigned>(static_cast<int>(static_cast<signed char>(cheat_text(text)[0]))));
}

void draw_line(CheatScreen& screen, int y, const char* text) {
	screen.draw_text(0, y, text);
}

// Builds a prompt answered by one of two keys, each taken from the label text itself, so
// translated labels bring their own keys. The same text numbers must be passed to first_key_of
// when the answer is read back.
std::shared_ptr<CheatScreen::InputHandlers::KeyOnly> direction_input(int prompt, int first, int second, int row) {
	auto input = std::make_shared<CheatScreen::InputHandlers::KeyOnly>(true, cheat_text(prompt));
	for (const int text : {first, second}) {
		const CheatScreen::Choice c = keyed_choice(0, row, text);
		input->add_choice(0, row, c.first_key, c.label);
	}
	// The second ends at the screen's edge, the first where the second begins.
	input->choices[1].y = row;
	// The second choice has to be placed before the first, because the first takes its position
	// from it.
	input->choices[1].place_left_of(nullptr);
	input->choices[0].place_left_of(&input->choices[1]);
	return input;
}
} // namespace

// Builds the page once from the current texts and the highest map number. The first three entries
// appear only when their label text is not empty, the map entry only when a map above 0 exists.
// Each entry's inputs are shared pointers held both by the command and by its hooks, which is how
// the activation reads what was typed. The hooks of the page itself hold this screen by plain
// pointer, so it must outlive the menu.
Command CheatScreen::TeleportMenu() {
	const int h = height;
	Entries list;

	if (*cheat_text(1603) != 0) {
		auto command = std::make_shared<MenuCommand>();
		auto lat_dir = direction_input(1607, 1608, 1609, h - 9);
		auto latitude = std::make_shared<Integer>(false, 0, 193, false, cheat_text(1329), cheat_text(1304),
		                                          std::nullopt, nullptr);
		auto long_dir = direction_input(1610, 1611, 1612, h - 9);
		auto longitude = std::make_shared<Integer>(false, 0, 193, false, cheat_text(1330), cheat_text(1304),
		                                           std::nullopt, nullptr);
		command->inputs = {lat_dir, latitude, long_dir, longitude};
		// The limit of a distance depends on the direction answered just before it, so it can only
		// be set as inputs 1 and 3 begin. The numbers keep the target on tiles that are not
		// negative: 113 north gives 1134 - 1130 = 4 and 93 west gives 933 - 930 = 3. Going the
		// other way, 193 south gives 3064 and 213 east gives 3063. Changing an origin means
		// working out these four limits again.
		command->input_start_hook = [lat_dir, latitude, long_dir, longitude](MenuCommand* self) {
			if (self->input_index == 1) {
				latitude->maximum = lat_dir->key == first_key_of(1608) ? 113 : 193;
			} else if (self->input_index == 3) {
				longitude->maximum = long_dir->key == first_key_of(1611) ? 93 : 213;
			}
		};
		command->activate_hook = [lat_dir, latitude, long_dir, longitude](MenuCommand*, unsigned) -> Command {
			// Tile y grows to the south and x to the east, so north and west subtract. Entering 50
			// north and 20 east gives y = 1134 - 500 = 634 and x = 933 + 200 = 1133.
			const int north = lat_dir->key == first_key_of(1608) ? -1 : 1;
			const int west = long_dir->key == first_key_of(1611) ? -1 : 1;
			const int y = origin_y + north * 10 * latitude->value;
			const int x = origin_x + west * 10 * longitude->value;
			teleport(Tile_pos(static_cast<int16_t>(x), static_cast<int16_t>(y), 0), false, -1);
			return nullptr;
		};
		list.emplace_front(keyed_choice(8, h - 90, 1603), command);
	}

	if (*cheat_text(1604) != 0) {
		auto command = std::make_shared<MenuCommand>();
		const auto tile = [](int32_t maximum, int prompt) {
			return std::make_shared<Integer>(false, 0, maximum, false, cheat_text(prompt), cheat_text(1304),
			                                 std::nullopt, nullptr);
		};
		auto x = tile(3072, 1322);
		auto y = tile(3072, 1323);
		auto lift = tile(255, 1324);
		command->inputs = {x, y, lift};
		// The input limits of 3072 and 255 fit easily in int16_t, so the casts lose nothing.
		command->activate_hook = [x, y, lift](MenuCommand*, unsigned) -> Command {
			teleport(Tile_pos(static_cast<int16_t>(x->value), static_cast<int16_t>(y->value),
			                  static_cast<int16_t>(lift->value)),
			         false, -1);
			return nullptr;
		};
		list.emplace_front(keyed_choice(8, h - 81, 1604), command);
	}

	if (*cheat_text(1605) != 0) {
		auto command = std::make_shared<MenuCommand>();
		auto who = std::make_shared<InputHandlers::Actor>(false);
		command->inputs = {who};
		command->activate_hook = [who](MenuCommand*, unsigned) -> Command {
			::Actor* actor = who->get_actor();
			if (actor == nullptr) {
				return nullptr;
			}
			// An actor without a chunk has no place in the world to go to, so this is tested
			// before its position is used. The exception carries the message to show, while a
			// missing actor above simply ends the command.
			if (actor->get_chunk() == nullptr) {
				throw MenuCommandException{cheat_text(pages_not_in_world_text), false};
			}
			teleport(actor->get_tile_pos(), false, actor->map_number());
			return nullptr;
		};
		list.emplace_front(keyed_choice(8, h - 72, 1605), command);
	}

	const int highest = max_map_number();
	// With map 0 alone there is nothing to switch to, so the entry is left out.
	if (highest > 0) {
		auto command = std::make_shared<MenuCommand>();
		// A gap below the highest map is refused here: teleporting there
		// would find no map to load.
		auto map = std::make_shared<Integer>(false, 0, highest, false, cheat_text(1316), cheat_text(1304), std::nullopt,
		                                     [](Integer* input) { return find_existing_map(input->value, 1) == input->value; });
		command->inputs = {map};
		// Keeps the avatar's tile and changes only the map. This is the one entry here that passes
		// true for skip_eggs.
		command->activate_hook = [map](MenuCommand*, unsigned) -> Command {
			Game_window* gwin = pages_window();
			const ::Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
			if (avatar != nullptr) {
				teleport(avatar->get_tile_pos(), true, map->value);
			}
			return nullptr;
		};
		list.emplace_front(keyed_choice(8, h - 63, 1606), command);
	}

	auto menu = std::make_shared<Menu>(list);
	menu->paint_hook = [this](MenuCommand*) {
		draw_line(*this, 0, cheat_text(1613));
		char line[512];
		std::snprintf(line, sizeof line, "%s - %s!", cheat_text(1614), cheat_text(1615));
		draw_line(*this, 18, line);
		Game_window* gwin = pages_window();
		const ::Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
		if (avatar == nullptr) {
			return true;
		}
		const Tile_pos t = avatar->get_tile_pos();
		// Turns the tile back into degrees, the reverse of the first entry. Division truncates
		// toward zero, so y from 1125 to 1143 shows 0, and 1124 gives -10 / 10, shown as 1. The
		// direction therefore switches at 1124 and 923, ten below each origin, so that a distance
		// of 0 reads as south or east and the first one that reads north or west is 1.
		std::snprintf(line, sizeof line, "%s%d %s %d %s", cheat_text(1271), std::abs((t.y - origin_y) / 10),
		              cheat_text(t.y > 1124 ? pages_south_text : pages_north_text), std::abs((t.x - origin_x) / 10),
		              cheat_text(t.x > 923 ? east_text : west_text));
		draw_line(*this, 63, line);
		std::snprintf(line, sizeof line, "%s(%04x, %04x, %02x)", cheat_text(1277), static_cast<unsigned>(t.x),
		              static_cast<unsigned>(t.y), static_cast<unsigned>(t.z));
		draw_line(*this, 72, line);
		std::snprintf(line, sizeof line, "%s(%04i, %04i, %02i)", cheat_text(1278), static_cast<int>(t.x),
		              static_cast<int>(t.y), static_cast<int>(t.z));
		draw_line(*this, 81, line);
		// The window needs no null check here, since the avatar was obtained through it and a
		// missing avatar has already returned.
		const int current = gwin->get_map() != nullptr ? gwin->get_map()->get_num() : 0;
		// Shows the current map and then the highest map number plus one, so a highest map of 3
		// shows 4 even when there is a gap below it.
		std::snprintf(line, sizeof line, "%s%d %s %d", cheat_text(map_label_text), current, cheat_text(1616),
		              max_map_number() + 1);
		draw_line(*this, 90, line);
		return true;
	};
	return menu;
}

// Builds three entries: run a function on an object, reread the usecode files, and open the flag
// page. The number of function slots is read once, as the page is built, whereas the machine is
// looked up afresh in each hook and may be null there.
Command CheatScreen::UsecodeMenu() {
	const int h = height;
	Usecode_machine* uc = machine();
	const int slots = uc != nullptr ? uc->function_slot_count() : 0;
	Entries list;

	auto run = std::make_shared<MenuCommand>();
	auto object = std::make_shared<InputHandlers::GameObject>(false);
	// A number inside the range can still belong to an empty slot, so the check asks the machine
	// whether the function exists. Without a machine each number is refused.
	auto function = std::make_shared<Integer>(false, 0, slots - 1, false, cheat_text(1638), cheat_text(1639),
	                                          std::nullopt, [](Integer* input) {
		                                          Usecode_machine* m = machine();
		                                          return m != nullptr && m->function_exists(input->value);
	                                          });
	auto event = std::make_shared<Integer>(false, 0, 14, false, cheat_text(1640), cheat_text(1641), std::nullopt,
	                                       nullptr);
	run->inputs = {object, function, event};
	// Once the object has been chosen, offers its own usecode function as the starting text of the
	// next input, for example "0x401" for id 0x401. If there is no object, no machine or no such
	// function, the input is left as it is.
	run->input_start_hook = [object, function](MenuCommand* self) {
		if (self->input_index != 1) {
			return;
		}
		const Game_object* chosen = object->get_object();
		Usecode_machine* m = machine();
		if (chosen == nullptr || m == nullptr) {
			return;
		}
		const int id = chosen->get_usecode_id();
		if (m->function_exists(id)) {
			char text[16];
			std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
			function->set_text(text);
		}
	};
	run->activate_hook = [this, object, function, event](MenuCommand*, unsigned) -> Command {
		Usecode_machine* m = machine();
		if (m == nullptr) {
			return nullptr;
		}
		// Files are read again before the run, so the function executes as it now stands on disk.
		// Only the internal machine can do this; for another kind the cast gives null and the run
		// goes ahead with what is loaded.
		if (auto* internal = dynamic_cast<Usecode_internal*>(m)) {
			internal->read_usecode_files();
		}
		wait_for_release(true);
		m->run_function(function->value, object->get_object(), event->value);
		// Applied after the function returns, when control is back with this screen. The screen
		// may have no palette.
		if (palette) {
			palette->apply(false);
		}
		return nullptr;
	};
	list.emplace_front(keyed_choice(0, h - 99, 1645), run);

	auto reread = std::make_shared<MenuCommand>();
	reread->activate_hook = [](MenuCommand*, unsigned) -> Command {
		if (auto* internal = dynamic_cast<Usecode_internal*>(machine())) {
			internal->read_usecode_files();
		}
		return nullptr;
	};
	list.emplace_front(keyed_choice(0, h - 90, 1646), reread);

	auto flags = std::make_shared<MenuCommand>();
	auto first = std::make_shared<Integer>(false, 0, highest_flag, false, cheat_text(pages_flag_prompt_text),
	                                       cheat_text(1304), std::nullopt, nullptr);
	flags->inputs = {first};
	// Names are loaded on the first visit and kept for later ones. The returned menu is the next
	// command, opened at the number typed, which the input has already held between 0 and
	// highest_flag.
	flags->activate_hook = [this, first](MenuCommand*, unsigned) -> Command {
		if (!global_flag_names_loaded) {
			load_global_flag_names();
		}
		return GlobalFlagMenu(static_cast<uint32_t>(first->value));
	};
	list.emplace_front(keyed_choice(0, h - 81, 1647), flags);

	auto menu = std::make_shared<Menu>(list);
	menu->paint_hook = [this](MenuCommand*) {
		draw_text(0, 0, cheat_text(1642));
		char title[41];
		std::snprintf(title, sizeof title, "%s - %s!", cheat_text(1643), cheat_text(1644));
		draw_text(0, 18, title);
		return true;
	};
	return menu;
}

namespace {
// Replaces whatever names were there. A number the file does not mention keeps an empty string,
// which the flag page treats as unnamed. The texts are copied, so the names stay valid after the
// file and its source are gone.
void fill_names(std::vector<std::string>& names, const Text_msg_file& file) {
	names.clear();
	const Text_msg_list& lines = file.lines();
	// The file's own reader caps its numbers far higher; no flag lies
	// beyond the machine's last, so neither does a name.
	const size_t count = std::min(lines.size(), Usecode_machine::most_flags);
	names.resize(count);
	for (const Text_msg_line& line : lines.entries()) {
		// The list is indexed by the number in the file, not by position, so each number is
		// checked against the capped size before the write.
		if (line.index < count) {
			names[line.index] = std::string(line.text);
		}
	}
}

bool flag_set(uint32_t n) {
	Usecode_machine* m = machine();
	return m != nullptr && m->global_flag(n);
}
} // namespace

// Fills the names from the patch file if there is one, otherwise from the game's resource. A patch
// file replaces the resource entirely: the two are not merged, and one that exists but cannot be
// opened leaves the names as they were without falling back.
void CheatScreen::load_global_flag_names() {
	// Set before anything can fail, so a missing or unreadable file is tried once and not on each
	// visit to the page.
	global_flag_names_loaded = true;
	const std::string patch = "<PATCH>/global_flags.txt";
	if (Path_aliases::is_defined("<PATCH>") && file_exists(patch)) {
		std::unique_ptr<std::istream> in;
		try {
			open_istream(in, patch, true);
		} catch (const std::exception&) {
			return;
		}
		if (!in || !in->good()) {
			return;
		}
		// The source works on a plain pointer to the stream. It is declared after the stream's
		// owner and so is destroyed before it.
		IStreamDataSource source(in.get());
		fill_names(global_flag_names, Text_msg_file::read(source, false));
		return;
	}
	const Game_resource& resource = game_resource("files/global_flags");
	if (resource.str.empty()) {
		return;
	}
	size_t size = 0;
	const std::unique_ptr<uint8_t[]> bytes =
	        Archive_entry::read(Archive_entry{File_spec(resource.str), static_cast<uint32_t>(resource.num)}, size);
	if (!bytes || size == 0) {
		return;
	}
	// Only a view of the bytes, which must stay alive until the names have been copied out.
	IBufferDataView source(bytes.get(), size);
	fill_names(global_flag_names, Text_msg_file::read(source, false));
}

// The number a page is showing lives in its menu's user data, where each entry of the page can
// reach it through its owner. A command without a menu reads 0.
uint32_t menu_number(CheatScreen::MenuCommand* command) {
	const std::shared_ptr<CheatScreen::Menu> menu = command->owner_menu();
	return menu != nullptr ? menu->get_user_data<uint32_t>(0) : 0;
}

// Stores exactly a uint32_t, the type menu_number asks for, so a change of type has to be made in
// both. Does nothing for a command without a menu.
void set_menu_number(CheatScreen::MenuCommand* command, uint32_t n) {
	if (const std::shared_ptr<CheatScreen::Menu> menu = command->owner_menu()) {
		menu->user_data = n;
	}
}

// Adds two ways to change the menu's number, typing it and stepping with the left and right keys.
// Both write through set_menu_number and share the same upper limit.
void add_number_entries(std::forward_list<CheatScreen::MenuEntry>& list, int h, int32_t highest,
                        const std::string& prompt, const std::string& change_label, const std::string& scroll_label) {
	auto go_to = std::make_shared<CheatScreen::MenuCommand>();
	auto number = std::make_shared<Integer>(false, 0, highest, false, prompt, cheat_text(1304), std::nullopt, nullptr);
	go_to->inputs = {number};
	go_to->activate_hook = [number](CheatScreen::MenuCommand* self, unsigned) -> Command {
		set_menu_number(self, static_cast<uint32_t>(number->value));
		return nullptr;
	};
	list.emplace_front(CheatScreen::Choice(0, h - 72, Cheat_keys::up, change_label), go_to);

	auto scroll = std::make_shared<CheatScreen::LeftRightIntegerCommand>(0, highest, 0, false);
	// The scroll command has a value of its own, so it is refreshed from the menu on update. After
	// typing 500, a step to the right then gives 501 instead of continuing from the old value.
	scroll->update_hook = [](CheatScreen::MenuCommand* self) {
		static_cast<CheatScreen::LeftRightIntegerCommand*>(self)->value = static_cast<int32_t>(menu_number(self));
	};
	scroll->activate_hook = [](CheatScreen::MenuCommand* self, unsigned) -> Command {
		set_menu_number(self, static_cast<uint32_t>(static_cast<CheatScreen::LeftRightIntegerCommand*>(self)->value));
		return nullptr;
	};
	list.emplace_front(CheatScreen::Choice(0, h - 63, Cheat_keys::left, scroll_label, Cheat_keys::right), scroll);
}

// Adds a line showing the state of the menu's number and, if its label text is not empty, an entry
// that flips it. The hooks copy both functions, because they run long after the references passed
// here have ended.
void add_flag_state_entries(std::forward_list<CheatScreen::MenuEntry>& list, int h,
                            const std::function<bool(uint32_t)>& is_set, const std::function<void(uint32_t)>& flip) {
	auto state_line = std::make_shared<CheatScreen::MenuCommand>();
	state_line->update_hook = [is_set](CheatScreen::MenuCommand* self) {
		self->entry->display_text = cheat_text(is_set(menu_number(self)) ? 1594 : 1595);
	};
	CheatScreen::Choice state_choice(0, h - 90, 0, "");
	state_choice.text_only = true;
	list.emplace_front(state_choice, state_line);

	if (*cheat_text(1596) != 0) {
		auto toggle = std::make_shared<CheatScreen::MenuCommand>();
		toggle->activate_hook = [flip](CheatScreen::MenuCommand* self, unsigned) -> Command {
			flip(menu_number(self));
			return nullptr;
		};
		list.emplace_front(keyed_choice(160, h - 90, 1596), toggle);
	}
}

// Builds the page for one flag at a time. Its entries never talk to each other directly: typing or
// scrolling changes the number in the menu, and the name, state and flip hooks read it from there
// when they run.
Command CheatScreen::GlobalFlagMenu(uint32_t first) {
	const int h = height;
	Entries list;

	auto name_line = std::make_shared<MenuCommand>();
	name_line->update_hook = [this](MenuCommand* self) {
		const uint32_t n = menu_number(self);
		const char* name = n < global_flag_names.size() && !global_flag_names[n].empty()
		                           ? global_flag_names[n].c_str()
		                           : cheat_text(1599);
		char number[16];
		std::snprintf(number, sizeof number, "%d ", static_cast<int>(n));
		// Built from the fixed label each time, so repeated updates do not pile up. Flag 42
		// without a name shows the label, "42 " and text 1599.
		self->entry->display_text = self->entry->label + number + name;
	};
	CheatScreen::Choice name_choice(0, h - 99, 0, cheat_text(1598));
	name_choice.text_only = true;
	list.emplace_front(name_choice, name_line);

	add_flag_state_entries(list, h, flag_set, [](uint32_t n) {
		Usecode_machine* m = machine();
		if (n > highest_flag || m == nullptr) {
			return;
		}
		std::vector<uint8_t>& flags = m->global_flags();
		// The new value is worked out before the store may grow, and is written afterwards as
		// exactly 0 or 1.
		const uint8_t value = m->global_flag(n) ? 0 : 1;
		if (n >= flags.size()) {
			const size_t block = Usecode_machine::flag_block;
			// Grows to the end of the block that holds the flag: with a block of B flags, flag 2B
			// + 5 gives a size of 3B. New flags start at 0. The cap must stay above highest_flag,
			// or the write below would fall past the end.
			flags.resize(std::min((n / block + 1) * block, Usecode_machine::most_flags), 0);
		}
		flags[n] = value;
	});

	add_number_entries(list, h, highest_flag, cheat_text(pages_flag_prompt_text), cheat_text(1600), cheat_text(1601));

	auto menu = std::make_shared<Menu>(list);
	menu->user_data = first;
	menu->paint_hook = [](MenuCommand*) { return false; };
	return menu;
}
