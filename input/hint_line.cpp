/*
 * Keeps the short notices at the top of the game view, the smaller line under them and the chat
 * log up to date. The show functions put text into the notice queue and the second line's text
 * into the one Hint_line state; update_hint_overlays then ages both queues and paints three render
 * layers. A show function calls show_hint first, which ends target following, and sets the second
 * line and follows_target afterwards. Layers are remembered by id and checked against the current
 * window before they are reused. Times are 32-bit millisecond ticks compared by difference, so the
 * count may wrap.
 */
#include "input/hint_line.h"

#include "objs/world_leave_watch.h"
#include "input/key_actions.h"

#include "app/chat_lines.h"
#include "actors/actor.h"
#include "app/screen_points.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/coop_panel.h"
#include "input/game_controller.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "input/party_order.h"
#include "input/targeting_actions.h"
#include "objs/game_object.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
constexpr int spellbook_no_bookmark_text = 4040;
constexpr int hint_line_target_text = 4096;
constexpr int attacking_text = 4097;
constexpr int spellbook_keys_text = 5040;
constexpr int spellbook_no_bookmark_keys_text = 5041;
constexpr int party_order_text = 6192;

constexpr uint32_t confirm_window_ms = 3000;
// Shorter than notice_life_ms and detail_life_ms, so a spellbook hint is renewed before its text
// or second line ages away: shown at 10000, it is due again at 13000, while the notice would last
// through 14000.
constexpr uint32_t spell_hint_repeat_ms = 2999;
constexpr uint32_t detail_refresh_ms = 250;
constexpr uint32_t notice_life_ms = 4000;
constexpr uint32_t chat_life_ms = 20000;
constexpr uint32_t detail_life_ms = 3999;

constexpr int hint_line_overlay_group = 8;
constexpr int overlay_z_order = 0x50000;
constexpr uint8_t hint_line_colour_key = 255;
constexpr int glyph_cell = 11;
constexpr int hint_line_searched_colours = 224;

// The object of the last two-press warning when it was not shared (held by
// nothing that a weak reference can follow): compared by address only.
Game_object* action_plain_object = nullptr;
bool action_weakly_held = false;

uint32_t hint_line_now32() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// message_text takes the plain number, but format_message and format_message_arg take it with 1024
// added: 4096 becomes 5120. Mixing the two forms asks for a different message.
uint32_t hint_line_id(int text) {
	return static_cast<uint32_t>(text + 1024);
}

Image_window8* hint_line_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

void hint_line_window_changed() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// Leaves the queue's dirty mark alone; whoever drops an entry has to set it so that the notices
// are painted again.
void drop_queued(const std::string& text) {
	std::erase_if(notice_queue().entries, [&text](const Notice_entry& e) { return e.text == text; });
}

// Giving entries the current time restarts their life, which is how a target or party order line
// outlasts notice_life_ms.
void stamp_queued(const std::string& text, uint32_t now) {
	for (Notice_entry& e : notice_queue().entries) {
		if (e.text == text) {
			e.time = now;
		}
	}
}

