/*
 * Composes animation frames from a scene script and packs frames into the bytes of an FLC file.
 * load_flic_scene reads the script to its end before it draws, then paints each frame on a fresh
 * canvas, so no frame depends on the one before. encode_flc takes that dependence up again: after
 * the first frame it stores differences from the previous one. The chunk builders return plain
 * byte vectors, which frame_record wraps and encode_flc appends behind a 128-byte header. Lengths
 * come before the data they count, so the total is patched in last.
 */
#include "flic.h"

#include "sources.h"

#include <algorithm>
#include <map>

namespace Data_build {

namespace {
using Bytes = std::vector<std::uint8_t>;

constexpr int chunk_colour_256 = 4;
constexpr int chunk_byte_delta = 12;
constexpr int chunk_byte_run = 15;
constexpr std::uint16_t flc_magic = 0xAF12;
constexpr std::uint16_t frame_magic = 0xF1FA;

// Low byte first. Bits above the sixteenth are dropped without notice, so the caller keeps the
// value in range.
void put16(Bytes& out, unsigned v) {
	out.push_back(static_cast<std::uint8_t>(v & 0xFF));
	out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint32_t v) {
	put16(out, v & 0xFFFF);
	put16(out, v >> 16);
}

// Overwrites four bytes that must already exist; unlike put32 it never grows the vector.
void poke32(Bytes& out, std::size_t at, std::uint32_t v) {
	for (int i = 0; i < 4; ++i)
		out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// The length counts its own 6-byte header: 10 bytes of data make a chunk that says 16.
Bytes chunk(int type, const Bytes& data) {
	Bytes out;
	put32(out, static_cast<std::uint32_t>(6 + data.size()));
	put16(out, static_cast<unsigned>(type));
	out.insert(out.end(), data.begin(), data.end());
	return out;
}

Bytes colour_chunk(const Bytes& colours) {
	Bytes data;
	// One packet that skips no colours. Its count byte of 0 stands for 256, so colours has to hold
	// 768 bytes to match.
	put16(data, 1);
	data.push_back(0);
	data.push_back(0); // 256 colours
	// Widens 6 bits to 8: 63 becomes 252. Without the limit, 64 would shift to 256 and wrap to 0.
	for (std::uint8_t c : colours)
		data.push_back(static_cast<std::uint8_t>(std::min<int>(c, 63) << 2));
	return chunk(chunk_colour_256, data);
}

// Each line as packets: a run of three or more equal pixels repeats one
// byte (count above 0), anything else is copied (count below 0).
Bytes byte_run_chunk(const Flic_frame& frame, int width, int height) {
	Bytes data;
	for (int y = 0; y < height; ++y) {
		const std::uint8_t* row = frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
		Bytes line;
		int packets = 0;
		int x = 0;
		while (x < width) {
			int run = 1;
			// A run stops at 127, the largest count a signed byte holds above 0.
			while (x + run < width && run < 127 && row[x + run] == row[x])
				++run;
			if (run >= 3) {
				line.push_back(static_cast<std::uint8_t>(run));
				line.push_back(row[x]);
				x += run;
			} else {
				int start = x;
				int n = 0;
				// Copies up to the next run of three. The pixels 5 5 7 7 7 become -2, 5, 5 and
				// then 3, 7. At least one pixel is taken, because the run test above has already
				// failed at this x, so the outer loop always moves on.
				while (x < width && n < 128) {
					int ahead = 1;
					while (x + ahead < width && ahead < 3 && row[x + ahead] == row[x])
						++ahead;
					if (ahead >= 3)
						break;
					++x;
					++n;
				}
				line.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(-n)));
				line.insert(line.end(), row + start, row + start + n);
			}
			++packets;
		}
		data.push_back(static_cast<std::uint8_t>(packets));
		data.insert(data.end(), line.begin(), line.end());
	}
	return chunk(chunk_byte_run, data);
}

// The lines from the first to the last that changed, each as packets of a
// skip and the changed pixels copied; false when a line needs more packets
// than a byte counts.
bool byte_delta_chunk(const Flic_frame& before, const Flic_frame& after, int width, int height, Bytes& out) {
	const auto row_differs = [&](int y) {
		const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
		return !std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
		                   before.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(width)),
		                   after.begin() + static_cast<std::ptrdiff_t>(at));
	};
	int first = 0;
	while (first < height && !row_differs(first))
		++first;
	// Equal frames succeed with an empty result, which encode_flc takes as no chunk to add.
	if (first == height) {
		out.clear();
		return true;
	}
	int last = height - 1;
	// Needs no lower bound: line first is known to differ, so the search ends there at the latest.
	while (!row_differs(last))
		--last;
	Bytes data;
	put16(data, static_cast<unsigned>(first));
	put16(data, static_cast<unsigned>(last - first + 1));
	for (int y = first; y <= last; ++y) {
		const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
		const std::uint8_t* was = before.data() + at;
		const std::uint8_t* now = after.data() + at;
		Bytes line;
		int packets = 0;
		int x = 0;
		while (x < width) {
			int skip = 0;
			while (x + skip < width && was[x + skip] == now[x + skip])
				++skip;
			// Equal pixels at the end of a line need no packet; an unchanged line between changed
			// ones is just a packet count of 0.
			if (x + skip == width)
				break;
			// A skip is one byte, so a longer gap is bridged by packets that copy nothing: a gap
			// of 600 becomes 255, 255 and then 90 on the packet with pixels.
			while (skip > 255) {
				line.push_back(255);
				line.push_back(0);
				++packets;
				skip -= 255;
				x += 255;
			}
			x += skip;
			int n = 0;
			while (x + n < width && n < 127 && was[x + n] != now[x + n])
				++n;
			line.push_back(static_cast<std::uint8_t>(skip));
			line.push_back(static_cast<std::uint8_t>(n));
			line.insert(line.end(), now + x, now + x + n);
			x += n;
			++packets;
		}
		// Here out is still untouched; the caller stores the whole picture instead.
		if (packets > 255)
			return false;
		data.push_back(static_cast<std::uint8_t>(packets));
		data.insert(data.end(), line.begin(), line.end());
	}
	out = chunk(chunk_byte_delta, data);
	return true;
}

