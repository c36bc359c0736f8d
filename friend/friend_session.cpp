#include "friend/friend_session.h"

#include <algorithm>
#include <iostream>

std::string connect_dialog_player_name;
std::string connect_dialog_password;

// Without a network transport no peer is ever connected: nothing to close.
void Friend_session::reset() {
	friendbar_resend = false;
	link_up = false;
	host_player_name.clear();
	player_number = 0;
	offered_companions = false;
	outbox.clear();
	answer_texts.clear();
	peers.clear();
	peer_names.clear();
	player_limit = 0;
	offered_npcs.clear();
	offers_done = false;
	companion_unavailable = false;
	packets.clear();
	for (auto& queue : tile_queues) {
		queue.clear();
	}
	world_requests.clear();
	joined_players.clear();
	departed_players.clear();
	companion_picks.clear();
	host_paused_flags.clear();
	int_list.clear();
	int_list_new = false;
	companion_assignments.clear();
	shape_changes.clear();
	barks.clear();
	conversation_events.clear();
	link_end = Link_end::none;
	link_end_taken = false;
	blobs.clear();
}

uint32_t pack_tile_position(int x, int y, int lift) {
	return (static_cast<uint32_t>(x) & 0xfffu) | ((static_cast<uint32_t>(y) & 0xfffu) << 12) |
	       ((static_cast<uint32_t>(lift) & 0x1fu) << 24);
}

void unpack_tile_position(uint32_t word, int& x, int& y, int& lift) {
	x = static_cast<int>(word & 0xfffu);
	y = static_cast<int>((word >> 12) & 0xfffu);
	lift = static_cast<int>((word >> 24) & 0x1fu);
}

void Friend_session::add_peer(int player) {
	if (std::find(peers.begin(), peers.end(), player) == peers.end()) {
		peers.push_back(player);
	}
}

std::string Friend_session::player_name(int player) const {
	for (const auto& [number, name] : peer_names) {
		if (number == player) {
			return name;
		}
	}
	return {};
}

void Friend_session::set_peer_name(int player, const std::string& name) {
	for (auto& entry : peer_names) {
		if (entry.first == player) {
			entry.second = name;
			return;
		}
	}
	peer_names.emplace_back(player, name);
}

bool Friend_session::take_companion_unavailable() {
	const bool was = companion_unavailable;
	companion_unavailable = false;
	return was;
}

bool Friend_session::send_blob(int kind, const std::vector<uint8_t>& payload, int peer, int skip) {
	if (payload.size() > friend_blob_limit) {
		std::cerr << "Friend Mode: blob of kind " << kind << " with " << payload.size()
		          << " bytes is too large to send" << std::endl;
		return false;
	}
	Sent_packet packet;
	packet.type = blob_record;
	packet.kind = kind;
	packet.bytes = payload;
	packet.peer = peer;
	packet.skip = skip;
	packets.push_back(std::move(packet));
	return true;
}

void Friend_session::push_packet(int type, std::vector<int> values, int peer) {
	Sent_packet packet;
	packet.type = type;
	packet.values = std::move(values);
	packet.peer = peer;
	packets.push_back(std::move(packet));
}

void Friend_session::send_host_paused(bool paused, int peer) {
	push_packet(friend_record::host_paused, {paused ? 1 : 0}, peer);
}

void Friend_session::send_int_list(const std::vector<int>& list, int peer) {
	push_packet(friend_record::int_list, list, peer);
}

void Friend_session::send_companion_assignment(int npc, int player) {
	push_packet(friend_record::companion_assignment, {npc}, player);
}

void Friend_session::send_companion_unavailable(int npc, int player) {
	push_packet(friend_record::companion_unavailable, {npc}, player);
}

void Friend_session::send_companion_position(int x, int y, int lift, int frame, int player, int step) {
	push_packet(friend_record::companion_position, {x, y, lift, frame, step}, player);
}

void Friend_session::send_host_avatar_position(int x, int y, int lift, int frame) {
	push_packet(friend_record::host_avatar_position, {x, y, lift, frame}, -1);
}

void Friend_session::send_npc_position(int npc, int x, int y, int lift, int state) {
	push_packet(friend_record::npc_position, {npc, x, y, lift, state}, -1);
}

void Friend_session::send_companion_pick(int npc) {
	push_packet(friend_record::companion_pick, {npc}, 0);
}

void Friend_session::send_position_record(int x, int y, int lift, int frame, int step) {
	push_packet(friend_record::position, {x, y, lift, frame, step}, 0);
}

void Friend_session::send_object_position(int creature, int x, int y, int lift, int frame) {
	push_packet(friend_record::object_position, {creature, x, y, lift, frame}, -1);
}

