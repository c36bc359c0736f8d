// What a session takes from its peers' byte streams: real TCP on 127.0.0.1,
// the session's clock stepped by hand.
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/captured_output.h"
#include "support/hostile_peer.h"
#include "support/session_links.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace test_support;
// The four bytes all differ, so a number read in the wrong byte order would come out as 0x04030201
// and not match.
constexpr uint32_t receive_session = 0x01020304;

// A host on a free port and raw guests that talk to it byte by byte.
struct Raw_guests : Hosting_test {
	Raw_guests() : Hosting_test(receive_session) {}
	std::unique_ptr<Raw_link> link(const std::string& source = "127.0.0.1") {
		auto l = std::make_unique<Raw_link>(port, source);
		EXPECT_TRUE(l->open());
		return l;
	}
	// A raw guest the host accepted: answers its player number.
	int admit(Raw_link& l) {
		// Waits for an acceptance (2) or a refusal (3). Word 2 of the acceptance carries the
		// player number; any other outcome gives -1, so callers can test for a number above 0.
		l.queue(wire_record(1, receive_session));
		const Wire_record r = first_of(l, {2, 3}, {&host});
		return r.type == 2 ? r.word2 : -1;
	}
	// Queues the bytes, polls until the raw link has written them all, then runs a few more passes
	// so the host can read and handle what is still in the socket.
	void send(Raw_link& l, const std::vector<uint8_t>& bytes, int passes = 4) {
		l.queue(bytes);
		pump_until([&] { return l.unsent() == 0; }, {&host}, {&l});
		pump_passes(passes, {&host}, {&l});
	}
	bool cut_by_host(Raw_link& l) {
		return pump_until([&] { return l.ended_by_host(); }, {&host}, {&l});
	}
};

TEST_F(Raw_guests, a_record_in_pieces_is_handled_once_and_records_of_one_read_in_order) {
	auto g = link();
	const std::vector<uint8_t> hello = wire_record(1, receive_session);
	// A record is 20 bytes. The host has to keep these 7 and join them to the other 13, without
	// acting on the first part.
	send(*g, {hello.begin(), hello.begin() + 7});
	EXPECT_TRUE(host.accepted_players().empty());
	send(*g, {hello.begin() + 7, hello.end()});
	EXPECT_EQ(host.accepted_players(), std::vector<int>{1});

	// All three records are queued as one block of 60 bytes and must be handled in order, so pick
	// 66 comes after 55 and replaces it before anyone has read it.
	std::vector<uint8_t> two = wire_record(7, 55);
	append_bytes(two, wire_record(7, 66));
	append_bytes(two, wire_record(36, receive_session));
	send(*g, two);
	int npc = 0, player = 0;
	ASSERT_TRUE(host.take_companion_pick(npc, &player));
	EXPECT_EQ(npc, 66) << "the later pick overwrites an unread one";
	EXPECT_EQ(player, 1);
	EXPECT_TRUE(host.take_world_request(&player));
	EXPECT_FALSE(host.take_world_request(&player));
}

// With admitted_first the guest is accepted before the bytes go out; without it the bytes are the
// first thing the host hears. The line is only searched for in the error output, so it may be just
// the start of what is printed.
struct Closing_row {
	const char* name;
	bool admitted_first;
	std::vector<uint8_t> bytes;
	const char* line;
};

