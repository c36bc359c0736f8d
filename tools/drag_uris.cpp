/*
 * Reads and writes the editor's drop texts leniently. The parsers start at the first full stop
 * without looking at the prefix, so telling the kinds apart is left to the is_ functions. Values
 * go straight into the caller's variables until one fails, and the result says how many were read;
 * anything after them is ignored. The writers join the numbers with full stops in the order in
 * which the parsers read them.
 */
#include "tools/drag_uris.h"

#include <cctype>
#include <climits>
#include <cstddef>

namespace {
constexpr const char* shape_prefix = "file:///U7SHAPEID.";
constexpr const char* chunk_prefix = "file:///U7CHUNKID.";
constexpr const char* npc_prefix = "file:///U7NPCID.";
constexpr const char* combo_prefix = "file:///U7COMBOID.";
// A member is at most this many; a text cannot hold more members than it
// has full stops for, so a huge count allocates no more than the text.
constexpr size_t max_members = 4096;

bool starts_with_prefix(const std::string& text, const char* prefix) {
	const std::string whole(prefix);
	// The second comparison leaves out the prefix's first 7 characters, so "/U7NPCID.5" matches
	// too. Each prefix passed here is longer than that, which keeps the subtraction from wrapping.
	return text.compare(0, whole.size(), whole) == 0 || text.compare(0, whole.size() - 7, whole, 7) == 0;
}

// Reads "." and a decimal integer from pos; false (pos unchanged) on a
// mismatch or a number beyond 32 bits.
bool read_value(const std::string& text, size_t& pos, int& out) {
	size_t p = pos;
	if (p >= text.size() || text[p] != '.') {
		return false;
	}
	++p;
	// White space after the full stop is skipped, so ". 12" reads as 12. The cast is needed
	// because isspace is undefined for a negative char.
	while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
		++p;
	}
	bool negative = false;
	if (p < text.size() && (text[p] == '-' || text[p] == '+')) {
		negative = text[p] == '-';
		++p;
	}
	if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) {
		return false;
	}
	long long value = 0;
	while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
		value = value * 10 + (text[p] - '0');
		// Stops a long run of digits before value can overflow. INT_MAX + 1 is still allowed for
		// the sake of "-2147483648" and is refused below without the minus.
		if (value > static_cast<long long>(INT_MAX) + 1) {
			return false;
		}
		++p;
	}
	value = negative ? -value : value;
	if (value > INT_MAX || value < INT_MIN) {
		return false;
	}
	out = static_cast<int>(value);
	pos = p;
	return true;
}

int read_values(const std::string& text, size_t& pos, int* const* values, int count) {
	int read = 0;
	// Stops at the first value that fails; pos stays in front of it and the later targets are not
	// touched.
	while (read < count && read_value(text, pos, *values[read])) {
		++read;
	}
	return read;
}
} // namespace

bool is_shape_drag_uri(const std::string& text) {
	return starts_with_prefix(text, shape_prefix);
}
bool is_chunk_drag_uri(const std::string& text) {
	return starts_with_prefix(text, chunk_prefix);
}
bool is_npc_drag_uri(const std::string& text) {
	return starts_with_prefix(text, npc_prefix);
}
bool is_combo_drag_uri(const std::string& text) {
	return starts_with_prefix(text, combo_prefix);
}

int parse_shape_drag_uri(const std::string& text, int& file, int& shape, int& frame) {
	// None of the prefixes has an earlier full stop, so this finds the one that closes the prefix
	// and opens the first number.
	size_t pos = text.find('.');
	if (pos == std::string::npos) {
		return 0;
	}
	int* const values[] = {&file, &shape, &frame};
	return read_values(text, pos, values, 3);
}

int parse_chunk_drag_uri(const std::string& text, int& number) {
	size_t pos = text.find('.');
	if (pos == std::string::npos) {
		return 0;
	}
	int* const values[] = {&number};
	return read_values(text, pos, values, 1);
}

int parse_npc_drag_uri(const std::string& text, int& number) {
	// The prefix is not looked at, so one number is read in the same way for both kinds.
	return parse_chunk_drag_uri(text, number);
}

int parse_combo_drag_uri(const std::string& text, int& xtiles, int& ytiles, int& tiles_right, int& tiles_below,
                         int& count, std::vector<Drag_combo_element>& members) {
	members.clear();
	size_t pos = text.find('.');
	if (pos == std::string::npos) {
		return 0;
	}
	int* const header[] = {&xtiles, &ytiles, &tiles_right, &tiles_below, &count};
	int read = read_values(text, pos, header, 5);
	// A short header or a negative count ends here without members, though the header values that
	// were read have been stored.
	if (read < 5 || count < 0) {
		return read;
	}
	const size_t wanted = static_cast<size_t>(count);
	// Beyond max_members the rest is left unread, while count keeps the number from the text.
	// Callers should therefore go by members.size().
	for (size_t i = 0; i < wanted && i < max_members; i++) {
		Drag_combo_element e;
		int* const values[] = {&e.tx, &e.ty, &e.tz, &e.shape, &e.frame};
		const int got = read_values(text, pos, values, 5);
		// Added even when incomplete. With a count of 2 and only 7 member numbers, the second
		// member has tx and ty, its other fields stay zero, and the result is 5 + 7 = 12.
		members.push_back(e);
		read += got;
		if (got < 5) {
			break;
		}
	}
	return read;
}

std::string make_shape_drag_uri(int file, int shape, int frame) {
	return std::string(shape_prefix) + std::to_string(file) + "." + std::to_string(shape) + "." +
	       std::to_string(frame);
}

std::string make_chunk_drag_uri(int number) {
	return std::string(chunk_prefix) + std::to_string(number);
}

std::string make_npc_drag_uri(int number) {
	return std::string(npc_prefix) + std::to_string(number);
}

std::string make_combo_drag_uri(int xtiles, int ytiles, int tiles_right, int tiles_below,
                                const std::vector<Drag_combo_element>& members) {
	// The count is taken from the vector, so it matches the members written after it.
	std::string out = std::string(combo_prefix) + std::to_string(xtiles) + "." + std::to_string(ytiles) + "." +
	                  std::to_string(tiles_right) + "." + std::to_string(tiles_below) + "." +
	                  std::to_string(members.size());
	for (const Drag_combo_element& e : members) {
		// This order must stay the same as in the parser's list of values, or a text would not
		// read back as it was written.
		for (const int v : {e.tx, e.ty, e.tz, e.shape, e.frame}) {
			out += "." + std::to_string(v);
		}
	}
	return out;
}
