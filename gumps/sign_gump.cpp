#include "gumps/sign_gump.h"

#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <algorithm>

Sign_gump::Sign_gump(int shapenum, int line_count)
    : Text_gump(shapenum, rune_font), lines(static_cast<size_t>(std::max(line_count, 0))) {}

void Sign_gump::add_line(int i, const std::string& text) {
	if (i >= 0 && static_cast<size_t>(i) < lines.size()) {
		lines[static_cast<size_t>(i)] = text;
	}
}

void Sign_gump::paint() {
	Shape_frame* frame = lookup_frame().frame;
	Shape_library* lib = Shape_library::get_instance();
	if (frame == nullptr || lib == nullptr) {
		return;
	}
	int layer_x = 0;
	int layer_y = 0;
	int width = 0;
	int height = 0;
	Image_buffer8* previous = nullptr;
	if (!begin_layer_paint(get_x(), get_y(), layer_x, layer_y, width, height, previous)) {
		return;
	}
	const int saved_x = get_x();
	const int saved_y = get_y();
	place(layer_x, layer_y);
	draw_at(layer_x, layer_y);
	const int spacing = lib->font_line_spacing(get_font());
	const int total = spacing * static_cast<int>(lines.size());
	const int left = layer_x - frame->get_xleft();
	const int top = layer_y - frame->get_yabove();
	int y = top + (frame->get_height() - total) / 2;
	for (const std::string& line : lines) {
		const int w = lib->font_text_width(get_font(), line.c_str());
		lib->draw_font_text(get_font(), line.c_str(), left + (frame->get_width() - w) / 2, y);
		y += spacing;
	}
	place(saved_x, saved_y);
	end_layer_paint(width, height, previous);
}
