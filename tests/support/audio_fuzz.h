#ifndef LNTF_TESTS_SUPPORT_AUDIO_FUZZ_H
#define LNTF_TESTS_SUPPORT_AUDIO_FUZZ_H

#include "audio/audio_sample.h"
#include "audio/mixer_channel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {
// Decodes every frame of the sample, checking that no frame overruns the
// size the sample announced, then plays it through a mono and a stereo
// channel until it ends (within bounds, as an endless sound could not).
inline void fuzz_sample(Corvath::AudioSample& sample) {
	const uint32_t frame_size = sample.get_frame_size();
	std::vector<std::max_align_t> state(sample.get_decoder_size() / sizeof(std::max_align_t) + 1);
	// A guard zone behind the frame shows a decoder that writes too much.
	std::vector<uint8_t> frame(frame_size + 64, 0xa5);
	sample.start_decoding(state.data());
	for (int i = 0; i < 20000; ++i) {
		const uint32_t n = sample.decode_frame(state.data(), frame.data());
		if (n > frame_size) {
			__builtin_trap();
		}
		for (size_t j = frame_size; j < frame.size(); ++j) {
			if (frame[j] != 0xa5) {
				__builtin_trap();
			}
		}
		if (n == 0) {
			break;
		}
	}
	sample.stop_decoding(state.data());

	for (const bool stereo : {false, true}) {
		Mixer_channel channel(11025, stereo);
		if (!channel.play(&sample, 1, 0, false, 0x40000, 256, 200, 1)) {
			continue;
		}
		channel.set_position(10, -40);
		std::vector<int16_t> out(2 * 777);
		for (int call = 0; call < 400 && channel.is_playing(); ++call) {
			channel.mix_into(out.data(), uint32_t(out.size() * 2 - (call % 3) * 2));
			channel.length_ms();
			channel.position_ms();
		}
		channel.stop();
	}
}
}  // namespace test_support

#endif
