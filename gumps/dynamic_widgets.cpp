#include "gumps/dynamic_widgets.h"

#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"

Gump* gump_for_dynamic_widgets(const Game_object* obj) {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (obj == nullptr || gumps == nullptr) {
		return nullptr;
	}
	if (Gump* gump = gumps->find_gump_for_object(obj)) {
		return gump;
	}
	const Game_object* owner = obj->get_owner();
	return owner != nullptr ? gumps->find_gump_for_object(owner) : nullptr;
}

template <class W>
W* find_dynamic_widget(Gump* gump, int field) {
	if (gump == nullptr) {
		return nullptr;
	}
	for (const auto& elem : gump->get_elems()) {
		if (auto* w = dynamic_cast<W*>(elem.get()); w != nullptr && w->get_field() == field) {
			return w;
		}
	}
	return nullptr;
}

template Dynamic_text_widget* find_dynamic_widget<Dynamic_text_widget>(Gump*, int);
template Dynamic_shape_widget* find_dynamic_widget<Dynamic_shape_widget>(Gump*, int);
template Dynamic_slider* find_dynamic_widget<Dynamic_slider>(Gump*, int);
