#ifndef LNTF_OBJS_CHUNK_FLATS_H
#define LNTF_OBJS_CHUNK_FLATS_H

#include "shapes/shapeid.h"

#include <array>
#include <cstdint>
#include <memory>

// One chunk pattern: the flat ShapeID of each of the 16 x 16 tiles, shared
// by every chunk that uses the pattern.
class Chunk_flats {
public:
	using Flats = std::array<ShapeID, 256>;

	// Every tile without a flat (shape -1).
	Chunk_flats() = default;
	// One U7CHUNKS record: 512 bytes of two-byte entries, or 768 of
	// three-byte (wide) entries, tile index y x 16 + x.
	Chunk_flats(const uint8_t* record, bool wide);
	Chunk_flats(const Chunk_flats&) = delete;
	Chunk_flats& operator=(const Chunk_flats&) = delete;

	const ShapeID& get_flat(int tx, int ty) const { return flats[static_cast<size_t>(tx + 16 * ty)]; }
	// Keeps the flats as they were before the first change, for the map
	// editor's undo, and marks the pattern changed.
	void set_flat(int tx, int ty, const ShapeID& id);
	bool is_modified() const { return modified; }
	bool has_undo() const { return undo_flats != nullptr; }

	// The chunks that use the pattern.
	int get_num_clients() const { return num_clients; }
	void add_client() { num_clients++; }
	void remove_client() { num_clients--; }

private:
	Flats flats;
	std::unique_ptr<Flats> undo_flats;
	int32_t num_clients = 0;
	bool modified = false;
};

#endif
