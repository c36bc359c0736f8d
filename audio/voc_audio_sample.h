#ifndef LNTF_AUDIO_VOC_AUDIO_SAMPLE_H
#define LNTF_AUDIO_VOC_AUDIO_SAMPLE_H

#include "audio/audio_sample.h"

namespace Corvath {

// Where a channel stands in a Creative Voice File.
struct Voc_decoder {
	uint32_t pos;
	int codec;
	int adpcm_value;   // -1 while the block's reference byte is still to come
	int adpcm_shift;
	uint32_t remaining;  // bytes (or silent samples) left in the current block
	bool silence;
};

// 4-bit ADPCM: with the reference pending the first byte becomes the value
// and is not played; then every byte gives two samples, high nibble first.
// Decodes `bytes` input bytes into out and answers the samples written.
uint32_t decode_voc_block(Voc_decoder& state, const uint8_t* in, uint32_t bytes, uint8_t* out);

// Creative Voice File: the format of the games' speech and of many effects.
// Blocks of 8-bit PCM, 4-bit ADPCM and silence; always 8-bit mono.
class VocAudioSample : public AudioSample {
public:
	static constexpr uint32_t header_size = 26;
	static constexpr uint32_t max_frame = 512;

	VocAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len);

	void start_decoding(void* decoder) override;
	uint32_t decode_frame(void* decoder, void* output) override;
	bool rate_may_change() const override { return true; }

private:
	friend class AudioSample;
	std::unique_ptr<uint8_t[]> give_back() { return take_buffer(); }
	// Moves to the next block with sound or silence; false at the end.
	bool next_block(Voc_decoder& state) const;
};

}  // namespace Corvath

#endif
