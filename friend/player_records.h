#ifndef LNTF_FRIEND_PLAYER_RECORDS_H
#define LNTF_FRIEND_PLAYER_RECORDS_H

#include <cstdint>
#include <map>
#include <string>

// The Friend Mode players this peer knows, by player number, and the
// companions reserved for players by name. The session fills them as
// players join and leave; without a session both stay empty, and the host
// is the only player.
struct Friend_player_record {
	std::string name;
	int companion_npc = -1; // -1: the player steers no companion
	uint8_t busy = 0;
};

std::map<int, Friend_player_record>& friend_player_records();
std::map<std::string, int>& companion_reservations();

// The name of the player by number: the roster's, else for player 0 the
// host's (this player's own on the host); empty for an unknown number.
std::string player_name_by_number(int player);

class Actor;
// The palette colour of the player who steers the actor; -1 when none does,
// as without a session.
int player_colour_of(const Actor* actor);

#endif
