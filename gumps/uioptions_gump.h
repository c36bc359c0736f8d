#ifndef LNTF_GUMPS_UIOPTIONS_GUMP_H
#define LNTF_GUMPS_UIOPTIONS_GUMP_H

#include "gumps/modal_gump.h"

// The UI layer options of the game menu. Its rows are still to come: it is a
// modal gump that is done as soon as it runs.
class UIOptions_gump : public Modal_gump {
public:
	UIOptions_gump() : Modal_gump(nullptr, -1, shape_file_gumps) { set_done(true); }
};

#endif
