/*
 * Turns one driver setting into a row of value widgets and carries the player's choices back to
 * the configuration. The constructor completes its own copy of the choice list, reads the stored
 * value of each entry and presets a widget to the matching index. From then on the widgets hold
 * the state, and check_conflicts and write_setting read it back through chosen_choice. Widget
 * labels and setting.choices must therefore keep the same order. An entry may lack a widget, so
 * loops over the children test for null.
 */
#include "gumps/configsetting_widget.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/dropdown_widget.h"
#include "gumps/stringlist_widget.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <vector>

namespace {
std::string message(int n) {
	const char* text = Message_table::message_text(static_cast<uint32_t>(n));
	return text ? text : "";
}

int digits(int n) {
	return static_cast<int>(std::to_string(std::max(0, n)).size());
}

using Row_dropdown = CallbackButtonBase<ConfigSetting_widget, DropDown_widget>;
using Row_list = CallbackButtonBase<ConfigSetting_widget, StringList_widget>;
using Row_toggle = SelfManaged<CallbackToggleTextButton<ConfigSetting_widget>>;

// An empty rectangle still counts with its corner: {10, 20, 0, 0} and {70, 20, 50, 12} give {10,
// 20, 110, 12}.
Gump_widget::Rect unite(const Gump_widget::Rect& a, const Gump_widget::Rect& b) {
	const int x0 = std::min(a.x, b.x);
	const int y0 = std::min(a.y, b.y);
	const int x1 = std::max(a.x + a.w, b.x + b.w);
	const int y1 = std::max(a.y + a.h, b.y + b.h);
	return {x0, y0, x1 - x0, y1 - y0};
}
} // namespace

ConfigSetting_widget::ConfigSetting_widget(Gump_Base* parent, int px, int py, int w,
                                           const Driver_config_setting& setting, std::shared_ptr<Font> font,
                                           int spacing)
    : IterableGump_widget<Owned_widget_list>(parent, -1, px, py, -1, shape_file_gumps), setting(setting),
      font(std::move(font)) {
	// This is the row's own copy, so choices appended below do not reach the caller's setting.
	Driver_config_setting& s = this->setting;
	s.extra_entries = std::max(0, s.extra_entries);
	children.resize(static_cast<size_t>(s.extra_entries) + 1);
	// A first entry with nothing stored is preset to the default, so a default missing from the
	// list has to become a choice.
	if (s.find_choice(s.default_value, true) < 0) {
		s.choices.push_back(
		    {s.default_value.empty() ? message(504) : s.default_value, s.default_value, s.default_value});
	}
	// Searched after the default was added, so an empty default doubles as the none choice. The
	// index stays -1 for a required setting with one entry and no empty choice.
	none_index = s.find_choice("", true);
	if (none_index == -1 && (!s.required || s.extra_entries > 0)) {
		none_index = static_cast<int>(s.choices.size());
		s.choices.push_back({message(505), "", ""});
	}
	std::vector<std::string> labels;
	labels.reserve(s.choices.size() + 1);
	for (const Setting_choice& c : s.choices) {
		labels.push_back(c.label);
	}
	const int value_x =
	    (this->font ? this->font->text_width(s.label.c_str()) + digits(s.extra_entries) * this->font->text_width("0")
	                : 0) +
	    6;
	int y = 0;
	for (int e = 0; e <= s.extra_entries; ++e) {
		std::string v;
		if (config) {
			config->get_string(s.entry_key(e), v, "");
		}
		int d = none_index;
		if (!v.empty()) {
			d = s.find_choice(v, true);
		} else if (e == 0 && !s.default_value.empty()) {
			d = s.find_choice(s.default_value, true);
		}
		bool added = false;
		// A stored value that matches no choice. With three choices its label gets index 3, one
		// past the last; it is popped once the widget is built, so a later entry can use index 3
		// for its own unmatched text.
		if (d == -1) {
			if (unmatched_index == -1) {
				unmatched_index = static_cast<int>(labels.size());
			}
			labels.push_back(v);
			added = true;
			d = unmatched_index;
		}
		std::unique_ptr<Gump_widget> widget;
		switch (s.kind) {
		case Setting_kind::drop_down:
			// The on_click member is null, so left clicks reach on_child_clicked as well.
			widget = std::make_unique<Row_dropdown>(this, nullptr, &ConfigSetting_widget::on_child_clicked, this,
			                                        labels, d, value_x, y, w);
			break;
		case Setting_kind::string_list:
			widget = std::make_unique<Row_list>(this, nullptr, &ConfigSetting_widget::on_child_clicked, this, labels, d,
			                                    value_x, y, StringList_widget::Colours{}, w, 0, nullptr);
			break;
		case Setting_kind::toggle_button:
			widget = std::make_unique<Row_toggle>(this, nullptr, &ConfigSetting_widget::on_child_changed, this, labels,
			                                      d, value_x, y, w, 0);
			break;
		// Any other kind leaves the slot null and takes up no height.
		default:
			break;
		}
		if (widget) {
			y += widget->get_rect().h + spacing;
			children[static_cast<size_t>(e)] = std::move(widget);
		}
		if (added) {
			labels.pop_back();
		}
	}
}

