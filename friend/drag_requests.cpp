#include "friend/drag_requests.h"

void request_pick_up(Game_object*) {}

void cancel_pick_up_request(Game_object*) {}

void request_move_item(Game_object*, int, Game_object*, bool) {}

bool drop_on_avatar_bar(Gump_button*, int, int, int) {
	return false;
}

int skill_of_dragged_button(Gump_button*) {
	return -1;
}

const Shape_frame* skill_icon_frame(int) {
	return nullptr;
}
