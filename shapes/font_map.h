#ifndef LNTF_SHAPES_FONT_MAP_H
#define LNTF_SHAPES_FONT_MAP_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

class Text_msg_file;

// How two-byte UTF-8 sequences become the 8-bit codes of the fonts. The
// "builtin" map serves the engine's own fonts (a sequence becomes one glyph
// code), the "original" map the game's fonts (a sequence becomes a
// replacement text); each code also remembers the UTF-8 text it stands for.
class Font_map {
public:
	// The lines of the two sections of a font_map.txt: a key in hexadecimal,
	// a slash, then a hexadecimal code ("builtin") or a replacement text
	// ("original"). Later lines replace the values of earlier keys; a code's
	// text is the key of the first line that named it.
	void add_builtin_line(std::string_view line);
	void add_original_line(std::string_view line);
	void add_file(const Text_msg_file& file);

	// Rewrites two-byte UTF-8 sequences found in the chosen map; every other
	// byte, and all longer sequences, stay as they are.
	void map_text(std::string& text, bool use_builtin) const;

	// The UTF-8 text a code stands for; empty when none.
	std::string_view code_text(unsigned char code) const { return code_texts_[code].data(); }

private:
	std::unordered_map<std::string, std::string> builtin_;
	std::unordered_map<std::string, std::string> original_;
	std::array<std::array<char, 5>, 256> code_texts_{};
};

// The program's font map, loaded on first use from entry 32 of the engine
// archive and then from <PATCH>/font_map.txt over it.
void load_font_map();
void map_text_to_font(std::string& text, bool use_builtin);
// With the map choice set by the game front end: true when the engine's own
// fonts are in use.
void map_text_for_fonts(std::string& text);
void set_font_map_choice(bool use_builtin);
// Makes every text message file read from now on pass through the map.
void install_font_text_mapper();
// Copies the code's text and its NUL into buffer (5 bytes at least) and gives
// its length; a code without text is written as itself.
size_t font_map_text_for_byte(unsigned char code, char* buffer);

#endif
