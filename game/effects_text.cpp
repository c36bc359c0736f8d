/*
 * Floating texts over objects or map tiles, which place themselves, age by their own timer entries
 * and are drawn into window layers of their own. Effect_list owns them with the newest in front,
 * and the stacking of bubbles rests on that order. A text holds its object weakly, so it can
 * outlive it and then stays where it last was. When its time is up it asks the list to erase it,
 * which runs the destructor, and that takes away the timer entry and the layer.
 */
#include "game/effects.h"
#include "game/effects_detail.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/game_object.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

using namespace effects_detail;

namespace {
constexpr int bubble_width = 140;
constexpr int text_z_order = 0x50000;
constexpr int text_layer_group = 8;

int text_width(const std::string& text) {
	Shape_library* lib = Shape_library::get_instance();
	return lib != nullptr ? lib->font_text_width(0, text.c_str()) : 0;
}

int font_height() {
	Shape_library* lib = Shape_library::get_instance();
	return lib != nullptr ? lib->font_text_height(0) : 0;
}

// Turns an @ at either end into a quotation mark; an @ further inside the text stays.
std::string with_quotes(std::string text) {
	if (!text.empty() && text.front() == '@') {
		text.front() = '"';
	}
	if (!text.empty() && text.back() == '@') {
		text.back() = '"';
	}
	return text;
}

// The font's yellows become the light text colour.
const uint8_t* light_text_table(uint8_t table[256]) {
	Game_window* gwin = Game_window::get_instance();
	Shape_library* lib = Shape_library::get_instance();
	const uint8_t* colours = gwin != nullptr && gwin->get_pal() != nullptr ? gwin->get_pal()->get_colours() : nullptr;
	const uint8_t light = lib != nullptr ? lib->get_special_pixel(2) : 0;
	for (int c = 0; c < 256; ++c) {
		table[c] = static_cast<uint8_t>(c);
		// Without a palette the table maps each colour to itself. With one, (60, 50, 10) becomes
		// the light colour, while (60, 50, 40) has too much blue and stays.
		if (colours != nullptr) {
			const uint8_t* rgb = colours + 3 * c;
			if (rgb[0] > 35 && rgb[1] > 35 && rgb[2] < 30) {
				table[c] = light;
			}
		}
	}
	return table;
}
} // namespace

// Fills each line with as many words as fit, the joining space included. Runs of spaces and line
// breaks count as one gap, and blank text gives no lines.
std::vector<std::string> Text_effect::wrap(const std::string& text, int max_width, const Measure& measure) {
	const auto text_width = [&measure](const std::string& s) { return measure ? measure(s) : ::text_width(s); };
	std::vector<std::string> lines;
	std::istringstream words(text);
	std::string word;
	std::string line;
	const auto flush = [&lines, &line] {
		if (!line.empty()) {
			lines.push_back(line);
			line.clear();
		}
	};
	while (words >> word) {
		if (!line.empty()) {
			if (text_width(line + " " + word) <= max_width) {
				line += " " + word;
				continue;
			}
			flush();
		}
		if (text_width(word) <= max_width) {
			line = word;
			continue;
		}
		// A word too wide alone: pieces of as many characters as fit, and
		// never less than one, so that even a glyph wider than the line
		// moves the cut on.
		size_t start = 0;
		while (start < word.size()) {
			size_t n = 1;
			while (start + n < word.size() && text_width(word.substr(start, n + 1)) <= max_width) {
				++n;
			}
			// At one pixel a character and a limit of 4, abcdefghij gives the lines abcd and efgh,
			// while ij stays in the open line, so that a following k still joins it.
			line = word.substr(start, n);
			start += n;
			if (start < word.size()) {
				flush();
			}
		}
	}
	flush();
	return lines;
}

