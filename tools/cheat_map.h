#ifndef LNTF_TOOLS_CHEAT_MAP_H
#define LNTF_TOOLS_CHEAT_MAP_H

#include "gumps/paintable.h"
#include "objs/tile_pos.h"

#include <memory>

class Shape_frame;
class Vga_file;

// The world map of the map teleport: the minimap of the current map when
// <PATCH>/minimaps.vga has one, else the game's cheat map, shown centred in
// a render layer "map" of its own with the Avatar marked by a plus.
class Cheat_map : public Paintable {
public:
	Cheat_map();
	~Cheat_map() override;
	Cheat_map(const Cheat_map&) = delete;
	Cheat_map& operator=(const Cheat_map&) = delete;

	void paint() override;
	// The world tile under a click at that game-window point; false when the
	// map shows no layer or the point lies off it.
	bool click_to_tile(int x, int y, Tile_pos& tile) const;
	void remove_layer();

	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_layer() const { return layer; }

	// A layer pixel to a world tile along one axis of a picture that size
	// (its 2-pixel frame left out), wrapped into the world.
	static int layer_to_tile(int l, int size);
	// The Avatar's mark: a world tile to the picture's pixel along one axis.
	static int tile_to_layer(int t, int size);

private:
	int width = 0;
	int height = 0;
	int layer = -1;
	Shape_frame* frame = nullptr;
	bool translucent = false;
	std::unique_ptr<Vga_file> archive;
};

#endif
