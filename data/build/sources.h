// Readers of the engine data sources in data/: glyph sets and font lists, text
// shape files, palettes, tables and the archive manifests. They turn the
// person-editable text into pictures and bytes; encoding and archiving is the
// engine writers' work (writers.h).
#pragma once

#include "picture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Data_build {

// A glyph set as drawn: glyph rows start at the top of the capitals.
struct Glyph_set {
	int cap = 7;         // rows from the top of the capitals to the base line
	int xheight = 5;     // rows of the small letters
	int accent_room = 2; // rows above the capitals for accents
	int descent = 2;     // rows below the base line
	std::map<int, Picture> glyphs;
	std::map<std::string, Picture> bases;
	std::map<std::string, Picture> accents;
	struct Compose {
		int code;
		std::string base;
		std::string accent;
		std::string file;
		int line;
	};
	std::vector<Compose> composes;

	// The picture of code c with its accents applied, rows from the cap top;
	// null when the set has no such glyph.
	const Picture* find(int code) const;
};

// Reads a glyph file and the files it inherits from, and builds the composed
// letters from the final bases.
Glyph_set load_glyph_set(const std::filesystem::path& file);

// One numbered font made from a glyph set: 256 glyph frames, one per code,
// each with its origin on the base line. Codes the set lacks show its '?'.
struct Font_style {
	std::uint8_t ink = 0;
	std::optional<std::uint8_t> shadow;
	int gap = 0;
	int pad = 0; // blank rows under the descenders
};
Shape_pictures build_font(const Glyph_set& set, const Font_style& style);

// A font list: font number -> its glyph frames. Numbers not listed are empty.
std::map<int, Shape_pictures> load_font_list(const std::filesystem::path& file);

// Reads a text shape file. Canvas text is drawn with the given glyph set.
Shape_sections load_shape_file(const std::filesystem::path& file, const Glyph_set& text_glyphs);

// Draws text into a picture: (x, y) is the top of the capitals, each glyph
// pixel becomes a scale x scale block; returns the width drawn.
int draw_text(Picture& pic, const Glyph_set& set, int x, int y, int scale, std::uint8_t colour,
              const std::string& text);
int text_width(const Glyph_set& set, int scale, const std::string& text, const std::string& file, int line);

// 256 lines of "red green blue" (0-63) -> the 768-byte palette.
std::vector<std::uint8_t> load_palette(const std::filesystem::path& file);
// Lines of "red green blue strength" (0-255) -> count byte and records.
std::vector<std::uint8_t> load_blends(const std::filesystem::path& file);
// "version V" and lines of "shape gump font" -> the binary container table.
std::vector<std::uint8_t> load_container_table(const std::filesystem::path& file);

// A music score (data/music/*.score.txt) -> a standard MIDI file of one
// track: "division N", "tempo US", "at TICK", "program CH P", "control CH C V",
// "note CH KEY VELOCITY LENGTH", "dt1 ADDRESS BYTES..." (a Roland data set to
// the MT-32, its checksum worked out), "rest LENGTH"; '#' starts a comment.
std::vector<std::uint8_t> load_music_score(const std::filesystem::path& file);

// A list of sound effects (data/sounds/*.txt) -> one RIFF WAVE per line,
// 8-bit mono PCM at 11025 Hz: "WAVE PITCH LENGTH ENVELOPE" with WAVE sine,
// square, saw or noise, PITCH in Hz (for noise: how often it changes, in
// Hz), LENGTH in ms and ENVELOPE flat, decay, rise or pulse; '#' starts a
// comment.
std::vector<std::vector<std::uint8_t>> load_sound_list(const std::filesystem::path& file);

// An archive manifest (data/NAME.txt).
struct Manifest_entry {
	int number = 0;
	std::string kind;
	std::vector<std::string> sources;
	int line = 0;
};
struct Manifest {
	std::filesystem::path file;
	std::string title;
	int count = 0;
	std::vector<Manifest_entry> entries; // in number order, no duplicates
};
Manifest load_manifest(const std::filesystem::path& file);

// Splits a line at blanks (spaces and tabs).
std::vector<std::string> split_words(const std::string& line);
// A whole number, decimal or 0x-hexadecimal; throws Source_error otherwise.
long parse_number(const std::string& word, const std::string& file, int line);
std::vector<std::string> read_lines(const std::filesystem::path& file);

} // namespace Data_build
