/*
 * Builds zip archives in memory and reads them back, with zlib as the only library behind it.
 * Writing goes entry by entry: the data is deflated or taken as it is, a local header and the
 * bytes are appended, and the header's values are kept so that the central directory repeats them.
 * Reading goes the other way, from the end record to the directory and from there to each local
 * header, and gives up at the first thing that does not fit. Both sides work on a byte vector
 * through small little-endian helpers.
 */
#include "support/zip_writer.h"

#include <stdexcept>
#include <zlib.h>

namespace test_support {
namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
	out.push_back(static_cast<uint8_t>(v));
	out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 0x04034b50 goes out as 50 4b 03 04, the "PK" signature as it stands in a
// file.
void put32(std::vector<uint8_t>& out, uint32_t v) {
	put16(out, v & 0xFFFF);
	put16(out, v >> 16);
}

void put_text(std::vector<uint8_t>& out, const std::string& text) {
	out.insert(out.end(), text.begin(), text.end());
}

// Raw deflate, as zip stores it (no zlib header or trailer).
std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data) {
	z_stream z{};
	// The minus sign in -15 is what leaves the zlib wrapper out; 15 is the window, 2^15 bytes.
	// inflate_raw has to pass the same sign.
	if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
		throw std::runtime_error("deflateInit2");
	}
	// deflateBound gives the worst case, so a single deflate call with Z_FINISH has room to end
	// the stream. Any other result is therefore an error and not a request for more space.
	std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
	z.next_in = const_cast<Bytef*>(data.data());
	z.avail_in = static_cast<uInt>(data.size());
	z.next_out = out.data();
	z.avail_out = static_cast<uInt>(out.size());
	if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
		deflateEnd(&z);
		throw std::runtime_error("deflate");
	}
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

// What an entry's local header said, kept at the same index as the entry, so that the central
// directory makes the same claims, the false ones included.
struct Written {
	uint32_t crc;
	uint32_t compressed;
	uint32_t size;
	uint32_t offset;
	uint16_t method;
};
} // namespace

Zip_entry Zip_entry::file(std::string name, const std::string& text, bool deflate) {
	Zip_entry e;
	e.name = std::move(name);
	e.data.assign(text.begin(), text.end());
	e.deflate = deflate;
	return e;
}

Zip_entry Zip_entry::folder(std::string name) {
	Zip_entry e;
	e.name = std::move(name);
	return e;
}

// The mode reaches only the central directory, as local headers have no attributes field; the
// target is stored undeflated.
Zip_entry Zip_entry::symlink(std::string name, const std::string& target) {
	Zip_entry e = file(std::move(name), target);
	e.unix_mode = 0120777;
	return e;
}

