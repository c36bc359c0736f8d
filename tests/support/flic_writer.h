#ifndef LNTF_TESTS_SUPPORT_FLIC_WRITER_H
#define LNTF_TESTS_SUPPORT_FLIC_WRITER_H

#include "support/archive_fixtures.h"

#include <array>
#include <cstdint>
#include <vector>

// FLI and FLC animations written byte by byte as the Autodesk Animator
// format describes them: the 128-byte header (size, magic, frame count,
// width, height, depth 8, flags, speed), optionally 8 bytes before it, and
// frame records (size, 0xF1FA, chunk count, 8 reserved bytes) of chunks
// (size, type, data). The chunk encoders know nothing of the player.
namespace test_support {

// 256 colours of 6-bit components, red, green, blue.
using Flic_palette = std::array<uint8_t, 768>;
// One picture: width x height colour indices, line by line.
using Flic_picture = std::vector<uint8_t>;

// One palette packet: colours to skip, then these colours (at most 256).
struct Flic_colour_packet {
	int skip = 0;
	std::vector<std::array<uint8_t, 3>> colours;
};

class Flic_writer {
public:
	static constexpr uint16_t fli = 0xAF11;
	static constexpr uint16_t flc = 0xAF12;

	Flic_writer(uint16_t magic, int width, int height, int speed);

	// 8 bytes written before the header.
	Flic_writer& with_prefix(const std::array<uint8_t, 8>& bytes);
	// A frame record of these chunks (each made by one of the encoders).
	Flic_writer& frame(const std::vector<Bytes>& chunks);
	// The frame count the header states; by default the records written.
	Flic_writer& stated_frames(int count);
	Bytes bytes() const;

	int width() const { return width_; }
	int height() const { return height_; }

	// A chunk of any type around its data.
	static Bytes chunk(int type, const Bytes& data);
	// Type 4 (8-bit components: each 6-bit one times 4) and type 11 (6-bit).
	static Bytes colour_256(const Flic_palette& palette);
	static Bytes colour_64(const Flic_palette& palette);
	static Bytes colour_packets(int type, const std::vector<Flic_colour_packet>& packets);
	// Type 13.
	static Bytes black();
	// Type 15: every line run-length coded.
	Bytes byte_run(const Flic_picture& picture) const;
	// Type 16: the pixels as they are.
	Bytes copy(const Flic_picture& picture) const;
	// Type 12: the lines from the first to the last that differ from before.
	Bytes byte_delta(const Flic_picture& before, const Flic_picture& after) const;
	// Type 7: word packets on the lines that differ, skips over the others;
	// an odd width's last pixel through its own word.
	Bytes word_delta(const Flic_picture& before, const Flic_picture& after) const;
	// Type 18, a postage stamp of 1 x 1.
	static Bytes stamp();

private:
	uint16_t magic_;
	int width_;
	int height_;
	int speed_;
	bool has_prefix_ = false;
	std::array<uint8_t, 8> prefix_{};
	std::vector<Bytes> frames_;
	int stated_frames_ = -1;
};

// An FLC of the pictures in order: a colour chunk and a run-length first
// frame, then word deltas (a colour chunk again every colour_every frames
// when that is above 0).
Bytes flc_of_pictures(const std::vector<Flic_picture>& pictures, const Flic_palette& palette, int width, int height,
                      int speed, int colour_every = 0);
// An FLI of the same: a 64-level colour chunk and a run-length first
// frame, then byte deltas.
Bytes fli_of_pictures(const std::vector<Flic_picture>& pictures, const Flic_palette& palette, int width, int height,
                      int speed);

// Test pictures whose pixels tell frames and places apart.
Flic_picture flic_test_picture(int width, int height, int seed);
Flic_palette flic_test_palette(int seed);

} // namespace test_support

#endif
