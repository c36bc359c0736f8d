#ifndef LNTF_GUMPS_SIGN_GUMP_H
#define LNTF_GUMPS_SIGN_GUMP_H

#include "gumps/text_gump.h"

#include <string>
#include <vector>

// A sign, plaque or tombstone: a fixed number of lines centred in the
// object area of its shape, in runes, or in letters for an Avatar who reads
// runic text (object flag 34). Serpent Isle's sign shape 49 shows the gold
// plaque, in its alternate script for an Avatar who cannot read it.
class Sign_gump : public Text_gump {
public:
	// The Avatar's flag under which runes read as letters.
	static constexpr int reads_runes_flag = 34;

	Sign_gump(int shapenum, int line_count);
	// Line i gets the text, as letters when the Avatar reads runes; a line
	// outside the sign is ignored.
	void add_line(int i, const std::string& text);
	const std::vector<std::string>& get_lines() const { return lines; }
	bool uses_alternate_script() const { return alternate_script; }
	// The font the lines are drawn in.
	int line_font() const;
	void paint() override;

	// Runes as letters: the ligatures spelled out, letters in capitals,
	// the vertical bar a blank.
	static std::string runes_as_letters(const std::string& text);

private:
	std::vector<std::string> lines;
	bool alternate_script = false;
};

#endif
