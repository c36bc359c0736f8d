#ifndef LNTF_TESTS_SUPPORT_ADLIB_TIMBRE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_ADLIB_TIMBRE_FIXTURES_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// AdLib timbre libraries for the FM driver, written byte by byte.
namespace test_support {
using Bytes = std::vector<uint8_t>;

// One two-operator timbre: the modulator's and the carrier's values of
// registers 0x20, 0x40, 0x60, 0x80 and 0xE0, and the feedback/connection byte.
struct Adlib_timbre {
	std::array<uint8_t, 5> modulator;
	std::array<uint8_t, 5> carrier;
	uint8_t feedback;
};

// A plain sine on the carrier at a frequency multiple register value: the
// modulator stays silent (no attack, full attenuation), the carrier attacks
// at once, holds, and is gone soon after its key-off.
Adlib_timbre sine_timbre(uint8_t multiple_reg);

// A global timbre library: a directory of 6-byte entries (patch, bank, offset
// of the timbre, 32-bit little-endian), the end mark FF FF and four zero
// bytes unless left out, then each timbre as a 16-bit length (14), a
// transposition byte (0) and its 11 bytes. An entry's offset field may be
// given instead of the true one, for damaged files.
struct Timbre_library_entry {
	uint8_t patch;
	uint8_t bank;
	Adlib_timbre timbre;
	std::optional<uint32_t> offset_field = std::nullopt;
};
Bytes global_timbre_library(const std::vector<Timbre_library_entry>& entries, bool end_mark = true);

// A file of timbre records: a count byte (the number of records unless
// given), then 48-byte records: modulator bytes 0-4, carrier bytes 5-9,
// feedback/connection 10, flags 11, 35 unused bytes, the program 47.
struct Timbre_record {
	Adlib_timbre timbre;
	uint8_t flags;
	uint8_t program;
};
Bytes timbre_record_file(const std::vector<Timbre_record>& records, std::optional<uint8_t> count_field = std::nullopt);
}  // namespace test_support

#endif
