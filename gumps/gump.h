#ifndef LNTF_GUMPS_GUMP_H
#define LNTF_GUMPS_GUMP_H

#include "gumps/gump_base.h"

#include <SDL3/SDL_events.h>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Actor;
class Container_game_object;
class Game_object;
class Gump_button;
class Gump_widget;
class Spellbook_gump;

// A window of the game screen: a frame of a shape (normally of the gumps
// file) drawn with its origin at (x, y), the widgets placed on it, and the
// object whose contents it shows. The gump handler owns open gumps, routes
// the mouse and the keyboard to them and paints each into a render layer of
// its own.
class Gump : public nonreplicatable, public Gump_Base {
public:
	// A rectangle in game-buffer coordinates; empty when all four are 0.
	struct Rect {
		int32_t x = 0;
		int32_t y = 0;
		int32_t w = 0;
		int32_t h = 0;
		bool has_point(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
	};
	// One render layer the gump paints into: -1 for none, else the image
	// window's layer with its top-left pixel at the origin.
	struct Layer_slot {
		int32_t layer = -1;
		int32_t origin_x = 0;
		int32_t origin_y = 0;
		int32_t width = 0;
		int32_t height = 0;
	};

	// Frame 0 of the shape at (x, y); a container that remembers where its
	// last gump was has the new one centred there instead.
	Gump(Game_object* container, int px, int py, int shapenum, int shape_file = shape_file_gumps);
	// The same at (0, 0).
	Gump(Game_object* container, int shapenum) : Gump(container, 0, 0, shapenum, shape_file_gumps) {}
	// Centred in the game area; shape -1 gives frame -1 (no frame), whose
	// origin goes to the middle of the area.
	Gump(Game_object* container, int shapenum, int shape_file);
	// The copy that clone_for makes: the shape, frame, object area and the
	// widgets of from, for another container at another place.
	Gump(Game_object* container, int px, int py, const Gump* from);
	// Removes the layers and the widgets; a container remembers where the
	// gump was, in window coordinates, so that a change of scale keeps the
	// place.
	~Gump() override;

	int get_x() const override { return x; }
	int get_y() const override { return y; }
	// Both the old and the new place of the shape are repainted.
	void set_pos(int new_x, int new_y) override;
	// The gump-managed button under the point, else null.
	virtual Gump_button* on_button(int sx, int sy);
	void screen_to_local(int& sx, int& sy) const override {
		sx -= x;
		sy -= y;
	}
	void local_to_screen(int& sx, int& sy) const override {
		sx += x;
		sy += y;
	}
	// The object shown: a container, an actor or a single object such as a
	// book or spell book.
	Game_object* get_container() const override { return container; }
	// Unlinks the gump from the handler and deletes it (once the event that
	// closes it has returned).
	void close() override;
	virtual Gump* clone_for(Game_object*, int, int) { return nullptr; }
	virtual Actor* find_actor(int, int) { return nullptr; }
	// The contained object under the screen point, the topmost (last in the
	// container's order) whose frame has a pixel there; else null.
	virtual Game_object* find_object(int sx, int sy);
	// The shape's rectangle united with those of the objects shown.
	virtual Rect get_rect() const;
	virtual Game_object* get_owner() const { return container; }
	// The first widget that takes the mouse press.
	virtual Gump_widget* widget_mouse_down(int sx, int sy, int button);
	virtual const char* get_item_label(int, int) { return nullptr; }
	// Drops an object into the container: (mx, my) is the mouse point,
	// (sx, sy) the screen point its frame's origin goes to, kept inside the
	// object area. All four -1 leave it without a place (it gets one at the
	// next paint); any of them -2 keeps the place it has. The object under
	// the mouse may take it instead (a bag, a like pile). dont_check skips
	// the room check; combine is for the gumps that merge piles. True when
	// the object was taken.
	virtual bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	                 bool combine = false);
	// Takes the object out of the container and repaints; the object may
	// be gone afterwards unless the caller holds it.
	virtual void remove_object(Game_object* obj);
	virtual void paint_elems();
	// The frame, then the widgets; asks for the buffer to be shown.
	void paint() override;
	// Once per main-loop pass.
	virtual void update_gump() {}
	// Persistent gumps (the portrait and shortcut bars) stay open through a
	// close of all gumps and never pause the game.
	virtual bool is_persistent() const { return false; }
	virtual bool is_modal() const { return false; }
	virtual bool is_pointer_transparent() const { return false; }
	// Painted into a render layer of its own rather than into the buffer.
	virtual bool uses_ui_layer() const { return true; }
	// Gumps of the heads-up display keep to the screen edges.
	virtual bool is_hud() const { return false; }
	// On the frame's pixels or on a widget.
	virtual bool has_point(int sx, int sy) const;
	// The frame's rectangle at the gump's position; empty without a frame.
	virtual Rect get_shape_rect() const;
	virtual int get_layer_count() const { return 1; }
	virtual Rect get_layer_rect(int) const { return get_rect(); }
	// -1: a HUD layer keeps to the nearer side; 0, 1, 2 pin it to the left
	// (top) edge, the centre or the right (bottom) edge of the window.
	virtual int get_layer_anchor_x(int) const { return -1; }
	virtual int get_layer_anchor_y(int) const { return -1; }
	// A raw event for the keyboard gump; true when consumed.
	virtual bool handle_kbd_event(const SDL_Event&) { return false; }

