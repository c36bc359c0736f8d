#ifndef LNTF_TOOLS_DRAG_URI_H
#define LNTF_TOOLS_DRAG_URI_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The texts the map editor drops on the game window: "file:///U7SHAPEID."
// then shape file, shape and frame; "file:///U7CHUNKID." and a chunk
// pattern; "file:///U7NPCID." and an NPC number; "file:///U7COMBOID." with
// xtiles, ytiles, tiles_right, tiles_below, count and five numbers per
// member. Numbers are decimal, optionally signed, separated by full stops;
// each prefix is also taken without its leading "file://".
struct Drag_combo_element {
	int32_t tx = 0;
	int32_t ty = 0;
	int32_t tz = 0;
	int32_t shape = 0;
	int32_t frame = 0;
};

// A position in a drop text.
class Drag_uri_reader {
public:
	explicit Drag_uri_reader(std::string_view text) : text(text) {}
	// Moves past the prefix, or past the prefix less its first 7 characters
	// ("file://"), when the text goes on with it; false when neither.
	bool skip_prefix(std::string_view prefix);
	// "." and a decimal 32-bit integer, optionally signed; false (the
	// position kept) on anything else or a number out of range.
	bool read_value(int32_t& out);
	// Nothing left but at most one line end.
	bool at_end() const;
	size_t left() const { return text.size() - pos; }

private:
	std::string_view text;
	size_t pos = 0;
};

bool is_shape_drag_uri(std::string_view text);
bool is_chunk_drag_uri(std::string_view text);
bool is_npc_drag_uri(std::string_view text);
bool is_combo_drag_uri(std::string_view text);

// Each reads a whole text of its kind: how many values were read. A text
// with fewer or more values than its kind has, or anything after them but
// one line end, is refused whole: 0, and nothing is written.
int parse_shape_drag_uri(std::string_view text, int& file, int& shape, int& frame);
int parse_chunk_drag_uri(std::string_view text, int& number);
int parse_npc_drag_uri(std::string_view text, int& number);
// The count must be 0 or more, fit the rest of the text (each member takes
// ten characters at least) and be followed by exactly that many members.
int parse_combo_drag_uri(std::string_view text, int& xtiles, int& ytiles, int& tiles_right, int& tiles_below,
                         int& count, std::vector<Drag_combo_element>& members);

// The writers: each writes at most its buffer's size (the terminating zero
// included) and gives the length the whole text needs.
constexpr size_t shape_drag_uri_size = 39;
constexpr size_t chunk_drag_uri_size = 25;
constexpr size_t npc_drag_uri_size = 25;
constexpr size_t combo_drag_uri_size(size_t count) {
	return 53 + 35 * count;
}
int make_shape_drag_uri(char* buffer, int file, int shape, int frame);
int make_chunk_drag_uri(char* buffer, int number);
int make_npc_drag_uri(char* buffer, int number);
// The members one after the other, each into the room left.
int make_combo_drag_uri(char* buffer, int xtiles, int ytiles, int tiles_right, int tiles_below, int count,
                        const Drag_combo_element* members);

// The same texts as strings, whole whatever their numbers.
std::string make_shape_drag_uri(int file, int shape, int frame);
std::string make_chunk_drag_uri(int number);
std::string make_npc_drag_uri(int number);
std::string make_combo_drag_uri(int xtiles, int ytiles, int tiles_right, int tiles_below,
                                const std::vector<Drag_combo_element>& members);

#endif