struct Glyph_art {
	char key;
	std::array<uint8_t, 3> colour;
	std::array<const char*, 5> rows;
};
constexpr std::array<Glyph_art, 8> glyph_art{{
    {'c', {30, 44, 63}, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'o', {63, 22, 22}, {".###.", "#...#", "#...#", "#...#", ".###."}},
    {'s', {63, 36, 56}, {"#####", "#...#", "#...#", "#...#", "#####"}},
    {'t', {22, 58, 42}, {"..#..", ".#.#.", ".#.#.", "#...#", "#####"}},
    {'A', {26, 56, 22}, {".###.", "#...#", "#####", "#...#", "#...#"}},
    {'B', {63, 22, 22}, {"####.", "#...#", "####.", "#...#", "####."}},
    {'X', {30, 44, 63}, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'Y', {63, 54, 14}, {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
}};
constexpr std::array<const char*, 9> disc_rows{"..#####..", ".#######.", "#########", "#########", "#########",
                                               "#########", "#########", ".#######.", "..#####.."};

// Coordinates outside the 9 by 9 picture answer false before the rows are indexed, which lets
// draw_glyph ask about neighbours beyond the edge.
bool in_disc(int x, int y) {
	return x >= 0 && x < 9 && y >= 0 && y < 9 && disc_rows[static_cast<size_t>(y)][x] == '#';
}

const Glyph_art* find_glyph(char key) {
	for (const Glyph_art& g : glyph_art) {
		if (g.key == key) {
			return &g;
		}
	}
	return nullptr;
}

// Without a palette the answer is index 0. A negative search result is raised to 0 before the
// cast, where -1 would turn into 255, the colour key, and leave a hole in the glyph.
uint8_t closest(const std::array<uint8_t, 3>& rgb) {
	Game_window* gwin = Game_window::get_instance();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal == nullptr) {
		return 0;
	}
	return static_cast<uint8_t>(std::max(pal->closest_colour(rgb[0], rgb[1], rgb[2], hint_line_searched_colours), 0));
}

// The 11 x 11 cell of one button glyph with its top-left corner at (x, y).
void draw_glyph(Image_buffer8& buffer, const Glyph_art& art, int x, int y) {
	const uint8_t disc = closest({12, 12, 14});
	const uint8_t symbol = closest(art.colour);
	for (int cy = 0; cy < glyph_cell; ++cy) {
		for (int cx = 0; cx < glyph_cell; ++cx) {
			// The disc sits one pixel in from the cell's edge, leaving a ring for its outline, and
			// the symbol two pixels further in: cell pixel (3, 4) is disc pixel (2, 3) and reads
			// row 1, column 0 of the picture.
			const int dx = cx - 1;
			const int dy = cy - 1;
			if (in_disc(dx, dy)) {
				const bool on_symbol = dx >= 2 && dx <= 6 && dy >= 2 && dy <= 6 &&
				                       art.rows[static_cast<size_t>(dy - 2)][dx - 2] == '#';
				buffer.put_pixel8(on_symbol ? symbol : disc, x + cx, y + cy);
			} else if (in_disc(dx - 1, dy) || in_disc(dx + 1, dy) || in_disc(dx, dy - 1) || in_disc(dx, dy + 1)) {
				buffer.put_pixel8(0, x + cx, y + cy);
			}
		}
	}
}

// Walks the detail word by word: run(text, length, pen) for each plain
// run, glyph(key, pen) for each escape; answers the pen's end.
template <typename Run, typename Glyph>
int walk_detail(const Font& font, const std::string& detail, Run run, Glyph glyph) {
	const int space = font.text_width(" ");
	int pen = 2;
	size_t start = 0;
	// The test is <= so that an empty detail still makes one round. Each word, the last included,
	// is followed by a space's width: with a space 4 wide and "ab" 12 wide the pen goes 2, 14, 18.
	while (start <= detail.size()) {
		size_t end = detail.find(' ', start);
		if (end == std::string::npos) {
			end = detail.size();
		}
		size_t i = start;
		while (i < end) {
			if (detail[i] == '\x01') {
				// A 0x01 that ends its word has no key: it draws nothing and takes no width. A key
				// missing from glyph_art is still reported and given its cell.
				if (i + 1 < end) {
					glyph(detail[i + 1], pen);
					pen += glyph_cell;
				}
				i += 2;
				continue;
			}
			size_t j = i;
			while (j < end && detail[j] != '\x01') {
				++j;
			}
			run(detail.c_str() + i, j - i, pen);
			pen += font.span_width(detail.c_str() + i, j - i);
			i = j;
		}
		pen += space;
		start = end + 1;
	}
	return pen;
}

void hide_layer(Line_layer& layer) {
	Image_window8* win = hint_line_window();
	if (overlay_layer_alive(win, layer.id, layer.name) && win->is_layer_visible(layer.id)) {
		win->set_layer_visible(layer.id, false);
		hint_line_window_changed();
	}
}

void paint_target_hint_layer(bool paused, int notices_top) {
	Hint_line& line = hint_line();
	Line_layer& layer = target_hint_layer();
	Image_window8* win = hint_line_window();
	Game_window* gwin = Game_window::get_instance();
	if (win == nullptr || gwin == nullptr) {
		return;
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	const uint32_t now = hint_line_now32();
	// Hiding leaves detail_changed as it is, so a text set meanwhile still gets a new layer when
	// the line is next shown.
	if (!font || line.detail.empty() || paused || now - line.detail_time > detail_life_ms) {
		hide_layer(layer);
		return;
	}
	if (!overlay_layer_alive(win, layer.id, layer.name)) {
		layer.id = -1;
	}
	// The layer is made as wide as its text, so a new text means a new layer rather than
	// repainting the old one.
	if (line.detail_changed && layer.id >= 0) {
		win->remove_layer(layer.id);
		layer.id = -1;
	}
	if (layer.id < 0) {
		const int m = font->text_height();
		const bool glyphs = line.detail.find('\x01') != std::string::npos;
		const int cell = std::max(m, glyph_cell);
		// With glyphs the line is at least 11 high and the text is centred in it: a text 7 high
		// gives a cell of 11, text at 4, glyphs at 2 and a layer 15 high. The 2 pixels at top and
		// bottom leave room for the outline.
		const int text_y = glyphs ? (cell - m) / 2 + 2 : 2;
		const int w = target_hint_width(*font, line.detail);
		const int v = glyphs ? cell : m;
		const int h = v + 4;
		const int made = make_overlay_layer(win, "Target hint", w, h);
		if (made < 0) {
			return;
		}
		Image_buffer8* buffer = win->get_layer_buffer(made);
		layer.id = made;
		const Overlay_paint_target target(buffer);
		std::array<uint8_t, 256> black{};
		// The outline of the whole line goes down first, as eight shifted copies through a table
		// that maps each colour to 0. Drawn run by run together with the text, a later run's
		// outline could cut into the letters before it.
		walk_detail(
		    *font, line.detail,
		    [&](const char* text, size_t n, int pen) {
			    for (int dy = -1; dy <= 1; ++dy) {
				    for (int dx = -1; dx <= 1; ++dx) {
					    if (dx != 0 || dy != 0) {
						    font->draw_text_span(buffer, text, n, pen + dx, text_y + dy, black.data());
					    }
				    }
			    }
		    },
		    [](char, int) {});
		walk_detail(
		    *font, line.detail, [&](const char* text, size_t n, int pen) { font->draw_text_span(buffer, text, n, pen, text_y); },
		    [&](char key, int pen) {
			    if (const Glyph_art* art = find_glyph(key)) {
				    draw_glyph(*buffer, *art, pen, (v - glyph_cell) / 2 + 2);
			    }
		    });
		win->mark_layer_dirty(made);
		line.detail_changed = false;
		layer.content_w = w;
		layer.content_h = h;
		// Forgets the old place, so that the comparison below finds a difference and the new layer
		// is placed and shown.
		layer.x = layer.y = layer.w = layer.h = 0;
		++layer.redraws;
	}
	int ax = 0;
	int ay = 0;
	win->game_to_screen(gwin->get_game_width() / 2, notices_top, false, ax, ay);
	const Line_layer& notices = notices_layer();
	// With notices on show the line goes 2 pixels under them, which needs their layer placed
	// earlier in the same frame.
	if (!notice_queue().entries.empty() && notices.id >= 0) {
		ay = notices.y + notices.h + 2;
	}
	// At group scale 2 the factor is 1.6: a layer 100 wide becomes 160, and centred on 320 it
	// starts at 240.
	const float s = win->layer_group_scale(hint_line_overlay_group) * 0.8f;
	const int dw = static_cast<int>(static_cast<float>(layer.content_w) * s);
	const int dh = static_cast<int>(static_cast<float>(layer.content_h) * s);
	const int dx = ax - dw / 2;
	const bool same = dx == layer.x && ay == layer.y && dw == layer.w && dh == layer.h;
	if (same && win->is_layer_visible(layer.id)) {
		return;
	}
	layer.x = dx;
	layer.y = ay;
	layer.w = dw;
	layer.h = dh;
	win->set_layer_dest_rect(layer.id, dx, ay, dw, dh, false);
	win->set_layer_visible(layer.id, true);
	hint_line_window_changed();
}

void rebuild_target_line() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (Actor* target = gwin->player_target()) {
		const int text = coop_flags().attacking ? attacking_text : hint_line_target_text;
		show_target_hint(format_message_arg(hint_line_id(text), object_name_or_default(target)), true);
	} else if (Game_object* thing = keyboard_target()) {
		show_target_hint(format_message_arg(hint_line_id(hint_line_target_text), item_display_name(thing)), true);
	}
}

bool has_target() {
	Game_window* gwin = Game_window::get_instance();
	return (gwin != nullptr && gwin->player_target() != nullptr) || keyboard_target() != nullptr;
}
} // namespace

