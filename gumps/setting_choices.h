#ifndef LNTF_GUMPS_SETTING_CHOICES_H
#define LNTF_GUMPS_SETTING_CHOICES_H

#include "gumps/setting_choice.h"

#include <string>

// Appends a choice for every file the pattern matches (aliases and wildcards
// in the file name, such as "<DATA>/*.sf2"): label, value and alternative
// value are the file's name, without its folder when strip_directory is set.
// A name that find_choice already finds exactly is not added again.
void append_file_choices(Driver_config_setting& setting, const std::string& pattern, bool strip_directory);
// Orders the choices by label, ignoring letter case.
void sort_setting_choices(Driver_config_setting& setting);

#endif
