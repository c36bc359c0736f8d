/*
 * Drives AudioMixer through its public calls and checks ids, channel choice, mixed samples, log
 * lines and reference counts. Most tests build a Held_mixer, start samples with play and call
 * pull, which runs mix_all on the test's own thread, so results depend on frame counts and not on
 * the clock. Reference counts show who holds a sample: the test's Sample_ref counts one, and a
 * channel playing it one more.
 */
#include "audio/audio_mixer.h"
#include "audio/music_player.h"
#include "audio/ogg_audio_sample.h"
#include "audio/raw_audio_sample.h"
#include "sample_helpers.h"
#include "support/archive_fixtures.h"

#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

using namespace audio_test;
using test_support::Voc_writer;

namespace {
// Fifth argument of play_sample: with this value a 1000 Hz tone stays at 1000 Hz, while 0 is
// refused.
constexpr int unit = 0x10000;

// A constant level makes the mixed value easy to work out by hand. adopt takes over the reference
// the new sample starts with, so the count is 1 and further counts come from channels. The default
// 2000 frames last about 90 ms.
Corvath::Sample_ref tone_sample(size_t frames = 2000, uint8_t level = 200) {
	auto copy = heap_copy(Bytes(frames, level));
	return Corvath::Sample_ref::adopt(new Corvath::RawAudioSample(copy, frames, 22050, false, false));
}

// A mixer whose device is held paused: the test pulls the mix itself.
struct Held_mixer {
	explicit Held_mixer(int rate = 44100, bool stereo = true) : mixer(rate, stereo, 32, false) {}
	// The buffer starts filled with 1234, so a mix that writes nothing can't pass for silence.
	// mix_all takes its length in bytes: 300 stereo frames are 600 samples and 1200 bytes.
	std::vector<int16_t> pull(size_t frames) {
		std::vector<int16_t> out(frames * (mixer.get_stereo() ? 2 : 1), 1234);
		mixer.mix_all(out.data(), uint32_t(out.size() * 2));
		return out;
	}
	AudioMixer mixer;
};

// Returns the instance id, or -1 if the start is refused. The two 256 are the left and right
// volume at which a lone sample comes out unscaled.
int play(AudioMixer& mixer, Corvath::AudioSample* sample, int priority, int loop = 0) {
	return mixer.play_sample(sample, loop, priority, false, unit, 256, 256);
}
}  // namespace

TEST(AudioMixer, OpensTheDeviceWithItsScratchBuffer) {
	struct Case {
		int rate;
		size_t scratch;
	};
	for (const Case c : {Case{44100, 4096}, Case{48000, 4096}, Case{22050, 2048}, Case{8000, 1024}}) {
		SCOPED_TRACE(c.rate);
		// The capture spans the inner scope, so the line printed on destruction is in the text as
		// well.
		testing::internal::CaptureStdout();
		{
			AudioMixer mixer(c.rate, true, 32, false);
			ASSERT_TRUE(mixer.is_open());
			EXPECT_EQ(AudioMixer::get_instance(), &mixer);
			EXPECT_EQ(mixer.get_sample_rate(), c.rate);
			EXPECT_TRUE(mixer.get_stereo());
			EXPECT_EQ(mixer.scratch_size(), c.scratch);
			EXPECT_EQ(mixer.channel_count(), 32u);
		}
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find("Creating AudioMixer...\n"), std::string::npos);
		EXPECT_NE(out.find("Audio opened using format: " + std::to_string(c.rate) + " Hz from desired " +
		                   std::to_string(c.rate) + " Hz 2 Channels\n"),
		          std::string::npos);
		EXPECT_NE(out.find("Destroying AudioMixer...\n"), std::string::npos);
		EXPECT_EQ(AudioMixer::get_instance(), nullptr);
	}
	AudioMixer mono(22050, false, 4, false);
	EXPECT_FALSE(mono.get_stereo());
	EXPECT_EQ(mono.channel_count(), 4u);
}

