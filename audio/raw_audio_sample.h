#ifndef LNTF_AUDIO_RAW_AUDIO_SAMPLE_H
#define LNTF_AUDIO_RAW_AUDIO_SAMPLE_H

#include "audio/audio_sample.h"

namespace Corvath {

// Plain PCM bytes played from a start offset to the end of the buffer.
class RawAudioSample : public AudioSample {
public:
	// 8-bit by default; the WAV kind and callers that know better give 16
	// bits or swapped bytes.
	RawAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len, uint32_t rate, bool is_signed, bool is_stereo,
	               int sample_bits = 8, bool swap_bytes = false);

	void start_decoding(void* decoder) override;
	uint32_t decode_frame(void* decoder, void* output) override;

	bool is_signed_data() const { return signed_data; }
	uint32_t get_start_offset() const { return start_pos; }

protected:
	// For the WAV kind, which learns its format from the header.
	RawAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len);
	void set_layout();

	bool signed_data = false;
	uint32_t start_pos = 0;
	bool swap = false;
};

// RIFF WAVE with PCM data: 8-bit unsigned or 16-bit signed, mono or stereo. A
// buffer whose header turns out unusable plays nothing.
class WavAudioSample : public RawAudioSample {
public:
	WavAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len);
};

}  // namespace Corvath

#endif
