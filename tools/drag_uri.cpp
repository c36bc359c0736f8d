/*
 * Reads and writes the editor's drop texts strictly. A parser moves a Drag_uri_reader over the
 * prefix, a fixed number of values and the end of the text, collecting into locals, and sets the
 * caller's numbers only once all of it has passed. Each kind has one snprintf writer, shared by
 * the version that fills a fixed buffer and the one that returns a string. The string version runs
 * the writer twice, first to measure and then to fill.
 */
#include "tools/drag_uri.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {
constexpr std::string_view shape_prefix = "file:///U7SHAPEID.";
constexpr std::string_view chunk_prefix = "file:///U7CHUNKID.";
constexpr std::string_view npc_prefix = "file:///U7NPCID.";
constexpr std::string_view combo_prefix = "file:///U7COMBOID.";
// ".0.0.0.0.0": the shortest a combo member can be written.
constexpr size_t shortest_member = 10;

// The kind's prefix less its closing full stop: read_value reads that.
bool skip_kind(Drag_uri_reader& in, std::string_view prefix) {
	return in.skip_prefix(prefix.substr(0, prefix.size() - 1));
}

// The values in order, then the end; all or none.
bool read_all(Drag_uri_reader& in, std::initializer_list<int32_t*> values) {
	// Values read before a failure have already been stored, so callers pass locals and copy them
	// out only on success.
	for (int32_t* v : values) {
		if (!in.read_value(*v)) {
			return false;
		}
	}
	return true;
}

int parse_one(std::string_view text, std::string_view prefix, int& number) {
	Drag_uri_reader in(text);
	int32_t v = 0;
	if (!skip_kind(in, prefix) || !read_all(in, {&v}) || !in.at_end()) {
		return 0;
	}
	number = v;
	return 1;
}

// snprintf into what is left of the buffer; the length the text needs.
int write_at(char* buffer, size_t size, size_t at, const char* format, int a, int b, int c, int d, int e) {
	// Once the text has outgrown the buffer, the room is 0 and snprintf only measures. The
	// comparison comes first because size - at is unsigned and would wrap to a huge room.
	const size_t room = at < size ? size - at : 0;
	return std::snprintf(room > 0 ? buffer + at : nullptr, room, format, a, b, c, d, e);
}
} // namespace

bool Drag_uri_reader::skip_prefix(std::string_view prefix) {
	const std::string_view rest = text.substr(pos);
	if (rest.substr(0, prefix.size()) == prefix) {
		pos += prefix.size();
		return true;
	}
	const std::string_view shorter = prefix.size() >= 7 ? prefix.substr(7) : std::string_view();
	if (prefix.size() >= 7 && rest.substr(0, shorter.size()) == shorter) {
		pos += shorter.size();
		return true;
	}
	return false;
}

bool Drag_uri_reader::read_value(int32_t& out) {
	// Works on a copy of the position, so every early return leaves the reader where it was.
	size_t p = pos;
	if (p >= text.size() || text[p] != '.') {
		return false;
	}
	++p;
	bool negative = false;
	if (p < text.size() && (text[p] == '-' || text[p] == '+')) {
		negative = text[p] == '-';
		++p;
	}
	if (p >= text.size() || text[p] < '0' || text[p] > '9') {
		return false;
	}
	long long value = 0;
	while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
		value = value * 10 + (text[p] - '0');
		// Checked at each digit, so a long run of digits cannot overflow value. One more than
		// INT_MAX is let through because "-2147483648" needs it; the check after the sign refuses
		// it when positive.
		if (value > static_cast<long long>(INT_MAX) + 1) {
			return false;
		}
		++p;
	}
	value = negative ? -value : value;
	if (value > INT_MAX || value < INT_MIN) {
		return false;
	}
	out = static_cast<int32_t>(value);
	pos = p;
	return true;
}

bool Drag_uri_reader::at_end() const {
	const std::string_view rest = text.substr(pos);
	return rest.empty() || rest == "\n" || rest == "\r\n";
}

// These four test only the prefix with its full stop, so a text that passes may still be refused
// by its parser.
bool is_shape_drag_uri(std::string_view text) {
	return Drag_uri_reader(text).skip_prefix(shape_prefix);
}
bool is_chunk_drag_uri(std::string_view text) {
	return Drag_uri_reader(text).skip_prefix(chunk_prefix);
}
bool is_npc_drag_uri(std::string_view text) {
	return Drag_uri_reader(text).skip_prefix(npc_prefix);
}
bool is_combo_drag_uri(std::string_view text) {
	return Drag_uri_reader(text).skip_prefix(combo_prefix);
}

int parse_shape_drag_uri(std::string_view text, int& file, int& shape, int& frame) {
	Drag_uri_reader in(text);
	// Locals hold the values until the end check has passed, so a refused text leaves the caller's
	// numbers as they were.
	int32_t v[3] = {};
	if (!skip_kind(in, shape_prefix) || !read_all(in, {&v[0], &v[1], &v[2]}) || !in.at_end()) {
		return 0;
	}
	file = v[0];
	shape = v[1];
	frame = v[2];
	return 3;
}

int parse_chunk_drag_uri(std::string_view text, int& number) {
	return parse_one(text, chunk_prefix, number);
}

int parse_npc_drag_uri(std::string_view text, int& number) {
	return parse_one(text, npc_prefix, number);
}

