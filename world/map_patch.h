#ifndef LNTF_WORLD_MAP_PATCH_H
#define LNTF_WORLD_MAP_PATCH_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <map>
#include <memory>
#include <vector>

class World_map;

// A change the engine makes to one object of a game's static map every time
// its superchunk is read: the object is named by its place, shape, frame and
// quality.
class Map_patch {
public:
	Map_patch(const Tile_pos& pos, int shape, int frame = c_any_framenum, int quality = c_any_qual)
	    : position(pos), shape(shape), frame(frame), quality(quality) {}
	virtual ~Map_patch() = default;
	Map_patch(const Map_patch&) = delete;
	Map_patch& operator=(const Map_patch&) = delete;

	// True when the patch found an object of the map and changed it; a
	// patch acts on the map whose superchunk is being read, which need not
	// be the current one.
	virtual bool apply(World_map& map) = 0;
	// On the current map.
	bool apply();
	// The first object of the map the patch names, or null.
	Game_object* find_object(World_map& map) const;
	const Tile_pos& get_position() const { return position; }
	// Of its position.
	int superchunk() const;

protected:
	Tile_pos position;
	int shape;
	int frame;
	int quality;
};

// Removes the object (every matching one with all set).
class Map_patch_remove : public Map_patch {
public:
	Map_patch_remove(const Tile_pos& pos, int shape, int frame = c_any_framenum, int quality = c_any_qual,
	                 bool all = false)
	    : Map_patch(pos, shape, frame, quality), all(all) {}
	using Map_patch::apply;
	bool apply(World_map& map) override;

private:
	bool all;
};

// Moves the object and changes its shape, frame or quality; -359 keeps
// each of them.
class Map_patch_modify : public Map_patch {
public:
	Map_patch_modify(const Tile_pos& pos, int shape, int frame, int quality, const Tile_pos& new_pos,
	                 int new_shape = c_any_shapenum, int new_frame = c_any_framenum, int new_quality = c_any_qual)
	    : Map_patch(pos, shape, frame, quality), new_position(new_pos), new_shape(new_shape), new_frame(new_frame),
	      new_quality(new_quality) {}
	using Map_patch::apply;
	bool apply(World_map& map) override;

private:
	Tile_pos new_position;
	int new_shape;
	int new_frame;
	int new_quality;
};

// A map's patches, by superchunk, in the order added.
class Map_patch_list {
public:
	void add(std::unique_ptr<Map_patch> patch);
	// The patches of the superchunk, on the map that is reading it.
	void apply(World_map& map, int superchunk);
	size_t count(int superchunk) const;

private:
	std::map<int, std::vector<std::unique_ptr<Map_patch>>> patches;
};

#endif
