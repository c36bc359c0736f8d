#ifndef LNTF_AUDIO_OGG_AUDIO_SAMPLE_H
#define LNTF_AUDIO_OGG_AUDIO_SAMPLE_H

#include "audio/audio_sample.h"

#include <atomic>

namespace Corvath {

// Ogg Vorbis decoded to 16-bit frames. Over a buffer it plays on any number
// of channels; over a data source (streamed music) on one channel at a time.
// A chained stream may change rate or channel count between links.
class OggAudioSample : public AudioSample {
public:
	static constexpr uint32_t ogg_frame_size = 4096;

	OggAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len);
	explicit OggAudioSample(std::unique_ptr<IDataSource> source);
	~OggAudioSample() override;

	// Throws orvan_exception when a source-based sample is already decoding.
	void start_decoding(void* decoder) override;
	uint32_t decode_frame(void* decoder, void* output) override;
	void restart(void* decoder) override;
	void stop_decoding(void* decoder) override;

private:
	void set_format();

	std::unique_ptr<IDataSource> data_source;
	std::atomic<bool> source_in_use{false};
};

}  // namespace Corvath

#endif
