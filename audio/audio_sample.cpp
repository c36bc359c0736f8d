/*
 * Turns a buffer of sound bytes into a sample by testing its contents, moving the bytes into the
 * sample only once a kind matches.
 */
#include "audio/audio_sample.h"

#include "audio/ogg_audio_sample.h"
#include "audio/raw_audio_sample.h"
#include "audio/voc_audio_sample.h"
#include "files/data_source.h"

#include <cstdint>

namespace Corvath {

AudioSample* AudioSample::create_from_buffer(std::unique_ptr<uint8_t[]>& buffer, size_t length) {
	if ((buffer == nullptr && length != 0) || length > UINT32_MAX) {
		return nullptr;
	}
	IBufferDataView view(buffer.get(), length);
	if (is_voc_data(view)) {
		auto* voc = new VocAudioSample(buffer, length);
		if (!playable_rate(voc->get_rate())) {
			// The constructor already took the bytes, so the caller gets them back before the
			// sample goes.
			buffer = voc->give_back();
			delete voc;
			return nullptr;
		}
		return voc;
	}
	if (read_wav_header(view)) {
		return new WavAudioSample(buffer, length);
	}
	if (is_ogg_data(view)) {
		return new OggAudioSample(buffer, length);
	}
	return nullptr;
}

}  // namespace Corvath
