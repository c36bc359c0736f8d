// What the session's senders put on the wire, byte for byte, read at the far
// end of real loopback links: every typed record, texts cut to their kind's
// limit, blobs in shared 16 KiB pieces up to 16 MiB, who a flush reaches,
// and a link that stops reading (partial writes, position records held and
// sent newest-only after the backlog, a guest too far behind closed).
#include "friend/friend_session.h"
#include "friend/tcp_transport.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
using test_support::Captured_stderr;
using test_support::Captured_stdout;
using test_support::Friend_wire_link;
using test_support::Wire_record;

// Two uppercase digits per byte, most significant first, so a record's big-endian words read
// straight out of the string. The three-byte buffer holds those two digits and the terminating
// zero that snprintf writes.
std::string hex(const uint8_t* data, size_t size) {
	std::string out;
	char byte[3];
	for (size_t i = 0; i < size; ++i) {
		std::snprintf(byte, sizeof byte, "%02X", data[i]);
		out += byte;
	}
	return out;
}

// The records as one hex line each.
std::vector<std::string> hex_lines(const std::vector<Wire_record>& records) {
	// The lines keep arrival order, so comparing the whole vector with an expected one also
	// catches a missing, extra or swapped record, not just a wrong byte.
	std::vector<std::string> lines;
	for (const Wire_record& r : records) {
		lines.push_back(hex(r.bytes.data(), r.bytes.size()));
	}
	return lines;
}

// A record in hex as laid out: magic and version, then type, flag and the
// three words as written in the case.
std::string rec(const char* type, const char* flag, const char* w1, const char* w2 = "00000000",
                const char* w3 = "00000000") {
	// The six fixed bytes are 55 37 46 4D and then 00 2D, which is version 45. Type and flag take
	// one byte each and the words four each, 20 bytes or 40 digits in all. The explicit
	// std::string makes the chain of + concatenate instead of adding pointers.
	return std::string("5537464D002D") + type + flag + w1 + w2 + w3;
}

constexpr const char* sn = "01020304"; // the session number below, big-endian

// GoogleTest builds a new fixture object for each test, so the session and its queues are not
// carried from one test into the next.
class FriendSending : public ::testing::Test {
protected:
	void SetUp() override {
		session.reset();
		// Set after the reset and to four different bytes, so that a swapped byte order would show
		// in the hex. A later reset keeps the number, which lets a test reset the session between
		// its cases and still expect these bytes.
		session.session_number = 0x01020304;
	}
	Friend_session session;
};
} // namespace

