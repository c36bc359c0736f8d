#include "friend/player_records.h"

#include "friend/friend_session.h"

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

std::string player_name_by_number(int player) {
	const auto& records = friend_player_records();
	if (const auto found = records.find(player); found != records.end()) {
		return found->second.name;
	}
	if (player != 0) {
		return {};
	}
	const Friend_session& session = friend_session();
	return session.get_role() == 2 ? session.host_name() : session.get_player_name();
}
