#ifndef LNTF_TESTS_SUPPORT_AUDIO_FIXTURES_H
#define LNTF_TESTS_SUPPORT_AUDIO_FIXTURES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sound files written byte by byte (VOC, RIFF WAVE) or through libvorbisenc
// (Ogg Vorbis), signals to put in them, and a small spectrum probe to check
// what comes out of the mixer.
namespace test_support {
using Bytes = std::vector<uint8_t>;

// A Creative Voice File: the 26-byte header, then blocks in the order added.
class Voc_writer {
public:
	Voc_writer();
	// Type 1: time constant, codec, then the sound bytes.
	Voc_writer& sound(uint8_t time_constant, uint8_t codec, const Bytes& data);
	// Type 2: more sound in the codec of the last type-1 block.
	Voc_writer& continuation(const Bytes& data);
	// Type 3: `length` silent samples (stored as length - 1) at a time constant.
	Voc_writer& silence(uint32_t length, uint8_t time_constant);
	// Any block, with its size field as given or the data's true size.
	Voc_writer& block(uint8_t type, const Bytes& data, std::optional<uint32_t> size_field = std::nullopt);
	Voc_writer& terminator();
	// Bytes added as they stand, for cut-off or damaged files.
	Voc_writer& raw(const Bytes& data);
	const Bytes& bytes() const { return out; }

private:
	Bytes out;
};

// The time constant of a VOC rate: 256 - 1000000 / rate.
uint8_t voc_time_constant(uint32_t rate);

// A RIFF WAVE file of chunks in the order added; odd chunks get their pad
// byte. The RIFF size is the true one unless overridden.
class Wav_writer {
public:
	Wav_writer& fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra = {});
	Wav_writer& data(const Bytes& samples);
	Wav_writer& chunk(const std::string& id, const Bytes& body, std::optional<uint32_t> size_field = std::nullopt,
	                  bool pad = true);
	Wav_writer& riff_size(uint32_t size) {
		riff_size_field = size;
		return *this;
	}
	Wav_writer& trailing(const Bytes& extra) {
		tail = extra;
		return *this;
	}
	Bytes bytes() const;

private:
	Bytes chunks;
	Bytes tail;
	std::optional<uint32_t> riff_size_field;
};

// A plain PCM WAV: header chunks "fmt " then "data".
Bytes wav_file(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples);

// One link of an Ogg Vorbis stream: interleaved samples in -1..1.
struct Ogg_link {
	int rate;
	int channels;
	std::vector<float> samples;
};
// The links encoded one after another (a chained stream when more than one).
Bytes ogg_file(const std::vector<Ogg_link>& links);

// Interleaved sine samples, the same on every channel.
std::vector<float> sine_wave(double frequency, int rate, int frames, int channels, double amplitude = 0.5);
// The same as 8-bit unsigned bytes (mono), and as 16-bit signed little-endian bytes.
Bytes sine_u8(double frequency, int rate, int frames, double amplitude = 0.5);
Bytes sine_s16(double frequency, int rate, int frames, int channels, double amplitude = 0.5);
Bytes s16_bytes(const std::vector<int16_t>& values);

// Every `stride`-th value from `offset` on: one channel of interleaved output.
std::vector<int16_t> channel_of(const std::vector<int16_t>& interleaved, int stride, int offset);
// The frequency of the strongest DFT bin of the samples (the mean removed),
// between min_hz and max_hz; the resolution is rate / sample count.
double dft_peak_hz(const std::vector<int16_t>& samples, int rate, double min_hz = 1.0, double max_hz = 0.0);
// The magnitude of one frequency in the samples (Goertzel), per sample.
double tone_level(const std::vector<int16_t>& samples, int rate, double frequency);
}  // namespace test_support

#endif
