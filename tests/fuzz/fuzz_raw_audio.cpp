// Any bytes as raw PCM, its format taken from the first three bytes: the
// rate, then signedness, channels, width and byte order.
#include "audio/raw_audio_sample.h"
#include "support/audio_fuzz.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 3) {
		return 0;
	}
	const uint32_t rate = uint32_t(data[0] | (data[1] << 8)) * 20u;
	const uint8_t flags = data[2];
	auto buffer = std::make_unique<uint8_t[]>(size - 3);
	std::memcpy(buffer.get(), data + 3, size - 3);
	auto* sample = new Corvath::RawAudioSample(buffer, size - 3, rate, (flags & 1) != 0, (flags & 2) != 0,
	                                           (flags & 4) != 0 ? 16 : 8, (flags & 8) != 0);
	test_support::fuzz_sample(*sample);
	sample->release();
	return 0;
}
