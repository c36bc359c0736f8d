#include "gumps/spellbook_gump.h"

const Shape_frame* Spellbook_gump::spell_icon_shape(int) {
	return nullptr;
}
