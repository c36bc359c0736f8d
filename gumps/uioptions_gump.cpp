/*
 * Lets the player edit how the interface layers are scaled, filled and coloured, either with one
 * universal record or with a record for each layer. The toggles made by build_record_rows write
 * straight into a record in memory. UIOptions_gump holds the records, and only its apply saves
 * them and hands them to the window. The dialog for a single layer edits a copy and writes it back
 * on ok, so its changes too wait for apply. Switching the universal toggle rebuilds the rows,
 * because the layer buttons exist only while it is off.
 */
#include "gumps/uioptions_gump.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/text_button.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/palette.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

// The position in this table is the layer index used throughout: for layer_settings, the button
// slots, the labels and the config paths. The second column is the window's layer group, which
// differs from the index: "hud_gumps" has index 3 and group 4.
const std::array<Ui_layer_row, 7> ui_layer_table{{
    {"mouse_pointer", 2, 1801},
    {"conversations", 1, 1802},
    {"gumps", 3, 1803},
    {"hud_gumps", 4, 1804},
    {"text_gumps", 5, 1805},
    {"modal_gumps", 6, 1806},
    {"text_effects", 8, 1807},
}};

// The first column is the value kept in a record, the position is the choice shown in the toggle.
// The two are converted through the table, so code should not assume they are equal. The label ids
// carry an added 1024.
const std::array<Palette_kind_row, 12> palette_kind_table{{
    {0, "disabled", 410 + 1024},
    {1, "day", 600 + 1024},
    {2, "dusk", 1809 + 1024},
    {3, "invisible", 1810 + 1024},
    {4, "overcast", 1811 + 1024},
    {5, "fog", 1812 + 1024},
    {6, "spell", 1813 + 1024},
    {7, "candle", 1814 + 1024},
    {8, "red", 1815 + 1024},
    {9, "lightning", 1816 + 1024},
    {10, "single_light", 1817 + 1024},
    {11, "many_lights", 1818 + 1024},
}};

std::string ui_layer_label(int index) {
	if (index < 0 || index >= static_cast<int>(ui_layer_table.size())) {
		return "";
	}
	return settings_dialog_text(ui_layer_table[static_cast<size_t>(index)].label);
}

// The texts come in table order, which lets a toggle's choice serve as an index into the table.
// The 1024 is taken off again because settings_dialog_text is given plain ids, such as 600 for
// "day".
std::vector<std::string> palette_kind_texts() {
	std::vector<std::string> texts;
	for (const Palette_kind_row& row : palette_kind_table) {
		texts.push_back(settings_dialog_text(row.label_id - 1024));
	}
	return texts;
}

