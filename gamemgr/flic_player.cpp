/*
 * Decodes a FLI or FLC animation held in memory and shows it at a timed pace. The constructor
 * reads the header and finds the first frame record; play_frames then walks the records in order,
 * since a frame may only change parts of the picture the one before left in frame_buffer.
 * decode_frame hands each chunk of a record to the decoder for its type, which writes pixels or
 * palette colours. Frames inside the range asked for are copied to the paint target, and going
 * back means decoding again from the first record.
 */
#include "gamemgr/flic_player.h"

#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window.h"
#include "shapes/palette.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

namespace {
constexpr int chunk_colour_256 = 4;
constexpr int chunk_word_delta = 7;
constexpr int chunk_colour_64 = 11;
constexpr int chunk_byte_delta = 12;
constexpr int chunk_black = 13;
constexpr int chunk_byte_run = 15;
constexpr int chunk_copy = 16;
constexpr int chunk_stamp = 18;

// Cut to 32 bits, the clock wraps after about 49.7 days, so times are compared by the sign of
// their difference and not directly.
uint32_t now32() { return static_cast<uint32_t>(Ticks::now_ms()); }

// Writes of one line of the frame: everything left of 0 or from the width
// on is dropped.
struct Row {
	// Null stands for a line above or below the frame: its writes are dropped, while the decoder
	// still reads past its data.
	uint8_t* pixels;
	int64_t width;

	void copy(int64_t x, const uint8_t* src, int64_t n) const {
		if (pixels == nullptr) {
			return;
		}
		// The part left of the frame is cut from the source too: x = -3 with n = 10 skips 3 source
		// bytes and writes 7 pixels from x = 0.
		if (x < 0) {
			src -= x;
			n += x;
			x = 0;
		}
		n = std::min(n, width - x);
		// At or beyond the right edge n is 0 or negative, and the cast to size_t would turn a
		// negative one into a huge length.
		if (n > 0) {
			std::memcpy(pixels + x, src, static_cast<size_t>(n));
		}
	}
	void fill(int64_t x, uint8_t colour, int64_t n) const {
		if (pixels == nullptr) {
			return;
		}
		if (x < 0) {
			n += x;
			x = 0;
		}
		n = std::min(n, width - x);
		if (n > 0) {
			std::memset(pixels + x, colour, static_cast<size_t>(n));
		}
	}
	void put(int64_t x, uint8_t colour) const {
		if (pixels != nullptr && x >= 0 && x < width) {
			pixels[x] = colour;
		}
	}
};
} // namespace

// The animation's bytes up to a limit (the end of the data or of the frame
// record). A read that runs past the limit gives all bits set and sets the
// failure flag, after which the decoders stop.
struct Flic_player::Reader {
	const uint8_t* bytes;
	size_t pos;
	size_t limit;
	bool failed = false;

	bool has(size_t n) {
		// The position may start past the limit, so that is tested before the unsigned
		// subtraction, which would wrap. Once failed, a reader stays failed.
		if (failed || pos > limit || limit - pos < n) {
			failed = true;
			pos = limit;
			return false;
		}
		return true;
	}
	uint32_t u8() { return has(1) ? bytes[pos++] : 0xFFu; }
	uint32_t u16() {
		if (!has(2)) {
			return 0xFFFFu;
		}
		const uint32_t v = bytes[pos] | (bytes[pos + 1] << 8);
		pos += 2;
		return v;
	}
	uint32_t u32() {
		if (!has(4)) {
			return 0xFFFFFFFFu;
		}
		const uint32_t v = static_cast<uint32_t>(bytes[pos]) | (static_cast<uint32_t>(bytes[pos + 1]) << 8) |
		                   (static_cast<uint32_t>(bytes[pos + 2]) << 16) |
		                   (static_cast<uint32_t>(bytes[pos + 3]) << 24);
		pos += 4;
		return v;
	}
	// The next n bytes, or null (and failed) when fewer remain.
	const uint8_t* take(size_t n) {
		if (!has(n)) {
			return nullptr;
		}
		const uint8_t* at = bytes + pos;
		pos += n;
		return at;
	}
	// Up to n bytes; fewer (and failed) at the limit.
	size_t take_some(size_t n, const uint8_t*& at) {
		const size_t p = std::min(pos, limit);
		at = bytes + p;
		if (failed) {
			return 0;
		}
		const size_t available = limit - p;
		if (available >= n) {
			pos = p + n;
			return n;
		}
		failed = true;
		pos = limit;
		return available;
	}
};

