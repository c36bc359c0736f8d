// The records of the map-editor link byte by byte, their lengths, and their
// frames.
#include "platform/local_socket.h"
#include "support/editor_record_fixtures.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Sends editor records through the engine's own send functions into one end of a socket pair and
// reads the frames raw from the other end. The bytes are compared with literal values or with
// records built separately by the fixtures, then decoded again and decoded at wrong lengths. The
// sends go through the link's global client state, so each test must install a client socket first
// and close the link at its end, or the next test inherits it.
TEST(EditorRecords, EggRecordsBothWays) {
	int sockets[2];
	ASSERT_TRUE(platform::socket_pair(sockets));
	editor_set_client_socket(sockets[0]);
	EXPECT_EQ(editor_client_state, 1);
	Editor_egg_data d;
	d.tx = 1000;
	d.ty = 2000;
	d.lift = 3;
	d.shape = 275;
	d.frame = -1;
	d.type = 5;
	d.criteria = 2;
	d.probability = 255;
	d.distance = 5;
	d.nocturnal = true;
	d.hatched = true;
	d.data1 = 0xffff;
	d.data3 = 7;
	d.usecode_name = "name";
	EXPECT_EQ(editor_send_egg(editor_client_state, nullptr, d), 0);
	// Five header bytes come before the payload: two fixed marker bytes, the length with its low
	// byte first, and the type. The 68 payload bytes are 64 fixed ones plus the four letters of
	// the name.
	std::vector<uint8_t> frame(5 + 68);
	ASSERT_EQ(platform::socket_receive(sockets[1], frame.data(), frame.size()), 73);
	EXPECT_EQ(frame[0], 0x81);
	EXPECT_EQ(frame[1], 0xf3);
	EXPECT_EQ(frame[2], 68);
	EXPECT_EQ(frame[4], editor_msg_egg_record);
	const uint8_t* p = frame.data() + 5;
	EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 12), (std::vector<uint8_t>{0xe8, 0x03, 0, 0}));
	EXPECT_EQ(std::vector<uint8_t>(p + 24, p + 28), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
	// Distance takes four bytes and the flags one byte each; nocturnal and hatched give the two
	// ones.
	EXPECT_EQ(std::vector<uint8_t>(p + 40, p + 48), (std::vector<uint8_t>{5, 0, 0, 0, 1, 0, 1, 0}));
	EXPECT_EQ(std::vector<uint8_t>(p + 60, p + 68), (std::vector<uint8_t>{4, 0, 0, 0, 'n', 'a', 'm', 'e'}));
	Editor_egg_data back;
	EXPECT_TRUE(decode_egg_record(p, 68, back));
	EXPECT_EQ(back.tx, 1000);
	EXPECT_EQ(back.frame, -1);
	EXPECT_EQ(back.data1, 0xffff);
	EXPECT_TRUE(back.nocturnal);
	EXPECT_FALSE(back.once);
	EXPECT_EQ(back.usecode_name, "name");
	// Lengths other than the record's own, and names reaching past it.
	EXPECT_FALSE(decode_egg_record(p, 67, back));
	EXPECT_FALSE(decode_egg_record(p, 69, back));
	EXPECT_FALSE(decode_egg_record(p, 63, back));
	// Byte 63 is the top byte of the name length at offset 60, so the length turns from 4 into
	// 0x80000004. That is negative as a signed number and far past the record as an unsigned one,
	// while the record's own size stays right.
	std::vector<uint8_t> lying(p, p + 68);
	lying[63] = 0x80;
	EXPECT_FALSE(decode_egg_record(lying.data(), 68, back));
	// A payload too long for a frame is refused whole.
	const std::vector<uint8_t> huge(819, 0);
	EXPECT_EQ(editor_send_message(editor_client_state, 9, huge.data(), 819), -1);
	editor_server_close();
	platform::socket_close(sockets[1]);
	EXPECT_EQ(editor_client_state, -1);
	EXPECT_EQ(editor_send_message(editor_client_state, 4, nullptr, 0), -1);
}

