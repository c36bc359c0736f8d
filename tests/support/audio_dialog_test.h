#ifndef LNTF_TESTS_SUPPORT_AUDIO_DIALOG_TEST_H
#define LNTF_TESTS_SUPPORT_AUDIO_DIALOG_TEST_H

#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "support/replay_dialog_test.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A dialog of the audio settings on the replay game, with the real audio
// system on SDL's dummy driver and the built-in FM synthesiser as the MIDI
// driver; its console lines are taken down.
namespace test_support {
class Audio_dialog_test : public Replay_dialog_test {
protected:
	static void SetUpTestSuite() {
		Replay_dialog_test::SetUpTestSuite();
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
	}
	static void TearDownTestSuite() {
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		Replay_dialog_test::TearDownTestSuite();
	}
	void start_audio_dialog_game() {
		start_dialog_game();
		store().set_string("config/audio/midi/driver", "FMOpl", false);
		store().set_string("config/audio/midi/use_oggs", "no", false);
	}
	void end_audio_dialog_game() {
		audio_down();
		end_dialog_game();
	}
	// The audio system up, with its MIDI driver open when music is on.
	static void audio_up() {
		testing::internal::CaptureStdout();
		Audio::start_up();
		ASSERT_NE(Audio::get_ptr(), nullptr);
		ASSERT_TRUE(Audio::get_ptr()->is_open());
		if (Audio::get_ptr()->is_music_enabled()) {
			ASSERT_NE(Audio::get_ptr()->music_player(), nullptr);
			Audio::get_ptr()->music_player()->open_driver(true);
		}
		testing::internal::GetCapturedStdout();
	}
	static void audio_down() {
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
	std::filesystem::path cfg() const { return replay.game->config_path(); }
	Config_store& store() { return replay.game->configuration(); }
	std::string cfg_bytes() const { return read_text(cfg()); }
	// A key as the file holds it, read by a store of its own.
	std::string stored(const char* key) const {
		Config_store back;
		back.read_file(cfg().string());
		std::string value = "(missing)";
		back.get_string(key, value, "(missing)");
		return value;
	}
};
} // namespace test_support

#endif
