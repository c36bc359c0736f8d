#ifndef LNTF_WORLD_MAP_PATCH_H
#define LNTF_WORLD_MAP_PATCH_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <map>
#include <memory>
#include <vector>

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

	// True when the patch found an object and changed it.
	virtual bool apply() = 0;
	// The first object the patch names, or null.
	Game_object* find_object() const;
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
	bool apply() override;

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
	bool apply() override;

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
	void apply(int superchunk);
	size_t count(int superchunk) const;

private:
	std::map<int, std::vector<std::unique_ptr<Map_patch>>> patches;
};

#endif
