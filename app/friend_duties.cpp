#include "app/friend_duties.h"

#include "actors/actor.h"
#include "app/friend_relays.h"
#include "app/party_queries.h"
#include "files/ticks.h"
#include "app/run_program.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/blob_kinds.h"
#include "friend/blob_receivers.h"
#include "friend/friend_play.h"
#include "friend/notices.h"
#include "audio/audio.h"
#include "game/effects.h"
#include "schedules/combat_schedule.h"
#include "usecode/keyring.h"
#include "friend/player_orders.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "friend/replication.h"
#include "friend/world_transfer.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {
constexpr uint32_t relay_interval_ms = 500;
constexpr uint32_t replication_interval_ms = 250;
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

// Whether the actor's place or frame differs from the one last sent, which
// then becomes the one sent.
bool place_changed(const Actor& actor, int& x, int& y, int& lift, int& frame) {
	const Tile_pos t = actor.get_tile_pos();
	const int f = actor.get_framenum();
	if (t.x == x && t.y == y && t.z == lift && f == frame) {
		return false;
	}
	x = t.x;
	y = t.y;
	lift = t.z;
	frame = f;
	return true;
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
		if (place_changed(*companion, record.sent_x, record.sent_y, record.sent_lift, record.sent_frame)) {
			session.send_companion_position(record.sent_x, record.sent_y, record.sent_lift, record.sent_frame, player,
			                                record.move_step);
		}
	}
}

void send_avatar_position(const Game_window& gwin) {
	const Actor* avatar = gwin.get_main_actor();
	if (avatar == nullptr || avatar->get_chunk() == nullptr) {
		return;
	}
	Friend_host_state& state = friend_host_state();
	if (place_changed(*avatar, state.avatar_x, state.avatar_y, state.avatar_lift, state.avatar_frame)) {
		friend_session().send_host_avatar_position(state.avatar_x, state.avatar_y, state.avatar_lift,
		                                           state.avatar_frame);
	}
}

// A guest's request to follow the Avatar or its player: 2 and 3 a menu
// opening and closing, 0 "off", anything else "on".
void take_follow_request(Game_window& gwin, int player, Friend_player_record& record, const Byte_record& payload) {
	const uint8_t request = payload.empty() ? 0 : payload[0];
	const char* text = request == 2 ? "menu open" : request == 3 ? "menu closed" : request == 0 ? "Y: off" : "Y: on";
	std::cout << "Friend Mode: " << record.name << " asks to follow (" << text << ")" << std::endl;
	if (request == 2) {
		if (!record.following && gwin.in_combat()) {
			set_companion_following(player, true, true, false);
			record.follow_by_menu = true;
		}
	} else if (request == 3) {
		if (record.follow_by_menu) {
			record.follow_by_menu = false;
			set_companion_following(player, false, true, false);
		}
	} else {
		record.follow_by_menu = false;
		set_companion_following(player, request != 0, true, true);
	}
}

// Where each kind a host takes goes, with the sending player.
struct Host_route {
	int kind;
	void (*receive)(int player, const Byte_record& payload);
};
const Host_route host_routes[] = {
    {blob_kind::move_item, move_item_for_guest},
    {blob_kind::pick_up, pick_up_for_guest},
    {blob_kind::cancel_pick_up, return_held_item},
    {blob_kind::use_item, use_item_for_guest},
    {blob_kind::companion_request, [](int player, const Byte_record&) { advertise_companions(player); }},
    {blob_kind::attack, check_guest_attack},
    {blob_kind::journal_change, check_guest_journal_note},
    {blob_kind::note_mark, apply_guest_note_mark},
    {blob_kind::player_states, [](int player, const Byte_record& p) { apply_player_busy(p, player); }},
    {blob_kind::purchase, purchase_for_guest},
    // No inventory snapshots are kept yet, so none is forgotten first.
    {blob_kind::shop_ended, [](int player, const Byte_record&) { force_replication(player); }},
    {blob_kind::speech, check_guest_speech},
    {blob_kind::keyring, check_guest_keyring},
    {blob_kind::container_layout, [](int, const Byte_record& p) { apply_container_layout(p); }},
};

