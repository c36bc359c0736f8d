/*
 * Gives Text_gump a single page rectangle, so the text has one page area.
 */
#include "gumps/scroll_gump.h"

#include "gamemgr/game.h"

Scroll_gump::Scroll_gump(int fontnum, int shapenum)
    : Text_gump(shapenum < 0 ? game_shape("gumps/scroll") : shapenum, fontnum) {}

void Scroll_gump::paint() {
	static constexpr Rect page{51, 31, 142, 118};
	paint_pages(&page, 1);
}
