#include "friend/drag_requests.h"

#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/gump_button.h"
#include "gumps/spellbook_gump.h"

void request_pick_up(Game_object*) {}

void cancel_pick_up_request(Game_object*) {}

void request_move_item(Game_object*, int, Game_object*, bool) {}

namespace {
// The skill bar is open and shows the Avatar's three slots.
bool avatar_bar_open() {
	if (is_friend_guest() || !skill_bar_entries) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_main_actor() != nullptr && skill_bar_actor() == gwin->get_main_actor();
}
} // namespace

bool drop_on_avatar_bar(Gump_button* button, int spell, int, int) {
	// The bar's own buttons and the gump under the drop come with the skill
	// bar; until it is drawn a drop lands on no slot.
	if (!avatar_bar_open() || button == nullptr || spell < 0) {
		return false;
	}
	return false;
}

int bar_slot_under_drop(const Gump_widget* dragged) {
	if (!avatar_bar_open() || dragged == nullptr) {
		return -1;
	}
	const int spell = spell_of_button(dragged);
	return spell >= 0 ? spell : -1;
}

int skill_of_dragged_button(Gump_button* button) {
	return bar_slot_under_drop(button);
}

const Shape_frame* skill_icon_frame(int spell) {
	return spell >= 0 ? Spellbook_gump::spell_icon_shape(spell) : nullptr;
}