TEST_F(FriendSending, EveryTypedSenderBuildsItsRecordsByteForByte) {
	// One sender call and everything it should put on the wire, in order. The role is 1 for the
	// host and 2 for a guest; it also decides which player number the far end of the link stands
	// for.
	struct Case {
		const char* what;
		int role;
		std::function<void(Friend_session&)> send;
		std::vector<std::string> records;
	};
	// A tile packs as lift << 24 | y << 12 | x: for 1000, 2000, 5 that is 05, 7D0, 3E8, or
	// 057D03E8. A shape change packs new over old: 501 and 500 give 01F501F4, frames 4 and 3 give
	// 0403. A text header carries the text's kind in its flag byte and the length in word 1. Text
	// pieces overwrite the default words from the front, so "yes" leaves the 04 of the session
	// number behind it, while "Hail." covers all four bytes. A bark sets the top bit of word 2 for
	// a monster.
	const Case cases[] = {
	    {"companion pick of none", 2, [](Friend_session& s) { s.send_companion_pick(-1); },
	     {"5537464D002D0700FFFFFFFF0000000000000000"}},
	    {"world request", 2, [](Friend_session& s) { s.send_world_request(); },
	     {"5537464D002D2400010203040000000000000000"}},
	    {"move request", 2, [](Friend_session& s) { s.send_position_record(1000, 2000, 5, 9, 3); },
	     {rec("0A", "00", "057D03E8", "00000009", "00000003")}},
	    {"a lift of 37 travels as 5", 2, [](Friend_session& s) { s.send_position_record(1000, 2000, 37, 9, 3); },
	     {rec("0A", "00", "057D03E8", "00000009", "00000003")}},
	    {"activate request", 2, [](Friend_session& s) { s.send_activate_request(1, 2, 3, 500, 7); },
	     {rec("26", "00", "03002001", "000001F4", "00000007")}},
	    {"companion offers", 1, [](Friend_session& s) { s.send_companion_offers({5, 300}, 1); },
	     {rec("04", "00", sn), rec("05", "00", "00000005"), rec("05", "00", "0000012C"), rec("06", "00", sn)}},
	    {"companion assignment", 1, [](Friend_session& s) { s.send_companion_assignment(17, 1); },
	     {rec("08", "00", "00000011")}},
	    {"companion no longer free", 1, [](Friend_session& s) { s.send_companion_unavailable(17, 1); },
	     {rec("09", "00", "00000011")}},
	    {"companion position", 1, [](Friend_session& s) { s.send_companion_position(4095, 0, 31, 6, 1, 70000); },
	     {rec("0B", "00", "1F000FFF", "00000006", "00011170")}},
	    {"host Avatar position", 1, [](Friend_session& s) { s.send_host_avatar_position(1000, 2000, 5, 12); },
	     {rec("0C", "00", "057D03E8", "0000000C")}},
	    {"NPC position", 1, [](Friend_session& s) { s.send_npc_position(300, 1, 2, 3, 0x00050007); },
	     {rec("0D", "00", "0000012C", "03002001", "00050007")}},
	    {"object position", 1, [](Friend_session& s) { s.send_object_position(9, 1, 2, 3, 4); },
	     {rec("0E", "00", "00000009", "03002001", "00000004")}},
	    {"conversation begins", 1, [](Friend_session& s) { s.send_conversation_begin(); }, {rec("11", "00", sn)}},
	    {"conversation ends", 1, [](Friend_session& s) { s.send_conversation_end(); }, {rec("12", "00", sn)}},
	    {"face shown in the next free slot", 1, [](Friend_session& s) { s.send_face_shown(300, 2, -1); },
	     {rec("13", "00", "0000012C", "00000002", "FFFFFFFF")}},
	    {"face frame", 1, [](Friend_session& s) { s.send_face_change(4, 1); },
	     {rec("14", "00", "00000004", "00000001")}},
	    {"face removed", 1, [](Friend_session& s) { s.send_face_removal(300); }, {rec("15", "00", "0000012C")}},
	    {"answers cleared", 1, [](Friend_session& s) { s.send_conversation_cleared(); }, {rec("1B", "00", sn)}},
	    {"number prompt", 1, [](Friend_session& s) { s.send_number_prompt(-5, 100, 50); },
	     {rec("1C", "00", "FFFFFFFB", "00000064", "00000032")}},
	    {"party list", 1, [](Friend_session& s) { s.send_int_list({1, 2}, -1); },
	     {rec("20", "00", sn), rec("21", "00", "00000001"), rec("21", "00", "00000002"), rec("22", "00", sn)}},
	    {"empty party list", 1, [](Friend_session& s) { s.send_int_list({}, 1); },
	     {rec("20", "00", sn), rec("22", "00", sn)}},
	    {"shape 500 frame 3 became 501 frame 4", 1,
	     [](Friend_session& s) { s.send_shape_change(1, 2, 3, 500, 501, 3, 4); },
	     {rec("25", "00", "03002001", "01F501F4", "00000403")}},
	    {"host paused", 1, [](Friend_session& s) { s.send_host_paused(true, -1); }, {rec("27", "00", "00000001")}},
	    {"host resumed", 1, [](Friend_session& s) { s.send_host_paused(false, 1); }, {rec("27", "00", "00000000")}},
	    {"conversation text", 1, [](Friend_session& s) { s.send_conversation_text("Hail."); },
	     {rec("28", "04", "00000005"), rec("29", "00", "4861696C", "2E000000")}},
	    {"answer list", 1, [](Friend_session& s) { s.send_answer_list({"yes", "no"}); },
	     {rec("18", "00", "00000002"), rec("28", "05", "00000003"), rec("29", "00", "79657304"),
	      rec("28", "05", "00000002", "00000001"), rec("29", "00", "6E6F0304"), rec("1A", "00", sn)}},
	    {"bark of monster 12", 1, [](Friend_session& s) { s.send_bark_text(12, true, "Grr", -1); },
	     {rec("28", "01", "00000003", "8000000C"), rec("29", "00", "47727204")}},
	    {"bark of NPC 12", 1, [](Friend_session& s) { s.send_bark_text(12, false, "", -1); },
	     {rec("28", "01", "00000000", "0000000C")}},
	    {"chat line", 1, [](Friend_session& s) { s.send_chat_line(-1, 0, "hi", -1, -1); },
	     {rec("28", "02", "00000002", "FFFFFFFF"), rec("29", "00", "68690304")}},
	    {"whisper from a guest names the addressee", 2,
	     [](Friend_session& s) { s.send_whisper(3, 40, 2, "psst", -1); },
	     {rec("28", "06", "00000004", "00000003", "00000002"), rec("29", "00", "70737374")}},
	    {"whisper from the host names the companion", 1,
	     [](Friend_session& s) { s.send_whisper(3, 40, 0, "psst", 1); },
	     {rec("28", "06", "00000004", "00000028"), rec("29", "00", "70737374")}},
	    {"answer choice", 2, [](Friend_session& s) { s.send_answer_choice(3, "bye"); },
	     {rec("28", "07", "00000003", "00000000", "00000003"), rec("29", "00", "62796504")}},
	    {"a one-byte blob", 2, [](Friend_session& s) { s.send_blob_byte(12, 1); },
	     {rec("23", "00", "00000001", "0000000C")}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The reset drops the peer of the case before, and it also puts the role back to 0, so the
		// role has to be set after it and before the link is made.
		session.reset();
		session.set_role(c.role);
		// A host's link gets player 1, which is the addressee named in the host cases that pick
		// one. A guest's link gets 0, the host's own number.
		Friend_wire_link link(session, c.role == 1 ? 1 : 0);
		c.send(session);
		// Checked before the far end is read: the records must already have moved from the pending
		// list to the peer's queue when the sender returns, without a separate flush by the
		// caller.
		EXPECT_TRUE(session.pending_records.empty()) << "every sender flushes";
		EXPECT_EQ(hex_lines(link.take()), c.records);
	}
}

TEST_F(FriendSending, PackedTilesAndTheRecordReader) {
	EXPECT_EQ(pack_tile_position(1000, 2000, 5), 0x057D03E8u);
	// 37 is 32 + 5, so masking with 31 leaves 5 and the word equals the one for lift 5. Without
	// the mask the extra bit would land above the lift field.
	EXPECT_EQ(pack_tile_position(1000, 2000, 37), 0x057D03E8u) << "only the lift's low 5 bits travel";
	int x = 0, y = 0, lift = 0;
	unpack_tile_position(0x057D03E8u, x, y, lift);
	EXPECT_EQ(x, 1000);
	EXPECT_EQ(y, 2000);
	EXPECT_EQ(lift, 5);
	// Type 35 is the 0x23 seen in the hex cases. The blob header's length is its first word, so
	// the generic reader and read_blob_header must give the same number.
	const Friend_packet p = Friend_packet::make(friend_record::blob_header, 0x01020304);
	EXPECT_TRUE(p.good_magic());
	EXPECT_EQ(p.version(), 45);
	EXPECT_EQ(p.type(), 35);
	EXPECT_EQ(p.word1(), 0x01020304u);
	EXPECT_EQ(read_blob_header(p).length, 0x01020304u);
	struct Limit {
		uint8_t kind;
		uint32_t limit;
	};
	// The kinds are the flag values of a text header. The last two rows, 0 and 99, are kinds with
	// no limit of their own and fall back to 1024.
	const Limit limits[] = {{1, 1024}, {2, 80}, {3, 20}, {4, 4096}, {5, 1024}, {6, 80}, {7, 80}, {0, 1024}, {99, 1024}};
	for (const Limit& l : limits) {
		// The braces turn the uint8_t into an int, since a stream would print it as a character.
		EXPECT_EQ(friend_text_limit(l.kind), l.limit) << int{l.kind};
	}
}

TEST_F(FriendSending, TextsAreCutToTheirLimitInTwelveBytePieces) {
	struct Case {
		size_t length;
		uint32_t sent;   // word 1 of the header
		size_t pieces;
		size_t last;     // text bytes in the last piece
	};
	// A piece carries 12 bytes. Length 30 gives 12 + 12 + 6, so three pieces. Length 100 is first
	// cut to 80, then gives six full pieces (72 bytes) and a last one of 8. Length 0 sends a
	// header alone, and 12 fills one piece exactly without an empty one after it.
	const Case cases[] = {
	    {0, 0, 0, 0}, {12, 12, 1, 12}, {13, 13, 2, 1}, {30, 30, 3, 6}, {80, 80, 7, 8}, {100, 80, 7, 8},
	};
	session.set_role(1);
	Friend_wire_link link(session, 1);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.length);
		std::string text;
		for (size_t i = 0; i < c.length; ++i) {
			// The alphabet repeats every 26 bytes and pieces start every 12, so the seven pieces
			// of the longest text all start with a different letter, and a swapped or repeated
			// piece changes the text.
			text.push_back(static_cast<char>('a' + i % 26));
		}
		session.send_chat_line(5, 0, text, -1, -1);
		const auto records = link.take();
		// The link returns text pieces as records of their own and also joins them into the
		// header's text, so both the count and the joined text can be checked.
		ASSERT_EQ(records.size(), 1 + c.pieces);
		EXPECT_EQ(records[0].type, friend_record::text_header);
		EXPECT_EQ(records[0].flag, 2);
		EXPECT_EQ(static_cast<uint32_t>(records[0].word1), c.sent);
		EXPECT_EQ(records[0].word2, 5);
		EXPECT_EQ(records[0].text, text.substr(0, c.sent));
		// With no pieces the last record would be the header itself, whose words are not text.
		if (c.pieces > 0) {
			const Wire_record& last = records.back();
			EXPECT_EQ(last.type, friend_record::text_piece);
			// After its text the last piece keeps the record's defaults.
			uint8_t expected[12] = {0x01, 0x02, 0x03, 0x04};
			for (size_t i = 0; i < c.last; ++i) {
				// The last piece starts at sent - last: for length 100 that is 80 - 8, so it holds
				// bytes 72 to 79 of the original text.
				expected[i] = static_cast<uint8_t>(text[c.sent - c.last + i]);
			}
			// The text starts at byte 8, after magic, version, type and flag, and takes the place
			// of the three words.
			EXPECT_EQ(hex(&last.bytes[8], 12), hex(expected, 12));
		}
	}
	// A name of 25 bytes travels cut to 20; a bark keeps up to 1024.
	session.send_text(3, std::string(25, 'n'), 20, 0, 0);
	session.send_bark_text(1, false, std::string(1500, 'b'), -1);
	const auto texts = link.take_type(friend_record::text_header);
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_EQ(texts[0].text, std::string(20, 'n'));
	EXPECT_EQ(texts[1].text.size(), 1024u);
}

