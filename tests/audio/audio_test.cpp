/*
 * Tests the Audio object from reading its settings to sound that really plays. A test puts values
 * into settings, calls start, then compares the getters, the value held in settings and the one
 * found by saved, which can differ. Play requests go through Audio to its AudioMixer; numbered
 * music tracks pass the relay hook first. This mixer runs on the device in real time, so tests use
 * sounds of 2 or 3 seconds or wait for the end.
 */
#include "audio/music_player.h"
#include "audio_fixture.h"

#include <climits>
#include <string>
#include <tuple>
#include <vector>

using namespace audio_test;
using test_support::Voc_writer;

namespace {
using Relay_call = std::tuple<bool, int, bool, int, std::string>;
// recording_relay is a plain function, so its record and its answer live here; SetUp resets both
// before each test.
std::vector<Relay_call> relay_calls;
bool relay_answer = true;

// The return value decides whether the request goes on, so setting relay_answer to false vetoes
// it.
bool recording_relay(bool playing, int track, bool repeat, int mode, const std::string& file) {
	relay_calls.emplace_back(playing, track, repeat, mode, file);
	return relay_answer;
}

// About `seconds` of a VOC at 10000 Hz.
Bytes voc_of(double seconds) {
	// Rate code 156 stands for 1000000 / (256 - 156) = 10000 Hz, so 0.1 makes 1000 samples.
	return Voc_writer().sound(156, 0, test_support::sine_u8(400, 10000, int(seconds * 10000))).bytes();
}

class AudioFrontEnd : public Audio_test {
protected:
	void SetUp() override {
		Audio_test::SetUp();
		relay_calls.clear();
		relay_answer = true;
	}
};
}  // namespace

TEST_F(AudioFrontEnd, AFirstStartWritesTheAudioSettings) {
	Audio& audio = start();
	EXPECT_TRUE(audio.is_open());
	EXPECT_TRUE(audio.is_audio_enabled());
	ASSERT_NE(audio.get_mixer(), nullptr);
	EXPECT_TRUE(audio.get_mixer()->is_open());
	EXPECT_EQ(audio.get_mixer()->get_sample_rate(), 44100);
	EXPECT_TRUE(audio.get_mixer()->get_stereo());
	EXPECT_NE(audio.music_player(), nullptr);
	EXPECT_EQ(saved("config/audio/enabled"), "yes");
	EXPECT_EQ(saved("config/audio/effects/sfx_volume"), "100");
	EXPECT_EQ(saved("config/audio/speech/speech_volume"), "100");
	EXPECT_EQ(saved("config/audio/midi/looping"), "auto");
	// Read with their defaults, but not written.
	EXPECT_EQ(saved("config/audio/speech/enabled"), "<missing>");
	EXPECT_EQ(saved("config/audio/midi/enabled"), "<missing>");
	EXPECT_TRUE(audio.is_speech_enabled());
	EXPECT_TRUE(audio.is_music_enabled());
	EXPECT_TRUE(audio.are_effects_enabled());
	EXPECT_FALSE(audio.is_speech_with_subs());
	EXPECT_EQ(audio.get_music_looping(), 2);
}

// Both values have to be in place before start, since the mixer is opened there.
TEST_F(AudioFrontEnd, TheOpenedMixerFollowsRateAndStereo) {
	settings->set_int("config/audio/sample_rate", 22050, false);
	settings->set_string("config/audio/stereo", "no", false);
	Audio& audio = start();
	ASSERT_NE(audio.get_mixer(), nullptr);
	EXPECT_EQ(audio.get_mixer()->get_sample_rate(), 22050);
	EXPECT_FALSE(audio.get_mixer()->get_stereo());
	EXPECT_EQ(audio.get_mixer()->channel_count(), 32u);
}

