#ifndef LNTF_GAME_BACKGROUND_NOISE_H
#define LNTF_GAME_BACKGROUND_NOISE_H

// Whether the music track is one of the game's ambient background tracks
// (the day, night, storm and snow themes, and the dungeon theme), through
// the running game's music table.
bool is_background_track(int track);

#endif
