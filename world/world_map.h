#ifndef LNTF_WORLD_WORLD_MAP_H
#define LNTF_WORLD_WORLD_MAP_H

#include "objs/tile_pos.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Chunk_flats;
class Container_game_object;
class Dead_body;
class Game_object;
class IDataSource;
class Map_patch_list;
class ODataSource;
class Shape;
class World_chunk;

// The world of one map number: the chunk pattern of each of its 192 x 192
// chunks (U7MAP), its table of chunks, each made on first reference, and its
// objects, read a superchunk (16 x 16 chunks) at a time when the view first
// needs them and evicted into a compact IREG image when the party is far
// away. The game window owns one per map number. The chunk patterns
// themselves (U7CHUNKS) are one table shared by every map.
class World_map {
public:
	static constexpr int c_num_superchunks = c_num_schunks * c_num_schunks;
	// A U7MAP file: 144 blocks of 16 x 16 16-bit pattern numbers.
	static constexpr size_t c_u7map_size = c_num_superchunks * 512;
	// The header of U7CHUNKS in its 3-byte form.
	static constexpr std::array<uint8_t, 10> c_wide_chunks_header{0xff, 0xff, 0xff, 0xff, 'o', 'r', 'v', 'n', 0, 0};
	// Containers inside containers deeper than this are skipped on reading,
	// so that hostile data cannot exhaust the stack.
	static constexpr int c_max_contents_depth = 32;

	explicit World_map(int num);
	~World_map();
	World_map(const World_map&) = delete;
	World_map& operator=(const World_map&) = delete;

	int get_num() const { return map_num; }
	bool is_map_read() const { return is_read; }

	// Every part of the engine reaches chunks this way; chunk numbers
	// outside 0 .. 191 are a programming error.
	World_chunk* get_chunk(int cx, int cy);
	// The chunk when it has been made, else null; makes nothing.
	World_chunk* find_chunk(int cx, int cy) const;
	// A new chunk in the slot, deleting the one that was there.
	World_chunk* make_chunk(int cx, int cy);
	// Empties the map: every chunk with its objects, cache and terrain, the
	// superchunk state and the cached images; map 0 also frees the pattern
	// table.
	void clear();

	// Whether the tile is blocked at its lift; false outside the world.
	bool is_tile_blocked(const Tile_pos& tile);

	// s = sy x 12 + sx of the superchunk holding chunk (cx, cy).
	static int superchunk_of(int cx, int cy) {
		return (cy / c_chunks_per_schunk) * c_num_schunks + cx / c_chunks_per_schunk;
	}
	// The first chunk of superchunk s.
	static int superchunk_cx(int s) { return (s % c_num_schunks) * c_chunks_per_schunk; }
	static int superchunk_cy(int s) { return (s / c_num_schunks) * c_chunks_per_schunk; }

	// The name of one of this map's files: unchanged for map 0, in the map's
	// folder otherwise; with the superchunk's two hexadecimal digits after it.
	std::string map_file_name(std::string_view base) const;
	std::string superchunk_file_name(std::string_view base, int s) const;

	// The pattern numbers or fixed objects changed: U7MAP must be written.
	bool is_map_modified() const { return map_modified; }
	void set_map_modified(bool on = true) { map_modified = on; }
	// The superchunk's fixed objects changed: its IFIX file must be written.
	bool is_fixed_modified(int s) const { return s >= 0 && s < c_num_superchunks && fixed_modified[s]; }
	void set_fixed_modified(int s, bool on = true) {
		if (s >= 0 && s < c_num_superchunks) {
			fixed_modified[s] = on;
		}
	}
	// Marks both for a change of the fixed objects of chunk (cx, cy).
	void note_fixed_change(int cx, int cy) {
		map_modified = true;
		set_fixed_modified(superchunk_of(cx, cy));
	}
	// Evictions in progress: while above 0, removing or moving fixed and
	// ground-layer objects records no map change.
	int get_caching_out() const { return caching_out; }
	void raise_caching_out() { caching_out++; }
	void lower_caching_out() { caching_out--; }

	// ---- The map and its patterns (U7MAP, U7CHUNKS) ----

	// Reads U7MAP (and for map 0 opens U7CHUNKS); every chunk goes and the
	// superchunk state starts afresh.
	void read_map();
	int get_pattern_number(int cx, int cy) const { return pattern_numbers[cx][cy]; }
	// Sets the chunk up again with pattern n; the map must then be written.
	void set_chunk_pattern(int cx, int cy, int n);
	// Gives the chunk the flats of its pattern number.
	void setup_chunk(int cx, int cy);
	void setup_superchunk_terrain(int s);
	// The next chunk (from just after (cx, cy), or from the first when cx is
	// -1) that uses pattern n; the view is centred on it.
	bool seek_chunk_pattern(int n, int& cx, int& cy, bool backward);
	// Writes U7MAP into <PATCH>.
	void write_static_map_file();

	static void open_chunk_patterns();
	// Pattern n, read when its slot is empty; null outside the table.
	static Chunk_flats* get_chunk_flats(int n);
	static Chunk_flats* read_chunk_flats(int n);
	static void read_all_chunk_flats();
	static void ensure_all_chunk_flats();
	static void free_chunk_flats();
	static void write_chunk_patterns();
	static int get_num_chunk_terrains() { return static_cast<int>(chunk_terrains.size()); }
	static bool uses_wide_patterns() { return wide_patterns; }
	static bool swap_patterns(int n);
	static bool delete_pattern(int n);
	// n -2 appends (a copy of the map editor's selected pattern when
	// duplicate is set); -1 .. table size - 1 inserts after n.
	static bool insert_pattern(int n, bool duplicate);
	// The end of terrain editing: the edited patterns kept as they are, or
	// put back; either way the chunks using a changed one are set up again.
	static void keep_pattern_edits();
	static void drop_pattern_edits();