TEST_F(FriendSending, BlobsGoInSharedPiecesOfSixteenKibibytesUpToSixteenMebibytes) {
	struct Case {
		size_t size;
		std::vector<size_t> pieces;
	};
	// 1024 pieces of 16384 bytes are 16777216, exactly the blob limit, so the largest allowed blob
	// ends on a full piece.
	std::vector<size_t> full(1024, 16384);
	const Case cases[] = {{0, {}}, {40000, {16384, 16384, 7232}}, {friend_blob_limit, full}};
	session.set_role(1);
	Friend_wire_link one(session, 1);
	Friend_wire_link two(session, 2);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		std::vector<uint8_t> payload(c.size);
		for (size_t i = 0; i < c.size; ++i) {
			// The i / 251 term matters: 16384 * 7 is a multiple of 256, so without it every piece
			// would hold the same bytes and a swapped piece would go unnoticed.
			payload[i] = static_cast<uint8_t>(i * 7 + i / 251);
		}
		// Sending only queues here; the bytes are still in both send queues while they are
		// inspected below, and leave when the links are read.
		ASSERT_TRUE(session.send_blob(41, payload));
		// A plain record right behind the blob shows that the reader finds the next record
		// boundary after exactly the announced number of payload bytes.
		session.send_world_request();
		for (Friend_wire_link* link : {&one, &two}) {
			const auto& queue = link->peer()->send_queue;
			// Header, pieces and the request: 2 entries for the empty blob, 5 for 40000 bytes and
			// 1026 for the full one.
			ASSERT_EQ(queue.size(), c.pieces.size() + 2);
			EXPECT_EQ(queue.front().record_type(), friend_record::blob_header);
			for (size_t i = 0; i < c.pieces.size(); ++i) {
				EXPECT_TRUE(queue[i + 1].payload);
				ASSERT_EQ(queue[i + 1].size(), c.pieces[i]) << "piece " << i;
			}
			EXPECT_EQ(queue.back().record_type(), friend_record::world_request) << "records resume after it";
		}
		// One copy of each piece, in both queues.
		for (size_t i = 1; i <= c.pieces.size(); ++i) {
			// Compares addresses, not contents, and has to run before the links are read, because
			// reading drains the queues. Separate copies would multiply a 16 MiB blob by the
			// number of guests.
			EXPECT_EQ(one.peer()->send_queue[i].data(), two.peer()->send_queue[i].data());
		}
		for (Friend_wire_link* link : {&one, &two}) {
			// Unlike text pieces, blob pieces do not come back as records: the link joins them
			// into the header's payload, so two records are left.
			const auto records = link->take();
			ASSERT_EQ(records.size(), 2u);
			EXPECT_EQ(static_cast<uint32_t>(records[0].word1), c.size);
			EXPECT_EQ(records[0].word2, 41);
			EXPECT_TRUE(records[0].payload == payload);
			EXPECT_EQ(records[1].type, friend_record::world_request);
		}
	}

	// One byte over is refused as a whole. No header may stay queued or pending, since the far end
	// would then take the records after it for payload.
	std::vector<uint8_t> over(friend_blob_limit + 1);
	Captured_stderr err;
	EXPECT_FALSE(session.send_blob(41, over));
	EXPECT_EQ(err.text(), "Friend Mode: blob too large (16777217 bytes)\n");
	EXPECT_TRUE(one.peer()->send_queue.empty());
	EXPECT_TRUE(session.pending_records.empty());
}