namespace {
using Bytes = std::vector<uint8_t>;

// The frame the other end of the link got: type and payload.
std::pair<int, Bytes> next_frame(int socket) {
	return test_support::read_editor_frame(socket, 0);
}

// Holds a connected link for one test. The first socket is handed to the link, so only the second
// is closed here.
struct Link_pair {
	int sockets[2] = {-1, -1};
	Link_pair() {
		// ASSERT_TRUE returns from the function and cannot be used in a constructor, so a failure
		// here is recorded without stopping the test.
		EXPECT_TRUE(platform::socket_pair(sockets));
		editor_set_client_socket(sockets[0]);
	}
	// Runs even when an ASSERT leaves the test early, so the global client state does not leak
	// into the next test.
	~Link_pair() {
		editor_server_close();
		platform::socket_close(sockets[1]);
	}
};
} // namespace

TEST(EditorRecords, ObjectAndContainerRecordsByTheByte) {
	Link_pair link;
	// Carries the same values as the send call below, so whole records can be compared; the
	// container check reuses it.
	test_support::Editor_object_fixture f;
	f.x = 1000;
	f.y = 2000;
	f.lift = 3;
	f.shape = 800;
	f.frame = 1;
	f.name = "chest";
	ASSERT_EQ(editor_send_object(editor_client_state, 1, nullptr, 1000, 2000, 3, 800, 1, 0, "chest"), 0);
	auto [type, bytes] = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 1);
	ASSERT_EQ(bytes.size(), 41u);
	EXPECT_EQ(bytes, test_support::editor_object_record(f));
	EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{0xe8, 0x03, 0, 0}));
	EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 36), (Bytes{5, 0, 0, 0}));
	Editor_object_fields back;
	EXPECT_TRUE(decode_object_record(bytes.data(), 41, back));
	EXPECT_EQ(back.name, "chest");
	EXPECT_FALSE(decode_object_record(bytes.data(), 40, back)) << "41 expected";
	EXPECT_FALSE(decode_object_record(bytes.data(), 42, back));

	// A name is taken up to its first zero byte; an empty one makes 36 bytes.
	ASSERT_EQ(editor_send_object(editor_client_state, 22, nullptr, 0, 0, 0, 5, 0, 0, std::string("\0x", 2)), 0);
	// The name sent was a zero byte and an x, kept whole by the explicit length of 2. Nothing of
	// it is written, leaving the 32 bytes before the name length and the 4 of the length itself.
	std::tie(type, bytes) = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 22);
	EXPECT_EQ(bytes.size(), 36u);

	ASSERT_EQ(editor_send_container(editor_client_state, nullptr, 1000, 2000, 3, 800, 1, 0, "chest", 12, true, true),
	          0);
	std::tie(type, bytes) = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 40);
	EXPECT_EQ(bytes, test_support::editor_container_record(f, 12, true, true));
	ASSERT_EQ(bytes.size(), 44u);
	// The container record is the 41-byte object record with three bytes after the name: the 12
	// and the two flags.
	EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{12, 1, 1}));
	Editor_container_fields box;
	EXPECT_TRUE(decode_container_record(bytes.data(), 44, box));
	EXPECT_FALSE(decode_container_record(bytes.data(), 43, box));

	// A record too long for a frame is refused whole: nothing goes out.
	EXPECT_EQ(editor_send_object(editor_client_state, 1, nullptr, 0, 0, 0, 0, 0, 0, std::string(783, 'n')), -1);
	// With 36 fixed bytes, a name of 783 makes 819, one over the limit, and 782 makes exactly 818.
	// The refusal must leave the link connected, as the next send uses it.
	EXPECT_EQ(editor_client_state, 1);
	EXPECT_EQ(editor_send_object(editor_client_state, 1, nullptr, 0, 0, 0, 0, 0, 0, std::string(782, 'n')), 0);
	std::tie(type, bytes) = next_frame(link.sockets[1]);
	EXPECT_EQ(bytes.size(), 818u) << "the largest that fits, and nothing before it";
}

