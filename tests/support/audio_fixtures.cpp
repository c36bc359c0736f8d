/*
 * Turns signals into sound-file bytes in memory and measures what comes back from playing them.
 * The little-endian helpers sit under the VOC and WAV code, and both writers append to a buffer
 * and return themselves so that calls chain. The WAV writer adds its RIFF header only when the
 * bytes are asked for, since its size depends on what was added before. Ogg links go through
 * libvorbisenc one by one, each with its own encoder state. The sine makers feed samples to the
 * writers, while the DFT and Goertzel probes work on decoded 16-bit values.
 */
#include "support/audio_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace test_support {
namespace {
void put_u16(Bytes& out, uint32_t v) {
	out.push_back(static_cast<uint8_t>(v));
	out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u24(Bytes& out, uint32_t v) {
	put_u16(out, v);
	out.push_back(static_cast<uint8_t>(v >> 16));
}

void put_u32(Bytes& out, uint32_t v) {
	put_u16(out, v);
	put_u16(out, v >> 16);
}

// Always four bytes: a short tag is filled up with spaces and a longer one is cut.
void put_tag(Bytes& out, const std::string& tag) {
	for (size_t i = 0; i < 4; ++i) {
		out.push_back(static_cast<uint8_t>(i < tag.size() ? tag[i] : ' '));
	}
}

void append(Bytes& out, const Bytes& more) {
	out.insert(out.end(), more.begin(), more.end());
}

void append_page(Bytes& out, const ogg_page& page) {
	out.insert(out.end(), page.header, page.header + page.header_len);
	out.insert(out.end(), page.body, page.body + page.body_len);
}

// Appends one complete logical stream: header pages, then audio pages up to the end mark. A
// trailing partial frame is dropped, so 5 stereo samples encode as 2 frames.
void encode_link(Bytes& out, const Ogg_link& link, int serial) {
	vorbis_info info;
	vorbis_info_init(&info);
	if (vorbis_encode_init_vbr(&info, link.channels, link.rate, 0.4f) != 0) {
		// Only the info has been set up so far, so it alone is cleared before the throw.
		vorbis_info_clear(&info);
		throw std::runtime_error("libvorbisenc refused the link's format");
	}
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, serial);

	ogg_packet header;
	ogg_packet header_comment;
	ogg_packet header_code;
	vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &header_comment);
	ogg_stream_packetin(&stream, &header_code);
	ogg_page page;
	// Flushing, unlike pageout, forces out a part-filled page. Vorbis needs this here because
	// audio data must begin on a fresh page after the headers.
	while (ogg_stream_flush(&stream, &page) != 0) {
		append_page(out, page);
	}

	const size_t frames = link.samples.size() / static_cast<size_t>(link.channels);
	size_t done = 0;
	bool eos = false;
	while (!eos) {
		// 2500 frames go in as 1024, 1024 and 452; the next pass finds 0 left and takes the
		// end-of-stream branch. An empty link takes it at once.
		const size_t n = std::min<size_t>(1024, frames - done);
		if (n == 0) {
			vorbis_analysis_wrote(&dsp, 0);
		} else {
			float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
			for (size_t i = 0; i < n; ++i) {
				for (int c = 0; c < link.channels; ++c) {
					// The encoder wants one array per channel, so the interleaved input is split:
					// frame 3 of channel 1 in stereo is sample 3 * 2 + 1 = 7.
					buffers[c][i] = link.samples[(done + i) * static_cast<size_t>(link.channels) + static_cast<size_t>(c)];
				}
			}
			vorbis_analysis_wrote(&dsp, static_cast<int>(n));
			done += n;
		}
		// One write may complete no block or several, so each level is drained before more input:
		// blocks, then their packets, then the pages these fill.
		while (vorbis_analysis_blockout(&dsp, &block) == 1) {
			vorbis_analysis(&block, nullptr);
			vorbis_bitrate_addblock(&block);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
				ogg_stream_packetin(&stream, &packet);
				while (ogg_stream_pageout(&stream, &page) != 0) {
					append_page(out, page);
					if (ogg_page_eos(&page) != 0) {
						eos = true;
					}
				}
			}
		}
		// Once the end has been signalled, whatever still waits in the stream is flushed, and the
		// loop ends even if no page with the end mark was seen above.
		if (n == 0) {
			while (ogg_stream_flush(&stream, &page) != 0) {
				append_page(out, page);
			}
			eos = true;
		}
	}
	// Torn down in reverse order of set-up; the info goes last because the analysis state refers
	// to it.
	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	vorbis_info_clear(&info);
}
}  // namespace