// The guests' blobs, oldest first; one from a player the host has no
// record of is dropped, as is a kind a guest does not send.
void take_guest_blobs(Game_window& gwin) {
	Friend_session& session = friend_session();
	auto& records = friend_player_records();
	Friend_blob blob;
	while (session.take_blob(blob)) {
		const auto found = records.find(blob.sender);
		if (found == records.end()) {
			continue;
		}
		const int player = blob.sender;
		const Byte_record& payload = blob.payload;
		if (check_guest_skill(blob.kind, payload, player) || !blob_taken_by(blob.kind, true)) {
			continue;
		}
		Friend_player_record& record = found->second;
		if (blob.kind == blob_kind::hold) {
			take_follow_request(gwin, player, record, payload);
			continue;
		}
		if (blob.kind == blob_kind::attack && record.following) {
			set_companion_following(player, false, false, true);
		}
		for (const Host_route& route : host_routes) {
			if (route.kind == blob.kind) {
				route.receive(player, payload);
				break;
			}
		}
	}
}
} // namespace

Friend_host_state& friend_host_state() {
	static Friend_host_state state;
	return state;
}

// So far the pass ends a pause told to the guests, serves world requests,
// sends a restored world to every guest, makes the record of an admitted
// player, relays the ready state and the NPC table, replicates the chunks
// and inventories, takes the guests' blobs and move requests, and sends
// the companions', the Avatar's and the tracked creatures' places;
// departures, companion picks, activations and the autosave come with the
// play code that does them.
void run_host_duties(bool full) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Friend_session& session = friend_session();
	Friend_host_state& state = friend_host_state();
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	const bool connected = session.connected();
	Coop_flags& flags = coop_flags();
	if (flags.host_told_paused) {
		if (connected) {
			session.send_host_paused(false, -1);
		}
		flags.host_told_paused = false;
	}
	serve_world_requests(*gwin, full);
	// A restored game goes to every guest again.
	Friend_play_state& play = friend_play_state();
	if (play.world_reloaded) {
		play.world_reloaded = false;
		if (connected) {
			set_guest_holds_world(false);
			send_world(-1);
		}
	}
	int joined = 0;
	if (session.take_joined_player(joined)) {
		friend_player_records().try_emplace(joined, session.player_name(joined), -1, 0);
	}
	expire_emote_frames();
	if (connected && guest_holds_world()) {
		send_host_ready_state(false);
		if (reached(now, state.relay_ticks)) {
			state.relay_ticks = now + relay_interval_ms;
			send_actor_table_diff(false);
		}
		if (reached(now, state.replication_ticks)) {
			state.replication_ticks = now + replication_interval_ms;
			replicate_chunks(true);
			replicate_inventories(true);
		}
	}
	if (!connected) {
		set_guest_holds_world(false);
		clear_replication_hashes();
		state.avatar_x = state.avatar_y = state.avatar_lift = state.avatar_frame = -1;
	}
	take_guest_blobs(*gwin);
	serve_move_requests(*gwin);
	send_companion_positions(*gwin);
	if (connected) {
		send_avatar_position(*gwin);
		send_creature_positions();
	}
}

Friend_guest_state& friend_guest_state() {
	static Friend_guest_state state;
	return state;
}

