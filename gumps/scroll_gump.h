#ifndef LNTF_GUMPS_SCROLL_GUMP_H
#define LNTF_GUMPS_SCROLL_GUMP_H

#include "gumps/text_gump.h"

// One page of text on a scroll.
class Scroll_gump : public Text_gump {
public:
	// A negative shape takes the game's "gumps/scroll".
	explicit Scroll_gump(int fontnum, int shapenum = -1);
	void paint() override;
};

#endif
