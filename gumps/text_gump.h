#ifndef LNTF_GUMPS_TEXT_GUMP_H
#define LNTF_GUMPS_TEXT_GUMP_H

#include "gumps/gump.h"

#include <cstdint>
#include <memory>

class Image_buffer8;

// The base of the gumps that show a long text page by page (scrolls and
// books). Its user fills it with add_text, paints it, and waits for a click
// or key between pages while show_next_page answers true. It paints into a
// render layer of its own in the "text_gumps" layer group, which the window
// shows centred on the screen; the gump's own position does not decide where.
//
// Marks in the text: "~" ends a paragraph (skipped at the start of a page);
// "*" ends the page in a book, and in a scroll unless what follows it fits;
// " ~~" is a soft page break in Black Gate scrolls.
class Text_gump : public Gump {
public:
	// The layer group of text gumps, and the z-order of their layers.
	static constexpr int layer_group = 5;
	static constexpr int layer_z_order = 0x50001;

	~Text_gump() override;
	// Its own paint fills its layer and centres it on the screen.
	bool uses_ui_layer() const override { return false; }

	// Appends the text, after a mark unless the gump is empty or its text
	// ends with "*": "*" on a Serpent Isle usecode scroll, else "~".
	void add_text(const char* str);
	// Paints one page into the rectangle (relative to the gump's position)
	// from the offset, and gives the offset at which the next page begins.
	int paint_page(const Rect& box, int start);
	// Moves on to the next page and paints it; false, changing nothing, when
	// the text is exhausted.
	bool show_next_page();

	// Makes the gump's layer the paint target, cleared to transparent, sized
	// to the shape: gives the position that puts the shape at the layer's
	// corner, the layer's size and the previous paint target. False (nothing
	// done) without a window, a shape, or a layer.
	bool begin_layer_paint(int at_x, int at_y, int& layer_x, int& layer_y, int& width, int& height,
	                       Image_buffer8*& previous);
	// Restores the paint target and shows the layer centred on the screen.
	void end_layer_paint(int width, int height, Image_buffer8* previous);

	const char* get_text() const { return text ? text.get() : ""; }
	int get_text_length() const { return text_length; }
	int get_page_start() const { return page_start; }
	int get_next_page() const { return next_page; }
	int get_font() const { return font; }
	// The engine's own help and about scrolls, which keep "~" between texts.
	bool is_engine_text() const { return engine_text; }
	void set_engine_text(bool on) { engine_text = on; }

protected:
	// Centred; the shape is in the gumps file.
	Text_gump(int shapenum, int fontnum);
	// The shape, then the pages in order, each page continuing from the one
	// before, into the gump's layer. next_page is where the last one stopped.
	void paint_pages(const Rect* pages, int count);

private:
	bool is_scroll_shape() const;

	std::unique_ptr<char[]> text;
	int32_t text_length = 0;
	int32_t page_start = 0;
	int32_t next_page = 0;
	int32_t font;
	bool engine_text = false;
};

#endif
