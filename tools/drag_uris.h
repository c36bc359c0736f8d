#ifndef LNTF_TOOLS_DRAG_URIS_H
#define LNTF_TOOLS_DRAG_URIS_H

#include <cstdint>
#include <string>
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

bool is_shape_drag_uri(const std::string& text);
bool is_chunk_drag_uri(const std::string& text);
bool is_npc_drag_uri(const std::string& text);
bool is_combo_drag_uri(const std::string& text);

// How many values were read; those not read keep what they held.
int parse_shape_drag_uri(const std::string& text, int& file, int& shape, int& frame);
int parse_chunk_drag_uri(const std::string& text, int& number);
int parse_npc_drag_uri(const std::string& text, int& number);
// The members come as far as the text holds them (the rest stay zero);
// none for a negative count.
int parse_combo_drag_uri(const std::string& text, int& xtiles, int& ytiles, int& tiles_right, int& tiles_below,
                         int& count, std::vector<Drag_combo_element>& members);

std::string make_shape_drag_uri(int file, int shape, int frame);
std::string make_chunk_drag_uri(int number);
std::string make_npc_drag_uri(int number);
std::string make_combo_drag_uri(int xtiles, int ytiles, int tiles_right, int tiles_below,
                                const std::vector<Drag_combo_element>& members);

#endif
