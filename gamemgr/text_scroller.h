#ifndef LNTF_GAMEMGR_TEXT_SCROLLER_H
#define LNTF_GAMEMGR_TEXT_SCROLLER_H

#include <istream>
#include <memory>
#include <string>
#include <vector>

class File_spec;
class Font;
class Game_window;
class Shape;

// A text shown upwards through a 320 x 200 frame, one pixel a step: credits,
// quotes, a scene's scrolling text. A line may carry alignment codes ("\C",
// "\L", "\R"), a picture code ("\P" and a digit: that frame of the pictures
// shape), quoting ("#" and a byte; "#S" stands for nothing), and "|"
// between segments placed on one row.
class Text_scroller {
public:
	// From an archive entry: "<STATIC>/mainshp.flx" with the patch folder's
	// copy consulted first, any other file alone. No bytes, no lines.
	Text_scroller(std::shared_ptr<Font> font, const File_spec& spec, int entry, Shape* pictures, bool remap_glyphs);
	static Text_scroller Text_scroller_from_text(const std::string& text, std::shared_ptr<Font> font,
	                                             Shape* pictures, bool remap_glyphs);
	Text_scroller(Text_scroller&&) = default;
	~Text_scroller();

	// Appends the stream's lines, each without its line feed and one
	// carriage return; with remapping the game's two marker bytes become
	// the glyphs 140 and 141, unless the fonts setting is "disabled".
	void read_lines(std::istream& in);
	// Draws one line into the paint target between the x limits, its top
	// at y; gives the y at which the next line starts.
	int show_line(Game_window& gwin, int left, int right, int y, int line_number);
	// Scrolls the text through; true when it ran to its end, false when the
	// player stopped it or there is nothing to show.
	bool run(Game_window& gwin);

	const std::vector<std::string>& get_lines() const { return lines; }

private:
	Text_scroller(std::shared_ptr<Font> font, Shape* pictures, bool remap_glyphs);

	std::shared_ptr<Font> font;
	Shape* pictures;
	std::vector<std::string> lines;
	bool remap_glyphs;
};

#endif
