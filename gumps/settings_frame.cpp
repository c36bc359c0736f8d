/*
 * Supplies the texts, layout, help pages and focus stepping that settings dialogs share. A dialog
 * creates its widgets first and then has them laid out: the background is widened before buttons
 * and values are placed, because the values are aligned to its final right edge. Help runs from an
 * anchor to an address to an opener kept in one static that can be replaced. Focus stepping
 * translates between the dialog's own order and the gump's sorted order, which the focus index
 * refers to.
 */
#include "gumps/settings_frame.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "game/settings_write_hold.h"
#include "gumps/gump_widget.h"
#include "shapes/font.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_misc.h>
#include <algorithm>
#include <cctype>
#include <utility>

#ifndef LNTF_DOCS_URL
#define LNTF_DOCS_URL ""
#endif

namespace {
constexpr int first_shared_text = 401;
constexpr int last_shared_text = 413;

void open_with_sdl(const std::string& url) {
	SDL_OpenURL(url.c_str());
}

Help_page_opener& help_opener() {
	// Built on first use, so it is ready even for a caller that runs during static initialisation.
	static Help_page_opener opener = open_with_sdl;
	return opener;
}

bool starts_with_nocase(const std::string& text, const char* prefix) {
	for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
		// Only the text is lowered, so the prefix must be given in lower case.
		if (i >= text.size() ||
		    std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) {
			return false;
		}
	}
	return true;
}

// A widget's right edge, relative to the gump.
int right_edge(const Modal_gump& gump, const Gump_widget& widget) {
	const Gump_widget::Rect r = widget.get_rect();
	return r.x + r.w - gump.get_x();
}
} // namespace

const int settings_key_up = SDLK_UP;
const int settings_key_down = SDLK_DOWN;

std::string settings_dialog_text(int n) {
	if (n < 0) {
		return {};
	}
	if (n >= first_shared_text && n <= last_shared_text) {
		// A shared number beyond the table's end gives an empty text without asking the table for
		// it.
		if (n >= Message_table::message_count()) {
			return {};
		}
	}
	const char* text = Message_table::message_text(static_cast<uint32_t>(n));
	return text != nullptr ? text : "";
}

std::vector<std::string> settings_dialog_texts(std::initializer_list<int> numbers) {
	std::vector<std::string> out;
	out.reserve(numbers.size());
	for (const int n : numbers) {
		out.push_back(settings_dialog_text(n));
	}
	return out;
}

std::vector<std::string> off_on_choices() {
	// "No" comes first so that index 0 is off and index 1 is on.
	return settings_dialog_texts({settings_text::no, settings_text::yes});
}

void widen_for_widgets(Modal_gump& gump, std::span<Gump_widget* const> widgets) {
	int widest = 0;
	for (const Gump_widget* widget : widgets) {
		if (widget != nullptr) {
			widest = std::max(widest, right_edge(gump, *widget));
		}
	}
	const Gump::Rect bg = gump.get_background_rect();
	const int needed = widest + 4;
	// With a width of 100 and the widest edge at 110, needed is 114 and grown is 118. The call
	// then passes a width of 114, which the border of 2 on each side brings back to 118.
	if (bg.w - 4 < needed) {
		// The background is kept grown by 2 on each side.
		const int grown = bg.w + needed - (bg.w - 4);
		gump.set_procedural_background(Gump::Rect{bg.x + 2, bg.y + 2, grown - 4, bg.h - 4}, -1, true);
	}
}

void right_align_widgets(Modal_gump& gump, std::span<Gump_widget* const> widgets) {
	const Gump::Rect bg = gump.get_background_rect();
	for (Gump_widget* widget : widgets) {
		if (widget != nullptr) {
			widget->set_pos(bg.x + bg.w - 6 - widget->get_rect().w, widget->get_y());
		}
	}
}

void lay_out_settings_dialog(Modal_gump& gump, std::span<Gump_widget* const> all, std::span<Gump_widget* const> buttons,
                             std::span<Gump_widget* const> values, int spacing) {
	widen_for_widgets(gump, all);
	gump.distribute_widgets(buttons, spacing);
	right_align_widgets(gump, values);
	gump.recenter();
}

void paint_settings_label(const Modal_gump& gump, int row, const std::string& text) {
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& font = gump.get_font();
	if (buffer == nullptr || !font) {
		return;
	}
	font->draw_text(buffer, text.c_str(), gump.get_x() + 6, gump.get_y() + settings_row_y(row) + 1);
}

void mark_settings_dialog_painted() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

std::string help_page_url(const std::string& anchor) {
	// The preset value serves when there is no configuration at all.
	std::string base = LNTF_DOCS_URL;
	if (config != nullptr) {
		config->get_string("config/disk/docs_url", base, LNTF_DOCS_URL);
	}
	// An empty base fails here too, so a build without a documentation address opens nothing.
	if (!starts_with_nocase(base, "http://") && !starts_with_nocase(base, "https://")) {
		return {};
	}
	// Nothing is put between the two parts, so the base has to end in a slash.
	return base + "docs.html#" + anchor;
}

void open_help_page(const std::string& anchor) {
	open_help_address(help_page_url(anchor));
}

void open_help_address(const std::string& url) {
	if (!url.empty() && help_opener()) {
		help_opener()(url);
	}
}

Help_page_opener set_help_page_opener(Help_page_opener opener) {
	Help_page_opener old = std::move(help_opener());
	// The static was just moved from, so it is given a new value at once; an empty opener is never
	// stored.
	help_opener() = opener ? std::move(opener) : Help_page_opener(open_with_sdl);
	return old;
}

void window_takes_settings() {
	if (Game_window* gwin = Game_window::get_instance()) {
		// The dialog writes the file itself, once.
		const Settings_write_hold hold;
		// The hold is a named local so that it lasts until this call has returned.
		gwin->read_settings();
	}
}

void step_focus_in_listed_order(Modal_gump& gump, std::span<Gump_widget* const> listed, bool up) {
	const std::vector<Gump_widget*> sorted = gump.sorted_focus_widgets();
	const int n = static_cast<int>(listed.size());
	if (n == 0 || sorted.empty()) {
		return;
	}
	int at = -1;
	if (const int focus = gump.get_focus_index(); focus >= 0) {
		// The index is clamped in case the sorted list has become shorter since the focus was set.
		const Gump_widget* focused = sorted[static_cast<size_t>(std::min(focus, static_cast<int>(sorted.size()) - 1))];
		const auto found = std::find(listed.begin(), listed.end(), focused);
		if (found != listed.end()) {
			at = static_cast<int>(found - listed.begin());
		}
	}
	// Going up adds n - 1 rather than subtracting 1, which keeps the remainder from being
	// negative: with four widgets, up from 0 gives 3 and down from 3 gives 0. Without a listed
	// focus, up starts at the last and down at the first.
	const int next = at < 0 ? (up ? n - 1 : 0) : (at + (up ? n - 1 : 1)) % n;
	const auto place = std::find(sorted.begin(), sorted.end(), listed[static_cast<size_t>(next)]);
	// A listed widget that the gump does not sort among its own clears the focus.
	gump.set_focus_index(place != sorted.end() ? static_cast<int>(place - sorted.begin()) : -1);
}