Voc_writer::Voc_writer() {
	const char magic[] = "Creative Voice File";
	// Exactly the 19 letters, without the string's closing zero; with the 0x1a byte and three
	// 16-bit words they make up the 26 bytes announced below.
	out.assign(magic, magic + 19);
	out.push_back(0x1a);
	put_u16(out, 26);      // header size
	put_u16(out, 0x010a);  // version 1.10
	// The header's check word, derived from the version: the complement 0xfef5 plus 0x1234, cut to
	// 16 bits, is 0x1129. It must change along with the version.
	put_u16(out, static_cast<uint16_t>(~0x010a + 0x1234));
}

Voc_writer& Voc_writer::sound(uint8_t time_constant, uint8_t codec, const Bytes& data) {
	Bytes body{time_constant, codec};
	append(body, data);
	return block(1, body);
}

Voc_writer& Voc_writer::continuation(const Bytes& data) {
	return block(2, data);
}

Voc_writer& Voc_writer::silence(uint32_t length, uint8_t time_constant) {
	Bytes body;
	// Storing one less lets 16 bits cover 1 to 65536 samples; a length of 0 would wrap to 0xffff
	// and stand for 65536.
	put_u16(body, length - 1);
	body.push_back(time_constant);
	return block(3, body);
}

// The size is a 24-bit field. A given size_field replaces only the number written, not the data,
// so a block can claim more or less than it holds.
Voc_writer& Voc_writer::block(uint8_t type, const Bytes& data, std::optional<uint32_t> size_field) {
	out.push_back(type);
	put_u24(out, size_field.value_or(static_cast<uint32_t>(data.size())));
	append(out, data);
	return *this;
}

Voc_writer& Voc_writer::terminator() {
	// A lone type byte: the terminator has no size field, so it cannot go through block().
	out.push_back(0);
	return *this;
}

Voc_writer& Voc_writer::raw(const Bytes& data) {
	append(out, data);
	return *this;
}

uint8_t voc_time_constant(uint32_t rate) {
	// The division drops its remainder: 11025 gives 256 - 90 = 166, and 22050 gives 256 - 45 =
	// 211. The rate must not be 0, and one well below 3900 would wrap around the byte.
	return static_cast<uint8_t>(256 - 1000000 / rate);
}

Wav_writer& Wav_writer::fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra) {
	Bytes body;
	put_u16(body, tag);
	put_u16(body, channels);
	put_u32(body, rate);
	// Bytes per frame, with each sample rounded up to whole bytes: 16-bit stereo gives 2 * 2 = 4,
	// and 12-bit mono gives 2.
	const uint32_t block_align = channels * ((bits + 7u) / 8u);
	put_u32(body, rate * block_align);
	put_u16(body, block_align);
	put_u16(body, bits);
	append(body, extra);
	return chunk("fmt ", body);
}

Wav_writer& Wav_writer::data(const Bytes& samples) {
	return chunk("data", samples);
}

Wav_writer& Wav_writer::chunk(const std::string& id, const Bytes& body, std::optional<uint32_t> size_field, bool pad) {
	put_tag(chunks, id);
	put_u32(chunks, size_field.value_or(static_cast<uint32_t>(body.size())));
	append(chunks, body);
	// The pad follows the body's real length, even when size_field says otherwise, and is not
	// counted in the chunk's own size.
	if (pad && (body.size() & 1) != 0) {
		chunks.push_back(0);
	}
	return *this;
}

Bytes Wav_writer::bytes() const {
	Bytes out;
	put_tag(out, "RIFF");
	// Counts everything behind this field: 4 for "WAVE", the chunks with their pads, and the tail.
	// A plain file with 4 sample bytes gives 4 + 24 + 12 = 40, for 48 bytes in all.
	put_u32(out, riff_size_field.value_or(static_cast<uint32_t>(4 + chunks.size() + tail.size())));
	put_tag(out, "WAVE");
	append(out, chunks);
	append(out, tail);
	return out;
}

Bytes wav_file(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples) {
	return Wav_writer().fmt(1, channels, rate, bits).data(samples).bytes();
}

