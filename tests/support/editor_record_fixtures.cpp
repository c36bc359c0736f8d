#include "support/editor_record_fixtures.h"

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

} // namespace test_support
