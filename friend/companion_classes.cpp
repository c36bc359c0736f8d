/*
 * Connects the game's combat, portrait and skill bar calls to the class skills: bonus, guard and
 * hit queries are forwarded to the skill code, and update_skill_bar advances the skills once per
 * call. The bar functions share skill_bar_entries and selected_bar_slot; while the optional holds
 * no list, selection and lookup answer false.
 */
#include "friend/companion_classes.h"

#include "actors/actor.h"
#include "friend/class_ai.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/corner_minimap.h"
#include "friend/format_message.h"
#include "input/ring_menu.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"

int companion_class_bonus(const Actor* actor, int property) {
	return skill_property_bonus(actor, property);
}

int class_state_of_actor(const Actor* actor) {
	const auto found = class_marks.find(actor);
	return found != class_marks.end() ? found->second : 0;
}

void paint_portrait_marks(int, int, int) {}

Actor* find_guarding_companion(Actor* defender, Game_object* attacker) {
	return guard_intercept(defender, attacker);
}

// Mind the argument order: the called function takes the defender first, then the attacker.
void apply_class_combat_modifiers(Game_object* attacker, Actor* defender, int& damage, int& armour) {
	adjust_hit_by_bonuses(defender, attacker, damage, armour);
}

void update_skill_bar() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
		return;
	}
	// The host runs the skills, so only it retires what they left behind.
	if (!is_friend_guest()) {
		class_effects_tick();
		// The effects tick above runs even with the classes switched off or in another game; only
		// the AI tick depends on both.
		if (companion_class_options.enabled && game_type == BLACK_GATE) {
			class_ai_tick();
		}
	}
}

std::optional<std::vector<Skill_bar_entry>> skill_bar_entries;

int selected_bar_slot = -1;

bool select_bar_slot(int slot) {
	// A refused slot leaves the earlier selection standing: with two entries, slot 2 fails the
	// size test and selected_bar_slot keeps its value.
	if (!skill_bar_entries || slot < 0 || slot > 2 || slot >= static_cast<int>(skill_bar_entries->size())) {
		return false;
	}
	selected_bar_slot = slot;
	return true;
}

// Accepts every slot the list holds, not just 0 to 2, and leaves info untouched when it answers
// false.
bool bar_entry_info(int slot, Bar_entry_info& info) {
	if (!skill_bar_entries || slot < 0 || slot >= static_cast<int>(skill_bar_entries->size())) {
		return false;
	}
	const Skill_bar_entry& entry = (*skill_bar_entries)[static_cast<size_t>(slot)];
	info.name = skill_name_text(entry.id);
	info.wait = entry.wait;
	info.hidden = entry.hidden;
	return true;
}

bool cast_spell_from_ring(Spellbook_object* book, int spell) {
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	return book != nullptr && avatar != nullptr && book->cast_spell(avatar, spell);
}

std::vector<Controller_ring_entry> avatar_bar_rows(int spell) {
	constexpr int slot_row_text = 5042;
	std::vector<Controller_ring_entry> rows;
	for (int i = 0; i < 3; ++i) {
		Controller_ring_entry row;
		row.label = format_message(message_id(slot_row_text),
		                           {std::to_string(i + 1), skill_name_text(avatar_bar_slot(i))});
		row.kind = 2;
		// The action runs after the loop has ended, so it copies i and spell. The label counts
		// from 1, the slot from 0.
		row.action = [i, spell] { set_avatar_bar_slot(i, spell); };
		rows.push_back(std::move(row));
	}
	return rows;
}

std::map<int, Skill_icon_shape>& skill_icon_shapes() {
	static std::map<int, Skill_icon_shape> shapes;
	return shapes;
}

int portrait_row_top() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_game_height() : 0;
}

void close_skill_bar() {
	hide_corner_minimap();
}

void open_class_options() {}
