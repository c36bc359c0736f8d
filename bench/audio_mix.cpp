// The mixer's pull: 32 channels of 22,050 Hz 8-bit mono into 44,100 Hz
// stereo, in ns per output frame; beside it SDL3 doing the same work with its
// own tools (one SDL_AudioStream per input converting it, SDL_MixAudio adding
// the results), so the figure reads as a ratio.
#include "audio/audio_mixer.h"
#include "audio/raw_audio_sample.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {
constexpr int inputs = 32;
constexpr int input_rate = 22050;
constexpr int output_rate = 44100;
constexpr int frames_per_pull = 1024;  // output frames

// One second of a different tone for every input.
std::vector<uint8_t> tone(int index) {
	std::vector<uint8_t> bytes(input_rate);
	const double hz = 110.0 * (1 + index);
	for (int i = 0; i < input_rate; ++i) {
		bytes[size_t(i)] = uint8_t(std::lround(128 + 60 * std::sin(2 * std::numbers::pi * hz * i / input_rate)));
	}
	return bytes;
}

// Items are output frames; the counter shows the time per frame (a value
// such as 25n reads as 25 ns).
void report(benchmark::State& state) {
	const double frames = double(state.iterations()) * frames_per_pull;
	state.SetItemsProcessed(int64_t(frames));
	state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_mix_all(benchmark::State& state) {
	SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
	AudioMixer mixer(output_rate, true, inputs, false);
	if (!mixer.is_open()) {
		state.SkipWithError("no audio device");
		return;
	}
	std::vector<Corvath::AudioSample*> samples;
	for (int i = 0; i < inputs; ++i) {
		const std::vector<uint8_t> bytes = tone(i);
		auto buffer = std::make_unique<uint8_t[]>(bytes.size());
		std::copy(bytes.begin(), bytes.end(), buffer.get());
		samples.push_back(new Corvath::RawAudioSample(buffer, bytes.size(), input_rate, false, false));
		mixer.play_sample(samples.back(), -1, 0, false, AudioMixer::unit_pitch, 128, 128);
	}
	std::vector<int16_t> out(2 * frames_per_pull);
	for (auto _ : state) {
		mixer.mix_all(out.data(), uint32_t(out.size() * 2));
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	report(state);
	for (auto* sample : samples) {
		sample->release();
	}
}

void BM_sdl_streams_and_mix_audio(benchmark::State& state) {
	const SDL_AudioSpec in{SDL_AUDIO_U8, 1, input_rate};
	const SDL_AudioSpec out_spec{SDL_AUDIO_S16, 2, output_rate};
	std::vector<SDL_AudioStream*> streams;
	std::vector<std::vector<uint8_t>> tones;
	for (int i = 0; i < inputs; ++i) {
		streams.push_back(SDL_CreateAudioStream(&in, &out_spec));
		tones.push_back(tone(i));
		SDL_SetAudioStreamGain(streams.back(), 0.5f);
	}
	const int out_bytes = frames_per_pull * 4;
	const int in_frames = frames_per_pull * input_rate / output_rate;
	std::vector<uint8_t> converted(static_cast<size_t>(out_bytes));
	std::vector<uint8_t> out(static_cast<size_t>(out_bytes));
	size_t cursor = 0;
	for (auto _ : state) {
		std::fill(out.begin(), out.end(), 0);
		for (int i = 0; i < inputs; ++i) {
			// Keep each stream fed as a channel's decoder would.
			while (SDL_GetAudioStreamAvailable(streams[size_t(i)]) < out_bytes) {
				SDL_PutAudioStreamData(streams[size_t(i)], tones[size_t(i)].data() + cursor, in_frames);
			}
			const int got = SDL_GetAudioStreamData(streams[size_t(i)], converted.data(), out_bytes);
			SDL_MixAudio(out.data(), converted.data(), SDL_AUDIO_S16, Uint32(got), 1.0f);
		}
		cursor = (cursor + size_t(in_frames)) % size_t(input_rate - in_frames);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	report(state);
	for (SDL_AudioStream* stream : streams) {
		SDL_DestroyAudioStream(stream);
	}
}
}  // namespace

BENCHMARK(BM_mix_all)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sdl_streams_and_mix_audio)->Unit(benchmark::kMicrosecond);
