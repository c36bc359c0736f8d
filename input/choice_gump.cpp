/*
 * Draws and runs modal windows for picking from a list, paging through two-column tables and
 * setting controller options. The run and open functions fetch the gump handler, build a gump and
 * hand it to do_modal_gump; buttons and keys end it by setting done, and a list choice is then
 * read from its result. Each gump owns its widgets, so painting and hit tests go through
 * paint_owned and owned_button_at as well as the base class. The options window reads the
 * configuration when built and writes it in close, then has the controller settings reloaded.
 */
#include "input/choice_gump.h"

#include "app/targeting_settings.h"
#include "conf/config_store.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/settings_frame.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/message_table.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>

namespace {
// Texts of the message table.
constexpr int ok_text = 401;
constexpr int cancel_text = 402;
constexpr int yes_text = 405;
constexpr int no_text = 406;
constexpr int overview_title_text = 5636;
constexpr int controls_title_text = 6272;
constexpr int page_header_text = 6312;
constexpr int hold_row_text = 6362;
constexpr int enabled_label_text = 6381;
constexpr int speed_label_text = 6382;
constexpr int hide_label_text = 6383;
constexpr int swap_label_text = 6384;
constexpr int overview_button_text = 6385;
constexpr int choice_gump_targeting_off_text = 6386;
// The first of a run of consecutive texts, one for each entry of speeds: entry 2 is text 6389.
// Adding a speed needs a text at the next number.
constexpr int first_speed_text = 6387;
constexpr int swap_off_text = 6406;
constexpr int swap_on_text = 6407;

std::string choice_gump_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

// format_message takes an id that lies 1024 above the table number, so 6362 is passed as 7386.
// Callers give the plain number, as for choice_gump_text.
std::string format_text(int n, const std::vector<std::string>& arguments) {
	return format_message(static_cast<uint32_t>(n + 1024), arguments);
}

// Without a font the width is 0, and windows sized from it fall back to their minimum width.
int text_width(const Modal_gump& gump, const std::string& s) {
	const std::shared_ptr<Font>& font = gump.get_font();
	return font ? font->text_width(s.c_str()) : 0;
}

void draw_text(const Modal_gump& gump, const std::string& s, int x, int y) {
	const std::shared_ptr<Font>& font = gump.get_font();
	Image_buffer8* buffer = current_paint_buffer();
	if (font && buffer != nullptr) {
		font->draw_text(buffer, s.c_str(), x, y);
	}
}

// Called at the end of each paint, once everything has been drawn.
void mark_presented() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// Null also when the game window has no window to draw in. Callers take null to mean that no gump
// can be opened.
Gump_handler* gump_handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_win() != nullptr ? gwin->get_gump_handler() : nullptr;
}

// The first owned widget under the point that answers it, else the gump's
// own list (the check mark).
template <typename Widgets>
Gump_button* owned_button_at(Gump& gump, const Widgets& widgets, int sx, int sy) {
	for (const auto& widget : widgets) {
		if (widget == nullptr) {
			continue;
		}
		if (Gump_widget* found = widget->on_button(sx, sy, 0)) {
			return found->as_button();
		}
	}
	// The qualified name calls the base version directly. A plain call would reach the gump's own
	// override, which calls this function, and would recurse without end.
	return gump.Gump::on_button(sx, sy);
}

// Paints in the container's order, so a later widget covers an earlier one where they overlap.
template <typename Widgets>
void paint_owned(const Widgets& widgets) {
	for (const auto& widget : widgets) {
		if (widget != nullptr) {
			widget->paint();
		}
	}
}
} // namespace

Choice_button::Choice_button(Gump_Base* parent, const std::string& label, int px, int py, int w, int h,
                             std::function<void()> on_chosen)
    : Text_button(parent, label, px, py, w, h), chosen(std::move(on_chosen)) {}

// Reacts to button 1 only and reports any other as not handled. A press counts as handled even
// when no callback was given.
bool Choice_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (chosen) {
		chosen();
	}
	return true;
}

