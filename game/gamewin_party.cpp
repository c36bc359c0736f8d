#include "actors/actor.h"
#include "actors/party_following.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

namespace {
constexpr int follow_schedule = 31;
constexpr int combat_schedule = 0;
constexpr int loiter_schedule = 11;
constexpr int wait_schedule = 15;
} // namespace

// The controlled companion leads: the others trail it, the Avatar too, and
// those fighting, loitering or waiting stay. A companion steered with the
// override (for a Friend Mode host) leaves the party with the Avatar.
void Game_window::party_follow_player_actor() {
	Actor* companion =
	    controlled_actor != nullptr && controlled_actor != main_actor && !companion_override_flag ? controlled_actor
	                                                                                              : nullptr;
	if (companion == nullptr) {
		set_party_following(main_actor);
		return;
	}
	const auto follow = [companion](Actor* member) {
		if (member == nullptr || member == companion || member->get_flag(Ireg_game_object::asleep) ||
		    member->get_flag(Ireg_game_object::dead) || player_of_companion(member) >= 0) {
			return;
		}
		const int schedule = member->get_schedule_type();
		if (schedule == follow_schedule) {
			member->trail_leader(companion);
		} else if (schedule != combat_schedule && schedule != loiter_schedule && schedule != wait_schedule) {
			member->change_schedule(follow_schedule);
		}
	};
	for (const int number : party_roster) {
		follow(npc_by_number(number));
	}
	follow(main_actor);
}
