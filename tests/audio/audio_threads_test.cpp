/*
 * Drives one Audio object from the test's own thread while its sounds play. The first test
 * prepares an effects archive, speech and music, opens the archive once it is on disk, then makes
 * 20000 random calls and checks that a mixer reset leaves no started id playing. The second plays
 * one speech three times, blocking until each has ended.
 */
#include "audio_fixture.h"
#include "support/archive_fixtures.h"

#include <random>

using namespace audio_test;

namespace {
class AudioThreads : public Audio_test {};
}  // namespace

// The main thread starts, steers and stops sounds while the device's own
// thread mixes them; run under ThreadSanitizer this shows every shared state
// is reached under the stream lock.
TEST_F(AudioThreads, StartStopAndVolumeWhileTheDeviceRuns) {
	std::vector<Bytes> entries;
	for (int i = 0; i < 4; ++i) {
		entries.push_back(test_support::wav_file(1, 22050, 8, test_support::sine_u8(300 + 100 * i, 22050, 300 + 500 * i)));
	}
	dir.write("DATA/jmsfx.flx", test_support::flex_file(entries));
	const Bytes speech = test_support::Voc_writer().sound(156, 0, test_support::sine_u8(500, 10000, 800)).bytes();
	const Bytes music = test_support::ogg_file({{22050, 2, test_support::sine_wave(200, 22050, 3000, 2)}});
	Audio& audio = start();
	testing::internal::CaptureStdout();
	audio.open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
	AudioMixer* mixer = audio.get_mixer();
	ASSERT_NE(mixer, nullptr);
	// The fixed seed repeats the same draws in every run of a build, so only the thread timing
	// varies.
	std::mt19937 rng(7);
	std::vector<int> ids;
	int started = 0;
	for (int round = 0; round < 20000; ++round) {
		switch (rng() % 8) {
		case 0:
		case 1:
			// The cast comes before the subtraction so that it is signed: the ranges are -32 to 31
			// and -1 to 1.
			ids.push_back(audio.play_sound_effect(int(rng() % 4), 200, int(rng() % 64) - 32, int(rng() % 3) - 1));
			break;
		case 2:
			ids.push_back(audio.play_speech_data(speech.data(), speech.size(), false, 255));
			break;
		case 3:
			ids.push_back(audio.play_effect_data(music.data(), music.size(), false, 255));
			break;
		case 4:
			if (!ids.empty()) {
				// Nothing is removed from ids, so a pick may be a sound already over or the -1 of
				// a failed start.
				audio.stop_sound_effect(ids[rng() % ids.size()]);
			}
			break;
		case 5:
			if (!ids.empty()) {
				const int id = ids[rng() % ids.size()];
				mixer->set_volume(id, int(rng() % 257), int(rng() % 257));
				mixer->set_position(id, int(rng() % 257), int(rng() % 513) - 256);
			}
			break;
		case 6:
			audio.set_speech_volume(int(rng() % 101), false);
			audio.sound_effect_playing(int(rng() % 4));
			audio.any_sound_playing();
			break;
		default:
			audio.pause_audio();
			audio.resume_audio();
			break;
		}
		if (!ids.empty() && ids.back() != -1) {
			++started;
		}
		// True in rounds 1999, 3999 and so on, ten times in all.
		if (round % 2000 == 1999) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	EXPECT_GT(started, 0);
	// Everything that was not looping ends by itself; the rest is stopped.
	testing::internal::CaptureStdout();
	audio.reset_mixer();
	testing::internal::GetCapturedStdout();
	// The mixer pointer was taken before the reset and must still be valid here.
	for (int id : ids) {
		EXPECT_FALSE(mixer->is_instance_playing(id));
	}
	audio.flush_sound_effects();
}

TEST_F(AudioThreads, SpeechEndsWhileTheMainThreadWaits) {
	Audio& audio = start();
	const Bytes speech = test_support::Voc_writer().sound(156, 0, test_support::sine_u8(500, 10000, 1500)).bytes();
	for (int i = 0; i < 3; ++i) {
		ASSERT_NE(audio.play_speech_data(speech.data(), speech.size(), false, 255), -1);
		EXPECT_EQ(audio.wait_for_speech([](int ms) {
			// Waits a tenth of the time asked: 20 ms becomes 2, and anything under 10 becomes 0.
			std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
			return 0;
		}),
		          0);
	}
	EXPECT_FALSE(audio.speech_playing());
}
