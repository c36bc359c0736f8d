#include "actors/held_item_overlay.h"

bool compose_held_item_frame(const Actor*, Held_item_frame& out) {
	out = Held_item_frame{};
	return false;
}
