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

class Actor;
// The palette colour of the player who steers the actor; -1 when none does,
// as without a session.
int player_colour_of(const Actor* actor);

#endif