Choice_gump::Choice_gump(std::string title_text, const std::vector<std::string>& choices)
    : Modal_gump(nullptr, -1), title(std::move(title_text)) {
	int widest = text_width(*this, title);
	for (const std::string& choice : choices) {
		// The 12 pixels are added to each choice but not to the title, as room inside the button.
		// With a title of 60 and a choice of 80, widest is 92, the window 104 and each button 92
		// wide.
		widest = std::max(widest, text_width(*this, choice) + 12);
	}
	const int width = std::max(100, widest + 12);
	const int n = static_cast<int>(choices.size());
	// Row 0 belongs to the title and rows 1 to n to the choices, so the start of row n + 1 marks
	// the bottom edge.
	set_procedural_background(Rect{0, 0, width, settings_row_y(n + 1) + 2});
	for (int i = 0; i < n; ++i) {
		// The callback keeps a plain pointer to the gump, which works because the gump owns the
		// button and so outlives it. Choosing stores the index and ends the modal run.
		buttons.push_back(std::make_unique<Choice_button>(this, choices[static_cast<size_t>(i)], 6,
		                                                  settings_row_y(i + 1), width - 12, 11, [this, i] {
			                                                  result = i;
			                                                  done = true;
		                                                  }));
	}
}

Gump_button* Choice_gump::on_button(int sx, int sy) {
	return owned_button_at(*this, buttons, sx, sy);
}

bool Choice_gump::key_down(int key, int chr) {
	// W and S are turned into the arrow keys before the base class sees them, so both pairs behave
	// alike.
	if (key == SDLK_W) {
		key = SDLK_UP;
	} else if (key == SDLK_S) {
		key = SDLK_DOWN;
	}
	return Modal_gump::key_down(key, chr);
}

void Choice_gump::paint() {
	// The base paint comes first as it draws the background; the focus frame comes after the
	// buttons so that they do not cover it.
	Modal_gump::paint();
	paint_owned(buttons);
	draw_text(*this, title, get_x() + 6, get_y() + 6);
	paint_focus_frame();
	mark_presented();
}

// Gives the focus the same top to bottom order as the choices.
void Choice_gump::list_focus_widgets(std::vector<Gump_widget*>& out) {
	for (const auto& button : buttons) {
		out.push_back(button.get());
	}
}

int run_choice_gump(const std::string& title, const std::vector<std::string>& choices) {
	Gump_handler* gumps = gump_handler();
	// Returns -1 here without showing anything, so a caller must be ready for a result that is not
	// an index.
	if (choices.empty() || gumps == nullptr) {
		return -1;
	}
	Choice_gump gump(title, choices);
	// The other players of a session play on while one chooses.
	request_live_modal();
	gumps->do_modal_gump(&gump, 0, nullptr);
	return gump.get_result();
}

Controller_buttons_gump::Controller_buttons_gump(std::string title_text, std::vector<Table_page> table)
    : Modal_gump(nullptr, -1), title(std::move(title_text)), pages(std::move(table)) {
	// An empty table gets one blank page. Without it, turning pages would divide by zero and paint
	// would index an empty list.
	if (pages.empty()) {
		pages.emplace_back();
	}
	int right_width = 0;
	for (const Table_page& rows : pages) {
		for (const Table_row& row : rows) {
			// Measured over all pages, so that the columns and the window stay put while the
			// player turns pages.
			left_width = std::max(left_width, text_width(*this, row.first));
			right_width = std::max(right_width, text_width(*this, row.second));
		}
	}
	// The 22 covers a left margin of 6, a gap of 10 and a right margin of 6. Columns of 80 and 100
	// give a width of 202, with the second column running from 96 to 196.
	const int width = std::max(160, left_width + right_width + 22);
	set_procedural_background(Rect{0, 0, width, 163});
	buttons[0] = std::make_unique<CallbackButtonBase<Controller_buttons_gump, Text_button>>(
	    this, &Controller_buttons_gump::previous_page, nullptr, this, "<", 6, 149, 20, 0);
	buttons[1] = std::make_unique<CallbackButtonBase<Controller_buttons_gump, Text_button>>(
	    this, &Controller_buttons_gump::next_page, nullptr, this, ">", 30, 149, 20, 0);
	buttons[2] = std::make_unique<CallbackButtonBase<Controller_buttons_gump, Text_button>>(
	    this, &Controller_buttons_gump::close, nullptr, this, choice_gump_text(ok_text), width - 56, 149, 50, 0);
}