// The text is matched exactly: no and never both give 0 and are stored as never, while an unknown
// word, or Never with a capital, becomes auto.
TEST_F(AudioFrontEnd, LoopingIsNormalisedAndStored) {
	struct Case {
		std::string stored;
		int mode;
		std::string written;
	};
	const std::vector<Case> cases{
		{"no", 0, "never"},      {"never", 0, "never"},  {"limited", 1, "limited"}, {"endless", 3, "endless"},
		{"auto", 2, "auto"},     {"sometimes", 2, "auto"}, {"Never", 2, "auto"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.stored);
		settings->set_string("config/audio/midi/looping", c.stored.c_str(), false);
		Audio& audio = start();
		EXPECT_EQ(audio.get_music_looping(), c.mode);
		EXPECT_EQ(saved("config/audio/midi/looping"), c.written);
		testing::internal::CaptureStdout();
		// Ends the object so that the next start reads the settings afresh; the capture swallows
		// the lines printed on the way.
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
}

// A switch is off for the exact text no and on for the other texts tried, even NO in capitals.
TEST_F(AudioFrontEnd, SwitchesAreOffOnlyForNo) {
	struct Case {
		std::string text;
		bool on;
	};
	for (const Case& c : {Case{"yes", true}, Case{"---", true}, Case{"maybe", true}, Case{"NO", true}, Case{"no", false}}) {
		SCOPED_TRACE(c.text);
		settings->set_string("config/audio/midi/enabled", c.text.c_str(), false);
		settings->set_string("config/audio/effects/enabled", c.text.c_str(), false);
		settings->set_string("config/audio/speech/enabled", c.text.c_str(), false);
		settings->set_string("config/audio/speech/with_subs", c.text.c_str(), false);
		Audio& audio = start();
		EXPECT_EQ(audio.is_music_enabled(), c.on);
		EXPECT_EQ(audio.are_effects_enabled(), c.on);
		EXPECT_EQ(audio.is_speech_enabled(), c.on);
		EXPECT_EQ(audio.is_speech_with_subs(), c.on);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
}

// Volumes are held to 0..100 both at start and in the setters. Start also writes the limited value
// back, so 150 is replaced by 100.
TEST_F(AudioFrontEnd, VolumesAreLimitedToPercent) {
	settings->set_int("config/audio/effects/sfx_volume", 150, false);
	settings->set_int("config/audio/speech/speech_volume", -5, false);
	Audio& audio = start();
	EXPECT_EQ(audio.get_effects_volume(), 100);
	EXPECT_EQ(audio.get_speech_volume(), 0);
	EXPECT_EQ(saved("config/audio/effects/sfx_volume"), "100");
	EXPECT_EQ(saved("config/audio/speech/speech_volume"), "0");
	// With true the setter also puts the value into the settings; with false it changes just the
	// running volume, so the last check still finds 0.
	audio.set_effects_volume(-20, true);
	audio.set_speech_volume(250, true);
	EXPECT_EQ(audio.get_effects_volume(), 0);
	EXPECT_EQ(audio.get_speech_volume(), 100);
	std::string stored;
	settings->get_string("config/audio/speech/speech_volume", stored, "");
	EXPECT_EQ(stored, "100");
	settings->get_string("config/audio/effects/sfx_volume", stored, "");
	EXPECT_EQ(stored, "0");
	// Stored, not saved.
	EXPECT_EQ(saved("config/audio/effects/sfx_volume"), "100");
	audio.set_effects_volume(40, false);
	settings->get_string("config/audio/effects/sfx_volume", stored, "");
	EXPECT_EQ(stored, "0");
}

TEST_F(AudioFrontEnd, DisabledAudioStaysClosedUntilSwitchedOn) {
	settings->set_string("config/audio/enabled", "no", false);
	Audio& audio = start();
	EXPECT_FALSE(audio.is_audio_enabled());
	EXPECT_FALSE(audio.is_open());
	EXPECT_EQ(audio.get_mixer(), nullptr);
	EXPECT_EQ(saved("config/audio/enabled"), "no");
	// Both temporaries live until the call returns, and two equal calls of voc_of have equal size,
	// so data and size match.
	EXPECT_EQ(audio.play_speech_data(voc_of(0.1).data(), voc_of(0.1).size(), false, 255), -1);
	testing::internal::CaptureStdout();
	// Opens the mixer that start left out.
	audio.set_enabled(true);
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(audio.is_open());
	ASSERT_NE(audio.get_mixer(), nullptr);
}

// Switching off closes nothing: the same mixer object is there afterwards, and play requests are
// refused meanwhile. The number of a refused track is still remembered as the current one.
TEST_F(AudioFrontEnd, SwitchingOffKeepsTheMixerAndRefusesPlay) {
	Audio& audio = start();
	AudioMixer* mixer = audio.get_mixer();
	audio.set_enabled(false);
	EXPECT_FALSE(audio.is_audio_enabled());
	EXPECT_EQ(audio.get_mixer(), mixer);
	EXPECT_FALSE(audio.play_music_track(5, false, 0, "<STATIC>/mt32mus.dat"));
	EXPECT_EQ(audio.current_music_track(), 5);
	EXPECT_EQ(audio.play_speech_data(voc_of(0.1).data(), voc_of(0.1).size(), false, 255), -1);
	audio.set_enabled(true);
	EXPECT_EQ(audio.get_mixer(), mixer);
	EXPECT_TRUE(audio.is_audio_enabled());
}

// play_music_track and stop_music ask the hook first; a false answer drops the request and leaves
// the current track as it was. Music is disabled, so an allowed request is remembered but returns
// false. Track 255 passes the hook but is not remembered: the current track stays -1.
TEST_F(AudioFrontEnd, MusicRequestsPassTheFriendModeHook) {
	Audio& audio = start();
	audio.set_music_relay(recording_relay);
	audio.set_music_enabled(false);  // so that the stored track shows
	EXPECT_FALSE(audio.play_music_track(7, true, 2, "<STATIC>/mt32mus.dat"));
	EXPECT_EQ(audio.current_music_track(), 7);
	relay_answer = false;
	EXPECT_FALSE(audio.play_music_track(9, false, 0, "<STATIC>/mt32mus.dat"));
	audio.stop_music();
	EXPECT_EQ(audio.current_music_track(), 7);
	relay_answer = true;
	audio.stop_music();
	EXPECT_EQ(audio.current_music_track(), -1);
	audio.play_music_track(255, false, 0, "<STATIC>/mt32mus.dat");
	EXPECT_EQ(audio.current_music_track(), -1);
	const std::vector<Relay_call> expected{
		{true, 7, true, 2, "<STATIC>/mt32mus.dat"}, {true, 9, false, 0, "<STATIC>/mt32mus.dat"},
		{false, -1, false, 0, ""},                  {false, -1, false, 0, ""},
		{true, 255, false, 0, "<STATIC>/mt32mus.dat"},
	};
	EXPECT_EQ(relay_calls, expected);
	// A named file does not ask the hook.
	EXPECT_FALSE(audio.play_music_file("<STATIC>/endscore.xmi", 1, false, 0));
	EXPECT_EQ(relay_calls.size(), expected.size());
}

// With music enabled and a player open, the current track comes from the player: a track it
// refuses leaves -1, where disabled music would have kept 5.
TEST_F(AudioFrontEnd, WithAPlayerTheTrackIsThePlayersAnswer) {
	Audio& audio = start();
	ASSERT_NE(audio.music_player(), nullptr);
	EXPECT_FALSE(audio.play_music_track(5, true, 0, "<STATIC>/mt32mus.dat"));
	EXPECT_EQ(audio.current_music_track(), -1);
	EXPECT_FALSE(audio.is_music_track_playing(5));
}

// shut_down closes mixer and player but keeps the Audio object, which start opens again at the
// same address. A second shut_down in a row is allowed.
TEST_F(AudioFrontEnd, ShutDownAndStartAgain) {
	Audio& audio = start();
	testing::internal::CaptureStdout();
	Audio::shut_down();
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Destroying MidiDriver...\n"), std::string::npos);
	EXPECT_NE(out.find("Destroying AudioMixer...\n"), std::string::npos);
	EXPECT_FALSE(audio.is_open());
	EXPECT_EQ(audio.get_mixer(), nullptr);
	EXPECT_EQ(AudioMixer::get_instance(), nullptr);
	EXPECT_EQ(audio.music_player(), nullptr);
	Audio::shut_down();
	EXPECT_EQ(&start(), &audio);
	EXPECT_TRUE(audio.is_open());
	EXPECT_NE(audio.get_mixer(), nullptr);
	// Started again, an open object stays as it is.
	AudioMixer* mixer = audio.get_mixer();
	start();
	EXPECT_EQ(audio.get_mixer(), mixer);
}

TEST_F(AudioFrontEnd, SpeechVolumeReachesPlayingSpeech) {
	Audio& audio = start();
	const Bytes speech = voc_of(2);
	const int id = audio.play_speech_data(speech.data(), speech.size(), false, 255);
	ASSERT_NE(id, -1);
	EXPECT_EQ(audio.get_speech_instance(), id);
	int left = 0;
	int right = 0;
	audio.get_mixer()->get_volume(id, left, right);
	EXPECT_EQ(left, 255);
	audio.set_speech_volume(50, false);
	audio.get_mixer()->get_volume(id, left, right);
	// 255 * 50 / 100 is 127.5, cut to 127. Back at 100 the volume is 255 again, so scaling starts
	// from the volume asked for and not from the last result, which would give 254.
	EXPECT_EQ(left, 127);
	EXPECT_EQ(right, 127);
	audio.set_speech_volume(100, false);
	audio.get_mixer()->get_volume(id, left, right);
	EXPECT_EQ(left, 255);
	EXPECT_EQ(right, 255);
	EXPECT_TRUE(audio.any_sound_playing());
	audio.pause_audio();
	EXPECT_TRUE(audio.get_mixer()->is_paused(id));
	audio.resume_audio();
	EXPECT_FALSE(audio.get_mixer()->is_paused(id));
	testing::internal::CaptureStdout();
	audio.reset_mixer();
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(audio.speech_playing());
	EXPECT_FALSE(audio.any_sound_playing());
}

// The sounds last 100 ms at their own rates: 2205 / 22050, 1000 / 10000 and 4410 / 44100.
TEST_F(AudioFrontEnd, WavVocAndOggPlayToTheirEnd) {
	Audio& audio = start();
	const std::vector<std::pair<std::string, Bytes>> sounds{
		{"wav", test_support::wav_file(2, 22050, 16, test_support::sine_s16(440, 22050, 2205, 2))},
		{"voc", voc_of(0.1)},
		{"ogg", test_support::ogg_file({{44100, 2, test_support::sine_wave(440, 44100, 4410, 2)}})},
	};
	for (const auto& [name, bytes] : sounds) {
		SCOPED_TRACE(name);
		const int id = audio.play_effect_data(bytes.data(), bytes.size(), false, 255);
		ASSERT_NE(id, -1);
		AudioMixer* mixer = audio.get_mixer();
		EXPECT_EQ(mixer->sample_length_ms(id), 100);
		int furthest = -1;
		EXPECT_TRUE(eventually([&] {
			// max keeps the furthest position seen even if a later reading is -1.
			furthest = std::max(furthest, mixer->sample_position_ms(id));
			return !mixer->is_instance_playing(id);
		}));
		// The device may pull a sample this short in one go, so only its
		// bounds are certain: it never went past its own length.
		EXPECT_LE(furthest, 100);
	}
}

// wait_for_speech answers -1 with no speech to wait for and 0 when the speech has ended. A nonzero
// answer of the callback ends the wait, stops the speech and is passed on.
TEST_F(AudioFrontEnd, WaitingForSpeech) {
	Audio& audio = start();
	EXPECT_EQ(audio.wait_for_speech(), -1);

	const Bytes shorter = voc_of(0.1);
	ASSERT_NE(audio.play_speech_data(shorter.data(), shorter.size(), false, 255), -1);
	EXPECT_EQ(audio.wait_for_speech(), 0);
	EXPECT_EQ(audio.get_speech_instance(), -1);

	const Bytes longer = voc_of(3);
	const int id = audio.play_speech_data(longer.data(), longer.size(), false, 255);
	ASSERT_NE(id, -1);
	std::vector<int> asked;
	// The callback is given 50 on each call here; its second answer, 7, ends the wait long before
	// the 3 seconds are over.
	EXPECT_EQ(audio.wait_for_speech([&](int ms) {
		asked.push_back(ms);
		return asked.size() == 2 ? 7 : 0;
	}),
	          7);
	EXPECT_EQ(asked, (std::vector<int>{50, 50}));
	EXPECT_FALSE(audio.get_mixer()->is_instance_playing(id));
	EXPECT_EQ(audio.get_speech_instance(), -1);
	EXPECT_FALSE(audio.speech_playing());
}

TEST_F(AudioFrontEnd, CancellingSpeech) {
	Audio& audio = start();
	const Bytes speech = voc_of(3);
	const int id = audio.play_speech_data(speech.data(), speech.size(), false, 255);
	EXPECT_TRUE(audio.speech_playing());
	// Stops the channel and forgets the instance id in one call.
	audio.cancel_speech();
	EXPECT_FALSE(audio.get_mixer()->is_instance_playing(id));
	EXPECT_EQ(audio.get_speech_instance(), -1);
}

// Effects and speech scale by their own settings: 255 * 50 / 100 gives 127, and 255 * 20 / 100
// gives 51.
TEST_F(AudioFrontEnd, MemorySamplesScaleByTheirVolumeSetting) {
	Audio& audio = start();
	audio.set_effects_volume(50, false);
	audio.set_speech_volume(20, false);
	const Bytes sound = voc_of(2);
	int left = 0;
	int right = 0;
	const int effect = audio.play_effect_data(sound.data(), sound.size(), false, 255);
	audio.get_mixer()->get_volume(effect, left, right);
	EXPECT_EQ(left, 127);
	const int speech = audio.play_speech_data(sound.data(), sound.size(), false, 255);
	audio.get_mixer()->get_volume(speech, left, right);
	EXPECT_EQ(right, 51);
	audio.set_effects_volume(100, false);
	// A volume above the range is limited to 256; multiplying INT_MAX by a percentage would
	// overflow an int.
	const int loudest = audio.play_effect_data(sound.data(), sound.size(), false, INT_MAX);
	audio.get_mixer()->get_volume(loudest, left, right);
	EXPECT_EQ(left, 256);
	// Bytes no factory takes give nothing, and are not kept.
	const Bytes junk(100, 7);
	EXPECT_EQ(audio.play_effect_data(junk.data(), junk.size(), false, 255), -1);
	// A null buffer of size 0 is refused like bytes of no known format.
	EXPECT_EQ(audio.play_sample_buffer(nullptr, 0, false, 255), -1);
}
