// The cheat screen's page for one actor: its menu, its stats and the block
// of facts above them.
#include "tools/cheat_screen_input.h"

#include "actors/actor.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "shapes/shape_frame.h"

#include <cstdio>
#include <functional>
#include <forward_list>
#include <memory>

namespace {
using Entries = std::forward_list<CheatScreen::MenuEntry>;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

constexpr int shape_set_text = 1312;
constexpr int name_set_text = 1314;
constexpr int name_prompt_text = 1332;
constexpr int empty_name_text = 1302;
constexpr int not_in_world_text = 1619;
constexpr int property_experience = 8;
constexpr int property_training = 7;
constexpr int property_health = 3;
// Shown for NPC 0, whose number has no negative form.
constexpr int avatar_reference = 0xfe9c;

// The actor of the NPC menu that holds the command (or of the menu under
// the stats submenu that holds it).
Actor* menu_actor(CheatScreen::MenuCommand* command) {
	const std::shared_ptr<CheatScreen::Menu> menu = command->owner_menu();
	return menu != nullptr ? menu->get_user_actor() : nullptr;
}

// Entries look the actor up through the menu each time they run, so this one change moves the
// whole page to another actor.
void set_menu_actor(CheatScreen::MenuCommand* command, Actor* actor) {
	if (const std::shared_ptr<CheatScreen::Menu> menu = command->owner_menu()) {
		menu->set_user_actor(actor);
	}
}

// Switches off both keys of the entry while the menu has no actor, or its actor has left the game.
// A command not yet tied to an entry is left alone.
void enable_with_actor(CheatScreen::MenuCommand* command) {
	if (command->entry == nullptr) {
		return;
	}
	const bool off = menu_actor(command) == nullptr;
	command->entry->first_disabled = off;
	command->entry->second_disabled = off;
}

std::shared_ptr<Integer> number_input(int32_t maximum) {
	return std::make_shared<Integer>(false, 0, maximum, false);
}

// A plain command under the enable rule.
std::shared_ptr<CheatScreen::MenuCommand> actor_command() {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	command->update_hook = enable_with_actor;
	return command;
}

// Builds a command that asks for a number from 0 to maximum and stores it in the given property of
// the actor that who finds. The actor is looked up on activation, so one chosen after the menu was
// built is used; without one the number is dropped.
Command property_command(int property, int32_t maximum, const std::function<Actor*(CheatScreen::MenuCommand*)>& who) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	auto value = number_input(maximum);
	command->inputs = {value};
	// The hook shares the input and gets the command as self. Capturing the command's own shared
	// pointer would make it keep itself alive.
	command->activate_hook = [property, value, who](CheatScreen::MenuCommand* self, unsigned) -> Command {
		if (Actor* actor = who(self)) {
			actor->set_property_value(property, value->value);
		}
		return nullptr;
	};
	return command;
}

// The stats submenu's actor: that of the NPC menu under it.
Actor* stats_actor(CheatScreen::MenuCommand* command) {
	// Goes two menus down: the first owner is the stats menu, which has no actor of its own, and
	// its owner is the NPC menu.
	const std::shared_ptr<CheatScreen::Menu> stats = command->owner_menu();
	return stats != nullptr ? menu_actor(stats.get()) : nullptr;
}

Command stats_menu(int h) {
	struct Row {
		// Distance from the bottom of the screen: with a height of 200, the row with 108 is drawn
		// at 92 and the one with 45 at 155.
		int y;
		int property;
		int text;
	};
	static constexpr Row rows[] = {{108, 1, 1552}, {99, 9, 1553}, {90, 2, 1554}, {81, 0, 1555},
	                               {72, 4, 1556},  {63, 3, 1557}, {54, 6, 1558}, {45, 5, 1559}};
	Entries list;
	for (const Row& row : rows) {
		Command command = property_command(row.property, 255, stats_actor);
		const int property = row.property;
		// Unlike enable_with_actor, this leaves the keys on. Without an actor the entry keeps the
		// text it had.
		command->update_hook = [property](CheatScreen::MenuCommand* self) {
			const Actor* actor = stats_actor(self);
			if (actor == nullptr || self->entry == nullptr) {
				return;
			}
			char shown[16];
			std::snprintf(shown, sizeof shown, "%3d", actor->property_value(property));
			self->entry->display_text = self->entry->label + shown;
		};
		// Each entry goes to the front, so the list runs in reverse order of the rows. The place
		// on the screen comes from y and does not depend on it.
		list.emplace_front(keyed_choice(0, h - row.y, row.text), command);
	}
	return std::make_shared<CheatScreen::Menu>(list);
}