namespace {
// The two-press warning's object is let go as it leaves the world, so that
// a repeat never confirms on an object that has gone (or one of a world
// replaced meanwhile) while something else still owns it.
class Hint_object_watch final : public World_leave_watch {
	// A null object lets go of whatever is kept. Once kept is empty, lock() gives null, which
	// cannot equal a real object, so the next press on one warns afresh.
	void object_leaving(const Game_object* obj) override {
		std::weak_ptr<Game_object>& kept = hint_line().action_object;
		if (obj == nullptr || kept.lock().get() == obj) {
			kept.reset();
		}
	}
};
} // namespace

// Both statics are made on the first call. The watch is made second and so destroyed first, and
// the line it reaches into outlives it.
Hint_line& hint_line() {
	static Hint_line line;
	static Hint_object_watch watch;
	return line;
}

bool overlay_layer_alive(Image_window8* win, int hint_line_id, const char* name) {
	const Render_layer* layer = win != nullptr && hint_line_id >= 0 ? win->get_layer(hint_line_id) : nullptr;
	return layer != nullptr && layer->name == name;
}

int make_overlay_layer(Image_window8* win, const char* name, int w, int h) {
	const int made = win->create_layer(name, w, h, hint_line_colour_key, 0, overlay_z_order);
	Image_buffer8* buffer = made >= 0 ? win->get_layer_buffer(made) : nullptr;
	if (buffer == nullptr) {
		if (made >= 0) {
			win->remove_layer(made);
		}
		return -1;
	}
	win->set_layer_group(made, hint_line_overlay_group);
	buffer->fill8(hint_line_colour_key);
	return made;
}

