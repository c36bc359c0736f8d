#ifndef LNTF_SCHEDULES_CRAFT_STEPS_H
#define LNTF_SCHEDULES_CRAFT_STEPS_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <vector>

class Actor;
class Actor_action;
class Path_walking_actor_action;

// The small steps the craft schedules share: searches by shape, walks,
// putting down and picking up, single frames and sounds.
namespace craft {

constexpr int search_distance = 24;
constexpr int volume = 153;
constexpr int hand = 3;

// The nearest object of the shape within dist tiles of the actor's tile.
Game_object* nearest(const Actor* actor, int shape, int dist = search_distance);
Game_object* nearest_of(const Actor* actor, const std::vector<int>& shapes, int dist = search_distance);
// Remembers an object (or forgets, for null).
inline void keep(Game_object_weak& ref, Game_object* obj) {
	ref = obj != nullptr ? obj->weak_from_this() : Game_object_weak();
}
inline Game_object* held(const Game_object_weak& ref) {
	return ref.lock().get();
}

// The walk from the actor's tile to the tile; null when none.
Path_walking_actor_action* path_to(Actor* actor, const Tile_pos& to, int dist = 1);
// Setting the object down at the tile with the put-down sound, and picking
// it up (silently).
Actor_action* put_down(Game_object* obj, const Tile_pos& at, bool mark = false);
Actor_action* pick_up(Game_object* obj);
// The actor gets the walk and then the action, or the action alone.
void walk_then(Actor* actor, Path_walking_actor_action* walk, Actor_action* then);

// The lift of the object's top: its lift and its shape's 3-D height.
int top_of(const Game_object& obj);
// An actor frame (0 .. 15) turned toward the direction.
int facing(int frame, int dir);
// One frame shown on the object (the actor when null).
Actor_action* frame_step(int frame, Game_object* obj = nullptr, int speed = 0);
// A sound (Black Gate's number) played at the object by the action.
Actor_action* sound_step(int bg_sfx, Game_object* obj);
// A sound (Black Gate's number) played at the object now.
void sound_at(int bg_sfx, const Game_object* obj);
void sound_at_tile(int sfx, const Tile_pos& t);
// The swing of the weapon toward the direction, as frames.
std::vector<int8_t> swing(const Actor* actor, int weapon, int dir);

// Whether the object is in the actor's hand, and whether the actor is its
// outermost owner.
bool in_hand(const Actor* actor, const Game_object* obj);
bool carries(const Actor* actor, const Game_object* obj);
bool lies_in_world(const Game_object* obj);
// The object leaves the world, unless it belongs to the Avatar or one of
// the party (what the party took stays the party's).
void remove_work_object(Game_object* obj);
void remove_work_object(Game_object_weak& ref);
// The object's screen area is painted again.
void repaint(const Game_object* obj);
// A new world object of the shape and frame in no place yet.
Game_object_shared make_object(int shape, int frame);
int frame_count(int shape);
// The object takes another shape and frame where it lies.
void change_shape(Game_object* obj, int shape, int frame);
// Sets the object's frame when it differs.
void set_frame(Game_object* obj, int frame);

} // namespace craft

#endif
