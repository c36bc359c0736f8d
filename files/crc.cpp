#include "files/crc.h"

#include "files/path_aliases.h"
#include "files/utils.h"

#include <array>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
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

uint32_t load_le32(const unsigned char* p) {
	return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LNTF_CRC_FOLDING 1
// The register is a polynomial over GF(2) in reflected bit order. Carry-less
// products by x^n mod P move 128 bits of it n bits further along the message,
// so four running remainders take in 64 bytes a step, each staying equal,
// modulo P, to all it has taken in. The factor for a distance n is x^n mod P,
// reflected, and one bit up for the reflected product's shift.
constexpr uint64_t fold_factor(int n) {
	constexpr uint64_t normal = 0x104C11DB7u;
	uint64_t r = 1;
	for (int i = 0; i < n; ++i) {
		r <<= 1;
		if (r & (uint64_t{1} << 32)) {
			r ^= normal;
		}
	}
	uint64_t reflected = 0;
	for (int bit = 0; bit < 32; ++bit) {
		reflected |= ((r >> bit) & 1) << (31 - bit);
	}
	return reflected << 1;
}

// Per 128-bit lane: the factor for its first 64 bits, then for its last.
constexpr uint64_t fold_by_64_first = fold_factor(4 * 128 + 32);
constexpr uint64_t fold_by_64_last = fold_factor(4 * 128 - 32);
constexpr uint64_t fold_by_16_first = fold_factor(128 + 32);
constexpr uint64_t fold_by_16_last = fold_factor(128 - 32);
static_assert(fold_by_16_first == 0x1751997D0u && fold_by_16_last == 0x0CCAA009Eu);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i factors, __m128i next) {
	return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, factors, 0x00), _mm_clmulepi64_si128(x, factors, 0x11)),
	                     next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load128(const unsigned char* p) {
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Takes in all whole 16-byte blocks of at least 64 bytes; the register is
// then that of the bytes taken, and p and size tell what is left.
__attribute__((target("pclmul,sse2"))) uint32_t fold_blocks(uint32_t crc, const unsigned char*& p, size_t& size) {
	const __m128i by_64 = _mm_set_epi64x(static_cast<long long>(fold_by_64_last), static_cast<long long>(fold_by_64_first));
	const __m128i by_16 = _mm_set_epi64x(static_cast<long long>(fold_by_16_last), static_cast<long long>(fold_by_16_first));
	// A register R over the message is the register 0 over the message with
	// R added into its first four bytes.
	__m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
	__m128i x1 = load128(p + 16);
	__m128i x2 = load128(p + 32);
	__m128i x3 = load128(p + 48);
	p += 64;
	size -= 64;
	while (size >= 64) {
		x0 = fold(x0, by_64, load128(p));
		x1 = fold(x1, by_64, load128(p + 16));
		x2 = fold(x2, by_64, load128(p + 32));
		x3 = fold(x3, by_64, load128(p + 48));
		p += 64;
		size -= 64;
	}
	x0 = fold(x0, by_16, x1);
	x0 = fold(x0, by_16, x2);
	x0 = fold(x0, by_16, x3);
	while (size >= 16) {
		x0 = fold(x0, by_16, load128(p));
		p += 16;
		size -= 16;
	}
	// The remainder, as 16 bytes of message, has the register of all before.
	alignas(16) unsigned char rest[16];
	_mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
	return crc32_update_tables(0, rest, sizeof rest);
}

bool can_fold() {
	static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
	return supported;
}
#endif
} // namespace

uint32_t crc32_update_tables(uint32_t crc, const void* data, size_t size) {
	const auto* p = static_cast<const unsigned char*>(data);
	while (size >= 8) {
		const uint32_t lo = crc ^ load_le32(p);
		const uint32_t hi = load_le32(p + 4);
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

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
	const auto* p = static_cast<const unsigned char*>(data);
#ifdef LNTF_CRC_FOLDING
	if (size >= 64 && can_fold()) {
		crc = fold_blocks(crc, p, size);
	}
#endif
	return crc32_update_tables(crc, p, size);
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