// Rates from 8000 to 192000 are kept, both ends included; zero, negative and larger ones open at
// 44100 with a message on stderr.
TEST(AudioMixer, RatesNoDeviceCanPlayFallBackToTheDefault) {
	struct Case {
		int rate;
		int opened;
		size_t scratch;
	};
	const Case cases[] = {
			{1, 44100, 4096},       {7, 44100, 4096},       {7999, 44100, 4096},   {0, 44100, 4096},
			{-44100, 44100, 4096},  {192001, 44100, 4096},  {2147483647, 44100, 4096},
			{8000, 8000, 1024},     {192000, 192000, 16384},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.rate);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		{
			AudioMixer mixer(c.rate, true, 32, false);
			ASSERT_TRUE(mixer.is_open());
			EXPECT_EQ(mixer.get_sample_rate(), c.opened);
			EXPECT_EQ(mixer.scratch_size(), c.scratch);
		}
		testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		if (c.rate == c.opened) {
			EXPECT_EQ(err, "");
		} else {
			EXPECT_EQ(err, "Sample rate " + std::to_string(c.rate) + " Hz is outside 8000 to 192000 Hz; using 44100 Hz\n");
		}
	}
}

TEST(AudioMixer, AMixerWithoutADeviceAnswersNeutrally) {
	// The override priority outranks an environment setting of the same hint, so the unknown
	// driver name wins over the one the tests normally run with.
	SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
	{
		AudioMixer mixer(44100, true, 32);
		// The hint matters while the mixer opens its device; it is dropped at once so that later
		// tests find the usual driver.
		SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
		EXPECT_FALSE(mixer.is_open());
		auto sample = tone_sample();
		EXPECT_EQ(play(mixer, sample.get(), 0), -1);
		EXPECT_FALSE(mixer.is_instance_playing(1));
		EXPECT_EQ(mixer.sample_length_ms(1), -1);
		EXPECT_FALSE(mixer.is_voice_playing());
		mixer.open_music_player();
		EXPECT_EQ(mixer.get_music_player(), nullptr);
		mixer.reset();
		mixer.pause_all(true);
		mixer.stop_sample(sample.get());
		EXPECT_EQ(sample->get_refcount(), 1);
	}
	SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
}

// Ids start at 1 and wrap from INT_MAX to 0 instead of overflowing into negative numbers, which
// keeps -1 free to mean a refused start.
TEST(AudioMixer, InstanceIdsCountUpFromOneAndWrap) {
	EXPECT_EQ(AudioMixer::next_instance_id(0), 1);
	EXPECT_EQ(AudioMixer::next_instance_id(41), 42);
	EXPECT_EQ(AudioMixer::next_instance_id(INT_MAX), 0);
	Held_mixer held;
	auto sample = tone_sample();
	EXPECT_EQ(play(held.mixer, sample.get(), 0), 1);
	EXPECT_EQ(play(held.mixer, sample.get(), 0), 2);
	// A refused start takes no id.
	EXPECT_EQ(held.mixer.play_sample(sample.get(), 0, 0, false, 0, 256, 256), -1);
	EXPECT_EQ(play(held.mixer, sample.get(), 0), 3);
	EXPECT_EQ(sample->get_refcount(), 4);
}

// With no channel free, a start succeeds if some channel has a strictly lower priority, and takes
// that channel over; equal priority is refused. From low to high the order is effect, speech,
// music. Priority belongs to the call and not to the sample: the last check starts the effect
// sample as music and gets in.
TEST(AudioMixer, PrioritiesDecideWhoGetsAChannel) {
	Held_mixer held;
	auto effect = tone_sample();
	std::vector<int> effects;
	for (int i = 0; i < 32; ++i) {
		effects.push_back(play(held.mixer, effect.get(), AudioMixer::effect_priority));
		ASSERT_NE(effects.back(), -1);
	}
	EXPECT_EQ(play(held.mixer, effect.get(), AudioMixer::effect_priority), -1);
	auto speech = tone_sample();
	const int speech_id = play(held.mixer, speech.get(), AudioMixer::speech_priority);
	ASSERT_NE(speech_id, -1);
	// The first channel of the lowest priority gave way.
	EXPECT_FALSE(held.mixer.is_instance_playing(effects[0]));
	EXPECT_TRUE(held.mixer.is_instance_playing(effects[1]));
	EXPECT_TRUE(held.mixer.is_instance_playing(speech_id));
	EXPECT_EQ(effect->get_refcount(), 32);

	Held_mixer busy;
	for (int i = 0; i < 32; ++i) {
		ASSERT_NE(play(busy.mixer, speech.get(), AudioMixer::speech_priority), -1);
	}
	EXPECT_EQ(play(busy.mixer, speech.get(), AudioMixer::speech_priority), -1);
	EXPECT_EQ(play(busy.mixer, effect.get(), AudioMixer::effect_priority), -1);
	EXPECT_NE(play(busy.mixer, effect.get(), AudioMixer::music_priority), -1);
}