TEST(EditorRecords, NpcBargeAndStatusRecordLengths) {
	Link_pair link;
	Editor_npc_data npc;
	npc.name = "Iolo";
	// The -1 and the 255 check that a negative value and a full byte survive the round trip
	// compared below.
	npc.schedules = {{1, 2, 100, 200, 0}, {3, 4, -1, 300, 1}, {7, 255, 3071, 0, 15}};
	ASSERT_EQ(editor_send_npc(editor_client_state, nullptr, npc), 0);
	auto [type, bytes] = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 3);
	EXPECT_EQ(bytes.size(), 166u);
	test_support::Editor_npc_fixture f;
	f.name = "Iolo";
	f.usecode = 0;
	f.schedules = {{1, 2, 100, 200, 0}, {3, 4, -1, 300, 1}, {7, 255, 3071, 0, 15}};
	EXPECT_EQ(bytes, test_support::editor_npc_record(f));
	Editor_npc_data back;
	EXPECT_TRUE(decode_npc_record(bytes.data(), 166, back));
	EXPECT_EQ(back.schedules, npc.schedules);
	EXPECT_FALSE(decode_npc_record(bytes.data(), 165, back));
	// The count is set apart from the list of schedules, so the fixture can claim more entries
	// than the decoder accepts.
	f.count = 9;
	const Bytes nine = test_support::editor_npc_record(f);
	EXPECT_FALSE(decode_npc_record(nine.data(), static_cast<int>(nine.size()), back)) << "more than 8 entries";

	Editor_barge_data barge;
	barge.shape = -1;
	barge.xtiles = 4;
	ASSERT_EQ(editor_send_barge(editor_client_state, nullptr, barge), 0);
	std::tie(type, bytes) = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 36);
	EXPECT_EQ(bytes, test_support::editor_barge_record(0, 0, 0, 0, -1, 0, 4, 0, 0));
	// Makes the buffer 41 bytes long, so the decoder can be given the overlong length without
	// reading past its end. The first decode still passes the true 40.
	bytes.push_back(0);
	Editor_barge_data b;
	EXPECT_TRUE(decode_barge_record(bytes.data(), 40, b));
	EXPECT_FALSE(decode_barge_record(bytes.data(), 41, b));

	ASSERT_EQ(editor_send_status(editor_client_state, 0, 4, 12, true, false, true, 5), 0);
	std::tie(type, bytes) = next_frame(link.sockets[1]);
	EXPECT_EQ(type, 6);
	// Only the fields that differ from the fixture's defaults are set; tile_grid stays false,
	// matching the false sent between two trues, which would expose swapped flags.
	test_support::Editor_status_fixture s;
	s.edit_lift = 4;
	s.skip_lift = 12;
	s.map_edit = true;
	s.modified = true;
	s.edit_mode = 5;
	EXPECT_EQ(bytes, test_support::editor_status_record(s));
	Editor_status_fields st;
	ASSERT_TRUE(decode_status_record(bytes.data(), 19, st));
	EXPECT_EQ(st.edit_lift, 4);
	EXPECT_EQ(st.skip_lift, 12);
	EXPECT_TRUE(st.map_edit);
	EXPECT_FALSE(st.tile_grid);
	EXPECT_TRUE(st.modified);
	EXPECT_EQ(st.edit_mode, 5);
	for (int length : {0, 18, 20}) {
		// The 19-byte record grows to 20 on the first round, so that even the longest length tried
		// stays inside the buffer.
		bytes.resize(20, 0);
		EXPECT_FALSE(decode_status_record(bytes.data(), length, st)) << length;
	}
}