void Controller_buttons_gump::previous_page() {
	const int count = static_cast<int>(pages.size());
	// Adding count before taking the remainder keeps the value from going negative: from page 0 of
	// 4 it gives 3, the last page.
	page = (page + count - 1) % count;
	paint();
}

void Controller_buttons_gump::next_page() {
	// Wraps forward in the same way: page 3 of 4 goes to 0.
	page = (page + 1) % static_cast<int>(pages.size());
	paint();
}

Gump_button* Controller_buttons_gump::on_button(int sx, int sy) {
	return owned_button_at(*this, buttons, sx, sy);
}

// Enter closes the window from any page, and left and right turn pages here instead of reaching
// the base class.
bool Controller_buttons_gump::key_down(int key, int chr) {
	switch (key) {
	case SDLK_RETURN:
	case SDLK_KP_ENTER:
		done = true;
		return true;
	case SDLK_PAGEUP:
	case SDLK_LEFT:
		previous_page();
		return true;
	case SDLK_PAGEDOWN:
	case SDLK_RIGHT:
		next_page();
		return true;
	default:
		return Modal_gump::key_down(key, chr);
	}
}

std::string Controller_buttons_gump::header() const {
	// Pages are counted from 0 inside and from 1 for the player, so page 0 of 4 is shown as 1 and
	// 4.
	return format_text(page_header_text, {title, std::to_string(page + 1), std::to_string(pages.size())});
}

void Controller_buttons_gump::paint() {
	Modal_gump::paint();
	paint_owned(buttons);
	draw_text(*this, header(), get_x() + 6, get_y() + 6);
	const Table_page& rows = pages[static_cast<size_t>(page)];
	for (size_t m = 1; m <= rows.size(); ++m) {
		// Row m is drawn one settings row further down, so the first table row lands on row 2 and
		// leaves row 1 empty under the header.
		const int y = get_y() + settings_row_y(static_cast<int>(m) + 1);
		draw_text(*this, rows[m - 1].first, get_x() + 6, y);
		draw_text(*this, rows[m - 1].second, get_x() + left_width + 16, y);
	}
	mark_presented();
}

void run_paged_table_gump(const std::string& title, const std::vector<Table_page>& pages) {
	Gump_handler* gumps = gump_handler();
	if (gumps == nullptr) {
		return;
	}
	Controller_buttons_gump gump(title, pages);
	gumps->do_modal_gump(&gump, 0, nullptr);
}

namespace {
// The buttons in the order the overview lists them.
constexpr int overview_order[] = {0, 1, 2, 3, 9, 10, 26, 27, 7, 8, 11, 12, 13, 14, 4, 6, 17, 16, 19, 18, 15, 20};
// Limits the pages cut from the bindings; the window has a fixed height and does not grow with its
// rows.
constexpr size_t overview_page_rows = 10;
} // namespace

