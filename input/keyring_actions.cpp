#include "input/keyring_actions.h"

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/game_object.h"
#include "usecode/ucmachine.h"

bool bg_keyring_drop(Game_object* target, Game_object* dropped) {
	if (game_type != BLACK_GATE || target == nullptr || dropped == nullptr ||
	    target->get_shapenum() != bg_keyring_shape || dropped->get_shapenum() != key_shape) {
		return false;
	}
	const int quality = dropped->get_quality();
	if (quality == 254 || quality == 255) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (usecode == nullptr) {
		return false;
	}
	usecode->get_keyring().add(quality);
	dropped->remove_self();
	return true;
}
