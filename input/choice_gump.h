#ifndef LNTF_INPUT_CHOICE_GUMP_H
#define LNTF_INPUT_CHOICE_GUMP_H

#include "gumps/callback_buttons.h"
#include "gumps/modal_gump.h"
#include "gumps/text_button.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The modal dialogs of the action layer, built on the settings-dialog
// frame: the list of choices that context actions and party members are
// offered in, the game controller's options, and the read-only paged
// tables of the controller's buttons and of the controls.

// A text button that runs its function when activated with the left button
// (a click, or Return while it has the focus); other buttons do nothing.
class Choice_button : public Text_button {
public:
	Choice_button(Gump_Base* parent, const std::string& text, int px, int py, int w, int h,
	              std::function<void()> chosen);
	bool activate(int button) override;

private:
	std::function<void()> chosen;
};

// A titled column of choices, one button each; result is the index chosen,
// -1 until one is.
class Choice_gump : public Modal_gump {
public:
	Choice_gump(std::string title, const std::vector<std::string>& choices);

	Gump_button* on_button(int sx, int sy) override;
	// w and s step the focus as Up and Down do.
	bool key_down(int key, int chr) override;
	void paint() override;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override;

	int get_result() const { return result; }
	const std::string& get_title() const { return title; }
	const std::vector<std::unique_ptr<Choice_button>>& get_buttons() const { return buttons; }

private:
	std::string title;
	std::vector<std::unique_ptr<Choice_button>> buttons;
	int result = -1;
};

// Shows the choices under the title and waits: the index chosen, or -1
// when there are none or the list is left without a choice (Escape). In a
// Friend Mode session the game runs on behind it.
int run_choice_gump(const std::string& title, const std::vector<std::string>& choices);

// One row of a paged table (left, right), a page of rows.
using Table_row = std::pair<std::string, std::string>;
using Table_page = std::vector<Table_row>;

// A read-only table of two columns shown a page at a time, with buttons to
// the previous and the next page (wrapping round) and OK.
class Controller_buttons_gump : public Modal_gump {
public:
	Controller_buttons_gump(std::string title, std::vector<Table_page> pages);

	Gump_button* on_button(int sx, int sy) override;
	// Return leaves; Page Up or Left, Page Down or Right turn the page.
	bool key_down(int key, int chr) override;
	void paint() override;

	void previous_page();
	void next_page();

	int get_page() const { return page; }
	int get_left_width() const { return left_width; }
	const std::vector<Table_page>& get_pages() const { return pages; }
	const std::string& get_title() const { return title; }
	// The header line: the title with the page's number and the count.
	std::string header() const;
	Text_button* get_button(int i) const { return buttons[static_cast<size_t>(i)].get(); }

private:
	std::string title;
	std::vector<Table_page> pages;
	int page = 0;
	int left_width = 0;
	// Previous, next, OK.
	std::array<std::unique_ptr<Text_button>, 3> buttons;
};

// Builds the table over a copy of the pages (none: one empty page), runs it
// and destroys it.
void run_paged_table_gump(const std::string& title, const std::vector<Table_page>& pages);

// The controller's overview: its two heading rows, every button with a
// named normal or hold binding in the display order, cut into pages of 10
// rows, and a last page of the fixed controls.
std::vector<Table_page> build_controller_overview_pages();
void show_controller_overview();

// The fixed reference of the mouse and keyboard controls the action layer
// adds (three pages), shown as a paged table.
std::vector<Table_page> controls_help_pages();
void build_controls_help();

// The game controller's settings: on or off, the south/east swap, the
// pointer speed and the pointer's hiding delay; the overview opens from it.
// OK (and the check mark) writes and reloads them; Cancel and Escape leave
// them as they were.
class Controller_options_gump : public Modal_gump {
public:
	Controller_options_gump();

	Gump_button* on_button(int sx, int sy) override;
	void close() override;
	void paint() override;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override;

	void set_enabled(int index) { enabled_choice = index; }
	void set_swap(int index) { swap_choice = index; }
	void set_speed(int index) { speed_choice = index; }
	void set_hide(int index) { hide_choice = index; }
	void show_overview();
	void cancel() { done = true; }

	int get_enabled_choice() const { return enabled_choice; }
	int get_swap_choice() const { return swap_choice; }
	int get_speed_choice() const { return speed_choice; }
	int get_hide_choice() const { return hide_choice; }
	const std::string& get_swap_label() const { return swap_label; }
	// Slots: the four row toggles, the overview button, OK, Cancel.
	Gump_widget* get_widget(int slot) const { return widgets[static_cast<size_t>(slot)].get(); }

	// The entries of the speed and the hiding rows, and the index of the
	// entry nearest to a value (the first of equals).
	static constexpr std::array<int, 5> speeds{50, 75, 100, 150, 200};
	static constexpr std::array<int, 4> hide_delays{3000, 5000, 10000, 30000};
	template <size_t N>
	static int nearest_index(const std::array<int, N>& entries, int value);

private:
	int enabled_choice = 0;
	int swap_choice = 0;
	int speed_choice = 0;
	int hide_choice = 0;
	std::array<std::unique_ptr<Gump_widget>, 7> widgets;
	std::string swap_label;
};

template <size_t N>
int Controller_options_gump::nearest_index(const std::array<int, N>& entries, int value) {
	int best = 0;
	for (size_t i = 1; i < N; ++i) {
		const long distance = std::labs(static_cast<long>(entries[i]) - value);
		if (distance < std::labs(static_cast<long>(entries[static_cast<size_t>(best)]) - value)) {
			best = static_cast<int>(i);
		}
	}
	return best;
}

// Builds, runs and destroys the controller options (the game menu's entry).
void open_controller_options();

#endif
