#ifndef LNTF_GUMPS_GUMP_BASE_H
#define LNTF_GUMPS_GUMP_BASE_H

#include "gumps/paintable.h"
#include "shapes/shapeid.h"

class Game_object;

// Gumps and widgets own what they show and are linked to their parents by
// plain pointers; a copy would leave two owners, so neither may be copied.
class nonreplicatable {
protected:
	nonreplicatable() = default;
	~nonreplicatable() = default;

public:
	nonreplicatable(const nonreplicatable&) = delete;
	nonreplicatable& operator=(const nonreplicatable&) = delete;
};

// What gumps and widgets have in common: a shape they draw, and the event
// calls through which a gump or a container widget passes the mouse and the
// keyboard down to its children. Points are game-buffer (screen)
// coordinates; each answer tells whether the call was handled.
class Gump_Base : public ShapeID, public Paintable {
public:
	Gump_Base() = default;
	Gump_Base(int shape, int frame, int file) : ShapeID(shape, frame, file) {}
	~Gump_Base() override = default;

	virtual int get_x() const = 0;
	virtual int get_y() const = 0;
	virtual void set_pos(int x, int y) = 0;
	virtual void screen_to_local(int& sx, int& sy) const = 0;
	virtual void local_to_screen(int& sx, int& sy) const = 0;
	virtual bool mouse_down(int, int, int) { return false; }
	virtual bool mouse_up(int, int, int) { return false; }
	virtual bool mouse_wheel_down(int, int) { return false; }
	virtual bool mouse_wheel_up(int, int) { return false; }
	virtual bool mouse_drag(int, int) { return false; }
	virtual bool key_down(int, int) { return false; }
	virtual bool text_input(const char*) { return false; }
	virtual bool is_draggable() const { return true; }
	virtual Game_object* get_container() const { return nullptr; }
	virtual void close() {}
	// True when something changed that needs a repaint.
	virtual bool run() { return false; }
	virtual int get_flags() const { return 0; }
};

#endif
