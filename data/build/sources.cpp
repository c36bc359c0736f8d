/*
 * Turns the builder's text sources into what gets encoded: glyph sets, fonts and shapes become
 * Pictures, while palettes, blend and container tables, music scores and sounds become finished
 * byte vectors. Loaders read a whole file with read_lines, take it line by line through
 * split_words, next_directive or value_lines, and send numbers through parse_number before
 * checking their range. Bad input ends the load with a Source_error that carries a line counted
 * from 1, or 0 when the file as a whole is at fault. load_font_list loads the glyph sets it names
 * itself, while load_shape_file draws its text with a set the caller has loaded before.
 */
#include "sources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>

namespace Data_build {

std::vector<std::string> read_lines(const std::filesystem::path& file) {
	// Binary mode keeps line ends as they are on disk on each platform, so the carriage return is
	// cut by hand below.
	std::ifstream in(file, std::ios::binary);
	if (!in)
		throw Source_error(file.string(), 0, "cannot open the file");
	std::vector<std::string> lines;
	std::string line;
	while (std::getline(in, line)) {
		// Without this a file with CRLF ends would have picture rows one character too wide and a
		// last word that fails to parse.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		lines.push_back(line);
	}
	return lines;
}

// Splits on runs of spaces and tabs, so indentation and double blanks yield no empty words. A
// blank line gives an empty vector, which callers must test before they touch words[0].
std::vector<std::string> split_words(const std::string& line) {
	std::vector<std::string> words;
	std::size_t i = 0;
	while (i < line.size()) {
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
			++i;
		std::size_t start = i;
		while (i < line.size() && line[i] != ' ' && line[i] != '\t')
			++i;
		if (i > start)
			words.push_back(line.substr(start, i - start));
	}
	return words;
}

// The whole word has to be consumed: "12a" stops at used = 1 and throws. Decimal is the default,
// also with a leading zero, and a sign is accepted there.
long parse_number(const std::string& word, const std::string& file, int line) {
	std::size_t used = 0;
	long value = 0;
	try {
		// The prefix is cut off before stol, so its two characters are added back to used: "0x1F"
		// reads "1F", used is 2 + 2 = 4, the word's size. A bare "0x" fails the size test, is read
		// as decimal 0 with used = 1, and throws.
		bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
		value = std::stol(hex ? word.substr(2) : word, &used, hex ? 16 : 10);
		if (hex)
			used += 2;
	} catch (const std::exception&) {
		// Covers both words without digits and values too large for a long; 0 differs from the
		// size of a non-empty word, so the check below reports them.
		used = 0;
	}
	// The empty word needs its own test, since used = 0 would equal its size. Callers rely on this
	// by passing "" for a missing number.
	if (word.empty() || used != word.size())
		throw Source_error(file, line, "'" + word + "' is not a number");
	return value;
}

namespace {

std::uint8_t parse_colour(const std::string& word, const std::string& file, int line) {
	long v = parse_number(word, file, line);
	if (v < 0 || v > 255)
		throw Source_error(file, line, "colour " + word + " is outside 0-255");
	return static_cast<std::uint8_t>(v);
}

// Moves i to the next line that is neither blank nor a comment and splits it;
// false at the end of the lines.
bool next_directive(const std::vector<std::string>& lines, std::size_t& i, std::vector<std::string>& words) {
	// i stays on the line that was found. The caller has to step past it before the next call, or
	// it gets the same line again.
	for (; i < lines.size(); ++i) {
		words = split_words(lines[i]);
		// A '#' starts a comment here only as the first character of the first word, so "colour #
		// 3" remains a directive.
		if (!words.empty() && words[0][0] != '#')
			return true;
	}
	return false;
}

bool is_blank(const std::string& line) {
	// True for an empty line too, as all_of holds for an empty range.
	return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Reads picture rows from lines[i] on until a line for which at_end holds;
// i is left on that line. Every row must have the first row's width.
Picture read_rows(const std::vector<std::string>& lines, std::size_t& i, const std::string& file,
                  const std::map<char, std::uint8_t>& legend, bool (*at_end)(const std::string&)) {
	std::vector<std::string> rows;
	// Rows are contiguous, so row r of the picture came from line first_line + r; the legend error
	// below counts on that.
	int first_line = static_cast<int>(i) + 1;
	// Rows are taken as they stand, without splitting or comment handling: blanks count towards
	// the width, and '#' is an ordinary legend character.
	for (; i < lines.size() && !at_end(lines[i]); ++i) {
		if (!rows.empty() && lines[i].size() != rows.front().size())
			throw Source_error(file, static_cast<int>(i) + 1,
			                   "row is " + std::to_string(lines[i].size()) + " wide, the first row " +
			                       std::to_string(rows.front().size()));
		rows.push_back(lines[i]);
	}
	// Has to come before the picture is made, because rows.front() needs at least one row.
	if (rows.empty())
		throw Source_error(file, first_line, "picture without rows");
	Picture pic(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
	for (int r = 0; r < pic.height; ++r)
		for (int c = 0; c < pic.width; ++c) {
			char ch = rows[r][c];
			// The picture starts out filled with transparent, so a '.' needs neither a legend
			// entry nor a write.
			if (ch == '.')
				continue;
			auto it = legend.find(ch);
			if (it == legend.end())
				throw Source_error(file, first_line + r, std::string("'") + ch + "' is not in the legend");
			pic.set(c, r, it->second);
		}
	return pic;
}

// End test for glyph files, where a blank line closes a picture. The end of the file closes it
// just as well, so no check follows there.
bool blank_ends(const std::string& line) {
	return is_blank(line);
}
// End test for shape files. It compares words, so an indented "end" counts. Callers must check
// afterwards whether i ran off the lines, since read_rows returns normally then as well.
bool end_ends(const std::string& line) {
	return split_words(line) == std::vector<std::string>{"end"};
}

// Glyph pixels: '#' ink, '+' second colour; the font builder recolours them.
constexpr std::uint8_t glyph_ink = 1;
constexpr std::uint8_t glyph_second = 2;
const std::map<char, std::uint8_t> glyph_legend = {{'#', glyph_ink}, {'+', glyph_second}};

// Fills set in reading order, calling itself for inherited files. Pictures and metrics go in at
// once and a later line replaces an earlier one, while compose lines are just collected, for
// load_glyph_set to resolve after the last file is read.
void read_glyph_file(const std::filesystem::path& path, Glyph_set& set, std::set<std::filesystem::path>& seen) {
	// The canonical path makes different spellings of one file compare equal. Entries are not
	// removed from seen on return, so one load accepts a given file once.
	auto canonical = std::filesystem::weakly_canonical(path);
	if (!seen.insert(canonical).second)
		throw Source_error(path.string(), 0, "the glyph files inherit from each other in a circle");
	const std::string file = path.string();
	auto lines = read_lines(path);
	std::vector<std::string> words;
	// The loop has no step of its own: each branch must leave i beyond the lines it used.
	for (std::size_t i = 0; next_directive(lines, i, words);) {
		const int ln = static_cast<int>(i) + 1;
		const std::string& key = words[0];
		// n counts the keyword as well, hence n - 1 in the message.
		auto need = [&](std::size_t n) {
			if (words.size() < n)
				throw Source_error(file, ln, "'" + key + "' needs " + std::to_string(n - 1) + " values");
		};
		if (key == "inherit") {
			need(2);
			// The name is relative to the inheriting file. The inherited content lands in the set
			// at this point, so lines after "inherit" override it and lines before it can be
			// overridden.
			read_glyph_file(path.parent_path() / words[1], set, seen);
			++i;
		} else if (key == "cap" || key == "xheight" || key == "descent" ||
		           (key == "accent" && words.size() == 2 && std::isdigit(static_cast<unsigned char>(words[1][0])))) {
			need(2);
			// "accent" has two meanings. With one value that begins with a digit, as in "accent
			// 3", it sets the accent room; otherwise, as in "accent acute", it names a picture
			// whose rows follow. An accent name therefore cannot begin with a digit.
			long v = parse_number(words[1], file, ln);
			if (v < 0 || v > 64)
				throw Source_error(file, ln, key + " is outside 0-64");
			(key == "cap"       ? set.cap
			 : key == "xheight" ? set.xheight
			 : key == "accent"  ? set.accent_room
			                    : set.descent) = static_cast<int>(v);
			++i;
		} else if (key == "glyph" || key == "base" || key == "accent") {
			need(2);
			// Steps onto the first picture row. read_rows then leaves i on the closing blank line,
			// which next_directive skips.
			++i;
			Picture pic = read_rows(lines, i, file, glyph_legend, blank_ends);
			if (key == "glyph") {
				long code = parse_number(words[1], file, ln);
				if (code < 0 || code > 255)
					throw Source_error(file, ln, "glyph code outside 0-255");
				// Uses the metrics known so far, so "cap" and "descent" must stand above the
				// glyphs they are to apply to, be it here or in a file inherited earlier.
				if (pic.height > set.cap + set.descent)
					throw Source_error(file, ln, "glyph is higher than cap + descent rows");
				set.glyphs[static_cast<int>(code)] = pic;
			} else if (key == "base") {
				set.bases[words[1]] = pic;
			} else {
				set.accents[words[1]] = pic;
			}
		} else if (key == "compose") {
			need(4);
			long code = parse_number(words[1], file, ln);
			if (code < 0 || code > 255)
				throw Source_error(file, ln, "glyph code outside 0-255");
			// The file and line travel along because the names are looked up after reading, when
			// an error may belong to an inherited file.
			set.composes.push_back({static_cast<int>(code), words[2], words[3], file, ln});
			++i;
		} else {
			throw Source_error(file, ln, "unknown line '" + key + "'");
		}
	}
}

// For a picture with no painted pixel this is its height, one past the last row, so a mark placed
// above it ends at the bottom edge.
int first_ink_row(const Picture& pic) {
	for (int r = 0; r < pic.height; ++r)
		for (int c = 0; c < pic.width; ++c)
			if (pic.at(c, r) != transparent)
				return r;
	return pic.height;
}

} // namespace

// The result points into the set, so it must not be used after the set is gone. Null means there
// is no such glyph, and callers differ in how they treat that.
const Picture* Glyph_set::find(int code) const {
	auto it = glyphs.find(code);
	return it == glyphs.end() ? nullptr : &it->second;
}

Glyph_set load_glyph_set(const std::filesystem::path& file) {
	Glyph_set set;
	std::set<std::filesystem::path> seen;
	read_glyph_file(file, set, seen);
	// Composed letters use the final bases, so an inheriting set gets its own
	// letters under the inherited accents. Their rows may start above the cap
	// top: the picture is shifted down and its top rows fall into the accent
	// room, recorded by a negative origin_y.
	for (const auto& comp : set.composes) {
		// A one-character name is a glyph code and is looked up among the glyphs; a longer name is
		// looked up among the bases. The cast to unsigned char keeps codes above 127 from turning
		// negative.
		const Picture* base = nullptr;
		if (comp.base.size() == 1)
			base = set.find(static_cast<unsigned char>(comp.base[0]));
		else if (auto it = set.bases.find(comp.base); it != set.bases.end())
			base = &it->second;
		if (!base)
			throw Source_error(comp.file, comp.line, "no base letter '" + comp.base + "'");
		auto acc = set.accents.find(comp.accent);
		if (acc == set.accents.end())
			throw Source_error(comp.file, comp.line, "no accent '" + comp.accent + "'");
		const Picture& mark = acc->second;
		// The mark's last row sits directly above the base's first painted row. With the first ink
		// in row 0 and a mark 2 rows high, top is -2; with the first ink in row 3 it is 1 and the
		// mark fits within the base picture.
		int top = first_ink_row(*base) - mark.height; // the mark's top row, cap-relative
		if (top < -set.accent_room)
			throw Source_error(comp.file, comp.line, "the accent does not fit in the accent room");
		// Rows to add above the base. For top = -2 the lift is 2: the base is pasted at row 2, the
		// mark at row 0, and origin_y becomes -2. For top = 1 there is no lift.
		int lift = std::max(0, -top);
		// Wide enough for the broader of the two; the narrower one is centred, with an odd spare
		// column going to its right.
		Picture out(std::max(base->width, mark.width), base->height + lift);
		out.paste(*base, (out.width - base->width) / 2, lift);
		out.paste(mark, (out.width - mark.width) / 2, top + lift);
		out.origin_y = -lift;
		// Composes run in order and store into the same glyphs, so a later one can build on an
		// earlier result and a composed code replaces a glyph drawn for it.
		set.glyphs[comp.code] = out;
	}
	return set;
}

// Makes 256 frames, so the frame index is the character code. Codes the set lacks get the picture
// of '?', and the set must have one if a code is missing.
Shape_pictures build_font(const Glyph_set& set, const Font_style& style) {
	const Picture* fallback = set.find('?');
	const int shadow = style.shadow ? 1 : 0;
	// Rows from top to bottom: accent room, cap, descent, shadow, pad. With 2, 7, 2, 1 and 0 that
	// is 12 rows.
	const int full = set.accent_room + set.cap + set.descent + shadow + style.pad;
	Shape_pictures frames;
	for (int code = 0; code < 256; ++code) {
		const Picture* g = set.find(code);
		if (!g)
			g = fallback;
		if (!g)
			throw Source_error("glyph set", 0, "the glyph set has no '?' for missing codes");
		// Every glyph gets the full height, so all share the base line and the
		// font's height does not depend on which letters exist.
		Picture out(g->width + shadow + style.gap, full);
		// A plain glyph begins at the cap top, below the accent room. A composed one has a
		// negative origin_y and begins that many rows higher: room 3 with origin_y -2 gives row 1.
		const int top = set.accent_room + g->origin_y; // row of the glyph's first row
		for (int r = 0; r < g->height; ++r)
			for (int c = 0; c < g->width; ++c) {
				std::uint8_t p = g->at(c, r);
				if (p == glyph_ink || p == glyph_second) {
					// The shadow falls one pixel right and one down, which is why the frame has an
					// extra column and row for it. It is kept off pixels painted already.
					if (shadow && out.at(c + 1, top + r + 1) == transparent)
						out.set(c + 1, top + r + 1, *style.shadow);
					out.set(c, top + r, style.ink);
				}
			}
		// A shadow may land on ink of the next row; ink always wins.
		for (int r = 0; r < g->height; ++r)
			for (int c = 0; c < g->width; ++c)
				if (g->at(c, r) != transparent)
					out.set(c, top + r, style.ink);
		out.origin_x = 0;
		// The last cap row, which is the base line: with accent room 2 and cap 7 the cap fills
		// rows 2 to 8 and the origin is row 8.
		out.origin_y = set.accent_room + set.cap - 1;
		frames.push_back(std::move(out));
	}
	return frames;
}

// Reads one font per line and keys the result by font number. Fonts that name the same glyph file
// share one loaded set and differ in style.
std::map<int, Shape_pictures> load_font_list(const std::filesystem::path& path) {
	const std::string file = path.string();
	std::map<int, Shape_pictures> fonts;
	std::map<std::string, Glyph_set> sets;
	auto lines = read_lines(path);
	std::vector<std::string> words;
	for (std::size_t i = 0; next_directive(lines, i, words); ++i) {
		const int ln = static_cast<int>(i) + 1;
		if (words[0] != "font" || words.size() < 3)
			throw Source_error(file, ln, "expected 'font N GLYPHS ink=C [shadow=C] gap=G [pad=P]'");
		long number = parse_number(words[1], file, ln);
		if (number < 0 || number > 255)
			throw Source_error(file, ln, "font number outside 0-255");
		if (fonts.count(static_cast<int>(number)))
			throw Source_error(file, ln, "font " + words[1] + " is listed twice");
		Font_style style;
		bool have_ink = false;
		// Settings may come in any order, and a repeated one takes the last value. An empty value
		// such as "ink=" is refused by parse_number.
		for (std::size_t w = 3; w < words.size(); ++w) {
			auto eq = words[w].find('=');
			if (eq == std::string::npos)
				throw Source_error(file, ln, "'" + words[w] + "' is not name=value");
			std::string name = words[w].substr(0, eq);
			std::string value = words[w].substr(eq + 1);
			if (name == "ink") {
				style.ink = parse_colour(value, file, ln);
				have_ink = true;
			} else if (name == "shadow") {
				style.shadow = parse_colour(value, file, ln);
			} else if (name == "pad") {
				long p = parse_number(value, file, ln);
				if (p < 0 || p > 16)
					throw Source_error(file, ln, "pad outside 0-16");
				style.pad = static_cast<int>(p);
			} else if (name == "gap") {
				long g = parse_number(value, file, ln);
				if (g < 0 || g > 8)
					throw Source_error(file, ln, "gap outside 0-8");
				style.gap = static_cast<int>(g);
			} else {
				throw Source_error(file, ln, "unknown setting '" + name + "'");
			}
		}
		if (!have_ink)
			throw Source_error(file, ln, "the font has no ink colour");
		// The cache key is the name as written in the list; the file is read at its first use,
		// relative to the list's directory.
		auto it = sets.find(words[2]);
		if (it == sets.end())
			it = sets.emplace(words[2], load_glyph_set(path.parent_path() / words[2])).first;
		fonts[static_cast<int>(number)] = build_font(it->second, style);
	}
	return fonts;
}

// Width in pixels without the gap after the last glyph. Glyphs 5 and 3 wide at scale 2 take (6 +
// 4) * 2 = 20, less 2, so 18; empty text gives 0. Unlike draw_text it throws on a character
// without a glyph.
int text_width(const Glyph_set& set, int scale, const std::string& text, const std::string& file, int line) {
	int w = 0;
	for (unsigned char ch : text) {
		const Picture* g = set.find(ch);
		if (!g)
			throw Source_error(file, line, std::string("no glyph for '") + static_cast<char>(ch) + "'");
		w += (g->width + 1) * scale;
	}
	return w > 0 ? w - scale : 0;
}

// Draws with y at the cap top, so a composed glyph with negative origin_y reaches above y. Pixels
// outside the picture are dropped by set. Returns the pen's advance, which includes the gap after
// the last glyph: 20 where text_width gives 18.
int draw_text(Picture& pic, const Glyph_set& set, int x, int y, int scale, std::uint8_t colour,
              const std::string& text) {
	int pen = x;
	for (unsigned char ch : text) {
		const Picture* g = set.find(ch);
		if (!g)
			continue;
		for (int r = 0; r < g->height; ++r)
			for (int c = 0; c < g->width; ++c)
				if (g->at(c, r) != transparent)
					for (int dy = 0; dy < scale; ++dy)
						for (int dx = 0; dx < scale; ++dx)
							pic.set(pen + c * scale + dx, y + (r + g->origin_y) * scale + dy, colour);
		pen += (g->width + 1) * scale;
	}
	return pen - x;
}

namespace {

// i counts from the keyword at 0. The limit of 100000 either way leaves room in an int for the
// sums and products that the canvas commands form.
int word_int(const std::vector<std::string>& words, std::size_t i, const std::string& file, int ln) {
	if (i >= words.size())
		throw Source_error(file, ln, "'" + words[0] + "' needs more values");
	long v = parse_number(words[i], file, ln);
	if (v < -100000 || v > 100000)
		throw Source_error(file, ln, "value " + words[i] + " is out of range");
	return static_cast<int>(v);
}

// The text after the first n words of a line.
std::string rest_after(const std::string& line, std::size_t n) {
	std::size_t i = 0;
	for (std::size_t w = 0; w < n; ++w) {
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
			++i;
		while (i < line.size() && line[i] != ' ' && line[i] != '\t')
			++i;
	}
	while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
		++i;
	return line.substr(i);
}

void check_size(int w, int h, const std::string& file, int ln) {
	if (w < 1 || h < 1 || w > 1024 || h > 1024)
		throw Source_error(file, ln, "frame size outside 1-1024");
}

} // namespace

// Reads top to bottom with two pieces of state: the legend, which serves the whole file and must
// define a character before a picture uses it, and the current section, to which each finished
// frame is appended.
Shape_sections load_shape_file(const std::filesystem::path& path, const Glyph_set& glyphs) {
	const std::string file = path.string();
	Shape_sections shapes;
	std::map<char, std::uint8_t> legend;
	int section = -1;
	auto lines = read_lines(path);
	std::vector<std::string> words;
	for (std::size_t i = 0; next_directive(lines, i, words);) {
		const int ln = static_cast<int>(i) + 1;
		const std::string& key = words[0];
		if (key == "colour") {
			// '.' is refused as a legend character because read_rows takes it as transparent
			// before looking at the legend.
			if (words.size() != 3 || words[1].size() != 1 || words[1] == ".")
				throw Source_error(file, ln, "expected 'colour CHARACTER N'");
			legend[words[1][0]] = parse_colour(words[2], file, ln);
			++i;
		} else if (key == "shape") {
			long n = parse_number(words.size() > 1 ? words[1] : "", file, ln);
			if (n < 0 || n > 65535)
				throw Source_error(file, ln, "shape number outside 0-65535");
			section = static_cast<int>(n);
			if (shapes.count(section))
				throw Source_error(file, ln, "shape " + words[1] + " is given twice");
			// Creates the empty entry at once, so that a repeated number is noticed and a shape
			// without frames is caught at the end.
			shapes[section];
			++i;
		} else if (key == "frame") {
			int ox = words.size() > 1 ? word_int(words, 1, file, ln) : 0;
			int oy = words.size() > 2 ? word_int(words, 2, file, ln) : 0;
			++i;
			Picture pic = read_rows(lines, i, file, legend, end_ends);
			// read_rows stopped at the end of the lines instead of on an "end" line.
			if (i == lines.size())
				throw Source_error(file, ln, "frame without 'end'");
			++i;
			// Also catches a frame whose rows are all empty lines, which read_rows accepts with
			// width 0.
			check_size(pic.width, pic.height, file, ln);
			pic.origin_x = ox;
			pic.origin_y = oy;
			shapes[section].push_back(std::move(pic));
		} else if (key == "canvas") {
			int w = word_int(words, 1, file, ln);
			int h = word_int(words, 2, file, ln);
			// Must precede the Picture, whose constructor multiplies the sizes as unsigned values:
			// a negative one would ask for an enormous buffer.
			check_size(w, h, file, ln);
			Picture pic(w, h);
			pic.origin_x = words.size() > 3 ? word_int(words, 3, file, ln) : 0;
			pic.origin_y = words.size() > 4 ? word_int(words, 4, file, ln) : 0;
			++i;
			// The loop's own step moves past each command line. "end" leaves by break and so has
			// to step by itself.
			for (;; ++i) {
				if (i == lines.size())
					throw Source_error(file, ln, "canvas without 'end'");
				const int cl = static_cast<int>(i) + 1;
				auto cw = split_words(lines[i]);
				if (cw.empty() || cw[0][0] == '#')
					continue;
				const std::string& cmd = cw[0];
				auto num = [&](std::size_t k) { return word_int(cw, k, file, cl); };
				auto col = [&](std::size_t k) {
					if (k >= cw.size())
						throw Source_error(file, cl, "'" + cmd + "' needs a colour");
					return parse_colour(cw[k], file, cl);
				};
				if (cmd == "end") {
					++i;
					break;
				} else if (cmd == "fill") {
					// Colour 255 wipes the canvas back to transparent.
					std::fill(pic.pixels.begin(), pic.pixels.end(), col(1));
				} else if (cmd == "box") {
					int x = num(1), y = num(2), bw = num(3), bh = num(4);
					std::uint8_t c = col(5);
					// set drops what lies outside the canvas, so a box may hang over an edge; a
					// zero or negative size draws nothing.
					for (int r = 0; r < bh; ++r)
						for (int k = 0; k < bw; ++k)
							pic.set(x + k, y + r, c);
				} else if (cmd == "rect") {
					int x = num(1), y = num(2), bw = num(3), bh = num(4);
					std::uint8_t c = col(5);
					// Thickness of the frame, growing inwards: a rect 6 by 4 with t = 1 leaves 4
					// by 2 pixels untouched.
					int t = cw.size() > 6 ? num(6) : 1;
					for (int r = 0; r < bh; ++r)
						for (int k = 0; k < bw; ++k)
							if (r < t || k < t || r >= bh - t || k >= bw - t)
								pic.set(x + k, y + r, c);
				} else if (cmd == "vramp") {
					int x = num(1), y = num(2), bw = num(3), bh = num(4);
					int first = col(5), last = col(6);
					// Number of palette indices from first to last, both included. From 10 to 13
					// that is 4, so 8 rows give two rows to each index: row 7 has k = 7 * 4 / 8 =
					// 3, colour 13. Falling ramps subtract k instead. With fewer rows than steps
					// some indices are skipped, the last among them.
					int steps = std::abs(last - first) + 1;
					for (int r = 0; r < bh; ++r) {
						// The division is reached only when bh is above 0, since the loop body
						// does not run otherwise.
						int k = r * steps / bh;
						auto c = static_cast<std::uint8_t>(first + (last >= first ? k : -k));
						for (int q = 0; q < bw; ++q)
							pic.set(x + q, y + r, c);
					}
				} else if (cmd == "text" || cmd == "ctext") {
					int x = num(1), y = num(2), scale = num(3);
					std::uint8_t c = col(4);
					// Five words precede the text: the command, x, y, scale and colour. It comes
					// from the raw line, so '#' and repeated blanks can be drawn.
					std::string text = rest_after(lines[i], 5);
					if (scale < 1 || scale > 8)
						throw Source_error(file, cl, "text scale outside 1-8");
					// For "ctext" x is the middle of the text. For "text" the width is not used:
					// the call is there for its error, because draw_text would skip a missing
					// glyph silently.
					if (cmd == "ctext")
						x -= text_width(glyphs, scale, text, file, cl) / 2;
					else
						text_width(glyphs, scale, text, file, cl);
					draw_text(pic, glyphs, x, y, scale, c, text);
				} else if (cmd == "picture") {
					int x = num(1), y = num(2);
					// Steps to the first row. read_rows leaves i on the inner "end", and the
					// loop's step then passes it, so that line does not close the canvas.
					++i;
					Picture part = read_rows(lines, i, file, legend, end_ends);
					if (i == lines.size())
						throw Source_error(file, cl, "picture without 'end'");
					pic.paste(part, x, y);
				} else {
					throw Source_error(file, cl, "unknown canvas command '" + cmd + "'");
				}
			}
			shapes[section].push_back(std::move(pic));
		} else {
			throw Source_error(file, ln, "unknown line '" + key + "'");
		}
	}
	// Frames placed before the first "shape" line are kept under -1. A file with neither shapes
	// nor frames passes this check and returns an empty map.
	for (const auto& [n, frames] : shapes)
		if (frames.empty())
			throw Source_error(file, 0, "shape " + std::to_string(n) + " has no frames");
	return shapes;
}

namespace {

// The lines of a table file that hold values: comments and blank lines gone.
std::vector<std::pair<int, std::vector<std::string>>> value_lines(const std::filesystem::path& path) {
	// Pairs each line's number with its words, so that errors found after the whole file is read
	// can still name the line.
	std::vector<std::pair<int, std::vector<std::string>>> out;
	auto lines = read_lines(path);
	std::vector<std::string> words;
	for (std::size_t i = 0; next_directive(lines, i, words); ++i)
		out.emplace_back(static_cast<int>(i) + 1, words);
	return out;
}

// Wants exactly count words, each a number from lo to hi with both ends allowed.
std::vector<long> numbers(const std::vector<std::string>& words, std::size_t count, long lo, long hi,
                          const std::string& file, int ln) {
	if (words.size() != count)
		throw Source_error(file, ln, "expected " + std::to_string(count) + " numbers");
	std::vector<long> out;
	for (const auto& w : words) {
		long v = parse_number(w, file, ln);
		if (v < lo || v > hi)
			throw Source_error(file, ln, w + " is outside " + std::to_string(lo) + "-" + std::to_string(hi));
		out.push_back(v);
	}
	return out;
}

// Low byte first. The mask takes the low 16 bits, so -1 is written as FF FF, the same bytes as
// 65535.
void put_u16(std::vector<std::uint8_t>& out, long v) {
	out.push_back(static_cast<std::uint8_t>(v & 0xFF));
	out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

} // namespace

// A line's place among the value lines is its colour index, and its three values follow each other
// in the result. With 256 lines that makes 768 bytes.
std::vector<std::uint8_t> load_palette(const std::filesystem::path& path) {
	const std::string file = path.string();
	std::vector<std::uint8_t> out;
	auto lines = value_lines(path);
	for (const auto& [ln, words] : lines)
		for (long v : numbers(words, 3, 0, 63, file, ln))
			out.push_back(static_cast<std::uint8_t>(v));
	if (lines.size() != 256)
		throw Source_error(file, 0, "a palette has 256 colours, this one " + std::to_string(lines.size()));
	return out;
}

std::vector<std::uint8_t> load_blends(const std::filesystem::path& path) {
	const std::string file = path.string();
	auto lines = value_lines(path);
	// The count goes into a single leading byte, which sets the limit of 255; four bytes a line
	// follow it.
	if (lines.empty() || lines.size() > 255)
		throw Source_error(file, 0, "between 1 and 255 blend colours are needed");
	std::vector<std::uint8_t> out{static_cast<std::uint8_t>(lines.size())};
	for (const auto& [ln, words] : lines)
		for (long v : numbers(words, 4, 0, 255, file, ln))
			out.push_back(static_cast<std::uint8_t>(v));
	return out;
}

// Result: a version byte, the record count, then the records as 16-bit values in the order of the
// file.
std::vector<std::uint8_t> load_container_table(const std::filesystem::path& path) {
	const std::string file = path.string();
	auto lines = value_lines(path);
	if (lines.empty() || lines[0].second.size() != 2 || lines[0].second[0] != "version")
		throw Source_error(file, lines.empty() ? 0 : lines[0].first, "the table starts with 'version V'");
	long version = parse_number(lines[0].second[1], file, lines[0].first);
	if (version < 0 || version > 255)
		throw Source_error(file, lines[0].first, "version outside 0-255");
	std::vector<std::vector<long>> records;
	std::set<long> shapes;
	for (std::size_t i = 1; i < lines.size(); ++i) {
		// Records have three values from version 2 on and two before. The lower bound of -1 is
		// meant for the third value, so the first two are tested again below.
		auto rec = numbers(lines[i].second, version >= 2 ? 3 : 2, -1, 65535, file, lines[i].first);
		if (rec[0] < 0 || rec[1] < 0)
			throw Source_error(file, lines[i].first, "shape and gump cannot be negative");
		if (!shapes.insert(rec[0]).second)
			throw Source_error(file, lines[i].first, "shape " + std::to_string(rec[0]) + " is listed twice");
		records.push_back(rec);
	}
	// Shape numbers are unique within 0-65535, so 65536 records are possible, one more than the
	// 16-bit count can hold.
	if (records.size() > 65535)
		throw Source_error(file, 0, "too many records");
	std::vector<std::uint8_t> out{static_cast<std::uint8_t>(version)};
	// A count byte of 255 announces a 16-bit count, so counts from 255 up take the long form: 254
	// is FE, 255 is FF FF 00, 300 is FF 2C 01.
	if (records.size() < 255) {
		out.push_back(static_cast<std::uint8_t>(records.size()));
	} else {
		out.push_back(255);
		put_u16(out, static_cast<long>(records.size()));
	}
	for (const auto& rec : records)
		for (long v : rec)
			put_u16(out, v);
	return out;
}

// Collects the entries sorted by number. The numbers may have holes, and they are checked against
// the count that stands above them.
Manifest load_manifest(const std::filesystem::path& path) {
	const std::string file = path.string();
	Manifest m;
	m.file = path;
	std::set<int> numbers_seen;
	auto lines = read_lines(path);
	std::vector<std::string> words;
	for (std::size_t i = 0; next_directive(lines, i, words); ++i) {
		const int ln = static_cast<int>(i) + 1;
		if (words[0] == "title") {
			// Cut from the raw line, so the spacing within the title survives.
			m.title = rest_after(lines[i], 1);
			continue;
		}
		if (words[0] == "count") {
			long c = parse_number(words.size() > 1 ? words[1] : "", file, ln);
			if (c < 1 || c > 65536)
				throw Source_error(file, ln, "count outside 1-65536");
			m.count = static_cast<int>(c);
			continue;
		}
		if (words.size() < 2)
			throw Source_error(file, ln, "expected 'N KIND SOURCE...'");
		Manifest_entry e;
		long n = parse_number(words[0], file, ln);
		// Zero means that no count was read yet, as the accepted range starts at 1.
		if (m.count == 0)
			throw Source_error(file, ln, "'count' must come before the entries");
		if (n < 0 || n >= m.count)
			throw Source_error(file, ln, "entry " + words[0] + " is outside the archive's count");
		if (!numbers_seen.insert(static_cast<int>(n)).second)
			throw Source_error(file, ln, "entry " + words[0] + " is listed twice");
		e.number = static_cast<int>(n);
		e.kind = words[1];
		// May be empty: the check for two words makes begin() + 2 valid, and a line of just number
		// and kind has no sources.
		e.sources.assign(words.begin() + 2, words.end());
		e.line = ln;
		m.entries.push_back(std::move(e));
	}
	if (m.count == 0)
		throw Source_error(file, 0, "the manifest has no 'count'");
	// The numbers are unique, so an unstable sort still gives one definite order.
	std::sort(m.entries.begin(), m.entries.end(),
	          [](const Manifest_entry& a, const Manifest_entry& b) { return a.number < b.number; });
	return m;
}

} // namespace Data_build

namespace Data_build {
namespace {
// MIDI variable-length number: 7 bits a byte, highest group first, with the top bit set on all but
// the last byte. 200 splits into 0x48 and 1 and is written 81 48; 0 still yields one byte. Five
// bytes hold 32 bits.
void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
	std::uint8_t bytes[5];
	int n = 0;
	do {
		bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
		value >>= 7;
	} while (value != 0);
	// n is already lowered inside the body, so it is the index of the byte written, and n > 0
	// means more follow.
	while (n-- > 0)
		out.push_back(static_cast<std::uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
}
void put_be(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
	for (int i = bytes - 1; i >= 0; --i)
		out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
} // namespace

// Compiles a score into a single-track MIDI file. Commands add events at absolute ticks, which are
// then sorted and written with the distance from the event before.
std::vector<std::uint8_t> load_music_score(const std::filesystem::path& file) {
	const std::string name = file.string();
	struct Timed {
		std::uint32_t tick;
		int order;
		std::vector<std::uint8_t> bytes; // a whole event: status and data
	};
	std::vector<Timed> events;
	std::uint32_t division = 120;
	std::uint32_t now = 0;
	// number and need take this by reference, so their errors name the line being read.
	int line_no = 0;
	auto number = [&](const std::string& w, long lo, long hi) {
		long v = parse_number(w, name, line_no);
		if (v < lo || v > hi)
			throw Source_error(name, line_no, "'" + w + "' is outside " + std::to_string(lo) + "-" + std::to_string(hi));
		return v;
	};
	auto add = [&](std::uint32_t tick, std::vector<std::uint8_t> bytes) {
		events.push_back({tick, static_cast<int>(events.size()), std::move(bytes)});
	};
	for (std::string line : read_lines(file)) {
		++line_no;
		// Here a comment may start anywhere in the line, unlike in the files read with
		// next_directive.
		if (auto hash = line.find('#'); hash != std::string::npos)
			line.erase(hash);
		const std::vector<std::string> w = split_words(line);
		if (w.empty())
			continue;
		auto need = [&](std::size_t n) {
			if (w.size() != n)
				throw Source_error(name, line_no, "'" + w[0] + "' takes " + std::to_string(n - 1) + " numbers");
		};
		if (w[0] == "division") {
			need(2);
			division = static_cast<std::uint32_t>(number(w[1], 1, 0x7FFF));
		} else if (w[0] == "tempo") {
			need(2);
			const auto us = static_cast<std::uint32_t>(number(w[1], 1, 0xFFFFFF));
			// Tempo meta event with three data bytes, high byte first, in microseconds per quarter
			// note: 500000 becomes 07 A1 20.
			add(now, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
			          static_cast<std::uint8_t>(us)});
		} else if (w[0] == "at") {
			need(2);
			// May also move backwards, for example to write a second voice; the sort puts the
			// events in time order.
			now = static_cast<std::uint32_t>(number(w[1], 0, 0xFFFFFFF));
		} else if (w[0] == "rest") {
			need(2);
			now += static_cast<std::uint32_t>(number(w[1], 0, 0xFFFFFFF));
		} else if (w[0] == "program") {
			need(3);
			add(now, {static_cast<std::uint8_t>(0xC0 | number(w[1], 0, 15)), static_cast<std::uint8_t>(number(w[2], 0, 127))});
		} else if (w[0] == "control") {
			need(4);
			add(now, {static_cast<std::uint8_t>(0xB0 | number(w[1], 0, 15)), static_cast<std::uint8_t>(number(w[2], 0, 127)),
			          static_cast<std::uint8_t>(number(w[3], 0, 127))});
		} else if (w[0] == "note") {
			need(5);
			const auto ch = static_cast<std::uint8_t>(number(w[1], 0, 15));
			const auto key = static_cast<std::uint8_t>(number(w[2], 0, 127));
			const auto velocity = static_cast<std::uint8_t>(number(w[3], 1, 127));
			const auto length = static_cast<std::uint32_t>(number(w[4], 1, 0xFFFFFF));
			// A note adds both its start and its end but leaves now alone, so notes on successive
			// lines sound together until "rest" or "at" moves the time.
			add(now, {static_cast<std::uint8_t>(0x90 | ch), key, velocity});
			add(now + length, {static_cast<std::uint8_t>(0x80 | ch), key, 0});
		} else if (w[0] == "dt1") {
			if (w.size() < 3)
				throw Source_error(name, line_no, "'dt1' takes an address and its bytes");
			const auto address = static_cast<std::uint32_t>(number(w[1], 0, 0x7F7F7F));
			std::vector<std::uint8_t> body{0x41, 0x10, 0x16, 0x12, static_cast<std::uint8_t>(address >> 16),
			                               static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
			for (std::size_t i = 2; i < w.size(); ++i)
				body.push_back(static_cast<std::uint8_t>(number(w[i], 0, 127)));
			unsigned sum = 0;
			// The sum starts at index 4, the first address byte, leaving out the four bytes before
			// it.
			for (std::size_t i = 4; i < body.size(); ++i)
				sum += body[i];
			// Brings address, data and checksum to a multiple of 128: address bytes 16, 0, 0 and
			// data 1 sum to 17 and give 111. The outer remainder turns 128 into 0 when the sum is
			// a multiple already.
			body.push_back(static_cast<std::uint8_t>((128 - sum % 128) % 128));
			body.push_back(0xF7);
			std::vector<std::uint8_t> event{0xF0};
			// In a MIDI file the length after F0 counts the bytes that follow it, the closing F7
			// included.
			put_vlq(event, static_cast<std::uint32_t>(body.size()));
			event.insert(event.end(), body.begin(), body.end());
			add(now, std::move(event));
		} else {
			throw Source_error(name, line_no, "unknown score command '" + w[0] + "'");
		}
	}
	// Note-offs before note-ons at one tick, else in the order written.
	std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
		if (a.tick != b.tick)
			return a.tick < b.tick;
		// When a key is struck again at the tick where its last note ends, the end must come first
		// or it would silence the new note. The upper four bits tell the event type, the lower
		// four the channel.
		const bool a_off = (a.bytes[0] & 0xF0) == 0x80;
		const bool b_off = (b.bytes[0] & 0xF0) == 0x80;
		return a_off && !b_off;
	});
	std::vector<std::uint8_t> track;
	std::uint32_t last = 0;
	for (const Timed& e : events) {
		// Needs the sorted order, as the difference is unsigned: ticks 0, 120, 120 give 0, 120, 0.
		put_vlq(track, e.tick - last);
		last = e.tick;
		track.insert(track.end(), e.bytes.begin(), e.bytes.end());
	}
	// End-of-track event with distance 0, which a track must finish with. It is added before the
	// track's length is written, so it is counted.
	track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

	std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
	put_be(out, 6, 4);
	// Format 0, the file type with a single track; the number of tracks and the ticks per quarter
	// note follow.
	put_be(out, 0, 2); // one track
	put_be(out, 1, 2);
	put_be(out, division, 2);
	out.insert(out.end(), {'M', 'T', 'r', 'k'});
	put_be(out, static_cast<std::uint32_t>(track.size()), 4);
	out.insert(out.end(), track.begin(), track.end());
	return out;
}
} // namespace Data_build

namespace Data_build {

namespace {
void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
	for (int i = 0; i < bytes; ++i)
		out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Loudness from 0 to 1 at t, the share of the sound already played. Names are not checked here:
// whatever is none of the first three is treated as pulse, so the caller has to refuse unknown
// ones.
double envelope_at(const std::string& kind, double t) {
	if (kind == "flat")
		return 1.0;
	if (kind == "decay")
		return (1.0 - t) * (1.0 - t);
	if (kind == "rise")
		return t;
	// pulse: four swells
	const double phase = t * 4.0 - static_cast<int>(t * 4.0);
	return phase < 0.5 ? phase * 2.0 : (1.0 - phase) * 2.0;
}
} // namespace

// Builds a WAV file in memory for each sound line, in list order: 8-bit mono at 11025 samples a
// second.
std::vector<std::vector<std::uint8_t>> load_sound_list(const std::filesystem::path& file) {
	constexpr int rate = 11025;
	std::vector<std::vector<std::uint8_t>> sounds;
	int line_number = 0;
	for (std::string line : read_lines(file)) {
		++line_number;
		const auto hash = line.find('#');
		if (hash != std::string::npos)
			line.erase(hash);
		const std::vector<std::string> words = split_words(line);
		if (words.empty())
			continue;
		const std::string name = file.string();
		if (words.size() != 4)
			throw Source_error(name, line_number, "a sound is WAVE PITCH LENGTH ENVELOPE");
		const std::string& wave = words[0];
		if (wave != "sine" && wave != "square" && wave != "saw" && wave != "noise")
			throw Source_error(name, line_number, "unknown wave '" + wave + "'");
		const long pitch = parse_number(words[1], name, line_number);
		const long length = parse_number(words[2], name, line_number);
		const std::string& envelope = words[3];
		if (envelope != "flat" && envelope != "decay" && envelope != "rise" && envelope != "pulse")
			throw Source_error(name, line_number, "unknown envelope '" + envelope + "'");
		// Half the sample rate, rounded down, is the highest pitch the samples can represent; the
		// lower bound keeps rate / pitch from dividing by zero.
		if (pitch < 1 || pitch > rate / 2)
			throw Source_error(name, line_number, "pitch outside 1-5512 Hz");
		if (length < 1 || length > 10000)
			throw Source_error(name, line_number, "length outside 1-10000 ms");
		// Rounded down: 500 ms give 5512 samples. The shortest length, 1 ms, still gives 11, so
		// the division by frames below is defined.
		const auto frames = static_cast<std::uint32_t>(static_cast<long>(rate) * length / 1000);
		std::vector<std::uint8_t> samples;
		samples.reserve(frames);
		// The seed depends on the sound's place in the list, so noise is the same in each build,
		// but inserting a sound shifts the noise of those after it.
		std::uint32_t seed = 0x2545F491u + static_cast<std::uint32_t>(sounds.size());
		double held = 0.0;
		// Samples for which noise keeps one value, so a higher pitch changes faster: 1000 Hz gives
		// 11.
		const long hold = std::max(1L, rate / pitch);
		for (std::uint32_t i = 0; i < frames; ++i) {
			const double t = static_cast<double>(i) / frames;
			// Cycles completed so far; the fraction is the place within the current one.
			const double phase = static_cast<double>(i) * pitch / rate;
			const double frac = phase - static_cast<long>(phase);
			double v = 0.0;
			if (wave == "sine") {
				v = std::sin(2.0 * 3.14159265358979 * phase);
			} else if (wave == "square") {
				v = frac < 0.5 ? 1.0 : -1.0;
			} else if (wave == "saw") {
				v = 2.0 * frac - 1.0;
			} else {
				if (i % static_cast<std::uint32_t>(hold) == 0) {
					seed = seed * 1664525u + 1013904223u;
					// The shift binds before the mask, so bits 8 to 23 are used; 0 to 65535 is
					// mapped to -1 to 1.
					held = static_cast<double>(seed >> 8 & 0xFFFF) / 32767.5 - 1.0;
				}
				v = held;
			}
			// The factor 0.6 limits the samples to between 52 and 204 around the middle value 128,
			// within a byte.
			const double level = 0.6 * v * envelope_at(envelope, t);
			samples.push_back(static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * level)));
		}
		std::vector<std::uint8_t> out;
		out.insert(out.end(), {'R', 'I', 'F', 'F'});
		const std::uint32_t pad = frames % 2;
		// The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk
		// and 8 for the data header make 36. One second has 11025 samples and a pad byte, so
		// 11062.
		put_le(out, 36 + frames + pad, 4);
		out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
		put_le(out, 16, 4);
		put_le(out, 1, 2);        // PCM
		put_le(out, 1, 2);        // mono
		put_le(out, rate, 4);
		put_le(out, rate, 4);     // bytes a second
		put_le(out, 1, 2);        // block
		put_le(out, 8, 2);        // bits
		out.insert(out.end(), {'d', 'a', 't', 'a'});
		// The data size leaves out the pad byte, although the RIFF size above counts it.
		put_le(out, frames, 4);
		out.insert(out.end(), samples.begin(), samples.end());
		if (pad != 0)
			out.push_back(0); // chunks keep to even sizes
		sounds.push_back(std::move(out));
	}
	return sounds;
}

} // namespace Data_build
