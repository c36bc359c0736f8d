// The engine's message files loaded into the message table as a game start
// loads them: English first, the chosen language over it, through the font map.
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "shapes/font_map.h"
#include "shapes/message_table.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A game folder without text.flx: only the engine's own messages load.
class Engine_message_table : public ::testing::Test {
protected:
	void SetUp() override {
		Path_aliases::set_alias("<DATA>", Engine_data::built_data_dir);
		Path_aliases::set_alias("<STATIC>", game.str());
		Path_aliases::remove_alias("<PATCH>");
		Path_aliases::remove_alias("<BUNDLE>");
		install_font_text_mapper();
	}
	void TearDown() override {
		Message_table::clear();
		Path_aliases::remove_alias("<DATA>");
		Path_aliases::remove_alias("<STATIC>");
	}
	// The text of message line L (table index L - 1024).
	static std::string line(uint32_t l) { return Message_table::message_text(l - 1024); }
	test_support::Temp_dir game;
};

TEST_F(Engine_message_table, EnglishTextsLoadAtTheirNumbers) {
	::testing::internal::CaptureStderr();
	Message_table::load(false, false, false, 0, true);
	const std::string err = ::testing::internal::GetCapturedStderr();
	// No conflict with the game's own numbers, no parse error.
	EXPECT_EQ(err.find("conflicts"), std::string::npos) << err;
	EXPECT_EQ(err.find("Error parsing"), std::string::npos) << err;
	EXPECT_EQ(line(1425), "OK");
	EXPECT_EQ(line(1690), "Point");
	EXPECT_EQ(line(2048), "Volume mixer");
	EXPECT_EQ(line(1432), ""); // a gap reads as an empty text
}

TEST_F(Engine_message_table, ALanguageReplacesOnlyItsOwnLines) {
	const struct {
		int language;
		const char* cancel;
	} cases[] = {{1, "Annuler"}, {2, "Abbrechen"}, {3, "Cancelar"}};
	for (const auto& c : cases) {
		Message_table::load(false, false, false, c.language, true);
		EXPECT_EQ(line(1426), c.cancel) << c.language;
		EXPECT_EQ(line(2048), "Volume mixer") << c.language; // English where the language has no line
	}
}

TEST_F(Engine_message_table, AccentedLettersBecomeTheEngineFontsCodes) {
	Message_table::load(false, false, false, 2, true);
	EXPECT_EQ(line(1431), "Schlie\xDF"
	                      "en");
	Message_table::load(false, false, false, 1, true);
	EXPECT_EQ(line(1435), "Activ\xE9");
}

} // namespace
