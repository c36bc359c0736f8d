#ifndef LNTF_FRIEND_DRAG_REQUESTS_H
#define LNTF_FRIEND_DRAG_REQUESTS_H

class Game_object;
class Gump_button;
class Gump_widget;
class Shape_frame;

// What the drag code asks of a shared session and of the companions' skill
// bar. Outside a session (and until the session's item relays and the
// skill bar exist) they ask nothing and change nothing.

// A guest who leads the party asks the host for the object it takes.
void request_pick_up(Game_object* obj);
// The taken object went back to its place: the request is withdrawn.
void cancel_pick_up_request(Game_object* obj);
// The host is told where the piece (quantity of it, whole or split off)
// went: into container, or onto the map when that is null.
void request_move_item(Game_object* piece, int quantity, Game_object* container, bool whole);
// A spell or skill icon dragged off its button lands on the skill bar.
bool drop_on_avatar_bar(Gump_button* button, int skill, int x, int y);
// The spell a dragged widget carries to the Avatar's bar, -1 for none.
int bar_slot_under_drop(const Gump_widget* dragged);
// The same for the drag code's button; and the spell's icon.
int skill_of_dragged_button(Gump_button* button);
const Shape_frame* skill_icon_frame(int skill);

#endif
