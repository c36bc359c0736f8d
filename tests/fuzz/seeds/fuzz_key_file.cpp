// Key files: modifiers and names, numbers, usecode names, descriptions, the
// refused keys, an over-long line and a last line without its newline.
#include "seeds.h"

#include <string>

namespace {
using fuzz_seeds::Seed;

std::vector<Seed> key_files() {
	return {{},
	        fuzz_seeds::of_text("ctrl-alt-shift-f1 QUIT\na HELP\nA TEST # text\n"),
	        fuzz_seeds::of_text("u USEITEM 1 2 3 4 5\nw USEITEM 99999999999 -99999999999 #-\n"),
	        fuzz_seeds::of_text("x CALL_USECODE name 3\nc CREATE_ITEM\nCTRL-c CREATE_ITEM 5\n"),
	        fuzz_seeds::of_text("% QUIT\nCTRL- QUIT\nq\nq NOPE\nF16 QUIT\nkp+ WALK_EAST 2"),
	        fuzz_seeds::of_text(std::string(1100, 'k') + "\nb QUIT\n")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_key_file, key_files);