// At its end a sample is released by the channel, but the channel keeps the id: volume can still
// be set and read, while questions about the sound answer as for an unknown id.
TEST(AudioMixer, AnEndedInstanceKeepsItsChannel) {
	Held_mixer held;
	auto sample = tone_sample(100);
	const int id = play(held.mixer, sample.get(), 0);
	// 100 frames at 22050 Hz are 4.5 ms, cut to 4.
	EXPECT_EQ(held.mixer.sample_length_ms(id), 4);
	// 100 source frames fill 200 output frames at 44100 Hz, so 300 runs past the end.
	held.pull(300);
	EXPECT_FALSE(held.mixer.is_instance_playing(id));
	EXPECT_EQ(held.mixer.sample_length_ms(id), -1);
	EXPECT_FALSE(held.mixer.set_position(id, 10, 10));
	held.mixer.set_volume(id, 100, 50);
	int left = 0;
	int right = 0;
	held.mixer.get_volume(id, left, right);
	EXPECT_EQ(left, 100);
	EXPECT_EQ(right, 50);
	EXPECT_EQ(held.pull(10), std::vector<int16_t>(20, 0));
	EXPECT_EQ(sample->get_refcount(), 1);
}

// Calls with an id no channel holds must leave both the output arguments and the live instance
// alone. The ids tried are the refused-start value, another negative, the next id not yet given
// and one far off.
TEST(AudioMixer, UnknownIdsAnswerNeutrally) {
	Held_mixer held;
	auto sample = tone_sample();
	const int id = play(held.mixer, sample.get(), 0, 3);
	for (int other : {-1, -5, id + 1, 1000}) {
		SCOPED_TRACE(other);
		EXPECT_FALSE(held.mixer.is_instance_playing(other));
		EXPECT_EQ(held.mixer.loop_count(other), 0);
		EXPECT_FALSE(held.mixer.is_paused(other));
		EXPECT_FALSE(held.mixer.set_position(other, 0, 0));
		EXPECT_EQ(held.mixer.sample_length_ms(other), -1);
		EXPECT_EQ(held.mixer.sample_position_ms(other), -1);
		int left = 7;
		int right = 8;
		held.mixer.get_volume(other, left, right);
		held.mixer.get_position(other, left, right);
		EXPECT_EQ(left, 7);
		EXPECT_EQ(right, 8);
		held.mixer.stop_instance(other);
		held.mixer.set_paused(other, true);
		held.mixer.set_loop_count(other, 9);
	}
	EXPECT_TRUE(held.mixer.is_instance_playing(id));
	EXPECT_FALSE(held.mixer.is_paused(id));
	EXPECT_EQ(held.mixer.loop_count(id), 3);
}

TEST(AudioMixer, SteersOneInstance) {
	Held_mixer held;
	auto sample = tone_sample();
	const int id = held.mixer.play_sample(sample.get(), 1, 0, true, unit, 256, 256);
	EXPECT_TRUE(held.mixer.is_paused(id));
	EXPECT_EQ(held.pull(4), std::vector<int16_t>(8, 0));
	held.mixer.set_paused(id, false);
	EXPECT_TRUE(held.mixer.set_position(id, 128, -256));
	int distance = 0;
	int angle = 0;
	held.mixer.get_position(id, distance, angle);
	EXPECT_EQ(distance, 128);
	EXPECT_EQ(angle, -256);
	const std::vector<int16_t> out = held.pull(4);
	// An 8-bit value is widened as 257 * value - 32768, so 200 gives 18632. Distance 128 halves
	// that to 9316, and angle -256 puts all of it on the left.
	const int level = 257 * 200 - 32768;
	EXPECT_EQ(out[0], (128 * level) / 256);
	EXPECT_EQ(out[1], 0);
	held.mixer.set_loop_count(id, 5);
	EXPECT_EQ(held.mixer.loop_count(id), 5);
	EXPECT_EQ(held.mixer.sample_position_ms(id), 0);
	held.mixer.stop_instance(id);
	EXPECT_FALSE(held.mixer.is_instance_playing(id));
	EXPECT_EQ(sample->get_refcount(), 1);
}

