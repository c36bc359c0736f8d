// A game's text.flx of each size class, a textmsg.txt in the static and the
// patch folder, and the engine's message files.
#include "seeds.h"
#include "support/archive_fixtures.h"
#include "support/fuzz_parts.h"

#include <cstdint>
#include <string>

namespace {
using test_support::Bytes;

// Entry i holds "text i" and a closing zero byte, so entry 12 is "text 12" plus the zero. The
// count alone decides the size class.
std::string text_flx(size_t entries) {
	std::vector<Bytes> texts;
	for (size_t i = 0; i < entries; ++i) {
		std::string text = "text " + std::to_string(i);
		texts.emplace_back(text.begin(), text.end());
		texts.back().push_back(0);
	}
	const Bytes flex = test_support::flex_file(texts, "text");
	// Built from iterators, because the archive contains zero bytes that a C string conversion
	// would stop at.
	return std::string(flex.begin(), flex.end());
}

// Only the first message varies, which lets the default, French and patched files be told apart by
// their text.
std::string engine_messages(const char* first) {
	return test_support::text_msg_file({{"", {{1024, first}, {-1, "second"}, {1030, "later"}}}});
}

const std::string textmsg = test_support::text_msg_file({{"shapes", {{0, "sword"}, {1, "shield"}}},
                                                         {"msgs", {{0, "a message"}, {3, "another"}}},
                                                         {"miscnames", {{0, "misc"}}}});

fuzz_seeds::Seed seed(uint8_t flags, const std::vector<std::string>& parts) {
	return fuzz_seeds::with_head({flags}, test_support::join_fuzz_parts(parts));
}

std::vector<fuzz_seeds::Seed> seeds() {
	// The values are separate bits and can be or-ed: serpent, expansion and patch make 0x23;
	// patch, textmsg_in_patch and french make 0x68.
	const uint8_t serpent = 1, expansion = 2, french = 1 << 3, patch = 0x20, textmsg_in_patch = 0x40;
	// Parts go by position: text.flx, textmsg.txt, then the default, French and patched messages.
	// An empty part holds the place of a file left out; trailing ones are simply omitted.
	return {
	    seed(0, {text_flx(3), {}, engine_messages("first")}),
	    seed(serpent, {text_flx(1300), {}, engine_messages("first"), {}, engine_messages("patched")}),
	    seed(serpent | expansion | patch, {text_flx(1700), {}, engine_messages("first"), {}, engine_messages("patched")}),
	    seed(patch | textmsg_in_patch | french, {text_flx(1030), textmsg, engine_messages("first"),
	                                             engine_messages("premier"), engine_messages("patched")}),
	    seed(0, {{}, textmsg, engine_messages("first")}),
	};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_text_flx, seeds);