namespace {
constexpr int message_joined = 5904;
constexpr int message_removed = 5906;
constexpr int message_host_stopped = 5907;
constexpr int message_link_lost = 5908;
constexpr int message_companion_unavailable = 5914;
constexpr uint32_t quit_delay_ms = 4000;
constexpr int party_member_flag = 6;
constexpr int flag_avatar_held = 16;

void apply_host_ready(const Byte_record& payload) {
	coop_flags().host_busy = !payload.empty() && payload[0] != 0;
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (payload.size() < 2 || avatar == nullptr) {
		return;
	}
	const bool held = payload[1] != 0;
	if (avatar->get_flag(flag_avatar_held) != held) {
		if (held) {
			avatar->set_flag(flag_avatar_held);
		} else {
			avatar->clear_flag(flag_avatar_held);
		}
		gwin->set_all_dirty();
	}
}

// Vitals of actors outside the party: strength and health, as far as the
// payload goes.
void apply_vitals(const Byte_record& payload) {
	const uint8_t* data = payload.data();
	const size_t size = payload.size();
	uint64_t pos = 0;
	const int count = read_u16le(data, size, pos);
	for (int i = 0; i < count && pos < size; ++i) {
		Game_object* obj = read_object_ref5(data, size, pos);
		const int a = read_u16le(data, size, pos);
		const int b = read_u16le(data, size, pos);
		if (read_past_end(pos, size)) {
			break;
		}
		Actor* actor = obj != nullptr ? obj->to_actor() : nullptr;
		if (actor != nullptr && !actor->get_flag(party_member_flag)) {
			actor->set_property_value(0, b);
			actor->set_property_value(3, a);
		}
	}
}

// A hit text over an actor: the actor's reference, then the damage and
// the health left (signed 16 bits each).
void show_hit_text(const Byte_record& payload) {
	uint64_t pos = 0;
	Game_object* obj = read_object_ref5(payload.data(), payload.size(), pos);
	const auto damage = static_cast<int16_t>(read_u16le(payload.data(), payload.size(), pos));
	const auto left = static_cast<int16_t>(read_u16le(payload.data(), payload.size(), pos));
	Game_window* gwin = Game_window::get_instance();
	Effect_list* fx = gwin != nullptr ? gwin->get_effects() : nullptr;
	if (obj == nullptr || obj->to_actor() == nullptr || read_past_end(pos, payload.size()) || !show_hits ||
	    fx == nullptr) {
		return;
	}
	char text[32];
	std::snprintf(text, sizeof text, "-%d(%d)", damage, left);
	fx->remove_text(obj);
	fx->add_text(text, obj);
}

// A sound effect: its number and a flag byte, the tile after a flag not 0.
void play_host_sound(const Byte_record& payload) {
	uint64_t pos = 0;
	const int sfx = read_u16le(payload.data(), payload.size(), pos);
	Audio* audio = Audio::get_ptr();
	if (payload.size() < 3 || audio == nullptr) {
		return;
	}
	const uint8_t placed = payload[2];
	pos = 3;
	if (placed == 0) {
		audio->play_sound_effect(sfx, AUDIO_MAX_VOLUME);
		return;
	}
	const int x = read_u16le(payload.data(), payload.size(), pos);
	const int y = read_u16le(payload.data(), payload.size(), pos);
	if (payload.size() < 8) {
		return;
	}
	audio->play_sound_effect_at(sfx, x, y, payload[7], AUDIO_MAX_VOLUME);
}

// The host's keyring: byte 0, a 16-bit count and the keys.
void apply_host_keyring(const Byte_record& payload) {
	if (payload.size() < 3 || payload[0] != 0) {
		return;
	}
	uint64_t pos = 1;
	const size_t count = read_u16le(payload.data(), payload.size(), pos);
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (payload.size() < 3 + 2 * count || usecode == nullptr) {
		return;
	}
	Key_ring& ring = usecode->get_keyring();
	ring.clear();
	for (size_t i = 0; i < count; ++i) {
		ring.add(read_u16le(payload.data(), payload.size(), pos));
	}
}

// Where each kind a guest takes goes.
struct Guest_route {
	int kind;
	void (*receive)(const Byte_record& payload);
};
const Guest_route guest_routes[] = {
    {blob_kind::world, load_host_world},
    {blob_kind::chunk, apply_chunk_snapshot},
    {blob_kind::inventory, apply_inventory_snapshot},
    {blob_kind::bark, show_host_bark},
    {blob_kind::party_states, apply_party_states},
    {blob_kind::weather, apply_host_weather},
    {blob_kind::creatures, apply_host_creatures},
    {blob_kind::journal, apply_host_journal},
    {blob_kind::note_list, apply_note_list},
    {blob_kind::player_states, [](const Byte_record& p) { apply_player_busy(p, 0); }},
    {blob_kind::music, apply_host_music},
    {blob_kind::projectile, show_host_projectile},
    {blob_kind::sprite_effect, show_host_sprite_effect},
    {blob_kind::vitals, apply_vitals},
    {blob_kind::hit_text, show_hit_text},
    {blob_kind::sound_effect, play_host_sound},
    {blob_kind::global_flags, apply_global_flags},
    {blob_kind::players_roster, apply_players_roster},
    {blob_kind::notice, receive_notice},
    {blob_kind::hold, apply_hold_flag},
    {blob_kind::host_ready, apply_host_ready},
    {blob_kind::barge, apply_host_barge_motion},
    {blob_kind::npc_table, apply_npc_off_map},
    {blob_kind::keyring, apply_host_keyring},
    {blob_kind::container_layout, apply_container_layout},
};

void apply_blob(const Friend_blob& blob) {
	for (const Guest_route& route : guest_routes) {
		if (route.kind == blob.kind) {
			route.receive(blob.payload);
			return;
		}
	}
}


// The host's NPC places. A number the local NPC table lacks is the host's
// mistake or a hostile record: dropped with a line, once per pass.
void apply_npc_positions(Game_window& gwin) {
	Friend_guest_state& state = friend_guest_state();
	Friend_session& session = friend_session();
	Friend_tile_record record;
	int unknown = 0;
	int first_unknown = -1;
	while (session.take_npc_position(record)) {
		if (state.assigned_companion >= 0 && record.number == state.assigned_companion) {
			continue;
		}
		const int n = gwin.get_num_npcs();
		if (record.number <= 0 || record.number >= n) {
			if (unknown++ == 0) {
				first_unknown = record.number;
			}
			continue;
		}
		if (static_cast<int>(state.npc_schedule_table.size()) < n) {
			state.npc_schedule_table.resize(static_cast<size_t>(n), -1);
		}
		const uint32_t word = static_cast<uint32_t>(record.frame);
		state.npc_schedule_table[static_cast<size_t>(record.number)] = static_cast<int>((word >> 16) & 0xff) - 1;
		const int frame = static_cast<int>(word & 0xffff);
		Actor* npc = gwin.npc_by_number(record.number);
		if (npc == nullptr) {
			continue;
		}
		if (state.npcs_put_waiting.insert(record.number).second) {
			npc->change_schedule(schedule_wait);
			npc->stop_action();
		}
		const Tile_pos t = npc->get_tile_pos();
		if (t.x != record.x || t.y != record.y || t.z != record.lift) {
			move_with_glide(npc, record);
		}
		if (npc->get_framenum() != frame) {
			npc->change_frame(frame);
		}
	}
	if (unknown != 0) {
		std::cerr << "Friend Mode: position for NPC " << first_unknown << " past the NPC table dropped";
		if (unknown > 1) {
			std::cerr << " (" << unknown << " records)";
		}
		std::cerr << std::endl;
	}
}

// Whether the game has the shape and the frame (or the frame's turned
// form, frames 32 up, of one it has).
bool game_has_frame(int shape, int frame) {
	const Shape_library* library = Shape_library::get_instance();
	if (library == nullptr || shape < 0 || shape >= library->get_num_shapes() || frame < 0) {
		return false;
	}
	const int frames = ShapeID(shape, 0).count_frames();
	return frame < frames || (frame >= 32 && frame < 64 && frame - 32 < frames);
}

// The host's shape and frame changes of objects; one naming a shape or
// frame the game lacks is dropped with a line, like one for an object that
// is not here.
void apply_shape_changes(Game_window& gwin) {
	Friend_session& session = friend_session();
	Friend_shape_change change;
	while (session.take_shape_change(change)) {
		if (!game_has_frame(change.shape, change.frame)) {
			std::cerr << "Friend Mode: no shape " << change.shape << " frame " << change.frame
			          << " here for the change at " << change.x << "," << change.y << std::endl;
			continue;
		}
		Game_object* obj =
		    find_request_object(Tile_pos(change.x, change.y, change.lift), change.old_shape, change.old_frame);
		if (obj == nullptr) {
			std::cerr << "Friend Mode: no object for frame change at " << change.x << "," << change.y << std::endl;
			continue;
		}
		const bool was_light = obj->get_info().is_light_source();
		World_chunk* chunk = obj->get_chunk();
		if (obj->get_shapenum() != change.shape && chunk != nullptr) {
			const Game_object_shared hold = obj->shared_from_this();
			obj->add_dirty();
			chunk->remove(obj);
			obj->set_shape(change.shape, change.frame);
			chunk->add(obj);
			obj->add_dirty();
		}
		if (obj->get_framenum() != change.frame) {
			obj->change_frame(change.frame);
		}
		if (obj->get_info().is_light_source() != was_light) {
			gwin.paint_all();
		}
	}
}

void take_assignment(Game_window& gwin) {
	Friend_guest_state& state = friend_guest_state();
	int npc = -1;
	while (friend_session().take_companion_assignment(npc)) {
		if (state.assigned_companion >= 0 && state.assigned_companion != npc) {
			gwin.control_avatar_again();
			state.npcs_put_waiting.erase(state.assigned_companion);
			apply_hold_flag(Byte_record{0});
			state.assigned_companion = -1;
		}
		if (npc < 0) {
			std::cout << "Friend Mode: spectating" << std::endl;
			if (!state.spectate_chosen) {
				state.companion_picker_wanted = true;
			}
			state.spectate_chosen = false;
			continue;
		}
		if (!gwin.control_companion(npc, true)) {
			std::cerr << "Friend Mode: assigned companion is unavailable in the local world" << std::endl;
			show_friend_notice(format_message(message_id(message_companion_unavailable), {}));
			continue;
		}
		state.assigned_companion = npc;
		const Tile_pos t = gwin.get_controlled_actor()->get_tile_pos();
		state.last_x = t.x;
		state.last_y = t.y;
		state.last_lift = t.z;
	}
}

// The host's word on where the companion stands: a confirmation of a
// predicted step drops the ones before it; anything else puts the
// companion where the host has it.
void take_companion_positions(Game_window& gwin) {
	Friend_guest_state& state = friend_guest_state();
	Friend_tile_record host;
	while (friend_session().take_companion_position(host)) {
		Actor* companion = state.assigned_companion >= 0 ? gwin.npc_by_number(state.assigned_companion) : nullptr;
		if (companion == nullptr) {
			continue;
		}
		auto& steps = state.predicted_steps;
		const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& p) { return p.step == host.step; });
		if (found != steps.end() && found->x == host.x && found->y == host.y && found->lift == host.lift) {
			steps.erase(steps.begin(), found);
			const Tile_pos t = companion->get_tile_pos();
			if (steps.size() == 1 && t.x == host.x && t.y == host.y && t.z == host.lift &&
			    companion->get_action() == nullptr && companion->get_framenum() != host.frame) {
				companion->change_frame(host.frame);
			}
			continue;
		}
		const Tile_pos t = companion->get_tile_pos();
		const Tile_pos to(host.x, host.y, host.lift);
		if (t.x != to.x || t.y != to.y || t.z != to.z) {
			std::cout << "Friend Mode: host put us at " << to.x << "," << to.y << "," << to.z << " from " << t.x << ","
			          << t.y << "," << t.z << " (step " << host.step << ", sent " << state.move_step_counter << ")"
			          << std::endl;
			if (tile_distance(t.z, t.x, t.y, to.z, to.x, to.y) < 3 && gwin.get_camera_actor() == companion) {
				gwin.camera_actor_moved(companion, to);
				move_with_glide(companion, to);
			} else {
				companion->move(to.x, to.y, to.z);
				gwin.set_camera_actor(companion);
			}
		}
		if (companion->get_framenum() != host.frame) {
			companion->change_frame(host.frame);
		}
		state.last_x = to.x;
		state.last_y = to.y;
		state.last_lift = to.z;
	}
}