TEST_F(FriendSending, AFlushReachesTheChosenAcceptedPeersOnly) {
	struct Case {
		const char* what;
		std::function<void(Friend_session&)> send;
		std::vector<bool> reached; // players 1, 2, 3 and the one in admission
	};
	// The last two arguments of a chat line are the player to reach and the player to leave out,
	// with -1 for no choice. Leaving out wins over being chosen, so "to 2 except 2" reaches
	// nobody.
	const Case cases[] = {
	    {"all but 2", [](Friend_session& s) { s.send_chat_line(-1, 0, "hi", -1, 2); }, {true, false, true, false}},
	    {"to 3", [](Friend_session& s) { s.send_companion_assignment(4, 3); }, {false, false, true, false}},
	    {"to 2 except 2", [](Friend_session& s) { s.send_chat_line(-1, 0, "hi", 2, 2); }, {false, false, false, false}},
	    {"all", [](Friend_session& s) { s.send_conversation_begin(); }, {true, true, true, false}},
	    {"a bark but the speaker's", [](Friend_session& s) { s.send_bark_text(1, false, "x", 1); },
	     {false, true, true, false}},
	};
	session.set_role(1);
	Friend_wire_link one(session, 1);
	Friend_wire_link two(session, 2);
	Friend_wire_link three(session, 3);
	// Made with accepted set to false, so it stands for a peer still in admission; its column is
	// false in every case.
	Friend_wire_link joining(session, -2, false);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		c.send(session);
		// Records that found no addressee must not wait in the pending list, or the next flush
		// would deliver them to the players it chose.
		EXPECT_TRUE(session.pending_records.empty()) << "dropped when nobody is chosen";
		Friend_wire_link* links[] = {&one, &two, &three, &joining};
		for (size_t i = 0; i < 4; ++i) {
			// Every link is read in every case, including those expected to be empty, so nothing
			// left over can be counted in the next case.
			EXPECT_EQ(!links[i]->take().empty(), c.reached[i]) << "peer " << i;
		}
	}
	// A guest's only peer is its host, whoever the records name.
	Friend_session guest;
	guest.set_role(2);
	// This link is not accepted, yet it gets the records: begin, one offer and end make three,
	// although they name player 5.
	Friend_wire_link host(guest, 0, false);
	guest.send_companion_offers({7}, 5);
	EXPECT_EQ(host.take().size(), 3u);
}

