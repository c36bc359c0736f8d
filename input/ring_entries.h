#ifndef LNTF_INPUT_RING_ENTRIES_H
#define LNTF_INPUT_RING_ENTRIES_H

#include "input/ring_menu.h"

#include <vector>

// The controller's two rings: the utilities (eat, a few tools the party
// carries, keys, the notebook, party order, the spellbook) and the skills of
// the controlled character's bar. Each entry captures what it needs, so it
// stays good after the ring rebuilds its list.
std::vector<Controller_ring_entry> Controller_utility_entries();
std::vector<Controller_ring_entry> Controller_skill_entries();

// Paints the frame with its bounding box centred on the point; nothing for
// a frame that does not exist.
Ring_picture Controller_shape_picture(int shape, int frame, int shape_file);
// The shortcut bar's icon record as a picture; empty without a record.
Ring_picture controller_icon_picture(int icon);

#endif
