#ifndef LNTF_GUMPS_SPELLBOOK_GUMP_H
#define LNTF_GUMPS_SPELLBOOK_GUMP_H

#include "gumps/gump.h"

class Shape_frame;

// The open spell book of an actor. Its pages, spell buttons and bookmark
// come with the in-game gumps; here it is a gump that answers to its kind.
class Spellbook_gump : public Gump {
public:
	using Gump::Gump;

	Spellbook_gump* to_spellbook_gump() override { return this; }
	// The icon of spell 0 .. 71; none while the book's icons are not loaded.
	static const Shape_frame* spell_icon_shape(int spell);
	// The bookmarked spell, -1 for none (the book's pages set it).
	int get_bookmark() const { return bookmark; }
	void set_bookmark(int spell) { bookmark = spell; }

private:
	int bookmark = -1;
};

#endif
