#ifndef LNTF_GUMPS_SETTING_CHOICE_H
#define LNTF_GUMPS_SETTING_CHOICE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One choice of a setting that the settings rows offer: the label shown, the
// value written to the configuration, and a second value that also selects
// this choice when the stored value is read back (an older form of the value,
// such as a device number); empty for none.
struct Setting_choice {
	std::string label;
	std::string value;
	std::string alt_value;
};

// The widget a settings row uses for each entry of a setting; other values
// give entries without a widget.
enum class Setting_kind : int32_t { drop_down = 0, string_list = 1, toggle_button = 2 };

// The description of one setting the settings dialogs edit. A setting with N
// further entries is edited as N + 1 value widgets: the key itself, then the
// key with 0 to N - 1 appended directly (a/b/font, a/b/font0, a/b/font1 ...).
struct Driver_config_setting {
	std::string label;
	std::string config_key;
	int32_t extra_entries = 0; // below 0 counts as 0
	bool required = true;      // the dialog warns when no entry holds a value
	bool unique = false;       // no choice may be selected in two entries
	Setting_kind kind = Setting_kind::drop_down;
	std::vector<Setting_choice> choices;
	// Assumed for the first entry when the configuration holds no value;
	// empty: the empty choice.
	std::string default_value;

	// The first choice whose value (or, when not empty, alternative value)
	// is the text: ignoring case, an empty text finds only a choice with an
	// empty value; exactly, an empty text finds the first choice with an
	// empty value or alternative value. -1 when none matches.
	int find_choice(std::string_view text, bool ignore_case) const;
	// The key of entry e: the setting's own key for 0, else the key followed
	// by e - 1.
	std::string entry_key(int e) const;
};

#endif
