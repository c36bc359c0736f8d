/*
 * Joins texts into one marked string and paints it page by page on a layer of its own. paint_pages
 * opens the layer with begin_layer_paint, draws the shape, runs paint_page over the rectangles and
 * closes with end_layer_paint. Places in the text are offsets: page_start is where the shown page
 * begins, and painting leaves next_page where it stopped. show_next_page continues from there, so
 * the current page has to be painted before the next one can be found.
 */
#include "gumps/text_gump.h"

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_library.h"

#include <cstring>
#include <typeinfo>

Text_gump::Text_gump(int shapenum, int fontnum) : Gump(nullptr, shapenum, shape_file_gumps), font(fontnum) {}

Text_gump::~Text_gump() {
	text.reset();
	free_layer_textures();
}

bool Text_gump::is_scroll_shape() const {
	return get_shapenum() == game_shape("gumps/scroll");
}

// The new buffer is filled before the old one is released, so str may point into the current text.
// Adding "World" to "Hello" gives "Hello~World" where the mark is a tilde. Null counts as an empty
// text, which still adds the mark.
void Text_gump::add_text(const char* str) {
	const char* added = str ? str : "";
	const size_t added_length = std::strlen(added);
	char mark = 0;
	if (text_length > 0 && text[static_cast<size_t>(text_length) - 1] != '*') {
		mark = game_type == SERPENT_ISLE && is_scroll_shape() && !engine_text ? '*' : '~';
	}
	const size_t old_length = static_cast<size_t>(text_length);
	const size_t length = old_length + (mark ? 1 : 0) + added_length;
	auto joined = std::make_unique<char[]>(length + 1);
	if (old_length > 0) {
		std::memcpy(joined.get(), text.get(), old_length);
	}
	size_t at = old_length;
	if (mark) {
		joined[at++] = mark;
	}
	std::memcpy(joined.get() + at, added, added_length);
	joined[length] = 0;
	text = std::move(joined);
	text_length = static_cast<int32_t>(length);
}

// Each round cuts a piece at a mark, draws it below the one before and moves q on, until less than
// a line of the box is left or the text ends. Without text, or with an offset outside it, nothing
// is drawn and start comes back.
int Text_gump::paint_page(const Rect& box, int start) {
	next_page = start;
	Shape_library* library = Shape_library::get_instance();
	if (!text || !library || start < 0 || start >= text_length) {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_painted();
		}
		return start;
	}
	char* const all = text.get();
	const char* const end = all + text_length;
	const int line = library->font_text_height(font) + 1;
	const bool scroll = is_scroll_shape();
	const bool soft_breaks = game_type == BLACK_GATE && scroll;
	const int left = get_x() + box.x;
	const int top = get_y() + box.y;
	int used = 0;
	char* q = all + start;
	const char* last_star = nullptr;
	const auto draw = [&](const char* from, int y, int height) {
		return library->draw_font_text_box(font, from, left, y, box.w, height, 1, false, false, -1);
	};

	while (used + line <= box.h) {
		char* tilde = std::strchr(q, '~');
		char* star = std::strchr(q, '*');
		char* soft = soft_breaks ? std::strstr(q, " ~~") : nullptr;
		// A soft break right after two other tildes does not count as one; the distance check
		// keeps the look back inside the buffer.
		if (soft && soft - all >= 2 && soft[-1] == '~' && soft[-2] == '~') {
			soft = nullptr;
		}
		last_star = star;
		char* piece_end;
		char* separator = nullptr;
		if (soft && tilde == soft + 1) {
			piece_end = soft;
			separator = soft;
		} else if (star && (!tilde || star < tilde)) {
			piece_end = star;
			separator = star;
		} else if (tilde) {
			piece_end = tilde;
		} else {
			piece_end = all + text_length;
		}

		// The piece is ended in place with a zero byte for the drawing call, so the character must
		// be put back before the text is searched again.
		const char kept = *piece_end;
		*piece_end = 0;
		const int drawn = draw(q, top + used, box.h - used);
		*piece_end = kept;
		// A result of zero or less is the negated number of characters to move on: -12 advances q
		// by 12, and the page ends there.
		if (drawn <= 0) {
			q += -drawn;
			break;
		}
		const int below = used + drawn;

		if (separator && scroll) {
			char* after = separator == star ? star + 1 : soft + 3;
			if (game_type == SERPENT_ISLE && start == 0 && used <= 5 * line && !engine_text) {
				// Near the top of a usecode scroll's first page a star only
				// starts a new line.
				q = star + 1;
				if (q >= end) {
					break;
				}
				used = below;
				continue;
			}
			const int room = box.h - below;
			if (room >= 2 * line) {
				const int rest_room = room - 2 * line;
				// Drawing far above the screen serves only to measure the rest. It stays on this
				// page if it fits with two lines to spare and 5 pixels of tolerance: with 100
				// pixels left and a line of 10, heights up to 85 pass.
				const int measured = draw(after, -1000, rest_room);
				if (measured <= 0 || measured > rest_room + 5) {
					q = after;
					break;
				}
				// After a soft break q stops on the second tilde, which the next round meets as an
				// ordinary paragraph mark.
				q = separator == star ? after : soft + 2;
				if (q >= end) {
					break;
				}
				used = below;
				continue;
			}
		}
		// In a book q stays on a star, so further rounds add no text, and the check after the loop
		// steps over it.
		q = piece_end;
		if (*q == '~') {
			++q;
		}
		if (*q == ' ') {
			++q;
		}
		if (q >= end) {
			break;
		}
		used = below;
	}
	if (q == last_star) {
		++q;
	}
	next_page = static_cast<int32_t>(q - all);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
	return next_page;
}

