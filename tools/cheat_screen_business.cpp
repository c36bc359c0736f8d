// The cheat screen's schedule editor for one NPC.
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "actors/schedule_entry.h"
#include "game/gamewin.h"
#include "schedules/schedule.h"
#include "shapes/strings.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <forward_list>
#include <memory>
#include <optional>

namespace {
using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

constexpr int periods = 8;
constexpr int activity_prompt_text = 1321;
constexpr int set_activity_text = 1464;
constexpr int set_place_text = 1465;
constexpr int clear_text = 1466;
constexpr int set_now_text = 1467;
constexpr int revert_text = 1468;

std::shared_ptr<Integer> input(bool allow_empty, int32_t maximum, int prompt) {
	return std::make_shared<Integer>(allow_empty, 0, maximum, false, cheat_text(prompt), cheat_text(1304),
	                                 std::nullopt, nullptr);
}

// The day is eight periods of three hours, four to each half. Period 0 is hour 12 with text 601,
// period 4 is hour 12 with text 602, and period 5 is hour 3 with text 602.
std::string period_text(int i) {
	const int hour = i % 4 == 0 ? 12 : 3 * (i % 4);
	char text[32];
	std::snprintf(text, sizeof text, "%2i %2s:", hour, cheat_text(i < 4 ? 601 : 602));
	return text;
}

int text_cells(const char* text) {
	return static_cast<int>(std::strlen(text));
}

void schedule_page(CheatScreen& screen, const Actor& actor) {
	char line[512];
	std::snprintf(line, sizeof line, "%s%i - %s", cheat_text(1532), actor.get_npc_num(), actor.display_name().c_str());
	screen.draw_text(0, 0, line);
	const Tile_pos t = actor.get_tile_pos();
	std::snprintf(line, sizeof line, "%s(%04i, %04i, %02i)", cheat_text(1533), static_cast<int>(t.x),
	              static_cast<int>(t.y), static_cast<int>(t.z));
	screen.draw_text(0, 8, line);
	const int now = actor.get_schedule_type();
	std::snprintf(line, sizeof line, "%s%2i - %s", cheat_text(1535), now, schedule_type_name(now));
	screen.draw_text(0, 16, line);
	const std::vector<Schedule_entry>* list = actor.schedule_list();
	// The Avatar's day is the player's: its list, where the engine keeps
	// one, is not its schedule.
	if (list == nullptr || actor.is_monster() || actor.get_npc_num() == 0) {
		return;
	}
	screen.draw_text(0, 28, "Schedules:");
	// Indexing by period makes the order of the list irrelevant. Of two entries for the same
	// period the later one is shown, and a period without one prints just its label.
	std::array<std::optional<Schedule_entry>, periods> table;
	for (const Schedule_entry& e : *list) {
		// An entry of a period the day does not have is not shown.
		if (e.time < periods) {
			table[e.time] = e;
		}
	}
	for (int i = 0; i < periods; ++i) {
		const int y = 36 + 8 * i;
		screen.draw_text(0, y, period_text(i).c_str());
		if (const std::optional<Schedule_entry>& e = table[static_cast<size_t>(i)]) {
			std::snprintf(line, sizeof line, "%2i (%4i,%4i,%2i) - %s", e->type, e->x, e->y, e->z,
			              schedule_type_name(e->type));
			screen.draw_text(56, y, line);
		}
	}
}
} // namespace

// Types from 128 up are named by the string table and 0 to 34 by texts 1344 to 1378. The rest give
// an empty string, not null, since callers print the result with %s.
const char* schedule_type_name(int type) {
	if (type >= 128) {
		return Strings::schedule_names.text(static_cast<uint32_t>(type));
	}
	return type >= 0 && type <= 34 ? cheat_text(1344 + type) : "";
}

