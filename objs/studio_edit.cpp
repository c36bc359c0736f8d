/*
 * Tracks which object the map editor has open and vets what its records ask for.
 * studio_edit_begins clears the weak reference studio_edit_object, studio_record_sent points it at
 * the object once a record went out, and studio_update_target hands it back only for a matching
 * handle. A watch clears it when the object leaves the world.
 */
#include "objs/studio_edit.h"

#include "objs/world_leave_watch.h"
#include "shapes/shapeid.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <iostream>

namespace {
// The editor's open object is let go as it leaves, even while another owner
// keeps it alive: a removed object or one of a world that was replaced.
class Studio_edit_watch final : public World_leave_watch {
	void object_leaving(const Game_object* obj) override {
		if (obj == nullptr || studio_edit_object.lock().get() == obj) {
			studio_edit_object.reset();
		}
	}
};
Studio_edit_watch studio_edit_watch;
} // namespace

bool studio_edit_begins() {
	if (!editor_link_open() || !cheat.map_edit_mode) {
		return false;
	}
	studio_edit_object.reset();
	return true;
}

void studio_record_sent(int result, Game_object* obj) {
	if (result == -1) {
		std::cout << "Error sending object to OrvanStudio" << std::endl;
		return;
	}
	std::cout << "Sent object data to OrvanStudio" << std::endl;
	// obj must not be null here; a failed send has returned above without touching the reference.
	studio_edit_object = obj->weak_from_this();
}

Game_object_shared studio_update_target(bool decoded, uint64_t handle) {
	if (!decoded) {
		std::cout << "Error decoding object" << std::endl;
		return nullptr;
	}
	Game_object_shared edited = studio_edit_object.lock();
	if (!edited || handle != editor_object_handle(edited.get())) {
		std::cout << "Obj from OrvanStudio is not being edited" << std::endl;
		return nullptr;
	}
	return edited;
}

bool studio_tile_fits(const char* kind, int tx, int ty, int lift) {
	if (tx >= 0 && tx < c_num_tiles && ty >= 0 && ty < c_num_tiles && lift >= 0 && lift <= 255) {
		return true;
	}
	std::cout << kind << " from OrvanStudio is outside the world" << std::endl;
	return false;
}

bool studio_shape_exists(int shape, int frame) {
	constexpr int mirrored = 32;
	const int frames = shape >= 0 ? ShapeID(shape, 0).count_frames() : 0;
	// With 10 frames, frame 35 passes as the mirror of 3 (35 & 31), while 42 becomes 10 and fails.
	// A negative shape has 0 frames, so nothing fits.
	return frame >= 0 && frame < 2 * mirrored && (frame < frames || (frame & (mirrored - 1)) < frames);
}

bool studio_shape_fits(const char* kind, int shape, int frame) {
	if (studio_shape_exists(shape, frame)) {
		return true;
	}
	std::cout << kind << " from OrvanStudio has a shape the game lacks" << std::endl;
	return false;
}

void studio_reshape(Game_object& obj, int shape, int frame, int quality) {
	// The old area must be marked before the shape changes, as the new shape may cover a different
	// one.
	obj.add_dirty();
	obj.set_shape(shape, frame);
	obj.add_dirty();
	obj.set_quality(quality);
}
