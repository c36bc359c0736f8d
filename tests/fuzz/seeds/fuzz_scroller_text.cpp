// Credits-like texts: alignment, picture and quoting codes, segments, and
// the markers of the games' glyphs.
#include "seeds.h"

namespace {
std::vector<fuzz_seeds::Seed> texts() {
	using fuzz_seeds::with_head;
	return {with_head({0x10}, std::string("\\P0\n\\CThe Credits\n\n\\RName|\\LRole\r\n#S#|##\\x\n")),
	        with_head({0x03}, std::string("\\P1\\P2\x01\x02\x03\x04\x0f\x1f\nab\\C\n\\P\n|||\n")),
	        with_head({0x08}, std::string("\\L\\R\\C\\P9\\P!end\n"))};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_scroller_text, texts);
