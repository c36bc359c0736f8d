#ifndef LNTF_FRIEND_STATE_RELAYS_H
#define LNTF_FRIEND_STATE_RELAYS_H

#include <string>

// The Friend Mode music hook, asked before music is played (playing true) or
// stopped (playing false, track -1). False forbids the local change: a guest
// hears the host's music. With Friend Mode off it always answers true.
bool relay_music(bool playing, int track, bool repeat, int mode, const std::string& file);

#endif
