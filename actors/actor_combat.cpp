#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

void Actor::set_attack_target(Game_object* obj, bool start_combat) {
	set_target(obj);
	if (!get_flag(Ireg_game_object::in_party) && get_npc_num() != 0 && start_combat &&
	    (get_schedule_type() != combat_schedule || get_schedule() == nullptr)) {
		change_schedule(combat_schedule);
	}
	if (Actor* victim = obj != nullptr ? obj->to_actor() : nullptr) {
		victim->set_oppressor(get_npc_num());
	}
	// The oppressor is remembered only while it still fights this actor.
	const Game_window* gwin = Game_window::get_instance();
	const Actor* opp = gwin != nullptr && get_oppressor() >= 0 ? gwin->npc_by_number(get_oppressor()) : nullptr;
	if (opp == nullptr || opp->get_target() != this || opp->get_schedule_type() != combat_schedule) {
		set_oppressor(-1);
	}
}
