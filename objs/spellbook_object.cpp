/*
 * Keeps a book's known spells as one bit each and turns a cast into costs and a usecode run. Spell
 * n sits in byte n / 8, which is also its circle, at bit n % 8, so spell 19 is bit 3 of circle 2.
 * The query methods change nothing; cast_spell consults check_spell unless forced or in wizard
 * mode, takes mana and reagents from the caster, then hands over to run_spell, which needs no
 * book. The reagent table is picked at construction, so the game type must be set before a book is
 * made.
 */
#include "objs/spellbook_object.h"

#include "actors/actor.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "objs/ireg_write.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <algorithm>

namespace {
using Reagent_table = std::array<uint16_t, Spellbook_object::num_spells>;

// One row per circle: the reagent masks of its eight spells.
constexpr Reagent_table serpent_isle_reagents{
    0x0038, 0x0030, 0x0044, 0x0050, 0x00C0, 0x0080, 0x0004, 0x000B, // circle 0
    0x0030, 0x0082, 0x0084, 0x0481, 0x0088, 0x0070, 0x0038, 0x00B0, // 1
    0x0430, 0x0094, 0x0009, 0x0011, 0x00B8, 0x0044, 0x0045, 0x0089, // 2
    0x000A, 0x0050, 0x0088, 0x02DA, 0x009C, 0x0082, 0x0041, 0x0082, // 3
    0x0048, 0x00D1, 0x008B, 0x0078, 0x0006, 0x0064, 0x00CE, 0x0099, // 4
    0x0045, 0x001C, 0x001C, 0x04C1, 0x04C9, 0x0483, 0x00A2, 0x02C8, // 5
    0x00C9, 0x008E, 0x0030, 0x0029, 0x0086, 0x0078, 0x004B, 0x0089, // 6
    0x0440, 0x0185, 0x00CB, 0x000B, 0x0652, 0x0653, 0x0098, 0x010D, // 7
    0x008E, 0x013E, 0x000F, 0x0187, 0x00D9, 0x005A, 0x001A, 0x0784, // 8
};

// Bit f of a mask asks for one reagent of frame f: 0x0038, the mask of spell 8, has bits 3, 4 and
// 5 set and so takes three reagents. The zeros of circle 0 ask for nothing.
constexpr Reagent_table black_gate_reagents{
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // circle 0
    0x0038, 0x0030, 0x0044, 0x0050, 0x00C0, 0x0080, 0x0004, 0x0030, // 1
    0x0082, 0x0009, 0x0081, 0x0088, 0x0038, 0x00B0, 0x000B, 0x00CF, // 2
    0x0094, 0x0070, 0x000E, 0x00B8, 0x0044, 0x000C, 0x0007, 0x0045, // 3
    0x0048, 0x0089, 0x000B, 0x009C, 0x000B, 0x0082, 0x00CE, 0x0082, // 4
    0x0045, 0x001A, 0x00D1, 0x008B, 0x0078, 0x0006, 0x00C1, 0x0064, // 5
    0x001C, 0x00EE, 0x00C9, 0x0083, 0x008E, 0x0045, 0x0061, 0x008A, // 6
    0x0048, 0x0085, 0x00CB, 0x00C9, 0x008E, 0x004D, 0x0029, 0x0078, // 7
    0x00FF, 0x008E, 0x003E, 0x000F, 0x00F0, 0x001A, 0x000D, 0x001A, // 8
};

constexpr int mana = 5;
constexpr int experience = 8;
constexpr int casting_shape = 859;
constexpr int first_spell_function = 1600;
constexpr uint16_t no_reagents_power = 0x1000;
constexpr int reagent_frames = 16;

bool valid_spell(int n) {
	return n >= 0 && n < Spellbook_object::num_spells;
}

// Serpent Isle's spells cost one mana more than their circle.
int extra_mana() {
	return game_type == SERPENT_ISLE ? 1 : 0;
}
} // namespace

// When given, spell_data must hold at least nine bytes, one for each circle; null leaves the book
// empty. The bytes are copied, so the caller keeps its buffer.
Spellbook_object::Spellbook_object(int shapenum, int framenum, int tilex, int tiley, int lft,
                                   const unsigned char* spell_data, unsigned char mark)
    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft),
      reagents(game_type == SERPENT_ISLE ? &serpent_isle_reagents : &black_gate_reagents),
      bookmark(mark == 255 ? -1 : mark) {
	set_quality(0);
	if (spell_data != nullptr) {
		std::copy_n(spell_data, spell_bytes, spells.begin());
	}
}

void Spellbook_object::write_ireg(ODataSource& out) {
	write_spellbook_ireg(out, *this, spells.data(), bookmark);
}

