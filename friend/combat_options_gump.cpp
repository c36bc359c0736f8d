/*
 * Edits the combat switches in a modal dialog through a private copy. The constructor fills the
 * copy from the live options, the toggles change just the copy, and OK carries it back to the live
 * options and the configuration, while Cancel drops it. The row number ties together the values,
 * setters, labels and assignments on closing, so a new or moved row must be changed in all of
 * these places.
 */
#include "friend/combat_options_gump.h"

#include "conf/config_store.h"
#include "friend/combat_orders.h"
#include "friend/coop_interface.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/text_button.h"
#include "shapes/font.h"

#include <memory>
#include <vector>

namespace {
using Toggle = CallbackToggleTextButton<Combat_options_gump>;
using Button = CallbackButtonBase<Combat_options_gump, Text_button>;
// Rows 0 to 4 belong to the host; row 5, the walking pace, is each player's own. A new host option
// must therefore go before the walking pace.
constexpr int host_rows = 5;

const char* yes_no(bool on) {
	return on ? "yes" : "no";
}
} // namespace

Combat_options_gump::Combat_options_gump() {
	set_procedural_background(Rect{0, 0, 100, 101}, -1, true);
	const Combat_options& o = combat_options();
	values = {o.orders, o.enemy_tactics, o.positional_damage, o.friendly_fire, o.shield_blocking, combat_walk_pace};
	put(0, std::make_unique<Button>(this, &Combat_options_gump::close, nullptr, this,
	                                settings_dialog_text(settings_text::ok), 25, 89, 50, 0));
	put(1, std::make_unique<Button>(this, &Combat_options_gump::cancel, nullptr, this,
	                                settings_dialog_text(settings_text::cancel), 75, 89, 50, 0));
	using Setter = Toggle::On_toggle_value;
	const std::array<Setter, rows> setters{&Combat_options_gump::set_orders, &Combat_options_gump::set_enemy_tactics,
	                                       &Combat_options_gump::set_positional_damage,
	                                       &Combat_options_gump::set_friendly_fire,
	                                       &Combat_options_gump::set_shield_blocking,
	                                       &Combat_options_gump::set_walk_pace};
	for (int r = 0; r < rows; ++r) {
		// Slots 0 and 1 hold the buttons, so row r takes slot r + 2: row 5 goes to slot 7, at
		// height 5 + 12 * 5 = 65.
		put(static_cast<size_t>(r) + 2,
		    std::make_unique<Toggle>(this, setters[static_cast<size_t>(r)], nullptr, this, off_on_choices(),
		                             values[static_cast<size_t>(r)],
		                             padded_text_width(settings_dialog_text(first_label + r)), 5 + 12 * r, 44, 0));
	}
	lay_out_settings_dialog(*this, slot_range(0, 8), slot_range(0, 2), slot_range(2, 8));
}

// A row outside 0 to 5 is ignored, and any value other than 0 is stored as 1.
void Combat_options_gump::set_row(int row, int value) {
	if (row >= 0 && row < rows) {
		values[static_cast<size_t>(row)] = value != 0 ? 1 : 0;
	}
}

bool Combat_options_gump::slot_shown(std::size_t i) const {
	// On a guest this hides slots 2 to 6 and leaves the two buttons and slot 7.
	return !(is_friend_guest() && i >= 2 && i < 2 + host_rows);
}

void Combat_options_gump::paint_labels() {
	const bool guest = is_friend_guest();
	// A guest's labels start at row 5, to agree with the toggles that slot_shown leaves visible.
	for (int r = guest ? host_rows : 0; r < rows; ++r) {
		paint_settings_label(*this, r, settings_dialog_text(first_label + r));
	}
	if (guest) {
		Image_buffer8* buffer = current_paint_buffer();
		const std::shared_ptr<Font>& font = get_font();
		if (buffer != nullptr && font) {
			font->draw_text(buffer, settings_dialog_text(guest_note).c_str(), get_x() + 6, get_y() + 78);
		}
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// The live options must be set before the call that saves them, since write_combat_options reads
// those and not the rows. On a guest the host's five are left untouched.
void Combat_options_gump::close() {
	Combat_options& o = combat_options();
	if (!is_friend_guest()) {
		o.orders = values[0] != 0;
		o.enemy_tactics = values[1] != 0;
		o.positional_damage = values[2] != 0;
		o.friendly_fire = values[3] != 0;
		o.shield_blocking = values[4] != 0;
	}
	combat_walk_pace = values[5] != 0;
	write_combat_options();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
	done = true;
}

void Combat_options_gump::cancel() {
	done = true;
}

void write_combat_options() {
	if (config == nullptr) {
		return;
	}
	const Combat_options& o = combat_options();
	if (!is_friend_guest()) {
		config->set_string("config/friend/combat/orders", yes_no(o.orders), false);
		config->set_string("config/friend/combat/enemy_tactics", yes_no(o.enemy_tactics), false);
		config->set_string("config/friend/combat/positional_damage", yes_no(o.positional_damage), false);
		config->set_string("config/friend/combat/friendly_fire", yes_no(o.friendly_fire), false);
		config->set_string("config/friend/combat/shield_blocking", yes_no(o.shield_blocking), false);
	}
	config->set_string("config/friend/combat/walk_pace", yes_no(combat_walk_pace), false);
	// The values are set one by one above and the file is saved once, here.
	config->write_back();
}

void open_combat_options() {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return;
	}
	// The dialog is owned here, so it lives until the modal call has returned and is then
	// destroyed.
	auto dialog = std::make_unique<Combat_options_gump>();
	gumps->do_modal_gump(dialog.get(), 0, nullptr);
}