Flic_player::Flic_player(std::vector<uint8_t> bytes)
    : data(std::move(bytes)), palette(std::make_unique<Screen_palette>()) {
	Reader in{data.data(), 0, data.size()};
	size_t header = 0;
	// A plain FLIC has its magic number at byte 4. When neither magic is there, the first 8 bytes
	// are kept as a prefix and the header is read after them.
	Reader probe{data.data(), 4, data.size()};
	const uint32_t at4 = probe.u16();
	if (at4 != fli_magic && at4 != flc_magic) {
		Reader head{data.data(), 0, data.size()};
		for (size_t i = 0; i < prefix.size(); ++i) {
			const uint32_t b = head.u8();
			prefix[i] = head.failed ? 0 : static_cast<uint8_t>(b);
		}
		header = 8;
	}
	in.pos = std::min(header, data.size());
	file_size = static_cast<int32_t>(in.u32());
	magic = static_cast<int32_t>(in.u16());
	frame_count = static_cast<int32_t>(in.u16());
	width = static_cast<int32_t>(in.u16());
	height = static_cast<int32_t>(in.u16());
	depth = static_cast<int32_t>(in.u16());
	flags = static_cast<int32_t>(in.u16());
	speed = static_cast<int32_t>(in.u16());
	// Data that ends inside the header fails here as well. Past this point width and height are 1
	// to 4096, which the buffer sizes and the decoders rely on.
	if (in.failed || (magic != fli_magic && magic != flc_magic) || width <= 0 || width > max_side || height <= 0 ||
	    height > max_side) {
		LNTF_THROW(orvan_exception, "Not a valid FLI file");
	}
	// The FLIC header takes 128 bytes, so the first frame record is at 128, or at 136 behind a
	// prefix.
	first_frame_offset = current_frame_offset = header + 128;
}

Flic_player::~Flic_player() = default;

std::unique_ptr<Flic_player> Flic_player::from_intro_data(const File_spec& spec, const File_spec& patch_spec,
                                                         int entry) {
	size_t size = 0;
	const std::unique_ptr<uint8_t[]> bytes =
	    Entry_buffer::from_file_and_patch(spec, patch_spec, static_cast<uint32_t>(entry)).copy_bytes(size);
	std::vector<uint8_t> owned;
	// Without bytes the vector stays empty, and the constructor then throws for it as for any
	// other bad header.
	if (bytes) {
		owned.assign(bytes.get(), bytes.get() + size);
	}
	return std::make_unique<Flic_player>(std::move(owned));
}

void Flic_player::get_info(Flic_info* info) const {
	if (info == nullptr) {
		return;
	}
	*info = Flic_info{frame_count, width, height, depth, speed};
}

uint32_t Flic_player::frame_period() const {
	const auto s = static_cast<uint32_t>(speed);
	return magic == fli_magic ? s * 10 : s;
}

void Flic_player::ensure_frame_buffer() {
	if (!frame_buffer) {
		frame_buffer = std::make_unique<Image_buffer8>(width, height);
		// Delta chunks leave untouched pixels as they are, so the picture they build on needs a
		// defined start.
		frame_buffer->fill8(0);
	}
}

Image_buffer8* Flic_player::target(Image_window* win) const {
	// A current paint buffer goes before the window's own. With neither, the result is null and
	// callers skip the copy.
	if (Image_buffer8* paint = current_paint_buffer()) {
		return paint;
	}
	return win != nullptr ? win->get_ibuf() : nullptr;
}

