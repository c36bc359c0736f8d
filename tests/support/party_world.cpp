/*
 * Lays a pictured map and puts a leader and its followers on the marks, then steps the leader and
 * measures positions relative to it. The constructor's order matters: the view and camera are
 * settled before the picture is laid, and the marks can be read only after that. The leader trail
 * and door countdown are process-wide, so they are reset on both construction and destruction.
 */
#include "support/party_world.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "objs/directions.h"

namespace test_support {

namespace {
constexpr int met_flag = 28;
// Indexed by 8-way direction, clockwise from 0 (y - 1): 2 is x + 1, 4 is y + 1, and odd values are
// diagonals.
constexpr int dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
} // namespace

Party_world::Party_world(const std::vector<std::string>& picture, int x, int y) {
	leader_trail().clear();
	door_countdown() = 0;
	Game_window& gwin = grid.window();
	gwin.set_scroll(wrap_tile(x - 4), wrap_tile(y - 4));
	gwin.set_view_size(8 * 60, 8 * 40);
	// An NPC's step: the Avatar's own would read the map's superchunk
	// around it, which drops the pictured ground.
	avatar_ = Game_object::create<Npc_actor>(world_shape::person, 0);
	avatar_->assign_name("Avatar");
	// Met, so that the traces name everyone.
	avatar_->set_flag(met_flag);
	avatar_->set_npc_num(0);
	avatar_->set_type_flag(5);
	gwin.set_npc(avatar_.get(), 0);
	gwin.set_main_actor(avatar_.get());
	// Near the camera nobody rests off screen. The view reads the map
	// around it first, so the picture is laid afterwards.
	avatar_->move(wrap_tile(x), wrap_tile(y), 0);
	avatar_->set_dormant(false);
	gwin.set_camera_actor(avatar_.get());
	grid.lay(picture, x, y);
	const Tile_pos at = grid.mark('@');
	// The first move only placed the Avatar near the camera; this one puts it on its mark.
	avatar_->move(at.x, at.y, at.z);
	// Stops at the first missing digit: marks 1, 2 and 4 give two followers, which keeps
	// follower(n) in line with NPC number n.
	for (char c = '1'; c <= '8' && grid.has_mark(c); ++c) {
		const int n = c - '0';
		auto npc = Game_object::create<Npc_actor>(world_shape::person, 0);
		npc->set_type_flag(5);
		npc->set_npc_num(n);
		npc->assign_name("f" + std::to_string(n));
		npc->set_flag(met_flag);
		gwin.set_npc(npc.get(), n);
		const Tile_pos t = grid.mark(c);
		npc->move(t.x, t.y, t.z);
		npc->set_schedule_type(Actor::follow_avatar_schedule);
		npc->set_dormant(false);
		gwin.get_party_roster().add_member(npc.get());
		followers_.push_back(npc);
	}
}

Party_world::~Party_world() {
	leader_trail().clear();
	door_countdown() = 0;
}

Party_roster& Party_world::party() {
	return grid.window().get_party_roster();
}

bool Party_world::leader_step(int dir, int step_dir) {
	const Tile_pos at = avatar_->get_tile_pos();
	const Tile_pos next(wrap_tile(at.x + dir_dx[dir]), wrap_tile(at.y + dir_dy[dir]), at.z);
	if (!avatar_->step(next, avatar_->get_framenum())) {
		return false;
	}
	// Clearing the low bit turns a diagonal into the 4-way direction before it: 3 becomes 2 and 7
	// becomes 6. A refused step returns earlier, so the roster hears only of steps taken.
	party().on_leader_step(step_dir >= 0 ? step_dir : dir & ~1);
	return true;
}

Tile_pos Party_world::from_leader(int dx, int dy) const {
	const Tile_pos at = avatar_->get_tile_pos();
	return Tile_pos(wrap_tile(at.x + dx), wrap_tile(at.y + dy), at.z);
}

// Folding keeps offsets short across the world's seam: a leader at x 1 and a follower at 3071 give
// -2, not 3070. Valid n runs from 1 to follower_count().
std::pair<int, int> Party_world::offset_of(int n) {
	const Tile_pos l = avatar_->get_tile_pos();
	const Tile_pos f = follower(n).get_tile_pos();
	return {fold_world_delta(f.x - l.x), fold_world_delta(f.y - l.y)};
}

} // namespace test_support
