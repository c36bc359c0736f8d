// The egg record of the map-editor link, and its frames.
#include "platform/local_socket.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>

#include <vector>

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
	std::vector<uint8_t> frame(5 + 68);
	ASSERT_EQ(platform::socket_receive(sockets[1], frame.data(), frame.size()), 73);
	EXPECT_EQ(frame[0], 0x81);
	EXPECT_EQ(frame[1], 0xf3);
	EXPECT_EQ(frame[2], 68);
	EXPECT_EQ(frame[4], editor_msg_egg);
	const uint8_t* p = frame.data() + 5;
	EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 12), (std::vector<uint8_t>{0xe8, 0x03, 0, 0}));
	EXPECT_EQ(std::vector<uint8_t>(p + 24, p + 28), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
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