// stop_sample compares sample objects, not their content: other holds the same bytes as shared,
// yet its channel must go on playing.
TEST(AudioMixer, OneSampleStopsOnEveryChannel) {
	Held_mixer held;
	auto shared = tone_sample();
	auto other = tone_sample();
	const int a = play(held.mixer, shared.get(), 0);
	const int b = play(held.mixer, other.get(), 0);
	const int c = play(held.mixer, shared.get(), 0);
	EXPECT_EQ(shared->get_refcount(), 3);
	held.mixer.stop_sample(shared.get());
	EXPECT_EQ(shared->get_refcount(), 1);
	EXPECT_FALSE(held.mixer.is_instance_playing(a));
	EXPECT_FALSE(held.mixer.is_instance_playing(c));
	EXPECT_TRUE(held.mixer.is_instance_playing(b));
}

TEST(AudioMixer, ResetAndPauseReachEveryChannel) {
	Held_mixer held;
	auto sample = tone_sample();
	std::vector<int> ids;
	for (int i = 0; i < 3; ++i) {
		ids.push_back(play(held.mixer, sample.get(), 0, -1));
	}
	held.mixer.pause_all(true);
	for (int id : ids) {
		EXPECT_TRUE(held.mixer.is_paused(id));
	}
	EXPECT_EQ(held.pull(8), std::vector<int16_t>(16, 0));
	held.mixer.pause_all(false);
	EXPECT_NE(held.pull(8)[0], 0);
	testing::internal::CaptureStdout();
	held.mixer.reset();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resetting AudioMixer...\n");
	for (int id : ids) {
		EXPECT_FALSE(held.mixer.is_instance_playing(id));
	}
	EXPECT_EQ(sample->get_refcount(), 1);
}

// The WAV is never stopped, so is_voice_playing has to turn on and off with the VOC sample alone.
TEST(AudioMixer, OnlySpeechCountsAsAVoice) {
	Held_mixer held;
	auto wav = make_sample(test_support::wav_file(1, 22050, 8, Bytes(2000, 100)));
	play(held.mixer, wav.get(), 0);
	EXPECT_FALSE(held.mixer.is_voice_playing());
	auto voc = make_sample(Voc_writer().sound(156, 0, Bytes(100, 90)).bytes());
	const int id = play(held.mixer, voc.get(), 128);
	EXPECT_TRUE(held.mixer.is_voice_playing());
	held.mixer.stop_instance(id);
	EXPECT_FALSE(held.mixer.is_voice_playing());
}

TEST(AudioMixer, AThousandHertzToneStaysAThousandHertzAfterConversion) {
	Held_mixer held;
	auto tone = make_sample(test_support::wav_file(1, 22050, 8, test_support::sine_u8(1000, 22050, 22050, 0.8)));
	ASSERT_TRUE(tone);
	ASSERT_NE(play(held.mixer, tone.get(), 0), -1);
	held.pull(441);
	// 4410 frames at 44100 Hz are 100 ms: 100 whole periods of the tone and DFT steps of 10 Hz, so
	// the peak can fall on exactly 1000.
	const std::vector<int16_t> out = held.pull(4410);
	for (int side : {0, 1}) {
		const std::vector<int16_t> channel = test_support::channel_of(out, 2, side);
		EXPECT_DOUBLE_EQ(test_support::dft_peak_hz(channel, 44100), 1000.0);
		// The images of the old rate are well below the tone.
		EXPECT_LT(test_support::tone_level(channel, 44100, 21050), 0.05 * test_support::tone_level(channel, 44100, 1000));
	}
}

