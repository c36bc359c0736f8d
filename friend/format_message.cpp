/*
 * Expands one message-table text in a single pass from left to right, so text brought in by an
 * argument is never searched for placeholders itself.
 */
#include "friend/format_message.h"

#include "shapes/message_table.h"

std::string format_message(uint32_t id, const std::vector<std::string>& arguments) {
	if (id == 0) {
		return {};
	}
	// Below 1024 the unsigned difference runs past every list: "Missing String".
	const std::string_view pattern = Message_table::message_text(id - 1024);
	std::string out;
	out.reserve(pattern.size());
	// Only "%s" moves this on: with the arguments a and b, "%2 %s %s" gives "b a b", because "%2"
	// leaves the sequence where it was.
	size_t next_sequential = 0;
	for (size_t i = 0; i < pattern.size(); ++i) {
		const char c = pattern[i];
		if (c != '%' || i + 1 >= pattern.size()) {
			out += c;
			continue;
		}
		const char spec = pattern[i + 1];
		if (spec == '%') {
			out += '%';
		} else if (spec >= '1' && spec <= '9') {
			const size_t position = static_cast<size_t>(spec - '1');
			if (position < arguments.size()) {
				out += arguments[position];
			}
		} else if (spec == 's') {
			if (next_sequential < arguments.size()) {
				out += arguments[next_sequential];
			}
			++next_sequential;
		} else {
			out += '%';
			out += spec;
		}
		++i;
	}
	return out;
}

std::string format_message_arg(uint32_t id, const std::string& argument) {
	return format_message(id, {argument});
}
