#ifndef LNTF_GUMPS_SETTINGS_FRAME_H
#define LNTF_GUMPS_SETTINGS_FRAME_H

#include "gumps/gump_widget.h"
#include "gumps/modal_gump.h"

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Gump_button;
class Gump_widget;

// The top of row i (from 0) of a settings dialog, relative to the gump.
// Rows are 12 pixels apart up to the thirteenth and 14 apart after it; the
// game menu's rows and most dialogs' bottom button row follow the same rule.
constexpr int settings_row_y(int i) {
	return i <= 12 ? 12 * i + 5 : 14 * i - 19;
}

// SDL's Up and Down keys.
extern const int settings_key_up;
extern const int settings_key_down;

// The shared wording of the dialogs' buttons and two-way choices.
namespace settings_text {
constexpr int ok = 401;
constexpr int cancel = 402;
constexpr int help = 403;
constexpr int apply = 404;
constexpr int yes = 405; // the "on" choice, listed second
constexpr int no = 406;  // the "off" choice, listed first
constexpr int quit_question = 413;
// Shown over a dialog whose settings did not reach the disk.
constexpr int not_saved = 6440;
constexpr int not_saved_ms = 5000;
} // namespace settings_text

// Message n of the table; a shared button text (401-413) that is missing or
// empty reads as "", so that the button keeps its width and action.
std::string settings_dialog_text(int n);
std::vector<std::string> settings_dialog_texts(std::initializer_list<int> numbers);
// "off", "on": the choices of every two-way row.
std::vector<std::string> off_on_choices();

// Grows the background so that every widget's right edge (relative to the
// gump) stays 4 pixels inside it, and recentres when it grew.
void widen_for_widgets(Modal_gump& gump, std::span<Gump_widget* const> widgets);
// Puts each value widget 6 pixels inside the background's right edge.
void right_align_widgets(Modal_gump& gump, std::span<Gump_widget* const> widgets);
// The closing layout of a dialog: widen for all its widgets, spread the
// bottom buttons (spacing apart), right-align the value widgets, recentre.
void lay_out_settings_dialog(Modal_gump& gump, std::span<Gump_widget* const> all, std::span<Gump_widget* const> buttons,
                             std::span<Gump_widget* const> values, int spacing = 8);
// A row's label, in the gump's font, beside row's value widget.
void paint_settings_label(const Modal_gump& gump, int row, const std::string& text);

// The dialog's help page: the documentation base ("config/disk/docs_url",
// the build's LNTF_DOCS_URL when unset) + "docs.html#" + anchor. Empty
// when the base is not an http or https address: nothing else is opened.
std::string help_page_url(const std::string& anchor);
// Opens it through the opener (SDL_OpenURL unless replaced); a failure is
// not reported.
void open_help_page(const std::string& anchor);
// The same for a whole address (from help_page_url); empty opens nothing.
void open_help_address(const std::string& url);
using Help_page_opener = std::function<void(const std::string& url)>;
// Replaces the opener (an empty one puts SDL's back); returns the old one.
Help_page_opener set_help_page_opener(Help_page_opener opener);

// The game window takes the switches just put into the tree: it reads its
// settings again, as at start-up (which writes the file).
void window_takes_settings();

// Up or Down over a dialog's focus list in the order it lists, whatever the
// widgets' places on screen; the gump's focus index points at the widget
// reached.
void step_focus_in_listed_order(Modal_gump& gump, std::span<Gump_widget* const> listed, bool up);

// The frame every settings dialog is built on: N owned widget slots whose
// order is the paint, click and focus order; filling a slot deletes what it
// held; the slots go last first, before the gump. A dialog hides a slot by
// answering false from slot_shown and paints its labels in paint_labels.
template <std::size_t N> class Settings_dialog : public Modal_gump {
public:
	Settings_dialog() : Modal_gump(nullptr, -1, shape_file_gumps) {}
	~Settings_dialog() override {
		for (std::size_t i = N; i-- > 0;) {
			slots[i].reset();
		}
	}

	Gump_button* on_button(int sx, int sy) override {
		for (std::size_t i = 0; i < N; ++i) {
			if (slots[i] && slot_shown(i)) {
				if (Gump_widget* found = slots[i]->on_button(sx, sy, 0)) {
					return found->as_button();
				}
			}
		}
		return Gump::on_button(sx, sy);
	}
	void paint() override {
		Modal_gump::paint();
		for (std::size_t i = 0; i < N; ++i) {
			if (slots[i] && slot_shown(i)) {
				slots[i]->paint();
			}
		}
		paint_labels();
		paint_popup_over_box();
		paint_focus_frame();
		mark_settings_painted();
	}
	void list_focus_widgets(std::vector<Gump_widget*>& out) override {
		for (std::size_t i = 0; i < N; ++i) {
			if (slots[i] && slot_shown(i)) {
				out.push_back(slots[i].get());
			}
		}
	}
	// Up and Down follow the slot order, not the reading order of the
	// screen; the other keys are the modal gump's.
	bool key_down(int key, int chr) override {
		if (key == settings_key_up || key == settings_key_down) {
			std::vector<Gump_widget*> listed;
			list_focus_widgets(listed);
			std::erase(listed, nullptr);
			if (listed.empty()) {
				return false;
			}
			step_focus_in_listed_order(*this, listed, key == settings_key_up);
			repaint_for_key();
			return true;
		}
		return Modal_gump::key_down(key, chr);
	}

	Gump_widget* slot(std::size_t i) const { return slots[i].get(); }
	static constexpr std::size_t slot_count = N;

protected:
	template <typename W> W* put(std::size_t i, std::unique_ptr<W> widget) {
		W* raw = widget.get();
		slots[i] = std::move(widget);
		return raw;
	}
	void clear_slot(std::size_t i) { slots[i].reset(); }
	void clear_slots() {
		for (std::size_t i = N; i-- > 0;) {
			slots[i].reset();
		}
	}
	std::vector<Gump_widget*> slot_range(std::size_t first, std::size_t end) const {
		std::vector<Gump_widget*> out;
		for (std::size_t i = first; i < end && i < N; ++i) {
			out.push_back(slots[i].get());
		}
		return out;
	}
	virtual bool slot_shown(std::size_t) const { return true; }
	virtual void paint_labels() {}
	// The settings did not reach the disk: said over the dialog, which
	// stays open with what was applied.
	void show_not_saved() {
		set_popup_message(settings_dialog_text(settings_text::not_saved), settings_text::not_saved_ms);
	}

private:
	static void mark_settings_painted();

	std::array<std::unique_ptr<Gump_widget>, N> slots;
};

void mark_settings_dialog_painted();
template <std::size_t N> void Settings_dialog<N>::mark_settings_painted() {
	mark_settings_dialog_painted();
}

#endif
