#ifndef LNTF_GUMPS_AUDIOOPTIONS_GUMP_H
#define LNTF_GUMPS_AUDIOOPTIONS_GUMP_H

#include "gumps/modal_gump.h"

// The audio options of the game menu. Its rows are still to come: it is a
// modal gump that is done as soon as it runs.
class AudioOptions_gump : public Modal_gump {
public:
	AudioOptions_gump() : Modal_gump(nullptr, -1, shape_file_gumps) { set_done(true); }
};

#endif
