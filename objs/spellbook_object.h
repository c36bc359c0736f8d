#ifndef LNTF_OBJS_SPELLBOOK_OBJECT_H
#define LNTF_OBJS_SPELLBOOK_OBJECT_H

#include "objs/ireg_game_object.h"

#include <array>
#include <cstdint>

class Actor;

// A book of the 72 spells, eight to a circle. It knows which spells it
// holds, whether a caster can cast one and what casting costs: mana by the
// circle and one reagent (shape 842, frame f) for each bit f of the spell's
// reagent mask.
class Spellbook_object : public Ireg_game_object {
public:
	static constexpr int num_spells = 72;
	static constexpr int spell_bytes = num_spells / 8;
	static constexpr int reagent_shape = 842;

	// A bookmark byte of 255 means none.
	Spellbook_object(int shapenum, int framenum, int tilex, int tiley, int lft, const unsigned char* spells,
	                 unsigned char bookmark);

	Spellbook_object* to_spellbook() override { return this; }
	const Spellbook_object* to_spellbook_const() const override { return this; }
	// Opens the book's window, for every event, without usecode.
	void activate(int event = 1) override;
	// The record keeps the spells and the bookmark.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;

	// Spell numbers outside 0 .. 71 answer false and change nothing.
	bool has_spell(int n) const;
	// False when the book knew the spell already.
	bool learn_spell(int n);
	// Whether the book knew it.
	bool forget_spell(int n);
	void forget_all_spells() { spells.fill(0); }
	const std::array<unsigned char, spell_bytes>& get_spells() const { return spells; }
	int get_bookmark() const { return bookmark; }
	void set_bookmark(int spell) { bookmark = spell; }
	// The reagent mask of spell n in the game the book was made for; 0
	// outside 0 .. 71.
	uint16_t reagent_mask(int n) const;

	// The caster wears something that makes spells need no reagents.
	static bool caster_needs_no_reagents(const Actor* caster);
	// The book holds the spell, the caster's level reaches its circle, and
	// it has the mana and (unless it needs none) the reagents.
	bool check_spell(Actor* caster, int n) const;
	// Always in wizard mode.
	bool can_cast(Actor* caster, int n) const;
	// Checks (unless forced or in wizard mode), spends mana and reagents and
	// runs the spell; false when the checks refused it.
	bool cast_spell(Actor* caster, int n, bool force = false, bool in_combat = false, Game_object* target = nullptr);
	// Spell n is usecode function 1600 + n, run with the target (or in
	// combat the caster's attack target) as the clicked object. A scroll
	// runs its spell this way too, without a book.
	static void run_spell(Actor* caster, int n, bool in_combat = false, Game_object* target = nullptr);

private:
	const std::array<uint16_t, num_spells>* reagents;
	std::array<unsigned char, spell_bytes> spells{};
	int32_t bookmark = -1;
};

#endif
