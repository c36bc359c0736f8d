#ifndef LNTF_FRIEND_COMPANION_CLASSES_H
#define LNTF_FRIEND_COMPANION_CLASSES_H

#include "friend/class_settings.h"
#include "friend/class_table.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Actor;
class Game_object;

// What the skills' running bonuses add to property 0, 1 or 4.
int companion_class_bonus(const Actor* actor, int property);
// The class state bits of the actor that its portrait marks (bits 0-2).
int class_state_of_actor(const Actor* actor);
// Draws the portrait mark of one kind (1, 2 or 4) at a screen point; no
// class has a mark yet.
void paint_portrait_marks(int kind, int x, int y);

// A companion that takes the hit in the defender's place; none without
// companion classes.
Actor* find_guarding_companion(Actor* defender, Game_object* attacker);
// The classes' combat skills adjust a hit's damage and the armour against
// it; without classes both stay.
void apply_class_combat_modifiers(Game_object* attacker, Actor* defender, int& damage, int& armour);

// The companion class options of the game menu. The dialog comes with the
// companion classes; until then it shows nothing.
void open_class_options();

// The companion classes' per-pass update: the class timers run out (not on
// a guest); no bar is shown yet.
void update_skill_bar();


// Where the skill icons of an icon style lie: a shape of one shape file,
// one frame per skill in the overall order.
struct Skill_icon_shape {
	int shape = -1;
	int shape_file = 0;
};
// The icon shapes by style (1 colour, 2 parchment); none until the skill
// bar loads its icons.
std::map<int, Skill_icon_shape>& skill_icon_shapes();

// One entry of the Avatar's skill bar: a skill id or a spell number, hidden
// or shown, and its ready value (0: not ready yet).
struct Skill_bar_entry {
	bool is_spell = false;
	int id = 0;
	bool hidden = false;
	int ready = 1;
	// Turns left before it can be used again.
	int wait = 0;
};
// The skill bar's entries; none while no bar exists (the classes build it).
extern std::optional<std::vector<Skill_bar_entry>> skill_bar_entries;

// Selects button 0-2 of the skill bar; false when the bar or that button
// does not exist. The selected one is kept in selected_bar_slot (-1: none).
bool select_bar_slot(int slot);
extern int selected_bar_slot;
// The slot's entry as the controller's skills ring lists it: its name, its
// remaining wait and whether it is hidden; false past the last slot or
// without a bar.
struct Bar_entry_info {
	std::string name;
	int wait = 0;
	bool hidden = false;
};
bool bar_entry_info(int slot, Bar_entry_info& info);
// Casts the spell from the book for the Avatar as the skill bar's click
// would; false when nothing was cast.
class Spellbook_object;
bool cast_spell_from_ring(Spellbook_object* book, int spell);
// The controller's rows that put the spell on one of the Avatar's three
// bar slots.
struct Controller_ring_entry;
std::vector<Controller_ring_entry> avatar_bar_rows(int spell);

// The top edge of the party portraits or the skill bar on screen; neither
// is drawn yet, so the game view's height.
int portrait_row_top();
// Closes the skill bar and its markers; there is no bar yet, so only the
// corner minimap, which the bar's closing hides, goes.
void close_skill_bar();

#endif
