#include "gumps/setting_choices.h"

#include "files/utils.h"

#include <algorithm>
#include <vector>

namespace {
bool has_value(const Driver_config_setting& setting, const std::string& text) {
	return std::any_of(setting.choices.begin(), setting.choices.end(), [&text](const Setting_choice& c) {
		return c.value == text || c.alternative == text;
	});
}
}  // namespace

void append_file_choices(Driver_config_setting& setting, const std::string& pattern, bool name_only) {
	std::vector<std::string> paths;
	list_files(pattern, paths, true);
	setting.choices.reserve(setting.choices.size() + paths.size());
	for (const std::string& path : paths) {
		const std::string name = name_only ? std::string(path_file_name(path)) : path;
		if (!has_value(setting, name)) {
			setting.choices.push_back({name, name, name});
		}
	}
}

void sort_setting_choices(Driver_config_setting& setting) {
	std::sort(setting.choices.begin(), setting.choices.end(), [](const Setting_choice& a, const Setting_choice& b) {
		return compare_nocase(a.label.c_str(), b.label.c_str()) < 0;
	});
}
