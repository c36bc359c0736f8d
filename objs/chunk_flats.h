#ifndef LNTF_OBJS_CHUNK_FLATS_H
#define LNTF_OBJS_CHUNK_FLATS_H

#include "shapes/shapeid.h"

#include <array>
#include <cstdint>
#include <memory>

class Image_buffer8;

// One chunk pattern: the flat ShapeID of each of the 16 x 16 tiles, shared
// by every chunk that uses the pattern, with its 128 x 128 rendering. The
// patterns that have a rendering form a ring ordered by last use, so that
// only about a hundred images stay in memory.
class Chunk_flats {
public:
	using Flats = std::array<ShapeID, 256>;
	static constexpr int c_image_side = 128;
	// More renderings than this and the least recently used one goes.
	static constexpr int c_max_images = 100;
	static constexpr int c_narrow_record_size = 512;
	static constexpr int c_wide_record_size = 768;

	// Every tile without a flat (shape -1).
	Chunk_flats();
	// One U7CHUNKS record: 512 bytes of two-byte entries, or 768 of
	// three-byte (wide) entries, tile index y x 16 + x.
	Chunk_flats(const uint8_t* record, bool wide);
	~Chunk_flats();
	Chunk_flats(const Chunk_flats&) = delete;
	Chunk_flats& operator=(const Chunk_flats&) = delete;

	const ShapeID& get_flat(int tx, int ty) const { return flats[static_cast<size_t>(tx + 16 * ty)]; }
	// Keeps the flats as they were before the first change, for the map
	// editor's undo, and marks the pattern changed.
	void set_flat(int tx, int ty, const ShapeID& id);
	bool is_modified() const { return modified; }
	void set_modified(bool on = true) { modified = on; }
	bool has_undo() const { return undo_flats != nullptr; }
	// Back to the flats before the first change; false when there were none.
	bool abort_edits();
	// Keeps the changes and renders again; false when there were none.
	bool commit_edits();

	// The record in the given form; answers its size (512 or 768).
	int write_record(uint8_t* out, bool wide) const;
	// A shape above 1023 or a frame above 31 does not fit the 2-byte form
	// (its frame field has five bits).
	bool needs_wide_entries() const;

	// The chunks that use the pattern.
	int get_num_clients() const { return num_clients; }
	void add_client() { num_clients++; }
	void remove_client() { num_clients--; }

	// Renders all 256 tiles (making the image first when there is none) and
	// answers the image.
	Image_buffer8* get_image();
	Image_buffer8* peek_image() const { return image.get(); }
	void free_image();
	// Drops the rendering of every pattern of the ring (their shapes were
	// read again); each is rendered anew when next painted.
	static void free_all_images();
	void render_tile(int tx, int ty);
	// Chunk (cx, cy) of the view tile by tile into the game window's buffer:
	// pass 1 the flat tiles, pass 2 the others as the objects they are.
	void paint_tiles(int cx, int cy, int pass) const;

	// Makes the pattern the most recently used one of the ring.
	void mark_used();
	void unlink_used();
	bool is_listed() const { return lru_older != nullptr; }
	static Chunk_flats* get_lru_newest() { return lru_newest; }
	static int get_lru_count() { return lru_count; }

private:
	Flats flats;
	std::unique_ptr<Flats> undo_flats;
	int32_t num_clients = 0;
	bool modified = false;
	std::unique_ptr<Image_buffer8> image;
	Chunk_flats* lru_older = nullptr;
	Chunk_flats* lru_newer = nullptr;

	static Chunk_flats* lru_newest;
	static int lru_count;
};

#endif
