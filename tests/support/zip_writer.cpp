#include "support/zip_writer.h"

#include <stdexcept>
#include <zlib.h>

namespace test_support {
namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
	out.push_back(static_cast<uint8_t>(v));
	out.push_back(static_cast<uint8_t>(v >> 8));
}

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
	if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
		throw std::runtime_error("deflateInit2");
	}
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

std::vector<uint8_t> build_zip(const std::vector<Zip_entry>& entries) {
	std::vector<uint8_t> out;
	std::vector<Written> written;
	for (const Zip_entry& e : entries) {
		const std::vector<uint8_t> stored = e.deflate ? deflate_raw(e.data) : e.data;
		Written w{};
		w.crc = e.stated_crc.value_or(static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
		w.compressed = e.stated_compressed_size.value_or(static_cast<uint32_t>(stored.size()));
		w.size = e.stated_size.value_or(static_cast<uint32_t>(e.data.size()));
		w.offset = static_cast<uint32_t>(out.size());
		w.method = e.deflate ? 8 : 0;
		put32(out, 0x04034b50);
		put16(out, 20); // version needed
		put16(out, 0);  // flags
		put16(out, w.method);
		put16(out, 0);    // time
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
	const uint32_t directory_offset = static_cast<uint32_t>(out.size());
	for (size_t i = 0; i < entries.size(); ++i) {
		const Zip_entry& e = entries[i];
		const Written& w = written[i];
		put32(out, 0x02014b50);
		put16(out, 20); // made by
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
		put32(out, e.name.ends_with('/') ? 0x10 : 0); // external: folder
		put32(out, w.offset);
		put_text(out, e.name);
	}
	const uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_offset;
	put32(out, 0x06054b50);
	put16(out, 0);
	put16(out, 0);
	put16(out, static_cast<uint32_t>(entries.size()));
	put16(out, static_cast<uint32_t>(entries.size()));
	put32(out, directory_size);
	put32(out, directory_offset);
	put16(out, 0);
	return out;
}
} // namespace test_support
