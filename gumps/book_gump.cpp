/*
 * Paints an open book by giving the text painter two equal page rectangles, left first.
 */
#include "gumps/book_gump.h"

#include "gamemgr/game.h"

Book_gump::Book_gump(int fontnum, int shapenum)
    : Text_gump(shapenum < 0 ? game_shape("gumps/book") : shapenum, fontnum) {}

void Book_gump::paint() {
	static constexpr Rect pages[2] = {{35, 8, 125, 130}, {173, 8, 125, 130}};
	paint_pages(pages, 2);
}