std::vector<Table_page> build_controller_overview_pages() {
	const Controller_state& pad = controller_state();
	const bool swapped = pad.swap_south_east;
	// The two fixed rows count toward the first page, which leaves it room for eight binding rows.
	Table_page rows{{choice_gump_text(6358), choice_gump_text(6359)}, {choice_gump_text(6360), choice_gump_text(6361)}};
	for (const int button : overview_order) {
		// With the swap on, buttons 0 and 1 trade slots (1 - 0 = 1, 1 - 1 = 0), while the label
		// still names the button itself. The hold binding below uses the same slot.
		const int slot = swapped && (button == 0 || button == 1) ? 1 - button : button;
		const std::string label = gamepad_button_label(button);
		const std::string normal = action_display_name(pad.bindings[static_cast<size_t>(slot)]);
		// A button without an action gets no row, and one with both a normal and a hold action
		// gets two, so the number of rows depends on the bindings.
		if (!normal.empty()) {
			rows.emplace_back(label, normal);
		}
		const std::string hold = action_display_name(pad.hold_bindings[static_cast<size_t>(slot)]);
		if (!hold.empty()) {
			rows.emplace_back(format_text(hold_row_text, {label}), hold);
		}
	}
	std::vector<Table_page> pages;
	// Cuts the rows into tens: 23 rows give pages of 10, 10 and 3. The min keeps the last page's
	// end from running past the rows.
	for (size_t i = 0; i < rows.size(); i += overview_page_rows) {
		const auto end = rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), i + overview_page_rows));
		pages.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(i), end);
	}
	// Confirm and back follow the swap as well, so the names shown match what the buttons do.
	const std::string confirm = gamepad_button_label(swapped ? 1 : 0);
	const std::string back = gamepad_button_label(swapped ? 0 : 1);
	const std::string lb = gamepad_button_label(9);
	const std::string rb = gamepad_button_label(10);
	const std::string start = gamepad_button_label(6);
	// Added after the cutting, so these rows start a page of their own however full the last
	// binding page is.
	pages.push_back({
	    {choice_gump_text(6363), ""},
	    {choice_gump_text(6364), choice_gump_text(6365)},
	    {confirm, choice_gump_text(6366)},
	    {format_text(6367, {back, start}), choice_gump_text(6368)},
	    {choice_gump_text(6369), choice_gump_text(6370)},
	    {lb + " / " + rb, choice_gump_text(6371)},
	    {choice_gump_text(6372), ""},
	    {format_text(6373, {lb, rb}), choice_gump_text(6374)},
	    {confirm, choice_gump_text(6375)},
	    {start, choice_gump_text(6376)},
	});
	return pages;
}

void show_controller_overview() {
	run_paged_table_gump(choice_gump_text(overview_title_text), build_controller_overview_pages());
}

// These pages are laid out by hand and not cut to length. Since the window's height is fixed, a
// page that gains rows has to be checked against it. A row with an empty first text carries on in
// the second column only.
std::vector<Table_page> controls_help_pages() {
	return {
	    {
	        {choice_gump_text(6274), ""},
	        {choice_gump_text(6275), choice_gump_text(6276)},
	        {choice_gump_text(6277), choice_gump_text(6278)},
	        {choice_gump_text(6240), choice_gump_text(6279)},
	        {choice_gump_text(6241), choice_gump_text(6280)},
	        {choice_gump_text(6244), choice_gump_text(6281)},
	        {"", choice_gump_text(6282)},
	        {"U", choice_gump_text(6313)},
	        {choice_gump_text(6283), choice_gump_text(6284)},
	        {"C", choice_gump_text(6285)},
	        {choice_gump_text(6286), choice_gump_text(6287)},
	    },
	    {
	        {choice_gump_text(6288), ""},
	        {"W A S D", choice_gump_text(6289)},
	        {"R", choice_gump_text(6290)},
	        {choice_gump_text(6291), choice_gump_text(6292)},
	        {"Y", choice_gump_text(6293)},
	        {choice_gump_text(6294), choice_gump_text(6295)},
	        {choice_gump_text(6296), choice_gump_text(6297)},
	        {choice_gump_text(6298), choice_gump_text(6299)},
	        {"F", choice_gump_text(6300)},
	        {choice_gump_text(6301), choice_gump_text(6302)},
	    },
	    {
	        {choice_gump_text(6303), ""},
	        {choice_gump_text(6304), choice_gump_text(6305)},
	        {choice_gump_text(6306), choice_gump_text(6307)},
	        {"L", choice_gump_text(6308)},
	        {"J", choice_gump_text(6309)},
	        {"Y", choice_gump_text(6310)},
	        {"X", choice_gump_text(6311)},
	    },
	};
}

