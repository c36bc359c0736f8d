#include "files/sha1.h"

#include <bit>
#include <cstring>

namespace {
uint32_t load_be32(const uint8_t* p) {
	return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
} // namespace

namespace {
struct Choose {
	static uint32_t f(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
	static constexpr uint32_t k = 0x5A827999u;
};
struct Parity1 {
	static uint32_t f(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
	static constexpr uint32_t k = 0x6ED9EBA1u;
};
struct Majority {
	static uint32_t f(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }
	static constexpr uint32_t k = 0x8F1BBCDCu;
};
struct Parity2 {
	static uint32_t f(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
	static constexpr uint32_t k = 0xCA62C1D6u;
};

// One step, with the five words renamed instead of moved: the caller turns
// the names round, so no word is copied.
template <typename Round> inline void step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t w) {
	e += std::rotl(a, 5) + Round::f(b, c, d) + Round::k + w;
	b = std::rotl(b, 30);
}

template <typename Round>
inline void twenty_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, const uint32_t* w) {
#pragma GCC unroll 4
	for (int i = 0; i < 20; i += 5) {
		step<Round>(a, b, c, d, e, w[i]);
		step<Round>(e, a, b, c, d, w[i + 1]);
		step<Round>(d, e, a, b, c, w[i + 2]);
		step<Round>(c, d, e, a, b, w[i + 3]);
		step<Round>(b, c, d, e, a, w[i + 4]);
	}
}
} // namespace

void sha1_transform(uint32_t state[5], const uint8_t block[64]) {
	uint32_t w[80];
	for (int i = 0; i < 16; ++i) {
		w[i] = load_be32(block + 4 * i);
	}
	// Unrolled, the schedule stays in registers; as a loop the compiler
	// vectorises it into store-to-load stalls at a third of the speed.
#pragma GCC unroll 64
	for (int i = 16; i < 80; ++i) {
		w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
	}
	uint32_t a = state[0];
	uint32_t b = state[1];
	uint32_t c = state[2];
	uint32_t d = state[3];
	uint32_t e = state[4];
	twenty_steps<Choose>(a, b, c, d, e, w);
	twenty_steps<Parity1>(a, b, c, d, e, w + 20);
	twenty_steps<Majority>(a, b, c, d, e, w + 40);
	twenty_steps<Parity2>(a, b, c, d, e, w + 60);
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	state[4] += e;
}

void sha1_digest(uint8_t digest[20], const void* data, uint32_t length) {
	uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
	const auto* bytes = static_cast<const uint8_t*>(data);
	uint32_t left = length;
	while (left >= 64) {
		sha1_transform(state, bytes);
		bytes += 64;
		left -= 64;
	}
	// The tail, the 0x80 marker and the 64-bit length in bits; a second block
	// when fewer than nine bytes of the first are free.
	uint8_t tail[128] = {};
	if (left > 0) {
		std::memcpy(tail, bytes, left);
	}
	tail[left] = 0x80;
	const size_t blocks = left + 9 <= 64 ? 1 : 2;
	const uint64_t bits = uint64_t{length} * 8;
	uint8_t* end = tail + blocks * 64;
	for (int i = 1; i <= 8; ++i) {
		end[-i] = static_cast<uint8_t>(bits >> (8 * (i - 1)));
	}
	for (size_t i = 0; i < blocks; ++i) {
		sha1_transform(state, tail + 64 * i);
	}
	for (int i = 0; i < 5; ++i) {
		digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
		digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
		digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
		digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
	}
}

char* sha1_to_hex(char out[41], const uint8_t digest[20]) {
	static constexpr char digits[] = "0123456789abcdef";
	for (int i = 0; i < 20; ++i) {
		out[2 * i] = digits[digest[i] >> 4];
		out[2 * i + 1] = digits[digest[i] & 0x0F];
	}
	out[40] = '\0';
	return out;
}
