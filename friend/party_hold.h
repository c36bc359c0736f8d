#ifndef LNTF_FRIEND_PARTY_HOLD_H
#define LNTF_FRIEND_PARTY_HOLD_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <map>
#include <vector>

class Actor;

// The party told to hold its position: the members told to hold (NPC
// numbers, in the order added), the map where the hold began, and per
// member the spot it idles round and its strike time.
struct Hold_spot {
	bool initialised = false;
	Tile_pos spot;
	uint32_t next_action = 0;
	uint32_t last_fight = 0;
	int wander_steps = 0;
};

// The flag and the list of the members told to hold are the play state's
// (friend_play.h); this is the rest.
struct Party_hold_state {
	int map = 0;
	std::map<int, Hold_spot> spots;
	uint32_t next_remark = 0;
	std::map<int, uint32_t> strike_times;
	uint32_t next_strike_check = 0;
	// Weather remarks: -1 none yet / none pending.
	int last_remark_kind = -1;
	int pending_remark_kind = -1;
	uint32_t remark_window_start = 0;
	uint32_t remark_window_end = 0;
};
Party_hold_state& party_hold_state();
void reset_party_hold();

void set_party_hold(bool hold);
// The combat orders' way to the hold.
void set_party_hold_for_orders(bool hold);
void hold_in_place(Actor* actor);

#endif
