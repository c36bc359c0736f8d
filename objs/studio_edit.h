#ifndef LNTF_OBJS_STUDIO_EDIT_H
#define LNTF_OBJS_STUDIO_EDIT_H

#include "objs/game_object.h"

#include <cstdint>

// The steps that every object's exchange with the map editor shares.

// Map editing takes a double-click: the editor is connected and map-edit
// mode is on. The object edited before is let go.
bool studio_edit_begins();
// After a record was sent (the sender's result): the report, and on success
// the object becomes the one being edited.
void studio_record_sent(int result, Game_object* obj);
// The object being edited, when the record decoded and names it; otherwise
// none, with the report.
Game_object_shared studio_update_target(bool decoded, uint64_t handle);
// Whether what a record asks for exists: a tile inside the world at a lift
// of 0-255, and a shape with that frame (a mirrored frame counts by its
// unmirrored number). False with a line naming the record's kind.
bool studio_tile_fits(const char* kind, int tx, int ty, int lift);
// The same for the shape, without a line.
bool studio_shape_exists(int shape, int frame);
bool studio_shape_fits(const char* kind, int shape, int frame);
// Shape, frame and quality from the editor, both screen areas repainted.
void studio_reshape(Game_object& obj, int shape, int frame, int quality);

#endif