// With a null object the text stands at p, its lift dropped to 0. The following flag stays set
// after the weak pointer has run out, which is how compute_rect tells a lost object from none.
Text_effect::Text_effect(const std::string& msg, Game_object* obj, const Tile_pos& p, bool is_bubble)
    : text(with_quotes(msg)), item(obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>()),
      following(obj != nullptr), pos(p.x, p.y, 0), bubble(is_bubble) {
	set_run_while_paused(true);
	if (bubble) {
		lines = wrap(text, bubble_width);
		int widest = 0;
		for (const auto& line : lines) {
			widest = std::max(widest, text_width(line));
		}
		// The 8 spare pixels also keep a bubble without lines from having no size. Lifetime counts
		// timer ticks: three lines last 8 * 3 + 25 = 49 of them.
		width = static_cast<int16_t>(std::max(8, widest + 8));
		height = static_cast<int16_t>(font_height() * static_cast<int>(lines.size()) + 8);
		lifetime = 8 * static_cast<int>(lines.size()) + 25;
	} else {
		width = static_cast<int16_t>(text_width(text) + 8);
		height = static_cast<int16_t>(font_height() + 8);
		lifetime = 10;
	}
	// Needs the width and height set above. The timer then gets a bare pointer to this object, so
	// the destructor has to take the entry out again.
	compute_rect(rect_x, rect_y);
	add_area_dirty();
	queue(this, now());
}

Text_effect::~Text_effect() {
	dequeue(this);
	Game_window* gwin = Game_window::get_instance();
	if (layer >= 0 && gwin != nullptr && gwin->get_win() != nullptr) {
		gwin->get_win()->remove_layer(layer);
	}
	item.reset();
}

// Null when the object is gone or there was none. The lock ends on return, so the pointer holds
// only while someone else owns the object.
Game_object* Text_effect::get_item() const {
	return item.lock().get();
}

void Text_effect::compute_rect(int& x, int& y) const {
	Game_window* gwin = Game_window::get_instance();
	x = rect_x;
	y = rect_y;
	if (gwin == nullptr) {
		return;
	}
	std::shared_ptr<Game_object> obj = item.lock();
	if (following && obj) {
		// An item inside a container has its text over the outermost holder, the one with a place
		// on the map.
		const Game_object* owner = obj->get_top_owner();
		if (owner == nullptr || owner->get_chunk() == nullptr) {
			return; // not on the map: the last place stays
		}
		const Game_window::Rect r = gwin->object_screen_rect(owner);
		if (bubble) {
			const int a = owner->to_actor_const() != nullptr ? 16 : 0;
			x = r.x + (r.w - width) / 2;
			// Over an actor the bubble hangs 16 pixels lower, and an older bubble goes up by its
			// stack_offset. With the actor's rectangle at y 100, height 28 and no offset, y is 100
			// + 16 - 28 - 2 = 86.
			y = r.y + a - stack_offset - height - 2;
		} else {
			// Plain text is drawn from the left edge of its box, so the 8 spare pixels are added
			// back to centre the letters. A font 10 high gives height 18 and y = r.y - 12: the
			// letters end 2 pixels above the object.
			x = r.x + (r.w - width + 8) / 2;
			y = r.y - height + 6;
		}
		return;
	}
	if (following && !obj) {
		// A followed object that is gone leaves the text where it was.
		return;
	}
	int sx;
	int sy;
	gwin->tile_to_screen(pos.x, pos.y, 0, sx, sy);
	if (bubble) {
		x = sx + (8 - width) / 2;
		y = sy - height - stack_offset - 2;
	} else {
		x = sx;
		y = sy;
	}
}

Game_window::Rect Text_effect::area() const {
	Game_window* gwin = Game_window::get_instance();
	const Game_window::Rect r{rect_x - 8, rect_y - 8, width + 16, height + 16};
	return gwin != nullptr ? gwin->clip_to_win(r) : r;
}

void Text_effect::add_area_dirty() const {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->add_dirty(area());
	}
}

void Text_effect::recompute_rect() {
	compute_rect(rect_x, rect_y);
}

void Text_effect::track_position() {
	int x;
	int y;
	compute_rect(x, y);
	if (x == rect_x && y == rect_y) {
		return;
	}
	// Marked once before the corner changes and once after, so that both places are redrawn.
	add_area_dirty();
	rect_x = x;
	rect_y = y;
	add_area_dirty();
}

