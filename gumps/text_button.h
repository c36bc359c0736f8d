#ifndef LNTF_GUMPS_TEXT_BUTTON_H
#define LNTF_GUMPS_TEXT_BUTTON_H

#include "gumps/gump_button.h"

#include <memory>
#include <string>

class Font;

// A box button showing a line of text, sized to the text: the button of
// the settings dialogs and menus.
class Text_button : public Basic_button {
public:
	// A width or height of 0 leaves the button as large as the text needs;
	// no font takes "SMALL_BLACK_FONT".
	Text_button(Gump_Base* parent, const std::string& text, int px, int py, int w = 0, int h = 0,
	            std::shared_ptr<Font> font = nullptr);

	void paint() override;
	// Grows the box to the text and centres the text in it; after the text
	// or the font changed.
	void fit_to_text();

	const std::string& get_text() const { return text; }
	void set_text(const std::string& t) { text = t; }
	int get_text_x() const { return text_x; }
	int get_text_y() const { return text_y; }
	const std::shared_ptr<Font>& get_font() const { return font; }

protected:
	void set_text_x(int v) { text_x = v; }

private:
	std::string text;
	int32_t text_x = 0;
	int32_t text_y = 0;
	std::shared_ptr<Font> font;
};

#endif