TEST_F(Raw_guests, records_a_host_does_not_take_end_the_link_with_their_line) {
	// The same type can be right or wrong depending on the state of the link: 36 is a normal world
	// request from an accepted guest, but ends the link before acceptance or under version 44.
	// Type 43 answers a challenge, and this host has no password and so never sent one.
	const std::vector<Closing_row> rows = {
	    {"bad magic", false, wire_record(1, receive_session, 0, 0, 0, 45, "U7FX"),
	     "Friend Mode: closed non-Friend Mode connection"},
	    {"version 44", true, wire_record(36, receive_session, 0, 0, 0, 44),
	     "Friend Mode: unexpected packet type 36 (protocol 44); closing connection"},
	    {"type 0", true, wire_record(0, receive_session), "Friend Mode: unexpected packet type 0 (protocol 45)"},
	    {"type 15", true, wire_record(15, receive_session), "Friend Mode: unexpected packet type 15 (protocol 45)"},
	    {"type 37 goes to guests", true, wire_record(37, 0), "Friend Mode: unexpected packet type 37 (protocol 45)"},
	    {"type 45", true, wire_record(45, receive_session), "Friend Mode: unexpected packet type 45 (protocol 45)"},
	    {"type 255", true, wire_record(255, receive_session), "Friend Mode: unexpected packet type 255 (protocol 45)"},
	    {"world request before acceptance", false, wire_record(36, receive_session),
	     "Friend Mode: unexpected packet type 36 (protocol 45)"},
	    {"text before acceptance", false, wire_text(receive_session, 2, "hi"),
	     "Friend Mode: unexpected packet type 40 (protocol 45)"},
	    {"answer never asked for", false, wire_record(43, receive_session),
	     "Friend Mode: unexpected packet type 43 (protocol 45)"},
	    {"a second hello", true, wire_record(1, receive_session), "Friend Mode: unexpected packet type 1 (protocol 45)"},
	};
	for (const Closing_row& row : rows) {
		SCOPED_TRACE(row.name);
		auto g = link();
		if (row.admitted_first) {
			ASSERT_GT(admit(*g), 0);
		}
		// Read after the admission, which itself uses up a number, so only the row's own bytes
		// could change it.
		const int next = host.next_player;
		Captured_stderr err;
		g->queue(row.bytes);
		EXPECT_TRUE(cut_by_host(*g));
		EXPECT_NE(err.text().find(row.line), std::string::npos) << err.text();
		EXPECT_EQ(host.next_player, next) << "nobody is numbered anew";
		// Gives the host time to drop the closed peer, so the next row starts with nobody
		// accepted.
		pump_passes(2, {&host});
		EXPECT_TRUE(host.accepted_players().empty());
	}
}

TEST_F(Raw_guests, blobs_up_to_the_hosts_cap_are_taken_and_past_it_end_the_link) {
	auto g = link();
	ASSERT_EQ(admit(*g), 1);
	// Empty: taken at once, and the next 20 bytes are a record again.
	std::vector<uint8_t> bytes = wire_record(35, 0, 7);
	append_bytes(bytes, wire_record(36, receive_session));
	send(*g, bytes);
	int kind = 0, player = 0;
	// Starts with two bytes so that the empty blob has to clear them; an untouched buffer would
	// fail the check below.
	std::vector<uint8_t> payload = {9, 9};
	ASSERT_TRUE(host.take_blob(kind, payload, &player));
	EXPECT_EQ(kind, 7);
	EXPECT_TRUE(payload.empty());
	EXPECT_TRUE(host.take_world_request(&player));

	// Exactly 1 MiB.
	std::vector<uint8_t> big(1u << 20);
	// The i / 251 term keeps the pattern from repeating every 256 bytes. Byte 0 is 0, but byte 256
	// is 1792 + 1 = 1793, cut to 1, so a block that was shifted or copied twice shows in the
	// comparison.
	for (size_t i = 0; i < big.size(); i++) {
		big[i] = static_cast<uint8_t>(i * 7 + i / 251);
	}
	bytes = wire_record(35, static_cast<uint32_t>(big.size()), 4);
	append_bytes(bytes, big);
	g->queue(bytes);
	ASSERT_TRUE(pump_until([&] { return host.take_blob(kind, payload, &player); }, {&host}, {g.get()}));
	EXPECT_EQ(kind, 4);
	EXPECT_TRUE(payload == big);

	Captured_stderr err;
	// Only the header is sent. The host must refuse on the announced size alone, here 1048576 + 1,
	// without waiting for the payload.
	g->queue(wire_record(35, (1u << 20) + 1, 4));
	EXPECT_TRUE(cut_by_host(*g));
	EXPECT_NE(err.text().find("Friend Mode: refused 1048577-byte blob\n"), std::string::npos) << err.text();
}