Bytes ogg_file(const std::vector<Ogg_link>& links) {
	Bytes out;
	int serial = 0x4c4e5446;
	for (const Ogg_link& link : links) {
		// Each link needs a serial number of its own, as this is how an Ogg reader tells chained
		// streams apart.
		encode_link(out, link, serial++);
	}
	return out;
}

std::vector<float> sine_wave(double frequency, int rate, int frames, int channels, double amplitude) {
	std::vector<float> out;
	out.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
	for (int i = 0; i < frames; ++i) {
		const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
		for (int c = 0; c < channels; ++c) {
			out.push_back(static_cast<float>(v));
		}
	}
	return out;
}

Bytes sine_u8(double frequency, int rate, int frames, double amplitude) {
	Bytes out;
	for (float v : sine_wave(frequency, rate, frames, 1, amplitude)) {
		// Silence lies at 128. Amplitudes up to 1 stay within 1 to 255; a peak of 0.5 becomes 192.
		out.push_back(static_cast<uint8_t>(std::lround(128 + 127 * v)));
	}
	return out;
}

Bytes sine_s16(double frequency, int rate, int frames, int channels, double amplitude) {
	std::vector<int16_t> values;
	for (float v : sine_wave(frequency, rate, frames, channels, amplitude)) {
		// Scaling by 32767 keeps both peaks of a full-scale wave within 16 bits.
		values.push_back(static_cast<int16_t>(std::lround(32767 * v)));
	}
	return s16_bytes(values);
}

Bytes s16_bytes(const std::vector<int16_t>& values) {
	Bytes out;
	for (int16_t v : values) {
		put_u16(out, static_cast<uint16_t>(v));
	}
	return out;
}

std::vector<int16_t> channel_of(const std::vector<int16_t>& interleaved, int stride, int offset) {
	std::vector<int16_t> out;
	// The stride must be positive, or the loop would not advance. Stride 2 with offset 1 picks
	// values 1, 3, 5 and so on.
	for (size_t i = static_cast<size_t>(offset); i < interleaved.size(); i += static_cast<size_t>(stride)) {
		out.push_back(interleaved[i]);
	}
	return out;
}

// Sums every bin directly, so the time grows with the square of the sample count; keep inputs
// short. Empty input or a range without bins gives 0, but silence gives the lowest bin in range,
// since its power of 0 still beats the starting -1.
double dft_peak_hz(const std::vector<int16_t>& samples, int rate, double min_hz, double max_hz) {
	const size_t n = samples.size();
	if (n == 0) {
		return 0;
	}
	double mean = 0;
	for (int16_t v : samples) {
		mean += v;
	}
	mean /= static_cast<double>(n);
	// Zero or less means no upper limit, so the search reaches up to half the rate.
	if (max_hz <= 0) {
		max_hz = rate / 2.0;
	}
	double best_hz = 0;
	double best = -1;
	for (size_t bin = 1; bin < n / 2; ++bin) {
		const double hz = static_cast<double>(bin) * rate / static_cast<double>(n);
		if (hz < min_hz || hz > max_hz) {
			continue;
		}
		double re = 0;
		double im = 0;
		for (size_t i = 0; i < n; ++i) {
			const double angle = 2 * std::numbers::pi * static_cast<double>(bin) * static_cast<double>(i) /
			                     static_cast<double>(n);
			re += (samples[i] - mean) * std::cos(angle);
			im -= (samples[i] - mean) * std::sin(angle);
		}
		const double power = re * re + im * im;
		if (power > best) {
			best = power;
			best_hz = hz;
		}
	}
	return best_hz;
}

// Needs one pass and two state values, and the frequency need not fall on a DFT bin. A sine at
// that frequency gives about half its peak: 8192 for a peak of 16384. The mean is not removed
// here.
double tone_level(const std::vector<int16_t>& samples, int rate, double frequency) {
	const double w = 2 * std::numbers::pi * frequency / rate;
	const double coeff = 2 * std::cos(w);
	double s1 = 0;
	double s2 = 0;
	for (int16_t v : samples) {
		const double s = v + coeff * s1 - s2;
		s2 = s1;
		s1 = s;
	}
	const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
	// Rounding can leave a tiny negative power, which the square root must not see.
	return samples.empty() ? 0 : std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}
}  // namespace test_support
