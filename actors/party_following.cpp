#include "actors/party_following.h"

#include "actors/actor.h"
#include "actors/path_walk.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "world/timer_queue.h"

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

bool Actor::approach_from_offscreen(Game_object* target, bool) {
	Game_window* gwin = Game_window::get_instance();
	if (target == nullptr || gwin == nullptr) {
		return false;
	}
	const Tile_pos dest = World_chunk::find_free_spot(target->get_tile_pos(), 8, get_shapenum(), get_framenum(), 0, -1);
	if (dest.x < 0) {
		return false;
	}
	Tile_pos start = get_tile_pos();
	const int across = (gwin->get_game_width() + 7) / 8;
	const int down = (gwin->get_game_height() + 7) / 8;
	const int seen_x = start.x - start.z / 2;
	const bool outside = wrap_tile(seen_x - gwin->get_scrolltx()) >= across ||
	                     wrap_tile(start.y - gwin->get_scrollty()) >= down;
	if (outside || get_chunk() == nullptr) {
		start = Tile_pos(-1, -1, 0);
	}
	auto* walk = new Path_walking_actor_action(nullptr, 3);
	Actor_action* routed = walk->route_to_tile(this, start, dest);
	if (routed == nullptr) {
		delete walk;
		return false;
	}
	if (routed != walk) {
		delete walk;
	}
	assign_action(routed);
	set_dormant(false);
	const int delay = gwin->get_std_delay();
	set_frame_time(delay / 2);
	if (!in_queue()) {
		if (Timer_queue* queue = gwin->get_tqueue()) {
			queue->add(queue_now(), this);
		}
	}
	return true;
}