Bytes frame_record(const std::vector<Bytes>& chunks) {
	Bytes out;
	std::size_t size = 16;
	for (const Bytes& c : chunks)
		size += c.size();
	put32(out, static_cast<std::uint32_t>(size));
	put16(out, frame_magic);
	put16(out, static_cast<unsigned>(chunks.size()));
	// Eight bytes are written so far; zeros fill the rest of the 16-byte header that size already
	// counts. A frame without chunks is still such a header, so it keeps its place in the timing.
	out.resize(16, 0);
	for (const Bytes& c : chunks)
		out.insert(out.end(), c.begin(), c.end());
	return out;
}
} // namespace

// Each frame must hold width x height bytes, and the frame count and both sides must fit 16 bits;
// nothing here checks them.
std::vector<std::uint8_t> encode_flc(const std::vector<Flic_frame>& frames, int width, int height, int speed,
                                     const std::vector<std::uint8_t>& colours) {
	Bytes out;
	// Room for the file length, filled in once all frames are appended.
	put32(out, 0);
	put16(out, flc_magic);
	put16(out, static_cast<unsigned>(frames.size()));
	put16(out, static_cast<unsigned>(width));
	put16(out, static_cast<unsigned>(height));
	put16(out, 8);
	put16(out, 0);
	put32(out, static_cast<std::uint32_t>(speed));
	out.resize(128, 0);
	for (std::size_t i = 0; i < frames.size(); ++i) {
		std::vector<Bytes> chunks;
		if (i == 0) {
			chunks.push_back(colour_chunk(colours));
			chunks.push_back(byte_run_chunk(frames[0], width, height));
		} else {
			Bytes delta;
			// The difference is taken from the frame just before, so the records only make sense
			// in this order.
			if (!byte_delta_chunk(frames[i - 1], frames[i], width, height, delta))
				delta = byte_run_chunk(frames[i], width, height);
			if (!delta.empty())
				chunks.push_back(delta);
		}
		Bytes record = frame_record(chunks);
		out.insert(out.end(), record.begin(), record.end());
	}
	poke32(out, 0, static_cast<std::uint32_t>(out.size()));
	return out;
}

