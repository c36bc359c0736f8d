#include "friend/party_hold.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "app/hold_log.h"
#include "app/party_queries.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/player_orders.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <cstdlib>

namespace {
uint32_t now_ms() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

std::string text(int number) {
	return Message_table::message_text(static_cast<uint32_t>(number));
}

bool in_hold_list(int npc) {
	const std::vector<int>& m = party_hold_state().members;
	return std::find(m.begin(), m.end(), npc) != m.end();
}

// A companion whose player let it follow the Avatar goes back with the
// party; one the player keeps stays where it is.
bool returns_with_party(int npc) {
	for (const auto& [player, record] : friend_player_records()) {
		if (record.companion_npc == npc) {
			return record.following;
		}
	}
	return true;
}

int standing_frame(int facing) {
	switch (facing & 7) {
	case 0:
	case 1:
		return 0;
	case 2:
	case 3:
		return 0x30;
	case 4:
	case 5:
		return 0x10;
	default:
		return 0x20;
	}
}

void stand_facing(Actor* actor, int facing) {
	actor->change_frame((actor->get_framenum() & ~0x3f) | standing_frame(facing));
}

void walk_on(Actor* actor, bool moving, int dx, int dy, Game_window& gwin) {
	int ux = dx > 0 ? -1 : (dx < 0 ? 1 : 0);
	int uy = dy > 0 ? -1 : (dy < 0 ? 1 : 0);
	if (dx == 0 && dy == 0) {
		static constexpr int by_facing[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
		const int facing = actor->get_facing_dir() & 7;
		ux = by_facing[facing][0];
		uy = by_facing[facing][1];
	}
	const int steps = 3 + Random::below(2);
	const int standard = gwin.get_std_delay();
	const int step_time = std::clamp(actor->get_frame_time(), standard, 2 * standard) * 6 / 5;
	int delay = 0;
	if (moving) {
		// The time left of the current step until four fifths of it passed;
		// the glide still to go (of a tile's 8 pixels) tells how far it is.
		const int step = actor->get_frame_time();
		const int left = std::min(8, std::max(std::abs(dx), std::abs(dy)));
		const int elapsed = step - step * left / 8;
		delay = std::max(0, step * 4 / 5 - elapsed);
	}
	const Tile_pos from = actor->get_tile_pos();
	const Tile_pos to{from.x + steps * ux, from.y + steps * uy, from.z};
	actor->walk_straight_to_tile(to, step_time, delay);
	log_hold_line("%d walks on %d steps %d,%d -> %d,%d (speed %d, delay %d)", actor->get_npc_num(), steps, from.x,
	              from.y, to.x, to.y, step_time, delay);
}
} // namespace

Party_hold_state& party_hold_state() {
	static Party_hold_state state;
	return state;
}

void reset_party_hold() {
	party_hold_state() = Party_hold_state{};
}

bool party_holds_position() {
	return party_hold_state().holding;
}

void hold_in_place(Actor* actor) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr || actor->get_flag(Ireg_game_object::dead) ||
	    actor == gwin->get_controlled_actor() || player_of_companion(actor) != -1 ||
	    in_hold_list(actor->get_npc_num())) {
		return;
	}
	Party_hold_state& s = party_hold_state();
	s.members.push_back(actor->get_npc_num());
	int dx = 0;
	int dy = 0;
	const bool moving = actor->glide_offset(dx, dy) && (dx != 0 || dy != 0);
	const bool walks_on = s.holding && !gwin->in_combat() &&
	                      ((actor->get_schedule_type() == Actor::follow_avatar_schedule && moving) ||
	                       (actor->get_action() != nullptr && actor->get_frame_time() != 0));
	actor->stop_action();
	actor->set_attack_target(nullptr, false);
	actor->change_schedule(Actor::wait_schedule);
	const int pose = actor->get_framenum() & 0xf;
	if (!((pose == 1 || pose == 2) && moving) && pose == 0) {
		stand_facing(actor, actor->get_facing_dir());
	}
	s.spots.erase(actor->get_npc_num());
	if (walks_on) {
		walk_on(actor, moving, dx, dy, *gwin);
	}
}

void set_party_hold(bool hold) {
	Party_hold_state& s = party_hold_state();
	Game_window* gwin = Game_window::get_instance();
	if (hold == s.holding || gwin == nullptr) {
		return;
	}
	if (hold) {
		s.holding = true;
		const Party_roster& party = gwin->get_party_roster();
		for (int i = 0; i < party.get_count(); ++i) {
			hold_in_place(party.get_member(i));
		}
		hold_in_place(gwin->get_main_actor());
		Actor* player = gwin->player_actor();
		s.map = player != nullptr ? player->map_number() : 0;
		avatar_bark(text(6154));
		s.next_remark = now_ms() + 20000 + static_cast<uint32_t>(Random::below(20000));
		show_friend_notice(text(6156));
		return;
	}
	const std::vector<int> held = s.members;
	for (const int npc : held) {
		s.members.erase(std::find(s.members.begin(), s.members.end(), npc));
		s.spots.erase(npc);
		Actor* actor = gwin->npc_by_number(npc);
		if (actor == nullptr || actor->get_flag(Ireg_game_object::dead) || actor == gwin->get_controlled_actor() ||
		    !returns_with_party(npc) || actor->get_schedule_type() != Actor::wait_schedule) {
			continue;
		}
		actor->change_schedule(gwin->in_combat() ? Actor::combat_schedule : Actor::follow_avatar_schedule);
	}
	s.members.clear();
	s.spots.clear();
	s.holding = false;
	avatar_bark(text(6155));
	show_friend_notice(text(6157));
	gwin->party_follow_player_actor();
}

void set_party_hold_for_orders(bool hold) {
	set_party_hold(hold);
}

bool is_holding_position(const Actor* actor) {
	return party_holds_position() && actor != nullptr && in_hold_list(actor->get_npc_num());
}