TEST_F(Raw_guests, a_guest_whose_unread_blobs_pass_8_mib_is_closed) {
	auto g = link();
	ASSERT_EQ(admit(*g), 1);
	const std::vector<uint8_t> mib(1u << 20, 0x5a);
	for (int i = 0; i < 7; i++) {
		std::vector<uint8_t> bytes = wire_record(35, 1u << 20, 2);
		append_bytes(bytes, mib);
		g->queue(bytes);
	}
	// The blobs are counted but not taken, so all 7 MiB stay held against this guest.
	ASSERT_TRUE(pump_until([&] { return host.blobs.size() == 7; }, {&host}, {g.get()}));
	// One more would hold 8 MiB and the headers: too much.
	Captured_stderr err;
	// Again a header without its payload: the announced size is added to what is already held, and
	// the link ends before any of the eighth blob arrives.
	g->queue(wire_record(35, 1u << 20, 2));
	EXPECT_TRUE(cut_by_host(*g));
	EXPECT_NE(err.text().find("Friend Mode: peer sent too much; closing\n"), std::string::npos) << err.text();

	// Taking the blobs makes room again for the next guest's.
	auto h = link();
	ASSERT_EQ(admit(*h), 2);
	std::vector<uint8_t> bytes = wire_record(35, 1u << 20, 2);
	append_bytes(bytes, mib);
	int kind = 0, player = 0;
	std::vector<uint8_t> payload;
	// Each blob is taken before the next is queued. With the one after the loop this guest sends
	// eight blobs, more than the first guest could have, yet holds at most one unread. That shows
	// the limit applies to unread bytes and not to all bytes ever sent.
	for (int i = 0; i < 7; i++) {
		h->queue(bytes);
		ASSERT_TRUE(pump_until([&] { return host.take_blob(kind, payload, &player) && player == 2; }, {&host},
		                       {h.get()}));
	}
	h->queue(bytes);
	ASSERT_TRUE(pump_until([&] { return host.take_blob(kind, payload, &player); }, {&host}, {h.get()}));
	EXPECT_FALSE(h->ended_by_host());
}

struct Text_row {
	const char* name;
	std::vector<uint8_t> bytes;
	bool chat;       // a chat line arrives (else none)
	std::string text; // the chat's text, or the name's line
	// What take_chat_line must report for a row with a chat line; rows without one leave these
	// unused.
	int npc, sender, to;
};

