// The keyboard-targeting switches read and saved, and the chat key's label.
#include "app/targeting_settings.h"
#include "conf/config_store.h"
#include "gumps/gump_handler.h"
#include "input/game_controller.h"
#include "support/controller_config.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The keys and the flags below are paired by index, and the arrays of expected values in the tests
// follow the same order. A new switch has to go into each of them at the same place.
const char* const keys[] = {
    "config/gameplay/keyboard_targeting",      "config/gameplay/targeting/range_circle",
    "config/gameplay/targeting/party",         "config/gameplay/targeting/loot",
    "config/gameplay/targeting/decor",         "config/gameplay/targeting/furniture",
    "config/gameplay/targeting/doors_and_lamps", "config/gameplay/targeting/levers",
    "config/gameplay/targeting/signs",         "config/gameplay/smart_placement",
    "config/gameplay/sort_key",
};
bool* const flags[] = {&keyboard_targeting, &target_range_circle, &target_party,  &target_loot,
                       &target_decor,       &target_furniture,    &target_doors_and_lamps, &target_levers,
                       &target_signs,       &smart_placement,     &sort_key};

class Targeting_settings : public testing::Test {
protected:
	// The global config is pointed at a store read from a temporary file, so that loading and
	// saving work on that file and leave the previous store alone.
	void SetUp() override {
		dir.write("orvan.cfg", std::string("<config>\n</config>\n"));
		saved_config = config;
		store = std::make_unique<Config_store>("config");
		store->read_file(path());
		config = store.get();
	}
	// The store dies with the fixture, so the global must stop pointing at it here. The eleven
	// flags are not put back; a test has to load or set them before it relies on their values.
	void TearDown() override {
		config = saved_config;
		container_sort_enabled = true;
	}
	std::string path() const { return dir.str() + "/orvan.cfg"; }
	std::string file_text() const {
		std::ifstream in(path());
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	test_support::Temp_dir dir;
	std::unique_ptr<Config_store> store;
	Config_store* saved_config = nullptr;
};

TEST_F(Targeting_settings, MissingKeysGiveTheDefaultsAndNothingIsWritten) {
	// A flag already standing at its default would pass even if loading never touched it, so each
	// is flipped first.
	for (bool* flag : flags) {
		*flag = !*flag;
	}
	container_sort_enabled = false;
	const std::string before = file_text();
	load_targeting_settings();
	const bool defaults[] = {true, true, true, true, false, false, true, true, true, true, true};
	for (size_t i = 0; i < std::size(keys); ++i) {
		EXPECT_EQ(*flags[i], defaults[i]) << keys[i];
		// Falling back to a default must not add the key to the store either, or a later save
		// could write it out.
		EXPECT_FALSE(store->has_key(keys[i])) << keys[i];
	}
	EXPECT_TRUE(container_sort_enabled);
	EXPECT_EQ(file_text(), before);
}

TEST_F(Targeting_settings, OnlyYesInAnyCaseOrOneReadsAsOn) {
	struct Case {
		const char* text;
		bool on;
	};
	for (const Case& c : {Case{"YES", true}, Case{"yes", true}, Case{"Yes", true}, Case{"1", true},
	                      Case{"true", false}, Case{"no", false}, Case{"", false}, Case{"2", false}}) {
		store->set_string("config/gameplay/targeting/loot", c.text, false);
		store->set_string("config/gameplay/sort_key", c.text, false);
		load_targeting_settings();
		EXPECT_EQ(target_loot, c.on) << c.text;
		EXPECT_EQ(container_sort_enabled, c.on) << "the gumps' copy follows the sort key: " << c.text;
	}
}

TEST_F(Targeting_settings, SavingWritesAllElevenKeysAtOnce) {
	load_targeting_settings();
	target_range_circle = false;
	target_decor = true;
	sort_key = false;
	save_targeting_settings();
	EXPECT_FALSE(container_sort_enabled);
	// A second store reads the file afresh, so the values checked are those on disk and not those
	// still in memory.
	Config_store disk("config");
	disk.read_file(path());
	// The defaults with the three changes made above: range circle off, decor on, sort key off.
	const bool saved[] = {true, false, true, true, true, false, true, true, true, true, false};
	for (size_t i = 0; i < std::size(keys); ++i) {
		std::string value;
		// The fallback "(none)" tells a key that was never written from one saved as "no".
		disk.get_string(keys[i], value, "(none)");
		EXPECT_EQ(value, saved[i] ? "yes" : "no") << keys[i];
	}
}

TEST_F(Targeting_settings, TheChatKeyAndWhetherCtrlSpaceIsTaken) {
	// Read once: a later change to the setting by hand is not seen.
	store->set_string("config/friend/ctrl_space_taken", "Yes", false);
	EXPECT_FALSE(ctrl_space_taken()) << "only the exact text counts";
	store->set_string("config/friend/ctrl_space_taken", "yes", false);
	EXPECT_FALSE(ctrl_space_taken());
	EXPECT_EQ(chat_key_label(), "Ctrl+Space");

	// The setter replaces the answer kept from the first reading as well as the saved one: the
	// label changes at once, and the file holds "yes".
	set_ctrl_space_taken(true);
	EXPECT_TRUE(ctrl_space_taken());
	EXPECT_EQ(chat_key_label(), "U");
	Config_store disk("config");
	disk.read_file(path());
	std::string value;
	disk.get_string("config/friend/ctrl_space_taken", value, "(none)");
	EXPECT_EQ(value, "yes");

	std::optional<test_support::Playing_pad> pad;
	// Held in an optional so that the controller can be taken away in mid-test by reset().
	pad.emplace();
	EXPECT_EQ(chat_key_label(), "Alt+Space") << "a controller names its own key";
	controller_state().enabled = false;
	EXPECT_EQ(chat_key_label(), "U") << "an open controller counts only with controller support";
	controller_state().enabled = true;
	// While a controller is in use the label does not depend on this setting; the change shows
	// only once the pad is gone, as Ctrl+Space instead of U.
	set_ctrl_space_taken(false);
	EXPECT_EQ(chat_key_label(), "Alt+Space");
	pad.reset();
	EXPECT_EQ(chat_key_label(), "Ctrl+Space");
}
} // namespace
