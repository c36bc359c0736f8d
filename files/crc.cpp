#include "files/crc.h"

#include "files/path_aliases.h"
#include "files/utils.h"

#include <array>
#include <cstring>
#include <iostream>
#include <istream>
#include <memory>
#include <vector>

namespace {
constexpr uint32_t polynomial = 0xEDB88320u;

// tables[0] is the classic byte table; tables[k] advances a byte that still
// has k more bytes to pass, so eight bytes are folded in per step.
using Crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc_tables make_tables() {
	Crc_tables tables{};
	for (uint32_t i = 0; i < 256; ++i) {
		uint32_t r = i;
		for (int bit = 0; bit < 8; ++bit) {
			r = (r & 1) ? (r >> 1) ^ polynomial : r >> 1;
		}
		tables[0][i] = r;
	}
	for (uint32_t i = 0; i < 256; ++i) {
		for (size_t k = 1; k < tables.size(); ++k) {
			const uint32_t prev = tables[k - 1][i];
			tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFF];
		}
	}
	return tables;
}

constexpr Crc_tables tables = make_tables();
static_assert(tables[0][1] == 0x77073096u);
} // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
	const auto* p = static_cast<const unsigned char*>(data);
	while (size >= 8) {
		const uint32_t lo = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
		const uint32_t hi = uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
		crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
		      tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^ tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
		p += 8;
		size -= 8;
	}
	while (size-- > 0) {
		crc = tables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
	}
	return crc;
}

uint32_t file_crc32(const char* name, bool quiet) {
	std::unique_ptr<std::istream> in;
	if (file_exists(name)) {
		try {
			open_istream(in, name);
		} catch (const std::exception&) {
			in.reset();
		}
	}
	if (!in || !in->good()) {
		if (!quiet) {
			std::cerr << "Could not open file '" << Path_aliases::expand_path(name) << std::endl;
		}
		return 0;
	}
	uint32_t crc = 0;
	std::vector<char> buffer(64 * 1024);
	for (;;) {
		in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
		const auto got = in->gcount();
		if (got <= 0) {
			break;
		}
		crc = crc32_update(crc, buffer.data(), static_cast<size_t>(got));
	}
	return crc;
}
