// Data-driven gumps of every kind of widget, with the actions that reach
// them.
#include "seeds.h"
#include "support/fuzz_parts.h"
#include "support/shape_data_fixtures.h"

#include <string>
#include <vector>

namespace {
using test_support::Data_file_writer;

// Gump shape 6 with two overlapping zones and one of each widget; gump
// shape 3 with a vertical slider whose range is as wide as it can be.
std::string patch(int flags) {
	return Data_file_writer()
	    .section("container_area")
	    .line("6/4/4/40/30/" + std::to_string(flags))
	    .line("3/0/0/20/20")
	    .section("snap_zones")
	    .line("6/a/0/0/30/10/20/5/0/reagent")
	    .line("6/b/10/0/30/10/30/5/0/candle")
	    .line("6/c/0/5/20/20/0/12/2/focus")
	    .section("dynamic_buttons")
	    .line("6/2/1/1/0/1/-1/4/0/-1/0")
	    .line("6/10/20/1/0/1/-1/-1/1/-1/0")
	    .line("6/3/30/1/0/1/-1/-1/2/-1/0")
	    .section("dynamic_texts")
	    .line("6/1/5/5/1/1/2")
	    .section("dynamic_shapes")
	    .line("6/2/8/8/4/0/1")
	    .section("dynamic_sliders")
	    .line("6/3/2/20/2/3/1/0/100/10/0/90/6/1")
	    .line("3/4/0/0/3/2/5/-2147483648/2147483647/2147483647/2147483647/-5/9/0")
	    .section("gump_name")
	    .line("6/tray")
	    .text();
}

std::vector<fuzz_seeds::Seed> seeds() {
	const std::string clicks = std::string("\x10\x20") + "\x01\x60\x60" + "\x01\x70\x64" + "\x04\x70\x60\x01\x00" + "\x05\x70\x78\x20\x30\x40\x50" +
	                           "\x01\x60\x60" + "\x02\x01\x01" + "\x03\x00\x60\x60" + "\x04\x62\x62\x01\x62\x62\x62\x62" +
	                           "\x00\x06\x07\x60\x60";
	return {
	    fuzz_seeds::of_text(test_support::join_fuzz_parts({patch(0x3F), clicks})),
	    fuzz_seeds::of_text(test_support::join_fuzz_parts({patch(0), clicks})),
	    fuzz_seeds::of_text(test_support::join_fuzz_parts({patch(0x1F), ""})),
	};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_dynamic_gump, seeds);
