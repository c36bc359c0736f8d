#ifndef LNTF_FRIEND_FORMAT_MESSAGE_H
#define LNTF_FRIEND_FORMAT_MESSAGE_H

#include <cstdint>
#include <string>
#include <vector>

// The id of message-table text n in the form the formatting takes.
constexpr uint32_t message_id(int text) {
	return static_cast<uint32_t>(text + 1024);
}

// The text of message number id (0 gives an empty text) with its placeholders
// filled: "%%" is a percent sign, "%1" .. "%9" the argument of that position
// (nothing when there is none), "%s" the next argument in order, counted apart
// from the positional ones; any other percent sign stays as written.
std::string format_message(uint32_t id, const std::vector<std::string>& arguments);
// The same with one argument.
std::string format_message_arg(uint32_t id, const std::string& argument);

#endif
