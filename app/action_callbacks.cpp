#include "app/action_callbacks.h"

#include "app/keybinder.h"
#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/game_object.h"

void use_chosen_item(Game_object* obj) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && obj != nullptr) {
		gwin->use_object(obj, true);
	}
}

bool use_party_item_entry(int shape, int frame) {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->activate_party_item(shape, c_any_qual, frame);
}

bool run_key_action_entry(const std::string& action) {
	return Keybinder::run_action_by_name(action, -1, true);
}

bool choose_skill_entry(int entry) {
	return select_bar_slot(entry);
}

void choose_avatar_bar_row(int skill, int slot) {
	set_avatar_bar_slot(slot, skill);
}

namespace {
// At the program's end the Friend Mode session is shut down. The session is
// made first, so that it outlives this object.
struct Session_shutdown_at_exit {
	Session_shutdown_at_exit() { friend_session(); }
	~Session_shutdown_at_exit() { friend_session().shutdown(); }
} session_shutdown_at_exit;
} // namespace