std::vector<uint8_t> build_zip(const std::vector<Zip_entry>& entries, const Zip_options& options) {
	std::vector<uint8_t> out;
	std::vector<Written> written;
	for (const Zip_entry& e : entries) {
		const std::vector<uint8_t> stored = e.deflate ? deflate_raw(e.data) : e.data;
		Written w{};
		// The CRC is taken over the uncompressed data even when the entry is deflated. The stated
		// values replace only what the headers say; the bytes written stay the same.
		w.crc = e.stated_crc.value_or(static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
		w.compressed = e.stated_compressed_size.value_or(static_cast<uint32_t>(stored.size()));
		w.size = e.stated_size.value_or(static_cast<uint32_t>(e.data.size()));
		// Taken before the header is appended, so it points at the signature. With base_offset 100
		// the first entry gets offset 100.
		w.offset = options.base_offset + static_cast<uint32_t>(out.size());
		w.method = e.stated_method.value_or(e.deflate ? 8 : 0);
		put32(out, 0x04034b50);
		put16(out, 20); // version needed
		put16(out, 0);  // flags
		put16(out, w.method);
		put16(out, 0);    // time
		// Day in bits 0-4, month in bits 5-8, years since 1980 above them: 1 << 5 | 1 = 0x21.
		put16(out, 0x21); // date: 1 January 1980
		put32(out, w.crc);
		put32(out, w.compressed);
		put32(out, w.size);
		put16(out, static_cast<uint32_t>(e.name.size()));
		put16(out, 0); // extra field
		put_text(out, e.name);
		out.insert(out.end(), stored.begin(), stored.end());
		written.push_back(w);
	}
	const uint32_t directory_start = static_cast<uint32_t>(out.size());
	const uint32_t directory_offset = options.base_offset + directory_start;
	for (size_t i = 0; i < entries.size(); ++i) {
		const Zip_entry& e = entries[i];
		const Written& w = written[i];
		put32(out, 0x02014b50);
		put16(out, e.unix_mode ? (3u << 8) | 20u : 20u); // made by (host 3: Unix)
		put16(out, 20); // needed
		put16(out, 0);  // flags
		put16(out, w.method);
		put16(out, 0);
		put16(out, 0x21);
		put32(out, w.crc);
		put32(out, w.compressed);
		put32(out, w.size);
		put16(out, static_cast<uint32_t>(e.name.size()));
		put16(out, 0);                                // extra
		put16(out, 0);                                // comment
		put16(out, 0);                                // disk
		put16(out, 0);                                // internal attributes
		// The mode fills the high half, 0120777 giving 0xA1FF0000; 0x10 is the MS-DOS directory
		// bit, set by the name's final slash.
		put32(out, (e.unix_mode ? *e.unix_mode << 16 : 0) | (e.name.ends_with('/') ? 0x10 : 0)); // external
		put32(out, w.offset);
		put_text(out, e.name);
	}
	// Measured before the end record is appended, which does not count as part of the directory.
	const uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_start;
	put32(out, 0x06054b50);
	put16(out, 0);
	put16(out, 0);
	put16(out, static_cast<uint32_t>(entries.size()));
	put16(out, static_cast<uint32_t>(entries.size()));
	put32(out, directory_size);
	put32(out, directory_offset);
	put16(out, static_cast<uint32_t>(options.comment.size()));
	put_text(out, options.comment);
	return out;
}

namespace {
// The caller makes sure that at + 1 lies inside the vector.
uint32_t get16(const std::vector<uint8_t>& b, size_t at) {
	return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
	return get16(b, at) | get16(b, at + 2) << 16;
}

// The output is exactly as large as the header claims. Longer data cannot reach the stream's end,
// and shorter data fails the total_out test.
bool inflate_raw(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t expected) {
	out.assign(expected, 0);
	z_stream z{};
	if (inflateInit2(&z, -15) != Z_OK) {
		return false;
	}
	z.next_in = const_cast<Bytef*>(data);
	z.avail_in = static_cast<uInt>(size);
	z.next_out = out.data();
	z.avail_out = static_cast<uInt>(out.size());
	const int r = inflate(&z, Z_FINISH);
	const bool ok = r == Z_STREAM_END && z.total_out == expected;
	inflateEnd(&z);
	return ok;
}
} // namespace

Zip_contents read_zip(const std::vector<uint8_t>& file) {
	Zip_contents result;
	if (file.size() < 22) {
		return result;
	}
	// The end record is 22 bytes plus a comment of unknown length, so the search runs backwards
	// from the last place it could start.
	size_t end = file.size() - 22;
	while (get32(file, end) != 0x06054b50) {
		if (end == 0) {
			return result;
		}
		--end;
	}
	const uint32_t count = get16(file, end + 10);
	const uint32_t directory_size = get32(file, end + 12);
	const uint32_t directory_offset = get32(file, end + 16);
	const uint32_t comment_size = get16(file, end + 20);
	if (end + 22 + comment_size > file.size() || directory_size > end) {
		return result;
	}
	result.comment.assign(file.begin() + static_cast<long>(end + 22),
	                      file.begin() + static_cast<long>(end + 22 + comment_size));
	// Bytes before the archive (a title in front of it) shift every offset.
	const size_t directory_start = end - directory_size;
	if (directory_offset > directory_start) {
		return result;
	}
	// 100 bytes put before an archive built with base_offset 0 give a shift of 100; built with
	// base_offset 100 the offsets already count them and the shift is 0.
	const size_t shift = directory_start - directory_offset;
	size_t at = directory_start;
	for (uint32_t i = 0; i < count; ++i) {
		if (at + 46 > end || get32(file, at) != 0x02014b50) {
			return result;
		}
		Zip_contents::Entry e;
		e.method = static_cast<uint16_t>(get16(file, at + 10));
		const uint32_t crc = get32(file, at + 16);
		const uint32_t compressed = get32(file, at + 20);
		const uint32_t size = get32(file, at + 24);
		const uint32_t name_size = get16(file, at + 28);
		const uint32_t extra_size = get16(file, at + 30);
		const uint32_t entry_comment = get16(file, at + 32);
		const size_t local = shift + get32(file, at + 42);
		if (at + 46 + name_size > end) {
			return result;
		}
		e.name.assign(file.begin() + static_cast<long>(at + 46), file.begin() + static_cast<long>(at + 46 + name_size));
		at += 46 + name_size + extra_size + entry_comment;
		if (local + 30 > file.size() || get32(file, local) != 0x04034b50) {
			return result;
		}
		// The name and extra lengths come from the local header, as its extra field may differ
		// from the directory's.
		const size_t data = local + 30 + get16(file, local + 26) + get16(file, local + 28);
		// Testing data first keeps the subtraction from wrapping below zero.
		if (data > file.size() || compressed > file.size() - data) {
			return result;
		}
		if (e.method == 8) {
			if (!inflate_raw(file.data() + data, compressed, e.data, size)) {
				return result;
			}
		} else if (e.method == 0 && compressed == size) {
			e.data.assign(file.begin() + static_cast<long>(data), file.begin() + static_cast<long>(data + size));
		} else {
			return result;
		}
		if (static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))) != crc) {
			return result;
		}
		result.entries.push_back(std::move(e));
	}
	// Reached only when every entry has passed; after an earlier return the entries read so far
	// remain, with ok false.
	result.ok = true;
	return result;
}
} // namespace test_support