uint32_t Flic_player::play_frames(Image_window* win, int first, int last, uint32_t start_time, int brightness) {
	const int game_width = win != nullptr ? win->get_game_area_width() : width;
	const int game_height = win != nullptr ? win->get_game_area_height() : height;
	const int x = (game_width - width) / 2;
	const int y = (game_height - height) / 2;
	ensure_frame_buffer();
	const int n = frame_count;
	// With 10 frames, 0 to -1 gives start 0 and end 10, the whole animation; 0 to -2 stops before
	// frame 9; 3 to 3 becomes 3 to 4, a single frame. An end still negative after counting back,
	// as for last = -20, means all frames.
	const int start = first < 0 ? n + first : first;
	int end;
	if (last >= 0) {
		end = std::min(start == last ? start + 1 : last, n);
	} else {
		end = n + last + 1;
		if (end == start) {
			end = start + 1;
		}
		end = end < 0 ? n : std::min(end, n);
	}
	uint32_t due = start_time != 0 ? start_time : now32();
	// A frame cannot be decoded without those before it, so going back starts over and the loop
	// below decodes forward to the start.
	if (start < current_frame) {
		current_frame = 0;
		colour_chunks = 0;
		current_frame_offset = first_frame_offset;
	}
	line_buffer.assign(static_cast<size_t>(width), 0);
	// The new brightness is applied with the next decoded frame; the flag stays set if this call
	// returns early.
	if (brightness != palette->get_brightness()) {
		palette->set_brightness(brightness);
		palette_dirty = true;
	}
	if (end <= current_frame) {
		return start_time;
	}
	// The arguments are compared, not the resolved range: of 10 frames, -1 to -1 and 9 to -1 both
	// play frame 9, but only the second may present it.
	const bool single = first == last;
	const uint32_t period = frame_period();
	while (current_frame < end) {
		// Frames before the start are decoded too, and their palettes applied, because the later
		// ones build on them; they are neither shown nor waited for.
		decode_frame();
		if (palette_dirty) {
			palette->apply(false);
			palette_dirty = false;
		}
		if (current_frame >= start) {
			// Taken before the copy and the sleep, so a sleep that overruns does not make the
			// frame count as late.
			const uint32_t t0 = now32();
			if (Image_buffer8* dst = target(win)) {
				dst->copy_from(frame_buffer.get(), x, y);
			}
			const uint32_t now = now32();
			// The signed difference holds across the clock's wrap: due 5 and now 0xFFFFFFFB still
			// give 10 ms to wait.
			if (static_cast<int32_t>(due - now) > 0) {
				Ticks::sleep_ms(due - now);
			}
			// Ready on the due time itself is in time.
			const bool late = static_cast<int32_t>(t0 - due) > 0;
			// Counted from the due time and not from now, so delays do not add up: with a period
			// of 50, frames fall due at 1000, 1050 and 1100 even if the second was ready only at
			// 1070.
			due += period;
			if (win != nullptr) {
				win->fill_guard_band();
				if (!single && !late) {
					const Image_buffer8* ib = win->get_ibuf();
					win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
				}
			}
		}
		++current_frame;
	}
	return due;
}

void Flic_player::put_buffer(Image_window* win) {
	if (!frame_buffer) {
		return;
	}
	const int game_width = win != nullptr ? win->get_game_area_width() : width;
	const int game_height = win != nullptr ? win->get_game_area_height() : height;
	if (Image_buffer8* dst = target(win)) {
		dst->copy_from(frame_buffer.get(), (game_width - width) / 2, (game_height - height) / 2);
	}
}

void Flic_player::decode_frame() {
	const size_t offset = current_frame_offset;
	Reader head{data.data(), offset, data.size()};
	const uint32_t size = head.u32();
	head.u16();
	const uint32_t chunks = head.u16();
	// With less than a record's start left, the picture stays as it is and the offset moves to the
	// end, so later frames stop here too.
	if (head.failed) {
		current_frame_offset = data.size();
		return;
	}
	// Compared by subtraction, as offset + size could overflow. A record that claims more than the
	// data holds ends with the data.
	const size_t frame_end = size > data.size() - offset ? data.size() : offset + size;
	// Chunks begin after the 16-byte record header. A stated size below 16 puts the position past
	// the limit, so the first read fails and no chunk is decoded.
	Reader in{data.data(), offset + 16, frame_end};
	for (uint32_t c = 0; c < chunks && !in.failed; ++c) {
		const size_t chunk_start = in.pos;
		const uint32_t chunk_size = in.u32();
		const uint32_t type = in.u16();
		if (in.failed) {
			break;
		}
		// The next chunk is taken to start where the decoder stops reading; the stated chunk size
		// is used only to step over types without a decoder.
		switch (type) {
		case chunk_colour_256:
			decode_colours(in, false);
			break;
		case chunk_colour_64:
			decode_colours(in, true);
			break;
		case chunk_word_delta:
			decode_word_delta(in);
			break;
		case chunk_byte_delta:
			decode_byte_delta(in);
			break;
		case chunk_black:
			frame_buffer->fill8(0);
			break;
		case chunk_byte_run:
			decode_byte_run(in);
			break;
		case chunk_copy:
			decode_copy(in);
			break;
		default:
			if (type == chunk_stamp) {
				std::cerr << "FLIC ERROR: Postage Stamp Image not supported (chunk type FLI_PSTAMP == 18)"
				          << std::endl;
			} else {
				std::cerr << "FLIC ERROR: Invalid chunk type: " << type << std::endl;
			}
			// The stated size takes the reader past the chunk's data.
			in.pos = chunk_size > in.limit - chunk_start ? in.limit : chunk_start + chunk_size;
			break;
		}
	}
	// The next record is found from the stated size and not from where reading stopped, so a
	// broken chunk costs no more than the rest of its own frame.
	current_frame_offset = frame_end;
}