int parse_combo_drag_uri(std::string_view text, int& xtiles, int& ytiles, int& tiles_right, int& tiles_below,
                         int& count, std::vector<Drag_combo_element>& members) {
	// Emptied before anything is read, so a refused text leaves no members from an earlier call.
	members.clear();
	Drag_uri_reader in(text);
	int32_t h[5] = {};
	// The sign is tested before the cast to size_t. The count is then held to what the rest can
	// contain: with 25 characters left, 25 / 10 allows 2 members and a count of 3 is refused, so a
	// huge count never reaches the allocation below.
	if (!skip_kind(in, combo_prefix) || !read_all(in, {&h[0], &h[1], &h[2], &h[3], &h[4]}) || h[4] < 0 ||
	    static_cast<size_t>(h[4]) > in.left() / shortest_member) {
		return 0;
	}
	std::vector<Drag_combo_element> read(static_cast<size_t>(h[4]));
	for (Drag_combo_element& e : read) {
		if (!read_all(in, {&e.tx, &e.ty, &e.tz, &e.shape, &e.frame})) {
			return 0;
		}
	}
	if (!in.at_end()) {
		return 0;
	}
	xtiles = h[0];
	ytiles = h[1];
	tiles_right = h[2];
	tiles_below = h[3];
	count = h[4];
	members = std::move(read);
	// Two members give 5 + 10 = 15 values.
	return 5 + 5 * count;
}

namespace {
int write_shape(char* buffer, size_t size, int file, int shape, int frame) {
	return std::snprintf(buffer, size, "file:///U7SHAPEID.%d.%d.%d", file, shape, frame);
}

int write_chunk(char* buffer, size_t size, int number) {
	return std::snprintf(buffer, size, "file:///U7CHUNKID.%d", number);
}

int write_npc(char* buffer, size_t size, int number) {
	return std::snprintf(buffer, size, "file:///U7NPCID.%d", number);
}

// The members one after the other, each into the room left in size.
int write_combo(char* buffer, size_t size, int xtiles, int ytiles, int tiles_right, int tiles_below, int count,
                const Drag_combo_element* members) {
	// length adds up what the text needs, not what was stored. When the buffer is full, the
	// remaining members are still measured and the result is the full length.
	size_t length = static_cast<size_t>(write_at(buffer, size, 0, "file:///U7COMBOID.%d.%d.%d.%d.%d", xtiles,
	                                             ytiles, tiles_right, tiles_below, count));
	for (int i = 0; i < count; i++) {
		const Drag_combo_element& e = members[i];
		length += static_cast<size_t>(
		    write_at(buffer, size, length, ".%d.%d.%d.%d.%d", e.tx, e.ty, e.tz, e.shape, e.frame));
	}
	return static_cast<int>(length);
}

// A string has room for any text: the whole of it, however long its
// numbers, where the editor's fixed buffers would cut it and so name
// another shape, pattern or NPC.
template <class Write>
std::string whole_text(Write write) {
	// A null buffer of size 0 stores nothing and gives the length without the terminating zero.
	const int length = write(nullptr, 0);
	// One character more for the zero that snprintf writes; the resize below takes it off again.
	std::string text(static_cast<size_t>(length) + 1, '\0');
	write(text.data(), text.size());
	text.resize(static_cast<size_t>(length));
	return text;
}
} // namespace

// The buffer must have room for shape_drag_uri_size characters. A result of that size or more
// means the text was cut.
int make_shape_drag_uri(char* buffer, int file, int shape, int frame) {
	return write_shape(buffer, shape_drag_uri_size, file, shape, frame);
}

int make_chunk_drag_uri(char* buffer, int number) {
	return write_chunk(buffer, chunk_drag_uri_size, number);
}

int make_npc_drag_uri(char* buffer, int number) {
	return write_npc(buffer, npc_drag_uri_size, number);
}

int make_combo_drag_uri(char* buffer, int xtiles, int ytiles, int tiles_right, int tiles_below, int count,
                        const Drag_combo_element* members) {
	// A negative count is sized as 0 members, since the cast would otherwise make it huge, and
	// write_combo then adds no members. For 2 members the buffer must hold 53 + 70 = 123
	// characters.
	const size_t size = combo_drag_uri_size(static_cast<size_t>(std::max(count, 0)));
	return write_combo(buffer, size, xtiles, ytiles, tiles_right, tiles_below, count, members);
}

std::string make_shape_drag_uri(int file, int shape, int frame) {
	return whole_text([&](char* buffer, size_t size) { return write_shape(buffer, size, file, shape, frame); });
}

std::string make_chunk_drag_uri(int number) {
	return whole_text([&](char* buffer, size_t size) { return write_chunk(buffer, size, number); });
}

std::string make_npc_drag_uri(int number) {
	return whole_text([&](char* buffer, size_t size) { return write_npc(buffer, size, number); });
}

std::string make_combo_drag_uri(int xtiles, int ytiles, int tiles_right, int tiles_below,
                                const std::vector<Drag_combo_element>& members) {
	// The count written comes from the vector itself, so it agrees with the members that follow.
	return whole_text([&](char* buffer, size_t size) {
		return write_combo(buffer, size, xtiles, ytiles, tiles_right, tiles_below, static_cast<int>(members.size()),
		                   members.data());
	});
}
