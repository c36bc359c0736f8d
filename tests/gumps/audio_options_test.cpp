// The audio options on the Black Gate replay game with the real audio system
// on SDL's dummy driver and the built-in FM synthesiser: the rows that come
// and go with the rows above, what Apply writes and when it restarts the
// audio system, a mod that wants digital music, and closing without Apply.
#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "audio/midi_drivers/midi_driver.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/audiooptions_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_toggle_button.h"
#include "gumps/mixer_gump.h"
#include "gumps/text_button.h"
#include "shapes/message_table.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/audio_dialog_test.h"

#include <SDL3/SDL.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Tests change rows through the dialog's select and toggle methods, apply them, and read back both
// the stored keys and the running audio system. Most bring that system up first, because the
// dialog takes its starting choices from the state it finds when built. A word stored in the music
// player shows whether Apply made a new one. Hooks on the engine's passes answer questions or push
// keys while a modal run holds the test.
Question_answers audio_questions;

class Audio_options : public Audio_dialog_test {
protected:
	void SetUp() override {
		start_audio_dialog_game();
		set_engine_messages(401, 541);
		// The table is static, so a custom rate left in its fifth place by one test would still be
		// there for the next.
		AudioOptions_gump::sample_rate_table[4] = 0;
	}
	void TearDown() override {
		controller_tick_hook = nullptr;
		// The mod name is global too and would otherwise follow into later tests.
		game_mod_name.clear();
		Message_table::clear();
		end_audio_dialog_game();
	}
	// Apply, with the audio system's lines taken down.
	static void apply(AudioOptions_gump& dialog) {
		// Google Test allows one capture of stdout at a time, so each must be ended before the
		// next begins.
		testing::internal::CaptureStdout();
		dialog.apply();
		testing::internal::GetCapturedStdout();
	}
	// A row that does not apply at the moment has a null slot.
	static bool shown(const AudioOptions_gump& d, AudioOptions_gump::Slot s) { return d.slot(s) != nullptr; }
};

TEST_F(Audio_options, ANonStandardRateIsAFifthChoiceAndApplyRestartsOnlyOnAChange) {
	store().set_int("config/audio/sample_rate", 32000, false);
	audio_up();
	AudioOptions_gump dialog;
	// Choices 0 to 3 are the standard rates; 32000 is none of them and takes index 4.
	EXPECT_EQ(dialog.get_sample_rate_choice(), 4);
	EXPECT_EQ(dialog.get_custom_rate_text(), "32000");
	const auto* rates = dynamic_cast<const Gump_ToggleTextButton*>(dialog.slot(AudioOptions_gump::sample_rate_button));
	ASSERT_NE(rates, nullptr);
	ASSERT_EQ(rates->get_choices().size(), 5u);
	EXPECT_EQ(rates->get_choices()[4], "32000");
	EXPECT_EQ(rates->get_value(), 4);
	// A restart makes a new music player, which has not seen this mark.
	const auto mark = [] { Audio::get_ptr()->music_player()->set_stored_word(77); };
	const auto restarted = [] { return Audio::get_ptr()->music_player()->get_stored_word() != 77; };
	mark();
	// The rate is still the one the dialog read, so the keys are written but the player and its
	// mark survive.
	apply(dialog);
	EXPECT_EQ(stored("config/audio/sample_rate"), "32000");
	EXPECT_FALSE(restarted());
	// A new rate restarts, and so does every later Apply: the comparison is
	// with the rate read when the dialog was built.
	dialog.select_sample_rate(1);
	apply(dialog);
	EXPECT_EQ(stored("config/audio/sample_rate"), "22050");
	EXPECT_TRUE(restarted());
	ASSERT_TRUE(Audio::get_ptr()->is_open());
	EXPECT_EQ(Audio::get_ptr()->get_mixer()->get_sample_rate(), 22050);
	// The restarted player has no mark, so it is set again before the next Apply is judged.
	mark();
	apply(dialog);
	EXPECT_TRUE(restarted());
}

