// Admission of guests by a host over real TCP on 127.0.0.1: the hello,
// the password challenge, the player limit and removed names.
#include "files/sha1.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/captured_output.h"
#include "support/hostile_peer.h"
#include "support/session_links.h"

#include <gtest/gtest.h>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace test_support;
// All four bytes differ, so a digest that took them in another order would not match.
constexpr uint32_t admission_session = 0x0A0B0C0D;

// Offers two ways in. join() runs a whole guest session, while hello() and answer() drive a bare
// link one record at a time, so a test can read the host's replies. In those, type 2 accepts and
// carries the player number in word2, type 3 refuses with a reason there, and type 42 is the
// password challenge.
struct Admission : Hosting_test {
	Admission() : Hosting_test(admission_session) {}
	// A guest session joining with a password; pumps until it is accepted
	// or its link ended.
	bool join(Friend_session& guest, const std::string& name, const std::string& password,
	          uint32_t session = admission_session) {
		guest.own_name = name;
		guest.password = password;
		if (!guest.join("127.0.0.1", port, session, "")) {
			return false;
		}
		// Both ends run in this one thread and advance only when pumped. Waiting for a lost link
		// as well lets a refused guest return at once.
		pump_until([&] { return guest.connected() || !guest.connected_to_host(); }, {&host, &guest});
		return guest.connected();
	}
	// A raw link's hello, and the host's first answer to it.
	Wire_record hello(Raw_link& l, uint32_t session = admission_session) {
		l.queue(wire_record(1, session));
		return first_of(l, {2, 3, 42}, {&host});
	}
	// Whatever the host answered a raw answer with.
	Wire_record answer(Raw_link& l, const std::array<uint8_t, 8>& digest) {
		std::vector<uint8_t> r = wire_record(43, admission_session);
		// The digest fills bytes 12 to 19, behind the record's 12 byte header.
		std::copy(digest.begin(), digest.end(), r.begin() + 12);
		l.queue(r);
		return first_of(l, {2, 3}, {&host});
	}
};

// The answer as the protocol fixes it, computed here from its parts.
std::array<uint8_t, 8> digest_of(const Wire_record& challenge, uint32_t session, const std::string& password) {
	// The hash runs over the challenge's payload, the session number with its highest byte first
	// (0A 0B 0C 0D here) and then the password. Only the first 8 of the 20 bytes are sent.
	std::vector<uint8_t> bytes(challenge.bytes.begin() + 12, challenge.bytes.end());
	for (int shift = 24; shift >= 0; shift -= 8) {
		bytes.push_back(static_cast<uint8_t>(session >> shift));
	}
	bytes.insert(bytes.end(), password.begin(), password.end());
	uint8_t full[20];
	sha1_digest(full, bytes.data(), static_cast<uint32_t>(bytes.size()));
	std::array<uint8_t, 8> out{};
	std::copy_n(full, 8, out.begin());
	return out;
}

TEST_F(Admission, without_a_password_guests_get_1_and_2_and_the_names_cross) {
	Friend_session first, second;
	ASSERT_TRUE(join(first, "Spark", ""));
	ASSERT_TRUE(join(second, "Dupre", ""));
	EXPECT_EQ(first.own_player, 1);
	EXPECT_EQ(second.own_player, 2);
	// join() returns as soon as the guest is accepted, and the names may still be on their way.
	pump_until([&] { return host.player_name(2) == "Dupre"; }, {&host, &first, &second});
	EXPECT_EQ(first.host_name(), "Iolo");
	EXPECT_EQ(host.player_name(1), "Spark");
	EXPECT_EQ(host.player_name(2), "Dupre");
	EXPECT_EQ(host.accepted_players(), (std::vector<int>{1, 2}));
	int player = -1;
	ASSERT_TRUE(host.take_named_player(&player));
	EXPECT_EQ(player, 1);
	ASSERT_TRUE(first.take_named_player(&player));
	EXPECT_EQ(player, 0) << "a guest announces the host as player 0";
}

