#include "friend/player_records.h"

std::map<int, Friend_player_record>& friend_player_records() {
	static std::map<int, Friend_player_record> records;
	return records;
}

std::map<std::string, int>& companion_reservations() {
	static std::map<std::string, int> reservations;
	return reservations;
}

int player_colour_of(const Actor*) {
	return -1;
}
