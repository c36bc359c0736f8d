// The three archive kinds, each with empty, small and nested entries.
#include "seeds.h"
#include "support/archive_fixtures.h"

namespace {
using test_support::bytes_of;
using test_support::Bytes;

// One list of entry bodies feeds both the flex and the table seeds, while the IFF seeds name their
// own chunks. Each kind also gets an archive with no entries at all.
std::vector<Bytes> entries() {
	return {{}, bytes_of("one"), Bytes(300, 0x5A), bytes_of("a longer entry of text\n")};
}

std::vector<fuzz_seeds::Seed> flex() {
	return {test_support::flex_file({}), test_support::flex_file(entries()),
	        test_support::flex_file({test_support::flex_file(entries()), bytes_of("x")}, "nested", 0)};
}

std::vector<fuzz_seeds::Seed> iff() {
	// The bodies are 3, 4 and 0 bytes long, because IFF pads a chunk of odd length to an even one.
	// SHAP comes twice, so a type does not identify one chunk.
	return {test_support::iff_file("SHPS", {}),
	        test_support::iff_file("SHPS", {{"SHAP", bytes_of("odd")}, {"TEXT", bytes_of("even")}, {"SHAP", {}}})};
}

std::vector<fuzz_seeds::Seed> table() {
	return {test_support::table_file({}), test_support::table_file(entries())};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_flex, flex);
LNTF_FUZZ_SEEDS(fuzz_iff, iff);
LNTF_FUZZ_SEEDS(fuzz_table, table);