namespace {
// Sends blobs to the peer until its link takes no more (the far end is not
// reading); what is left waits in its queue.
void fill_until_blocked(Friend_session& session, Friend_peer& peer, std::vector<uint8_t>& sent) {
	std::vector<uint8_t> chunk(1 << 20);
	// Stops when a write leaves the link blocked. The cap of 64 rounds, 64 MiB, ends the loop if
	// the far end keeps taking data, and the caller then fails on its check of blocked.
	for (int round = 0; round < 64 && !peer.blocked; ++round) {
		for (size_t i = 0; i < chunk.size(); ++i) {
			// 31 is odd, so each of the 64 rounds starts on a different byte value and a lost or
			// reordered chunk shows in the comparison.
			chunk[i] = static_cast<uint8_t>(round * 31 + i);
		}
		session.send_blob(2, chunk, peer.player, -1);
		// Counts the whole chunk even if the link took part of it, because the rest stays queued
		// and must still arrive.
		sent.insert(sent.end(), chunk.begin(), chunk.end());
		// send_blob leaves the data in the queue; this call pushes it to the socket and finds out
		// when no more fits.
		session.write_peer(peer);
	}
}
} // namespace

TEST_F(FriendSending, ACongestedLinkHoldsPositionsAndSendsTheNewestAfterTheBacklog) {
	session.set_role(1);
	Friend_wire_link link(session, 1);
	Friend_peer& peer = *link.peer();
	std::vector<uint8_t> sent;
	fill_until_blocked(session, peer, sent);
	ASSERT_TRUE(peer.blocked) << "the far end took everything";
	ASSERT_FALSE(peer.send_queue.empty());

	// Held positions are kept per subject, so the three updates for NPC 17 share one place and the
	// last, at 3, 3, replaces the others.
	session.send_npc_position(17, 1, 1, 0, 1);
	session.send_npc_position(20, 5, 5, 0, 1);
	session.send_npc_position(17, 2, 2, 0, 2);
	session.send_host_avatar_position(9, 9, 0, 0);
	session.send_npc_position(17, 3, 3, 0, 3);
	// A payload piece whose seventh byte is 13 is no position record.
	std::vector<uint8_t> odd(20, 0);
	// Twenty bytes is the size of a record and byte 6 is where a record has its type; 13 is the
	// type of an NPC position. Only the payload mark of the queue entry tells the two apart.
	odd[6] = 13;
	session.send_blob(3, odd, 1, -1);
	session.send_conversation_begin();
	EXPECT_EQ(peer.held_records.size(), 3u) << "NPC 17, NPC 20 and the Avatar";

	const auto records = link.take();
	ASSERT_GE(records.size(), 5u);
	// Everything queued before the held records comes first, intact.
	std::vector<uint8_t> arrived;
	size_t i = 0;
	// The filler blobs carry 2 in word 2 and the odd one carries 3, so the loop stops at the first
	// record sent after the link was blocked.
	for (; i < records.size() && records[i].type == friend_record::blob_header && records[i].word2 == 2; ++i) {
		arrived.insert(arrived.end(), records[i].payload.begin(), records[i].payload.end());
	}
	EXPECT_TRUE(arrived == sent) << "partial writes left the stream whole";
	// The blob and the conversation record come first although positions were sent before them.
	// The held ones follow by type, 12 before 13, and then by NPC number, not in the order they
	// were sent.
	ASSERT_EQ(records.size() - i, 5u);
	EXPECT_EQ(records[i].type, friend_record::blob_header);
	EXPECT_EQ(records[i].payload, odd);
	EXPECT_EQ(records[i + 1].type, friend_record::conversation_begin);
	EXPECT_EQ(records[i + 2].type, friend_record::host_avatar_position);
	EXPECT_EQ(records[i + 3].fields(), (std::vector<int>{17, 3, 3, 0, 3})) << "only the newest for NPC 17";
	EXPECT_EQ(records[i + 4].fields(), (std::vector<int>{20, 5, 5, 0, 1}));
	EXPECT_FALSE(peer.blocked);
	EXPECT_TRUE(peer.held_records.empty());
}

