/*
 * Takes screenshots in a headless game window, with the <SAVEGAME> alias set to a temporary
 * folder, and checks what is left behind. Each outcome is read in two ways: the line printed to
 * standard output, which take() captures, and the centred text among the window's effects, which
 * shown() reads and clears.
 */
#include "app/screenshots.h"
#include "files/path_aliases.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
class Screenshots : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
		gwin = test_support::headless_game_window();
		Path_aliases::set_alias("<SAVEGAME>", dir.str());
		// Three different words, so that a test can tell from shown() which outcome was announced.
		Message_table::set_message(832, "all taken");
		Message_table::set_message(833, "saved");
		Message_table::set_message(834, "failed");
	}
	void TearDown() override {
		Message_table::clear();
		Path_aliases::remove_alias("<SAVEGAME>");
		// The window is released while the video subsystem is still up.
		gwin.reset();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	// The text shown centred, empty for none; the texts are removed.
	std::string shown() {
		const auto& texts = gwin->get_effects()->get_texts();
		std::string text = texts.empty() ? "" : texts.front()->get_text();
		gwin->get_effects()->remove_texts();
		return text;
	}
	std::string take(bool silent) {
		testing::internal::CaptureStdout();
		take_screenshot(silent);
		return testing::internal::GetCapturedStdout();
	}
	std::string name(int n) const {
		char buffer[32];
		std::snprintf(buffer, sizeof buffer, "/orvan%03d.png", n);
		return dir.str() + buffer;
	}

	test_support::Temp_dir dir;
	std::unique_ptr<Game_window> gwin;
};
} // namespace

TEST_F(Screenshots, TheFirstFreeNameIsTakenAndTheOutcomeTold) {
	// With 0 and 2 taken, the first shot fills the gap at 1 and the second has to go on to 3.
	dir.write("orvan000.png", std::string("taken"));
	dir.write("orvan002.png", std::string("taken"));
	EXPECT_TRUE(take(false).ends_with("Screenshot saved in " + name(1) + "\n"));
	EXPECT_GT(std::filesystem::file_size(name(1)), 8u);
	EXPECT_EQ(shown(), "saved");
	EXPECT_TRUE(take(true).ends_with("Screenshot saved in " + name(3) + "\n"));
	EXPECT_EQ(shown(), "") << "a silent screenshot shows no text";
	EXPECT_EQ(std::filesystem::file_size(name(0)), 5u) << "a taken name is left alone";
}

TEST_F(Screenshots, AFullFolderOrAnUnwritableFileIsTold) {
	for (int n = 0; n < 1000; ++n) {
		// Temp_dir::write wants a name relative to the folder, so the folder and the slash after
		// it are cut off.
		dir.write(name(n).substr(dir.str().size() + 1), std::string("x"));
	}
	EXPECT_EQ(take(false), "");
	EXPECT_EQ(shown(), "all taken");
	EXPECT_EQ(take(true), "");
	EXPECT_EQ(shown(), "");

	Path_aliases::set_alias("<SAVEGAME>", dir.str() + "/no/such/folder");
	EXPECT_EQ(take(false).find("Screenshot saved"), std::string::npos);
	EXPECT_EQ(shown(), "failed");
}
