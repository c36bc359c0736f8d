// Notices: keys, the companion-switch key across the notices and the chat
// log, the hidden chat panel, the console copy, the kind 29 payload at its
// limits and what a received one shows, and the combat-mode line.
#include "friend/notices.h"

#include "app/text_helpers.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// The notices and the chat log both keep their entries in such a deque, so one helper serves
// either list.
std::vector<std::string> texts(const std::deque<Notice_entry>& entries) {
	std::vector<std::string> out;
	for (const Notice_entry& e : entries) {
		out.push_back(e.text);
	}
	return out;
}

// Texts 5895 (id 6919, a switch), 5896 (id 6920, a switch, also the text
// argument 1B08), 5000 (id 6024), an empty 4000 (id 5024) and the combat
// lines 6168 and 6169 of the message table.
class Notices : public testing::Test {
protected:
	// Each old text is saved before it is replaced, since the message table outlives the test. The
	// ids used in the tests are the text numbers plus 1024: 5000 is shown through id 6024.
	Notices() : clock(5000) {
		for (const auto& [number, text] : std::vector<std::pair<int, std::string>>{
		         {5895, "%1 takes %2"}, {5896, "%1 gives %2 back"}, {5000, "[%1|%2|%3|%4]"}, {4000, ""}, {6168, "Combat on"}, {6169, "Combat off"}}) {
			saved.emplace_back(number, Message_table::message_text(number));
			Message_table::set_message(number, text);
		}
		reset();
	}
	~Notices() override {
		for (const auto& [number, text] : saved) {
			Message_table::set_message(number, text);
		}
		reset();
	}
	// The queues, the kept friend lines and the session are reached through global accessors, so
	// they are reset both before and after a test. Role 0 also undoes the role 1 that the
	// broadcast test sets.
	static void reset() {
		notice_queue() = Notice_queue{};
		chat_log_queue() = Chat_log{};
		friend_notices().clear();
		friend_session().reset();
		friend_session().set_role(0);
	}
	// Shows the message and returns what it printed on the console; callers that care about the
	// lists alone drop the result.
	static std::string shown(const Notice_message& message) {
		return test_support::printed_by([&] { show_notice_message(message); });
	}

	Ticks::Manual_clock clock;
	std::vector<std::pair<int, std::string>> saved;
};
} // namespace

