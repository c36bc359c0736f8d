/*
 * Turns what happens in Friend Mode into short lines for the view and the chat log. A numbered
 * notice leaves as bytes built by notice_payload and comes back through receive_notice; sender and
 * receiver both end in show_notice_message, so each formats the text from its own table. Entries
 * may carry a key, and a new keyed line in the chat log takes the place of the older one.
 */
#include "friend/notices.h"

#include "app/text_helpers.h"
#include "files/ticks.h"
#include "friend/blob_kinds.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {
// These two go to message_text as they are, without the shift of 1024 that resolve_argument
// applies.
constexpr int combat_on_text = 6168;
constexpr int combat_off_text = 6169;
// Compared with Notice_message::id directly, so they are in that field's +1024 form.
constexpr int32_t switch_took_id = 6919;
constexpr int32_t switch_gave_id = 6920;
constexpr uint8_t notice_format = 1;
// Argument bytes stop here; each argument's zero byte still follows.
constexpr size_t notice_argument_room = 119;
constexpr size_t notice_arguments_sent = 4;
constexpr unsigned first_text_id = 4096;
constexpr unsigned last_text_id = 8191;

uint32_t now_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

void print_friend_line(const std::string& text) {
	std::cout << "Friend Mode: " << text << std::endl;
}

// The byte 2 and four hex digits naming a text id in the table's range
// becomes that text; every other argument is kept.
std::string resolve_argument(const std::string& arg) {
	// For example, the byte 2 followed by "1028" reads as 4136 and yields table text 3112.
	if (arg.size() != 5 || arg[0] != '\x02') {
		return arg;
	}
	unsigned value = 0;
	char rest = 0;
	const std::string digits = arg.substr(1);
	// The trailing %c catches a character left over after the hex digits: "12G4" gives two
	// conversions instead of one, and the argument is kept as it came.
	if (std::sscanf(digits.c_str(), "%4x%c", &value, &rest) != 1 || value < first_text_id || value > last_text_id) {
		return arg;
	}
	return Message_table::message_text(static_cast<int>(value) - 1024);
}
} // namespace

bool remove_notices_with_key(std::deque<Notice_entry>& entries, const std::string& key) {
	// Entries without a key all have an empty tag, so matching an empty key would drop every one
	// of them.
	if (key.empty()) {
		return false;
	}
	return std::erase_if(entries, [&key](const Notice_entry& e) { return e.tag == key; }) != 0;
}

void show_notice(const std::string& text) {
	if (!text.empty()) {
		queue_notice(text, false, "");
	}
}

std::vector<std::string>& friend_notices() {
	static std::vector<std::string> notices;
	return notices;
}

void show_friend_notice(const std::string& text, const std::string& key) {
	print_friend_line(text);
	friend_notices().push_back(text);
	queue_notice(text, false, key);
}

void notice_combat_mode(bool in_combat) {
	player_order_calls().emplace_back(in_combat ? "notice_combat_mode on" : "notice_combat_mode off");
	if (controller_in_use()) {
		queue_notice(Message_table::message_text(in_combat ? combat_on_text : combat_off_text), false, "mode");
	}
}

void add_chat_log_line(const std::string& text, bool highlight, const std::string& key) {
	Chat_log& log = chat_log_queue();
	// Removing first and then appending moves a repeated key to the newest place with a fresh
	// time.
	remove_notices_with_key(log.entries, key);
	log.entries.push_back({text, now_ticks(), highlight, key});
	while (log.entries.size() > chat_log_limit) {
		log.entries.pop_front();
	}
	log.dirty = true;
}

void show_notice_message(const Notice_message& message) {
	std::vector<std::string> resolved;
	resolved.reserve(message.args.size());
	for (const std::string& arg : message.args) {
		resolved.push_back(resolve_argument(arg));
	}
	// An id of 0 gives an empty text, and the return below comes before anything is printed or
	// replaced.
	const std::string text = message.id != 0 ? format_message(static_cast<uint32_t>(message.id), resolved) : "";
	if (text.empty()) {
		return;
	}
	print_friend_line(text);
	std::string key;
	if ((message.id == switch_took_id || message.id == switch_gave_id) && !message.args.empty()) {
		// The key uses the argument as received, not its resolved text.
		key = "switch " + message.args.front();
	}
	Chat_log& log = chat_log_queue();
	Notice_queue& queue = notice_queue();
	// Both lists are cleared because the older line may have been shown while the panel was in its
	// other state. Two separate calls make sure the second runs even when the first finds
	// something.
	const bool from_log = remove_notices_with_key(log.entries, key);
	const bool from_queue = remove_notices_with_key(queue.entries, key);
	if (from_log || from_queue) {
		log.dirty = true;
		queue.dirty = true;
	}
	if (log.hidden) {
		queue_notice(text, false, key);
	} else {
		add_chat_log_line(text, false, key);
	}
}

std::vector<uint8_t> notice_payload(const Notice_message& message) {
	const auto id = static_cast<uint16_t>(message.id);
	// Id 6919 is 0x1b07, so its payload starts 1, 0x1b, 0x07.
	std::vector<uint8_t> payload{notice_format, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xff)};
	const size_t count = std::min(message.args.size(), notice_arguments_sent);
	for (size_t i = 0; i < count; ++i) {
		for (const char c : message.args[i]) {
			// The three leading bytes count towards the room, which leaves 116 for argument text.
			// A first argument of 200 bytes is cut to 116, and four zero bytes then bring the
			// payload to 123.
			if (payload.size() >= notice_argument_room) {
				break;
			}
			payload.push_back(static_cast<uint8_t>(c));
		}
		payload.push_back(0);
	}
	return payload;
}

void broadcast_notice(const Notice_message& message, int except_peer) {
	// Shown before the connection is checked, so the local player sees the notice without a
	// session too.
	show_notice_message(message);
	Friend_session& session = friend_session();
	if (session.connected()) {
		session.send_blob(blob_kind::notice, notice_payload(message), -1, except_peer);
	}
}

void receive_notice(const std::vector<uint8_t>& payload) {
	const Notice_text decoded = parse_printable_runs(payload);
	show_notice_message(Notice_message{decoded.text_number, decoded.arguments});
}