TEST_F(Audio_options, RowsFollowTheRowsAbove) {
	audio_up();
	// Switched off before the dialog is built, since the dialog reads the state in its
	// constructor.
	Audio::get_ptr()->set_enabled(false);
	AudioOptions_gump dialog;
	using S = AudioOptions_gump;
	// Stepping by number relies on the slots from sample rate to speech following one another in
	// the enumeration.
	for (size_t s = S::sample_rate_button; s <= S::speech_button; ++s) {
		EXPECT_EQ(dialog.slot(s), nullptr) << s;
	}
	for (S::Slot s : {S::apply_button, S::help_button, S::cancel_button, S::mixer_button, S::audio_button}) {
		EXPECT_TRUE(shown(dialog, s)) << s;
	}
	// The argument is the new state, not a request to flip the old one.
	dialog.toggle_audio(1);
	for (S::Slot s : {S::sample_rate_button, S::stereo_button, S::music_button, S::sfx_button, S::speech_button}) {
		EXPECT_TRUE(shown(dialog, s)) << s;
	}
	// Music is still off here, so its own rows stay away until the next step.
	EXPECT_FALSE(shown(dialog, S::looping_button));
	dialog.toggle_music(1);
	EXPECT_TRUE(shown(dialog, S::looping_button));
	EXPECT_TRUE(shown(dialog, S::digital_music_button));
	ASSERT_TRUE(shown(dialog, S::midi_driver_button));
	// Remembered because the row is removed and built anew below; the choice must outlive its
	// widget.
	const int driver = dialog.get_midi_driver_choice();
	dialog.toggle_digital_music(1);
	EXPECT_FALSE(shown(dialog, S::midi_driver_button));
	EXPECT_FALSE(shown(dialog, S::advanced_button));
	dialog.toggle_digital_music(0);
	ASSERT_TRUE(shown(dialog, S::midi_driver_button));
	EXPECT_EQ(dialog.slot(S::midi_driver_button)->get_value(), driver);
	// The default choice offers no advanced settings.
	dialog.select_midi_driver(MidiDriver::driver_count());
	EXPECT_FALSE(shown(dialog, S::advanced_button));
	EXPECT_TRUE(dialog.get_driver_settings().empty());
	// Every value widget keeps 6 pixels inside the box.
	const Gump::Rect bg = dialog.get_background_rect();
	for (size_t s = S::audio_button; s <= S::speech_button; ++s) {
		// Rows that are absent at this point have no widget to measure.
		if (const Gump_widget* w = dialog.slot(s)) {
			EXPECT_EQ(w->get_x() + w->get_rect().w, bg.x + bg.w - 6) << s;
		}
	}
}

TEST_F(Audio_options, ApplyWithMusicOffStopsItAndWritesTheKeys) {
	audio_up();
	AudioOptions_gump dialog;
	// Music has to be on first, otherwise switching it off below would prove nothing.
	ASSERT_EQ(dialog.get_music_enabled(), 1);
	dialog.select_sample_rate(1);
	dialog.toggle_music(0);
	dialog.select_speech(2);
	// The looping choice is made after its row has gone with the music, and Apply must still store
	// it: 3 is written as "endless".
	dialog.select_looping(3);
	apply(dialog);
	Audio& audio = *Audio::get_ptr();
	EXPECT_FALSE(audio.is_music_enabled());
	EXPECT_EQ(audio.current_music_track(), -1);
	EXPECT_TRUE(audio.is_speech_with_subs());
	EXPECT_EQ(audio.get_music_looping(), 3);
	// The rate is written although music is off.
	EXPECT_EQ(stored("config/audio/sample_rate"), "22050");
	EXPECT_EQ(stored("config/audio/midi/enabled"), "no");
	EXPECT_EQ(stored("config/audio/speech/with_subs"), "yes");
	EXPECT_EQ(stored("config/audio/midi/looping"), "endless");
	EXPECT_EQ(stored("config/audio/enabled"), "yes");
}

TEST_F(Audio_options, TheDigitalDriverIsConvertedAtOnceWithoutAPlayer) {
	// The key is in place before the dialog exists, as the conversion happens in the constructor
	// and not at Apply.
	store().set_string("config/audio/midi/driver", "digital", true);
	AudioOptions_gump dialog;
	EXPECT_EQ(dialog.get_digital_music(), 1);
	// Drivers are numbered from 0, so the index equal to their count stands for "default".
	EXPECT_EQ(dialog.get_midi_driver_choice(), MidiDriver::driver_count());
	EXPECT_EQ(stored("config/audio/midi/driver"), "default");
	EXPECT_EQ(stored("config/audio/midi/use_oggs"), "yes");
	// Apply without a player writes the driver and the digital choice.
	dialog.toggle_audio(1);
	dialog.toggle_music(1);
	dialog.toggle_digital_music(0);
	// Picking a driver needs digital music off, which the line above sees to.
	dialog.select_midi_driver(0);
	apply(dialog);
	EXPECT_EQ(stored("config/audio/midi/driver"), MidiDriver::driver_name_at(0));
	EXPECT_EQ(stored("config/audio/midi/use_oggs"), "no");
}

