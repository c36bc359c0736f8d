#ifndef LNTF_USECODE_MAP_PAINTERS_H
#define LNTF_USECODE_MAP_PAINTERS_H

#include "gumps/paintable.h"
#include "shapes/game_singletons.h"
#include "shapes/shapeid.h"

#include <utility>

// One frame of a sprite shape in a render layer of its own ("map", layer
// group 7), centred on the screen by the group's scale. The layer is made at
// the first paint and goes with the painter.
class Paint_centered : public Paintable, public Game_singletons {
public:
	static constexpr int layer_group = 7;
	static constexpr int z_order = 0x80001;
	static constexpr unsigned char transparent = 255;

	explicit Paint_centered(int shapenum);
	~Paint_centered() override;
	Paint_centered(const Paint_centered&) = delete;
	Paint_centered& operator=(const Paint_centered&) = delete;

	void paint() override;
	virtual void paint_overlay() {}

	int get_layer() const { return layer; }
	int get_width() const { return width; }
	int get_height() const { return height; }

protected:
	ShapeID shape;
	int layer = -1;
	int width = 0;
	int height = 0;
};

// A map that can show the Avatar's place with a cross of colour 50.
class Paint_map : public Paint_centered {
public:
	static constexpr unsigned char cross_colour = 50;

	Paint_map(int shapenum, bool show_place) : Paint_centered(shapenum), show_place(show_place) {}
	~Paint_map() override = default;

	void paint_overlay() override;
	// The pixel of the map frame for a world tile in the running game.
	static std::pair<int, int> place_pixel(int tx, int ty);

private:
	bool show_place;
};

#endif