const char* alignment_name(int alignment) {
	// Only the low 16 bits count, read as signed: 65535 becomes -1 and gets the empty name, while
	// 0 to 3 give messages 1456 to 1459.
	const auto a = static_cast<int16_t>(alignment);
	return a >= 0 && a <= 3 ? cheat_text(1456 + a) : "";
}
} // namespace

// Builds the page for an actor, which may be null: most entries are then disabled, but choosing or
// stepping to an NPC still works. The hooks keep this, so the menu must not outlive the screen.
// They ask the menu for its actor instead of keeping the one passed in, as the player can switch
// to another.
Command CheatScreen::NPCMenu(::Actor* actor) {
	const int h = height;
	Entries list;

	auto business = actor_command();
	business->activate_hook = [this](MenuCommand* self, unsigned) { return BusinessMenu(menu_actor(self)); };
	list.emplace_front(keyed_choice(0, h - 99, 1520), business);

	auto shape = actor_command();
	auto shape_input = std::make_shared<InputHandlers::Shape>(false, false);
	shape->inputs = {shape_input};
	shape->activate_hook = [shape_input](MenuCommand* self, unsigned) -> Command {
		Actor* npc = menu_actor(self);
		if (npc == nullptr) {
			return nullptr;
		}
		// NPC 0 changes by polymorph_to(), the others by a plain change of shape.
		if (npc->get_npc_num() == 0) {
			npc->polymorph_to(shape_input->shape);
		} else {
			npc->set_shape(shape_input->shape);
		}
		if (Game_window* gwin = Game_window::get_instance()) {
			// The game view behind the cheat screen must be painted anew to show the shape.
			gwin->set_all_dirty();
		}
		// The exception carries the news of success here. True ends the command; with false the
		// shape would be asked again.
		throw MenuCommandException{cheat_text(shape_set_text), true};
	};
	list.emplace_front(keyed_choice(0, h - 90, 1521), shape);

	Command experience = property_command(property_experience, 999999, menu_actor);
	// property_command() sets no update hook, so the enable rule is added here.
	experience->update_hook = enable_with_actor;
	list.emplace_front(keyed_choice(0, h - 81, 1522), experience);

	auto flags = actor_command();
	flags->activate_hook = [this](MenuCommand* self, unsigned) { return NPCFlagMenu(menu_actor(self)); };
	list.emplace_front(keyed_choice(0, h - 72, 1523), flags);

	auto rename = actor_command();
	auto name = std::make_shared<InputHandlers::String>(false, cheat_text(name_prompt_text), cheat_text(empty_name_text));
	rename->inputs = {name};
	rename->activate_hook = [name](MenuCommand* self, unsigned) -> Command {
		Actor* npc = menu_actor(self);
		if (npc == nullptr) {
			return nullptr;
		}
		// Ends the text at the typed length, so characters left behind it do not become part of
		// the name.
		name->buffer[name->length] = 0;
		npc->assign_name(name->buffer);
		throw MenuCommandException{cheat_text(name_set_text), true};
	};
	list.emplace_front(keyed_choice(0, h - 63, 1524), rename);

	// The stats stay open without an NPC, as their labels alone tell what
	// they set.
	list.emplace_front(keyed_choice(160, h - 99, 1525), stats_menu(h));

	Command training = property_command(property_training, 255, menu_actor);
	training->update_hook = enable_with_actor;
	list.emplace_front(keyed_choice(160, h - 90, 1526), training);

	// Has its own update rule, as it needs an actor that is also in the world, which a null chunk
	// rules out.
	auto go_to = std::make_shared<MenuCommand>();
	go_to->update_hook = [](MenuCommand* self) {
		const Actor* npc = menu_actor(self);
		if (self->entry != nullptr) {
			self->entry->first_disabled = npc == nullptr || npc->get_chunk() == nullptr;
		}
	};
	go_to->activate_hook = [](MenuCommand* self, unsigned) -> Command {
		Actor* npc = menu_actor(self);
		if (npc == nullptr) {
			return nullptr;
		}
		// Asked again on activation, because the entry was last updated earlier and the actor may
		// have changed since.
		if (npc->get_chunk() == nullptr) {
			throw MenuCommandException{cheat_text(not_in_world_text), false};
		}
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->teleport_party(npc->get_tile_pos(), false, npc->map_number(), true);
		}
		return nullptr;
	};
	list.emplace_front(keyed_choice(160, h - 81, 1527), go_to);

	auto effects = actor_command();
	effects->activate_hook = [this](MenuCommand* self, unsigned) -> Command {
		Actor* npc = menu_actor(self);
		return npc != nullptr ? PalEffectMenu(npc) : nullptr;
	};
	list.emplace_front(keyed_choice(160, h - 72, 1528), effects);

	auto summon = actor_command();
	summon->activate_hook = [](MenuCommand* self, unsigned) -> Command {
		Actor* npc = menu_actor(self);
		Game_window* gwin = Game_window::get_instance();
		// The NPC approaches the main actor, so both have to exist.
		if (npc != nullptr && gwin != nullptr && gwin->get_main_actor() != nullptr) {
			npc->approach_from_offscreen(gwin->get_main_actor(), false);
		}
		return nullptr;
	};
	list.emplace_front(keyed_choice(160, h - 63, 1529), summon);

	// Made without the enable rule, so that a page with no actor can still get one.
	auto choose = std::make_shared<MenuCommand>();
	auto who = std::make_shared<InputHandlers::Actor>(false);
	choose->inputs = {who};
	choose->activate_hook = [who](MenuCommand* self, unsigned) -> Command {
		// When the input yields no actor, the page keeps the one it has.
		if (Actor* chosen = who->get_actor()) {
			set_menu_actor(self, chosen);
		}
		return nullptr;
	};
	list.emplace_front(Choice(160, h - 45, Cheat_keys::up, cheat_text(1530)), choose);

	Game_window* gwin = Game_window::get_instance();
	const int npc_count = gwin != nullptr ? gwin->get_num_npcs() : 0;
	// The base class steps value before the hook below runs. From NPC 5 the right key makes it 6,
	// and the hook shows NPC 6. If there is none, the page stays on 5 and the next update sets
	// value back to 5.
	auto step = std::make_shared<LeftRightIntegerCommand>(0, npc_count, 0, false);
	step->update_hook = [](MenuCommand* self) {
		if (const Actor* npc = menu_actor(self)) {
			// An actor numbered -1 puts value below the minimum: the left key is then disabled and
			// the right one leads to NPC 0.
			static_cast<LeftRightIntegerCommand*>(self)->value = npc->get_npc_num();
		}
	};
	step->activate_hook = [](MenuCommand* self, unsigned) -> Command {
		Game_window* window = Game_window::get_instance();
		Actor* found = window != nullptr ? window->npc_by_number(static_cast<LeftRightIntegerCommand*>(self)->value)
		                                 : nullptr;
		if (found != nullptr) {
			set_menu_actor(self, found);
		}
		return nullptr;
	};
	list.emplace_front(Choice(160, h - 36, Cheat_keys::left, cheat_text(1531), Cheat_keys::right), step);

	auto menu = std::make_shared<Menu>(list);
	// Has to come before the menu is used, as the entries' hooks find the actor only through it.
	menu->set_user_actor(actor);
	// Answering true ends the search for a painter. Commands above this menu without a paint hook
	// of their own, such as the stats submenu, reach it through their parents and so show the same
	// facts.
	menu->paint_hook = [this](MenuCommand* self) {
		show_npc_info(self);
		return true;
	};
	return menu;
}

