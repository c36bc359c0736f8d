/*
 * Finds, names and fills the choices of a setting: append_file_choices leans on find_choice to
 * keep duplicates out, and since sorting moves entries, an index from find_choice must be looked
 * up again after sort_setting_choices.
 */
#include "gumps/setting_choices.h"

#include "files/utils.h"

#include <algorithm>
#include <vector>

namespace {
bool same_nocase(const std::string& a, std::string_view b) {
	// Sizes are compared first, so a mere prefix does not match; the view is copied because it
	// need not end in a terminator.
	return a.size() == b.size() && (b.empty() || compare_nocase_n(a.c_str(), std::string(b).c_str(), b.size()) == 0);
}
} // namespace

int Driver_config_setting::find_choice(std::string_view text, bool ignore_case) const {
	for (size_t i = 0; i < choices.size(); ++i) {
		const Setting_choice& c = choices[i];
		const bool match = ignore_case
		                       ? same_nocase(c.value, text) || (!c.alt_value.empty() && same_nocase(c.alt_value, text))
		                       : c.value == text || c.alt_value == text;
		if (match) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

std::string Driver_config_setting::entry_key(int e) const {
	// With config_key "k", entries 0 and below give "k", entry 1 gives "k0" and entry 2 gives
	// "k1".
	return e <= 0 ? config_key : config_key + std::to_string(e - 1);
}

void append_file_choices(Driver_config_setting& setting, const std::string& pattern, bool strip_directory) {
	std::vector<std::string> paths;
	list_files(pattern, paths, true);
	setting.choices.reserve(setting.choices.size() + paths.size());
	for (const std::string& path : paths) {
		const std::string name = strip_directory ? std::string(path_file_name(path)) : path;
		// The search covers names added earlier in this loop, so equal file names from two folders
		// become one choice once the folder is stripped.
		if (setting.find_choice(name, false) < 0) {
			setting.choices.push_back({name, name, name});
		}
	}
}

void sort_setting_choices(Driver_config_setting& setting) {
	std::sort(setting.choices.begin(), setting.choices.end(), [](const Setting_choice& a, const Setting_choice& b) {
		return compare_nocase(a.label.c_str(), b.label.c_str()) < 0;
	});
}
