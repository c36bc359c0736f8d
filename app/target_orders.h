#ifndef LNTF_APP_TARGET_ORDERS_H
#define LNTF_APP_TARGET_ORDERS_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <vector>

class Actor;
class Game_object;
class Gump;
class Monster_actor;

// The orders in which targets, items, creatures and records are stepped
// through or sent. Players see them (the sequence of targets and items) and
// Friend Mode peers rely on them (records compared in sorted order), so each
// is fixed here. Every object order is sorted stably: equal elements keep
// the order they came in.

// Creatures the host replicates, in ascending creature number.
bool creature_number_before(const Monster_actor* a, const Monster_actor* b);
void sort_by_creature_number(std::vector<Monster_actor*>& creatures);

// Serialised object records, by unsigned bytes; a prefix comes first.
bool byte_record_before(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
void sort_byte_records(std::vector<std::vector<uint8_t>>& records);

// By the tile y, then x, that the container keeps for each object: the
// objects of an actor's gump.
bool container_position_before(const Game_object* a, const Game_object* b);
void sort_by_container_position(std::vector<Game_object*>& objs);

// By the top edge, resp. the left edge, of the objects' rectangles in the
// gump.
struct Gump_rect_y_before {
	const Gump* gump;
	bool operator()(const Game_object* a, const Game_object* b) const;
};
struct Gump_rect_x_before {
	const Gump* gump;
	bool operator()(const Game_object* a, const Game_object* b) const;
};
// A container gump's objects as they are read: rows top to bottom (a row
// takes what lies at most 8 pixels below the top of its first object), each
// left to right.
void sort_container_reading_order(const Gump& gump, std::vector<Game_object*>& objs);

// The nearer to the reference tile first.
struct Tile_distance_before {
	Tile_pos reference;
	bool operator()(const Game_object* a, const Game_object* b) const;
};
void sort_by_tile_distance(std::vector<Game_object*>& objs, const Tile_pos& reference);
// The nearer to the target anchor on screen first.
bool screen_distance_before(const Game_object* a, const Game_object* b);
void sort_by_screen_distance(std::vector<Game_object*>& objs);

// Keyboard and controller target cycling: without an anchor, others before
// the Avatar before the rest of the party; in combat the hostile first; then
// the nearer (on screen from the anchor, else in tiles from the reference).
struct Keyboard_target_before {
	const Actor* avatar;
	bool anchored;
	bool combat;
	Actor* asker;
	Tile_pos reference;
	bool operator()(Game_object* a, Game_object* b) const;
};
// With the game window's Avatar, combat mode and acting actor.
void sort_keyboard_targets(std::vector<Game_object*>& objs, bool anchored);

// Gumps that show an actor come first, the rest keep their order.
bool gump_shows_actor(const Gump* gump);
void put_actor_gumps_first(std::vector<Gump*>& gumps);

#endif
