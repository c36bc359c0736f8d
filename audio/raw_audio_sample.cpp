/*
 * Plays PCM bytes straight from the sample buffer, turning them into unsigned 8-bit or signed
 * 16-bit values on the way. The WAV side first walks the RIFF chunks, then reads the format
 * fields, then checks that they can be played; read_wav_header does this as a mere test,
 * WavAudioSample to set itself up. A usable header becomes a start_pos and a shortened
 * buffer_size, and decode_frame needs only these two bounds to stay within the sound data.
 */
#include "audio/raw_audio_sample.h"

#include "files/data_source.h"

#include <algorithm>
#include <cstring>

namespace {
// The position is kept per decoder and not in the sample, so several channels can play one sample
// at different places.
struct Raw_decoder {
	uint32_t pos;
};

constexpr uint32_t raw_frame_size = 512;

// Where the two chunks that matter lie in a RIFF WAVE file.
struct Wav_chunks {
	bool has_fmt = false;
	bool has_data = false;
	bool second_data = false;
	uint64_t fmt_pos = 0;
	uint64_t fmt_size = 0;
	uint64_t data_pos = 0;
	uint64_t data_size = 0;
};

struct Wav_format {
	uint32_t tag = 0;
	uint32_t channels = 0;
	uint32_t rate = 0;
	uint32_t bits = 0;
};

bool read_tag(IDataSource& source, const char* tag) {
	char got[4];
	source.read_bytes(got, 4);
	return !source.has_failed() && std::memcmp(got, tag, 4) == 0;
}

// The RIFF frame must describe the bytes exactly; then the chunks are walked
// until both are found. A chunk whose size runs past the end ends the walk.
bool walk_wav_chunks(IDataSource& source, Wav_chunks& chunks) {
	const uint64_t total = source.get_size();
	if (total < 12) {
		return false;
	}
	source.seek(0);
	if (!read_tag(source, "RIFF")) {
		return false;
	}
	// The RIFF size leaves out the tag and the size field itself: a file of 144 bytes must say
	// 136.
	if (source.read_u32() != total - 8) {
		return false;
	}
	if (!read_tag(source, "WAVE")) {
		return false;
	}
	uint64_t pos = 12;
	while (pos + 8 <= total && !(chunks.has_fmt && chunks.has_data)) {
		source.seek(pos);
		char id[4];
		source.read_bytes(id, 4);
		const uint64_t size = source.read_u32();
		if (source.has_failed()) {
			break;
		}
		const uint64_t body = pos + 8;
		if (std::memcmp(id, "fmt ", 4) == 0) {
			chunks.has_fmt = true;
			chunks.fmt_pos = body;
			chunks.fmt_size = size;
		} else if (std::memcmp(id, "data", 4) == 0) {
			// Reached only when the first data chunk came before the format, since the walk ends
			// once both are known.
			if (chunks.has_data) {
				chunks.second_data = true;
				return false;
			}
			chunks.has_data = true;
			chunks.data_pos = body;
			chunks.data_size = size;
		}
		// Chunks are padded to an even length: one at 12 with 5 bytes has its body at 20 and the
		// next chunk at 26. A chunk that runs past the end has been recorded by now, so cut-off
		// sound data can still play up to the last byte.
		const uint64_t next = body + size + (size & 1);
		if (next > total) {
			break;
		}
		pos = next;
	}
	return true;
}

bool read_wav_format(IDataSource& source, const Wav_chunks& chunks, Wav_format& format) {
	if (!chunks.has_fmt || chunks.fmt_pos + 8 > source.get_size()) {
		return false;
	}
	source.seek(chunks.fmt_pos);
	// These three are filled in before the longer size check, so a false result may still carry a
	// rate, which WavAudioSample takes over.
	format.tag = source.read_u16();
	format.channels = source.read_u16();
	format.rate = source.read_u32();
	if (chunks.fmt_size < 16 || chunks.fmt_pos + 16 > source.get_size()) {
		return false;
	}
	// Steps over the byte rate (4 bytes) and the block size (2 bytes) to the bits per sample.
	source.skip(6);
	format.bits = source.read_u16();
	return !source.has_failed();
}

bool usable_pcm(const Wav_format& format) {
	return format.tag == 1 && (format.channels == 1 || format.channels == 2) &&
	       (format.bits == 8 || format.bits == 16);
}

uint16_t swapped(uint16_t v) {
	return static_cast<uint16_t>((v >> 8) | (v << 8));
}
}  // namespace

