/*
 * Keeps the class options and the Avatar's three spell slots in memory and in step with disk. The
 * options are read from the configuration, repaired and then published as a whole; storing them
 * also raises class_state_now and has the window redrawn. The slots live in a small text file of
 * their own: loading empties them before reading, and a change goes through memory, notice, log
 * and file in that order. A guest neither reads nor writes that file.
 */
#include "friend/class_settings.h"

#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/replacing_file.h"
#include "files/utils.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/skill_state.h"
#include "game/gamewin.h"
#include "shapes/message_table.h"

#include <exception>
#include <iostream>
#include <istream>
#include <memory>

Companion_class_options companion_class_options;
bool class_state_now = false;
std::array<int32_t, 3> avatar_bar = {-1, -1, -1};

namespace {
const std::string class_root = "config/friend/class/";
const char* const friendbar_path = "<GAMEDAT>/friendbar.dat";
constexpr int first_spell_text = 5120;
constexpr int last_spell = 71;
constexpr int no_spell_text = 5029;
constexpr int unknown_spell_text = 5039;
constexpr uint32_t slot_filled_notice = 6059;
constexpr uint32_t slot_emptied_notice = 6060;

// The cast turns a negative number into a huge one, so one comparison rejects both ends: -1
// becomes 4294967295 and fails just as 72 does.
bool is_spell(int n) {
	return static_cast<uint32_t>(n) <= static_cast<uint32_t>(last_spell);
}

std::string text_of(int number) {
	return std::string(Message_table::message_text(static_cast<uint32_t>(number)));
}

// Passes false so that the value is only set here; write_class_options() writes once, after the
// last key.
void set_switch(const std::string& name, bool on) {
	config->set_string_for_key(class_root + name, on ? "yes" : "no", false);
}
} // namespace

void read_class_options() {
	Companion_class_options o;
	if (config != nullptr) {
		config->get_bool(class_root + "enabled", o.enabled, true);
		config->get_int(class_root + "bar_position", o.bar_position, 0);
		config->get_bool(class_root + "show_ranges", o.show_ranges, true);
		config->get_bool(class_root + "ai", o.ai, true);
		config->get_bool(class_root + "auto_foe", o.auto_foe, false);
		config->get_bool(class_root + "class_items", o.class_items, true);
		config->get_bool(class_root + "shared_exp", o.shared_exp, true);
		// Read as unsigned, -1 is also above 6, so -1 and 7 both end as 0.
		if (static_cast<uint32_t>(o.bar_position) > 6) {
			o.bar_position = 0;
		}
		config->get_int(class_root + "icon_style", o.icon_style, 2);
		// Subtracting 1 as unsigned leaves 0 and 1 for the valid styles 1 and 2. A 0 wraps round
		// to the largest value and a 3 gives 2, so both fall back to style 2.
		if (static_cast<uint32_t>(o.icon_style) - 1 > 1) {
			o.icon_style = 2;
		}
	}
	companion_class_options = o;
}

void write_class_options() {
	if (config != nullptr) {
		const Companion_class_options& o = companion_class_options;
		// A guest's feature switches are its host's; its own file keeps
		// whatever it had for them.
		if (!is_friend_guest()) {
			set_switch("enabled", o.enabled);
			set_switch("ai", o.ai);
			set_switch("class_items", o.class_items);
			set_switch("shared_exp", o.shared_exp);
		}
		// From here on the settings are the player's own display and targeting choices, which a
		// guest stores too.
		config->set_int_for_key(class_root + "bar_position", o.bar_position, false);
		config->set_int_for_key(class_root + "icon_style", o.icon_style, false);
		set_switch("show_ranges", o.show_ranges);
		set_switch("auto_foe", o.auto_foe);
		config->write_back();
	}
	class_state_now = true;
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// A negative index also gives -1, the same answer as an empty slot.
int avatar_bar_slot(int index) {
	return static_cast<uint32_t>(index) > 2 ? -1 : avatar_bar[static_cast<size_t>(index)];
}

void load_friendbar() {
	// Emptied first, so that a guest, a missing file or a short one leaves -1 and not the slots of
	// the game before.
	avatar_bar = {-1, -1, -1};
	if (!is_friend_guest() && file_exists(friendbar_path)) {
		std::unique_ptr<std::istream> in;
		bool damaged = false;
		try {
			open_istream(in, friendbar_path);
		} catch (const std::exception&) {
			in.reset();
			damaged = true;
		}
		// Bad values cost only their own slot: "12 99 -1" fills slot 0, reports 99 and takes -1 as
		// a proper empty slot. Text that is no number ends the reading, and the slots from there
		// on stay empty.
		for (size_t i = 0; in != nullptr && i < avatar_bar.size(); ++i) {
			int32_t value = -1;
			if (!(*in >> value)) {
				damaged = true;
				break;
			}
			if (is_spell(value)) {
				avatar_bar[i] = value;
			} else if (value != -1) {
				damaged = true;
			}
		}
		if (damaged) {
			std::cout << "Friend Class: " << Path_aliases::expand_path(friendbar_path)
			          << " is not three spell numbers; the slots it lacks stay empty" << std::endl;
		}
	}
	// What a skill left running is forgotten, not undone: a summoned
	// creature stays in the world, a timed flag stays set.
	clear_class_state();
}

bool save_friendbar() {
	if (is_friend_guest()) {
		// Having nothing to save counts as success, so callers see no failure on a guest.
		return true;
	}
	try {
		Replacing_file file(friendbar_path);
		for (const int32_t slot : avatar_bar) {
			file.out().write_string(std::to_string(slot) + "\n");
		}
		// The new file takes the old one's place only here; an exception earlier goes to the
		// handler with the old bar still on disk.
		file.commit();
		return true;
	} catch (const std::exception& e) {
		std::cout << "Friend Class: the Avatar's bar was not saved: " << e.what() << std::endl;
		return false;
	}
}

void log_avatar_bar() {
	std::cout << "Friend Class: Avatar's bar now " << avatar_bar[0] << ' ' << avatar_bar[1] << ' ' << avatar_bar[2]
	          << std::endl;
}

void set_avatar_bar_slot(int index, int spell) {
	if (is_friend_guest() || static_cast<uint32_t>(index) > 2) {
		return;
	}
	avatar_bar[static_cast<size_t>(index)] = spell;
	// Slots count from 0 in the code but from 1 for the player.
	show_notice(format_message(slot_filled_notice, {spell_notice_name(spell), std::to_string(index + 1)}));
	log_avatar_bar();
	save_friendbar();
}

std::string skill_name_text(int n) {
	if (n < 0) {
		return text_of(no_spell_text);
	}
	// Texts follow the spell numbers: spell 12 is text 5132, while 72 gets the "unknown spell"
	// text.
	return text_of(n > last_spell ? unknown_spell_text : first_spell_text + n);
}

std::string spell_notice_name(int spell) {
	return text_of(is_spell(spell) ? first_spell_text + spell : unknown_spell_text);
}