void build_controls_help() {
	run_paged_table_gump(choice_gump_text(controls_title_text), controls_help_pages());
}

namespace {
// The constructor reads these keys and close writes them, so both must go on using the same
// constants.
constexpr const char* enabled_key = "config/gameplay/controller/enabled";
constexpr const char* swap_key = "config/gameplay/controller/swap_south_east";
constexpr const char* speed_key = "config/gameplay/controller/pointer_speed";
constexpr const char* hide_key = "config/gameplay/controller/pointer_hide_ms";

using Options_toggle = CallbackToggleTextButton<Controller_options_gump>;
using Options_button = CallbackButtonBase<Controller_options_gump, Text_button>;
} // namespace

Controller_options_gump::Controller_options_gump() : Modal_gump(nullptr, -1) {
	set_procedural_background(Rect{0, 0, 100, 89});
	// These values stand when there is no configuration at all, and the same ones are passed below
	// as defaults for missing keys. Both places must agree.
	bool enabled = true;
	bool swapped = false;
	int speed = 100;
	int hide_ms = 5000;
	if (config != nullptr) {
		config->get_bool(enabled_key, enabled, true);
		config->get_bool(swap_key, swapped, false);
		config->get_int(speed_key, speed, 100);
		config->get_int(hide_key, hide_ms, 5000);
	}
	enabled_choice = enabled ? 1 : 0;
	swap_choice = swapped ? 1 : 0;
	// A stored value that is not among the choices selects the closest one, and closing with OK
	// then stores that one.
	speed_choice = nearest_index(speeds, speed);
	hide_choice = nearest_index(hide_delays, hide_ms);
	swap_label = format_text(swap_label_text, {gamepad_button_label(0), gamepad_button_label(1)});

	std::vector<std::string> speed_texts;
	for (size_t i = 0; i < speeds.size(); ++i) {
		speed_texts.push_back(choice_gump_text(first_speed_text + static_cast<int>(i)));
	}
	// The labels, choices, setters and initial values are matched by row number, and paint repeats
	// the labels in the same order. Moving or adding a row means changing all of them together.
	const std::string labels[] = {choice_gump_text(enabled_label_text), swap_label, choice_gump_text(speed_label_text), choice_gump_text(hide_label_text)};
	const std::vector<std::string> choices[] = {
	    {choice_gump_text(no_text), choice_gump_text(yes_text)}, {choice_gump_text(swap_off_text), choice_gump_text(swap_on_text)}, speed_texts,
	    {"3 s", "5 s", "10 s", "30 s"}};
	const Options_toggle::On_toggle_value setters[] = {&Controller_options_gump::set_enabled,
	                                                   &Controller_options_gump::set_swap,
	                                                   &Controller_options_gump::set_speed,
	                                                   &Controller_options_gump::set_hide};
	const int initial[] = {enabled_choice, swap_choice, speed_choice, hide_choice};
	for (int row = 0; row < 4; ++row) {
		// The toggles take slots 0 to 3, the overview button 4, OK 5 and Cancel 6; the layout
		// steps below and paint rely on these positions.
		widgets[static_cast<size_t>(row)] = std::make_unique<Options_toggle>(
		    this, setters[row], nullptr, this, choices[row], initial[row], padded_text_width(labels[row]),
		    settings_row_y(row), 50, 0);
	}
	widgets[4] = std::make_unique<Options_button>(this, &Controller_options_gump::show_overview, nullptr, this,
	                                              choice_gump_text(overview_button_text), 6, 53, 70, 0);
	// The x of 0 for OK and Cancel is only a start, as distribute_widgets spaces them out once the
	// final width is known.
	widgets[5] =
	    std::make_unique<Options_button>(this, &Controller_options_gump::close, nullptr, this, choice_gump_text(ok_text), 0, 77, 50, 0);
	widgets[6] = std::make_unique<Options_button>(this, &Controller_options_gump::cancel, nullptr, this,
	                                              choice_gump_text(cancel_text), 0, 77, 50, 0);

	// Wide enough for the widest row, the OK and Cancel spread along the
	// bottom, the toggles against the right edge.
	Rect background = get_background_rect();
	int right = 0;
	for (const auto& widget : widgets) {
		const Gump_widget::Rect r = widget->get_rect();
		// The rectangles include the gump's own position, so get_x() is subtracted to get an edge
		// relative to the window, plus a margin of 4.
		right = std::max(right, r.x + r.w - get_x() + 4);
	}
	if (background.w - 4 < right) {
		// Adds the missing pixels to the requested width of 100. If the background is 100 wide and
		// right is 130, the request becomes 134, whose usable 130 just fits.
		set_procedural_background(Rect{0, 0, 100 + right - (background.w - 4), 89});
		background = get_background_rect();
	}
	Gump_widget* const bottom[] = {widgets[5].get(), widgets[6].get()};
	distribute_widgets(std::span<Gump_widget* const>(bottom), 8);
	background = get_background_rect();
	for (int row = 0; row < 4; ++row) {
		Gump_widget* toggle = widgets[static_cast<size_t>(row)].get();
		// Uses the background as it is after any widening. With the background at 0, 134 wide, and
		// a toggle of 50, the toggle goes to 78 and ends 6 pixels from the edge.
		toggle->set_pos(background.x + background.w - 6 - toggle->get_rect().w, toggle->get_y());
	}
	// Comes last, because the window may have grown since it was first given its size.
	recenter();
}