bool Text_gump::show_next_page() {
	if (next_page >= text_length) {
		return false;
	}
	page_start = next_page;
	// If only tildes remain, page_start reaches the end of the text; the page is then painted
	// without text and the answer is still true.
	while (page_start < text_length && text[static_cast<size_t>(page_start)] == '~') {
		++page_start;
	}
	paint();
	return true;
}

// Every failure returns before the paint target is swapped, so end_layer_paint belongs only after
// a true result.
bool Text_gump::begin_layer_paint(int at_x, int at_y, int& layer_x, int& layer_y, int& width, int& height,
                                  Image_buffer8*& previous) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	if (!win) {
		return false;
	}
	const Rect shape = get_shape_rect();
	if (shape.w <= 0 || shape.h <= 0) {
		return false;
	}
	Layer_slot& slot = layer_slot(0);
	// A layer made for another shape size is removed here and created anew below.
	if (slot.layer >= 0 && (slot.width != shape.w || slot.height != shape.h)) {
		win->remove_layer(slot.layer);
		slot.layer = -1;
	}
	if (slot.layer < 0) {
		const char* name = typeid(*this).name();
		if (*name == '*') {
			++name;
		}
		slot.layer = win->create_layer(name, shape.w, shape.h, 255, 0, layer_z_order);
		if (slot.layer < 0) {
			return false;
		}
		win->set_layer_group(slot.layer, layer_group);
	}
	slot.origin_x = 0;
	slot.origin_y = 0;
	slot.width = shape.w;
	slot.height = shape.h;
	win->set_layer_z_order(slot.layer, layer_z_order);
	Image_buffer8* buffer = win->get_layer_buffer(slot.layer);
	if (!buffer) {
		return false;
	}
	buffer->clear_clip();
	buffer->fill8(255);
	previous = gwin->swap_paint_buffer(buffer);
	// With the gump at x 100 and its shape starting at 90, layer_x is 10, which puts the shape's
	// left edge at 0.
	layer_x = at_x - shape.x;
	layer_y = at_y - shape.y;
	width = shape.w;
	height = shape.h;
	return true;
}

void Text_gump::end_layer_paint(int width, int height, Image_buffer8* previous) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	const int layer = layer_slot(0).layer;
	if (!win || layer < 0) {
		return;
	}
	gwin->set_paint_buffer(previous);
	// A shape 200 wide at scale 2 in a window 640 wide becomes 400 wide and starts at 120.
	const float scale = win->layer_group_scale(layer_group);
	const float scaled_w = static_cast<float>(width) * scale;
	const float scaled_h = static_cast<float>(height) * scale;
	win->set_layer_dest_rect(layer, static_cast<int>((static_cast<float>(win->get_width()) - scaled_w) * 0.5f),
	                         static_cast<int>((static_cast<float>(win->get_height()) - scaled_h) * 0.5f),
	                         static_cast<int>(scaled_w), static_cast<int>(scaled_h), false);
	win->set_layer_visible(layer, true);
	win->mark_layer_dirty(layer);
}

void Text_gump::paint_pages(const Rect* pages, int count) {
	if (!lookup_frame().frame) {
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
	// paint_page takes its origin from get_x and get_y, so the gump is moved to the layer position
	// while drawing and moved back afterwards.
	place(layer_x, layer_y);
	draw_at(layer_x, layer_y);
	int from = page_start;
	for (int i = 0; i < count; ++i) {
		from = paint_page(pages[i], from);
	}
	next_page = from;
	place(saved_x, saved_y);
	end_layer_paint(width, height, previous);
}
