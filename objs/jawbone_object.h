#ifndef LNTF_OBJS_JAWBONE_OBJECT_H
#define LNTF_OBJS_JAWBONE_OBJECT_H

#include "objs/container_game_object.h"

#include <array>
#include <cstdint>

// A container of teeth: each tooth has a slot by its frame (0 .. 18), and
// the jawbone's frame shows how many slots are filled.
class Jawbone_object : public Container_game_object {
public:
	static constexpr int num_teeth = 19;

	Jawbone_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0, int hps = 0)
	    : Container_game_object(shapenum, framenum, tilex, tiley, lft, hps) {}

	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	void remove(Game_object* obj) override;
	// Attacks leave it untouched.
	Game_object* on_attacked(Game_object*, int, int, bool) override { return this; }

	// Fills the slots from the contents in list order (a later tooth of a
	// frame takes its slot); contents of frame 19 and up take none.
	void update_teeth();
	Game_object* tooth_in_slot(int n) const {
		return n >= 0 && n < num_teeth ? teeth[static_cast<size_t>(n)] : nullptr;
	}
	int get_tooth_count() const { return tooth_count; }

private:
	// The frame and the shortcut bar follow the teeth.
	void teeth_changed();

	// Not owning: the teeth are also contents.
	std::array<Game_object*, num_teeth> teeth{};
	int32_t tooth_count = 0;
};

#endif