void Flic_player::decode_colours(Reader& in, bool six_bit) {
	uint8_t rgb[768] = {};
	const uint32_t packets = in.u16();
	uint32_t index = 0;
	for (uint32_t p = 0; p < packets; ++p) {
		index += in.u8();
		uint32_t count = in.u8();
		if (in.failed) {
			return;
		}
		// A count of 0 stands for 256, which a byte cannot hold. After a skip of 10 such a packet
		// still takes 768 bytes from the data, but only the 246 colours for entries 10 to 255 are
		// stored.
		if (count == 0) {
			count = 256;
		}
		const uint8_t* colours = in.take(3 * static_cast<size_t>(count));
		if (colours == nullptr) {
			return;
		}
		for (uint32_t k = 0; k < count && index < 256; ++k, ++index) {
			std::memcpy(rgb + 3 * index, colours + 3 * k, 3);
		}
		index = std::min<uint32_t>(index, 256);
	}
	if (!six_bit) {
		for (uint8_t& v : rgb) {
			// Brings 8-bit levels to the 6-bit scale of the other chunk type: 255 becomes 63.
			v = static_cast<uint8_t>(v >> 2);
		}
	}
	palette->set_from_bytes(rgb);
	// Chunks are numbered from 0 after each restart. If chunk 0 was also the last one marked, as
	// in a looped animation with a single colour chunk, its colours are already in and the palette
	// is not marked for applying again.
	if (colour_chunks != last_applied_colour_chunk) {
		palette_dirty = true;
		last_applied_colour_chunk = colour_chunks;
	}
	++colour_chunks;
}

void Flic_player::decode_word_delta(Reader& in) {
	uint8_t* pixels = frame_buffer->get_pixels();
	const int pitch = frame_buffer->get_line_width();
	const auto row_at = [&](int64_t y) {
		return Row{y >= 0 && y < height ? pixels + y * pitch : nullptr, width};
	};
	const uint32_t lines = in.u16();
	int64_t y = 0;
	for (uint32_t done = 0; done < lines && !in.failed;) {
		const uint32_t word = in.u16();
		if (in.failed) {
			return;
		}
		// A line skip, stored as a negative number: 0xFFFD is -3 and moves 3 lines down. This bit
		// is tested first because such words have the top bit set as well. Skips do not count
		// towards the number of lines.
		if ((word & 0x4000) != 0) {
			const auto skip = static_cast<int16_t>(word);
			y += skip < 0 ? -static_cast<int64_t>(skip) : skip;
			continue;
		}
		// Packets write pixels in pairs, so the last pixel of an odd width comes in a word of its
		// own. The line does not advance, as its packet count is still to come.
		if ((word & 0x8000) != 0) {
			row_at(y).put(width - 1, static_cast<uint8_t>(word & 0xFF));
			continue;
		}
		const Row row = row_at(y);
		int64_t x = 0;
		for (uint32_t p = 0; p < word; ++p) {
			x += in.u8();
			const auto count = static_cast<int8_t>(in.u8());
			// A failed read gives 0xFF, which would pass for a count of -1, so the flag is tested
			// before the count is used.
			if (in.failed) {
				return;
			}
			// Counts are in pairs of pixels: 3 copies 6 bytes, while -2 repeats the next two bytes
			// over 4 pixels.
			if (count >= 0) {
				const size_t n = 2 * static_cast<size_t>(count);
				const uint8_t* src = in.take(n);
				if (src == nullptr) {
					return;
				}
				row.copy(x, src, static_cast<int64_t>(n));
				x += static_cast<int64_t>(n);
			} else {
				const uint8_t* pair = in.take(2);
				if (pair == nullptr) {
					return;
				}
				const int64_t n = -static_cast<int64_t>(count);
				// A run wholly inside the line is written directly; otherwise put checks each
				// pixel and drops those outside.
				if (row.pixels != nullptr && x >= 0 && x + 2 * n <= width) {
					uint8_t* out = row.pixels + x;
					for (int64_t k = 0; k < n; ++k) {
						out[2 * k] = pair[0];
						out[2 * k + 1] = pair[1];
					}
				} else {
					for (int64_t k = 0; k < n; ++k) {
						row.put(x + 2 * k, pair[0]);
						row.put(x + 2 * k + 1, pair[1]);
					}
				}
				x += 2 * n;
			}
		}
		++y;
		++done;
	}
}