TEST_F(FriendSending, AGuestThatStopsReadingIsClosedPastFortyEightMebibytes) {
	session.set_role(1);
	Friend_wire_link slow(session, 1);
	Friend_wire_link quick(session, 2);
	const std::vector<uint8_t> world(friend_blob_limit, 0x33);
	Captured_stderr err;
	for (int i = 0; i < 2; ++i) {
		session.send_blob(1, world);
		// Reading the quick link empties its queue each round. The slow link is not read, so its
		// queue grows by one blob and one header per round.
		quick.take();
	}
	EXPECT_NE(slow.peer()->connection, nullptr) << "32 MiB may wait";
	EXPECT_EQ(err.text(), "");
	session.send_blob(1, world);
	// The sender itself closes the peer, with no write or poll in between. The sum is 3 * 16777216
	// bytes of payload plus 3 headers of 20, or 50331708, which passes 48 MiB by just 60 bytes.
	EXPECT_EQ(slow.peer()->connection, nullptr) << "three whole worlds are a little over 48 MiB";
	EXPECT_TRUE(slow.peer()->send_queue.empty());
	EXPECT_NE(quick.peer()->connection, nullptr) << "a guest that reads stays";
	EXPECT_EQ(err.text(), "Friend Mode: closed a peer that stopped reading (50331708 bytes waiting)\n");
}

