#ifndef LNTF_GUMPS_SETTING_CHOICE_H
#define LNTF_GUMPS_SETTING_CHOICE_H

#include <string>

// One choice of a setting that the settings rows offer: the label shown, the
// value written to the configuration, and a second value that also selects
// this choice when the stored value is read back.
struct Setting_choice {
	std::string label;
	std::string value;
	std::string alternative;
};

#endif