void Friend_session::remove_player(int player) {
	push_packet(friend_record::removed, {1}, player);
	peers.erase(std::remove(peers.begin(), peers.end(), player), peers.end());
}

void Friend_session::queue_tile_record(Tile_queue queue, const Friend_tile_record& record, uint32_t packed) {
	const auto index = static_cast<size_t>(queue);
	if (index >= tile_queues.size()) {
		return;
	}
	Friend_tile_record entry = record;
	unpack_tile_position(packed, entry.x, entry.y, entry.lift);
	tile_queues[index].push_back(entry);
}

bool Friend_session::take_tile(Tile_queue queue, Friend_tile_record& out) {
	return take_front(tile_queues[static_cast<size_t>(queue)], out);
}

void Friend_session::queue_departed_player(int player, const std::string& name) {
	departed_players.emplace_back(player, name);
}

bool Friend_session::take_departed_player(int& player, std::string& name) {
	std::pair<int, std::string> entry;
	if (!take_front(departed_players, entry)) {
		return false;
	}
	player = entry.first;
	name = std::move(entry.second);
	return true;
}

bool Friend_session::take_companion_pick(int& player, int& npc) {
	std::pair<int, int> entry;
	if (!take_front(companion_picks, entry)) {
		return false;
	}
	player = entry.first;
	npc = entry.second;
	return true;
}

bool Friend_session::take_host_paused(bool& paused) {
	int flag = 0;
	if (!take_front(host_paused_flags, flag)) {
		return false;
	}
	paused = flag != 0;
	return true;
}

// Only the newest complete list matters: a party list replaces the one
// before it.
void Friend_session::queue_int_list(const std::vector<int>& list) {
	int_list = list;
	int_list_new = true;
}

bool Friend_session::take_int_list(std::vector<int>& list) {
	if (!int_list_new) {
		return false;
	}
	list = int_list;
	int_list_new = false;
	return true;
}

void Friend_session::queue_shape_change(const Friend_shape_change& change, uint32_t packed) {
	Friend_shape_change entry = change;
	unpack_tile_position(packed, entry.x, entry.y, entry.lift);
	shape_changes.push_back(entry);
}

void Friend_session::end_link(Link_end how) {
	if (link_end == Link_end::none && how != Link_end::none) {
		link_end = how;
		link_end_taken = false;
	}
	link_up = false;
}

bool Friend_session::take_host_gone(Link_end& how) {
	if (link_end == Link_end::none || link_end_taken) {
		return false;
	}
	link_end_taken = true;
	how = link_end;
	return true;
}

bool Friend_session::queue_blob(Friend_blob blob) {
	if (blob.payload.size() > friend_blob_limit) {
		std::cerr << "Friend Mode: dropped a blob of kind " << blob.kind << " with " << blob.payload.size()
		          << " bytes" << std::endl;
		return false;
	}
	blobs.push_back(std::move(blob));
	return true;
}

void Friend_session::send_blob_byte(int kind, uint8_t value) {
	outbox.push_back(Sent_record{kind, std::string(1, static_cast<char>(value))});
}

void Friend_session::send_answer_choice(int player, const std::string& answer) {
	outbox.push_back(Sent_record{answer_choice_kind, std::to_string(player) + ":" + answer});
}

void Friend_session::send_numbers(int kind, const std::vector<int>& numbers) {
	std::string payload;
	for (const int n : numbers) {
		if (!payload.empty()) {
			payload += ',';
		}
		payload += std::to_string(n);
	}
	outbox.push_back(Sent_record{kind, payload});
}

void Friend_session::queue_answer_text(int player, const std::string& text) {
	answer_texts.emplace_back(player, text);
}

bool Friend_session::take_answer_text(int& player, std::string& text) {
	if (answer_texts.empty()) {
		return false;
	}
	player = answer_texts.front().first;
	text = std::move(answer_texts.front().second);
	answer_texts.pop_front();
	return true;
}

void Friend_session::shutdown() {
	reset();
	role = 0;
}

bool Friend_session::join(const std::string& target, int port, uint32_t game_identity, const std::string& lobby) {
	reset();
	join_target = target;
	join_port = port;
	join_identity = game_identity;
	const std::string where = target + ":" + std::to_string(port);
	std::cout << "Friend Mode: joining " << where << " through " << lobby << std::endl;
	// No transport can reach the host yet.
	std::cout << "Friend Mode: could not connect to " << where << std::endl;
	return false;
}

Friend_session& friend_session() {
	static Friend_session session;
	return session;
}

bool is_friend_guest() {
	return friend_session().get_role() == 2;
}