void CheatScreen::show_npc_info(MenuCommand* command) {
	char line[512];
	const Actor* actor = command != nullptr ? command->get_user_actor() : nullptr;
	// No actor, or one that has left the game: a single line with number -1 takes the place of the
	// facts.
	if (actor == nullptr) {
		std::snprintf(line, sizeof line, "%s %i - %s", cheat_text(1532), -1, cheat_text(1549));
		draw_text(0, 0, line);
		return;
	}
	const Frame_lookup found = actor->lookup_frame();
	if (found.frame != nullptr && found.frame->get_data() != nullptr) {
		Game_window* gwin = Game_window::get_instance();
		// The actor paints into the game window's current buffer, so the cheat screen's target
		// takes its place for this one call. The old buffer must be put back, or the game would go
		// on painting into the target.
		Image_buffer8* saved = gwin != nullptr ? gwin->swap_paint_buffer(target) : nullptr;
		actor->draw_at(280 + found.frame->get_xright(), found.frame->get_yabove(), 0x101);
		if (gwin != nullptr) {
			gwin->set_paint_buffer(saved);
		}
	}
	const int npc = actor->get_npc_num();
	// The name's temporary string lives until the end of this statement, so its c_str() must not
	// be kept for a later line.
	std::snprintf(line, sizeof line, "%s%i - %s%s", cheat_text(1532), npc, actor->display_name().c_str(),
	              actor->is_unused() ? cheat_text(1540) : "");
	draw_text(0, 0, line);
	// An actor without a chunk has no place on the map, so a fixed text stands in for the
	// position.
	if (actor->get_chunk() != nullptr) {
		const Tile_pos t = actor->get_tile_pos();
		std::snprintf(line, sizeof line, "%s(%04i, %04i, %02i) %s%i", cheat_text(1533), static_cast<int>(t.x),
		              static_cast<int>(t.y), static_cast<int>(t.z), cheat_text(1617), actor->map_number());
	} else {
		std::snprintf(line, sizeof line, "%s", cheat_text(1550));
	}
	draw_text(0, 9, line);
	std::snprintf(line, sizeof line, "%s%04i:%02i  %s", cheat_text(1534), actor->get_shapenum(), actor->get_framenum(),
	              cheat_text(actor->get_flag(28) ? 1541 : 1542));
	draw_text(0, 18, line);
	// The mask keeps the type within 0 to 255, so a byte stored as -128 is looked up as 128.
	const int type = actor->get_schedule_type() & 0xff;
	std::snprintf(line, sizeof line, "%s%2i - %s", cheat_text(1535), type, schedule_type_name(type));
	draw_text(0, 36, line);
	const int experience = actor->property_value(property_experience);
	std::snprintf(line, sizeof line, "%s: %i", cheat_text(1522), experience);
	draw_text(0, 45, line);
	// The level rises by one each time the experience doubles: 400 / 50 = 8, whose logarithm is 3,
	// gives level 4, and 800 gives level 5. Negative experience counts as 0, as the cast would
	// turn it into a huge number.
	const int level = floor_log2(static_cast<uint32_t>(experience < 0 ? 0 : experience / 50)) + 1;
	std::snprintf(line, sizeof line, "%s%i", cheat_text(1536), level);
	draw_text(144, 45, line);
	std::snprintf(line, sizeof line, "%s%2i%s%2i", cheat_text(1538), actor->property_value(property_training),
	              cheat_text(1537), actor->property_value(property_health));
	draw_text(0, 54, line);
	// Actors without an NPC number show only their usecode id, in hex.
	if (npc == -1) {
		std::snprintf(line, sizeof line, "%s%x", cheat_text(1545), static_cast<unsigned>(actor->get_usecode_id()));
	} else {
		// The reference is the negated number in 16 bits: NPC 5 gives 0x10000 - 5 = 0xfffb. For
		// NPC 0 this would come out as 0, hence the fixed value.
		const unsigned reference = npc == 0 ? avatar_reference : static_cast<unsigned>(0x10000 - npc) & 0xffff;
		std::snprintf(line, sizeof line, "%s0x%04x%s0x%x", cheat_text(1543), reference, cheat_text(1544),
		              static_cast<unsigned>(actor->get_usecode_id()));
	}
	draw_text(0, 63, line);
	// With this flag set, the effective alignment comes first and the actor's own follows in
	// brackets; otherwise the actor's own stands alone.
	if (actor->get_flag(2)) {
		std::snprintf(line, sizeof line, "%s%s (%s%s)", cheat_text(1546), alignment_name(actor->effective_alignment()),
		              cheat_text(1547), alignment_name(actor->get_alignment()));
	} else {
		std::snprintf(line, sizeof line, "%s%s", cheat_text(1546), alignment_name(actor->get_alignment()));
	}
	draw_text(0, 72, line);
	// -1 means that no shape is saved, and the row stays empty.
	if (actor->get_saved_shape() != -1) {
		std::snprintf(line, sizeof line, "%s%04i", cheat_text(1548), actor->get_saved_shape());
		draw_text(0, 81, line);
	}
}
