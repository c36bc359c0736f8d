#ifndef LNTF_SCHEDULES_CRAFT_SCHEDULES_H
#define LNTF_SCHEDULES_CRAFT_SCHEDULES_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <utility>
#include <vector>

// The crafts: the smithy, the bakery, the laboratory, the chapel and the
// sewing room. Each is a state machine over the furniture its worker finds
// by shape; the objects it remembers are weak references, so that whatever
// players or usecode take away between two steps counts as absent.

// The ring of tiles around a table: (x, y) its north-west tile, w x h its
// size, and len the number of its tiles.
struct Table_ring {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	int len = 0;

	explicit Table_ring(const Game_object& table);
	Table_ring(const Tile_rect& foot);
	// The ring tile of that index (clockwise from the north-west tile) and
	// the tile next to it inside the ring, both at lift 0.
	std::pair<Tile_pos, Tile_pos> spot_at(int index) const;
};

// Blacksmiths: heat a blank, hammer it, quench it; fetch water when the
// trough is dry.
class Forge_schedule : public Schedule {
public:
	explicit Forge_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	void ending(int new_type) override;
	bool keeps_working() override { return state != 0 && state != 18; }

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_tongs() const { return tongs.lock().get(); }
	Game_object* get_hammer() const { return hammer.lock().get(); }
	Game_object* get_blank() const { return blank.lock().get(); }
	Game_object* get_bucket() const { return bucket.lock().get(); }
	Game_object* get_trough() const { return trough.lock().get(); }
	Game_object* get_well_crank() const { return well_crank.lock().get(); }

private:
	void give_up();
	void draw_water();

	Game_object_weak tongs;
	Game_object_weak hammer;
	Game_object_weak blank;
	Game_object_weak fire;
	Game_object_weak anvil;
	Game_object_weak trough;
	Game_object_weak bellows;
	Game_object_weak bucket;
	Game_object_weak well;
	Game_object_weak well_crank;
	int32_t state = 0;
};

// Bakers: make and knead dough, bake it, lay the bread out.
class Bake_schedule : public Schedule {
public:
	explicit Bake_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	void ending(int new_type) override;
	bool keeps_working() override { return state > 1; }

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_oven() const { return oven.lock().get(); }
	Game_object* get_work_table() const { return work_table.lock().get(); }
	Game_object* get_display_table() const { return display_table.lock().get(); }
	Game_object* get_flour() const { return flour.lock().get(); }
	Game_object* get_dough() const { return dough.lock().get(); }
	Game_object* get_baked() const { return baked.lock().get(); }
	bool is_clearing_table() const { return clearing_table; }

	// The dough shape of the running game and its three kneading frames.
	static int dough_shape();
	static int kneading_frame(int n);

private:
	Game_object_weak oven;
	Game_object_weak work_table;
	Game_object_weak display_table;
	Game_object_weak flour;
	Game_object_weak dough;
	Game_object_weak baked;
	bool clearing_table = false;
	int32_t state = 0;
};

// Laboratory workers: stir the cauldron, read at a table, work at the
// tables.
class Lab_schedule : public Schedule {
public:
	explicit Lab_schedule(Actor* n);
	void now_what() override;
	bool keeps_working() override { return state != 0; }
	// The cauldron, the tables, and a book on a table and a chair by one.
	void find_objects();

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_cauldron() const { return cauldron.lock().get(); }
	Game_object* get_book() const { return book.lock().get(); }
	Game_object* get_chair() const { return chair.lock().get(); }
	size_t table_count() const { return tables.size(); }
	const Tile_pos& get_work_spot() const { return work_spot; }

private:
	std::vector<Game_object_weak> tables;
	Game_object_weak chair;
	Game_object_weak book;
	Game_object_weak cauldron;
	Tile_pos work_spot{0, 0, 0};
	int32_t state = 0;
};

// Preachers at a lectern, and the listeners who answer them.
class Preach_schedule : public Schedule {
public:
	explicit Preach_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	bool keeps_working() override { return state != 0; }
	// A seated listener outside the party within 16 tiles, chosen at
	// random; null when there is none.
	static Actor* find_listener(Actor* preacher);

	int get_state() const { return state; }
	void set_state(int s) { state = s; }

private:
	int32_t state = 0;
};

// Seamstresses: spin, weave, cut and lay out garments.
class Sew_schedule : public Schedule {
public:
	explicit Sew_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	void ending(int new_type) override;
	bool keeps_working() override { return state != 0 && state != 14; }

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_thread() const { return thread.lock().get(); }
	Game_object* get_cloth() const { return cloth.lock().get(); }
	Game_object* get_scraps() const { return scraps.lock().get(); }
	Game_object* get_shears() const { return shears.lock().get(); }
	Game_object* get_raw_material() const { return raw_material.lock().get(); }

private:
	Game_object_weak raw_material;
	Game_object_weak spinning_wheel;
	Game_object_weak chair;
	Game_object_weak thread;
	Game_object_weak loom;
	Game_object_weak cloth;
	Game_object_weak scraps;
	Game_object_weak shears;
	Game_object_weak cutting_table;
	Game_object_weak finished_table;
	int32_t state = 0;
};

#endif
