// Any bytes as a sound: the factory, then every frame decoded and mixed. The
// first byte puts a VOC or RIFF WAVE header in front of the rest, or none, so
// that plain random inputs reach the block and chunk walks too.
#include "audio/audio_sample.h"
#include "support/audio_fuzz.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	std::vector<uint8_t> bytes;
	const uint8_t kind = data[0] % 3;
	if (kind == 0) {
		const char header[] = "Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11";
		bytes.assign(header, header + 26);
	} else if (kind == 1) {
		const uint32_t riff = uint32_t(size - 1 + 4);
		bytes = {'R', 'I', 'F', 'F', uint8_t(riff), uint8_t(riff >> 8), uint8_t(riff >> 16), uint8_t(riff >> 24),
		         'W', 'A', 'V', 'E'};
	}
	bytes.insert(bytes.end(), data + 1, data + size);
	auto buffer = std::make_unique<uint8_t[]>(bytes.size());
	if (!bytes.empty()) {
		std::memcpy(buffer.get(), bytes.data(), bytes.size());
	}
	Corvath::AudioSample* sample = Corvath::AudioSample::create_from_buffer(buffer, bytes.size());
	if (sample == nullptr) {
		// Refused bytes stay with the caller.
		if (buffer == nullptr) {
			__builtin_trap();
		}
		return 0;
	}
	test_support::fuzz_sample(*sample);
	sample->release();
	return 0;
}