Command CheatScreen::BusinessMenu(::Actor* actor) {
	if (actor == nullptr) {
		return nullptr;
	}
	const int h = height;
	const int w = width;
	// The hooks run long after this method returns, so they keep a weak reference and ask who()
	// each time. When the NPC is gone they do nothing. The paint hooks also capture this, so the
	// menu must not be painted after the screen is destroyed.
	Game_object_weak held = actor->weak_from_this();
	const auto who = [held]() -> Actor* {
		const Game_object_shared object = held.lock();
		return object != nullptr ? object->to_actor() : nullptr;
	};
	const std::function<bool(MenuCommand*)> activity_list = [this, w](MenuCommand*) {
		for (int t = 0; t < 32; ++t) {
			char line[64];
			std::snprintf(line, sizeof line, "%2i:%s", t, cheat_text(1344 + t));
			// Eleven names to a column, three columns: type 25 lands in column 2, row 3, which on
			// a 320-wide screen is x 213, y 24.
			draw_text((t / 11) * w / 3, (t % 11) * 8, line);
		}
		return true;
	};
	Entries list;
	// Monsters and NPC 0 get no rows for the periods and no revert, just the command that sets the
	// activity now.
	const bool full = actor->get_npc_num() > 0 && !actor->is_monster();
	if (full) {
		for (int i = 0; i < periods; ++i) {
			const std::string period = period_text(i);
			const int y = h - 100 + 8 * i;
			Choice label(0, y, 0, period);
			label.text_only = true;
			// Entries go in at the front, so the finished list runs in the reverse of the order in
			// which they are made here.
			list.emplace_front(label, nullptr);

			// A label of six characters takes 48 pixels, and one empty cell puts the first key at
			// 56.
			const int x1 = 8 * static_cast<int>(period.size()) + 8;
			auto set_activity = std::make_shared<MenuCommand>();
			auto type = input(false, 31, activity_prompt_text);
			set_activity->inputs = {type};
			set_activity->paint_hook = activity_list;
			// The hook shares the input object with the command, so it reads the number entered by
			// the time it runs, not the one present when the menu was built.
			set_activity->activate_hook = [who, i, type](MenuCommand*, unsigned) -> Command {
				if (Actor* npc = who()) {
					npc->set_schedule_type_at(i, type->value);
				}
				return nullptr;
			};
			list.emplace_front(Choice(x1, y, 'A' + static_cast<unsigned>(i), cheat_text(set_activity_text)),
			                   set_activity);

			// A one-letter key box takes 24 pixels before the text, and the other 8 leave a gap:
			// from 56, a text of eight cells puts the next column at 152.
			const int x2 = x1 + 8 * text_cells(cheat_text(set_activity_text)) + 32;
			auto set_place = std::make_shared<MenuCommand>();
			auto tx = input(false, 3072, 1322);
			auto ty = input(false, 3072, 1323);
			// The lift may be left empty, while both coordinates must be given.
			auto lift = input(true, 255, 1324);
			set_place->inputs = {tx, ty, lift};
			set_place->activate_hook = [who, i, tx, ty, lift](MenuCommand*, unsigned) -> Command {
				if (Actor* npc = who()) {
					npc->set_schedule_place_at(i, Tile_pos(static_cast<int16_t>(tx->value), static_cast<int16_t>(ty->value),
					                                       static_cast<int16_t>(lift->value)));
				}
				return nullptr;
			};
			list.emplace_front(Choice(x2, y, 'I' + static_cast<unsigned>(i), cheat_text(set_place_text)), set_place);

			const int x3 = x2 + 8 * text_cells(cheat_text(set_place_text)) + 32;
			auto clear = std::make_shared<MenuCommand>();
			clear->activate_hook = [who, i](MenuCommand*, unsigned) -> Command {
				if (Actor* npc = who()) {
					npc->remove_schedule_at(i);
				}
				return nullptr;
			};
			list.emplace_front(Choice(x3, y, '1' + static_cast<unsigned>(i), cheat_text(clear_text)), clear);
		}
		auto revert = std::make_shared<MenuCommand>();
		revert->activate_hook = [who](MenuCommand*, unsigned) -> Command {
			Game_window* gwin = Game_window::get_instance();
			if (Actor* npc = who(); npc != nullptr && gwin != nullptr) {
				gwin->revert_npc_schedule(npc);
			}
			return nullptr;
		};
		// Revert stands on the same row as the command that sets the activity now, to the right of
		// its text. A text of 12 cells gives 120, and an empty one still gives 32.
		const int revert_x = 8 * std::max(0, text_cells(cheat_text(set_now_text)) - 1) + 32;
		list.emplace_front(keyed_choice(revert_x, h - 36, revert_text), revert);
	}

	auto set_now = std::make_shared<MenuCommand>();
	auto now = input(false, 31, activity_prompt_text);
	set_now->inputs = {now};
	set_now->paint_hook = activity_list;
	set_now->activate_hook = [who, now](MenuCommand*, unsigned) -> Command {
		if (Actor* npc = who()) {
			std::unique_ptr<Schedule> made;
			npc->change_schedule(now->value, &made);
		}
		return nullptr;
	};
	// The period rows fill h - 100 to h - 44, so this goes on the next row, h - 36. Without them
	// it moves up to where they would begin.
	list.emplace_front(keyed_choice(0, full ? h - 36 : h - 100, set_now_text), set_now);

	auto menu = std::make_shared<Menu>(list);
	// The page is read from the NPC again at each paint, so a change made by one of the commands
	// shows the next time the menu is painted.
	menu->paint_hook = [this, who](MenuCommand*) {
		if (const Actor* npc = who()) {
			schedule_page(*this, *npc);
		}
		return true;
	};
	return menu;
}