// The constructor queues the first tick and each tick but the last queues the next, so a lifetime
// of 10 ends in the tenth call.
void Text_effect::on_timer(uint64_t t, uintptr_t udata) {
	++age;
	if (age < lifetime) {
		queue(this, t + static_cast<uint64_t>(std_delay()), udata);
		track_position();
		return;
	}
	add_area_dirty();
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		// The list destroys this object here, so nothing may touch its members afterwards.
		gwin->get_effects()->remove_text_effect(this);
	}
}

void Text_effect::draw_content(int x, int y) const {
	Shape_library* lib = Shape_library::get_instance();
	if (lib == nullptr) {
		return;
	}
	if (!bubble) {
		lib->draw_font_text(0, text.c_str(), x, y);
		return;
	}
	std::shared_ptr<Font> font = lib->font_by_number(0);
	Image_buffer8* target = current_paint_buffer();
	if (!font || target == nullptr) {
		return;
	}
	uint8_t table[256];
	light_text_table(table);
	const int line_height = font_height();
	for (size_t i = 0; i < lines.size(); ++i) {
		// Each line is centred by itself: in a width of 108, a line of 60 starts at x + 24.
		const int lx = x + (width - font->text_width(lines[i].c_str())) / 2;
		font->draw_text(target, lines[i].c_str(), lx, y + 4 + static_cast<int>(i) * line_height, table);
	}
}

void Text_effect::paint() {
	draw_content(rect_x, rect_y);
}

void Text_effect::paint_layer() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (width <= 0 || height <= 0 || win == nullptr) {
		return;
	}
	// The layer is made at the first painting and again when the size differs. If that fails,
	// layer stays negative and the next painting tries once more.
	if (layer < 0 || layer_w != width || layer_h != height) {
		if (layer >= 0) {
			win->remove_layer(layer);
		}
		layer = win->create_layer("Text effect", width, height, 255, 0, text_z_order);
		layer_w = width;
		layer_h = height;
		if (layer < 0) {
			return;
		}
		win->set_layer_group(layer, text_layer_group);
	}
	Image_buffer8* buf = win->get_layer_buffer(layer);
	if (buf == nullptr) {
		return;
	}
	win->set_layer_z_order(layer, text_z_order);
	buf->clear_clip();
	buf->fill8(255);
	// A bubble is drawn into the current paint buffer, so the layer's buffer takes its place for
	// this call and the previous one must be put back.
	Image_buffer8* previous = gwin->swap_paint_buffer(buf);
	draw_content(0, 0);
	gwin->swap_paint_buffer(previous);
	win->mark_layer_dirty(layer);
	const float g = win->layer_group_scale(text_layer_group);
	const int lw = static_cast<int>(static_cast<float>(width) * g);
	const int lh = static_cast<int>(static_cast<float>(height) * g);
	int sx;
	int sy;
	if (!bubble && following && !item.expired()) {
		// Plain text over a living object keeps the bottom middle of its letters fixed as the
		// scale grows it; other texts grow around their centre. Width 108, height 18 and scale 2
		// anchor at (rect_x + 50, rect_y + 10), then go 100 left and 20 up.
		win->game_to_screen(rect_x + (width - 8) / 2, rect_y + height - 8, false, sx, sy);
		sx -= static_cast<int>(static_cast<float>(width - 8) * g / 2);
		sy -= static_cast<int>(static_cast<float>(height - 8) * g);
	} else {
		win->game_to_screen(rect_x + width / 2, rect_y + height / 2, false, sx, sy);
		sx -= lw / 2;
		sy -= lh / 2;
	}
	win->set_layer_dest_rect(layer, sx, sy, lw, lh, false);
	win->set_layer_visible(layer, true);
}

// ---- The list's texts ----

void Effect_list::add_text(const std::string& text, Game_object* item) {
	// While an object has a text or bubble up, a new text for it is dropped.
	if (text.empty() || (item != nullptr && text_over(item) != nullptr)) {
		return;
	}
	texts.push_front(std::make_unique<Text_effect>(text, item, Tile_pos(0, 0, 0), false));
}

