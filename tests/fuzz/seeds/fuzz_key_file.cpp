// Key files: modifiers and names, numbers, usecode names, descriptions, the
// refused keys, an over-long line and a last line without its newline.
// Text events: characters of one to four UTF-8 bytes, a broken sequence, and
// the four bytes of a key event (press or release, scancode, modifiers).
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

std::vector<Seed> text_inputs() {
	return {fuzz_seeds::of_text("a"),
	        fuzz_seeds::of_text("\xC3\xA9"),
	        fuzz_seeds::of_text("\xE2\x82\xAC"),
	        fuzz_seeds::of_text("\xF0\x9F\x98\x80"),
	        fuzz_seeds::of_text("\xE2\x82"),
	        {0x01, 0x04, 0x00, 0x00},  // press, A, no modifier
	        {0x03, 0x04, 0x01, 0x00},  // press, A, left shift, keypad path
	        {0x01, 0x28, 0x40, 0x00},  // press, Return, left control
	        {0x02, 0x3A, 0x00, 0x01}}; // release, F1, left alt
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_key_file, key_files);
LNTF_FUZZ_SEEDS(fuzz_text_input, text_inputs);
