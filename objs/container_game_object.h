#ifndef LNTF_OBJS_CONTAINER_GAME_OBJECT_H
#define LNTF_OBJS_CONTAINER_GAME_OBJECT_H

#include "objs/ireg_game_object.h"

#include <cstdint>

// A movable object that holds others in a ring through their own next and
// prev links; it owns them, and each one's owner points back at it.
class Container_game_object : public Ireg_game_object {
public:
	Container_game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0, int hps = 0)
	    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft), hit_points(static_cast<int8_t>(hps)) {}
	~Container_game_object() override;

	Game_object* get_first_content() const { return contents.get(); }
	int get_volume_used() const { return volume_used; }
	// 0: no limit.
	int capacity() const;

	int get_durability() const override { return hit_points; }
	void set_durability(int hps) override { hit_points = static_cast<int8_t>(hps); }
	Container_game_object* to_container() override { return this; }
	const Container_game_object* to_container_const() const override { return this; }
	// Quantities are not merged here yet; what is refused is what the
	// container's rules refuse.
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	// Takes a direct content out; the container lets go of it.
	virtual void remove(Game_object* obj);
	// The 12-byte container record, the contents and the scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;
	// Each content's entries, first to last, then the end byte; nothing at
	// all when empty.
	virtual void write_contents(ODataSource& out);
	// The summed IREG sizes of the contents with their end byte; -1 when one
	// of them cannot be written now.
	int contents_ireg_size();
	// The record's contents marker: the last content's shape, 0 when empty.
	int contents_marker() const;

	// The ready spot holding the object; plain containers have none.
	virtual int spot_of(const Game_object*) const { return -1; }
	virtual Game_object* object_in_spot(int) const { return nullptr; }

private:
	int32_t volume_used = 0;
	int8_t hit_points = 0;
	Game_object_shared contents;
	uint16_t iterating = 0;
};

#endif
