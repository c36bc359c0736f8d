#ifndef LNTF_FRIEND_PLAYER_RECORDS_H
#define LNTF_FRIEND_PLAYER_RECORDS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

class Game_object;

// The Friend Mode players this peer knows, by player number, and the
// companions reserved for players by name. The session fills them as
// players join and leave; without a session both stay empty, and the host
// is the only player.
struct Friend_player_record {
	Friend_player_record() = default;
	Friend_player_record(std::string player_name, int companion, uint8_t busy_flag)
	    : name(std::move(player_name)), companion_npc(companion), busy(busy_flag) {}

	std::string name;
	int companion_npc = -1; // -1: the player steers no companion
	uint8_t busy = 0;
	// The host's side: the companion's place and frame last sent (x -1:
	// none, so that the true one goes out again), the move step the guest
	// last reported, whether the party list and free companions went out,
	// whether the companion follows the Avatar instead of the guest (and
	// whether a menu asked for it), when a drifted companion is brought back
	// (0 none), its order state and the item the guest holds in hand.
	int sent_x = -1;
	int sent_y = -1;
	int sent_lift = -1;
	int sent_frame = -1;
	int move_step = 0;
	bool offered = false;
	bool following = false;
	bool follow_by_menu = false;
	uint32_t drift_deadline = 0;
	int order_state = 0;
	std::weak_ptr<Game_object> held_item;
};

std::map<int, Friend_player_record>& friend_player_records();

// Guest: the players as the host last reported them.
struct Roster_entry {
	std::string name;
	int companion_npc = -1;
};
std::map<int, Roster_entry>& players_roster();
std::map<std::string, int>& companion_reservations();

// The name of the player by number: off the host, the roster's; else, and
// for a number the roster lacks, the session's, and for player 0 the
// host's (this player's own on the host).
std::string player_name_by_number(int player);

class Actor;
// The palette index (of the first 224 entries) nearest to the colour of the
// player who steers the actor, white for the host's own actor; -1 when
// nobody does, and outside a session.
int player_colour_of(const Actor* actor);

#endif