void Effect_list::add_text_at(const std::string& text, int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	const int tx = gwin != nullptr ? gwin->get_scrolltx() : 0;
	const int ty = gwin != nullptr ? gwin->get_scrollty() : 0;
	// The view pixel becomes a map tile, so the text scrolls with the map and loses the part below
	// 8 pixels: with scrolltx 10, x 100 gives tile 10 + 12 = 22.
	const Tile_pos at(wrap_tile(tx + x / 8), wrap_tile(ty + y / 8), 0);
	texts.push_front(std::make_unique<Text_effect>(text, nullptr, at, false));
}

void Effect_list::center_text(const std::string& text) {
	remove_texts();
	Game_window* gwin = Game_window::get_instance();
	const int w = gwin != nullptr ? gwin->get_game_width() : 0;
	const int h = gwin != nullptr ? gwin->get_game_height() : 0;
	add_text_at(text, (w - text_width(text)) / 2, h / 2);
}

void Effect_list::replace_text(const std::string& text, Game_object* speaker) {
	if (text.empty()) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	std::unique_ptr<Text_effect> bubble;
	if (speaker != nullptr) {
		std::erase_if(texts, [speaker](const std::unique_ptr<Text_effect>& t) {
			return !t->is_bubble() && t->follows_object() && t->get_item() == speaker;
		});
		bubble = std::make_unique<Text_effect>(text, speaker, Tile_pos(0, 0, 0), true);
	} else {
		const int tx = gwin != nullptr ? gwin->get_scrolltx() + gwin->get_game_width() / 16 : 0;
		const int ty = gwin != nullptr ? gwin->get_scrollty() + 4 : 0;
		bubble = std::make_unique<Text_effect>(text, nullptr, Tile_pos(wrap_tile(tx), wrap_tile(ty), 0), true);
	}
	int count = 0;
	// The new bubble is not in the list yet, so the loop meets only older ones, newest first. Two
	// of them move up by the heights stacked below them and the rest are erased. With the new one
	// 28 high and the next 18, the offsets are 28 and 46.
	int offset = bubble->get_height();
	for (auto it = texts.begin(); it != texts.end();) {
		Text_effect& t = **it;
		const bool same = t.is_bubble() && (speaker != nullptr ? t.follows_object() && t.get_item() == speaker
		                                                        : !t.follows_object());
		if (!same) {
			++it;
			continue;
		}
		++count;
		t.add_area_dirty();
		if (count <= 2) {
			t.set_stack_offset(offset);
			offset += t.get_height();
			t.recompute_rect();
			t.add_area_dirty();
			++it;
		} else {
			it = texts.erase(it);
		}
	}
	texts.push_front(std::move(bubble));
	set_all_dirty();
}

void Effect_list::remove_text(const Game_object* item) {
	// Only the newest text of the object goes, since the search starts at the front.
	const auto it = std::find_if(texts.begin(), texts.end(), [item](const std::unique_ptr<Text_effect>& t) {
		return t->follows_object() && t->get_item() == item;
	});
	if (it == texts.end()) {
		return;
	}
	texts.erase(it);
	set_all_dirty();
}

void Effect_list::remove_texts() {
	texts.clear();
	set_all_dirty();
}

void Effect_list::remove_text_effect(const Text_effect* text) {
	const auto it = std::find_if(texts.begin(), texts.end(),
	                             [text](const std::unique_ptr<Text_effect>& t) { return t.get() == text; });
	if (it != texts.end()) {
		texts.erase(it);
	}
}

void Effect_list::track_texts() {
	for (const auto& t : texts) {
		t->track_position();
	}
}

void Effect_list::paint_texts() {
	for (const auto& t : texts) {
		t->paint_layer();
	}
}

const Text_effect* Effect_list::text_over(const Game_object* item) const {
	for (const auto& t : texts) {
		if (t->follows_object() && t->get_item() == item) {
			return t.get();
		}
	}
	return nullptr;
}