namespace {
using Ui_button = CallbackButtonBase<UIOptions_gump, Text_button>;
using Layer_button = CallbackButtonBase<UIOptions_gump, Text_button, int>;
using Layer_dialog_button = CallbackButtonBase<UIOptionsLayerSettings_gump, Text_button>;
using Universal_toggle = CallbackToggleTextButton<UIOptions_gump>;

constexpr int ui_value_width = 108;
constexpr int ui_button_width = 50;
constexpr const char* help_anchor = "ui_options_gump";

namespace ui_text {
constexpr int size = 1792;
constexpr int scaling = 1793;
constexpr int fill_mode = 1794;
constexpr int fill_scaler = 1795;
constexpr int heading = 1796;
constexpr int universal = 1797;
constexpr int palette = 1808;
constexpr int edit = 513;
} // namespace ui_text

// The labels of the record's five rows, in row order.
constexpr std::array<int, 5> record_labels{ui_text::size, ui_text::scaling, ui_text::fill_mode, ui_text::fill_scaler,
                                           ui_text::palette};

// A row of a layer record: shows a choice, hands each new one to its
// setter, repaints its dialog.
class Record_toggle : public Gump_ToggleTextButton {
public:
	Record_toggle(Modal_gump* dialog, std::function<void(int)> setter, std::vector<std::string> choices, int index,
	              int x, int y)
	    : Gump_ToggleTextButton(dialog, std::move(choices), index, x, y, ui_value_width, 0), dialog(dialog),
	      setter(std::move(setter)) {}
	// The record is changed before the repaint, so the dialog is painted with the new value
	// already in place.
	void on_toggle(int index) override {
		setter(index);
		dialog->paint();
	}

private:
	Modal_gump* dialog;
	std::function<void(int)> setter;
};

// Scaler numbers below this one are offered as choices, and the choice index is used directly as
// the scaler number.
int first_unselectable_scaler() {
	return Scalers::sdl_scaler;
}

// The five toggles of a record, rows first_row on, into the slots from
// first_slot; each edits the record in place.
template <typename Dialog>
void build_record_rows(Dialog& dialog, Ui_layer_settings& r, int first_row,
                       std::array<std::unique_ptr<Gump_widget>, 5>& out) {
	const auto x_of = [&](int label) { return dialog.padded_text_width(settings_dialog_text(label)); };
	// 320 by 200 is choice 0 and 0 by 0 is choice 2. Any other size shows as choice 1: a record of
	// 400 by 300 keeps its numbers until the toggle is used, and coming back to choice 1 then
	// stores 420 by 263.
	const int sizes = r.width == 320 && r.height == 200 ? 0 : (r.width == 0 && r.height == 0 ? 2 : 1);
	out[0] = std::make_unique<Record_toggle>(
	    &dialog,
	    [&r](int i) {
		    static constexpr std::array<std::pair<int, int>, 3> sizes_of{{{320, 200}, {420, 263}, {0, 0}}};
		    if (i >= 0 && i < 3) {
			    r.width = sizes_of[static_cast<size_t>(i)].first;
			    r.height = sizes_of[static_cast<size_t>(i)].second;
		    }
	    },
	    settings_dialog_texts({1798, 1799, 1800}), sizes, x_of(ui_text::size), settings_row_y(first_row));
	const int k = first_unselectable_scaler();
	std::vector<std::string> scalers;
	for (int i = 0; i < k; ++i) {
		scalers.push_back(Scaler_registry::display_name(i));
	}
	out[1] = std::make_unique<Record_toggle>(
	    &dialog,
	    [&r, k](int i) {
		    if (i >= 0 && i < k) {
			    r.scale_method = i;
		    }
	    },
	    scalers, r.scale_method >= 0 && r.scale_method < k ? r.scale_method : 0, x_of(ui_text::scaling),
	    settings_row_y(first_row + 1));
	// Modes 4 and 5 share the third choice, and modes other than 1, 4 and 5 show as the second. A
	// stored 5 therefore survives untouched, but choosing the third entry again writes 4.
	const int fill = r.fill_mode == 1 ? 0 : (r.fill_mode == 4 || r.fill_mode == 5 ? 2 : 1);
	out[2] = std::make_unique<Record_toggle>(
	    &dialog,
	    [&r](int i) {
		    static constexpr std::array<int, 3> modes{1, 2, 4};
		    if (i >= 0 && i < 3) {
			    r.fill_mode = modes[static_cast<size_t>(i)];
		    }
	    },
	    settings_dialog_texts({643, 644, 645}), fill, x_of(ui_text::fill_mode), settings_row_y(first_row + 2));
	std::vector<std::string> fill_scalers{Scaler_registry::display_name(Scalers::point),
	                                      Scaler_registry::display_name(Scalers::bilinear)};
	// The third choice is labelled with the name of the window's current SDL renderer; if there is
	// none, the scaler's own display name is used.
	const char* renderer = nullptr;
	if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_win() != nullptr) {
		renderer = SDL_GetRendererName(SDL_GetRenderer(gwin->get_win()->get_window()));
	}
	fill_scalers.push_back(renderer != nullptr ? std::string(renderer)
	                                           : Scaler_registry::display_name(Scalers::sdl_scaler));
	const int fill_scaler =
	    r.fill_scaler == Scalers::sdl_scaler ? 2 : (r.fill_scaler == Scalers::bilinear ? 1 : 0);
	out[3] = std::make_unique<Record_toggle>(
	    &dialog,
	    [&r](int i) {
		    r.fill_scaler = i == 2 ? static_cast<int>(Scalers::sdl_scaler)
		                           : (i == 1 ? static_cast<int>(Scalers::bilinear) : static_cast<int>(Scalers::point));
	    },
	    fill_scalers, fill_scaler, x_of(ui_text::fill_scaler), settings_row_y(first_row + 3));
	// The stored value is looked up in the table to find its position; a value that isn't there
	// shows the first entry.
	int palette = 0;
	for (std::size_t c = 0; c < palette_kind_table.size(); ++c) {
		if (palette_kind_table[c].value == r.palette_kind) {
			palette = static_cast<int>(c);
			break;
		}
	}
	out[4] = std::make_unique<Record_toggle>(
	    &dialog,
	    [&r](int c) {
		    r.palette_kind = c >= 0 && c < static_cast<int>(palette_kind_table.size())
		                         ? palette_kind_table[static_cast<size_t>(c)].value
		                         : 0;
	    },
	    palette_kind_texts(), palette, x_of(ui_text::palette), settings_row_y(first_row + 4));
}

