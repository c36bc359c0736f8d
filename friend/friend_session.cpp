#include "friend/friend_session.h"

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
