/*
 * Keeps three process-wide tables and answers two questions from them: which palette colour marks
 * an actor, and what a player number is called. Each table is a function-local static handed out
 * by reference, so callers share and change one copy. The session role picks the source: for
 * colours role 2 searches the roster and other non-zero roles the records, while names try the
 * roster first in every role but 1.
 */
#include "friend/player_records.h"

#include "actors/actor.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "input/conversation_hooks.h"
#include "shapes/palette.h"

std::map<int, Friend_player_record>& friend_player_records() {
	static std::map<int, Friend_player_record> records;
	return records;
}

std::map<int, Roster_entry>& players_roster() {
	static std::map<int, Roster_entry> roster;
	return roster;
}

std::map<std::string, int>& companion_reservations() {
	static std::map<std::string, int> reservations;
	return reservations;
}

namespace {
constexpr int palette_colours_used = 224;

template <class Map>
int player_with_companion(const Map& players, int npc) {
	for (const auto& [number, entry] : players) {
		// The sign test keeps an actor numbered -1 from matching players without a companion. If
		// two entries name the same companion, the lowest player number wins, as the map is walked
		// in key order.
		if (entry.companion_npc >= 0 && entry.companion_npc == npc) {
			return number;
		}
	}
	return -1;
}
} // namespace

int player_colour_of(const Actor* actor) {
	const int role = friend_session().get_role();
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || role == 0 || gwin == nullptr || gwin->get_pal() == nullptr) {
		return -1;
	}
	const Screen_palette& pal = *gwin->get_pal();
	if (role == 1 && actor == gwin->player_actor()) {
		return pal.closest_colour(63, 63, 63, palette_colours_used);
	}
	const int player = role == 2 ? player_with_companion(players_roster(), actor->get_npc_num())
	                             : player_with_companion(friend_player_records(), actor->get_npc_num());
	if (player < 0) {
		return -1;
	}
	const Player_colour& colour = player_colour(player);
	return pal.closest_colour(colour.r, colour.g, colour.b, palette_colours_used);
}

std::string player_name_by_number(int player) {
	const Friend_session& session = friend_session();
	if (session.get_role() != 1) {
		const auto& roster = players_roster();
		// A roster entry ends the search even when its name is empty; only a missing number falls
		// through to the session.
		if (const auto found = roster.find(player); found != roster.end()) {
			return found->second.name;
		}
	}
	std::string name = session.player_name(player);
	if (name.empty() && player == 0) {
		name = session.get_role() == 2 ? session.host_name() : session.get_player_name();
	}
	return name;
}
