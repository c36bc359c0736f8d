#include "actors/actor.h"

#include "game/gamewin.h"
#include "shapes/miscinf.h"
#include "shapes/shape_library.h"

Actor::~Actor() {
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
}

void Actor::on_timer(uint64_t, uintptr_t) {}

void Actor::consume_food() {}

void Actor::update_temperature(bool) {}

const Skin_data* Actor::get_skin_info() const {
	const Shape_library* library = Shape_library::get_instance();
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	return Misc_shape_tables::get_skin_info(skin_color, get_type_flag(tf_sex), sishapes);
}

int Actor::spot_of(const Game_object* obj) const {
	for (int i = 0; i < num_spots; i++) {
		if (spots[static_cast<size_t>(i)] == obj) {
			return i;
		}
	}
	return -1;
}
