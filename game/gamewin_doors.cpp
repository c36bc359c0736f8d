// The window's record of the doors the party walks through.
#include "game/gamewin.h"

#include "actors/actor.h"

// The party's doors are the window's to close once the whole party is
// through; that record comes with the door work, so nothing is noted yet,
// but the answer already tells the walk whose door it is.
bool Game_window::note_party_passage(Actor* actor, Game_object* door, const Tile_pos&) {
	if (actor == nullptr || door == nullptr) {
		return false;
	}
	return actor == main_actor || actor->get_flag(Actor::in_party);
}