Overlay_paint_target::Overlay_paint_target(Image_buffer8* buffer) {
	if (Game_window* gwin = Game_window::get_instance()) {
		previous = gwin->swap_paint_buffer(buffer);
	}
}

Overlay_paint_target::~Overlay_paint_target() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_paint_buffer(previous);
	}
}

Line_layer& notices_layer() {
	static Line_layer layer{"Notices"};
	return layer;
}

Line_layer& chat_log_layer() {
	static Line_layer layer{"Chat log"};
	return layer;
}

Line_layer& target_hint_layer() {
	static Line_layer layer{"Target hint"};
	return layer;
}

// Runs the same walk as the painting, with callbacks that draw nothing, so measure and picture
// cannot drift apart. With a space 4 wide and "ab" 12 wide the walk ends at 18 and the width is
// 24.
int target_hint_width(const Font& font, const std::string& detail) {
	return 6 + walk_detail(font, detail, [](const char*, size_t, int) {}, [](char, int) {});
}

void show_hint(const std::string& text, bool replaces_target_line) {
	Hint_line& line = hint_line();
	// A repeat of the previous hint replaces its copy rather than stacking
	// under it; different hints stack, three at most.
	const bool repeat = !line.last_text.empty() && text == line.last_text;
	std::erase_if(notice_queue().entries,
	              [&](const Notice_entry& e) { return (repeat && e.text == text) || e.tag == "target"; });
	line.last_text = text;
	// Whoever wants the line kept for the target sets this again after the call. The second line
	// is not touched here: callers replace it, or it ages by itself.
	line.follows_target = false;
	queue_notice(text, false, replaces_target_line ? "target" : "");
}

