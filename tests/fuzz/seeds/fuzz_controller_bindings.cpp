// Controller settings: none, every button bound, empty values, letter case,
// unknown names, key actions, and numbers out of range or not numbers.
#include "seeds.h"
#include "support/controller_config.h"

#include <string>
#include <vector>

namespace {
using fuzz_seeds::Seed;
using test_support::controller_config_text;

// Each seed is the text of a whole config file. The first is written out by hand and has no
// controller settings, while the others come from key and value pairs that controller_config_text
// turns into config text, where a slash in a key separates a group from the entry in it.
std::vector<Seed> controller_files() {
	// The number cases are a negative speed, a word where a number belongs, a zero, and
	// 99999999999, which does not fit in 32 bits (the signed limit is 2147483647). South has an
	// empty value under buttons and NONE under hold, so both ways of naming no action appear for
	// one button.
	return {fuzz_seeds::of_text("<config>\n</config>\n"),
	        fuzz_seeds::of_text(controller_config_text({{"enabled", "no"},
	                                                    {"swap_south_east", "yes"},
	                                                    {"pointer_speed", "-5"},
	                                                    {"pointer_hide_ms", "x"}})),
	        fuzz_seeds::of_text(controller_config_text({{"pointer_speed", "99999999999"}, {"pointer_hide_ms", "0"}})),
	        fuzz_seeds::of_text(controller_config_text({{"buttons/south", ""},
	                                                    {"buttons/east", "target_act"},
	                                                    {"buttons/lefttrigger", "BACKPACK"},
	                                                    {"buttons/righttrigger", "SHIFT"},
	                                                    {"buttons/dpup", "QUICK_SAVE"},
	                                                    {"buttons/guide", "ALT"},
	                                                    {"hold/south", "NONE"},
	                                                    {"hold/touchpad", "ITEM_MENU"},
	                                                    {"hold/misc1", "TOGGLE_COMBAT"}}))};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_controller_bindings, controller_files);
