#ifndef LNTF_APP_POINTER_CURSOR_H
#define LNTF_APP_POINTER_CURSOR_H

// The mouse pointer the engine draws. Only the confinement of the pointer to
// the game area in fullscreen is known to the window; the rest of the
// pointer's life belongs to the start-up and event code.
class Pointer_cursor {
public:
	// Null while the program draws no pointer.
	static Pointer_cursor* current();
	static void set_current(Pointer_cursor* cursor);

	// Adds (resp. subtracts) the accumulated confinement offset while the
	// window is fullscreen and the pointer is confined; otherwise the point
	// stays as it is.
	void add_confine_offset(int& x, int& y) const;
	void remove_confine_offset(int& x, int& y) const;

	void set_confined(bool on) { confined = on; }
	static void set_confine_offset(int x, int y);

	// The pointer shape shown: 0 the plain pointer; a game's pointer starts
	// with 10.
	int get_shape() const { return shape; }
	void set_shape(int n) { shape = n; }
	void hide() { visible = false; }
	// The rules that keep the pointer hidden (a finger touching a menu)
	// come with the event code; until then it shows.
	void show() { visible = true; }
	// Shows the pointer that fits the mouse's place again, after something
	// changed what it points at. The pointer's shapes by place come with the
	// event code; until then the shape stays.
	void set_speed_cursor() {}
	bool is_visible() const { return visible; }

private:
	bool offset_applies() const;

	bool confined = false;
	int shape = 10;
	bool visible = false;
};

#endif