Flic_scene load_flic_scene(const std::filesystem::path& path, const Shape_finder& find_shape) {
	const std::string file = path.string();
	struct Show {
		const Picture* picture;
		int first;
		int last;
		int x0, y0, x1, y1;
	};
	Flic_scene scene;
	int frame_count = 0;
	int background = 0;
	std::map<std::string, const Picture*> pieces;
	std::vector<Show> shows;
	const auto lines = read_lines(path);
	for (std::size_t i = 0; i < lines.size(); ++i) {
		const int ln = static_cast<int>(i) + 1;
		std::string text = lines[i];
		// A '#' starts a comment anywhere in a line, so no name or path can contain one.
		if (const auto hash = text.find('#'); hash != std::string::npos)
			text.erase(hash);
		const auto w = split_words(text);
		if (w.empty())
			continue;
		// Reads w[k] unchecked: each command tests its word count before it calls this.
		const auto number = [&](std::size_t k) { return static_cast<int>(parse_number(w[k], file, ln)); };
		const auto need = [&](std::size_t n) {
			if (w.size() != n)
				throw Source_error(file, ln, "'" + w[0] + "' takes " + std::to_string(n - 1) + " values");
		};
		if (w[0] == "size") {
			need(3);
			scene.width = number(1);
			scene.height = number(2);
			if (scene.width < 1 || scene.width > 4096 || scene.height < 1 || scene.height > 4096)
				throw Source_error(file, ln, "a size of 1 to 4096 a side");
		} else if (w[0] == "speed") {
			need(2);
			scene.speed = number(1);
		} else if (w[0] == "frames") {
			need(2);
			frame_count = number(1);
			if (frame_count < 1 || frame_count > 65535)
				throw Source_error(file, ln, "1 to 65535 frames");
		} else if (w[0] == "palette") {
			need(2);
			// Relative to the folder above the scene's own: data/scenes/a.flic.txt looks in data/.
			scene.palette = path.parent_path().parent_path() / w[1];
		} else if (w[0] == "background") {
			need(2);
			background = number(1);
		} else if (w[0] == "piece") {
			if (w.size() != 3 && w.size() != 4)
				throw Source_error(file, ln, "'piece NAME SHAPE [FRAME]'");
			const Shape_pictures& frames = find_shape(w[2], file, ln);
			const int f = w.size() == 4 ? number(3) : 0;
			if (f < 0 || static_cast<std::size_t>(f) >= frames.size())
				throw Source_error(file, ln, "the shape has no frame " + std::to_string(f));
			// Keeps a pointer into what the finder returned, so that must live until the frames
			// are drawn. Giving a name again affects later show lines only; earlier ones hold the
			// old picture.
			pieces[w[1]] = &frames[static_cast<std::size_t>(f)];
		} else if (w[0] == "show") {
			if (w.size() != 6 && w.size() != 8)
				throw Source_error(file, ln, "'show NAME FIRST LAST X Y [X Y]'");
			const auto it = pieces.find(w[1]);
			if (it == pieces.end())
				throw Source_error(file, ln, "no piece named " + w[1]);
			// The end starts out equal to the start, so a show without a second X Y stands still.
			Show s{it->second, number(2), number(3), number(4), number(5), number(4), number(5)};
			if (w.size() == 8) {
				s.x1 = number(6);
				s.y1 = number(7);
			}
			// LAST may lie past the final frame: the surplus is not drawn, but it still stretches
			// the movement.
			if (s.first < 0 || s.last < s.first)
				throw Source_error(file, ln, "the frames run from FIRST to LAST");
			shows.push_back(s);
		} else {
			throw Source_error(file, ln, "unknown command '" + w[0] + "'");
		}
	}
	if (scene.width == 0 || frame_count == 0 || scene.speed <= 0 || scene.palette.empty())
		throw Source_error(file, 0, "a scene needs its size, speed, frames and palette");
	for (int f = 0; f < frame_count; ++f) {
		Picture canvas(scene.width, scene.height, static_cast<std::uint8_t>(background));
		// Pieces are pasted in script order, so a later show line lands over an earlier one.
		for (const Show& s : shows) {
			if (f < s.first || f > s.last)
				continue;
			const int span = s.last - s.first;
			// Multiplies before dividing, so the steps are not lost: from 10 to 20 over frames 0
			// to 3 gives 10, 13, 16, 20. A single-frame show has span 0 and must not divide.
			const int x = span == 0 ? s.x0 : s.x0 + (s.x1 - s.x0) * (f - s.first) / span;
			const int y = span == 0 ? s.y0 : s.y0 + (s.y1 - s.y0) * (f - s.first) / span;
			// X and Y say where the picture's origin goes, not its top left corner.
			canvas.paste(*s.picture, x - s.picture->origin_x, y - s.picture->origin_y);
		}
		scene.frames.push_back(canvas.pixels);
	}
	return scene;
}

} // namespace Data_build
