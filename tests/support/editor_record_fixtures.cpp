#include "support/editor_record_fixtures.h"

#include "objs/barge_object.h"
#include "objs/egg_object.h"
#include "platform/local_socket.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>

namespace test_support {

namespace {
void put(std::vector<unsigned char>& out, uint64_t v, int bytes) {
	for (int i = 0; i < bytes; i++) {
		out.push_back(static_cast<unsigned char>(v >> (8 * i)));
	}
}
} // namespace

std::vector<unsigned char> editor_object_record(const Editor_object_fixture& obj) {
	std::vector<unsigned char> out;
	put(out, obj.handle, 8);
	for (int v : {obj.x, obj.y, obj.lift, obj.shape, obj.frame, obj.quality}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, obj.name.size(), 4);
	out.insert(out.end(), obj.name.begin(), obj.name.end());
	return out;
}

std::vector<unsigned char> editor_container_record(const Editor_object_fixture& obj, int hit_points,
                                                   bool invisible, bool okay_to_take) {
	std::vector<unsigned char> out = editor_object_record(obj);
	put(out, static_cast<uint8_t>(hit_points), 1);
	put(out, invisible ? 1 : 0, 1);
	put(out, okay_to_take ? 1 : 0, 1);
	return out;
}

std::vector<unsigned char> editor_barge_record(uint64_t handle, int x, int y, int lift, int shape, int frame,
                                               int xtiles, int ytiles, int dir) {
	std::vector<unsigned char> out;
	put(out, handle, 8);
	for (int v : {x, y, lift, shape, frame, xtiles, ytiles, dir}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	return out;
}

std::vector<unsigned char> editor_npc_record(const Editor_npc_fixture& npc) {
	std::vector<unsigned char> out;
	put(out, npc.handle, 8);
	for (int v : {npc.x, npc.y, npc.lift, npc.shape, npc.frame, npc.face}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, npc.name.size(), 4);
	out.insert(out.end(), npc.name.begin(), npc.name.end());
	put(out, static_cast<uint16_t>(npc.npc_num), 2);
	put(out, static_cast<uint16_t>(npc.ident), 2);
	put(out, static_cast<uint32_t>(npc.usecode), 4);
	put(out, npc.usecode_name.size(), 4);
	out.insert(out.end(), npc.usecode_name.begin(), npc.usecode_name.end());
	for (int v : npc.properties) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, static_cast<uint16_t>(npc.attack_mode), 2);
	put(out, static_cast<uint16_t>(npc.alignment), 2);
	put(out, npc.flags_low, 4);
	put(out, npc.flags_high, 4);
	put(out, npc.type_flags, 4);
	put(out, static_cast<uint16_t>(npc.count >= 0 ? npc.count : static_cast<int>(npc.schedules.size())), 2);
	for (const Editor_npc_schedule& e : npc.schedules) {
		put(out, static_cast<uint16_t>(e.time), 2);
		put(out, static_cast<uint16_t>(e.type), 2);
		for (int v : {e.x, e.y, e.lift}) {
			put(out, static_cast<uint32_t>(v), 4);
		}
	}
	return out;
}

std::vector<unsigned char> editor_frame(int type, const std::vector<unsigned char>& payload, int length) {
	std::vector<unsigned char> out = {0x81, 0xf3};
	put(out, static_cast<uint16_t>(length >= 0 ? length : static_cast<int>(payload.size())), 2);
	put(out, static_cast<uint8_t>(type), 1);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

std::vector<unsigned char> editor_status_record(const Editor_status_fixture& status) {
	std::vector<unsigned char> out;
	for (int v : {status.zero, status.edit_lift, status.skip_lift}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	for (bool flag : {status.map_edit, status.tile_grid, status.modified}) {
		put(out, flag ? 1 : 0, 1);
	}
	put(out, static_cast<uint32_t>(status.edit_mode), 4);
	return out;
}

Editor_link::Editor_link() {
	EXPECT_TRUE(platform::socket_pair(sockets));
	editor_set_client_socket(sockets[0]);
	cheat.map_edit_mode = true;
}

Editor_link::~Editor_link() {
	cheat.map_edit_mode = false;
	editor_server_close();
	break_link();
	Egg_object::get_studio_edit_egg().reset();
	Barge_object::get_studio_edit_barge().reset();
	studio_edit_object.reset();
}

void Editor_link::break_link() {
	if (sockets[1] >= 0) {
		platform::socket_close(sockets[1]);
		sockets[1] = -1;
	}
}

std::pair<int, std::vector<uint8_t>> Editor_link::receive() {
	auto frame = read_editor_frame(sockets[1], 0);
	EXPECT_NE(frame.first, -2) << "a frame cut short or without its magic";
	return frame.first < 0 ? std::pair<int, std::vector<uint8_t>>{-1, {}} : frame;
}

std::pair<int, std::vector<unsigned char>> read_editor_frame(int socket, int timeout_ms) {
	unsigned char head[5];
	const platform::Read_result r = platform::socket_receive_all(socket, head, 5, timeout_ms);
	if (r.end != platform::Read_end::complete) {
		return {r.got == 0 ? -1 : -2, {}};
	}
	if ((head[0] | head[1] << 8) != 0xf381) {
		return {-2, {}};
	}
	std::vector<unsigned char> payload(static_cast<size_t>(head[2] | head[3] << 8));
	if (platform::socket_receive_all(socket, payload.data(), payload.size(), timeout_ms).end !=
	    platform::Read_end::complete) {
		return {-2, {}};
	}
	return {head[4], payload};
}

} // namespace test_support