void paint_record_labels(const Modal_gump& dialog, int first_row) {
	for (std::size_t i = 0; i < record_labels.size(); ++i) {
		paint_settings_label(dialog, first_row + static_cast<int>(i), settings_dialog_text(record_labels[i]));
	}
}

// Index 0 gives "config/video/ui/mouse_pointer". The index is not checked, so callers must keep it
// within the table.
std::string layer_base(int index) {
	return std::string("config/video/ui/") + ui_layer_table[static_cast<size_t>(index)].key_name;
}
} // namespace

// The records get their defaults first, so they are usable even when load_settings finds no
// config. The buttons are put in before build_rows because that ends by laying out all slots,
// theirs included.
UIOptions_gump::UIOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	universal_settings = default_ui_layer_settings();
	layer_settings.fill(universal_settings);
	universal = true;
	const int y = settings_row_y(button_row);
	put(apply_slot, std::make_unique<Ui_button>(this, &UIOptions_gump::on_apply, nullptr, this,
	                                            settings_dialog_text(settings_text::apply), 12, y, ui_button_width, 0));
	put(help_slot, std::make_unique<Ui_button>(this, &UIOptions_gump::help, nullptr, this,
	                                           settings_dialog_text(settings_text::help), 50, y, ui_button_width, 0));
	put(cancel_slot, std::make_unique<Ui_button>(this, &UIOptions_gump::close, nullptr, this,
	                                             settings_dialog_text(settings_text::cancel), 88, y, ui_button_width, 0));
	load_settings();
	build_rows();
}

// The universal record has to be read first: it is handed to each layer's load in the place where
// its own load receives the built-in defaults.
void UIOptions_gump::load_settings() {
	universal = true;
	if (config == nullptr) {
		return;
	}
	config->get_bool("config/video/ui/universal", universal, true);
	universal_settings = load_layer_settings("config/video/ui", default_ui_layer_settings());
	for (std::size_t i = 0; i < ui_layer_table.size(); ++i) {
		layer_settings[i] = load_layer_settings(layer_base(static_cast<int>(i)), universal_settings);
	}
}