TEST_F(Audio_options, AModWantingDigitalMusicAsksAndNoTouchesNothing) {
	audio_up();
	const fs::path mods = fs::path(Path_aliases::expand_path("<MODS>"));
	fs::create_directories(mods);
	// The file is named after the mod set below, which is how the dialog finds the wish for
	// digital music.
	std::ofstream(mods / "tunes.cfg") << "<modinfo>\n<mod_info>\n<force_digital_music>\ntrue\n</force_digital_music>\n"
	                                     "</mod_info>\n</modinfo>\n";
	game_mod_name = "tunes";
	ASSERT_TRUE(store().write_back());
	AudioOptions_gump dialog;
	// A changed rate gives Apply something to write and a reason to restart, so that a "no" has
	// something to hold back.
	dialog.select_sample_rate(0);
	// Taken after the dialog is built, because its constructor can itself write to the file.
	const std::string before = cfg_bytes();
	Audio::get_ptr()->music_player()->set_stored_word(77);
	hook_passes([] { audio_questions.pass(); });
	audio_questions.give({false});
	apply(dialog);
	EXPECT_EQ(audio_questions.asked, 1);
	EXPECT_EQ(cfg_bytes(), before);
	EXPECT_EQ(Audio::get_ptr()->music_player()->get_stored_word(), 77) << "restarted";
	audio_questions.give({true});
	apply(dialog);
	// The count starts afresh with give, so this is one question for the second Apply.
	EXPECT_EQ(audio_questions.asked, 1);
	EXPECT_EQ(stored("config/audio/sample_rate"), "11025");
}

TEST_F(Audio_options, CancelAndEscapeLeaveTheFileAsItWas) {
	audio_up();
	// Pending values are written first, so that any later difference in the file comes from the
	// dialog.
	ASSERT_TRUE(store().write_back());
	const std::string before = cfg_bytes();
	// One round leaves a modal run by the Escape key; the other presses Cancel directly, without a
	// run.
	for (const char* key : {"Escape", ""}) {
		AudioOptions_gump dialog;
		dialog.select_sample_rate(0);
		dialog.toggle_music(0);
		if (*key != 0) {
			// Static so that the hook can reach it without a capture. The initialiser runs only
			// once, hence the separate assignment.
			static const char* pending = nullptr;
			pending = key;
			hook_passes([] {
				if (pending != nullptr) {
					SDL_Event e = parse_replay(std::string("0 key down ") + pending + "\n").front().event;
					// The event gets the id of the game window, as a key pressed there would
					// carry.
					e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
					SDL_PushEvent(&e);
					// Cleared after one push, so later passes do not send the key again.
					pending = nullptr;
				}
			});
			// Returns only once Escape has closed the dialog, which lives on this stack frame.
			gwin().get_gump_handler()->do_modal_gump(&dialog, 0);
			controller_tick_hook = nullptr;
		} else {
			dynamic_cast<Gump_button*>(dialog.slot(AudioOptions_gump::cancel_button))->activate(1);
			EXPECT_TRUE(dialog.is_done());
		}
		EXPECT_EQ(cfg_bytes(), before) << key;
		// The music switched off in the dialog was never applied to the running system.
		EXPECT_TRUE(Audio::get_ptr()->is_music_enabled());
	}
}
// The mixer button runs the mixer over the dialog; a volume moved there and
// left with Escape is put back, and the dialog stays open with its choices.
TEST_F(Audio_options, TheMixerButtonRunsTheMixerOverTheDialog) {
	audio_up();
	Audio::get_ptr()->set_effects_volume(40, false);
	AudioOptions_gump dialog;
	dialog.select_sample_rate(0);
	static bool mixer_seen = false;
	// The static keeps its value between runs in one process, so it is reset for a repeated test.
	mixer_seen = false;
	hook_passes([] {
		const auto& open = Game_window::get_instance()->get_gump_handler()->get_open_gumps();
		auto* mixer = open.empty() ? nullptr : dynamic_cast<Mixer_gump*>(open.back().get());
		// The hook also runs before the mixer is on top and again after the key is sent; only the
		// first pass that sees the mixer acts.
		if (mixer == nullptr || mixer_seen) {
			return;
		}
		mixer_seen = true;
		int x = 0;
		int y = 0;
		const Gump_widget::Rect r = mixer->get_sfx_slider()->get_rect();
		x = r.x + r.w / 2;
		y = r.y + r.h / 2;
		// One wheel step down over the middle of the slider raises the volume from 40 to 41, and
		// the audio system follows at once.
		mixer->mouse_wheel_down(x, y);
		EXPECT_EQ(Audio::get_ptr()->get_effects_volume(), 41);
		SDL_Event e = parse_replay("0 key down Escape\n").front().event;
		e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
		SDL_PushEvent(&e);
	});
	testing::internal::CaptureStdout();
	// The call returns after the mixer has closed, so everything in the hook has happened by then.
	ASSERT_TRUE(dynamic_cast<Gump_button*>(dialog.slot(AudioOptions_gump::mixer_button))->activate(1));
	testing::internal::GetCapturedStdout();
	controller_tick_hook = nullptr;
	EXPECT_TRUE(mixer_seen);
	EXPECT_EQ(Audio::get_ptr()->get_effects_volume(), 40);
	EXPECT_FALSE(dialog.is_done());
	// The unsaved rate choice made before the mixer opened is still there.
	EXPECT_EQ(dialog.get_sample_rate_choice(), 0);
}
} // namespace