TEST_F(Notices, KeysReplaceOlderLinesAndTheNewestThreeStay) {
	queue_notice("a", false, "k");
	queue_notice("b", false, "");
	queue_notice("c", false, "k");
	queue_notice("d", false, "k");
	// "c" pushed out "a" and "d" pushed out "c" by the shared key, while "b" has no key and stayed
	// in its place.
	EXPECT_EQ(texts(notice_queue().entries), (std::vector<std::string>{"b", "d"}));
	queue_notice("e", false, "");
	queue_notice("f", false, "");
	// "e" and "f" made four entries, so the oldest, "b", was dropped. An empty key does not make
	// lines replace each other.
	EXPECT_EQ(texts(notice_queue().entries), (std::vector<std::string>{"d", "e", "f"}));
	// "e" and "f" do carry an empty tag, so a plain comparison of tags would have removed them.
	EXPECT_FALSE(remove_notices_with_key(notice_queue().entries, "")) << "no key removes nothing";
	EXPECT_TRUE(remove_notices_with_key(notice_queue().entries, "k"));
	EXPECT_FALSE(remove_notices_with_key(notice_queue().entries, "k"));
	EXPECT_EQ(texts(notice_queue().entries), (std::vector<std::string>{"e", "f"}));

	for (int i = 0; i < 8; ++i) {
		add_chat_log_line("line " + std::to_string(i), false, i % 4 == 0 ? "x" : "");
	}
	EXPECT_EQ(texts(chat_log_queue().entries),
	          (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6", "line 7"}));
}

TEST_F(Notices, FriendLinesArePrintedQueuedWithTheirKeyAndKept) {
	const std::string out = test_support::printed_by([] {
		show_friend_notice("first", "door");
		// An empty friend line is still printed, queued and kept, whereas an empty plain notice is
		// not even queued. The plain notice that has a text is queued but neither printed nor kept
		// among the friend lines.
		show_friend_notice("", "");
		show_friend_notice("second", "door");
		show_notice("");
		show_notice("plain");
	});
	EXPECT_EQ(out, "Friend Mode: first\nFriend Mode: \nFriend Mode: second\n");
	EXPECT_EQ(texts(notice_queue().entries), (std::vector<std::string>{"", "second", "plain"}));
	EXPECT_EQ(notice_queue().entries[1].tag, "door");
	EXPECT_EQ(friend_notices(), (std::vector<std::string>{"first", "", "second"}));
}

TEST_F(Notices, SwitchNoticesOfOnePlayerReplaceEachOtherInEitherList) {
	EXPECT_EQ(shown({6919, {"Ann", "Iolo"}}), "Friend Mode: Ann takes Iolo\n");
	shown({6919, {"Bo", "Dupre"}});
	EXPECT_EQ(texts(chat_log_queue().entries), (std::vector<std::string>{"Ann takes Iolo", "Bo takes Dupre"}))
	    << "the chat panel shows: the log takes them";
	EXPECT_TRUE(notice_queue().entries.empty());
	// Both marks are cleared so that the check below can tell that taking a line out of the hidden
	// log marks the log as changed.
	chat_log_queue().dirty = false;
	notice_queue().dirty = false;
	chat_log_queue().hidden = true;
	// With the panel hidden the new line goes to the notices, but its key is looked up in both
	// lists. Otherwise Ann's two contradicting switches would stand side by side once the panel
	// came back.
	shown({6920, {"Ann", "Iolo"}});
	EXPECT_EQ(texts(chat_log_queue().entries), std::vector<std::string>{"Bo takes Dupre"})
	    << "Ann's earlier switch left the log";
	EXPECT_EQ(texts(notice_queue().entries), std::vector<std::string>{"Ann gives Iolo back"});
	EXPECT_EQ(notice_queue().entries[0].tag, "switch Ann");
	EXPECT_TRUE(chat_log_queue().dirty);
	chat_log_queue().hidden = false;
	shown({6919, {"Ann", "Shamino"}});
	EXPECT_TRUE(notice_queue().entries.empty()) << "and the later one left the notices";
	EXPECT_EQ(texts(chat_log_queue().entries), (std::vector<std::string>{"Bo takes Dupre", "Ann takes Shamino"}));
	// The same text twice gives two entries, so the log grows from two to four: without a key even
	// equal lines do not replace each other.
	shown({6024, {"Ann"}});
	shown({6024, {"Ann"}});
	EXPECT_EQ(chat_log_queue().entries.size(), 4u) << "other ids have no key";
}

TEST_F(Notices, TextArgumentsAndWhatShowsNothing) {
	chat_log_queue().hidden = true;
	// The marker byte is built apart from the digits because a hex escape in a literal takes in
	// the hex digits that follow it. The split literals in the table below are there for the same
	// reason.
	const std::string text_1b08 = std::string(1, '\x02') + "1B08";
	struct Case {
		const char* name;
		Notice_message message;
		const char* shown;
	};
	// A text argument is the marker byte and exactly four hex digits, in either case. The text put
	// in is not filled in again, so its own %1 and %2 stay visible, and arguments that were not
	// given come out empty.
	const Case cases[] = {
	    {"upper-case text id", {6024, {text_1b08, "b"}}, "[%1 gives %2 back|b||]"},
	    {"lower-case text id", {6024, {std::string(1, '\x02') + "1b08"}}, "[%1 gives %2 back|||]"},
	    {"below 4096 stays", {6024, {std::string(1, '\x02') + "0FFF"}}, "[\x02" "0FFF|||]"},
	    {"six bytes stay", {6024, {text_1b08 + "0"}}, "[\x02" "1B080|||]"},
	    {"not hex stays", {6024, {std::string(1, '\x02') + "1BZ8"}}, "[\x02" "1BZ8|||]"},
	    {"id 0", {0, {"a"}}, ""},
	    {"an empty text", {5024, {}}, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The queue starts empty for each case, so the check on its entries sees this case's line
		// alone.
		notice_queue() = Notice_queue{};
		const std::string out = shown(c.message);
		if (std::string(c.shown).empty()) {
			EXPECT_EQ(out, "");
			EXPECT_TRUE(notice_queue().entries.empty());
		} else {
			EXPECT_EQ(out, std::string("Friend Mode: ") + c.shown + "\n");
			EXPECT_EQ(texts(notice_queue().entries), std::vector<std::string>{c.shown});
		}
	}
}

TEST_F(Notices, TheNoticeBlobAtItsLimits) {
	const std::string long_arg(200, 'x');
	struct Case {
		const char* name;
		Notice_message message;
		Bytes payload;
	};
	// The longest payload is 123 bytes: 3 for the head, 116 of the first argument and 4
	// terminators. The long argument takes the room of the later ones, but their terminators stay,
	// so the reader still finds four arguments.
	Bytes cut{1, 0x1B, 0x88};
	cut.insert(cut.end(), 116, 'x');
	cut.insert(cut.end(), {0, 0, 0, 0});
	// After a leading 1 comes the id, high byte first, and then each argument with a closing zero.
	// An id of 0x12345 loses its upper part and is sent as 0x23, 0x45.
	const Case cases[] = {
	    {"four arguments", {0x1B88, {"a", "bc", "", "d"}}, {1, 0x1B, 0x88, 'a', 0, 'b', 'c', 0, 0, 'd', 0}},
	    {"fewer", {0x1B88, {"a"}}, {1, 0x1B, 0x88, 'a', 0}},
	    {"none", {0x1B88, {}}, {1, 0x1B, 0x88}},
	    {"a fifth stays home", {0x1B88, {"1", "2", "3", "4", "5"}}, {1, 0x1B, 0x88, '1', 0, '2', 0, '3', 0, '4', 0}},
	    {"a 200-byte first argument", {0x1B88, {long_arg, "b", "c", "d"}}, cut},
	    {"the id's low 16 bits", {0x12345, {}}, {1, 0x23, 0x45}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(notice_payload(c.message), c.payload);
	}
	EXPECT_EQ(cut.size(), 123u);
}

TEST_F(Notices, ABroadcastShowsHereAndGoesToThePeersWhileConnected) {
	friend_session().set_role(1);
	// The role is set but no guest is linked yet, and -1 names no player to skip.
	broadcast_notice({6024, {"a", "b"}}, -1);
	EXPECT_EQ(chat_log_queue().entries.size(), 1u) << "shown here all the same";
	// Two guests: the one the notice is about is skipped.
	test_support::Friend_wire_link first(friend_session(), 1);
	test_support::Friend_wire_link second(friend_session(), 2);
	broadcast_notice({6024, {"a", "b"}}, 2);
	// Taking the records by type leaves aside whatever else the session sent over the link. The
	// header's second word carries the kind, 29.
	const auto got = first.take_type(friend_record::blob_header);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].word2, 29);
	EXPECT_EQ(got[0].payload, notice_payload({6024, {"a", "b"}}));
	EXPECT_TRUE(second.take_type(friend_record::blob_header).empty()) << "the skipped player gets nothing";
}

TEST_F(Notices, AReceivedNoticeShowsWhatItReads) {
	chat_log_queue().hidden = true;
	const std::string long_arg(200, 'y');
	struct Case {
		const char* name;
		Bytes payload;
		const char* shown;
	};
	// The hand-written payloads use 0x17, 0x88, which is id 6024. Ids 4095 and 8192 lie just
	// outside the accepted range on either side. The case with unprintable bytes also ends without
	// a zero, and its last argument is read all the same.
	const Case cases[] = {
	    {"a sent one", notice_payload({6024, {"a", "b", "c", "d"}}), "[a|b|c|d]"},
	    {"fewer arguments", notice_payload({6024, {"a"}}), "[a|||]"},
	    {"a cut first argument", notice_payload({6024, {long_arg, "b", "c", "d"}}),
	     nullptr},
	    {"a text argument", notice_payload({6024, {std::string(1, '\x02') + "1B08"}}), "[%1 gives %2 back|||]"},
	    {"byte 2 inside an argument is dropped", {1, 0x17, 0x88, 'a', 2, 'b', 0}, "[ab|||]"},
	    {"a fifth argument is not read", {1, 0x17, 0x88, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0}, "[1|2|3|4]"},
	    {"unprintable bytes go", {1, 0x17, 0x88, 'a', 0x7F, 0x0A, 0xC3, 'b'}, "[ab|||]"},
	    {"first byte 2", {2, 0x17, 0x88, 'a', 0}, ""},
	    {"first byte 0", {0, 0x17, 0x88, 'a', 0}, ""},
	    {"id 4095", {1, 0x0F, 0xFF, 'a', 0}, ""},
	    {"id 8192", {1, 0x20, 0x00, 'a', 0}, ""},
	    {"too short for an id", {1, 0x17}, ""},
	    {"empty", {}, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		notice_queue() = Notice_queue{};
		// A null expectation stands for the cut argument, whose text is computed here: 116 bytes
		// of the 200 survive the sender's limit, and the other three arguments arrive empty.
		const std::string want = c.shown != nullptr ? c.shown : "[" + long_arg.substr(0, 116) + "|||]";
		const std::string out = test_support::printed_by([&] { receive_notice(c.payload); });
		if (want.empty()) {
			EXPECT_EQ(out, "");
			EXPECT_TRUE(notice_queue().entries.empty());
		} else {
			EXPECT_EQ(out, "Friend Mode: " + want + "\n");
			EXPECT_EQ(texts(notice_queue().entries), std::vector<std::string>{want});
		}
	}
}

TEST_F(Notices, CombatModeIsToldOnlyWithAController) {
	player_order_calls().clear();
	notice_combat_mode(true);
	EXPECT_TRUE(notice_queue().entries.empty()) << "no controller in use";
	// The call is recorded even though no line was queued, so the record alone does not show that
	// the player was told anything.
	EXPECT_EQ(player_order_calls(), std::vector<std::string>{"notice_combat_mode on"});
}
