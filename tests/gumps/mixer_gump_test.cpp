// The volume mixer on the Black Gate replay game with the real audio system
// on SDL's dummy driver and the built-in FM synthesiser: which sliders it
// builds for what plays, how each move is heard at once, and what OK,
// Return, Cancel and Escape leave in the live audio and in orvan.cfg.
#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/mixer_gump.h"
#include "gumps/settings_frame.h"
#include "shapes/message_table.h"
#include "support/input_replay.h"
#include "support/audio_dialog_test.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <string>

using namespace test_support;

namespace {
void push_mixer_key(const char* name) {
	SDL_Event e = parse_replay(std::string("0 key down ") + name + "\n").front().event;
	e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
	SDL_PushEvent(&e);
}

// The MIDI driver takes a volume on its own thread: its reading is waited
// for (briefly) to become the one expected.
int midi_volume_reaching(int expected) {
	Music_player* player = Audio::get_ptr()->music_player();
	for (int i = 0; i < 400 && player->driver_volume() != expected; ++i) {
		SDL_Delay(5);
	}
	return player->driver_volume();
}

// A point inside a slider's rectangle, in game coordinates.
void centre_of(const Slider_widget& s, int& x, int& y) {
	const Gump_widget::Rect r = s.get_rect();
	x = r.x + r.w / 2;
	y = r.y + r.h / 2;
}

class Mixer_dialog : public Audio_dialog_test {
protected:
	void SetUp() override {
		start_audio_dialog_game();
		set_engine_messages(401, 422);
	}
	void TearDown() override {
		set_help_page_opener(nullptr);
		Message_table::clear();
		end_audio_dialog_game();
	}
	// The audio system up with the given switches.
	void audio_up(bool music, bool digital, bool effects = true, bool speech = true) {
		store().set_string("config/audio/midi/enabled", music ? "yes" : "no", false);
		store().set_string("config/audio/midi/use_oggs", digital ? "yes" : "no", false);
		store().set_string("config/audio/effects/enabled", effects ? "yes" : "no", false);
		store().set_string("config/audio/speech/enabled", speech ? "yes" : "no", false);
		Audio_dialog_test::audio_up();
	}
	static Audio& audio() { return *Audio::get_ptr(); }
	static Music_player& player() { return *Audio::get_ptr()->music_player(); }
};

// ---- building ----

TEST_F(Mixer_dialog, BuildsASliderForEachPartThatPlays) {
	struct Case {
		bool music, digital;
		bool midi_slider, ogg_slider;
		int rows, button_y, background_h;
		int ogg_y; // relative to the gump, when there is an OGG slider
		const char* printed;
	};
	const Case cases[] = {
	    {true, true, true, true, 4, 53, 66, 4, ""},
	    {true, false, true, false, 3, 41, 54, 0, "Mixer_gump ogg is disabled.\n"},
	    {false, false, false, false, 3, 41, 54, 0, "Mixer_gump music is disabled.\n"},
	};
	for (const Case& c : cases) {
		audio_up(c.music, c.digital);
		testing::internal::CaptureStdout();
		{
			Mixer_gump mixer;
			const std::string printed = testing::internal::GetCapturedStdout();
			EXPECT_EQ(printed, c.printed) << c.rows;
			EXPECT_EQ(mixer.get_slider_row_count(), c.rows);
			EXPECT_EQ(bool(mixer.get_midi_slider()), c.midi_slider);
			EXPECT_EQ(bool(mixer.get_ogg_slider()), c.ogg_slider);
			ASSERT_TRUE(mixer.get_sfx_slider());
			ASSERT_TRUE(mixer.get_speech_slider());
			EXPECT_EQ(mixer.get_background_rect().h, c.background_h + 4);
			EXPECT_EQ(mixer.get_ok_button()->get_y(), c.button_y);
			EXPECT_EQ(mixer.get_cancel_button()->get_y(), c.button_y);
			if (c.midi_slider) {
				EXPECT_EQ(mixer.get_midi_slider()->get_y(), -8);
				EXPECT_EQ(mixer.get_midi_volume_at_open(), player().driver_volume());
				EXPECT_EQ(mixer.get_ogg_volume_at_open(), c.ogg_slider ? player().get_ogg_volume() : -1);
			}
			if (c.ogg_slider) {
				EXPECT_EQ(mixer.get_ogg_slider()->get_y(), c.ogg_y);
			}
			// Effects and speech keep the last two rows whatever the music has.
			EXPECT_EQ(mixer.get_sfx_slider()->get_y(), settings_row_y(c.rows - 2) - 13);
			EXPECT_EQ(mixer.get_speech_slider()->get_y(), settings_row_y(c.rows - 1) - 13);
			// Each slider's number fits inside the box at its right.
			const Gump::Rect bg = mixer.get_background_rect();
			const Gump_widget::Rect r = mixer.get_sfx_slider()->get_rect();
			EXPECT_EQ(mixer.get_sfx_slider()->get_x() + r.w, bg.x + bg.w - 30);
			mixer.set_done();
		}
		audio_down();
	}
}

TEST_F(Mixer_dialog, AudioOffHasNoSlidersAndStoresNothing) {
	audio_up(true, true);
	audio().set_enabled(false);
	const std::string before = cfg_bytes();
	testing::internal::CaptureStdout();
	Mixer_gump mixer;
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Mixer_gump music is disabled.\nMixer_gump sfx are disabled.\nMixer_gump speech is disabled.\n");
	EXPECT_FALSE(mixer.get_midi_slider() || mixer.get_ogg_slider() || mixer.get_sfx_slider() ||
	             mixer.get_speech_slider());
	EXPECT_EQ(mixer.get_slider_row_count(), 3);
	mixer.close();
	EXPECT_EQ(cfg_bytes(), before);
}

// ---- moving the sliders ----

TEST_F(Mixer_dialog, DraggingIsHeardWithoutTestUntilRelease) {
	audio_up(true, false);
	Mixer_gump mixer;
	Slider_widget& midi = *mixer.get_midi_slider();
	const int start = midi.get_value();
	const int dx = midi.get_diamond_x();
	int gx = 0;
	int gy = 0;
	midi.local_to_screen(gx, gy);
	const int x = gx + dx + 1;
	const int y = gy + midi.get_diamond_y() + 1;
	ASSERT_TRUE(mixer.mouse_down(x, y, 1));
	EXPECT_EQ(mixer.get_active_slider().get(), &midi);
	ASSERT_TRUE(mixer.mouse_drag(x - 30, y));
	EXPECT_LT(midi.get_value(), start);
	// The volume follows the drag, without the test track.
	EXPECT_EQ(midi_volume_reaching(midi.get_value()), midi.get_value());
	EXPECT_EQ(mixer.get_popup_message(), "");
	ASSERT_TRUE(mixer.mouse_up(x - 30, y, 1));
	EXPECT_FALSE(mixer.get_active_slider());
	// The release tries the test track once; the game has none.
	EXPECT_EQ(mixer.get_popup_message(), settings_dialog_text(416) + " #57");
	EXPECT_EQ(midi_volume_reaching(midi.get_value()), midi.get_value());
	mixer.set_done();
}

TEST_F(Mixer_dialog, TheWheelOverAnInactiveSliderAppliesItForThatEventOnly) {
	audio_up(true, false);
	audio().set_effects_volume(50, false);
	Mixer_gump mixer;
	int x = 0;
	int y = 0;
	centre_of(*mixer.get_sfx_slider(), x, y);
	// The wheel turned up lowers the value, as the left arrow does.
	ASSERT_TRUE(mixer.mouse_wheel_up(x, y));
	EXPECT_EQ(mixer.get_sfx_slider()->get_value(), 49);
	EXPECT_EQ(audio().get_effects_volume(), 49);
	EXPECT_FALSE(mixer.get_active_slider());
	// Nothing under the point: not used.
	const Gump::Rect bg = mixer.get_background_rect();
	EXPECT_FALSE(mixer.mouse_wheel_down(bg.x + 1, bg.y + bg.h - 1));
	mixer.set_done();
}

// A focused slider stepped by the arrow keys, never clicked, is heard as the
// operated one is: what is shown is what plays, and OK stores it.
TEST_F(Mixer_dialog, TheFocusedSliderIsHeardAndStored) {
	audio_up(true, false);
	audio().set_speech_volume(40, false);
	audio().set_effects_volume(60, false);
	Mixer_gump mixer;
	// Down to the first slider (MIDI), once more to effects.
	ASSERT_TRUE(mixer.key_down(SDLK_DOWN, 0));
	ASSERT_TRUE(mixer.key_down(SDLK_DOWN, 0));
	ASSERT_TRUE(mixer.key_down(SDLK_RIGHT, 0));
	EXPECT_FALSE(mixer.get_active_slider());
	EXPECT_EQ(mixer.get_sfx_slider()->get_value(), 61);
	EXPECT_EQ(audio().get_effects_volume(), 61);
	ASSERT_TRUE(mixer.key_down(SDLK_DOWN, 0));
	ASSERT_TRUE(mixer.key_down(SDLK_LEFT, 0));
	EXPECT_EQ(audio().get_speech_volume(), 39);
	mixer.close();
	EXPECT_EQ(stored("config/audio/effects/sfx_volume"), "61");
	EXPECT_EQ(stored("config/audio/speech/speech_volume"), "39");
}

// ---- ending ----

TEST_F(Mixer_dialog, OkStoresAndCancelOrEscapeRestoresBothMusicVolumes) {
	enum End { ok, cancel, escape, return_key };
	for (const End end : {ok, cancel, escape, return_key}) {
		audio_up(true, true);
		player().set_ogg_volume(70, false);
		player().set_midi_volume(80, false);
		ASSERT_EQ(midi_volume_reaching(80), 80);
		ASSERT_TRUE(store().write_back());
		const std::string before = cfg_bytes();
		auto mixer = std::make_unique<Mixer_gump>();
		ASSERT_TRUE(mixer->get_midi_slider() && mixer->get_ogg_slider());
		for (Slider_widget* s : {mixer->get_midi_slider().get(), mixer->get_ogg_slider().get()}) {
			int x = 0;
			int y = 0;
			centre_of(*s, x, y);
			mixer->mouse_wheel_down(x, y);
			mixer->mouse_wheel_down(x, y);
		}
		EXPECT_EQ(player().get_ogg_volume(), 72);
		EXPECT_EQ(midi_volume_reaching(82), 82);
		if (end == ok) {
			mixer->get_ok_button()->activate(1);
		} else if (end == cancel) {
			mixer->get_cancel_button()->activate(1);
		} else {
			static const char* key = nullptr;
			key = end == escape ? "Escape" : "Return";
			hook_passes([] {
				if (key != nullptr) {
					push_mixer_key(key);
					key = nullptr;
				}
			});
			gwin().get_gump_handler()->do_modal_gump(mixer.get(), 0);
			controller_tick_hook = nullptr;
		}
		const bool keeps = end == ok || end == return_key;
		EXPECT_EQ(mixer->is_done(), end != escape) << end;
		mixer.reset();
		EXPECT_EQ(player().get_ogg_volume(), keeps ? 72 : 70) << end;
		EXPECT_EQ(midi_volume_reaching(keeps ? 82 : 80), keeps ? 82 : 80) << end;
		if (keeps) {
			EXPECT_EQ(stored("config/audio/midi/volume_ogg"), "72") << end;
			EXPECT_EQ(stored("config/audio/midi/volume_FMOpl"), "82") << end;
		} else {
			EXPECT_EQ(cfg_bytes(), before) << end;
		}
		audio_down();
	}
}

TEST_F(Mixer_dialog, ReturnWithoutFocusStoresAndClosesKeypadEnterDoesNot) {
	audio_up(true, false);
	audio().set_effects_volume(30, false);
	Mixer_gump mixer;
	int x = 0;
	int y = 0;
	centre_of(*mixer.get_sfx_slider(), x, y);
	mixer.mouse_wheel_down(x, y);
	mixer.key_down(SDLK_KP_ENTER, 0);
	EXPECT_FALSE(mixer.is_done());
	EXPECT_NE(stored("config/audio/effects/sfx_volume"), "31");
	EXPECT_TRUE(mixer.key_down(SDLK_RETURN, 0));
	EXPECT_TRUE(mixer.is_done());
	EXPECT_EQ(stored("config/audio/effects/sfx_volume"), "31");
}
} // namespace