// The companion's own steps go to the host as requests, each remembered
// until the host confirms it.
void request_own_moves(Game_window& gwin) {
	Friend_guest_state& state = friend_guest_state();
	if (state.assigned_companion < 0 || gwin.usecode_hold()) {
		return;
	}
	const Actor* companion = gwin.npc_by_number(state.assigned_companion);
	if (companion == nullptr || companion->get_chunk() == nullptr) {
		return;
	}
	const Tile_pos t = companion->get_tile_pos();
	if (t.x == state.last_x && t.y == state.last_y && t.z == state.last_lift) {
		return;
	}
	state.last_x = t.x;
	state.last_y = t.y;
	state.last_lift = t.z;
	std::cout << "Friend Mode: guest requested move to " << t.x << "," << t.y << "," << t.z << std::endl;
	++state.move_step_counter;
	state.predicted_steps.push_back({state.move_step_counter, t.x, t.y, t.z});
	if (state.predicted_steps.size() > predicted_step_limit) {
		state.predicted_steps.pop_front();
	}
	friend_session().send_position_record(t.x, t.y, t.z, companion->get_framenum(), state.move_step_counter);
}

void end_of_link(Game_window& gwin, uint32_t now) {
	Friend_guest_state& state = friend_guest_state();
	Link_end how = Link_end::none;
	if (friend_session().take_host_gone(how)) {
		gwin.set_usecode_hold(false);
		gwin.set_session_hold(false);
		gwin.control_avatar_again();
		state.assigned_companion = -1;
		const int text = how == Link_end::removed        ? message_removed
		                 : how == Link_end::host_stopped ? message_host_stopped
		                                                 : message_link_lost;
		show_friend_notice(format_message(message_id(text), {}));
		state.quit_deadline = now + quit_delay_ms;
		// 0 is "none": a clock there must still end the program.
		if (state.quit_deadline == 0) {
			state.quit_deadline = 1;
		}
	}
	if (state.quit_deadline != 0 && reached(now, state.quit_deadline)) {
		quit_state = 1;
	}
}

