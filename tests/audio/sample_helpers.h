#ifndef LNTF_TESTS_AUDIO_SAMPLE_HELPERS_H
#define LNTF_TESTS_AUDIO_SAMPLE_HELPERS_H

#include "audio/audio_sample.h"
#include "support/audio_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace audio_test {
using test_support::Bytes;

// A heap copy of the bytes, as the engine's readers hand them over.
inline std::unique_ptr<uint8_t[]> heap_copy(const Bytes& bytes) {
	auto copy = std::make_unique<uint8_t[]>(bytes.size());
	if (!bytes.empty()) {
		std::memcpy(copy.get(), bytes.data(), bytes.size());
	}
	return copy;
}

// The factory over a copy of the bytes; the reference it hands out is ours.
inline Corvath::Sample_ref make_sample(const Bytes& bytes) {
	auto copy = heap_copy(bytes);
	return Corvath::Sample_ref::adopt(Corvath::AudioSample::create_from_buffer(copy, bytes.size()));
}

// A decoder state suitably aligned for any kind.
class Decoder_state {
public:
	explicit Decoder_state(const Corvath::AudioSample& sample)
		: storage(sample.get_decoder_size() / sizeof(std::max_align_t) + 1) {}
	void* get() { return storage.data(); }

private:
	std::vector<std::max_align_t> storage;
};

struct Decoded {
	std::vector<uint32_t> frames;  // bytes of each frame in order
	Bytes bytes;                   // all frames one after another
};

// Every frame of one decoding, at most `limit` frames.
inline Decoded decode_all(Corvath::AudioSample& sample, size_t limit = 100000) {
	Decoded out;
	Decoder_state state(sample);
	std::vector<uint8_t> frame(sample.get_frame_size() + 16);
	sample.start_decoding(state.get());
	for (size_t i = 0; i < limit; ++i) {
		const uint32_t n = sample.decode_frame(state.get(), frame.data());
		if (n == 0) {
			break;
		}
		out.frames.push_back(n);
		out.bytes.insert(out.bytes.end(), frame.begin(), frame.begin() + n);
	}
	sample.stop_decoding(state.get());
	return out;
}

inline std::vector<int16_t> as_s16(const Bytes& bytes) {
	std::vector<int16_t> out(bytes.size() / 2);
	std::memcpy(out.data(), bytes.data(), out.size() * 2);
	return out;
}
}  // namespace audio_test

#endif
