// Shape frames of both kinds, and the entry readers of the shape data files.
#include "seeds.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"

#include <cstdint>
#include <string>

namespace {
using fuzz_seeds::Seed;
using test_support::Data_file_writer;
using test_support::Scanlines;

// Takes raw bytes, so binary tables and text share one way of getting their mode byte.
Seed with_mode(uint8_t mode, const std::vector<uint8_t>& bytes) {
	return fuzz_seeds::with_head({mode}, bytes);
}

std::vector<Seed> frames() {
	// The small frame is two by two and stored plain. The next has rows of seven with long runs of
	// one digit, which suits encoded scanlines, and a non-zero offset of 3 and 1.
	const auto small = test_support::rle_frame({"12", "3."}, 0, 0, Scanlines::plain);
	const auto runs = test_support::rle_frame({"1111.22", "..333..", "4444444"}, 3, 1, Scanlines::encoded);
	// The digit at row r and column c is (r + c) % 8, so each row is the one above moved by one
	// place and no two rows are equal.
	const auto tile = test_support::flat_tile({"01234567", "12345670", "23456701", "34567012", "45670123",
	                                           "56701234", "67012345", "70123456"});
	// Mode 0 goes with a whole shape entry of several frames, mode 1 with a single bare frame.
	return {with_mode(0, test_support::rle_shape_entry({small, runs})), with_mode(1, runs), with_mode(1, small),
	        with_mode(0, test_support::flat_shape_entry({tile, tile}))};
}

// The first byte picks the reader (mode 0 text files, 1 one entry, 2 a binary
// table) and the game; see the target.
std::vector<Seed> data_entries() {
	// One line per section is enough here, as the aim is to reach several entry readers with one
	// text.
	const std::string text = Data_file_writer()
	                             .version(6)
	                             .section("explosions")
	                             .line("1/3/255")
	                             .section("animation")
	                             .line("1/0/4/1/0")
	                             .section("actor_flags")
	                             .line("8/0/1/0/1")
	                             .section("light_data")
	                             .line("2/1/5")
	                             .section("bodyshapes")
	                             .line("3/400")
	                             .text();
	// The records carry two pairs and one pair, so their lengths differ within one table.
	const auto table = test_support::binary_table(
	    {test_support::binary_record(1, 10, {{2, 5}, {3, 1}}), test_support::binary_record(2, 10, {{4, 9}})});
	// Adding 3 keeps the reader and changes the game: 1 + 3 sends byte 4 for reader 1, and 2 + 3
	// sends byte 5 for reader 2.
	return {with_mode(0, std::vector<uint8_t>(text.begin(), text.end())),
	        with_mode(1 + 3, std::vector<uint8_t>{'1', '/', '2', '/', '3'}), with_mode(2, table),
	        with_mode(2 + 3, test_support::binary_table({test_support::binary_record(7, 25, {{2, 1}})}, 1))};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_shape_frame, frames);
LNTF_FUZZ_SEEDS(fuzz_shape_data_entries, data_entries);