// A world replaces the game state, which a reduced pass (a script or a
// modal dialog under way) must not see change under it: it waits for the
// next full pass, and so do the blobs behind it, which speak of that world.
// The companion classes are offered each blob first; a kind a guest does
// not take is dropped.
void take_blobs(bool full) {
	Friend_guest_state& state = friend_guest_state();
	Coop_flags& flags = coop_flags();
	if (flags.world_transfer_pending) {
		if (!full) {
			return;
		}
		flags.world_transfer_pending = false;
		const std::vector<uint8_t> world = std::move(state.pending_world);
		state.pending_world.clear();
		load_host_world(world);
	}
	Friend_session& session = friend_session();
	Friend_blob blob;
	while (session.take_blob(blob)) {
		if (apply_class_blob(blob.kind, blob.payload) || !blob_taken_by(blob.kind, false)) {
			continue;
		}
		if (blob.kind != blob_kind::world) {
			apply_blob(blob);
		} else if (full) {
			load_host_world(blob.payload);
		} else {
			state.pending_world = std::move(blob.payload);
			flags.world_transfer_pending = true;
			return;
		}
	}
}
} // namespace

// So far the pass applies the host's paused flag, the blobs (each kind a
// guest takes to its receiver; a world in a reduced pass held back with
// every later one), shape changes, the end of the link, the companion's
// assignment, its predicted steps and the host's answers, and the NPC
// places; the party list, the view, the picker and the Avatar's place come
// with the play code that does them.
void run_guest_duties(bool full) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Friend_session& session = friend_session();
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	expire_emote_frames();
	int joined = 0;
	if (session.take_joined_player(joined)) {
		show_friend_notice(format_message_arg(message_id(message_joined), session.host_name()));
	}
	bool paused = false;
	if (session.take_host_paused(paused)) {
		gwin->set_session_hold(paused);
		gwin->set_all_dirty();
	}
	take_blobs(full);
	apply_shape_changes(*gwin);
	end_of_link(*gwin, now);
	take_assignment(*gwin);
	take_companion_positions(*gwin);
	apply_npc_positions(*gwin);
	request_own_moves(*gwin);
}
