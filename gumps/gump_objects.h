#pragma once

class Gump;

// Gives every object of the gump's container that has no valid place in the
// object area one, as painting does, without drawing anything: a gump's
// extent (its objects included) is only known once they are placed.
void place_gump_objects(const Gump& gump);