Gump_button* Controller_options_gump::on_button(int sx, int sy) {
	return owned_button_at(*this, widgets, sx, sy);
}

void Controller_options_gump::close() {
	if (config != nullptr) {
		config->set_string(enabled_key, enabled_choice == 1 ? "yes" : "no", false);
		config->set_string(swap_key, swap_choice == 1 ? "yes" : "no", false);
		// The clamps keep each index inside its table, five speeds and four delays, so an odd
		// choice value lands on the nearest end.
		config->set_int(speed_key, speeds[static_cast<size_t>(std::clamp(speed_choice, 0, 4))], false);
		config->set_int(hide_key, hide_delays[static_cast<size_t>(std::clamp(hide_choice, 0, 3))], true);
	}
	// Has to follow the writes, so that the running controller picks up the values just chosen.
	load_controller_settings();
	// Turning the controller off takes effect at once: its pointer goes to sleep and it stops
	// being the active input.
	if (enabled_choice != 1) {
		sleep_controller_pointer();
		set_controller_active(false);
	}
	done = true;
}

void Controller_options_gump::show_overview() {
	show_controller_overview();
	// The overview was drawn on top of this window, so it is painted anew after that one closes.
	paint();
}

void Controller_options_gump::paint() {
	Modal_gump::paint();
	paint_owned(widgets);
	const std::string labels[] = {choice_gump_text(enabled_label_text), swap_label, choice_gump_text(speed_label_text), choice_gump_text(hide_label_text)};
	for (int row = 0; row < 4; ++row) {
		draw_text(*this, labels[row], get_x() + 6, get_y() + settings_row_y(row) + 1);
	}
	// The notice sits at height 66, between the overview button at 53 and the bottom buttons at
	// 77, and is shown only while keyboard targeting is off.
	if (!keyboard_targeting) {
		draw_text(*this, choice_gump_text(choice_gump_targeting_off_text), get_x() + 6, get_y() + 66);
	}
	paint_focus_frame();
	mark_presented();
}

// The focus follows the slot order: the toggles, then the overview button, OK and Cancel.
void Controller_options_gump::list_focus_widgets(std::vector<Gump_widget*>& out) {
	for (const auto& widget : widgets) {
		out.push_back(widget.get());
	}
}

void open_controller_options() {
	Gump_handler* gumps = gump_handler();
	if (gumps == nullptr) {
		return;
	}
	auto gump = std::make_unique<Controller_options_gump>();
	// The gump must stay alive for the whole modal run, as the handler gets only a plain pointer.
	// No result is read, since close stores the settings itself.
	gumps->do_modal_gump(gump.get(), 0, nullptr);
}