	// Some chunk pattern changed, of any map: U7CHUNKS must be written.
	static bool are_patterns_modified() { return patterns_modified; }
	static void set_patterns_modified(bool on = true) { patterns_modified = on; }

	// ---- Superchunks ----

	bool is_superchunk_read(int s) const { return s >= 0 && s < c_num_superchunks && superchunk_read[s]; }
	// The evicted superchunk's IREG image; null when it has none.
	const uint8_t* get_cached_objects(int s) const { return cached_objects[s].get(); }
	int get_cached_size(int s) const { return cached_size[s]; }

	void read_superchunk(int s);
	void read_visible_superchunks();
	// Every read superchunk outside the 3 x 3 around chunk (cx, cy); all of
	// them for (-1, -1). Superchunks with changed fixed objects stay.
	void evict_superchunks(int cx, int cy);
	void evict_superchunk(int s);

	// ---- Fixed objects (IFIX) ----

	void read_ifix(int s);
	void read_ifix_chunk(IDataSource& data, int version, uint64_t offset, uint64_t size, int cx, int cy);
	// Into <PATCH>; the superchunk's change mark clears once the file is
	// complete.
	void write_ifix(int s);

	// ---- Movable objects (IREG) ----

	void read_ireg(int s);
	void write_superchunk_objects(int s, ODataSource& out);
	void write_ireg_superchunk(int s);
	// The gamedat IREG file of every superchunk that has one to write.
	void save_ireg_files();
	// Map editing: IFIX files, U7CHUNKS and U7MAP into <PATCH>.
	void save_static_map();

	// Reads entries until the end of the data or, inside a container, until
	// its end byte. Objects go into chunk (scx + x / 16, scy + y / 16) or the
	// container, with the given object flags as their starting flags.
	void parse_ireg_records(IDataSource& data, int scx, int scy, Container_game_object* container,
	                        unsigned long flags);
	// One special entry, after its 255, applied to the object (or reported
	// when there is none).
	void read_special_ireg_entry(IDataSource& data, Game_object* obj);
	// After an NPC record: its special entries up to and with the end mark.
	void apply_special_records(IDataSource& data, Game_object* obj);
	// Type 1 entries for the object's usecode scripts, then 255, 2 when the
	// end mark is asked for.
	static void write_ireg_scripts(ODataSource& out, const Game_object* obj, bool end_mark = false);

	// Bodies condemned while a superchunk was read, removed once it is.
	static std::vector<std::shared_ptr<Dead_body>>& get_bodies_to_remove() { return bodies_to_remove; }
	// Whether a 13-byte body record at that world tile, read as an old
	// save's, is also in the game's initial IREG data; builds the set on
	// first use for the running game.
	static bool body_in_initial_game(int x, int y, int shape);
	// Forgets the set, so that the next check builds it again.
	static void forget_initial_bodies();

	// ---- Map patches ----

	Map_patch_list* get_map_patches() { return patches.get(); }

	// ---- Map-wide tools ----

	// One frame per map of "<PATCH>/minimaps.vga": a pixel per chunk.
	static void save_minimap();
	void paint_minimap_frame(Shape& shape, const std::vector<uint8_t>& pattern_colours);
	// The colour of each pattern: the nearest of palette 0's first 224
	// colours to the mean of its rendered image.
	static std::vector<uint8_t> compute_pattern_colours();
	// Reads the whole map; bit s set for every shape the game uses.
	void find_used_shapes(uint8_t* bits, int length);
	// The next object of that shape (frame and quality unless -359) after
	// start in chunk order, or before it backwards; null after the last.
	Game_object* seek_shape(int shape, bool backwards, Game_object* start, int frame, int quality);

private:
	void reset_superchunk_state();
	// Reads the entries of one contents level (depth counts the containers
	// above it).
	void parse_ireg_level(IDataSource& data, int scx, int scy, Container_game_object* container,
	                      unsigned long flags, int depth);
	void read_ireg_contents(IDataSource& data, int scx, int scy, Container_game_object* container,
	                        unsigned long flags, int depth);

	int map_num;
	bool is_read = false;
	bool map_modified = false;
	// [cx][cy]
	std::array<std::array<uint16_t, c_num_chunks>, c_num_chunks> pattern_numbers{};
	std::array<std::array<std::unique_ptr<World_chunk>, c_num_chunks>, c_num_chunks> chunks;
	std::array<bool, c_num_superchunks> superchunk_read{};
	std::array<bool, c_num_superchunks> fixed_modified{};
	std::array<std::unique_ptr<uint8_t[]>, c_num_superchunks> cached_objects;
	std::array<int32_t, c_num_superchunks> cached_size;
	int caching_out = 0;
	std::unique_ptr<Map_patch_list> patches;

	static std::vector<std::unique_ptr<Chunk_flats>> chunk_terrains;
	static std::unique_ptr<std::istream> chunks_stream;
	static bool wide_patterns;
	static bool all_patterns_read;
	static bool patterns_modified;
	static std::vector<std::shared_ptr<Dead_body>> bodies_to_remove;
};

#endif