ConfigSetting_widget::~ConfigSetting_widget() = default;

void ConfigSetting_widget::on_child_changed(Gump_widget* sender) {
	for (const auto& child : children) {
		if (child.get() == sender) {
			if (Game_window* gwin = Game_window::get_instance()) {
				gwin->set_all_dirty();
			}
			return;
		}
	}
}

void ConfigSetting_widget::on_child_clicked(Gump_widget* sender, int) {
	on_child_changed(sender);
}

void ConfigSetting_widget::shift_children(int dx) {
	// Labels are drawn from the row's left edge, so only the gap before the values changes.
	for (const auto& child : children) {
		if (child) {
			child->set_pos(child->get_x() + dx, child->get_y());
		}
	}
}

Gump_widget::Rect ConfigSetting_widget::get_rect() const {
	int ox = 0;
	int oy = 0;
	origin_on_screen(ox, oy);
	// Starting from the row's origin makes the rectangle include the labels, which have no widget
	// of their own.
	Rect r{ox, oy, 0, 0};
	for (const auto& child : children) {
		if (child) {
			r = unite(r, child->get_rect());
		}
	}
	return r;
}

std::string ConfigSetting_widget::entry_label(int e) const {
	// Keeps a line within 63 characters: up to 9 further entries leave 60 for the label, 12 leave
	// 59. Entry 0 has no number, and entry 1 is shown as 0.
	const size_t n = setting.extra_entries <= 9 ? 60 : static_cast<size_t>(61 - digits(setting.extra_entries));
	std::string line = setting.label.substr(0, std::min(n, setting.label.size()));
	if (e == 0) {
		return line + ":";
	}
	return line + " " + std::to_string(e - 1) + ":";
}

void ConfigSetting_widget::paint() {
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer) {
		return;
	}
	for (size_t e = 0; e < children.size(); ++e) {
		const Gump_widget* child = children[e].get();
		if (!child) {
			continue;
		}
		int sx = 0;
		int sy = child->get_y();
		local_to_screen(sx, sy);
		const Rect c = child->get_rect();
		const Rect r = unite(Rect{sx, sy, 0, 0}, c);
		buffer->draw_box(r.x, r.y, r.w, r.h, 0, 143, 255);
		if (font) {
			font->draw_text(buffer, entry_label(static_cast<int>(e)).c_str(), r.x + 1, r.y + 1);
		}
	}
}

int ConfigSetting_widget::chosen_choice(int e) const {
	const Gump_widget* child = children[static_cast<size_t>(e)].get();
	if (!child) {
		return -2;
	}
	const int s = child->get_value();
	// The unmatched label sits one past the choices and has no value to look up, so it must not be
	// used as an index.
	if (s == unmatched_index || s < 0 || s >= static_cast<int>(setting.choices.size())) {
		return -1;
	}
	return s;
}

void ConfigSetting_widget::write_setting(bool write_file) const {
	if (!config) {
		return;
	}
	for (int e = 0; e < entry_count(); ++e) {
		const int s = chosen_choice(e);
		// The none choice passes this test and stores an empty string; -1 and -2 leave the stored
		// key as it was.
		if (s >= 0) {
			config->set_string_for_key(setting.entry_key(e), setting.choices[static_cast<size_t>(s)].value, false);
		}
	}
	if (write_file) {
		config->write_back();
	}
}

std::string ConfigSetting_widget::check_conflicts() const {
	std::vector<bool> seen(setting.choices.size(), false);
	bool any = false;
	bool repeated = false;
	for (int e = 0; e < entry_count(); ++e) {
		const Gump_widget* child = children[static_cast<size_t>(e)].get();
		if (!child) {
			continue;
		}
		// Entries set to none are no duplicates of each other and do not satisfy a required
		// setting. An unmatched value does satisfy it, but is not compared.
		if (child->get_value() == none_index) {
			continue;
		}
		any = true;
		const int s = chosen_choice(e);
		if (s >= 0) {
			if (seen[static_cast<size_t>(s)]) {
				repeated = true;
			}
			seen[static_cast<size_t>(s)] = true;
		}
	}
	if (setting.unique && repeated) {
		return message(506) + " " + setting.label + " " + message(507);
	}
	if (setting.required && !any) {
		return message(508) + " " + setting.label + " " + message(509);
	}
	return {};
}
