#ifndef LNTF_APP_DRAG_STATE_H
#define LNTF_APP_DRAG_STATE_H

#include "objs/game_object.h"
#include "gumps/gump.h"
#include "objs/tile_pos.h"
#include "objs/world_leave_watch.h"

#include <memory>
#include <vector>

class Gump_button;
class Gump_widget;
class Shape_frame;

// One drag of the mouse from the button going down to the drop: an object
// on the map or in a gump, a gump itself, a gump button (clicked, or dragged
// away as a spell or skill icon) or a widget that captured the press. The
// same record moves objects without the mouse (the action menus, the
// controller, the map editor's drops); every rule of taking and placing is
// applied here. The game window owns at most one; the paint pass paints it.
//
// An object that leaves the world meanwhile (the dragged one, its old
// owner, the target, or what a dragged gump shows) is marked gone rather
// than let go at once, since the drag's own code may be running on it: a
// gone object is never put anywhere, a gump of a gone object never comes
// back.
class Drag_state : private World_leave_watch {
public:
	// An empty drag: nothing in it, nothing to drop.
	Drag_state() = default;
	// The mouse-down at a game point: finds what there is to drag there.
	Drag_state(int x, int y);
	~Drag_state();
	Drag_state(const Drag_state&) = delete;
	Drag_state& operator=(const Drag_state&) = delete;

	// A drag of an object from outside the world (the map editor's drop, a
	// paste): cancelling removes it instead of putting it back.
	static std::unique_ptr<Drag_state> Drag_state_for_object(const Game_object_shared& obj);
	// A move without the mouse of an object shown in gump (or null).
	static std::unique_ptr<Drag_state> Drag_state_for_move(Game_object* obj, Gump* gump);

	// The drag in progress, or null.
	static Drag_state* active() { return current; }
	static void set_active(Drag_state* drag) { current = drag; }

	// Motion with the button held; true while the drag is moving.
	bool moved(int x, int y);
	// The first motion far enough: the thing leaves its place.
	bool start(int x, int y);
	// A programmatic move takes the object from where it is.
	bool take_for_move();
	void paint();
	void paint_into_layer();
	void remove_layer();
	// Removes the layer and lets the object go.
	void clear();
	// The release at a game point; moved tells whether the drag moved.
	bool drop(int x, int y, bool moved);
	bool drop_at(int x, int y);
	bool drop_on_gump(int x, int y, Game_object* piece, Gump* on);
	// After a refused piece of a stack: what the destination's stacks took
	// of it leaves the source stack.
	void keep_what_stacks_took(const Game_object* piece);
	bool drop_on_map(int x, int y, Game_object* piece);
	bool drop_on_target(Game_object* piece);
	bool weigh_and_drop_on_target(Game_object* piece);
	bool drop_into(Game_object* destination, int spot, int quantity);
	// A refused drop: the object goes back where it came from.
	void put_back();

	bool is_okay() const { return okay; }
	// The gump the drag began in (for a gump drag, the gump dragged).
	Gump* get_gump() const { return gump; }
	void set_gump(Gump* g) { gump = g; }
	// The gump being dragged itself, else null.
	Gump* dragged_gump() const { return object == nullptr && button == nullptr && widget == nullptr ? gump : nullptr; }
	Game_object* get_object() const { return object.get(); }
	void set_object(Game_object* obj) { object = obj != nullptr ? obj->shared_from_this() : nullptr; }
	Gump_button* get_button() const { return button; }
	// Whether the drag has started moving (its image covers a rectangle).
	bool is_moving() const { return rect_w != 0; }
	bool has_possible_theft() const { return possible_theft; }
	int get_quantity() const { return quantity; }
	int get_paint_x() const { return paint_x; }
	int get_paint_y() const { return paint_y; }

	// For moves made for the game controller.
	void set_quantity(int q, bool given) {
		quantity = q;
		quantity_given = given;
	}
	// The point the image is dropped from, for a move to a game point.
	void set_paint_point(int x, int y) {
		paint_x = x;
		paint_y = y;
	}
	void set_target(Game_object* t, bool into) {
		target = t;
		target_gone = false;
		into_target = into;
	}

private:
	void object_leaving(const Game_object* obj) override;
	// Lets go of what is dragged: the object, the gump and the okay mark.
	void empty();
	// The source of an object dragged out of a gump: the actor shown at the
	// mouse-down point, else the gump's container.
	Game_object* gump_source() const;
	bool start_gump_open() const;
	bool widget_gump_open() const;
	bool try_lifts(int x, int y, Game_object* piece, int highest);
	void note_distance(Game_object* piece);
	void paint_object_in_buffer();
	bool began_on_map() const { return gump_at_start == nullptr && old_owner == nullptr; }

	Game_object_shared object;
	bool no_home = false;
	Gump* gump = nullptr;
	Gump* gump_at_start = nullptr;  // the gump the drag began in, kept for the drop's tests
	std::unique_ptr<Gump> held_gump;  // a dragged gump, off the handler's list meanwhile
	Gump_button* button = nullptr;
	Gump_widget* widget = nullptr;
	Gump* widget_gump = nullptr;
	int old_x = -1;
	int old_y = -1;
	int old_lift = -1;
	Tile_rect old_footprint{0, 0, 0, 0};
	int home_lift = -1;
	int quantity = 0;
	int old_spot = -1;
	int mouse_x = 0;
	int mouse_y = 0;
	int down_x = 0;
	int down_y = 0;
	int down_gump_x = 0;  // the mouse-down point in the gump's coordinates
	int down_gump_y = 0;
	int paint_x = -1000;
	int paint_y = -1000;
	int saved_pointer_shape = 0;
	int rect_x = 0;
	int rect_y = 0;
	int rect_w = 0;
	int rect_h = 0;
	bool okay = false;
	bool possible_theft = false;
	int layer = -1;
	int layer_w = 0;
	int layer_h = 0;
	bool dropped = false;
	int skill = -1;
	const Shape_frame* icon = nullptr;
	Game_object* old_owner = nullptr;
	bool quantity_given = false;
	Game_object* target = nullptr;
	bool into_target = false;
	bool object_gone = false;
	bool target_gone = false;
	bool old_owner_gone = false;
	bool held_gump_gone = false;

	static inline Drag_state* current = nullptr;
};

// Whether destination (or what carries it) may take the object's weight:
// only the party's own loads count. A refusal flashes the pointer.
bool check_weight(Game_object* obj, Game_object* destination);

// The pointer shapes the drag code has flashed, oldest first (a refusal
// shows why by its shape); whoever watches clears it.
std::vector<int>& drag_flashes();

#endif
