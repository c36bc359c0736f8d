// The intrinsics of open gumps (an item's place in its container's gump,
// closing gumps, whether any are open) and of the keyring.
#include "friend/purchase_changes.h"
#include "game/gamewin.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/font_map.h"
#include "usecode/keyring.h"
#include "usecode/ucinternal.h"

namespace {
constexpr int any_shape = -359;

// Anything that is not an int counts as 0, so a script that passes a text as a field number
// addresses field 0, and a text as a coordinate means 0.
int gumps_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// Null when either the window or its handler is missing, so callers need to test only one pointer.
Gump_handler* gumps() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

bool dragging() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_drag() != nullptr;
}

// The gump open for the item's owner; none when the item lies in nothing.
Gump* owner_gump(Game_object* item) {
	Gump_handler* handler = gumps();
	Game_object* owner = item != nullptr ? item->get_owner() : nullptr;
	return owner != nullptr && handler != nullptr ? handler->find_gump_for_object(owner) : nullptr;
}

// Does nothing when the object, the handler or an open gump is missing, so the screen is marked
// for repainting only after a gump was really closed.
void close_gump_of(Game_object* obj) {
	Gump_handler* handler = gumps();
	if (obj == nullptr || handler == nullptr) {
		return;
	}
	if (Gump* gump = handler->find_gump(obj, any_shape)) {
		handler->close_gump(gump);
		// No null test is needed here: gumps() returned a handler, which it can do only when the
		// window exists.
		Game_window::get_instance()->set_all_dirty();
	}
}
// Goes from the script's object to its gump and from there to the widget of type W with the given
// field number. The setters and get_slider_value treat a null result as "no such widget" and
// answer 0.
template <class W>
W* widget_of(Usecode_internal& uc, const Uc_value& obj, const Uc_value& field) {
	Game_object* found = uc.value_to_object(obj);
	return found != nullptr ? find_dynamic_widget<W>(gump_for_dynamic_widgets(found), gumps_int_of(field)) : nullptr;
}

// The common ending of the widget setters. It is reached only once a widget has been found and
// altered, so an answer of 1 means the change took place.
Uc_value changed() {
	Game_window::get_instance()->set_all_dirty();
	return Uc_value(1);
}
} // namespace

// Gives [tx, ty] only while the gump of the item's owner is open, and an empty array otherwise.
// owner_gump is null for a null item too, so the item can be used after that test.
Uc_value Usecode_internal::get_item_gump_position(Uc_value* parms, int) {
	Game_object* item = value_to_object(parms[0]);
	if (owner_gump(item) == nullptr) {
		return Uc_value::make_array({});
	}
	return Uc_value::make_array({Uc_value(item->get_tx()), Uc_value(item->get_ty())});
}

Uc_value Usecode_internal::set_item_gump_position(Uc_value* parms, int) {
	Game_object* item = value_to_object(parms[0]);
	const int x = gumps_int_of(parms[1]);
	const int y = gumps_int_of(parms[2]);
	auto* placed = dynamic_cast<Ireg_game_object*>(item);
	// All conditions are checked before anything moves, so an answer of 0 means the item stayed
	// where it was.
	if (x < 0 || y < 0 || placed == nullptr || owner_gump(item) == nullptr) {
		return Uc_value(0);
	}
	// Only the low byte of each coordinate is kept, so an x of 300 places the item at 44. The lift
	// is passed back unchanged.
	placed->set_place(x & 0xff, y & 0xff, item->get_lift());
	Game_window::get_instance()->set_all_dirty();
	return Uc_value(1);
}

// Ignored while something is being dragged; close_gump2 closes the gump regardless.
Uc_value Usecode_internal::close_gump(Uc_value* parms, int) {
	if (!dragging()) {
		close_gump_of(value_to_object(parms[0]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::close_gump2(Uc_value* parms, int) {
	close_gump_of(value_to_object(parms[0]));
	return Uc_value();
}

// Closes nothing during a drag or when acting_actor_in_party() holds. close_gumps2 makes neither
// check.
Uc_value Usecode_internal::close_gumps(Uc_value*, int) {
	Gump_handler* handler = gumps();
	if (handler != nullptr && !dragging() && !acting_actor_in_party()) {
		handler->close_all_gumps(false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::close_gumps2(Uc_value*, int) {
	if (Gump_handler* handler = gumps()) {
		handler->close_all_gumps(false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::in_gump_mode(Uc_value*, int) {
	Gump_handler* handler = gumps();
	return Uc_value(handler != nullptr && handler->gumps_open(true) ? 1 : 0);
}

Uc_value Usecode_internal::is_on_keyring(Uc_value* parms, int) {
	return Uc_value(get_keyring().contains(gumps_int_of(parms[0])) ? 1 : 0);
}

Uc_value Usecode_internal::add_to_keyring(Uc_value* parms, int) {
	get_keyring().add(gumps_int_of(parms[0]));
	return Uc_value();
}

// Hands back the keyring's own result, whereas add_to_keyring returns an unset value.
Uc_value Usecode_internal::remove_from_keyring(Uc_value* parms, int) {
	return Uc_value(get_keyring().remove(gumps_int_of(parms[0])));
}

Uc_value Usecode_internal::set_gump_text(Uc_value* parms, int) {
	const std::string* text = parms[2].text_or_null();
	// The text is tested first, so a number in its place answers 0 without any widget being looked
	// up.
	auto* w = text != nullptr ? widget_of<Dynamic_text_widget>(*this, parms[0], parms[1]) : nullptr;
	if (w == nullptr) {
		return Uc_value(0);
	}
	// map_text_for_fonts changes its argument in place, so it works on a copy and the script's own
	// value stays as it was.
	std::string mapped = *text;
	map_text_for_fonts(mapped);
	w->set_text(std::move(mapped));
	return changed();
}

Uc_value Usecode_internal::set_gump_text_font(Uc_value* parms, int) {
	auto* w = widget_of<Dynamic_text_widget>(*this, parms[0], parms[1]);
	if (w == nullptr) {
		return Uc_value(0);
	}
	w->set_font(gumps_int_of(parms[2]));
	return changed();
}

Uc_value Usecode_internal::set_gump_shape(Uc_value* parms, int) {
	auto* w = widget_of<Dynamic_shape_widget>(*this, parms[0], parms[1]);
	if (w == nullptr) {
		return Uc_value(0);
	}
	w->show_shape(gumps_int_of(parms[2]), gumps_int_of(parms[3]));
	return changed();
}

Uc_value Usecode_internal::set_slider_value(Uc_value* parms, int) {
	auto* w = widget_of<Dynamic_slider>(*this, parms[0], parms[1]);
	if (w == nullptr) {
		return Uc_value(0);
	}
	w->set_value(gumps_int_of(parms[2]));
	return changed();
}

Uc_value Usecode_internal::get_slider_value(Uc_value* parms, int) {
	auto* w = widget_of<Dynamic_slider>(*this, parms[0], parms[1]);
	// A missing slider and a slider standing at 0 give the same answer.
	return Uc_value(w != nullptr ? w->get_value() : 0);
}
