#ifndef LNTF_TESTS_SUPPORT_GUS_PATCH_FIXTURES_H
#define LNTF_TESTS_SUPPORT_GUS_PATCH_FIXTURES_H

#include "support/archive_fixtures.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Gravis UltraSound patch files written byte by byte: the 239-byte header,
// then per sample its 96-byte header and its data, little-endian throughout.
namespace test_support {
// Sample mode bits as the patch file stores them.
namespace gus_mode {
inline constexpr uint8_t bits16 = 0x01, unsigned_data = 0x02, looping = 0x04, pingpong = 0x08, reverse = 0x10,
                         sustain = 0x20, envelope = 0x40;
}

struct Gus_sample {
	std::string wave_name = "wave";
	uint8_t fractions = 0;       // loop-start fraction low nibble, loop-end fraction high nibble
	uint32_t loop_start = 0;     // bytes
	uint32_t loop_end = 0;       // bytes
	uint16_t sample_rate = 44100;
	uint32_t low_freq = 0;       // thousandths of Hz
	uint32_t high_freq = 0;
	uint32_t root_freq = 440000;
	uint8_t panning = 7;         // 0 to 15
	std::array<uint8_t, 6> envelope_rates{63, 63, 63, 63, 63, 63};
	std::array<uint8_t, 6> envelope_offsets{250, 250, 250, 10, 10, 10};
	uint8_t tremolo_sweep = 0, tremolo_rate = 0, tremolo_depth = 0;
	uint8_t vibrato_sweep = 0, vibrato_rate = 0, vibrato_depth = 0;
	uint8_t modes = gus_mode::bits16;
	Bytes data;                                 // as stored in the file
	std::optional<uint32_t> data_length_field;  // written instead of data.size()
};

struct Gus_patch {
	std::string version = "GF1PATCH110";  // or "GF1PATCH100"
	std::string id = "ID#000002";
	uint8_t instruments = 1;
	uint8_t layers = 1;
	std::optional<uint8_t> sample_count_field;  // written instead of samples.size()
	std::vector<Gus_sample> samples;
};

Bytes gus_patch_file(const Gus_patch& patch);
// Offset of sample i's header in a patch file built from `patch`.
size_t gus_sample_offset(const Gus_patch& patch, size_t i);

// Sample data: 16-bit little-endian frames (unsigned: sign bit flipped), or
// the top byte of each frame (unsigned: plus 128).
Bytes pcm16(const std::vector<int16_t>& frames, bool unsigned_data = false);
Bytes pcm8(const std::vector<int16_t>& frames, bool unsigned_data = false);
// `frames` of a sine at `hz` recorded at `rate`, peak `amplitude` (0..1).
std::vector<int16_t> sine_frames(double hz, int rate, int frames, double amplitude = 0.9);
// A frame counter 0, step, 2 step, ... : each frame shows where it came from.
std::vector<int16_t> ramp_frames(int frames, int step = 1, int start = 0);
}  // namespace test_support

#endif