// Mixer and sample share rate and mono layout, so 20000 passes through unchanged. Two of them make
// 40000, which must stop at 32767 instead of wrapping to -25536.
TEST(AudioMixer, ChannelsAddAndSaturate) {
	Held_mixer held(22050, false);
	auto loud = make_sample(test_support::wav_file(1, 22050, 16, test_support::s16_bytes(std::vector<int16_t>(100, 20000))));
	play(held.mixer, loud.get(), 0);
	EXPECT_EQ(held.pull(1)[0], 20000);
	play(held.mixer, loud.get(), 0);
	EXPECT_EQ(held.pull(1)[0], 32767);
}

TEST(AudioMixer, TheCallbackPutsWhatSdlAsksRoundedToWholeFrames) {
	Held_mixer held;
	const SDL_AudioSpec spec{SDL_AUDIO_S16, 2, 44100};
	SDL_AudioStream* probe = SDL_CreateAudioStream(&spec, &spec);
	ASSERT_NE(probe, nullptr);
	struct Case {
		int asked;
		int put;
		size_t scratch;
	};
	// A stereo 16-bit frame has 4 bytes, so 7 becomes 8 and 10001 becomes 10004. 8192 bytes just
	// fit the 4096 samples of the scratch buffer; 10004 bytes need 5002, so it grows.
	for (const Case c : {Case{0, 0, 4096}, Case{7, 8, 4096}, Case{8192, 8192, 4096}, Case{10001, 10004, 5002}, Case{10002, 10004, 5002}}) {
		SCOPED_TRACE(c.asked);
		// Empties the probe, or the bytes of the case before would be counted too.
		SDL_ClearAudioStream(probe);
		AudioMixer::stream_callback(&held.mixer, probe, c.asked, c.asked);
		EXPECT_EQ(SDL_GetAudioStreamQueued(probe), c.put);
		EXPECT_EQ(held.mixer.scratch_size(), c.scratch);
	}
	SDL_DestroyAudioStream(probe);
}

TEST(AudioMixer, ASampleThatCannotStartLeavesTheMixerFree) {
	Held_mixer held;
	auto* raw = new Corvath::OggAudioSample(test_support::memory_source(
		test_support::ogg_file({{22050, 1, test_support::sine_wave(500, 22050, 5000, 1)}})));
	Corvath::Sample_ref music = Corvath::Sample_ref::adopt(raw);
	ASSERT_NE(play(held.mixer, music.get(), AudioMixer::music_priority), -1);
	testing::internal::CaptureStderr();
	EXPECT_EQ(play(held.mixer, music.get(), AudioMixer::music_priority), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Attempted to play OggAudioSample on more than one channel at the same time.\n");
	// One for the test and one for the running channel; the failed start gave its reference back.
	EXPECT_EQ(music->get_refcount(), 2);
	// The stream lock was given back: another thread can take it.
	std::atomic<bool> done{false};
	// Asked from another thread because SDL's mutexes are recursive: this thread could take a lock
	// it still held and notice nothing. The loop below gives up after 200 * 10 ms, about 2
	// seconds.
	std::thread([&] {
		held.mixer.is_instance_playing(1);
		done = true;
	}).detach();
	for (int i = 0; i < 200 && !done; ++i) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_TRUE(done);
	EXPECT_NE(held.pull(100)[0], 1234);
}

// The player is created on request and once: a second open_music_player keeps the first.
// destroy_midi removes it while the mixer lives on.
TEST(AudioMixer, OwnsTheMusicPlayer) {
	Held_mixer held;
	EXPECT_EQ(held.mixer.get_music_player(), nullptr);
	held.mixer.open_music_player();
	Music_player* player = held.mixer.get_music_player();
	ASSERT_NE(player, nullptr);
	held.mixer.open_music_player();
	EXPECT_EQ(held.mixer.get_music_player(), player);
	EXPECT_FALSE(player->play_track(5, true, 0, "<STATIC>/mt32mus.dat"));
	EXPECT_EQ(player->playing_track(), -1);
	testing::internal::CaptureStdout();
	held.mixer.destroy_midi();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Destroying MidiDriver...\n");
	EXPECT_EQ(held.mixer.get_music_player(), nullptr);
}
