#ifndef LNTF_APP_FRIEND_DUTIES_H
#define LNTF_APP_FRIEND_DUTIES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

// The Friend Mode share of every main-loop pass: the host's (admitting and
// dropping guests, replicating its world, autosaving) while hosting is on,
// else the guest's (applying the host's updates, predicting its
// companion's steps) while a join address is set. A reduced pass hands
// full false.
void run_host_duties(bool full);
void run_guest_duties(bool full);

// What the host's passes remember between them.
struct Friend_host_state {
	// The Avatar's place and frame last sent (-1: none yet).
	int avatar_x = -1;
	int avatar_y = -1;
	int avatar_lift = -1;
	int avatar_frame = -1;
	// The next 500 ms relay tick (0: due at once).
	uint32_t relay_ticks = 0;
	// The next 250 ms replication tick of chunks and inventories (0: due at
	// once).
	uint32_t replication_ticks = 0;
};
Friend_host_state& friend_host_state();

// What the guest's passes remember between them.
struct Friend_guest_state {
	int assigned_companion = -1;
	// The tick at which the program ends after the link ended (0 none).
	uint32_t quit_deadline = 0;
	// NPCs already switched to waiting on their first position record.
	std::set<int> npcs_put_waiting;
	// Per NPC number the schedule the host reported for it (-1 none).
	std::vector<int> npc_schedule_table;
	// The companion's tile last reported to the host or put by it (x -1:
	// none), the number of the last move request, and the requests not yet
	// confirmed, oldest first.
	int last_x = -1;
	int last_y = -1;
	int last_lift = -1;
	int move_step_counter = 0;
	struct Predicted_step {
		int step = 0;
		int x = 0;
		int y = 0;
		int lift = 0;
	};
	std::deque<Predicted_step> predicted_steps;
	bool companion_picker_wanted = false;
	bool spectate_chosen = false;
	// A world from the host that arrived in a reduced pass, put in place by
	// the next full one; the blobs behind it wait in the session till then.
	std::vector<uint8_t> pending_world;
};
// At most this many move requests wait for the host's answer.
constexpr size_t predicted_step_limit = 64;
Friend_guest_state& friend_guest_state();

#endif
