#pragma once

class Gump;

// Gives every object of the gump's container that has no valid place in the
// object area one, as painting does, without drawing anything: a gump's
// extent (its objects included) is only known once they are placed.
void place_gump_objects(const Gump& gump);

// Held by the gump handler while it paints a gump whose objects it has just
// placed (it must, to measure the gump's layer): the gump's own paint then
// draws them where they are instead of placing them a second time.
class Gump_objects_placed {
public:
	explicit Gump_objects_placed(const Gump& gump);
	~Gump_objects_placed();
	Gump_objects_placed(const Gump_objects_placed&) = delete;
	Gump_objects_placed& operator=(const Gump_objects_placed&) = delete;

	static bool holds(const Gump& gump);

private:
	const Gump* previous;
};
