#ifndef LNTF_FRIEND_TARGET_PLAY_H
#define LNTF_FRIEND_TARGET_PLAY_H

#include "objs/tile_pos.h"

#include <vector>

class Actor;
class Game_object;

// The co-op layer's side of targets and attacks. Without a session the
// player's actor is the Avatar, or the companion the player steers, and
// every order acts on the host's own world at once.

// The tile lies in the game view: from the scroll tile, (view width + 7) / 8
// by (view height + 7) / 8 tiles, without wrapping round the world.
bool in_view_rectangle(const Tile_pos& tile);
// The object lies under a roof that the current view cut paints.
bool hidden_under_roof(const Game_object* obj);
// The person candidates of the actor: every actor within 40 tiles (the
// actor itself too) that it may attack or that counts as a party target,
// inside the view and not hidden under a roof.
std::vector<Actor*> nearby_actors(Actor* actor);
// The usecode entry that talking to the NPC runs: an actor of NPC number 1
// or more with usecode; 0 for every other object.
int npc_talk_entry(const Game_object* obj);
// The objects the container holds directly, in its order; empty for an
// object that holds nothing.
std::vector<Game_object*> container_items(const Game_object* obj);
// Readable items and spellbooks, and Black Gate's viewable shapes.
bool is_viewable_item(const Game_object* obj);

// The player's actor stops attacking: the attacking flag goes, and in combat
// mode a companion waits while the Avatar holds (attack mode 9, no target).
// 1 when an attack order was taken back, else 0.
int stop_attacking();
// The Avatar holds: attack mode 9 (the mode before it remembered) and no
// attack target.
void hold_avatar_attack(Actor* avatar);
// The attack mode the Avatar had before it was told to hold; -1 while it
// has not been.
int& remembered_attack_mode();
// In combat mode, the nearest hostile actor the controlled actor may attack
// becomes the person target and is attacked; false when there is none.
bool attack_nearest_foe();
// The actor drops its attack target and, unless it already waits, stops
// and waits (schedule 15).
void set_actor_waiting(Actor* actor);
// A container that was just opened: its first item becomes the thing
// target once its window shows, if that happens within 2000 ms.
void set_pending_container(Game_object* container);

// The thing target, which the co-op selection is.
Game_object* selected_object();
// What the player aims at: the person target, else the thing target.
Game_object* current_target();
// The pointer put on the centre of the current target's shape; false when
// there is no target to put it on.
bool move_pointer_to_target();

#endif
