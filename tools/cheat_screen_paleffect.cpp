// The cheat screen's palette effect page: how one actor's frames are
// recoloured, written into its palette-transform field.
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"

#include <cstdio>
#include <forward_list>
#include <memory>

namespace {
using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

constexpr int out_of_range_text = 1304;
constexpr int all_ranges = 255;
constexpr uint16_t remap_bit = 0x8000;
// The remap bit together with source 255 shifted into place: 255 << 5 is 0x1fe0, and with 0x8000
// that makes 0x9fe0.
constexpr uint16_t all_ranges_value = 0x9fe0;
constexpr uint16_t translucency_bit = 0x0100;

std::shared_ptr<Integer> paleffect_number_input(int32_t maximum, int prompt, std::optional<int32_t> also_allowed = std::nullopt) {
	return std::make_shared<Integer>(false, 0, maximum, false, cheat_text(prompt), cheat_text(out_of_range_text),
	                                 also_allowed, nullptr);
}

// Writes the field and answers no next command, so the page stays.
Command write_effect(const Game_object_weak& who, int value) {
	if (Actor* actor = actor_of(who)) {
		actor->set_palette_transform(value);
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
	return nullptr;
}

// The status line for a field value; empty for a value no entry writes.
void describe(char* line, size_t size, int f) {
	line[0] = 0;
	if (f == 0) {
		std::snprintf(line, size, "%s%s", cheat_text(1624), cheat_text(1625));
	} else if ((f & all_ranges_value) == all_ranges_value) {
		std::snprintf(line, size, "%s%s%i", cheat_text(1624), cheat_text(1626), f & 0x1f);
	} else if ((f & remap_bit) != 0) {
		std::snprintf(line, size, "%s%s%i%s%i", cheat_text(1624), cheat_text(1627), (f >> 5) & 0x1f, cheat_text(1628),
		              f & 0x1f);
	} else if ((f & translucency_bit) != 0) {
		std::snprintf(line, size, "%s%s%i", cheat_text(1624), cheat_text(1629), f & 0x1f);
	} else if (f <= 0xff) {
		std::snprintf(line, size, "%s%s%i", cheat_text(1624), cheat_text(1630), f);
	}
}
} // namespace

Command CheatScreen::PalEffectMenu(::Actor* actor) {
	if (actor == nullptr) {
		return nullptr;
	}
	const int h = height;
	// The hooks keep a weak reference, so an open page neither keeps the actor alive nor is left
	// with a dangling pointer.
	const Game_object_weak who = actor->weak_from_this();
	int ranges = 0;
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->colour_ranges(ranges);
	}
	// Ranges count from 0, so 32 of them allow 0 to 31. Without a palette only range 0 is offered.
	const int highest_range = ranges > 0 ? ranges - 1 : 0;
	const Shape_library* library = Shape_library::get_instance();
	const int tables = library != nullptr ? library->get_xforms_count() : 0;
	Entries list;

	auto remap = std::make_shared<MenuCommand>();
	// Accepts 255 on top of the normal range, as the way to say that all source ranges are meant.
	auto source = paleffect_number_input(highest_range, 1633, all_ranges);
	CheatScreen::Choice hint(0, h - 9, 0, cheat_text(1634));
	hint.place_left_of(nullptr);
	source->choices.push_back(hint);
	auto target_range = paleffect_number_input(highest_range, 1637);
	remap->inputs = {source, target_range};
	// Stays silent during the first input, then shows the source already chosen while the target
	// is being typed.
	remap->paint_hook = [this, source](MenuCommand* self) {
		if (self->input_index == 0) {
			return false;
		}
		char line[41];
		if (source->value == all_ranges) {
			std::snprintf(line, sizeof line, "%s", cheat_text(1631));
		} else {
			std::snprintf(line, sizeof line, "%s%i", cheat_text(1632), source->value & 0x1f);
		}
		draw_text(0, height - 110, line);
		return false;
	};
	remap->activate_hook = [who, source, target_range](MenuCommand*, unsigned) {
		// Packs the target into bits 0 to 4 and the source above it. Source 3 and target 7 give
		// 0x8000 + 0x60 + 0x07 = 0x8067.
		return write_effect(who, remap_bit | ((source->value << 5) & 0x1fe0) | (target_range->value & 0x1f));
	};
	list.emplace_front(keyed_choice(0, h - 99, 1620), remap);

	// Without translucency tables there is none to choose.
	if (tables > 0) {
		auto translucent = std::make_shared<MenuCommand>();
		auto table = paleffect_number_input(tables, 1635);
		translucent->inputs = {table};
		translucent->activate_hook = [who, table, tables](MenuCommand*, unsigned) {
			// The remainder keeps the index below the table count: with 12 tables, typing 12
			// selects table 0. The enclosing test also ensures the divisor is not 0.
			return write_effect(who, translucency_bit | (table->value % tables));
		};
		list.emplace_front(keyed_choice(0, h - 90, 1621), translucent);
	}

	auto colour = std::make_shared<MenuCommand>();
	auto value = paleffect_number_input(255, 1636);
	colour->inputs = {value};
	// The number is stored as it is, so 0 has the same effect as the entry below that removes the
	// effect.
	colour->activate_hook = [who, value](MenuCommand*, unsigned) { return write_effect(who, value->value); };
	list.emplace_front(keyed_choice(0, h - 81, 1622), colour);

	auto none = std::make_shared<MenuCommand>();
	none->activate_hook = [who](MenuCommand*, unsigned) { return write_effect(who, 0); };
	list.emplace_front(keyed_choice(0, h - 72, 1623), none);

	auto menu = std::make_shared<Menu>(list);
	// Reads the field again at each paint, so a value just written shows at once.
	menu->paint_hook = [this, who](MenuCommand*) {
		if (const Actor* held = actor_of(who)) {
			char line[41];
			describe(line, sizeof line, held->get_palette_transform());
			draw_text(0, height - 119, line);
		}
		return false;
	};
	return menu;
}
