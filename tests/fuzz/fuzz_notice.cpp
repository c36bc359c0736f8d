// Any bytes as a Friend Mode notice payload.
#include "app/text_helpers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Parses the input and traps on a result that breaks the rules: text number 0 has no arguments,
// any other lies in 4096 to 8191 with one to four.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::vector<uint8_t> payload(data, data + size);
	const Notice_text notice = parse_printable_runs(payload);
	if (notice.text_number == 0) {
		if (!notice.arguments.empty()) {
			__builtin_trap();
		}
		return 0;
	}
	if (notice.text_number < 4096 || notice.text_number > 8191 || notice.arguments.empty() ||
	    notice.arguments.size() > 4) {
		__builtin_trap();
	}
	for (const std::string& arg : notice.arguments) {
		for (size_t i = 0; i < arg.size(); ++i) {
			const unsigned char c = static_cast<unsigned char>(arg[i]);
			const bool printable = c >= 32 && c <= 126;
			// Byte 2 passes only as an argument's first character.
			if (!printable && !(c == 2 && i == 0)) {
				__builtin_trap();
			}
		}
	}
	return 0;
}