// Runs once from the constructor and again at each change of the universal toggle. The record rows
// are made anew each time, while the layer buttons are added only when the universal record is
// off.
void UIOptions_gump::build_rows() {
	// Slot 8 is left alone: from the second build on it is the universal
	// toggle whose own choice is running this rebuild.
	for (std::size_t s = size_slot; s <= palette_slot; ++s) {
		clear_slot(s);
	}
	for (std::size_t s = first_layer_slot; s < slot_count; ++s) {
		clear_slot(s);
	}
	std::array<std::unique_ptr<Gump_widget>, 5> rows;
	build_record_rows(*this, universal_settings, 0, rows);
	for (std::size_t i = 0; i < rows.size(); ++i) {
		put(size_slot + i, std::move(rows[i]));
	}
	// The first build finds the slot empty and creates the toggle; later builds only set its
	// value. Replacing it would destroy the object whose callback is still on the call stack.
	if (auto* toggle = dynamic_cast<Universal_toggle*>(slot(universal_slot))) {
		toggle->set_value(universal ? 1 : 0);
	} else {
		put(universal_slot, std::make_unique<Universal_toggle>(
		                        this, &UIOptions_gump::set_universal, nullptr, this, off_on_choices(),
		                        universal ? 1 : 0, padded_text_width(settings_dialog_text(ui_text::universal)),
		                        settings_row_y(6), 44, 0));
	}
	if (!universal) {
		for (int i = 0; i < static_cast<int>(ui_layer_table.size()); ++i) {
			// Row 5 holds a heading and row 6 the universal toggle, so layer i sits on row 7 + i.
			// The tuple carries i to edit_layer when the button is pressed.
			put(first_layer_slot + static_cast<size_t>(i),
			    std::make_unique<Layer_button>(this, &UIOptions_gump::edit_layer, std::tuple<int>(i), this,
			                                   settings_dialog_text(ui_text::edit), padded_text_width(ui_layer_label(i)),
			                                   settings_row_y(7 + i), ui_value_width, 0));
		}
	}
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(apply_slot, size_slot),
	                        slot_range(size_slot, slot_count));
}

// The rebuild adds or removes all the layer rows, so the whole window is marked for repainting,
// not just the dialog.
void UIOptions_gump::set_universal(int i) {
	universal = i != 0;
	build_rows();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// The new views take effect even if saving fails; the result tells only whether a config exists
// and was written. Each layer's own record is saved even while the universal one is in use, so the
// individual choices are still there when the player switches back.
bool UIOptions_gump::apply() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (config != nullptr) {
		config->set_string("config/video/ui/universal", universal ? "yes" : "no", false);
		save_layer_settings("config/video/ui", universal_settings);
	}
	const Ui_layer_settings& u = universal_settings;
	if (win != nullptr) {
		// The general call comes before the loop, which then sets the listed groups one by one. It
		// takes no palette kind, so that is set in the loop alone.
		win->set_all_group_views(u.width, u.height, u.scale_method, u.fill_mode, u.fill_scaler);
	}
	for (std::size_t i = 0; i < ui_layer_table.size(); ++i) {
		if (config != nullptr) {
			save_layer_settings(layer_base(static_cast<int>(i)), layer_settings[i]);
		}
		// With universal on, every listed group gets the universal record, whatever was just saved
		// for that layer.
		const Ui_layer_settings& s = universal ? universal_settings : layer_settings[i];
		if (win != nullptr) {
			const int group = ui_layer_table[i].group;
			win->set_group_view(group, s.width, s.height, s.scale_method, s.fill_mode, s.fill_scaler, false);
			win->set_group_palette_kind(group, s.palette_kind);
		}
	}
	// The file is written once, after all the values have been set.
	const bool written = config != nullptr && config->write_back();
	if (gwin != nullptr) {
		if (Screen_palette* pal = gwin->get_pal()) {
			// The palette is applied after the loop so that the groups' new palette kinds are
			// already set.
			pal->apply(true);
		}
		gwin->set_all_dirty();
	}
	return written;
}

// The dialog stays open after applying, whether or not the save succeeded, so it is painted again.
void UIOptions_gump::on_apply() {
	if (!apply()) {
		show_not_saved();
	}
	paint();
}