TEST_F(Admission, another_session_number_or_version_is_refused_with_reason_1) {
	// Each row is wrong in one thing only: 45 comes with a foreign session number, 44 with the
	// right one.
	for (const uint16_t version : {uint16_t{45}, uint16_t{44}}) {
		SCOPED_TRACE(version);
		Captured_stderr err;
		Raw_link l(port, "127.0.0.1");
		l.queue(wire_record(1, version == 45 ? admission_session + 1 : admission_session, 0, 0, 0, version));
		const Wire_record got = first_of(l, {2, 3, 42}, {&host});
		EXPECT_EQ(got.type, 3);
		EXPECT_EQ(got.word2, 1);
		EXPECT_TRUE(pump_until([&] { return l.ended_by_host(); }, {&host}, {&l}));
		EXPECT_NE(err.text().find("Friend Mode: guest rejected (protocol or game mismatch)\n"), std::string::npos);
	}
	Friend_session guest;
	EXPECT_FALSE(join(guest, "Spark", "", admission_session + 1));
	// Both flags stay false, since reason 1 is neither a full game nor a wrong password.
	EXPECT_FALSE(guest.refused_game_full);
	EXPECT_FALSE(guest.refused_password);
}

TEST_F(Admission, twelve_linked_guests_fill_the_game_and_a_dropped_one_no_longer_counts) {
	ASSERT_EQ(host.max_guests, 12);
	std::vector<std::unique_ptr<Raw_link>> links;
	for (int i = 0; i < 12; i++) {
		links.push_back(std::make_unique<Raw_link>(port, "127.0.0.1"));
		// Each link is accepted before the next one opens, so twelve from one address do not run
		// into the limit on links still waiting for admission.
		const Wire_record r = hello(*links.back());
		ASSERT_EQ(r.type, 2);
		EXPECT_EQ(r.word2, i + 1);
	}
	Captured_stderr err;
	Raw_link thirteenth(port, "127.0.0.1");
	const Wire_record full = hello(thirteenth);
	EXPECT_EQ(full.type, 3);
	EXPECT_EQ(full.word2, 2);
	EXPECT_NE(err.text().find("Friend Mode: guest rejected (game full)\n"), std::string::npos);
	links[4]->close();
	// The host has to notice the closed link first, or the game would still be full.
	pump_until([&] { return host.accepted_players().size() == 11; }, {&host});
	Raw_link again(port, "127.0.0.1");
	const Wire_record r = hello(again);
	EXPECT_EQ(r.type, 2);
	// The refused link used up no number, or this would be 14.
	EXPECT_EQ(r.word2, 13) << "numbers are never given twice";
}

TEST_F(Admission, the_password_challenge_and_its_digest) {
	host.password = "moonglow";
	Raw_link a(port, "127.0.0.1"), b(port, "127.0.0.1");
	const Wire_record ca = hello(a), cb = hello(b);
	ASSERT_EQ(ca.type, 42);
	ASSERT_EQ(cb.type, 42);
	EXPECT_EQ(static_cast<uint32_t>(ca.word1), admission_session);
	// Each link gets a challenge of its own, so an answer worked out for one does not fit the
	// other.
	EXPECT_NE(std::vector<uint8_t>(ca.bytes.begin() + 12, ca.bytes.end()),
	          std::vector<uint8_t>(cb.bytes.begin() + 12, cb.bytes.end()));
	const Wire_record ok = answer(a, digest_of(ca, admission_session, "moonglow"));
	EXPECT_EQ(ok.type, 2);
	EXPECT_EQ(ok.word2, 1);
	Captured_stderr err;
	const Wire_record wrong = answer(b, digest_of(cb, admission_session, "moonglov"));
	EXPECT_EQ(wrong.type, 3);
	EXPECT_EQ(wrong.word2, 3);
	EXPECT_NE(err.text().find("Friend Mode: guest rejected (wrong password)\n"), std::string::npos);

	// Two sessions: the right password gets in, one letter off does not.
	Friend_session good, bad;
	EXPECT_TRUE(join(good, "Spark", "moonglow"));
	// Upper and lower case count as different letters.
	EXPECT_FALSE(join(bad, "Dupre", "Moonglow"));
	EXPECT_TRUE(bad.refused_password);
	EXPECT_FALSE(bad.refused_game_full);
	EXPECT_FALSE(bad.take_host_lost()) << "never accepted, so no host was lost";
}

