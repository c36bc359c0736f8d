#ifndef LNTF_OBJS_BARGE_OBJECT_H
#define LNTF_OBJS_BARGE_OBJECT_H

#include "objs/container_game_object.h"
#include "objs/tile_pos.h"
#include "world/timer_queue.h"

#include <cstdint>
#include <memory>
#include <vector>

class Game_window;
class Zombie;

// A vehicle of several objects: its footprint covers the vehicle, and what
// stands on it rides along. Its own tile is the south-east corner of the
// footprint. The game window makes it its moving barge; then it is steered
// toward a tile, steps on its timer, turns in quarter turns with its riders
// and fires the eggs of the tiles it reaches.
class Barge_object : public Container_game_object, public Time_sensitive {
public:
	Barge_object(int shapenum, int framenum, int tilex, int tiley, int lft, int xt = 8, int yt = 16, int d = 0);
	// Leaves the timer queue: its entries do not outlive it.
	~Barge_object() override;

	int get_xtiles() const { return xtiles; }
	int get_ytiles() const { return ytiles; }
	int get_dir() const { return dir; }
	const Tile_pos& get_center() const { return center; }
	bool is_gathered() const { return gathered; }
	// The next move gathers the riders again.
	void clear_gathered() { gathered = false; }
	bool has_fixed_heading() const { return fixed_heading; }
	int get_on_water() const { return on_water; }
	int get_step_delay() const { return step_delay; }
	const std::vector<Game_object_shared>& get_riders() const { return riders; }
	bool has_object(const Game_object* obj) const;
	// The footprint in world tiles.
	Tile_rect ground_rect() const;

	Barge_object* to_barge() override { return this; }
	const Barge_object* to_barge_const() const override { return this; }
	// A rider does not become a content.
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	bool accept_dropped(Game_object*) override { return false; }
	// Takes the object out of the world; the riders stay as they are.
	void remove(Game_object* obj) override;
	// The riders read with its record are parts of the world, not its own.
	void contents_read() override { permanent_count = 0; }
	// The barge record, its permanent riders, the end byte and its scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;
	// Drawn with its footprint only while eggs are shown.
	void paint() override;
	// A barge runs no usecode.
	void activate(int event = 1) override;
	// With its riders.
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	// One step to the tile, when the strip it enters is free; true when moved.
	bool step(Tile_pos t, int frame, bool force = false) override;
	void on_timer(uint64_t now, uintptr_t udata) override;

	// The objects on the footprint become the riders.
	void collect_riders();
	// The riders to the positions (one per rider), then the view follows.
	void place_riders(const std::vector<Tile_pos>& positions, int map);
	// Travels toward the tile, a step every delay ms.
	void head_for(const Tile_pos& dest, int delay);
	// Speed 0: the next tick ends the journey.
	void stop_moving();
	// Faces the direction (0-7, by quarter turns); the quarter turns answer
	// false when the space they sweep is taken.
	bool turn_to(int d);
	bool turn_right();
	bool turn_left();
	bool turn_around();
	bool can_rotate(int newx, int newy) const;
	// Every tile of the footprint is dry, open ground below the barge.
	bool can_land() const;
	// Leaving it: the next use gathers again; on water the first sail or
	// anchor of the vehicle is used.
	void activate_first_part();
	void mark_footprint_dirty() const;

	// The map editor's exchange: the barge's record goes to the editor, and
	// the editor's record changes the barge being edited or makes a new one
	// where the user clicks.
	bool edit_in_studio() override;
	static void apply_studio_update(const unsigned char* data, int length);
	static std::shared_ptr<Barge_object>& get_studio_edit_barge() { return studio_edit_barge; }

private:
	static std::shared_ptr<Barge_object> studio_edit_barge;

	void set_center();
	void drop_departed_riders();
	// The barge's screen point and the footprint's size in pixels.
	void footprint_on_screen(const Game_window& g, int& sx, int& sy, int& w, int& h) const;
	// Quarter turns: 1 right, 2 around, 3 left.
	bool turn(int quarters);

	std::vector<Game_object_shared> riders;
	int32_t permanent_count = 0;
	uint8_t xtiles;
	uint8_t ytiles;
	uint8_t dir;
	bool gathered = false;
	bool fixed_heading = false;
	bool first_event = true;
	bool second_step = false;
	int8_t on_water = -1;
	int32_t step_delay = 0;
	std::unique_ptr<Zombie> path;
	Tile_pos center;
};

#endif
