#ifndef LNTF_GUMPS_BOOK_GUMP_H
#define LNTF_GUMPS_BOOK_GUMP_H

#include "gumps/text_gump.h"

// Two facing pages of text in an open book; it turns two pages at a time.
class Book_gump : public Text_gump {
public:
	// A negative shape takes the game's "gumps/book".
	explicit Book_gump(int fontnum, int shapenum = -1);
	void paint() override;
};

#endif
