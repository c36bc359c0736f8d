#ifndef LNTF_FRIEND_CLASS_SETTINGS_H
#define LNTF_FRIEND_CLASS_SETTINGS_H

#include <array>
#include <cstdint>
#include <string>

// The companion-class settings of "config/friend/class/...". On a guest the
// host's class state overwrites enabled, ai and class_items in memory.
struct Companion_class_options {
	bool enabled = true;
	// Where the skill bar stands, 0-6.
	int32_t bar_position = 0;
	bool show_ranges = true;
	bool ai = true;
	bool auto_foe = false;
	bool class_items = true;
	bool shared_exp = true;
	// The skill icons: 1 colour, 2 parchment.
	int32_t icon_style = 2;
};
extern Companion_class_options companion_class_options;
// Reads the settings once the configuration is loaded; values out of range
// are repaired in memory only.
void read_class_options();
// Stores the settings (a guest only those it owns) and writes the
// configuration once.
void write_class_options();
// The host sends its class state on the next frame instead of waiting for
// its period.
extern bool class_state_now;

// The Avatar's three bar slots: a spell number 0-71 or -1.
extern std::array<int32_t, 3> avatar_bar;
// Slot index's spell, -1 past slot 2.
int avatar_bar_slot(int index);
// Empties the slots and the run-time class state, then reads the slots of
// "<GAMEDAT>/friendbar.dat" (never on a guest, whose bar stays empty).
void load_friendbar();
// Writes the slots to "<GAMEDAT>/friendbar.dat" (never on a guest); false
// when the file could not be written, which leaves the old one in place.
bool save_friendbar();
// Puts a spell into slot 0-2, tells the player and saves the bar; nothing
// on a guest.
void set_avatar_bar_slot(int index, int spell);
// The label of a slot value: the spell's name, the "no spell" text for a
// negative value, the "unknown spell" one above 71.
std::string skill_name_text(int n);
// The spell's name as notices give it: the "unknown spell" text for every
// value outside 0-71.
std::string spell_notice_name(int spell);
// The log line of the bar's slots after a change.
void log_avatar_bar();

#endif
