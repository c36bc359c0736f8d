#include "shapes/font_map.h"

#include <cstdlib>
#include <cstring>

namespace {
int hex_digit(char c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}

// Pairs of characters, each a hexadecimal byte; a pair that does not begin
// with a digit gives 0, and an odd last character is ignored.
std::string parse_key(std::string_view hex) {
	std::string key;
	key.reserve(hex.size() / 2);
	for (size_t i = 0; i + 1 < hex.size(); i += 2) {
		const int high = hex_digit(hex[i]);
		const int low = hex_digit(hex[i + 1]);
		int byte = 0;
		if (high >= 0) {
			byte = low >= 0 ? high * 16 + low : high;
		}
		key += static_cast<char>(byte);
	}
	return key;
}

// A hexadecimal number as the C library reads one; 0 when it does not begin
// with a digit or is no byte.
unsigned char parse_code(std::string_view value) {
	if (value.empty() || hex_digit(value[0]) < 0) {
		return 0;
	}
	const std::string text(value);
	const unsigned long code = std::strtoul(text.c_str(), nullptr, 16);
	return code > 255 ? 0 : static_cast<unsigned char>(code);
}

bool split_line(std::string_view line, std::string& key, std::string_view& value) {
	const size_t slash = line.find('/');
	if (slash == std::string_view::npos) {
		return false;
	}
	key = parse_key(line.substr(0, slash));
	value = line.substr(slash + 1);
	return true;
}
}  // namespace

void Font_map::add_builtin_line(std::string_view line) {
	std::string key;
	std::string_view value;
	if (!split_line(line, key, value)) {
		return;
	}
	const unsigned char code = parse_code(value);
	auto& text = code_texts_[code];
	if (key.size() <= 4 && text[0] == '\0') {
		std::memcpy(text.data(), key.data(), key.size());
		text[key.size()] = '\0';
	}
	builtin_[std::move(key)] = std::string(1, static_cast<char>(code));
}

void Font_map::add_original_line(std::string_view line) {
	std::string key;
	std::string_view value;
	if (!split_line(line, key, value)) {
		return;
	}
	original_[std::move(key)] = std::string(value);
}

void Font_map::map_text(std::string& text, bool use_builtin) const {
	const auto& map = use_builtin ? builtin_ : original_;
	if (map.empty()) {
		return;
	}
	std::string out;
	out.reserve(text.size());
	std::string key(2, '\0');
	for (size_t i = 0; i < text.size(); ++i) {
		const unsigned char c = static_cast<unsigned char>(text[i]);
		if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
			key[0] = text[i];
			key[1] = text[i + 1];
			if (const auto found = map.find(key); found != map.end()) {
				out += found->second;
				++i;
				continue;
			}
		}
		out += text[i];
	}
	text = std::move(out);
}
