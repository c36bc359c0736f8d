#ifndef LNTF_GUMPS_STRINGLIST_WIDGET_H
#define LNTF_GUMPS_STRINGLIST_WIDGET_H

#include "gumps/gump_widget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Font;

// A bevelled box with one row of text per entry; a left click on a row
// selects it and calls activate. The selected index lives in the frame byte
// (-128 .. 127); one that names no entry highlights nothing. No scrolling and
// no keys of its own.
class StringList_widget : public Gump_widget {
public:
	struct Colours {
		uint8_t separator = 0;
		uint8_t background = 142;
		uint8_t bottom_left = 140;
		uint8_t bottom_left_corner = 138;
		uint8_t top_right = 144;
	};

	// A width or height of 0 sizes the box to its entries; no font takes
	// "SMALL_BLACK_FONT".
	StringList_widget(Gump_Base* parent, const std::vector<std::string>& items, int selected, int px, int py,
	                  const Colours& colours, int w, int h, std::shared_ptr<Font> font);

	// A click on the border below the last row (or in a margin under the
	// rows) is taken without changing the index or calling the hook.
	bool mouse_down(int sx, int sy, int button) override;
	bool on_widget(int sx, int sy) const override { return get_rect().has_point(sx, sy); }
	void paint() override;
	Rect get_rect() const override;
	int get_value() const override { return get_framenum(); }
	void set_value(int index) override;
	// Called after a selection by click; the base does nothing.
	virtual bool activate(int) { return true; }

	const std::vector<std::string>& get_items() const { return items; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_line_height() const { return line_height; }
	const Colours& get_colours() const { return colours; }

private:
	std::shared_ptr<Font> font;
	std::vector<std::string> items;
	int32_t width;
	int32_t height;
	int32_t line_height;
	Colours colours;
};

#endif
