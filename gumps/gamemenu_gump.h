#ifndef LNTF_GUMPS_GAMEMENU_GUMP_H
#define LNTF_GUMPS_GAMEMENU_GUMP_H

#include "gumps/modal_gump.h"

// The in-game menu (load and save, settings, quit). Its buttons are still to
// come: it is a modal gump that is done as soon as it runs, counting that it
// was shown.
class Gamemenu_gump : public Modal_gump {
public:
	Gamemenu_gump() : Modal_gump(nullptr, -1, shape_file_gumps) {
		set_done(true);
		++runs;
	}
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
