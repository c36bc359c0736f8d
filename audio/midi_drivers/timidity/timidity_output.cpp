/*
 * Opens and closes the synthesizer and turns its 64-bit mix into the caller's sample format.
 * timidity_open reads a configuration, picks a converter through timidity_output_conversion and
 * allocates the work buffers. timidity_render then mixes and converts in pieces no longer than
 * those buffers, until timidity_close releases them. Converter, sample width and buffers live in
 * the shared state, so rendering does nothing before a successful open or after a close.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include "conf/config_store.h"
#include "files/path_aliases.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Clamping happens in 64 bits, before the narrowing cast, so a loud sum of voices saturates
// instead of wrapping. One voice at unity gain (4096) with a sample of 32767 gives 134213632,
// which a shift of 13 turns into 16383, half of the 16-bit range.
template <typename T>
T clamp_shift(int64_t v, int shift, int64_t low, int64_t high) {
	return static_cast<T>(std::clamp<int64_t>(v >> shift, low, high));
}

void convert_s8(void* out, const int64_t* v, int32_t n) {
	auto* o = static_cast<int8_t*>(out);
	for (int32_t i = 0; i < n; ++i) {
		o[i] = clamp_shift<int8_t>(v[i], 21, -128, 127);
	}
}

void convert_u8(void* out, const int64_t* v, int32_t n) {
	auto* o = static_cast<uint8_t*>(out);
	for (int32_t i = 0; i < n; ++i) {
		o[i] = static_cast<uint8_t>(clamp_shift<int8_t>(v[i], 21, -128, 127) + 128);
	}
}

template <bool flip, bool swap>
void convert_16(void* out, const int64_t* v, int32_t n) {
	auto* o = static_cast<uint8_t*>(out);
	for (int32_t i = 0; i < n; ++i) {
		uint16_t w = static_cast<uint16_t>(clamp_shift<int16_t>(v[i], 13, -32768, 32767));
		// Flipping the top bit maps signed to unsigned: -32768 becomes 0 and silence becomes
		// 0x8000.
		if (flip) {
			w ^= 0x8000;
		}
		// Written byte by byte: the output need not be aligned.
		const uint8_t lo = static_cast<uint8_t>(w), hi = static_cast<uint8_t>(w >> 8);
		const bool little = std::endian::native == std::endian::little;
		o[2 * i] = (little != swap) ? lo : hi;
		o[2 * i + 1] = (little != swap) ? hi : lo;
	}
}

void convert_ulaw(void* out, const int64_t* v, int32_t n) {
	auto* o = static_cast<uint8_t*>(out);
	for (int32_t i = 0; i < n; ++i) {
		// The clamped value, from -4096 to 4095, is moved to a table index from 0 to 8191.
		o[i] = timidity_ulaw_table[static_cast<size_t>(clamp_shift<int32_t>(v[i], 16, -4096, 4095) + 4096)];
	}
}

// Tries the configured name first, then the bundle if that alias is defined, then the data
// directory; the first file that parses wins. timidity_parse_config returns 0 on success.
bool read_configuration() {
	std::string name = "timidity.cfg";
	if (config) {
		config->get_string("config/audio/midi/timiditycfg", name, "timidity.cfg");
	}
	if (timidity_parse_config(name.c_str()) == 0) {
		return true;
	}
	if (Path_aliases::is_defined("<BUNDLE>")) {
		const std::string bundled = Path_aliases::expand_path("<BUNDLE>/timidity.cfg");
		if (timidity_parse_config(bundled.c_str()) == 0) {
			return true;
		}
	}
	const std::string data = Path_aliases::expand_path("<DATA>/timidity.cfg");
	return timidity_parse_config(data.c_str()) == 0;
}
} // namespace

Timidity_convert timidity_output_conversion(int encoding, int& bytes_per_sample) {
	bytes_per_sample = 1;
	// The mono flag is masked out because the converters work on single samples, whatever the
	// channel count. A combination not listed gives a null converter.
	switch (encoding & ~timidity_encoding_mono) {
	case 0:
		return convert_u8;
	case timidity_encoding_signed:
		return convert_s8;
	case timidity_encoding_16bit:
		bytes_per_sample = 2;
		return convert_16<true, false>;
	case timidity_encoding_16bit | timidity_encoding_signed:
		bytes_per_sample = 2;
		return convert_16<false, false>;
	case timidity_encoding_byteswap | timidity_encoding_16bit:
		bytes_per_sample = 2;
		return convert_16<true, true>;
	case timidity_encoding_byteswap | timidity_encoding_16bit | timidity_encoding_signed:
		bytes_per_sample = 2;
		return convert_16<false, true>;
	case timidity_encoding_ulaw:
		return convert_ulaw;
	default:
		return nullptr;
	}
}

int timidity_open(uint32_t rate, int32_t buffer_frames, int encoding) {
	Timidity_state& s = timidity_state();
	if (!read_configuration()) {
		return -1;
	}
	int bytes = 0;
	Timidity_convert convert = timidity_output_conversion(encoding, bytes);
	if (!convert) {
		const bool swap_without_16 = (encoding & timidity_encoding_byteswap) && !(encoding & timidity_encoding_16bit);
		const bool ulaw_with_more = (encoding & timidity_encoding_ulaw) && (encoding & ~(timidity_encoding_ulaw | timidity_encoding_mono));
		if (!swap_without_16 && !ulaw_with_more) {
			timidity_message(timidity_error, timidity_normal, "Unsupported audio format");
		}
		return -1;
	}
	// A rate of 0 would divide by zero in every conversion; a buffer of no
	// frames could never render.
	if (rate == 0 || buffer_frames <= 0) {
		timidity_message(timidity_error, timidity_normal, "Unsupported audio format");
		return -1;
	}
	s.rate = rate;
	s.encoding = encoding;
	s.convert = convert;
	s.bytes_per_sample = bytes;

	// Allocated directly: the patch allocator's 2 MiB limit is for file data.
	auto* resample = static_cast<int16_t*>(std::malloc(size_t(buffer_frames) * sizeof(int16_t)));
	// Two slots per frame are reserved even for mono, so the buffer fits either layout.
	auto* common = static_cast<int64_t*>(std::malloc(size_t(buffer_frames) * 2 * sizeof(int64_t)));
	if (!resample || !common) {
		std::free(resample);
		std::free(common);
		timidity_message(timidity_fatal, timidity_normal, "Sorry. Couldn't malloc %zu bytes.",
		                 size_t(buffer_frames) * 2 * sizeof(int64_t));
		return -1;
	}
	s.buffer_size = buffer_frames;
	s.resample_buffer.reset(resample);
	s.common_buffer.reset(common);

	for (Timidity_voice& v : s.voice) {
		v.status = timidity_voice_free;
		v.sample = nullptr;
	}
	s.control_opened = true;
	// A rate of 44100 gives 44 frames between envelope updates, about a millisecond. A ratio that
	// is already set is kept.
	if (s.control_ratio == 0) {
		s.control_ratio = static_cast<int32_t>(std::clamp<uint32_t>(rate / 1000, 1, 255));
	}
	if (!s.default_instrument_name.empty()) {
		timidity_set_default_instrument(s.default_instrument_name.c_str());
	}
	return 0;
}

void timidity_close() {
	Timidity_state& s = timidity_state();
	timidity_free_instruments();
	s.resample_buffer.reset();
	s.common_buffer.reset();
	s.buffer_size = 0;
	s.playing = false;
	s.control_opened = false;
	// Voices point into the samples of the instruments freed above, so none may keep its pointer.
	for (Timidity_voice& v : s.voice) {
		v.status = timidity_voice_free;
		v.sample = nullptr;
	}
}

void timidity_render(void* output, int32_t frames) {
	Timidity_state& s = timidity_state();
	// After a close buffer_size is 0 and the loop below would never advance; the buffer check
	// prevents that.
	if (!s.common_buffer || !output || frames <= 0) {
		return;
	}
	const int channels = timidity_is_mono() ? 1 : 2;
	auto* out = static_cast<uint8_t*>(output);
	while (frames > 0) {
		const int32_t piece = std::min(frames, s.buffer_size);
		timidity_compute_data(piece);
		// The converter counts samples, not frames, so a stereo piece passes twice its frame
		// count.
		s.convert(out, s.common_buffer.get(), piece * channels);
		out += size_t(piece) * channels * s.bytes_per_sample;
		frames -= piece;
	}
}
