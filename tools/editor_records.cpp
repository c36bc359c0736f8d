#include "tools/editor_records.h"

#include "tools/editor_server.h"

#include <cstring>
#include <vector>

namespace {
constexpr int egg_record_size = 64;

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
	}
}

uint32_t get_u32(const unsigned char* p) {
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
	       static_cast<uint32_t>(p[3]) << 24;
}

int get_i32(const unsigned char* p) {
	return static_cast<int32_t>(get_u32(p));
}
} // namespace

uint64_t editor_object_handle(const Game_object* obj) {
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(obj));
}

int editor_send_egg(int connection, const Game_object* egg, const Editor_egg_data& d) {
	std::vector<unsigned char> rec;
	const uint64_t handle = editor_object_handle(egg);
	put_u32(rec, static_cast<uint32_t>(handle & 0xffffffff));
	put_u32(rec, static_cast<uint32_t>(handle >> 32));
	for (const int v : {d.tx, d.ty, d.lift, d.shape, d.frame, d.type, d.criteria, d.probability, d.distance}) {
		put_u32(rec, static_cast<uint32_t>(v));
	}
	for (const bool flag : {d.nocturnal, d.once, d.hatched, d.auto_reset}) {
		rec.push_back(flag ? 1 : 0);
	}
	for (const int v : {d.data1, d.data2, d.data3}) {
		put_u32(rec, static_cast<uint32_t>(v));
	}
	const size_t name_length = std::strlen(d.usecode_name.c_str());
	if (egg_record_size + name_length > static_cast<size_t>(editor_max_payload)) {
		return -1;
	}
	put_u32(rec, static_cast<uint32_t>(name_length));
	rec.insert(rec.end(), d.usecode_name.begin(), d.usecode_name.begin() + static_cast<long>(name_length));
	return editor_send_message(connection, editor_msg_egg, rec.data(), static_cast<int>(rec.size()));
}

bool decode_egg_record(const unsigned char* data, int length, Editor_egg_data& out) {
	if (!data || length < egg_record_size) {
		return false;
	}
	out.handle = static_cast<uint64_t>(get_u32(data)) | static_cast<uint64_t>(get_u32(data + 4)) << 32;
	int* fields[] = {&out.tx, &out.ty, &out.lift, &out.shape, &out.frame, &out.type, &out.criteria, &out.probability,
	                 &out.distance};
	for (size_t i = 0; i < std::size(fields); i++) {
		*fields[i] = get_i32(data + 8 + 4 * i);
	}
	out.nocturnal = data[44] != 0;
	out.once = data[45] != 0;
	out.hatched = data[46] != 0;
	out.auto_reset = data[47] != 0;
	out.data1 = get_i32(data + 48);
	out.data2 = get_i32(data + 52);
	out.data3 = get_i32(data + 56);
	const uint32_t name_length = get_u32(data + 60);
	if (name_length > static_cast<uint32_t>(length - egg_record_size)) {
		return false;
	}
	out.usecode_name.assign(reinterpret_cast<const char*>(data + egg_record_size), name_length);
	return static_cast<uint32_t>(length) == egg_record_size + name_length;
}