TEST_F(Admission, five_wrong_answers_close_the_door_for_60_seconds) {
	host.password = "moonglow";
	for (int i = 0; i < 5; i++) {
		Raw_link l(port, "127.0.0.1");
		const Wire_record c = hello(l);
		ASSERT_EQ(c.type, 42);
		EXPECT_EQ(answer(l, digest_of(c, admission_session, "wrong")).word2, 3);
		// The wrong answers fall at 0, 1, 2, 3 and 4 seconds, and the right one below is tried at
		// 5.
		clock.advance(1000);
	}
	ASSERT_EQ(host.wrong_answer_times.size(), 5u);
	{
		Raw_link l(port, "127.0.0.1");
		const Wire_record c = hello(l);
		const Wire_record r = answer(l, digest_of(c, admission_session, "moonglow"));
		EXPECT_EQ(r.type, 3) << "even the right answer";
		EXPECT_EQ(r.word2, 3);
		EXPECT_EQ(host.wrong_answer_times.size(), 5u) << "a refusal for too many adds no time";
	}
	// This brings the time to 61 s after the first wrong answer. That one no longer counts, which
	// leaves fewer than five and opens the door again.
	clock.advance(61000 - 5000);
	Raw_link l(port, "127.0.0.1");
	const Wire_record c = hello(l);
	const Wire_record r = answer(l, digest_of(c, admission_session, "moonglow"));
	EXPECT_EQ(r.type, 2) << "61 s after the first wrong answer";
}

TEST_F(Admission, a_right_answer_to_a_game_that_filled_meanwhile_is_game_full) {
	host.password = "moonglow";
	host.max_guests = 1;
	// Both links are challenged while the single place is free. The limit must therefore be
	// checked again when an answer arrives, or b would become a second guest.
	Raw_link a(port, "127.0.0.1"), b(port, "127.0.0.1");
	const Wire_record ca = hello(a), cb = hello(b);
	ASSERT_EQ(ca.type, 42);
	ASSERT_EQ(cb.type, 42);
	EXPECT_EQ(answer(a, digest_of(ca, admission_session, "moonglow")).type, 2);
	Captured_stderr err;
	const Wire_record r = answer(b, digest_of(cb, admission_session, "moonglow"));
	EXPECT_EQ(r.type, 3);
	EXPECT_EQ(r.word2, 2);
	EXPECT_NE(err.text().find("Friend Mode: guest rejected (game full)\n"), std::string::npos);
	// The password was right, so this refusal must not count towards the five wrong answers.
	EXPECT_TRUE(host.wrong_answer_times.empty());
}

TEST_F(Admission, a_removed_name_is_accepted_then_turned_away) {
	Friend_session first;
	ASSERT_TRUE(join(first, "Spark", ""));
	// The host must know the name before the removal, because it is the name that is turned away
	// later.
	ASSERT_TRUE(pump_until([&] { return host.player_name(1) == "Spark"; }, {&host, &first}));
	host.remove_player(1);
	ASSERT_TRUE(pump_until([&] { return first.removed; }, {&host, &first}));

	Friend_session again;
	Captured_stdout out;
	// The guest gets in at first, as number 2, because its name reaches the host only after it is
	// accepted.
	ASSERT_TRUE(join(again, "Spark", ""));
	EXPECT_EQ(again.own_player, 2);
	ASSERT_TRUE(pump_until([&] { return again.removed; }, {&host, &again}));
	EXPECT_EQ(again.host_name(), "Iolo");
	EXPECT_NE(out.text().find("Friend Mode: Spark was removed earlier; turned away\n"), std::string::npos);
	EXPECT_NE(out.text().find("Friend Mode: the host removed us\n"), std::string::npos);
	clock.advance(501);
	pump_passes(3, {&host, &again});
	EXPECT_TRUE(host.accepted_players().empty());
	int player = 0;
	// The call may still return true for player 1, whose name was never taken here; only number 2
	// would be wrong.
	EXPECT_FALSE(host.take_named_player(&player) && player == 2) << "a turned-away guest is never named";
}

TEST_F(Admission, one_address_holds_at_most_three_of_the_four_places) {
	std::vector<std::unique_ptr<Raw_link>> storm;
	for (int i = 0; i < 3; i++) {
		storm.push_back(std::make_unique<Raw_link>(port, "127.0.0.2"));
	}
	// The host has to take in the three silent links before a fourth can be one too many.
	pump_passes(3, {&host});
	ASSERT_EQ(host.peers.size(), 3u);
	Raw_link fourth(port, "127.0.0.2");
	EXPECT_TRUE(pump_until([&] { return fourth.ended_by_host(); }, {&host}));
	EXPECT_EQ(host.peers.size(), 3u);
	Raw_link other(port, "127.0.0.1");
	pump_passes(3, {&host});
	EXPECT_EQ(host.peers.size(), 4u);
	EXPECT_FALSE(other.ended_by_host());
	// The link from the other address got the last place and is still served while the silent ones
	// hold theirs.
	EXPECT_EQ(hello(other).type, 2);
}
} // namespace