int Spellbook_object::ireg_size() {
	return spellbook_ireg_size(*this);
}

void Spellbook_object::activate(int) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->add_object_gump(this, get_info().get_gump_shape(), false);
	}
}

bool Spellbook_object::has_spell(int n) const {
	// The range test comes first, since a number outside it would index past the nine bytes.
	return valid_spell(n) && (spells[static_cast<size_t>(n / 8)] & (1u << (n % 8))) != 0;
}

bool Spellbook_object::learn_spell(int n) {
	if (!valid_spell(n) || has_spell(n)) {
		return false;
	}
	spells[static_cast<size_t>(n / 8)] |= static_cast<unsigned char>(1u << (n % 8));
	return true;
}

bool Spellbook_object::forget_spell(int n) {
	if (!has_spell(n)) {
		return false;
	}
	spells[static_cast<size_t>(n / 8)] &= static_cast<unsigned char>(~(1u << (n % 8)));
	return true;
}

uint16_t Spellbook_object::reagent_mask(int n) const {
	return valid_spell(n) ? (*reagents)[static_cast<size_t>(n)] : 0;
}

bool Spellbook_object::caster_needs_no_reagents(const Actor* caster) {
	return caster != nullptr && (caster->get_gear_powers() & no_reagents_power) != 0;
}

bool Spellbook_object::check_spell(Actor* caster, int n) const {
	if (caster == nullptr || !has_spell(n)) {
		return false;
	}
	const int circle = n / 8;
	// A negative value cast to unsigned would become huge and pass for a very high level, hence
	// the floor of 0.
	const int xp = std::max(0, caster->property_value(experience));
	// The level grows by one each time experience doubles: 50 gives 1, 100 gives 2 and 400 gives
	// floor_log2(8) + 1 = 4, enough for circle 4.
	const int level = floor_log2(static_cast<uint32_t>(xp / 50)) + 1;
	if (circle > level || caster->property_value(mana) < circle + extra_mana()) {
		return false;
	}
	if (caster_needs_no_reagents(caster)) {
		return true;
	}
	const uint16_t mask = reagent_mask(n);
	// One of each needed frame is enough, whatever its quality; the first one lacking refuses the
	// spell.
	for (int f = 0; f < reagent_frames; f++) {
		if ((mask & (1u << f)) != 0 && caster->count_contents(reagent_shape, c_any_qual, f) == 0) {
			return false;
		}
	}
	return true;
}

bool Spellbook_object::can_cast(Actor* caster, int n) const {
	if (!valid_spell(n)) {
		return false;
	}
	// Wizard mode skips even the tests for a caster and for the spell being in the book, so only
	// the number is checked.
	return cheat.wizard_mode || check_spell(caster, n);
}

bool Spellbook_object::cast_spell(Actor* caster, int n, bool force, bool in_combat, Game_object* target) {
	if (caster == nullptr || !valid_spell(n)) {
		return false;
	}
	const bool wizard = cheat.wizard_mode;
	if (!force && !wizard && !check_spell(caster, n)) {
		return false;
	}
	// Outside wizard mode spell 19 costs 2 mana, or 3 in Serpent Isle.
	const int cost = (wizard ? 0 : n / 8) + extra_mana();
	caster->set_property_value(mana, caster->property_value(mana) - cost);
	// A forced cast pays as well, though check_spell has not confirmed that the caster owns the
	// reagents.
	if (!wizard && !caster_needs_no_reagents(caster)) {
		const uint16_t mask = reagent_mask(n);
		for (int f = 0; f < reagent_frames; f++) {
			if ((mask & (1u << f)) != 0) {
				caster->remove_amount(1, reagent_shape, c_any_qual, f);
			}
		}
	}
	run_spell(caster, n, in_combat, target);
	return true;
}

void Spellbook_object::run_spell(Actor* caster, int n, bool in_combat, Game_object* target) {
	if (caster == nullptr || !valid_spell(n)) {
		return;
	}
	caster->set_casting_mode(1);
	caster->set_casting_shape(casting_shape);
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (usecode == nullptr) {
		return;
	}
	// Overrides already set on the machine are put aside and restored after the run, so the
	// spell's target does not stay behind for later usecode.
	const Click_overrides saved = usecode->take_click_overrides();
	Game_object* clicked = target;
	if (clicked == nullptr && in_combat) {
		clicked = caster->get_target();
	}
	usecode->set_click_object_override(clicked);
	usecode->run_function(first_spell_function + n, caster, in_combat ? 4 : 1);
	usecode->restore_click_overrides(saved);
}