void Flic_player::decode_byte_delta(Reader& in) {
	uint8_t* pixels = frame_buffer->get_pixels();
	const int pitch = frame_buffer->get_line_width();
	int64_t y = in.u16();
	const uint32_t lines = in.u16();
	for (uint32_t i = 0; i < lines && !in.failed; ++i, ++y) {
		const Row row{y >= 0 && y < height ? pixels + y * pitch : nullptr, width};
		const uint32_t packets = in.u8();
		int64_t x = 0;
		for (uint32_t p = 0; p < packets; ++p) {
			x += in.u8();
			const auto count = static_cast<int8_t>(in.u8());
			if (in.failed) {
				return;
			}
			// Here a positive count copies single pixels and a negative one is a run: -5 fills 5
			// pixels and moves x right by 5. decode_byte_run uses the signs the other way round.
			if (count >= 0) {
				const uint8_t* src = in.take(static_cast<size_t>(count));
				if (src == nullptr) {
					return;
				}
				row.copy(x, src, count);
				x += count;
			} else {
				const uint32_t colour = in.u8();
				if (in.failed) {
					return;
				}
				row.fill(x, static_cast<uint8_t>(colour), -static_cast<int64_t>(count));
				x -= count;
			}
		}
	}
}

void Flic_player::decode_byte_run(Reader& in) {
	uint8_t* pixels = frame_buffer->get_pixels();
	const int pitch = frame_buffer->get_line_width();
	// A line whose packets cover less than the width keeps the rest of the
	// previous line, as the line is built over the one before it.
	const Row line{line_buffer.data(), width};
	for (int y = 0; y < height; ++y) {
		const uint32_t packets = in.u8();
		int64_t x = 0;
		for (uint32_t p = 0; p < packets; ++p) {
			const auto count = static_cast<int8_t>(in.u8());
			if (in.failed) {
				return;
			}
			if (count > 0) {
				const uint32_t colour = in.u8();
				if (in.failed) {
					return;
				}
				line.fill(x, static_cast<uint8_t>(colour), count);
				x += count;
			} else {
				const size_t n = static_cast<size_t>(-static_cast<int>(count));
				const uint8_t* src = in.take(n);
				if (src == nullptr) {
					return;
				}
				line.copy(x, src, static_cast<int64_t>(n));
				x += static_cast<int64_t>(n);
			}
		}
		if (in.failed) {
			return;
		}
		// Reached only when the whole line was read, so a line cut off by the limit leaves the
		// frame's former pixels in place.
		std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch, line_buffer.data(), static_cast<size_t>(width));
	}
}

void Flic_player::decode_copy(Reader& in) {
	uint8_t* pixels = frame_buffer->get_pixels();
	const int pitch = frame_buffer->get_line_width();
	for (int y = 0; y < height; ++y) {
		const uint8_t* src = nullptr;
		const size_t got = in.take_some(static_cast<size_t>(width), src);
		// At the limit the bytes that remain are still copied; the rest of the picture keeps what
		// it had.
		std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch, src, got);
		if (in.failed) {
			return;
		}
	}
}
