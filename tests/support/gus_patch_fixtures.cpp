/*
 * Builds patch files in memory from a description, and the sample data to put in them. A file is
 * 239 bytes of header, then for each sample a 96-byte header followed by its data;
 * gus_sample_offset counts on that same layout. The pcm functions turn signed frames, such as
 * those of the sine and ramp makers, into sample bytes.
 */
#include "support/gus_patch_fixtures.h"

#include <cmath>
#include <numbers>

namespace test_support {
namespace {
// Exactly width bytes go out: shorter text is padded with zeros, longer text is cut and has no
// closing zero.
void put_text(Bytes& out, const std::string& text, size_t width) {
	for (size_t i = 0; i < width; ++i) {
		out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
	}
}

void put_zeros(Bytes& out, size_t count) { out.insert(out.end(), count, 0); }
}  // namespace

Bytes gus_patch_file(const Gus_patch& patch) {
	Bytes out;
	put_text(out, patch.version, 12);  // "GF1PATCH110" and its zero
	put_text(out, patch.id, 10);       // "ID#000002" and its zero
	put_text(out, "test patch", 60);   // description
	out.push_back(patch.instruments);  // 82
	out.push_back(14);                 // voices
	out.push_back(0);                  // channels
	put_u16_le(out, static_cast<uint32_t>(patch.samples.size()));  // waveforms
	put_u16_le(out, 127);              // master volume
	uint32_t total = 0;
	for (const Gus_sample& s : patch.samples) {
		total += static_cast<uint32_t>(s.data.size());
	}
	put_u32_le(out, total);            // data size
	put_zeros(out, 36);                // reserved, up to 129
	put_u16_le(out, 0);                // instrument id
	put_text(out, "instrument", 16);
	put_u32_le(out, total);            // instrument size
	out.push_back(patch.layers);       // 151
	put_zeros(out, 40);                // reserved, up to 192
	out.push_back(0);                  // layer duplicate
	out.push_back(0);                  // layer
	put_u32_le(out, total);            // layer size
	// The count can be made to disagree with the samples that follow, as can each data length
	// below; the totals above keep to the real data.
	out.push_back(patch.sample_count_field ? *patch.sample_count_field
	                                       : static_cast<uint8_t>(patch.samples.size()));  // 198
	put_zeros(out, 40);                // reserved, up to 239

	for (const Gus_sample& s : patch.samples) {
		put_text(out, s.wave_name, 7);
		out.push_back(s.fractions);
		put_u32_le(out, s.data_length_field ? *s.data_length_field : static_cast<uint32_t>(s.data.size()));
		put_u32_le(out, s.loop_start);
		put_u32_le(out, s.loop_end);
		put_u16_le(out, s.sample_rate);
		put_u32_le(out, s.low_freq);
		put_u32_le(out, s.high_freq);
		put_u32_le(out, s.root_freq);
		put_u16_le(out, 512);  // tune
		out.push_back(s.panning);
		// The rates and offsets must come to 12 bytes together for this header to be 96 long.
		out.insert(out.end(), s.envelope_rates.begin(), s.envelope_rates.end());
		out.insert(out.end(), s.envelope_offsets.begin(), s.envelope_offsets.end());
		out.push_back(s.tremolo_sweep);
		out.push_back(s.tremolo_rate);
		out.push_back(s.tremolo_depth);
		out.push_back(s.vibrato_sweep);
		out.push_back(s.vibrato_rate);
		out.push_back(s.vibrato_depth);
		out.push_back(s.modes);
		put_u16_le(out, 60);    // scale frequency
		put_u16_le(out, 1024);  // scale factor
		put_zeros(out, 36);     // reserved, up to 96
		out.insert(out.end(), s.data.begin(), s.data.end());
	}
	return out;
}

// Gives the start of the sample's header, not of its data. With data of 100 and 50 bytes, sample 1
// is at 239 + 196 = 435; an i past the last gives the file's length, 581.
size_t gus_sample_offset(const Gus_patch& patch, size_t i) {
	size_t offset = 239;
	for (size_t k = 0; k < i && k < patch.samples.size(); ++k) {
		offset += 96 + patch.samples[k].data.size();
	}
	return offset;
}

Bytes pcm16(const std::vector<int16_t>& frames, bool unsigned_data) {
	Bytes out;
	for (int16_t f : frames) {
		uint16_t w = static_cast<uint16_t>(f);
		if (unsigned_data) {
			// Flipping the top bit moves silence to the middle: -32768 becomes 0 and 0 becomes
			// 0x8000.
			w ^= 0x8000;
		}
		out.push_back(static_cast<uint8_t>(w));
		out.push_back(static_cast<uint8_t>(w >> 8));
	}
	return out;
}

Bytes pcm8(const std::vector<int16_t>& frames, bool unsigned_data) {
	Bytes out;
	for (int16_t f : frames) {
		// Keeps the high byte without rounding: 0x12FF gives 0x12.
		uint8_t b = static_cast<uint8_t>(static_cast<uint16_t>(f) >> 8);
		if (unsigned_data) {
			b ^= 0x80;
		}
		out.push_back(b);
	}
	return out;
}

std::vector<int16_t> sine_frames(double hz, int rate, int frames, double amplitude) {
	std::vector<int16_t> out(static_cast<size_t>(frames));
	for (int i = 0; i < frames; ++i) {
		// The amplitude must stay within 1 to fit 16 bits. At 1000 Hz and a rate of 8000 a period
		// is 8 frames, and frame 2 is the peak, 32767 at amplitude 1.
		out[i] = static_cast<int16_t>(std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
	}
	return out;
}

std::vector<int16_t> ramp_frames(int frames, int step, int start) {
	std::vector<int16_t> out(static_cast<size_t>(frames));
	for (int i = 0; i < frames; ++i) {
		// Past 32767 the cast wraps: a start of 32767 with step 1 goes on at -32768.
		out[i] = static_cast<int16_t>(start + i * step);
	}
	return out;
}
}  // namespace test_support
