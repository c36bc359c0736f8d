#ifndef LNTF_FRIEND_STATE_RELAYS_H
#define LNTF_FRIEND_STATE_RELAYS_H

#include <string>

// The Friend Mode music hook, asked before music is played (playing true) or
// stopped (playing false, track -1). False forbids the local change: a guest
// hears the host's music. With Friend Mode off it always answers true.
bool relay_music(bool playing, int track, bool repeat, int mode, const std::string& file);

class Game_object;

// Hands an actor's or a container's changed state (its contents rearranged,
// say) to the other players. Nothing is sent while Friend Mode is off.
void relay_actor_state(Game_object* obj);

#endif