void show_message_hint(const std::string& text) {
	show_hint(text, true);
	Hint_line& line = hint_line();
	line.follows_target = false;
	line.detail.clear();
	line.detail_changed = true;
	line.detail_time = hint_line_now32();
}

void show_target_hint(const std::string& text, bool with_actions) {
	show_hint(text, true);
	Hint_line& line = hint_line();
	line.follows_target = with_actions;
	line.detail = with_actions ? target_action_text() : std::string();
	line.detail_changed = true;
	line.detail_time = hint_line_now32();
}

void show_skill_hint(const std::string& text, const std::string& detail) {
	show_hint(text, false);
	Hint_line& line = hint_line();
	line.detail = detail;
	line.detail_changed = true;
	line.detail_time = hint_line_now32();
}

// kind must not be 0, which stands for no pending warning. A warning at tick 1000 expires at 4000:
// a repeat at 3999 confirms and uses it up, one at 4000 warns again. The signed difference keeps
// this true when the count wraps.
bool show_action_hint(Game_object* obj, int kind, const std::string& text) {
	Hint_line& line = hint_line();
	const uint32_t now = hint_line_now32();
	if (kind == line.action_kind) {
		Game_object* remembered = action_weakly_held ? line.action_object.lock().get() : action_plain_object;
		if (obj == remembered && static_cast<int32_t>(now - line.action_expiry) < 0) {
			line.action_kind = 0;
			return true;
		}
	}
	line.action_object = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
	// An object that no shared_ptr owns gives an expired weak pointer, and its address is kept
	// instead. A null object counts as weakly held, so a warning about no object can be confirmed
	// too.
	action_weakly_held = obj == nullptr || !line.action_object.expired();
	action_plain_object = action_weakly_held ? nullptr : obj;
	line.action_kind = kind;
	line.action_expiry = now + confirm_window_ms;
	show_message_hint(text);
	return false;
}

// Compares this pass's closable gumps with the last pass's by address alone; the old pointers are
// not followed, as their gumps may be gone. The list is renewed even when nothing is announced, so
// a window opened on something not carried is not named later. Of several new ones the last in the
// list is named.
void announce_opened_container() {
	static std::vector<const Gump*> previous;
	const std::vector<Gump*> current = list_closable_gumps();
	const Gump* picked = nullptr;
	for (const Gump* g : current) {
		if (std::find(previous.begin(), previous.end(), g) == previous.end() && g->container_is_carried()) {
			picked = g;
		}
	}
	previous.assign(current.begin(), current.end());
	if (picked != nullptr) {
		show_hint(gump_owner_text(picked), false);
	}
}

void update_spellbook_hint() {
	Hint_line& line = hint_line();
	Game_window* gwin = Game_window::get_instance();
	Spellbook_gump* book = nullptr;
	if (controller_in_use() && gwin != nullptr && gwin->player_actor() == gwin->get_main_actor()) {
		book = focused_spellbook_gump();
	}
	if (book == nullptr) {
		// Makes the next focused book count as changed, so its hint appears at once even for the
		// bookmark shown before.
		line.spell_bookmark = -2;
		return;
	}
	const int bookmark = book->get_bookmark();
	const uint32_t now = hint_line_now32();
	// Shown again when the bookmark changes or 3000 ms after the last time; show_hint swaps the
	// repeated text for its earlier copy.
	if (bookmark == line.spell_bookmark && now - line.spell_hint_time <= spell_hint_repeat_ms) {
		return;
	}
	line.spell_bookmark = bookmark;
	line.spell_hint_time = now;
	show_hint(bookmark < 0 ? std::string(Message_table::message_text(spellbook_no_bookmark_text))
	                       : skill_name_text(bookmark),
	          false);
	if (bookmark < 0) {
		line.detail = Message_table::message_text(spellbook_no_bookmark_keys_text);
	} else {
		line.detail = format_message(hint_line_id(spellbook_keys_text),
		                             {controller_button_label(action_button_label(Controller_action::TARGET_ACT)),
		                              controller_button_label(action_button_label(Controller_action::SKILLS_RING))});
	}
	line.detail_time = now;
	line.detail_changed = true;
}

