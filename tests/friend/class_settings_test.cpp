// The class settings in the configuration and the Avatar's bar in
// friendbar.dat.
#include "conf/config_store.h"
#include "friend/class_settings.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/config_file.h"
#include "support/friendbar_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Slots = std::array<int32_t, 3>;

// Gives each test its own configuration store, backed by a file in a temporary folder, and a few
// message texts with known wording. The code under test works on globals: config points to the
// store, companion_class_options and avatar_bar hold the current values, and the session role
// decides what a machine may read or write. Options travel between the store and their global, the
// bar between friendbar.dat and its own. TearDown puts all of these back, because the store dies
// with the fixture and the other globals do not.
class Class_settings : public testing::Test {
protected:
	void SetUp() override {
		// The file has to exist first, since key() later looks into it to see what was really
		// written.
		dir.write("orvan.cfg", "<config>\n</config>\n");
		store.read_file(dir.str() + "/orvan.cfg");
		saved = config;
		config = &store;
		for (const auto& [number, text] : texts) {
			Message_table::set_message(static_cast<uint32_t>(number), text);
		}
	}
	void TearDown() override {
		config = saved;
		friend_session().set_role(0);
		companion_class_options = Companion_class_options{};
		class_state_now = false;
		avatar_bar = {-1, -1, -1};
		notice_queue().entries.clear();
		for (const auto& [number, text] : texts) {
			Message_table::set_message(static_cast<uint32_t>(number), "");
		}
	}
	// Looks in the file on disk and not in the store, so a value that was set but not written does
	// not pass. A key that is absent reads as "(missing)".
	std::string key(const std::string& name) {
		return ts::config_file_key(dir.path() / "orvan.cfg", "config/friend/class/" + name);
	}

	// Spell names start at message 5120 plus the spell number: 5137 is spell 17 and 5191 is spell
	// 71, the last one. The two texts with %1 are notices into which a name is put.
	const std::vector<std::pair<int, std::string>> texts = {
	    {5029, "no spell"}, {5039, "unknown spell"}, {5120, "first"}, {5137, "seventeenth"},
	    {5191, "last"},     {5035, "%1 in slot %2"},  {5036, "%1 taken off"}};
	ts::Temp_dir dir;
	Config_store store{"config"};
	Config_store* saved = nullptr;
};

TEST_F(Class_settings, ReadingGivesTheDefaultsAndRepairsNumbersOutOfRange) {
	struct Case {
		std::vector<std::pair<const char*, const char*>> keys;
		Companion_class_options want;
	};
	// auto_foe is the one switch that is off by default, and icon_style starts at 2.
	const Companion_class_options defaults{true, 0, true, true, false, true, true, 2};
	// Builds an expected result from a copy of the defaults, so a case names only what differs.
	auto with = [&](auto change) {
		Companion_class_options o = defaults;
		change(o);
		return o;
	};
	// A number out of range falls back to its default and not to the nearest limit: bar_position 9
	// gives 0, and icon_style 3 gives 2. Switches take words in any case as well as 0 and 1, and
	// "nope" turns show_ranges off although its default is on.
	const std::vector<Case> cases = {
	    {{}, defaults},
	    {{{"bar_position", "9"}}, defaults},
	    {{{"bar_position", "-1"}}, defaults},
	    {{{"bar_position", "6"}}, with([](auto& o) { o.bar_position = 6; })},
	    {{{"icon_style", "0"}}, defaults},
	    {{{"icon_style", "3"}}, defaults},
	    {{{"icon_style", "1"}}, with([](auto& o) { o.icon_style = 1; })},
	    {{{"enabled", "no"}, {"ai", "0"}, {"class_items", "off"}, {"shared_exp", "No"}},
	     with([](auto& o) { o.enabled = o.ai = o.class_items = o.shared_exp = false; })},
	    {{{"auto_foe", "YES"}, {"show_ranges", "nope"}}, with([](auto& o) {
		     o.auto_foe = true;
		     o.show_ranges = false;
	     })},
	    {{{"auto_foe", "1"}}, with([](auto& o) { o.auto_foe = true; })},
	};
	for (size_t i = 0; i < cases.size(); ++i) {
		// A new store for each case, so that keys of an earlier case cannot stand in for missing
		// ones.
		Config_store fresh("config");
		config = &fresh;
		for (const auto& [name, text] : cases[i].keys) {
			fresh.set_string_for_key(std::string("config/friend/class/") + name, text, false);
		}
		read_class_options();
		const Companion_class_options& o = companion_class_options;
		const Companion_class_options& w = cases[i].want;
		EXPECT_EQ(o.enabled, w.enabled) << i;
		EXPECT_EQ(o.bar_position, w.bar_position) << i;
		EXPECT_EQ(o.show_ranges, w.show_ranges) << i;
		EXPECT_EQ(o.ai, w.ai) << i;
		EXPECT_EQ(o.auto_foe, w.auto_foe) << i;
		EXPECT_EQ(o.class_items, w.class_items) << i;
		EXPECT_EQ(o.shared_exp, w.shared_exp) << i;
		EXPECT_EQ(o.icon_style, w.icon_style) << i;
	}
	// The last case's store is already destroyed, so the pointer must not stay on it.
	config = &store;
}

