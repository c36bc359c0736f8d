#include "actors/actor.h"

#include "shapes/miscinf.h"
#include "shapes/shape_library.h"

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
