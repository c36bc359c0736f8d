#ifndef LNTF_INPUT_TARGETING_H
#define LNTF_INPUT_TARGETING_H

#include "objs/tile_pos.h"

#include <bitset>
#include <cstdint>
#include <vector>

class Actor;
class Game_object;
class Gump;

// Keyboard and controller targeting: the thing target (a world object or
// an item of an open container window), the person target that the game
// window holds, the keys that step through both, and the upkeep that drops
// what went out of view or reach. Main thread only; every target is held
// weakly and looked at again on each use.

// The thing target, none when it is gone.
Game_object* item_target();
// It was chosen among the items of the container windows.
bool item_target_in_gump();
// The topmost container window when it was chosen there, while that window
// is still open; none for a world thing.
Gump* item_target_gump();
// Makes the object the thing target and names it on the target line; a
// pending two-press confirmation starts over.
void set_item_target(Game_object* obj, bool in_gump);
// The same without a word, for the callers that only keep the target.
void hold_item_target(Game_object* obj, bool in_gump);
// Forgets the thing target without a word; true when there was one.
bool clear_item_target();

// The container that the next container window to open hands the thing
// target to (its first item), until the engine clock passes the deadline.
void hold_pending_container(Game_object* container, uint64_t deadline_ms);
Game_object* pending_container();
void forget_pending_container();

// Raised by the click-wait prompt around one cycle call: there the walks
// wrap round instead of ending, the container windows are left out and
// the party's members count as persons in combat. They are the prompt's own
// step and cycle flags.
extern uint8_t& prompt_cycling_things;
extern uint8_t& prompt_cycling_persons;

// Things farther than this from the controlled actor are never offered and
// are dropped; persons are dropped beyond the second.
constexpr int thing_target_reach = 18;
constexpr int person_target_reach = 44;
// The largest of the x, y and lift differences, x and y the short way round
// the world.
int targeting_distance(const Tile_pos& a, const Tile_pos& b);

// The tiles an actor can walk to in the square of 61 x 61 tiles centred on
// it. A tile is found by its wrapped difference from the origin, so the
// square reaches over the world's seam, and every tile outside it counts as
// unreachable.
struct Reachable_area {
	static constexpr int radius = 30;
	static constexpr int side = 2 * radius + 1;
	Tile_pos origin;
	std::bitset<side * side> bits;
	// The tile's bit, -1 outside the square.
	int bit_number(int x, int y) const;
	bool reachable(int x, int y) const;
};
// Breadth first from the actor's tile, over the eight neighbours, by the
// actor's own movement (one lift up or down at a step).
Reachable_area build_reachable_area(const Actor* actor);
// The world things the thing key may offer the actor, nearest first, one
// of each owner's hint.
std::vector<Game_object*> world_thing_candidates(Actor* actor);

// The thing key: direction +1 the next thing, -1 the previous one. The
// items of the open container windows come first, else the world things.
void cycle_target(int direction);
// The person key; in combat mode a hostile person chosen is attacked.
void cycle_person_target(int direction);
// Drops the person target (with text 4098) and stops the player's actor
// attacking: stop_attacking's answer, 0 when there was no person target.
int clear_target();
// The player's actor stops attacking but keeps the person target.
void hold_attack();
// Once a pass: drops the targets that left view, reach or their window.
void validate_targets();
// Once a pass: the pending container's window, once open, gives the thing
// target its first item.
void target_first_in_pending_container();

#endif
