/*
 * Builds FLI and FLC animations in memory. Encoders turn palettes and pictures into chunks, frame
 * wraps chunks in a record, and bytes puts the header in front of the records collected so far.
 * Sizes that depend on later content are written as 0 and patched once it is in place. Delta
 * encoders describe a picture only against the one before it, so their frames must follow in the
 * order of the pictures. The functions at the end assemble whole animations and make repeatable
 * test input from a seed.
 */
#include "support/flic_writer.h"

#include <algorithm>
#include <stdexcept>

namespace test_support {
namespace {
// Takes -128 to 127 and stores it in two's complement, so -5 becomes 0xFB.
void put_i8(Bytes& out, int v) { out.push_back(static_cast<uint8_t>(static_cast<int8_t>(v))); }

// The next run of one byte from x, at most limit long.
int run_length(const uint8_t* p, int x, int w, int limit) {
	// The byte at x counts as the first of its run, so x must lie inside the line. From x = 0, the
	// bytes 5 5 5 7 give 3.
	int n = 1;
	while (x + n < w && n < limit && p[x + n] == p[x]) {
		++n;
	}
	return n;
}
} // namespace

Flic_writer::Flic_writer(uint16_t magic, int width, int height, int speed)
    : magic_(magic), width_(width), height_(height), speed_(speed) {}

Flic_writer& Flic_writer::with_prefix(const std::array<uint8_t, 8>& bytes) {
	has_prefix_ = true;
	prefix_ = bytes;
	return *this;
}

Flic_writer& Flic_writer::frame(const std::vector<Bytes>& chunks) {
	Bytes record;
	put_u32_le(record, 0);
	put_u16_le(record, 0xF1FA);
	put_u16_le(record, static_cast<uint32_t>(chunks.size()));
	record.insert(record.end(), 8, 0);
	for (const Bytes& c : chunks) {
		record.insert(record.end(), c.begin(), c.end());
	}
	// The size counts the record's own 16 bytes too, so a frame without chunks states 16.
	poke_u32_le(record, 0, static_cast<uint32_t>(record.size()));
	frames_.push_back(std::move(record));
	return *this;
}

// A negative count brings back the default of counting the records.
Flic_writer& Flic_writer::stated_frames(int count) {
	stated_frames_ = count;
	return *this;
}

Bytes Flic_writer::bytes() const {
	Bytes out;
	if (has_prefix_) {
		out.insert(out.end(), prefix_.begin(), prefix_.end());
	}
	// The header starts at 8 with a prefix and at 0 without one. The padding and the stated size
	// are both measured from here, so the prefix is not counted in them.
	const size_t header = out.size();
	put_u32_le(out, 0);
	put_u16_le(out, magic_);
	put_u16_le(out, static_cast<uint32_t>(stated_frames_ >= 0 ? stated_frames_ : static_cast<int>(frames_.size())));
	put_u16_le(out, static_cast<uint32_t>(width_));
	put_u16_le(out, static_cast<uint32_t>(height_));
	put_u16_le(out, 8);
	put_u16_le(out, 3);
	put_u32_le(out, static_cast<uint32_t>(speed_));
	// The fields above fill 20 bytes; the other 108 are zero.
	out.resize(header + 128, 0);
	for (const Bytes& f : frames_) {
		out.insert(out.end(), f.begin(), f.end());
	}
	poke_u32_le(out, header, static_cast<uint32_t>(out.size() - header));
	return out;
}

Bytes Flic_writer::chunk(int type, const Bytes& data) {
	Bytes out;
	// The 6 covers the chunk's own size and type fields, so a chunk without data states 6.
	put_u32_le(out, static_cast<uint32_t>(data.size() + 6));
	put_u16_le(out, static_cast<uint32_t>(type));
	out.insert(out.end(), data.begin(), data.end());
	return out;
}

Bytes Flic_writer::colour_packets(int type, const std::vector<Flic_colour_packet>& packets) {
	Bytes data;
	put_u16_le(data, static_cast<uint32_t>(packets.size()));
	for (const Flic_colour_packet& p : packets) {
		data.push_back(static_cast<uint8_t>(p.skip));
		// The count is a single byte, so a full 256 colours are written as 0.
		data.push_back(static_cast<uint8_t>(p.colours.size() == 256 ? 0 : p.colours.size()));
		for (const auto& rgb : p.colours) {
			// For type 4 the top two bits of a level are repeated at the bottom, so 63 becomes 252
			// + 3 = 255 and 0 stays 0. Other types get the level unchanged.
			for (uint8_t c : rgb) {
				// Full 8-bit levels from the 6-bit ones for type 4.
				data.push_back(type == 4 ? static_cast<uint8_t>(c * 4 + (c >> 4)) : c);
			}
		}
	}
	return chunk(type, data);
}

namespace {
Flic_colour_packet whole_palette(const Flic_palette& palette) {
	Flic_colour_packet p;
	for (int i = 0; i < 256; ++i) {
		p.colours.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
	}
	return p;
}
} // namespace

Bytes Flic_writer::colour_256(const Flic_palette& palette) { return colour_packets(4, {whole_palette(palette)}); }

Bytes Flic_writer::colour_64(const Flic_palette& palette) { return colour_packets(11, {whole_palette(palette)}); }

Bytes Flic_writer::black() { return chunk(13, {}); }

Bytes Flic_writer::stamp() {
	Bytes data;
	put_u16_le(data, 1);
	put_u16_le(data, 1);
	put_u16_le(data, 1);
	// An inner chunk of 7 bytes: 4 of size, 2 of type and one pixel. Type 16 is the plain pixel
	// chunk that copy also writes.
	put_u32_le(data, 7);
	put_u16_le(data, 16);
	data.push_back(42);
	return chunk(18, data);
}

Bytes Flic_writer::copy(const Flic_picture& picture) const { return chunk(16, picture); }

Bytes Flic_writer::byte_run(const Flic_picture& picture) const {
	Bytes data;
	for (int y = 0; y < height_; ++y) {
		const uint8_t* p = picture.data() + static_cast<size_t>(y) * width_;
		Bytes line;
		int packets = 0;
		int x = 0;
		while (x < width_) {
			const int run = run_length(p, x, width_, 127);
			if (run >= 3) {
				put_i8(line, run);
				line.push_back(p[x]);
				x += run;
			} else {
				int n = 0;
				// Plain pixels are gathered until a run of three begins, since the outer loop
				// codes that as a repeat. Looking three pixels ahead is enough to tell.
				while (x + n < width_ && n < 128 && run_length(p, x + n, width_, 3) < 3) {
					++n;
				}
				n = std::max(n, 1);
				put_i8(line, -n);
				line.insert(line.end(), p + x, p + x + n);
				x += n;
			}
			++packets;
		}
		// The count goes into one byte; throwing keeps a larger one from wrapping and putting the
		// rest of the chunk out of step.
		if (packets > 255) {
			throw std::runtime_error("flic writer: a line needs more than 255 packets");
		}
		data.push_back(static_cast<uint8_t>(packets));
		data.insert(data.end(), line.begin(), line.end());
	}
	return chunk(15, data);
}

Bytes Flic_writer::byte_delta(const Flic_picture& before, const Flic_picture& after) const {
	const auto changed = [&](int x, int y) {
		const size_t i = static_cast<size_t>(y) * width_ + x;
		return before[i] != after[i];
	};
	int first = -1;
	int last = -1;
	for (int y = 0; y < height_; ++y) {
		for (int x = 0; x < width_; ++x) {
			if (changed(x, y)) {
				first = first < 0 ? y : first;
				last = y;
				break;
			}
		}
	}
	Bytes data;
	put_u16_le(data, static_cast<uint32_t>(std::max(first, 0)));
	put_u16_le(data, static_cast<uint32_t>(first < 0 ? 0 : last - first + 1));
	for (int y = first; first >= 0 && y <= last; ++y) {
		const uint8_t* p = after.data() + static_cast<size_t>(y) * width_;
		Bytes line;
		int packets = 0;
		int x = 0;
		for (;;) {
			int next = x;
			while (next < width_ && !changed(next, y)) {
				++next;
			}
			// Unchanged pixels at the end of a line need no packet.
			if (next >= width_) {
				break;
			}
			int skip = next - x;
			// A skip byte reaches 255, so wider gaps go through packets that copy nothing: 300
			// becomes 255 with count 0, then a skip of 45.
			while (skip > 255) {
				line.push_back(255);
				put_i8(line, 0);
				++packets;
				skip -= 255;
			}
			line.push_back(static_cast<uint8_t>(skip));
			x = next;
			// Looks at the new picture alone, so a run may pass over unchanged pixels, which it
			// rewrites with the value they already have. The count is stored negated, hence 128
			// where the copy below stops at 127.
			const int run = run_length(p, x, width_, 128);
			if (run >= 4) {
				put_i8(line, -run);
				line.push_back(p[x]);
				x += run;
			} else {
				int n = 0;
				// Copying stops at two unchanged pixels in a row, or at one that ends the line. A
				// lone unchanged pixel between changed ones is copied along, as a new packet would
				// cost two bytes.
				while (x + n < width_ && n < 127 &&
				       !(!changed(x + n, y) && (x + n + 1 >= width_ || !changed(x + n + 1, y)))) {
					++n;
				}
				put_i8(line, n);
				line.insert(line.end(), p + x, p + x + n);
				x += n;
			}
			++packets;
		}
		if (packets > 255) {
			throw std::runtime_error("flic writer: a line needs more than 255 packets");
		}
		data.push_back(static_cast<uint8_t>(packets));
		data.insert(data.end(), line.begin(), line.end());
	}
	return chunk(12, data);
}

Bytes Flic_writer::word_delta(const Flic_picture& before, const Flic_picture& after) const {
	const int pairs = width_ / 2;
	const bool odd = (width_ & 1) != 0;
	const auto pair_changed = [&](int k, int y) {
		const size_t i = static_cast<size_t>(y) * width_ + 2 * k;
		return before[i] != after[i] || before[i + 1] != after[i + 1];
	};
	Bytes body;
	int lines = 0;
	int pending_skip = 0;
	for (int y = 0; y < height_; ++y) {
		const uint8_t* p = after.data() + static_cast<size_t>(y) * width_;
		const size_t last_at = static_cast<size_t>(y) * width_ + width_ - 1;
		const bool last_changed = odd && before[last_at] != after[last_at];
		bool any = last_changed;
		for (int k = 0; k < pairs && !any; ++k) {
			any = pair_changed(k, y);
		}
		if (!any) {
			// Equal lines are only counted here and written ahead of the next line that differs,
			// so those at the bottom of the picture leave nothing in the chunk.
			++pending_skip;
			continue;
		}
		while (pending_skip > 0) {
			// Words from -1 to -16384 have both top bits set (0xFFFF to 0xC000), which tells a
			// line skip from the last-pixel word, where only the top one is set. A larger skip
			// would lose that mark.
			const int skip = std::min(pending_skip, 16384);
			put_u16_le(body, static_cast<uint16_t>(-skip));
			pending_skip -= skip;
		}
		if (last_changed) {
			put_u16_le(body, 0x8000u | after[last_at]);
		}
		Bytes line;
		int packets = 0;
		int k = 0;
		for (;;) {
			int next = k;
			while (next < pairs && !pair_changed(next, y)) {
				++next;
			}
			if (next >= pairs) {
				break;
			}
			// Skips count pixels while k counts pairs. The limit is 254, the largest even number
			// in a byte: 300 becomes 254 with count 0, then 46.
			int skip = 2 * (next - k);
			while (skip > 254) {
				line.push_back(254);
				put_i8(line, 0);
				++packets;
				skip -= 254;
			}
			line.push_back(static_cast<uint8_t>(skip));
			k = next;
			int run = 1;
			while (k + run < pairs && run < 128 && p[2 * (k + run)] == p[2 * k] && p[2 * (k + run) + 1] == p[2 * k + 1]) {
				++run;
			}
			if (run >= 3) {
				put_i8(line, -run);
				line.push_back(p[2 * k]);
				line.push_back(p[2 * k + 1]);
				k += run;
			} else {
				int n = 0;
				while (k + n < pairs && n < 127 && !(!pair_changed(k + n, y) && (k + n + 1 >= pairs || !pair_changed(k + n + 1, y)))) {
					++n;
				}
				put_i8(line, n);
				line.insert(line.end(), p + 2 * k, p + 2 * (k + n));
				k += n;
			}
			++packets;
		}
		// Follows any skip and last-pixel words of the line. It is 0 when only the odd last pixel
		// changed.
		put_u16_le(body, static_cast<uint32_t>(packets));
		body.insert(body.end(), line.begin(), line.end());
		++lines;
	}
	Bytes data;
	// Counts coded lines only, not skipped ones. The number is known only after the loop, which is
	// why the lines were gathered in a separate body.
	put_u16_le(data, static_cast<uint32_t>(lines));
	data.insert(data.end(), body.begin(), body.end());
	return chunk(7, data);
}

Bytes flc_of_pictures(const std::vector<Flic_picture>& pictures, const Flic_palette& palette, int width, int height,
                      int speed, int colour_every) {
	Flic_writer w(Flic_writer::flc, width, height, speed);
	for (size_t i = 0; i < pictures.size(); ++i) {
		std::vector<Bytes> chunks;
		// With colour_every at 3, frames 0, 3 and 6 carry the palette. Testing for above 0 first
		// also keeps the remainder from dividing by zero.
		if (i == 0 || (colour_every > 0 && i % static_cast<size_t>(colour_every) == 0)) {
			chunks.push_back(Flic_writer::colour_256(palette));
		}
		chunks.push_back(i == 0 ? w.byte_run(pictures[0]) : w.word_delta(pictures[i - 1], pictures[i]));
		w.frame(chunks);
	}
	return w.bytes();
}

Bytes fli_of_pictures(const std::vector<Flic_picture>& pictures, const Flic_palette& palette, int width, int height,
                      int speed) {
	Flic_writer w(Flic_writer::fli, width, height, speed);
	for (size_t i = 0; i < pictures.size(); ++i) {
		if (i == 0) {
			w.frame({Flic_writer::colour_64(palette), w.byte_run(pictures[0])});
		} else {
			w.frame({w.byte_delta(pictures[i - 1], pictures[i])});
		}
	}
	return w.bytes();
}

Flic_picture flic_test_picture(int width, int height, int seed) {
	Flic_picture p(static_cast<size_t>(width) * height);
	// A still background of stripes with a box that moves and changes
	// colour from picture to picture, and a line of noise.
	const int box_x = (seed * 7) % std::max(1, width - 8);
	// A height of 6 or less would make the divisor zero or negative; it becomes 1, and the box
	// stays at the top.
	const int box_y = (seed * 5) % std::max(1, height - 6);
	uint32_t noise = 2463534242u + static_cast<uint32_t>(seed) * 747796405u;
	for (int y = 0; y < height; ++y) {
		for (int x = 0; x < width; ++x) {
			uint8_t c = static_cast<uint8_t>(((x / 4) + (y / 3)) % 16 + 16);
			if (x >= box_x && x < box_x + std::min(40, width / 3) && y >= box_y && y < box_y + std::min(30, height / 3)) {
				c = static_cast<uint8_t>(100 + seed % 50);
			}
			// Comes after the box, so the noise line runs across it. The noise state carries on
			// from pixel to pixel and starts from the seed, so the same arguments give the same
			// picture.
			if (y == (seed * 3) % height) {
				noise ^= noise << 13;
				noise ^= noise >> 17;
				noise ^= noise << 5;
				c = static_cast<uint8_t>(noise);
			}
			p[static_cast<size_t>(y) * width + x] = c;
		}
	}
	return p;
}

Flic_palette flic_test_palette(int seed) {
	Flic_palette pal{};
	for (int i = 0; i < 256; ++i) {
		// The remainder keeps each component in the 6-bit range, 0 to 63.
		pal[3 * i] = static_cast<uint8_t>((i + seed) % 64);
		pal[3 * i + 1] = static_cast<uint8_t>((i * 3 + seed) % 64);
		pal[3 * i + 2] = static_cast<uint8_t>((255 - i + seed * 5) % 64);
	}
	return pal;
}

} // namespace test_support
