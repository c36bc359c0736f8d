// Sectioned text files, configuration texts and text boxes.
#include "seeds.h"
#include "support/archive_fixtures.h"

#include <cstdint>
#include <string>

namespace {
using fuzz_seeds::of_text;
using fuzz_seeds::Seed;

// The qualified calls reach the fixture writer, which shares its name with this function. The
// second seed has CRLF line ends. The third is written by hand for a comment, a section without a
// name and one without lines.
std::vector<Seed> text_msg_file() {
	return {of_text(test_support::text_msg_file({{"", {{0, "first"}, {-1, "running"}, {5, "fifth"}}},
	                                             {"version", {{0, "3"}}},
	                                             {"shapes", {{0, "sword"}, {1023, "last"}}},
	                                             {"empty", {}}})),
	        of_text(test_support::text_msg_file({{"msgs", {{1024, "message"}, {-1, "next"}}}}, "\r\n")),
	        of_text("# a comment\n%%section a\n1:x\n%%endsection\n%%section\n%%endsection\n")};
}

// Three different root elements. The first text also has a comment, an empty element and the five
// predefined XML entities; the last has a value with line breaks inside it.
std::vector<Seed> config() {
	return {of_text("<config>\n  <!-- kept -->\n  <disk>\n    <data_path>data</data_path>\n    <game_paths/>\n  "
	                "</disk>\n  <gameplay>\n    <title>Dungeons &amp; Dragons &lt;&gt;&quot;&apos;</title>\n  "
	                "</gameplay>\n</config>\n"),
	        of_text("<modinfo><name>mod</name><version>1</version></modinfo>"),
	        of_text("<notebook><note><text>\n a\n b \n</text></note></notebook>")};
}

std::vector<Seed> font_map() {
	return {of_text(test_support::text_msg_file({{"builtin", {{0x80, "\\u00e9"}, {0x81, "e"}}},
	                                             {"fontmap", {{0xE9, "\\u00e9"}, {0x41, "A"}}}})),
	        of_text("%%section fontmap\n233:\\xc3\\xa9\n%%endsection\n")};
}

// Eight bytes of metrics and box, then the text.
Seed text_box(const std::string& text, uint8_t width) {
	// The width is the fifth head byte and the only one that varies between the boxes.
	return fuzz_seeds::with_head({3, 4, 2, 0, width, 20, 9, 1}, text);
}

// The narrower box gets the word too long for a line, along with the characters * and ~. The empty
// text in a box of width 1 leaves just the eight head bytes.
std::vector<Seed> text_boxes() {
	return {text_box("The quick brown fox jumps over the lazy dog.", 60),
	        text_box("A line*another~ a very-long-word-that-does-not-fit-anywhere\nend", 30), text_box("", 1)};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_text_msg_file, text_msg_file);
LNTF_FUZZ_SEEDS(fuzz_config, config);
LNTF_FUZZ_SEEDS(fuzz_font_map, font_map);
LNTF_FUZZ_SEEDS(fuzz_text_box, text_boxes);
