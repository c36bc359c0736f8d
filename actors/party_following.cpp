#include "actors/party_following.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

void set_party_following(Actor* leader) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	for (const int num : gwin->get_party_roster()) {
		Actor* member = gwin->npc_by_number(num);
		if (member == nullptr || member == leader || gwin->is_guest_actor(member) ||
		    member == gwin->get_controlled_actor() || member->get_flag(Ireg_game_object::dead) ||
		    member->get_flag(Ireg_game_object::asleep)) {
			continue;
		}
		const int schedule = member->get_schedule_type();
		if (schedule == Actor::combat_schedule || schedule == Actor::loiter_schedule ||
		    schedule == Actor::wait_schedule) {
			continue;
		}
		member->set_schedule_type(Actor::follow_avatar_schedule);
	}
}
