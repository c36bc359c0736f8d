/*
 * Turns two-byte UTF-8 sequences into what the fonts can show, using tables parsed from text lines
 * of the form key, slash, value. One program-wide map is filled on first use, from the engine
 * archive and then from the patch folder, whose lines override earlier ones. The free functions
 * that translate text or look up a code call load_font_map first, so callers need no set-up. The
 * installed converter feeds message files through the same map.
 */
#include "shapes/font_map.h"

#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "shapes/engine_archive.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {
// Pairs of characters, each a hexadecimal byte; a pair that does not begin
// with a digit gives 0, and an odd last character is ignored.
std::string parse_key(std::string_view hex) {
	// "C3A9" gives the two bytes 0xC3 and 0xA9. When only the second character of a pair is no
	// digit, the first stands alone, so "4g" gives 4.
	std::string key;
	key.reserve(hex.size() / 2);
	for (size_t i = 0; i + 1 < hex.size(); i += 2) {
		const int high = hex_digit_value(hex[i]);
		const int low = hex_digit_value(hex[i + 1]);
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
	if (value.empty() || hex_digit_value(value[0]) < 0) {
		return 0;
	}
	// Copied because strtoul needs a terminating NUL, which a view does not promise. Trailing text
	// is ignored, and a number too large for the type comes back as its maximum, so it also fails
	// the byte test.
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
	// The value is a view into line and lives no longer than it does. Only the first slash splits,
	// so a replacement text may contain others.
	value = line.substr(slash + 1);
	return true;
}
} // namespace

void Font_map::add_builtin_line(std::string_view line) {
	std::string key;
	std::string_view value;
	if (!split_line(line, key, value)) {
		return;
	}
	const unsigned char code = parse_code(value);
	auto& text = code_texts_[code];
	// A slot holds four bytes and a NUL, so a longer key is mapped but not remembered as the
	// code's text. This must come before the key is moved into the map below.
	if (key.size() <= 4 && text[0] == '\0') {
		std::memcpy(text.data(), key.data(), key.size());
		text[key.size()] = '\0';
	}
	builtin_[std::move(key)] = std::string(1, static_cast<char>(code));
}

void Font_map::add_file(const Text_msg_file& file) {
	if (const Text_msg_list* builtin = file.section("builtin"); builtin != nullptr) {
		for (const Text_msg_line& line : builtin->entries()) {
			add_builtin_line(line.text);
		}
	}
	if (const Text_msg_list* original = file.section("original"); original != nullptr) {
		for (const Text_msg_line& line : original->entries()) {
			add_original_line(line.text);
		}
	}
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
		// Only bytes of the form 110xxxxx open a two-byte sequence: 0xC3 passes, while 0xE2, which
		// opens three bytes, does not. A lead byte at the very end has no partner and is copied.
		if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
			key[0] = text[i];
			key[1] = text[i + 1];
			if (const auto found = map.find(key); found != map.end()) {
				out += found->second;
				// Steps over the second byte; the loop itself steps over the first.
				++i;
				continue;
			}
		}
		out += text[i];
	}
	text = std::move(out);
}

namespace {
Font_map& program_map() {
	static Font_map map;
	return map;
}

bool font_map_loaded = false;
bool font_map_choice = false;
} // namespace

void load_font_map() {
	// Marked first: the map files are read through the installed converter,
	// which comes back here.
	if (font_map_loaded) {
		return;
	}
	// The mark stays set when loading fails, so the warning appears once and the archive is not
	// tried again.
	font_map_loaded = true;
	size_t size = 0;
	const std::unique_ptr<uint8_t[]> bytes =
	    Archive_entry::read(Archive_entry{File_spec(engine_archive_path()), 32}, size);
	if (bytes != nullptr && size != 0) {
		IBufferDataView view(bytes.get(), size);
		program_map().add_file(Text_msg_file::read(view, false));
	} else {
		std::cerr << "Warning: could not load font_map.txt from orvan.flx" << std::endl;
	}
	if (Path_aliases::is_defined("<PATCH>") && file_exists("<PATCH>/font_map.txt")) {
		IFileDataSource source(File_spec("<PATCH>/font_map.txt"), true);
		if (source.good()) {
			program_map().add_file(Text_msg_file::read(source, false));
		}
	}
}

void map_text_to_font(std::string& text, bool use_builtin) {
	load_font_map();
	program_map().map_text(text, use_builtin);
}

void map_text_for_fonts(std::string& text) {
	map_text_to_font(text, font_map_choice);
}

void set_font_map_choice(bool use_builtin) {
	font_map_choice = use_builtin;
}

void install_font_text_mapper() {
	Text_msg_file::set_text_converter([](std::string& contents, bool flag) { map_text_to_font(contents, flag); });
}

size_t font_map_text_for_byte(unsigned char code, char* buffer) {
	load_font_map();
	const std::string_view text = program_map().code_text(code);
	if (text.empty()) {
		// For code 0 without a text this writes two NULs and still gives a length of 1.
		buffer[0] = static_cast<char>(code);
		buffer[1] = '\0';
		return 1;
	}
	std::memcpy(buffer, text.data(), text.size());
	buffer[text.size()] = '\0';
	return text.size();
}
