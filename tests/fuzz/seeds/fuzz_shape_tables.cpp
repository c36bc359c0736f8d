// Every section of the three table files, static and patch.
#include "seeds.h"
#include "support/fuzz_parts.h"
#include "support/shape_data_fixtures.h"

#include <cstdint>
#include <string>

namespace {
using test_support::Data_file_writer;

// Static and patch differ only in the first paperdoll_source line. The name %skin comes back in
// the patch version of avatar_data(), while %missing appears in no other table here.
std::string shape_files(bool patch) {
	return Data_file_writer()
	    .section("paperdoll_source")
	    .line(patch ? "si" : "flx")
	    .line("static")
	    .section("gump_imports")
	    .line("10/%a")
	    .line("13/77")
	    .section("blue_shapes")
	    .line("-1/60")
	    .line("4/%missing")
	    .section("multiracial_imports")
	    .line("400/%skin")
	    .text();
}

// Only the second multiracial_table line depends on patch: a %skin name there, the negative number
// -5 in the static version.
std::string avatar_data(bool patch) {
	return Data_file_writer()
	    .section("defaultshape")
	    .line("0/721/5/6")
	    .line("1/989/0/0")
	    .section("baseracesex")
	    .line("0/1")
	    .section("multiracial_table")
	    .line("0/0/721/1156/1/0/2/0")
	    .line(patch ? "2/1/%skin/1157/3/0/4/0" : "1/1/-5/1157/3/0/4/0")
	    .section("unselectable_races_table")
	    .line("2")
	    .section("petra_face_table")
	    .line("3/30")
	    .section("usecode_info")
	    .line("0:Avatar_dies/5")
	    .line("1/0x400/2")
	    .text();
}

// The sections share a few gump numbers, above all 30, so that one gump collects data from many of
// them. The patch version names gump 31 instead of 30 and repeats the rest.
std::string gump_info(bool patch) {
	return Data_file_writer()
	    .section("container_area")
	    .line("10/1/2/3/4")
	    .section("checkmark_pos")
	    .line("30/10/20/31")
	    .section("special")
	    .line("30")
	    .section("snap_zones")
	    .line("20/a/0/0/10/10/5/5/1/hand")
	    .section("dynamic_buttons")
	    .line("30/1/2/3/4/5/6/7/8/9/10")
	    .section("dynamic_texts")
	    .line("10/7/1/2/3")
	    .section("dynamic_shapes")
	    .line("30/1/2/3/4/5/1")
	    .section("dynamic_sliders")
	    .line("30/1/2/3/4/5/6/7/8/9/10/11/12/13")
	    .section("gump_name")
	    .line(patch ? "31/patched" : "30/big chest")
	    .section("shortcutbar_icon")
	    .line("5/1/1/300/0")
	    .section("shortcutbar_action")
	    .line("5/TOGGLE_COMBAT/0/INVENTORY/1")
	    .text();
}

// Flags and probe become the first two bytes, ahead of the joined parts.
fuzz_seeds::Seed seed(uint8_t flags, uint8_t probe, const std::vector<std::string>& parts) {
	return fuzz_seeds::with_head({flags, probe}, test_support::join_fuzz_parts(parts));
}

// The parts go by position: shape files, avatar data and gump info, each as static and then patch.
// A file that is absent must therefore be passed as an empty string, as in the second seed, or the
// later ones would move up a place. That seed probes 30, the number most gump lines start with.
// The last seed has no parts at all, leaving little beyond its two head bytes.
std::vector<fuzz_seeds::Seed> seeds() {
	return {
	    seed(0, 2, {shape_files(false), shape_files(true), avatar_data(false), avatar_data(true), gump_info(false),
	                gump_info(true)}),
	    seed(0, 30, {shape_files(false), "", avatar_data(false), "", gump_info(false), ""}),
	    // Lines meant for one section in every section, and a game being edited
	    // without its static files.
	    seed(1, 5, {"10/%a", "", "0/721/5/6", "2/1/%a/1157/3/0/4/0", "30/1/2/3/4/5/6/7/8/9/10", "5/1/1/300/0"}),
	    seed(2, 0, {}),
	};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_shape_tables, seeds);
