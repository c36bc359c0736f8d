#ifndef LNTF_APP_TEXT_HELPERS_H
#define LNTF_APP_TEXT_HELPERS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Small text helpers of the shell and of Friend Mode play. Text numbers are
// message-table indexes plus 1024; 0 means no text.

// The numbered message with "%%", "%1".."%9" and "%s" filled from the
// arguments (once: a '%' inside an argument stays as it is).
std::string format_message_args(int text_number, std::initializer_list<std::string> arguments);

// An argument naming another text by its number: the character 2 and the low
// 16 bits of the number as four upper-case hex digits.
std::string format_hex4(unsigned value);

// A Friend Mode notice as a peer sent it: a text number (4096..8191) and one
// to four argument strings. The empty notice has number 0 and no strings.
struct Notice_text {
	uint16_t text_number = 0;
	std::vector<std::string> arguments;
};

// Decodes a notice payload: byte 1, the text number big-endian, then
// arguments ended by 0 bytes. Only printable ASCII is kept, and a byte 2 only
// as the first character of an argument; a text number outside 4096..8191
// gives the empty notice.
Notice_text parse_printable_runs(const std::vector<uint8_t>& payload);

#endif
