#ifndef LNTF_TESTS_AUDIO_AUDIO_FIXTURE_H
#define LNTF_TESTS_AUDIO_AUDIO_FIXTURE_H

#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "sample_helpers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace audio_test {

// A fresh settings file and game folders for every test, and the audio
// object torn down behind it. Audio plays through SDL's dummy driver.
class Audio_test : public testing::Test {
protected:
	void SetUp() override {
		settings_path = dir.str() + "/orvan.cfg";
		settings = std::make_unique<Config_store>();
		settings->read_file(settings_path);
		config = settings.get();
		for (const char* alias : {"<DATA>", "<STATIC>", "<PATCH>"}) {
			const std::string folder = dir.str() + "/" + std::string(alias).substr(1, std::string(alias).size() - 2);
			std::filesystem::create_directories(folder);
			Path_aliases::set_alias(alias, folder);
		}
		Path_aliases::remove_alias("<BUNDLE>");
		game_type = BLACK_GATE;
		game_config_name = "blackgate";
		U7file_registry::clear();
	}

	void TearDown() override {
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		U7file_registry::clear();
		for (const char* alias : {"<DATA>", "<STATIC>", "<PATCH>", "<BUNDLE>"}) {
			Path_aliases::remove_alias(alias);
		}
		config = nullptr;
		game_type = NO_GAME;
		game_config_name.clear();
	}

	// start_up without its progress lines.
	Audio& start() {
		testing::internal::CaptureStdout();
		Audio::start_up();
		testing::internal::GetCapturedStdout();
		return *Audio::get_ptr();
	}

	// The front end started and its music player's driver opened from the
	// settings; null without a player. The lines printed meanwhile are dropped.
	Music_player* start_music() {
		Music_player* player = start().music_player();
		if (player != nullptr) {
			testing::internal::CaptureStdout();
			testing::internal::CaptureStderr();
			player->open_driver(true);
			testing::internal::GetCapturedStderr();
			testing::internal::GetCapturedStdout();
		}
		return player;
	}

	// The settings as the saved file holds them.
	std::string saved(const std::string& key) {
		Config_store reread;
		reread.read_file(settings_path);
		std::string value;
		reread.get_string(key, value, "<missing>");
		return value;
	}

	std::string folder(const std::string& name) const { return dir.str() + "/" + name; }

	// Waits, at most `seconds`, until the condition holds.
	static bool eventually(const std::function<bool()>& condition, double seconds = 5) {
		const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (!condition()) {
			if (std::chrono::steady_clock::now() > until) {
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

	test_support::Temp_dir dir;
	std::string settings_path;
	std::unique_ptr<Config_store> settings;
};

}  // namespace audio_test

#endif
