#ifndef LNTF_GUMPS_GUMP_H
#define LNTF_GUMPS_GUMP_H

#include "gumps/paintable.h"
#include "shapes/shapeid.h"

#include <array>
#include <cstdint>

class Container_game_object;
class Game_object;
class Spellbook_gump;

// A window of the game screen: a frame of a shape of the gumps file drawn
// with its origin at (x, y), and the object whose contents it shows. Widgets,
// contained objects and dragging come with the gump framework.
class Gump : public ShapeID, public Paintable {
public:
	// A rectangle in game-buffer coordinates; empty when all four are 0.
	struct Rect {
		int32_t x = 0;
		int32_t y = 0;
		int32_t w = 0;
		int32_t h = 0;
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

	// Frame 0 of the shape in the gumps file, at (0, 0).
	Gump(Game_object* container, int shapenum) : ShapeID(shapenum, 0, shape_file_gumps), container(container) {}
	// Centred in the game area; shape -1 gives frame -1 (no frame), whose
	// origin goes to the middle of the area.
	Gump(Game_object* container, int shapenum, int shape_file);
	// Removes the gump's render layers.
	~Gump() override;
	Gump(const Gump&) = delete;
	Gump& operator=(const Gump&) = delete;

	// The object shown: a container, an actor or a single object such as a
	// book or spell book.
	Game_object* get_container() const { return container; }
	Game_object* get_owner() const { return container; }
	// Persistent gumps (the portrait and shortcut bars) stay open through a
	// close of all gumps and never pause the game.
	virtual bool is_persistent() const { return false; }
	// Gumps of the heads-up display (minimap, skill bars) and modal gumps
	// are not among those the player closes or steps through.
	virtual bool is_hud() const { return false; }
	virtual bool is_modal() const { return false; }
	virtual Spellbook_gump* to_spellbook_gump() { return nullptr; }

	virtual int get_x() const { return x; }
	virtual int get_y() const { return y; }
	// Both the old and the new place of the shape are repainted.
	virtual void set_pos(int new_x, int new_y);
	// The frame's rectangle at the gump's position; empty without a frame.
	virtual Rect get_shape_rect() const;
	// Where an object the gump shows has its hot spot: its place inside the
	// container, from the gump's position.
	virtual void object_screen_pos(const Game_object* obj, int& sx, int& sy) const;
	// The screen rectangle of the object's frame where the gump shows it;
	// empty without a frame.
	virtual Rect get_object_rect(const Game_object* obj) const;
	// Draws the frame at the gump's position and asks for the buffer to be
	// shown.
	void paint() override;
	// Removes the layer of each occupied slot and empties both.
	void free_layer_textures();
	Layer_slot& layer_slot(int i) { return layers[static_cast<size_t>(i & 1)]; }
	const Layer_slot& layer_slot(int i) const { return layers[static_cast<size_t>(i & 1)]; }

protected:
	// The position without repainting, for a paint that moves the gump for
	// the time being.
	void place(int new_x, int new_y) {
		x = new_x;
		y = new_y;
	}

private:
	Game_object* container;
	int32_t x = 0;
	int32_t y = 0;
	std::array<Layer_slot, 2> layers{};
};

#endif
