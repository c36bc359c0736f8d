#ifndef LNTF_FRIEND_NOTICES_H
#define LNTF_FRIEND_NOTICES_H

#include "friend/coop_interface.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The short lines at the top of the view (and in the chat log) that tell the
// local player what Friend Mode and the companions do, with their copies on
// standard output; and the numbered notices that each machine formats from
// its own message table.

// A notice by number: a message id in the +1024 form (0: no text) and its
// arguments, of which four travel. An argument of the byte 2 and four hex
// digits stands for the text of that id (4096..8191) on the machine that
// shows it.
struct Notice_message {
	int32_t id = 0;
	std::vector<std::string> args;
};

// Drops every entry of the key (none for an empty key), the others kept in
// order; true when any went.
bool remove_notices_with_key(std::deque<Notice_entry>& entries, const std::string& key);

// A line of the companions' code; nothing for an empty text.
void show_notice(const std::string& text);
// A Friend Mode line: printed as "Friend Mode: " and the text, queued with
// the key (also when empty), and kept in friend_notices(), oldest first.
void show_friend_notice(const std::string& text, const std::string& key = "");
std::vector<std::string>& friend_notices();
// Combat mode switched (on true): with a game controller in use, the "mode"
// line says so; the call is noted in player_order_calls() either way.
void notice_combat_mode(bool in_combat);

// The chat log: an entry of the key replaces the older ones, and the newest
// six stay.
constexpr size_t chat_log_limit = 6;
void add_chat_log_line(const std::string& text, bool highlight, const std::string& key);

// Formats the notice here and shows it: printed, then into the chat log
// while the chat panel shows, else onto the notices. The companion-switch
// notices of one player replace each other wherever they went.
void show_notice_message(const Notice_message& message);
// The payload of a notice blob: a format byte, the id's low 16 bits
// big-endian, then up to four arguments each ended by a zero byte, at most
// 123 bytes (a long argument is cut, and those after it are left empty).
std::vector<uint8_t> notice_payload(const Notice_message& message);
// Shows the notice here and sends it to every peer but except_peer (-1
// none) while connected.
void broadcast_notice(const Notice_message& message, int except_peer);
// A received notice blob, shown as far as it reads.
void receive_notice(const std::vector<uint8_t>& payload);

#endif
