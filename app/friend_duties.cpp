#include "app/friend_duties.h"

#include "actors/actor.h"
#include "app/friend_relays.h"
#include "app/party_queries.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace {
constexpr uint32_t relay_interval_ms = 500;
// A guest's companion may be asked to step at most this far short of it.
constexpr int farthest_move_request = 3;
constexpr int schedule_sit = 16;
constexpr int schedule_wait = 15;

bool reached(uint32_t now, uint32_t due) {
	return static_cast<int32_t>(now - due) >= 0;
}

bool usecode_running(const Game_window& gwin) {
	const Usecode_machine* usecode = gwin.get_usecode();
	return usecode != nullptr && usecode->has_active_frames();
}

// A player's requests for the world that pile up before it goes out (while
// a script holds a reduced pass, say) are one request: the world goes once.
void serve_world_requests(const Game_window& gwin, bool full) {
	Friend_session& session = friend_session();
	std::vector<int> served;
	int player = 0;
	while (full || !usecode_running(gwin)) {
		if (!session.take_world_request(player)) {
			break;
		}
		if (std::find(served.begin(), served.end(), player) != served.end()) {
			continue;
		}
		served.push_back(player);
		send_world(player);
	}
}

void print_tile(const char* what, const Friend_tile_record& req) {
	std::cout << "Friend Mode: host " << what << " move to " << req.x << "," << req.y << "," << req.lift << std::endl;
}

// A move is granted only to a tile near the companion, within reach of the
// Avatar, and one the companion can stand on; otherwise the companion's
// true place goes back to the guest.
void serve_move_requests(Game_window& gwin) {
	Friend_session& session = friend_session();
	auto& records = friend_player_records();
	Friend_tile_record req;
	while (session.take_move_request(req)) {
		const auto found = records.find(req.player);
		if (found == records.end() || found->second.companion_npc < 0) {
			continue;
		}
		Friend_player_record& record = found->second;
		Actor* companion = gwin.npc_by_number(record.companion_npc);
		if (companion == nullptr) {
			continue;
		}
		record.move_step = req.step;
		const Tile_pos from = companion->get_tile_pos();
		Tile_pos to(req.x, req.y, req.lift);
		const bool near = tile_distance(from.z, from.x, from.y, to.z, to.x, to.y) <= farthest_move_request &&
		                  gwin.within_reach_of_avatar(from, to);
		Tile_pos stand = to;
		const bool can_stand = near && companion->get_chunk() != nullptr && !companion->tile_is_blocked(stand, &from);
		if (!can_stand) {
			print_tile("rejected out-of-range", req);
			record.sent_x = -1;
			record.sent_y = -1;
			record.sent_lift = -1;
			continue;
		}
		print_tile("accepted", req);
		end_guest_attack(record, "guest moved");
		if (companion->get_schedule_type() == schedule_sit) {
			companion->change_schedule(schedule_wait);
		}
		move_with_glide(companion, stand);
		if (companion->get_framenum() != req.frame) {
			companion->change_frame(req.frame);
		}
	}
}

void send_companion_positions(Game_window& gwin) {
	Friend_session& session = friend_session();
	for (auto& [player, record] : friend_player_records()) {
		if (record.companion_npc < 0) {
			continue;
		}
		const Actor* companion = gwin.npc_by_number(record.companion_npc);
		if (companion == nullptr || companion->get_chunk() == nullptr) {
			continue;
		}
		const Tile_pos t = companion->get_tile_pos();
		const int frame = companion->get_framenum();
		if (t.x == record.sent_x && t.y == record.sent_y && t.z == record.sent_lift && frame == record.sent_frame) {
			continue;
		}
		record.sent_x = t.x;
		record.sent_y = t.y;
		record.sent_lift = t.z;
		record.sent_frame = frame;
		session.send_companion_position(t.x, t.y, t.z, frame, player, record.move_step);
	}
}

void send_avatar_position(const Game_window& gwin) {
	const Actor* avatar = gwin.get_main_actor();
	if (avatar == nullptr || avatar->get_chunk() == nullptr) {
		return;
	}
	Friend_host_state& state = friend_host_state();
	const Tile_pos t = avatar->get_tile_pos();
	const int frame = avatar->get_framenum();
	if (t.x == state.avatar_x && t.y == state.avatar_y && t.z == state.avatar_lift && frame == state.avatar_frame) {
		return;
	}
	state.avatar_x = t.x;
	state.avatar_y = t.y;
	state.avatar_lift = t.z;
	state.avatar_frame = frame;
	friend_session().send_host_avatar_position(t.x, t.y, t.z, frame);
}
} // namespace

Friend_host_state& friend_host_state() {
	static Friend_host_state state;
	return state;
}

// So far the pass serves world and move requests, relays the ready state
// and the NPC table, and sends the companions', the Avatar's and the
// tracked creatures' places; admitting players, companion picks, blobs,
// activations, replication of chunks and the autosave come with the play
// code that does them.
void run_host_duties(bool full) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Friend_session& session = friend_session();
	Friend_host_state& state = friend_host_state();
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	serve_world_requests(*gwin, full);
	expire_emote_frames();
	const bool connected = session.connected();
	if (connected && guest_holds_world()) {
		send_host_ready_state(false);
		if (reached(now, state.relay_ticks)) {
			state.relay_ticks = now + relay_interval_ms;
			send_actor_table_diff(false);
		}
	}
	if (!connected) {
		set_guest_holds_world(false);
		state.avatar_x = state.avatar_y = state.avatar_lift = state.avatar_frame = -1;
	}
	serve_move_requests(*gwin);
	send_companion_positions(*gwin);
	if (connected) {
		send_avatar_position(*gwin);
		send_creature_positions();
	}
}

// The guest's share is not built yet: nothing of the host's is applied.
void run_guest_duties(bool) {}
