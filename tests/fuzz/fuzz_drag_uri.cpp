// Any bytes as a text dropped from the map editor: each kind is recognised
// and read; a text read whole is written again and reads to the same values.
#include "tools/drag_uri.h"

#include <string>
#include <string_view>
#include <vector>

namespace {
void check(bool ok) {
	if (!ok) {
		__builtin_trap();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string_view text(reinterpret_cast<const char*>(data), size);
	int a = -1;
	int b = -1;
	int c = -1;
	if (is_shape_drag_uri(text) && parse_shape_drag_uri(text, a, b, c) == 3) {
		int x = 0;
		int y = 0;
		int z = 0;
		const std::string again = make_shape_drag_uri(a, b, c);
		check(parse_shape_drag_uri(again, x, y, z) == 3 && x == a && y == b && z == c);
	}
	int n = -1;
	if (is_chunk_drag_uri(text) && parse_chunk_drag_uri(text, n) == 1) {
		int m = 0;
		check(parse_chunk_drag_uri(make_chunk_drag_uri(n), m) == 1 && m == n);
	}
	if (is_npc_drag_uri(text) && parse_npc_drag_uri(text, n) == 1) {
		int m = 0;
		check(parse_npc_drag_uri(make_npc_drag_uri(n), m) == 1 && m == n);
	}
	int h[5] = {};
	std::vector<Drag_combo_element> members;
	if (is_combo_drag_uri(text)) {
		const int read = parse_combo_drag_uri(text, h[0], h[1], h[2], h[3], h[4], members);
		check(read == 0 || (read == 5 + 5 * h[4] && members.size() == static_cast<size_t>(h[4])));
		check(members.size() <= size / 10);
	}
	return 0;
}