TEST_F(FriendSending, AWriterToAClosedPeerClosesItsLinkOnly) {
	session.set_role(1);
	auto gone = std::make_unique<Friend_wire_link>(session, 1);
	Friend_wire_link stays(session, 2);
	Friend_peer* peer = gone->peer();
	gone->far_end().close();
	Captured_stdout out;
	// The first writes after the far end closes can still succeed, because TCP reports the loss
	// only once the other side has answered. So the test keeps writing, a millisecond apart, until
	// the connection is dropped or 200 tries are used up.
	for (int i = 0; i < 200 && peer->connection; ++i) {
		session.send_conversation_begin();
		session.write_peer(*peer);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(peer->connection, nullptr);
	EXPECT_TRUE(peer->send_queue.empty());
	EXPECT_EQ(out.text(), "Friend Mode: peer disconnected\n");
	EXPECT_EQ(session.accepted_players(), std::vector<int>{2});
	// The same records went to player 2 as well, so its link must have something to read after the
	// other one was closed.
	EXPECT_FALSE(stays.take().empty());
}

TEST_F(FriendSending, ChallengeAnswersAndPrintableTexts) {
	// SHA-1 of the FIPS 180-1 two-block message begins 84 98 3E 44 1C 3B
	// D2 6E; here its first 8 bytes are the challenge, the next 4 the
	// session number and the rest the password.
	session.session_number = 0x63646566; // "cdef"
	// 44 characters, which with the 8 bytes of challenge and 4 of session number make the 56-byte
	// message.
	session.password = "defgefghfghighijhijkijkljklmklmnlmnomnopnopq";
	const std::array<uint8_t, 8> challenge = {'a', 'b', 'c', 'd', 'b', 'c', 'd', 'e'};
	// The answer is the first 8 bytes of the digest, 16 hex digits.
	const auto answer = session.challenge_answer(challenge);
	EXPECT_EQ(hex(answer.data(), answer.size()), "84983E441C3BD26E");
	// Changing the last character shows that the hash covers the password to its end.
	session.password.back() = 'r';
	const auto other = session.challenge_answer(challenge);
	EXPECT_NE(hex(other.data(), other.size()), "84983E441C3BD26E");

	struct Case {
		std::string in;
		std::string out;
	};
	// Bytes 0x20 to 0x7E stay and the others are dropped, not replaced: 0x1F and 0x7F go, space
	// and ~ stay. Both bytes of a UTF-8 é go. The explicit length 3 is needed because the literal
	// would otherwise end at its zero byte.
	const Case cases[] = {{"Ann", "Ann"}, {"a\tb\nc", "abc"}, {std::string("x\0y", 3), "xy"},
	                      {"\x7f\x1f~ ", "~ "}, {"\xc3\xa9t\xc3\xa9", "t"}, {"", ""}};
	for (const Case& c : cases) {
		EXPECT_EQ(keep_printable(c.in), c.out);
	}
}