TEST_F(Class_settings, WritingStoresEveryKeyOnAHostButOnlyItsOwnOnAGuest) {
	// Each value differs from its default, so a key that was skipped cannot look as if it had been
	// written.
	companion_class_options = Companion_class_options{false, 4, false, false, true, false, false, 1};
	// Role 2 is a guest. It writes the four keys for its own display and aiming and leaves the
	// other four alone.
	friend_session().set_role(2);
	write_class_options();
	EXPECT_TRUE(class_state_now);
	EXPECT_EQ(key("bar_position"), "4");
	EXPECT_EQ(key("icon_style"), "1");
	EXPECT_EQ(key("show_ranges"), "no");
	EXPECT_EQ(key("auto_foe"), "yes");
	for (const char* host_key : {"enabled", "ai", "class_items", "shared_exp"}) {
		EXPECT_EQ(key(host_key), "(missing)") << host_key << " belongs to the host";
	}
	// As host, role 1, the same call adds the four keys that were missing.
	friend_session().set_role(1);
	write_class_options();
	EXPECT_EQ(key("enabled"), "no");
	EXPECT_EQ(key("ai"), "no");
	EXPECT_EQ(key("class_items"), "no");
	EXPECT_EQ(key("shared_exp"), "no");
	read_class_options();
	EXPECT_EQ(companion_class_options.bar_position, 4) << "read back as written";
	EXPECT_EQ(companion_class_options.icon_style, 1);
}

TEST_F(Class_settings, TheBarFileIsReadAsFarAsItHoldsSpellNumbers) {
	struct Case {
		const char* what;
		std::string bytes;
		Slots slots;
		bool noted;
	};
	// Numbers may be parted by any white space and must lie in 0 to 71, with -1 for an empty slot.
	// One out of range empties its own slot and reading goes on, as with 80. Text that is no
	// number, or one too long, ends the reading: after "x" the 3 and 4 are not moved up. Whatever
	// follows the third number is ignored.
	const std::vector<Case> cases = {
	    {"three spells", ts::friendbar_lines(0, 35, 71), {0, 35, 71}, false},
	    {"empty slots", ts::friendbar_lines(-1, 4, -1), {-1, 4, -1}, false},
	    {"numbers out of range", ts::friendbar_lines(5, 80, -3), {5, -1, -1}, true},
	    {"two numbers on one line", "7 12", {7, 12, -1}, true},
	    {"a letter first", "x\n3\n4\n", {-1, -1, -1}, true},
	    {"an empty file", "", {-1, -1, -1}, true},
	    {"tabs, carriage returns and more after", "\t1\r\n2\r\n3\r\n9 9 junk", {1, 2, 3}, false},
	    {"a number too long for 32 bits", "99999999999\n1\n2\n", {-1, -1, -1}, true},
	};
	for (const Case& c : cases) {
		ts::Friendbar_folder folder;
		ts::write_friendbar(folder.path(), c.bytes);
		// The nines show that loading really writes every slot, the empty ones too.
		avatar_bar = {9, 9, 9};
		ts::Captured_stdout out;
		load_friendbar();
		EXPECT_EQ(avatar_bar, c.slots) << c.what;
		const std::string lines = out.text();
		// A damaged file is reported in a single line that names its path, while a good file is
		// not mentioned.
		EXPECT_EQ(lines.find(folder.file().string()) != std::string::npos, c.noted) << c.what << ": " << lines;
		EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), 1) << c.what;
	}
	// A missing file is an ordinary case: the bar is emptied and nothing is printed.
	ts::Friendbar_folder none;
	avatar_bar = {9, 9, 9};
	ts::Captured_stdout out;
	load_friendbar();
	EXPECT_EQ(avatar_bar, (Slots{-1, -1, -1})) << "no file";
	EXPECT_EQ(out.text(), "");
}