TEST_F(Raw_guests, texts_are_cut_reduced_and_taken_by_kind) {
	auto g = link();
	ASSERT_EQ(admit(*g), 1);
	const std::string hundred(100, 'x');
	const std::vector<Text_row> rows = {
	    {"chat of 100 bytes cut to 80", wire_text(receive_session, 2, hundred, 42, 9), true, std::string(80, 'x'), 42, 1,
	     -1},
	    {"control characters only", wire_text(receive_session, 2, "\x01\x02\t\n\x7f"), false, "", 0, 0, 0},
	    {"printable kept", wire_text(receive_session, 2, "a\tb\x80" "c", -1), true, "abc", -1, 1, -1},
	    {"conversation text from a guest", wire_text(receive_session, 4, "not yours to say"), false, "", 0, 0, 0},
	    {"bark from a guest", wire_text(receive_session, 1, "boo"), false, "", 0, 0, 0},
	    {"whisper", wire_text(receive_session, 6, "psst", 3, 1), true, "psst", -1, 1, 3},
	    {"kind 9", wire_text(receive_session, 9, "what"), false, "", 0, 0, 0},
	};
	// The first row's record names 9 as its sender, but the host reports 1, the number of the link
	// it came in on, so a guest cannot speak under another number. In a whisper the first number
	// is the addressee, so 3 comes back in to and npc is -1.
	for (const Text_row& row : rows) {
		SCOPED_TRACE(row.name);
		send(*g, row.bytes);
		int npc = 0, sender = 0, from = 0, to = 0;
		std::string text;
		ASSERT_EQ(host.take_chat_line(npc, sender, text, &from, &to), row.chat);
		if (row.chat) {
			EXPECT_EQ(text, row.text);
			EXPECT_EQ(npc, row.npc);
			EXPECT_EQ(sender, row.sender);
			EXPECT_EQ(from, 1);
			EXPECT_EQ(to, row.to);
		}
		// A text kind the host does not take is ignored and the link goes on, unlike a record type
		// it does not take, which ends it.
		EXPECT_FALSE(g->ended_by_host());
	}
	// The cut line is applied with its seventh piece, not before.
	std::vector<uint8_t> bytes = wire_text(receive_session, 2, hundred);
	// The text begins with a record of its own, so these seven records are that header and six
	// pieces. The next 20 bytes are the seventh piece, which brings the line to its 80 bytes.
	send(*g, {bytes.begin(), bytes.begin() + 20 * 7});
	int npc = 0, sender = 0;
	std::string text;
	EXPECT_FALSE(host.take_chat_line(npc, sender, text));
	send(*g, {bytes.begin() + 20 * 7, bytes.begin() + 20 * 8});
	EXPECT_TRUE(host.take_chat_line(npc, sender, text));
	send(*g, {bytes.begin() + 20 * 8, bytes.end()});
	EXPECT_FALSE(host.take_chat_line(npc, sender, text)) << "pieces past the cut are ignored";

	// An answer choice, and a name of 25 letters cut to 20.
	send(*g, wire_text(receive_session, 7, "Yes\x01", 0, 5));
	int player = 0;
	ASSERT_TRUE(host.take_answer_text(player, text));
	// As with chat, the 5 in the record is not used: the answer belongs to the player of the link,
	// and the control character is dropped from its text.
	EXPECT_EQ(player, 1);
	EXPECT_EQ(text, "Yes");
	Captured_stdout out;
	send(*g, wire_text(receive_session, 3, "ABCDEFGHIJKLMNOPQRSTUVWXY"));
	EXPECT_NE(out.text().find("Friend Mode: connected player ABCDEFGHIJKLMNOPQRST\n"), std::string::npos);
	EXPECT_EQ(host.player_name(1), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(Raw_guests, moves_past_64_and_activates_past_32_are_dropped_and_the_link_stays) {
	auto g = link();
	ASSERT_EQ(admit(*g), 1);
	std::vector<uint8_t> bytes;
	// One more than the store holds. The reads below expect 0 to 63 in order, so a full store
	// keeps what it has and drops the newcomer.
	for (int i = 0; i < 65; i++) {
		append_bytes(bytes, wire_record(10, pack_tile_position(i, 2, 3), 4, static_cast<uint32_t>(i)));
	}
	for (int i = 0; i < 33; i++) {
		// The numbers are wider than their fields: the shape keeps its low 16 bits, 0x12345
		// becoming 0x2345, and the frame its low 8, 0x678 becoming 0x78. A request changes nothing
		// by itself, so old_shape equals shape.
		append_bytes(bytes, wire_record(38, pack_tile_position(5, i, 1), 0x12345, 0x678));
	}
	send(*g, bytes);
	int x = 0, y = 0, lift = 0, frame = 0, seq = 0, player = 0;
	for (int i = 0; i < 64; i++) {
		ASSERT_TRUE(host.take_move_request(x, y, lift, frame, seq, &player));
		EXPECT_EQ(x, i);
		EXPECT_EQ(seq, i);
	}
	EXPECT_FALSE(host.take_move_request(x, y, lift, frame, seq, &player));
	Friend_object_change c;
	for (int i = 0; i < 32; i++) {
		ASSERT_TRUE(host.take_activate_request(c, &player));
		EXPECT_EQ(c.y, i);
		EXPECT_EQ(c.shape, 0x2345);
		EXPECT_EQ(c.old_shape, 0x2345);
		EXPECT_EQ(c.frame, 0x78);
	}
	EXPECT_FALSE(host.take_activate_request(c, &player));
	// A request sent after the dropped records still gets through, so the host stepped over them
	// whole and kept its place in the stream.
	send(*g, wire_record(36, receive_session));
	EXPECT_TRUE(host.take_world_request(&player));
}

// A link that always has more to give, as a peer that never stops sending.
class Endless_link : public Friend_connection {
public:
	// The pattern must not be empty, because receive divides by its size.
	explicit Endless_link(std::vector<uint8_t> pattern) : pattern_(std::move(pattern)) {}
	// Claims to have sent everything, so nothing the session writes ever piles up.
	int32_t send(const void*, int32_t length) override { return length; }
	int32_t receive(void* buffer, int32_t maximum) override {
		// An end so that a pass without a bound ends too, past the bound.
		if (given_ >= (uint64_t{8} << 20)) {
			return 0;
		}
		auto* out = static_cast<uint8_t*>(buffer);
		for (int32_t i = 0; i < maximum; i++) {
			// The count runs on from one call to the next, so the stream keeps to the pattern
			// whatever buffer size the session reads with, and records stay whole across reads.
			out[i] = pattern_[given_++ % pattern_.size()];
		}
		return maximum;
	}
	void close() override {}
	std::string failure_text() const override { return {}; }
	uint64_t given() const { return given_; }

private:
	std::vector<uint8_t> pattern_;
	uint64_t given_ = 0;
};

TEST(Receive_bound, a_peer_that_never_stops_sending_is_read_for_at_most_1_mib_a_pass) {
	Ticks::Manual_clock clock{0};
	struct Row {
		const char* name;
		int role;
		std::vector<uint8_t> pattern;
	};
	// Header and payload together make one pattern of 1048596 bytes, so each time round the stream
	// starts another complete blob.
	std::vector<uint8_t> blob = wire_record(35, 1u << 20, 1);
	blob.resize(20 + (1u << 20), 0x33);
	const std::vector<Row> rows = {
	    {"world requests to a host", 1, wire_record(36, 5)},
	    {"blobs to a host", 1, blob},
	    {"party lists to a guest", 2, wire_record(34, 5)},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		Friend_session s;
		// The session is put together by hand, without sockets: role 1 is a host whose peer is
		// player 1, role 2 a guest whose peer is the host, player 0. The peer is marked accepted
		// so that these records are taken.
		s.role = row.role;
		s.session_number = 5;
		auto peer = std::make_unique<Friend_peer>();
		peer->player = row.role == 1 ? 1 : 0;
		peer->accepted = true;
		auto endless = std::make_unique<Endless_link>(row.pattern);
		// The peer takes ownership of the link on the next line. This plain pointer is only for
		// reading the count and is good as long as the peer keeps its connection.
		Endless_link* seen = endless.get();
		peer->connection = std::move(endless);
		s.peers.push_back(std::move(peer));
		s.poll();
		EXPECT_GT(seen->given(), 0u);
		// Read ahead by at most one buffer of 16 KiB.
		EXPECT_LE(seen->given(), (1u << 20) + 16384);
		const uint64_t first = seen->given();
		s.poll();
		EXPECT_GT(seen->given(), first) << "the rest comes next pass";
		EXPECT_TRUE(s.peers.front()->connection != nullptr);
		int kind = 0;
		std::vector<uint8_t> bytes;
		// Only the blob row has a pattern longer than one record. Its blob with the header is 20
		// bytes more than 1 MiB, so it may need the second pass to be complete, and the bound must
		// not lose the part already read.
		if (row.pattern.size() > 20) {
			EXPECT_TRUE(s.take_blob(kind, bytes));
		}
	}
}
} // namespace

namespace {
// A guest session joined to a raw host that speaks to it byte by byte:
// accepted as player 3, the host named "Lord British".
struct Joined_guest {
	Raw_host raw;
	Friend_session guest;
	// Points at a link that belongs to raw, and is null until join has got that far. The other
	// methods use it unchecked, so they need a join that succeeded.
	Raw_link* h = nullptr;
	// Plays the host's side of a join: takes the guest's connection, checks that the first record
	// is a hello for this session, then sends the acceptance with number 3 and the host's name
	// together. True only when the guest has applied both.
	bool join() {
		guest.own_name = "Spark";
		if (!guest.join("127.0.0.1", raw.port(), receive_session, "") ||
		    !pump_until([&] { return raw.take_link() != nullptr; }, {&guest})) {
			return false;
		}
		h = raw.link();
		const Wire_record hello = first_of(*h, {1}, {&guest});
		if (hello.type != 1 || static_cast<uint32_t>(hello.word1) != receive_session) {
			return false;
		}
		std::vector<uint8_t> bytes = wire_record(2, receive_session, 3);
		append_bytes(bytes, wire_text(receive_session, 3, "Lord British"));
		send(bytes);
		return guest.host_name() == "Lord British" && guest.connected() && guest.own_player == 3;
	}
	void send(const std::vector<uint8_t>& bytes, int passes = 4) {
		h->queue(bytes);
		pump_until([&] { return h->unsent() == 0; }, {&guest}, {h});
		pump_passes(passes, {&guest}, {h});
	}
	bool cut_by_guest() {
		// Raw_link calls the far end the host whoever it is; here the far end is the guest
		// session.
		return pump_until([&] { return h->ended_by_host(); }, {&guest}, {h});
	}
	// Resets the guest while raw and its link still exist, since members are destroyed only after
	// this body has run.
	~Joined_guest() { guest.reset(); }
};

TEST(Receive_guest, records_a_guest_does_not_take_end_the_link_with_their_line) {
	Ticks::Manual_clock clock{1000};
	struct Row {
		const char* name;
		std::vector<uint8_t> bytes;
		const char* line;
	};
	// Acceptances and challenges are taken only with this session's number. A refusal is
	// understood even with version 44, so it gives the refusal line and not the unexpected-packet
	// one.
	const std::vector<Row> rows = {
	    {"hello", wire_record(1, receive_session), "Friend Mode: unexpected packet type 1 (protocol 45); closing connection"},
	    {"pick", wire_record(7, 1), "Friend Mode: unexpected packet type 7 (protocol 45)"},
	    {"activate request", wire_record(38, 1), "Friend Mode: unexpected packet type 38 (protocol 45)"},
	    {"acceptance for another session", wire_record(2, receive_session + 1, 4),
	     "Friend Mode: unexpected packet type 2 (protocol 45)"},
	    {"challenge for another session", wire_record(42, receive_session + 1, 4),
	     "Friend Mode: unexpected packet type 42 (protocol 45)"},
	    {"version 44", wire_record(12, 0, 0, 0, 0, 44), "Friend Mode: unexpected packet type 12 (protocol 44)"},
	    {"refusal of version 44", wire_record(3, 0, 2, 0, 0, 44), "Friend Mode: the host refused us\n"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// Each row ends its link, so each needs a guest and a raw host of its own.
		Joined_guest j;
		ASSERT_TRUE(j.join());
		Captured_stderr err;
		j.h->queue(row.bytes);
		EXPECT_TRUE(j.cut_by_guest());
		EXPECT_NE(err.text().find(row.line), std::string::npos) << err.text();
		EXPECT_FALSE(j.guest.refused_game_full);
		EXPECT_FALSE(j.guest.connected());
		EXPECT_TRUE(j.guest.take_host_lost()) << "the accepted link is gone";
		EXPECT_FALSE(j.guest.take_host_lost());
	}
}

TEST(Receive_guest, answer_lists_take_an_unsigned_count_of_at_most_64) {
	Ticks::Manual_clock clock{1000};
	struct Row {
		uint32_t count;
		size_t slots;
	};
	// 0xFFFFFFFF would be -1 if read as signed and give no list; as unsigned it is a large count,
	// cut to 64 just as 100 is. With a count of 2, index 1 is the last slot, and with 0 even that
	// name has no place.
	for (const Row row : {Row{0xFFFFFFFFu, 64}, Row{100, 64}, Row{2, 2}, Row{0, 0}}) {
		SCOPED_TRACE(row.count);
		Joined_guest j;
		ASSERT_TRUE(j.join());
		std::vector<uint8_t> bytes = wire_record(24, row.count);
		append_bytes(bytes, wire_text(receive_session, 5, "Name", 1));
		append_bytes(bytes, wire_text(receive_session, 5, "Job", 70));
		// An index that would be -1 if read as signed must be passed over like 70, and not land in
		// front of the list.
		append_bytes(bytes, wire_text(receive_session, 5, "Bye", 0xFFFFFFFFu));
		append_bytes(bytes, wire_record(26, receive_session));
		j.send(bytes);
		Friend_conversation_event e;
		ASSERT_TRUE(j.guest.take_conversation_event(e));
		EXPECT_EQ(e.kind, Friend_conversation_event::answers);
		ASSERT_EQ(e.answer_texts.size(), row.slots);
		if (row.slots > 1) {
			EXPECT_EQ(e.answer_texts[1], "Name");
		}
		if (row.slots == 64) {
			EXPECT_EQ(e.answer_texts[63], "") << "index 70 lies past the list";
		}
		EXPECT_FALSE(j.h->ended_by_host());
	}
}

TEST(Receive_guest, stores_keep_their_limits_and_positions_update_in_place) {
	Ticks::Manual_clock clock{1000};
	Joined_guest j;
	ASSERT_TRUE(j.join());
	std::vector<uint8_t> bytes;
	// 17 is sent, then 20, then 17 again. The last one replaces the values of the first but keeps
	// its place in the order, so 17 is read before 20.
	append_bytes(bytes, wire_record(13, 17, pack_tile_position(1, 1, 0), 5));
	append_bytes(bytes, wire_record(13, 20, pack_tile_position(2, 2, 0), 6));
	append_bytes(bytes, wire_record(13, 17, pack_tile_position(3, 4, 5), 7));
	for (int i = 0; i < 1100; i++) {
		append_bytes(bytes, wire_text(receive_session, 2, "line " + std::to_string(i), -1, 2));
		// One word holds two shapes: 0x01F5 on top is the new one, 501, and 0x01F4 below the old
		// one, 500. The frames are packed likewise in bytes, 4 new and 3 old.
		append_bytes(bytes, wire_record(37, pack_tile_position(i % 4096, 0, 0), 0x01F501F4, 0x00000403));
		append_bytes(bytes, wire_record(17, receive_session));
	}
	// Each number is different, so none of these updates an earlier entry and the 5000 really run
	// into the limit of 4096.
	for (int i = 0; i < 5000; i++) {
		append_bytes(bytes, wire_record(14, static_cast<uint32_t>(i), pack_tile_position(i % 4096, 1, 2), 1));
	}
	j.send(bytes, 20);
	// Running over a limit costs only the surplus entries, never the link.
	ASSERT_FALSE(j.h->ended_by_host());
	int npc = 0, x = 0, y = 0, lift = 0, w3 = 0;
	ASSERT_TRUE(j.guest.take_npc_position(npc, x, y, lift, w3));
	EXPECT_EQ(npc, 17);
	EXPECT_EQ(x, 3) << "the second position, at the place of the first";
	EXPECT_EQ(y, 4);
	EXPECT_EQ(lift, 5);
	EXPECT_EQ(w3, 7);
	ASSERT_TRUE(j.guest.take_npc_position(npc, x, y, lift, w3));
	EXPECT_EQ(npc, 20);
	EXPECT_FALSE(j.guest.take_npc_position(npc, x, y, lift, w3));

	size_t chats = 0, changes = 0, events = 0, objects = 0;
	int sender = 0;
	std::string text;
	while (j.guest.take_chat_line(npc, sender, text)) {
		chats++;
	}
	Friend_object_change c;
	while (j.guest.take_shape_change(c)) {
		if (changes == 0) {
			EXPECT_EQ(c.old_shape, 500);
			EXPECT_EQ(c.shape, 501);
			EXPECT_EQ(c.old_frame, 3);
			EXPECT_EQ(c.frame, 4);
		}
		changes++;
	}
	Friend_conversation_event e;
	while (j.guest.take_conversation_event(e)) {
		events++;
	}
	while (j.guest.take_object_position(npc, x, y, lift, w3)) {
		objects++;
	}
	EXPECT_EQ(chats, 1024u);
	EXPECT_EQ(changes, 1024u);
	EXPECT_EQ(events, 1024u);
	EXPECT_EQ(objects, 4096u);
}

TEST(Receive_guest, a_blob_of_16_mib_is_taken_and_one_byte_more_ends_the_link) {
	Ticks::Manual_clock clock{1000};
	Joined_guest j;
	ASSERT_TRUE(j.join());
	const uint32_t size = 16u << 20;
	std::vector<uint8_t> bytes = wire_record(35, size, 1);
	bytes.resize(20 + size, 0x77);
	// The last byte differs from the rest, so a payload that is cut short or filled up at its end
	// is noticed.
	bytes[20 + size - 1] = 0x01;
	j.h->queue(bytes);
	uint32_t last = size;
	bool fell = true;
	int kind = 0;
	std::vector<uint8_t> payload;
	// The condition does two jobs on every pass: it checks that the reported size never rises
	// above the reading before, the first being compared with the full size, and it tries to take
	// the blob, which ends the wait.
	ASSERT_TRUE(pump_until(
	    [&] {
		    const uint32_t now = j.guest.incoming_blob_size();
		    fell = fell && now <= last;
		    last = now;
		    return j.guest.take_blob(kind, payload);
	    },
	    {&j.guest}, {j.h}));
	EXPECT_TRUE(fell);
	EXPECT_EQ(j.guest.incoming_blob_size(), 0u);
	ASSERT_EQ(payload.size(), size);
	EXPECT_EQ(payload.back(), 0x01);
	Captured_stderr err;
	// The header alone announces 16777217 bytes. A guest's cap is 16 times that of a host, and it
	// too acts on the announced size before any payload comes.
	j.h->queue(wire_record(35, size + 1, 1));
	EXPECT_TRUE(j.cut_by_guest());
	EXPECT_NE(err.text().find("Friend Mode: refused 16777217-byte blob\n"), std::string::npos);
}
} // namespace
