#ifndef LNTF_OBJS_IREG_GAME_OBJECT_H
#define LNTF_OBJS_IREG_GAME_OBJECT_H

#include "objs/game_object.h"

#include <cstdint>

// A movable object: one that can be picked up, carried and put down. It
// knows the container that holds it, carries the 64 object flags and two
// spare values.
class Ireg_game_object : public Game_object {
public:
	// Object flags with meanings shared across the engine.
	enum Object_flag {
		invisible = 0,
		asleep = 1,
		charmed = 2,
		dead = 4,
		in_party = 6,
		paralyzed = 7,
		okay_to_take = 11,
		is_temporary = 18,
	};

	Ireg_game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0)
	    : Game_object(shapenum, framenum, tilex, tiley, lft) {}
	~Ireg_game_object() override = default;

	// Out of its container first, when it is in one.
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	// An invisible object is shaded through the invisibility table.
	void paint() override;
	void paint_ground() override {}
	void remove_self(Game_object_shared* keep = nullptr) override;
	Container_game_object* get_owner() const override { return owner; }
	void set_owner(Container_game_object* o) override { owner = o; }
	bool is_movable() const override;
	// Flags 0 .. 63; any other number, negative ones too, changes nothing
	// and reads false.
	void set_flag(int flag) override;
	void clear_flag(int flag) override;
	bool get_flag(int flag) const override;
	void set_flag_deep(int flag) override { set_flag(flag); }
	// Flags 0 .. 31 as one word, as the IREG reader replaces them.
	uint32_t get_flags_low() const { return flags; }
	void set_flags_low(uint32_t bits) { flags = bits; }
	// Flags 32 .. 63 as one word, as the NPC records store them.
	uint32_t get_flags_high() const { return flags2; }
	void set_flags_high(uint32_t bits) { flags2 = bits; }

	// The plain 10-byte IREG record and the object's scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;
	// The lead byte (with an escape when the shape, frame or lift needs one)
	// and the record header for a record of n bytes; answers the position
	// after the header, where byte 4 of the record goes.
	uint8_t* write_ireg_header(int n, uint8_t* buf) const;
	// The header's extra bytes: 0, 1 with the lift escape, 2 with the shape
	// escape.
	int ireg_escape_size() const;
	// The frame the record stores: an animated object's animator answers it.
	virtual int written_frame() const { return get_framenum(); }
	// For a reader that made the object and places it itself: the tile of
	// its chunk (or container) and its lift, the object in neither yet.
	void set_place(int tilex, int tiley, int lft) { set_position(tilex, tiley, lft); }

	virtual int get_data_b() const { return data_b; }
	virtual void set_data_b(int v) { data_b = v; }
	virtual int get_data_a() const { return data_a; }
	virtual void set_data_a(int v) { data_a = v; }

private:
	Container_game_object* owner = nullptr;
	uint32_t flags = 0;
	uint32_t flags2 = 0;
	int32_t data_a = -1;
	int32_t data_b = -1;
};

#endif