// The dialog receives a pointer to this layer's record in layer_settings, and ok changes that
// record directly. Nothing reaches the config or the window until apply runs.
void UIOptions_gump::edit_layer(int index) {
	if (index < 0 || index >= static_cast<int>(ui_layer_table.size())) {
		return;
	}
	UIOptionsLayerSettings_gump dialog(index, &layer_settings[static_cast<size_t>(index)]);
	if (layer_dialog_hook != nullptr) {
		layer_dialog_hook(dialog);
	}
	Game_window* gwin = Game_window::get_instance();
	// The hook may already have finished the dialog, in which case the modal loop is skipped.
	if (!dialog.is_done() && gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->do_modal_gump(&dialog, 0);
	}
	paint();
}

void UIOptions_gump::help() {
	open_help_page(help_anchor);
}

void UIOptions_gump::paint_labels() {
	paint_record_labels(*this, 0);
	paint_settings_label(*this, 5, settings_dialog_text(ui_text::heading));
	paint_settings_label(*this, 6, settings_dialog_text(ui_text::universal));
	if (universal) {
		return;
	}
	// The layer labels keep the 12-pixel pitch all the way down, the last
	// one too, whose button sits on the wider pitch below the thirteenth.
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& font = get_font();
	if (buffer == nullptr || !font) {
		return;
	}
	for (int i = 0; i < static_cast<int>(ui_layer_table.size()); ++i) {
		// The first layer label is drawn 90 pixels below the gump's top (12 * 7 + 6) and the last
		// 162 pixels below it (12 * 13 + 6).
		font->draw_text(buffer, ui_layer_label(i).c_str(), get_x() + 6, get_y() + 12 * (7 + i) + 6);
	}
}

// The edited record is copied at once, so the pointer must not be null, and it must stay valid
// until ok has run. The toggles are bound to the copy, which is why cancel leaves the caller's
// record as it was.
UIOptionsLayerSettings_gump::UIOptionsLayerSettings_gump(int layer, Ui_layer_settings* edited)
    : layer_title(ui_layer_label(layer)), working_settings(*edited), edited_settings(edited) {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	const int y = settings_row_y(button_row);
	put(ok_slot, std::make_unique<Layer_dialog_button>(this, &UIOptionsLayerSettings_gump::ok, nullptr, this,
	                                                   settings_dialog_text(settings_text::ok), 12, y, ui_button_width,
	                                                   0));
	put(help_slot, std::make_unique<Layer_dialog_button>(this, &UIOptionsLayerSettings_gump::help, nullptr, this,
	                                                     settings_dialog_text(settings_text::help), 50, y,
	                                                     ui_button_width, 0));
	put(cancel_slot, std::make_unique<Layer_dialog_button>(this, &UIOptionsLayerSettings_gump::close, nullptr, this,
	                                                       settings_dialog_text(settings_text::cancel), 88, y,
	                                                       ui_button_width, 0));
	std::array<std::unique_ptr<Gump_widget>, 5> rows;
	// Row 0 holds the layer's title and row 1 stays empty, so the record starts at row 2;
	// paint_labels has to use the same number.
	build_record_rows(*this, working_settings, 2, rows);
	for (std::size_t i = 0; i < rows.size(); ++i) {
		put(size_slot + i, std::move(rows[i]));
	}
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(ok_slot, size_slot),
	                        slot_range(size_slot, slot_count));
}

// This is the one place where the edits reach the caller's record; the copy back comes before the
// dialog is marked done.
void UIOptionsLayerSettings_gump::ok() {
	*edited_settings = working_settings;
	done = true;
}

void UIOptionsLayerSettings_gump::help() {
	open_help_page(help_anchor);
}

void UIOptionsLayerSettings_gump::paint_labels() {
	paint_settings_label(*this, 0, layer_title);
	paint_record_labels(*this, 2);
}
