#include "files/sha1.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
std::string hex_of(const std::vector<uint8_t>& data) {
	uint8_t digest[20];
	sha1_digest(digest, data.data(), static_cast<uint32_t>(data.size()));
	char hex[41];
	return sha1_to_hex(hex, digest);
}

std::vector<uint8_t> bytes(const std::string& text) {
	return std::vector<uint8_t>(text.begin(), text.end());
}

// Bytes that differ from block to block, so that a block taken twice or out
// of order changes the digest.
std::vector<uint8_t> pattern(size_t n) {
	std::vector<uint8_t> data(n);
	for (size_t i = 0; i < n; ++i) {
		data[i] = static_cast<uint8_t>(i * 31 + 7);
	}
	return data;
}

TEST(Sha1, PublishedVectors) {
	EXPECT_EQ(hex_of({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
	EXPECT_EQ(hex_of(bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(hex_of(bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
	          "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
	EXPECT_EQ(hex_of(std::vector<uint8_t>(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, PaddingEdges) {
	struct Case {
		size_t size;
		const char* hex;
	};
	// 55 bytes leave room for the length in the last block, 56 do not; 64 and
	// 65 start a new block; 119 and 120 are the same edge one block later.
	const Case cases[] = {
	    {55, "749bbefb28edc4638b28b2b9a9e03ab9a4032b90"},  {56, "a5b6e9c29d201c774753ff8e7fb64931656f5e63"},
	    {63, "d1a454409359fc372b4d22b3cea6488d6ba1be00"},  {64, "39a0d8b645ad85f1f976731ed112ac9455e28b78"},
	    {65, "d0c96e18890114a14716e9686528d2e3fdba8d9e"},  {119, "562ecf8a430f8e1056e3619bae33628e9a1d0a4e"},
	    {120, "353f6d2bf0e91aa91b74a2e0b3f297510f7d825f"}, {128, "0060f2a7e34b6e4d459f560197ef93243732a400"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(hex_of(pattern(c.size)), c.hex) << c.size;
	}
}

TEST(Sha1, DigestByteOrderAndHexForm) {
	uint8_t digest[20];
	sha1_digest(digest, "abc", 3);
	// The first byte is the top byte of the first state word.
	EXPECT_EQ(digest[0], 0xa9);
	EXPECT_EQ(digest[2], 0x3e);
	EXPECT_EQ(digest[3], 0x36);
	EXPECT_EQ(digest[19], 0x9d);

	uint8_t all[20];
	for (int i = 0; i < 20; ++i) {
		all[i] = static_cast<uint8_t>(i * 13 + 0xA0);
	}
	char hex[42];
	std::memset(hex, 'X', sizeof hex);
	EXPECT_EQ(sha1_to_hex(hex, all), hex);
	EXPECT_STREQ(hex, "a0adbac7d4e1eefb0815222f3c495663707d8a97");
	EXPECT_EQ(hex[40], '\0');
	EXPECT_EQ(hex[41], 'X');
}

TEST(Sha1, TransformOfOnePaddedBlock) {
	// "abc" padded by hand into one block gives the digest's state words.
	uint8_t block[64] = {'a', 'b', 'c', 0x80};
	block[63] = 24;
	uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
	sha1_transform(state, block);
	EXPECT_EQ(state[0], 0xa9993e36u);
	EXPECT_EQ(state[4], 0x9cd0d89du);
}
} // namespace
