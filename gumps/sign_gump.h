#ifndef LNTF_GUMPS_SIGN_GUMP_H
#define LNTF_GUMPS_SIGN_GUMP_H

#include "gumps/text_gump.h"

#include <string>
#include <vector>

// A sign, plaque or tombstone: a few lines centred on its gump shape, in
// the runes font. The letters that replace the runes for an Avatar who can
// read them come with the rune tables.
class Sign_gump : public Text_gump {
public:
	static constexpr int rune_font = 1;

	Sign_gump(int shapenum, int line_count);
	// Line i gets the text; a line outside the sign is ignored.
	void add_line(int i, const std::string& text);
	const std::vector<std::string>& get_lines() const { return lines; }
	void paint() override;

private:
	std::vector<std::string> lines;
};

#endif
