#ifndef LNTF_OBJS_VIRTUE_STONE_OBJECT_H
#define LNTF_OBJS_VIRTUE_STONE_OBJECT_H

#include "objs/ireg_game_object.h"

#include <cstdint>

// A stone that remembers a place of the world, to which its owner can
// return.
class Virtue_stone_object : public Ireg_game_object {
public:
	Virtue_stone_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0)
	    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft) {}

	Virtue_stone_object* to_virtue_stone() override { return this; }
	const Virtue_stone_object* to_virtue_stone_const() const override { return this; }
	// The record keeps where the stone leads.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;

	// The place as its record stores it: the low bytes of the tile inside
	// its superchunk, the superchunk and the lift.
	void set_target(unsigned char xlow, unsigned char ylow, unsigned char schunk, unsigned char lift);
	void set_target_pos(const Tile_pos& pos) {
		target_x = pos.x;
		target_y = pos.y;
		target_lift = pos.z;
	}
	Tile_pos get_target_pos() const { return Tile_pos{target_x, target_y, target_lift}; }
	int get_target_map() const { return target_map; }
	void set_target_map(int map) { target_map = map; }

private:
	int16_t target_x = 0;
	int16_t target_y = 0;
	int16_t target_lift = 0;
	int32_t target_map = 0;
};

#endif