bool read_wav_header(IDataSource& source) {
	Wav_chunks chunks;
	if (!walk_wav_chunks(source, chunks) || !chunks.has_data) {
		return false;
	}
	Wav_format format;
	return read_wav_format(source, chunks, format) && usable_pcm(format) &&
	       Corvath::AudioSample::playable_rate(format.rate);
}

namespace Corvath {

RawAudioSample::RawAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len, uint32_t rate, bool is_signed,
                               bool is_stereo, int sample_bits, bool swap_bytes)
	: AudioSample(buf, len), signed_data(is_signed), swap(swap_bytes) {
	bits = sample_bits == 16 ? 16 : 8;
	sample_rate = rate;
	stereo = is_stereo;
	set_layout();
	// One value for each channel: 16-bit stereo takes 4 bytes, so 1000 bytes make a length of 250.
	const uint32_t frame_bytes = (bits / 8) * (stereo ? 2 : 1);
	length = buffer_size / frame_bytes;
}

RawAudioSample::RawAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len) : AudioSample(buf, len) {
	bits = 8;
	set_layout();
}

void RawAudioSample::set_layout() {
	frame_size = raw_frame_size;
	decoder_size = sizeof(Raw_decoder);
	decoder_alignment = alignof(Raw_decoder);
}

void RawAudioSample::start_decoding(void* decoder) {
	new (decoder) Raw_decoder{start_pos};
}

uint32_t RawAudioSample::decode_frame(void* decoder, void* output) {
	auto* state = static_cast<Raw_decoder*>(decoder);
	if (state->pos >= buffer_size) {
		return 0;
	}
	uint32_t n = std::min(frame_size, buffer_size - state->pos);
	const uint8_t* in = buffer.get() + state->pos;
	if (bits == 8) {
		auto* out = static_cast<uint8_t*>(output);
		if (signed_data) {
			for (uint32_t i = 0; i < n; ++i) {
				// Moves the signed middle to the unsigned one: -128 becomes 0, 0 becomes 128 and
				// 127 becomes 255.
				out[i] = static_cast<uint8_t>(in[i] + 128);
			}
		} else {
			std::memcpy(out, in, n);
		}
	} else {
		// Half a value cannot be played; a single byte left at the end counts as the end.
		n &= ~1u;
		if (n == 0) {
			return 0;
		}
		auto* out = static_cast<uint8_t*>(output);
		for (uint32_t i = 0; i < n; i += 2) {
			uint16_t v;
			// Copied by bytes because an odd start_pos would leave the input unaligned for 16-bit
			// access.
			std::memcpy(&v, in + i, 2);
			if (swap) {
				v = swapped(v);
			}
			// The bytes must be in order before the shift, which takes the unsigned middle 0x8000
			// to 0 and 0 to -32768.
			if (!signed_data) {
				v = static_cast<uint16_t>(v - 0x8000);
			}
			std::memcpy(out + i, &v, 2);
		}
	}
	state->pos += n;
	return n;
}

WavAudioSample::WavAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len) : RawAudioSample(buf, len) {
	const uint32_t total = buffer_size;
	// Nothing plays unless the header below proves usable.
	buffer_size = 0;
	IBufferDataView view(buffer.get(), total);
	Wav_chunks chunks;
	if (!walk_wav_chunks(view, chunks)) {
		return;
	}
	Wav_format format;
	const bool format_read = read_wav_format(view, chunks, format);
	sample_rate = format.rate;
	if (!format_read || !usable_pcm(format) || !chunks.has_data) {
		return;
	}
	// Both bounds are held to the real size, and the end cannot fall before the start. With data
	// at 44 that claims 2000 bytes in a buffer of 1044, playing runs from 44 to 1044, which is a
	// length of 1000 in 8-bit mono.
	start_pos = static_cast<uint32_t>(std::min<uint64_t>(chunks.data_pos, total));
	const uint64_t end = std::min<uint64_t>(chunks.data_pos + chunks.data_size, total);
	buffer_size = static_cast<uint32_t>(end);
	stereo = format.channels == 2;
	bits = static_cast<int>(format.bits);
	signed_data = bits == 16;
	const uint32_t frame_bytes = (format.bits / 8) * format.channels;
	length = (buffer_size - start_pos) / frame_bytes;
}

}  // namespace Corvath