	virtual Spellbook_gump* to_spellbook_gump() { return nullptr; }
	// Where an object the gump shows has its hot spot: its place inside the
	// container, from the gump's position.
	virtual void object_screen_pos(const Game_object* obj, int& sx, int& sy) const;
	// The screen rectangle of the object's frame where the gump shows it;
	// empty without a frame.
	virtual Rect get_object_rect(const Game_object* obj) const;

	// Moves the shape's rectangle to the middle of the game area.
	void recenter();
	// With partly, whether any of the shape lies outside the visible
	// buffer; else whether all of it does.
	bool is_off_screen(bool partly) const;
	// Removes the layer of each occupied slot and empties both.
	void free_layer_textures();
	Layer_slot& layer_slot(int i) { return layers[static_cast<size_t>(i & 1)]; }
	const Layer_slot& layer_slot(int i) const { return layers[static_cast<size_t>(i & 1)]; }

	// Appends a widget; the gump owns it.
	Gump_widget* add_elem(std::unique_ptr<Gump_widget> widget);
	const std::vector<std::unique_ptr<Gump_widget>>& get_elems() const { return elems; }
	const Rect& get_object_area() const { return object_area; }
	void set_object_area(const Rect& r) { object_area = r; }
	// The object area and the check mark of the shape: the gump_info data
	// of the gump shape overrides both (an area is held to 255 x 255, what
	// the places of objects can hold); with add_checkmark, a check mark at
	// (check_x, check_y) unless the gump has one already.
	void set_object_area(Rect area, int check_x, int check_y, bool add_checkmark);
	// Whether the container is held by an actor (not itself one).
	bool container_is_carried() const;
	// Sorts the contents into piles: weapons, armour, ammunition,
	// containers, then the rest by shape and frame, up to four alike per
	// pile. False (nothing done) without a container, or for an actor.
	bool sort_objects();
	bool get_handles_kbd() const { return handles_kbd; }
	void set_handles_kbd(bool on) { handles_kbd = on; }

	// The container is going away: the gump no longer shows it, nor
	// remembers its place in it.
	void forget_container() { container = nullptr; }
	// Whether the gump shows or keeps the object (any object at all for
	// null): its container, and whatever else a kind of gump keeps.
	virtual bool shows_object(const Game_object* obj) const {
		return container != nullptr && (obj == nullptr || container == obj);
	}
	// The objects of shows_object are leaving: the gump keeps none of them.
	virtual void forget_objects() { forget_container(); }

	// The position without repainting, for a paint that moves the gump for
	// the time being.
	void place(int new_x, int new_y) {
		x = new_x;
		y = new_y;
	}

protected:
	// Paints the contained objects in the object area, giving those without
	// a valid place one first.
	void paint_objects();

private:
	Game_object* container;
	int32_t x = 0;
	int32_t y = 0;
	Rect object_area{};
	std::vector<std::unique_ptr<Gump_widget>> elems;
	bool handles_kbd = false;
	std::array<Layer_slot, 2> layers{};
};

#endif
