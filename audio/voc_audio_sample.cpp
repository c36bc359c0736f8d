/*
 * Reads Creative Voice data as a chain of blocks and turns it into 8-bit unsigned samples. The
 * constructor walks the chain once to find the rate, the length and the frame size; playback walks
 * it again through next_block(), with its whole position held in a Voc_decoder, so playing leaves
 * the sample itself unchanged. start_decoding() must set up that state before decode_frame() is
 * called, which then answers a count of samples until 0 marks the end.
 */
#include "audio/voc_audio_sample.h"

#include "files/data_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {
constexpr char voc_magic[] = "Creative Voice File";
constexpr size_t voc_magic_size = sizeof(voc_magic) - 1;

// How the shift moves after a nibble of each magnitude: large steps widen
// it, small ones narrow it again.
constexpr std::array<int, 8> adpcm_shift_step{-2, -1, 0, 0, 1, 1, 1, 1};
constexpr int adpcm_min_shift = 2;
constexpr int adpcm_max_shift = 6;

// The frames are 8-bit unsigned: silence is the midpoint, not byte 0, which
// would play as the loudest negative value.
constexpr uint8_t silent_value = 0x80;

// The divisor runs from 1 to 256 and so cannot be zero. A constant of 166 gives 1000000 / 90 =
// 11111 Hz.
uint32_t time_constant_rate(uint8_t tc) {
	return 1000000u / (256u - tc);
}

struct Voc_block {
	uint8_t type = 0;
	uint64_t size = 0;   // as the header states it
	uint64_t data = 0;   // position of the block's data
	uint64_t avail = 0;  // the part of the data the buffer really holds
};

// False at a terminator, at the end, or where a block header does not fit.
bool read_block(const uint8_t* buf, uint64_t buf_size, uint64_t pos, Voc_block& block) {
	// The bound is tested before the byte is read, and the terminator before the header's length,
	// since a terminator is accepted without size bytes.
	if (pos >= buf_size || buf[pos] == 0 || pos + 4 > buf_size) {
		return false;
	}
	block.type = buf[pos];
	// The size is 24 bits, low byte first: 0x10, 0x02, 0x00 means 528.
	block.size = buf[pos + 1] | (uint32_t{buf[pos + 2]} << 8) | (uint32_t{buf[pos + 3]} << 16);
	block.data = pos + 4;
	block.avail = std::min(block.size, buf_size - block.data);
	return true;
}
}  // namespace

// Moves the source's position and does not put it back. The failure test comes first, so that a
// short read is not compared.
bool is_voc_data(IDataSource& source) {
	source.seek(0);
	char magic[voc_magic_size];
	source.read_bytes(magic, voc_magic_size);
	return !source.has_failed() && std::memcmp(magic, voc_magic, voc_magic_size) == 0;
}

