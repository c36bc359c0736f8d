/*
 * Pins down the CRC-32 register convention and checks the fast and the table-driven routine
 * against zlib. The same input goes through both routines for many lengths, start alignments and
 * register values, and a split run must equal one over the whole data. The fixture then maps an
 * alias to a temporary folder, so that whole files are summed through alias paths.
 */
#include "files/crc.h"
#include "files/path_aliases.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace {
TEST(Crc, RegisterFromZeroWithoutFinalInversion) {
	// The register starts at 0 and is returned as it stands, so this is not the value the usual
	// CRC-32 gives for the same text.
	EXPECT_EQ(crc32_update(0, "abc", 3), 0xCA6598D0u);
	EXPECT_EQ(crc32_update(0, "", 0), 0u);
	// One byte 0x01 with the register at 0 is the table's entry 1.
	const unsigned char one = 1;
	EXPECT_EQ(crc32_update(0, &one, 1), 0x77073096u);
}

TEST(Crc, IsTheComplementOfZlibContinuedFromAllOnes) {
	// The largest start and size, 15 + 4080 = 4095, stay inside these bytes.
	std::vector<unsigned char> data(4099);
	uint32_t seed = 12345;
	for (auto& b : data) {
		// A fixed seed and wrapping unsigned arithmetic give the same bytes on each run.
		seed = seed * 1103515245u + 12345u;
		b = static_cast<unsigned char>(seed >> 16);
	}
	// Every length around the eight-byte table steps and the 16- and 64-byte
	// folding steps, every start alignment, and registers other than 0; the
	// tables alone, as processors without carry-less products run them, too.
	for (size_t start : {0u, 1u, 3u, 7u, 8u, 15u}) {
		for (size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 95u, 127u, 128u, 129u, 143u,
		                    191u, 192u, 193u, 255u, 256u, 1000u, 4080u}) {
			for (uint32_t reg : {0u, 0xFFFFFFFFu, 0x89ABCDEFu}) {
				// zlib inverts the register on entry and again on exit. Passing ~reg makes it
				// start from reg, and the outer ~ undoes the last inversion.
				const auto expected = ~static_cast<uint32_t>(crc32(~reg, data.data() + start, size));
				EXPECT_EQ(crc32_update(reg, data.data() + start, size), expected) << start << "+" << size << " " << reg;
				EXPECT_EQ(crc32_update_tables(reg, data.data() + start, size), expected)
				    << start << "+" << size << " " << reg;
			}
		}
	}
	// Continuing in pieces gives the CRC of the whole.
	const uint32_t part = crc32_update(0, data.data(), 1001);
	EXPECT_EQ(crc32_update(part, data.data() + 1001, data.size() - 1001), crc32_update(0, data.data(), data.size()));
}

class FileCrc : public ::testing::Test {
protected:
	void SetUp() override { Path_aliases::set_alias("<DATA>", dir_.str()); }
	// The alias outlives the fixture object unless removed, and would then name a deleted folder.
	void TearDown() override { Path_aliases::remove_alias("<DATA>"); }
	test_support::Temp_dir dir_;
};

TEST_F(FileCrc, OfWholeFilesThroughTheAliases) {
	dir_.write("abc", std::string("abc"));
	dir_.write("empty", std::vector<uint8_t>{});
	dir_.write("ORVAN.FLX", std::string("abc"));
	std::vector<uint8_t> big(300000);
	for (size_t i = 0; i < big.size(); ++i) {
		// Mixing in the higher bits makes neighbouring 256-byte blocks differ: byte 0 is 0, byte
		// 256 is 1.
		big[i] = static_cast<uint8_t>(i ^ (i >> 8));
	}
	dir_.write("big", big);
	EXPECT_EQ(file_crc32("<DATA>/abc"), 0xCA6598D0u);
	EXPECT_EQ(file_crc32("<DATA>/empty"), 0u);
	// The file was written in capitals, so the lookup has to succeed despite the difference in
	// case.
	EXPECT_EQ(file_crc32("<DATA>/orvan.flx"), 0xCA6598D0u);
	EXPECT_EQ(file_crc32("<DATA>/big"), ~static_cast<uint32_t>(crc32(0xFFFFFFFFul, big.data(), big.size())));
}

TEST_F(FileCrc, MissingFileGivesZeroAndSaysSoUnlessQuiet) {
	::testing::internal::CaptureStderr();
	// An empty file gives 0 as well, so the result alone does not tell the two apart.
	EXPECT_EQ(file_crc32("<DATA>/missing"), 0u);
	EXPECT_EQ(::testing::internal::GetCapturedStderr(),
	          "Could not open file '" + Path_aliases::expand_path("<DATA>/missing") + "\n");
	::testing::internal::CaptureStderr();
	EXPECT_EQ(file_crc32("<DATA>/missing", true), 0u);
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
} // namespace
