#ifndef LNTF_TESTS_GAME_SAVE_TEST_FIXTURE_H
#define LNTF_TESTS_GAME_SAVE_TEST_FIXTURE_H

#include "app/run_program.h"
#include "files/path_aliases.h"
#include "files/archive_registry.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/game_data_fixtures.h"
#include "support/save_fixtures.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A game window over a temporary folder holding the gamedat, save and static
// directories side by side, with the game's identity "ULTIMA7"; Serpent Isle
// and zip saves unless a test says otherwise.
class Save_test : public ::testing::Test {
protected:
	void SetUp() override {
		gamedat = root.path() / "gamedat";
		savegame = root.path() / "save";
		static_dir = root.path() / "static";
		for (const auto& dir : {gamedat, savegame, static_dir}) {
			std::filesystem::create_directories(dir);
		}
		Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
		Path_aliases::set_alias("<SAVEGAME>", savegame.string());
		Path_aliases::set_alias("<STATIC>", static_dir.string());
		game_type = SERPENT_ISLE;
		front_end = test_support::builtin_front_end(SERPENT_ISLE);
		current_game = front_end.get();
		game_config_name = "ULTIMA7";
		game_is_editing = false;
		save_compression_level = 1;
		gwin = std::make_unique<Game_window>();
	}

	void TearDown() override {
		gwin.reset();
		front_end.reset();
		current_game = nullptr;
		game_type = NO_GAME;
		game_config_name.clear();
		game_is_editing = false;
		save_compression_level = 1;
		for (const char* alias : {"<GAMEDAT>", "<SAVEGAME>", "<STATIC>"}) {
			Path_aliases::remove_alias(alias);
		}
		U7file_registry::clear();
	}

	std::unique_ptr<Game> front_end;
	std::string save_path(const std::string& name) const { return (savegame / name).string(); }
	std::string write_save(const std::string& name, const test_support::Bytes& bytes) const {
		return root.write("save/" + name, bytes);
	}
	std::string write_save(const std::string& name, const std::string& text) const {
		return root.write("save/" + name, text);
	}
	// The synthetic game in the gamedat directory, both maps in the map list.
	void fill_gamedat(const test_support::Gamedat_tree& tree) {
		std::filesystem::remove_all(gamedat);
		std::filesystem::create_directories(gamedat);
		test_support::write_tree(gamedat, tree);
		gwin->use_map(1);
	}
	// Everything in the temporary folder outside the gamedat directory.
	test_support::Gamedat_tree outside_gamedat() const {
		test_support::Gamedat_tree all = test_support::read_tree(root.path());
		std::erase_if(all, [](const auto& entry) { return entry.first.starts_with("gamedat/"); });
		return all;
	}

	// Whether a restore left a working folder of its own beside the gamedat
	// folder or in it.
	bool staging_left_behind() const {
		for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
			const std::string name = entry.path().filename().string();
			if (name.starts_with("gamedat.restoring") || name.starts_with("gamedat.replaced")) {
				return true;
			}
		}
		if (!std::filesystem::is_directory(gamedat)) {
			return false;
		}
		for (const auto& entry : std::filesystem::directory_iterator(gamedat)) {
			const std::string name = entry.path().filename().string();
			if (name.starts_with(".restoring") || name.starts_with(".replaced")) {
				return true;
			}
		}
		return false;
	}

	test_support::Temp_dir root;
	std::filesystem::path gamedat;
	std::filesystem::path savegame;
	std::filesystem::path static_dir;
	std::unique_ptr<Game_window> gwin;
};

#endif