namespace Corvath {

// out needs room for two samples per input byte, less two when the reference is pending. Value and
// shift go back into the state, so a block may be decoded in pieces.
uint32_t decode_voc_block(Voc_decoder& state, const uint8_t* in, uint32_t bytes, uint8_t* out) {
	uint32_t i = 0;
	if (state.adpcm_value == -1) {
		if (bytes == 0) {
			return 0;
		}
		state.adpcm_value = in[0];
		i = 1;
	}
	uint32_t written = 0;
	int value = state.adpcm_value;
	int shift = state.adpcm_shift;
	for (; i < bytes; ++i) {
		for (const int nibble : {in[i] >> 4, in[i] & 0x0f}) {
			// Bit 3 is the sign and the rest the magnitude: at shift 2, nibble 13 takes 5 * 4 = 20
			// off the value, and the shift then rises to 3.
			const int magnitude = nibble & 7;
			if ((nibble & 8) != 0) {
				value = std::max(0, value - (magnitude << shift));
			} else {
				value = std::min(255, value + (magnitude << shift));
			}
			out[written++] = static_cast<uint8_t>(value);
			shift = std::clamp(shift + adpcm_shift_step[magnitude], adpcm_min_shift, adpcm_max_shift);
		}
	}
	state.adpcm_value = value;
	state.adpcm_shift = shift;
	return written;
}

VocAudioSample::VocAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len) : AudioSample(buf, len) {
	bits = 8;
	stereo = false;
	decoder_size = sizeof(Voc_decoder);
	decoder_alignment = alignof(Voc_decoder);
	if (buffer_size <= header_size) {
		return;
	}
	const uint8_t* data = buffer.get();
	uint64_t pos = header_size;
	bool have_rate = false;
	int last_codec = 0;
	uint64_t largest = 0;
	uint64_t total = 0;
	Voc_block block;
	while (read_block(data, buffer_size, pos, block)) {
		uint64_t count = 0;
		if (block.type == 1) {
			if (block.avail <= 2) {
				break;
			}
			if (!have_rate) {
				sample_rate = time_constant_rate(data[block.data]);
				have_rate = true;
			}
			last_codec = data[block.data + 1];
			const uint64_t sound = block.avail - 2;
			// The ADPCM reference byte gives no sample: 10 bytes make 18. A type 2 block has no
			// reference, so there 10 bytes make 20.
			count = last_codec == 1 ? 2 * sound - 2 : sound;
		} else if (block.type == 2) {
			if (block.avail == 0) {
				break;
			}
			count = last_codec == 1 ? 2 * block.avail : block.avail;
		} else if (block.type == 3) {
			if (block.avail < 3) {
				break;
			}
			if (!have_rate) {
				sample_rate = time_constant_rate(data[block.data + 2]);
				have_rate = true;
			}
			count = (data[block.data] | (uint32_t{data[block.data + 1]} << 8)) + 1u;
		} else if (block.size == 0) {
			break;
		}
		largest = std::max(largest, count);
		total += count;
		// Steps by the stated size, not the available one, so a block cut short puts pos past the
		// buffer and ends the walk.
		pos = block.data + block.size;
	}
	// The largest block sets the frame, up to 512 samples, so a file of short blocks gets smaller
	// frames.
	frame_size = static_cast<uint32_t>(std::min<uint64_t>(largest, max_frame));
	length = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

void VocAudioSample::start_decoding(void* decoder) {
	// Builds the state in the caller's raw memory, which must fit the size and alignment set in
	// the constructor. With remaining at 0, the first decode_frame() fetches a block.
	new (decoder) Voc_decoder{header_size, 0, -1, 0, 0, false};
}

// When it answers false, pos still points at the block that ended the walk, so asking again gives
// false again.
bool VocAudioSample::next_block(Voc_decoder& state) const {
	const uint8_t* data = buffer.get();
	Voc_block block;
	while (read_block(data, buffer_size, state.pos, block)) {
		switch (block.type) {
		case 1:
			if (block.avail <= 2) {
				return false;
			}
			state.codec = data[block.data + 1];
			if (state.codec != 0) {
				state.adpcm_value = -1;
			}
			state.silence = false;
			state.remaining = static_cast<uint32_t>(block.avail - 2);
			state.pos = static_cast<uint32_t>(block.data + 2);
			return true;
		case 2:
			if (block.avail == 0) {
				return false;
			}
			// Codec and ADPCM value are left alone, because this block carries on the sound of the
			// one before.
			state.silence = false;
			state.remaining = static_cast<uint32_t>(block.avail);
			state.pos = static_cast<uint32_t>(block.data);
			return true;
		case 3:
			if (block.avail < 3) {
				return false;
			}
			state.silence = true;
			state.remaining = (data[block.data] | (uint32_t{data[block.data + 1]} << 8)) + 1u;
			// Silence has no bytes to consume, so pos moves to the next header now; for sound it
			// gets there as decode_frame() reads.
			state.pos = static_cast<uint32_t>(std::min<uint64_t>(block.data + block.size, buffer_size));
			return true;
		default:
			state.pos = static_cast<uint32_t>(std::min<uint64_t>(block.data + block.size, buffer_size));
			break;
		}
	}
	return false;
}

uint32_t VocAudioSample::decode_frame(void* decoder, void* output) {
	auto& state = *static_cast<Voc_decoder*>(decoder);
	auto* out = static_cast<uint8_t*>(output);
	if (frame_size == 0) {
		return 0;
	}
	for (;;) {
		if (state.remaining == 0 && !next_block(state)) {
			return 0;
		}
		if (state.silence) {
			const uint32_t n = std::min(state.remaining, frame_size);
			std::memset(out, silent_value, n);
			state.remaining -= n;
			return n;
		}
		if (state.codec == 1) {
			uint32_t bytes;
			// remaining is at least 1 here, so the subtraction cannot wrap. With 300 bytes and a
			// frame of 512, min(598, 512) / 2 + 1 = 257 bytes give 512 samples.
			if (state.adpcm_value == -1) {
				bytes = std::min(2 * state.remaining - 2, frame_size) / 2 + 1;
			} else {
				bytes = std::min(2 * state.remaining, frame_size) / 2;
			}
			if (bytes == 0) {
				// A frame too small for the two samples of one byte: the rest of
				// the block cannot be played.
				state.pos += state.remaining;
				state.remaining = 0;
				continue;
			}
			const uint32_t written = decode_voc_block(state, buffer.get() + state.pos, bytes, out);
			state.pos += bytes;
			state.remaining -= bytes;
			if (written > 0) {
				return written;
			}
			// Only the reference byte was left; the sound goes on in the next block.
			continue;
		}
		const uint32_t n = std::min(state.remaining, frame_size);
		if (state.codec == 0) {
			std::memcpy(out, buffer.get() + state.pos, n);
		} else {
			// Other codecs play as silence, one sample per byte, which matches the constructor's
			// count for them.
			std::memset(out, silent_value, n);
		}
		state.pos += n;
		state.remaining -= n;
		return n;
	}
}

}  // namespace Corvath
