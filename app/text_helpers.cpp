/*
 * Fills numbered messages, encodes a text number as an argument and decodes notices that arrive as
 * bytes. The decoder lets the character 2 through at the start of an argument, so a reference made
 * by format_hex4 survives it intact. A payload it refuses gives a notice with number 0.
 */
#include "app/text_helpers.h"

#include "friend/format_message.h"

#include <cstdio>

std::string format_message_args(int text_number, std::initializer_list<std::string> arguments) {
	// A negative number is taken as unsigned, as every text number is: it
	// names no text and expands "Missing String".
	return format_message(static_cast<uint32_t>(text_number), std::vector<std::string>(arguments));
}

std::string format_hex4(unsigned value) {
	char digits[5];
	// The mask keeps the value to four digits, which fit the buffer with the terminator: 0x12345
	// gives "2345".
	std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
	return std::string(1, '\x02') + digits;
}

Notice_text parse_printable_runs(const std::vector<uint8_t>& payload) {
	if (payload.empty() || payload[0] != 1) {
		return {};
	}
	// Bytes 0x10 and 0x05 give 0x1005, or 4101. A payload too short for a number gives 0, which
	// the range test refuses.
	const unsigned number = payload.size() >= 3 ? (unsigned(payload[1]) << 8) | payload[2] : 0;
	if (number < 4096 || number > 8191) {
		return {};
	}
	Notice_text notice;
	notice.text_number = static_cast<uint16_t>(number);
	// One argument exists from the start, so back() is valid and a payload without argument bytes
	// yields one empty string.
	notice.arguments.emplace_back();
	for (size_t i = 3; i < payload.size(); ++i) {
		const uint8_t b = payload[i];
		std::string& current = notice.arguments.back();
		if (b == 0) {
			if (notice.arguments.size() == 4) {
				break;
			}
			notice.arguments.emplace_back();
		} else if (b >= 32 && b <= 126) {
			current += static_cast<char>(b);
		} else if (b == 2 && current.empty()) {
			current += '\x02';
		}
	}
	return notice;
}