TEST_F(Class_settings, LoadingEmptiesTheRunTimeClassStateOnEveryMachine) {
	ts::Friendbar_folder folder;
	ts::write_friendbar(folder.path(), ts::friendbar_lines(1, 2, 3));
	for (const int role : {0, 2}) {
		friend_session().set_role(role);
		// These would run for another 5000 ms, so if they are gone, the load removed them.
		set_skill_ready(1, 12, class_clock() + 5000);
		set_shared_ready(1, class_clock() + 5000);
		schedule_action(10, [] {});
		load_friendbar();
		EXPECT_TRUE(skill_cooldowns.empty()) << role;
		EXPECT_TRUE(shared_cooldowns.empty()) << role;
		EXPECT_TRUE(delayed_actions.empty()) << role;
		// A guest still gets its bar emptied, but the 1, 2, 3 in the file are not taken over.
		EXPECT_EQ(avatar_bar, role == 2 ? (Slots{-1, -1, -1}) : (Slots{1, 2, 3})) << "a guest reads no file";
	}
}

TEST_F(Class_settings, ASlotKeyTellsThePlayerAndSavesTheBarButNotOnAGuest) {
	ts::Friendbar_folder folder;
	{
		ts::Captured_stdout out;
		// Slots count from 0 in the code and from 1 in the notice, so slot 1 is announced as slot
		// 2.
		set_avatar_bar_slot(1, 17);
		EXPECT_EQ(out.text(), "Friend Class: Avatar's bar now -1 17 -1\n");
	}
	EXPECT_EQ(folder.contents(), "-1\n17\n-1\n");
	ASSERT_FALSE(notice_queue().entries.empty());
	EXPECT_EQ(notice_queue().entries.back().text, "seventeenth in slot 2");
	set_avatar_bar_slot(0, 90);
	EXPECT_EQ(notice_queue().entries.back().text, "unknown spell in slot 1") << "no range check, an unknown name";
	EXPECT_EQ(folder.contents(), "90\n17\n-1\n");
	// Setting a slot stored 90 as it was. The range is checked on loading, which turns it into -1
	// and keeps the 17.
	load_friendbar();
	EXPECT_EQ(avatar_bar, (Slots{-1, 17, -1})) << "a stored value out of range reads as empty";

	// Counted before the refused calls, to show at the end that none of them told the player
	// anything.
	const size_t notices = notice_queue().entries.size();
	set_avatar_bar_slot(3, 5);
	set_avatar_bar_slot(-1, 5);
	EXPECT_EQ(avatar_bar, (Slots{-1, 17, -1}));
	friend_session().set_role(2);
	// A second, empty folder: any file found in it would have been written by the guest.
	ts::Friendbar_folder guest;
	set_avatar_bar_slot(0, 5);
	EXPECT_EQ(avatar_bar, (Slots{-1, 17, -1}));
	EXPECT_EQ(guest.contents(), "(none)");
	EXPECT_EQ(notice_queue().entries.size(), notices);
}

TEST_F(Class_settings, ABarThatCannotBeSavedKeepsTheOldFileAndTheNewSlots) {
	ts::Friendbar_folder folder;
	ts::write_friendbar(folder.path(), ts::friendbar_lines(1, 2, 3));
	load_friendbar();
	// A folder where the file's temporary goes: it cannot be opened to write.
	std::filesystem::create_directories(folder.path() / "friendbar.dat.partial" / "in_the_way");
	// Changed directly, because set_avatar_bar_slot would already try to save.
	avatar_bar[0] = 9;
	ts::Captured_stdout out;
	EXPECT_FALSE(save_friendbar());
	EXPECT_NE(out.text().find("Friend Class: the Avatar's bar was not saved"), std::string::npos);
	// The new text goes to a temporary file first, so a failure there leaves the old file whole.
	EXPECT_EQ(folder.contents(), "1\n2\n3\n");
	EXPECT_EQ(avatar_bar, (Slots{9, 2, 3}));
}

TEST_F(Class_settings, SlotLabelsAndNoticeNames) {
	struct Case {
		int n;
		const char* label;
		const char* notice;
	};
	// Negative numbers part the two functions: a label says "no spell", a notice says "unknown
	// spell". From 0 to 71 they agree, and 72 is the first number past the end for both.
	for (const Case& c : std::vector<Case>{{-1, "no spell", "unknown spell"},
	                                       {-70, "no spell", "unknown spell"},
	                                       {0, "first", "first"},
	                                       {17, "seventeenth", "seventeenth"},
	                                       {71, "last", "last"},
	                                       {72, "unknown spell", "unknown spell"}}) {
		EXPECT_EQ(skill_name_text(c.n), c.label) << c.n;
		EXPECT_EQ(spell_notice_name(c.n), c.notice) << c.n;
	}
	avatar_bar = {4, -1, 6};
	EXPECT_EQ(avatar_bar_slot(0), 4);
	EXPECT_EQ(avatar_bar_slot(2), 6);
	// A slot outside 0 to 2 reads as -1, the same as an empty slot, so a caller cannot tell the
	// two apart.
	EXPECT_EQ(avatar_bar_slot(3), -1);
	EXPECT_EQ(avatar_bar_slot(-1), -1);
}

} // namespace