// The order matters: pause handling may put up the target line again, upkeep renews the times of
// the lines to be kept, ageing follows, and painting comes last.
void update_hint_overlays(bool check_after_pause) {
	Hint_line& line = hint_line();
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const uint32_t now = hint_line_now32();
	const bool paused = play_paused();
	if (paused) {
		// paused_seen makes the clearing happen once per pause, so a notice queued during the
		// pause is not wiped on the next frame.
		if (!line.paused_seen) {
			clear_notices_and_hints();
			line.paused_seen = true;
		}
	} else {
		line.paused_seen = false;
		if (check_after_pause && line.rebuild_target_line) {
			line.rebuild_target_line = false;
			rebuild_target_line();
		}
	}

	if (line.follows_target) {
		if (!has_target()) {
			line.follows_target = false;
			drop_queued(line.last_text);
			notice_queue().dirty = true;
			line.detail.clear();
			line.detail_changed = true;
		} else {
			stamp_queued(line.last_text, now);
			line.detail_time = now;
			// Limits how often the action text is made again; the layer is rebuilt when the text
			// differs, not at each refresh.
			if (now - line.last_detail_refresh > detail_refresh_ms) {
				line.last_detail_refresh = now;
				std::string text = target_action_text();
				if (text != line.detail) {
					line.detail = std::move(text);
					line.detail_changed = true;
				}
			}
		}
	}

	if (party_order_mode_on()) {
		const std::string order_text = Message_table::message_text(party_order_text);
		if (line.last_text == order_text) {
			stamp_queued(order_text, now);
			line.detail_time = now;
		} else {
			show_party_order_hint();
		}
	}

	Chat_log& chat = chat_log_queue();
	while (!chat.entries.empty() && now - chat.entries.front().time > chat_life_ms) {
		chat.entries.pop_front();
		chat.dirty = true;
	}
	Notice_queue& notices = notice_queue();
	// Looks at the front entry alone, so ageing stops at the first one young enough. An entry is
	// kept at an age of 4000 ms and goes at 4001.
	while (!notices.entries.empty() && now - notices.entries.front().time > notice_life_ms) {
		notices.entries.pop_front();
		notices.dirty = true;
	}

	// Each limit below can raise the chat's bottom edge but not lower it: in a view 200 high it
	// starts at 180, and a portrait row at 150 brings it to 146.
	int bottom = gwin->get_game_height() - 20;
	if (chat_input().open) {
		bottom = std::min(bottom, bottom_text_line_y() - 3);
	}
	if (status_panel_top >= 0) {
		bottom = std::min(bottom, status_panel_top - 3);
	}
	bottom = std::min(bottom, portrait_row_top() - 4);
	paint_chat_lines(chat_log_layer(), chat.entries, chat.dirty, friend_session().get_role() != 0 && !chat.hidden, 6,
	                 bottom, false);

	int top = 4;
	if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::is_shown()) {
		const auto rect = ShortcutBar_gump::self->get_rect();
		top = std::max(4, rect.y + rect.h + 3);
	}
	paint_chat_lines(notices_layer(), notices.entries, notices.dirty, !paused, gwin->get_game_width() / 2, top, true);

	// Comes after the notices because it reads the place they were just given.
	paint_target_hint_layer(paused, top);
}

void update_gump_close_hint() {
	announce_opened_container();
}

