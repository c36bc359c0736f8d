// The map's pattern numbers (U7MAP) and the shared table of chunk patterns
// (U7CHUNKS), with the map editor's operations on them.
#include "files/commit_file.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstring>
#include <iostream>

// The index is the pattern number, and an entry stays null until its pattern is first asked for.
// Made chunks point at these objects without owning them, so detach a pattern from its chunks
// before freeing it. Moving the owning pointers about within the table leaves those chunks valid.
std::vector<std::unique_ptr<Chunk_flats>> World_map::chunk_terrains;
// Kept open after the table is sized, because read_chunk_flats fetches single records from it on
// demand.
std::unique_ptr<std::istream> World_map::chunks_stream;
bool World_map::wide_patterns = false;
bool World_map::all_patterns_read = false;

namespace {
constexpr size_t wide_header_size = 10;

int record_size(bool wide) {
	return wide ? Chunk_flats::c_wide_record_size : Chunk_flats::c_narrow_record_size;
}

// Every map of the game window, the given one included when it is not one
// of them.
template <class F>
void for_each_game_map(World_map* self, F&& visit) {
	bool seen_self = false;
	if (Game_window* gwin = Game_window::get_instance()) {
		for (int i = 0; i < gwin->get_map_count(); i++) {
			if (World_map* m = gwin->get_map(i)) {
				seen_self = seen_self || m == self;
				visit(*m);
			}
		}
	}
	if (self && !seen_self) {
		visit(*self);
	}
}

// The made chunks of the map.
template <class F>
void for_each_made_chunk(World_map& map, F&& visit) {
	for (int cx = 0; cx < c_num_chunks; cx++) {
		for (int cy = 0; cy < c_num_chunks; cy++) {
			if (World_chunk* chunk = map.find_chunk(cx, cy)) {
				visit(*chunk);
			}
		}
	}
}

void set_all_dirty() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// The chunks of the game window's maps (but map number skip, which may be
// going) let go of patterns about to be freed.
void detach_maps_terrain(int skip) {
	Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return;
	}
	for (int i = 0; i < gwin->get_map_count(); i++) {
		// A skip of -1 matches no index, so then no map is left out.
		World_map* m = i == skip ? nullptr : gwin->get_map(i);
		if (!m) {
			continue;
		}
		for_each_made_chunk(*m, [](World_chunk& chunk) {
			if (chunk.get_terrain()) {
				chunk.set_pattern(nullptr);
			}
		});
	}
}
} // namespace

// Map 0 has to be read first: it opens the shared table whose size is used below to check the
// numbers of every map. A missing or short map file is not an error here; the bytes that were not
// read stay 0 and so name pattern 0.
void World_map::read_map() {
	if (map_num == 0) {
		open_chunk_patterns();
	}
	map_modified = false;
	const std::string patch_name = map_file_name("<PATCH>/u7map");
	const std::string static_name = map_file_name("<STATIC>/u7map");
	std::unique_ptr<std::istream> in;
	const std::string* opened = &static_name;
	try {
		if (Path_aliases::is_defined("<PATCH>") && file_exists(patch_name)) {
			opened = &patch_name;
			open_istream(in, patch_name);
		} else {
			open_istream(in, static_name);
		}
	} catch (const file_exception&) {
		in.reset();
	}
	std::vector<uint8_t> bytes(c_u7map_size, 0);
	if (!in) {
		if (!game_is_editing) {
			std::cerr << "Map file '" << static_name << "' not found." << std::endl;
		}
	} else {
		in->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
		const auto got = static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0));
		if (got < bytes.size()) {
			std::cerr << "Map file '" << *opened << "' holds " << got << " of " << bytes.size()
			          << " bytes; the rest of the map uses pattern 0." << std::endl;
		}
	}
	const int count = get_num_chunk_terrains();
	int beyond = 0;
	for (int s = 0; s < c_num_superchunks; s++) {
		// Each superchunk takes 512 bytes: 16 rows of 16 two-byte numbers, low byte first. For s =
		// 3, r = 2, c = 5 the number is at 1536 + 2 * 37 = 1610, and the bytes 0x34 0x01 there
		// give 308.
		const uint8_t* block = bytes.data() + static_cast<size_t>(s) * 512;
		for (int r = 0; r < 16; r++) {
			for (int c = 0; c < 16; c++) {
				int n = block[2 * (r * 16 + c)] | (block[2 * (r * 16 + c) + 1] << 8);
				// With an empty table there is no pattern to fall back on, so the numbers are then
				// kept as read.
				if (n >= count && count > 0) {
					beyond++;
					n = 0;
				}
				pattern_numbers[superchunk_cx(s) + c][superchunk_cy(s) + r] = static_cast<uint16_t>(n);
			}
		}
	}
	if (beyond > 0) {
		std::cerr << "Map file '" << *opened << "' names " << beyond << " chunk patterns beyond the " << count
		          << " of U7CHUNKS; those chunks use pattern 0." << std::endl;
	}
	// Chunks made from the earlier numbers are dropped, so that none outlives the numbers it was
	// set up with.
	for (auto& column : chunks) {
		for (auto& chunk : column) {
			chunk.reset();
		}
	}
	reset_superchunk_state();
	is_read = true;
}

void World_map::open_chunk_patterns() {
	// No chunk may keep a pattern of the table replaced here.
	detach_maps_terrain(-1);
	chunk_terrains.clear();
	chunks_stream.reset();
	all_patterns_read = false;
	const bool has_patch = Path_aliases::is_defined("<PATCH>");
	std::unique_ptr<std::istream> in;
	try {
		if (has_patch && file_exists("<PATCH>/u7chunks")) {
			open_istream(in, "<PATCH>/u7chunks");
		} else {
			open_istream(in, "<STATIC>/u7chunks");
		}
	} catch (const file_exception&) {
		// Only the editor, with a patch directory to write to, can go on without a pattern file;
		// otherwise the exception goes to the caller.
		if (!game_is_editing || !has_patch) {
			throw;
		}
		// A new game being made starts with one empty pattern.
		OCommitFileDataSource out("<PATCH>/u7chunks");
		out.write_bytes(c_wide_chunks_header.data(), c_wide_chunks_header.size());
		const std::vector<uint8_t> empty(Chunk_flats::c_wide_record_size, 0);
		out.write_bytes(empty.data(), empty.size());
		out.commit();
		open_istream(in, "<PATCH>/u7chunks");
	}
	std::array<uint8_t, wide_header_size> head{};
	in->read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
	const bool got_head = in->gcount() == static_cast<std::streamsize>(head.size());
	// The narrow form has no header, so its first ten bytes are already pattern data. A file too
	// short to hold the header counts as narrow.
	wide_patterns = got_head && head == c_wide_chunks_header;
	// A file shorter than the header leaves the stream in a failed state, in which the seek to its
	// end would not work.
	in->clear();
	in->seekg(0, std::ios::end);
	const std::streamoff size = std::max<std::streamoff>(in->tellg(), 0);
	const std::streamoff header = wide_patterns ? static_cast<std::streamoff>(wide_header_size) : 0;
	// Only whole records count; a partial one at the end is ignored. The file made above, a header
	// and one wide record, gives a count of 1.
	const std::streamoff count = size > header ? (size - header) / record_size(wide_patterns) : 0;
	chunk_terrains.resize(static_cast<size_t>(count));
	chunks_stream = std::move(in);
}

// Reads record n from the file and puts it in the table, replacing what is there. Callers
// therefore check first that the entry is null; otherwise edits would be lost and chunks left
// pointing at a freed pattern. The table owns the result.
Chunk_flats* World_map::read_chunk_flats(int n) {
	if (n < 0 || n >= get_num_chunk_terrains()) {
		return nullptr;
	}
	const int size = record_size(wide_patterns);
	// Zeroed first, so a short read, or no stream at all, gives a pattern whose remaining bytes
	// are 0.
	std::vector<uint8_t> record(static_cast<size_t>(size), 0);
	if (chunks_stream) {
		// An earlier read that met the end of the file would otherwise make this seek fail.
		chunks_stream->clear();
		chunks_stream->seekg(static_cast<std::streamoff>(n) * size +
		                     (wide_patterns ? static_cast<std::streamoff>(wide_header_size) : 0));
		chunks_stream->read(reinterpret_cast<char*>(record.data()), size);
	}
	chunk_terrains[static_cast<size_t>(n)] = std::make_unique<Chunk_flats>(record.data(), wide_patterns);
	return chunk_terrains[static_cast<size_t>(n)].get();
}

Chunk_flats* World_map::get_chunk_flats(int n) {
	if (n < 0 || n >= get_num_chunk_terrains()) {
		return nullptr;
	}
	Chunk_flats* flats = chunk_terrains[static_cast<size_t>(n)].get();
	return flats ? flats : read_chunk_flats(n);
}

void World_map::read_all_chunk_flats() {
	for (int n = 0; n < get_num_chunk_terrains(); n++) {
		// Patterns already in memory may carry edits and may be in use by chunks, so they are not
		// read again.
		if (!chunk_terrains[static_cast<size_t>(n)]) {
			read_chunk_flats(n);
		}
	}
	all_patterns_read = true;
}

void World_map::ensure_all_chunk_flats() {
	if (!all_patterns_read) {
		read_all_chunk_flats();
	}
}

void World_map::free_chunk_flats() {
	// Map 0 frees the table once its own chunks are gone.
	detach_maps_terrain(0);
	chunk_terrains.clear();
	chunks_stream.reset();
	all_patterns_read = false;
}

// Rewrites the whole pattern file if at least one loaded pattern was modified. Entries never read
// cannot have changed, so they need no check.
void World_map::write_chunk_patterns() {
	const bool any_modified = std::any_of(chunk_terrains.begin(), chunk_terrains.end(),
	                                      [](const auto& flats) { return flats && flats->is_modified(); });
	if (!any_modified) {
		patterns_modified = false;
		return;
	}
	// This has to come before the form is changed below: read_chunk_flats works out a record's
	// place and size from wide_patterns, which must still describe the file being read.
	ensure_all_chunk_flats();
	OCommitFileDataSource out("<PATCH>/u7chunks");
	// One flat that does not fit the narrow form moves the whole file to the wide one, since all
	// its records share one size.
	if (!wide_patterns && std::any_of(chunk_terrains.begin(), chunk_terrains.end(),
	                                  [](const auto& flats) { return flats && flats->needs_wide_entries(); })) {
		wide_patterns = true;
	}
	if (wide_patterns) {
		out.write_bytes(c_wide_chunks_header.data(), c_wide_chunks_header.size());
	}
	std::vector<uint8_t> record(Chunk_flats::c_wide_record_size, 0);
	for (const auto& flats : chunk_terrains) {
		int size = record_size(wide_patterns);
		if (flats) {
			size = flats->write_record(record.data(), wide_patterns);
			flats->set_modified(false);
		} else {
			// The buffer still holds the pattern written before. A zero record is written in place
			// of the missing one, so that the patterns after it keep their numbers.
			std::fill(record.begin(), record.end(), 0);
			std::cerr << "nullptr terrain.  U7chunks may be bad." << std::endl;
		}
		out.write_bytes(record.data(), static_cast<size_t>(size));
	}
	// Checked before the commit, so a failed write throws without committing and patterns_modified
	// is not cleared.
	if (!out.good()) {
		LNTF_THROW(file_write_exception, "<PATCH>/u7chunks");
	}
	out.commit();
	patterns_modified = false;
}

void World_map::write_static_map_file() {
	const std::string name = map_file_name("<PATCH>/u7map");
	OCommitFileDataSource out(name);
	// The order must match read_map: superchunk by superchunk, then row by row, which is not the
	// order of the array in memory.
	for (int s = 0; s < c_num_superchunks; s++) {
		for (int r = 0; r < 16; r++) {
			for (int c = 0; c < 16; c++) {
				out.write_u16(pattern_numbers[superchunk_cx(s) + c][superchunk_cy(s) + r]);
			}
		}
	}
	if (!out.good()) {
		LNTF_THROW(file_write_exception, name);
	}
	out.commit();
	map_modified = false;
}

void World_map::setup_chunk(int cx, int cy) {
	World_chunk* chunk = get_chunk(cx, cy);
	int n = pattern_numbers[cx][cy];
	// The fallback to pattern 0 applies to this chunk's terrain only; the stored number is left
	// alone. With an empty table get_chunk_flats returns null and the chunk is given no pattern.
	if (n >= get_num_chunk_terrains()) {
		n = 0;
	}
	chunk->set_pattern(get_chunk_flats(n));
}

void World_map::setup_superchunk_terrain(int s) {
	const int scx = superchunk_cx(s);
	const int scy = superchunk_cy(s);
	// 256 chunks at once, most of them sharing their patterns with others.
	const World_chunk::Bulk_placing placing;
	for (int cy = scy; cy < scy + c_chunks_per_schunk; cy++) {
		for (int cx = scx; cx < scx + c_chunks_per_schunk; cx++) {
			setup_chunk(cx, cy);
		}
	}
}

void World_map::set_chunk_pattern(int cx, int cy, int n) {
	// Stored first, because setup_chunk takes the pattern from this array.
	pattern_numbers[cx][cy] = static_cast<uint16_t>(n);
	setup_chunk(cx, cy);
	map_modified = true;
}

// Exchanges pattern n with the one after it, so the last pattern is refused. The maps' numbers are
// exchanged too, and the world looks as before.
bool World_map::swap_patterns(int n) {
	const int count = get_num_chunk_terrains();
	if (n < 0 || n >= count - 1) {
		return false;
	}
	// Both are loaded before the exchange. An entry still null would later be read from the file
	// by its new index and get the other's record.
	get_chunk_flats(n)->set_modified();
	get_chunk_flats(n + 1)->set_modified();
	std::swap(chunk_terrains[static_cast<size_t>(n)], chunk_terrains[static_cast<size_t>(n) + 1]);
	patterns_modified = true;
	// No chunk needs setting up again. With n = 5, a chunk that used 5 now says 6, and entry 6
	// holds the very object the chunk already points at.
	for_each_game_map(nullptr, [n](World_map& m) {
		for (auto& column : m.pattern_numbers) {
			for (uint16_t& p : column) {
				if (p == n) {
					p = static_cast<uint16_t>(n + 1);
				} else if (p == n + 1) {
					p = static_cast<uint16_t>(n);
				}
			}
		}
		m.map_modified = true;
	});
	set_all_dirty();
	return true;
}

bool World_map::delete_pattern(int n) {
	const int count = get_num_chunk_terrains();
	if (n < 0 || n >= count) {
		return false;
	}
	// Kept until no chunk refers to it any more.
	get_chunk_flats(n);
	std::unique_ptr<Chunk_flats> gone = std::move(chunk_terrains[static_cast<size_t>(n)]);
	// The patterns behind n move down one place and no longer match their records in the file, so
	// they are loaded now and marked for writing. Those before n may stay unread.
	for (int i = n + 1; i < count; i++) {
		get_chunk_flats(i)->set_modified();
	}
	chunk_terrains.erase(chunk_terrains.begin() + n);
	patterns_modified = true;
	for_each_game_map(nullptr, [n, &gone](World_map& m) {
		for (auto& column : m.pattern_numbers) {
			for (uint16_t& p : column) {
				// With n = 4, number 5 becomes 4 and 3 stays. Number 4 itself becomes 3, so its
				// chunks take the pattern before the deleted one. Number 0 stays 0, which avoids
				// wrapping round to 65535.
				if (p >= n && p > 0) {
					p = static_cast<uint16_t>(p - 1);
				}
			}
		}
		m.map_modified = true;
		// Chunks that used the deleted pattern take the one now at their
		// number.
		for_each_made_chunk(m, [&m, &gone](World_chunk& chunk) {
			if (chunk.get_terrain() == gone.get()) {
				m.setup_chunk(chunk.get_cx(), chunk.get_cy());
			}
		});
	});
	set_all_dirty();
	return true;
}

// Adds a pattern after n: -1 puts it in front of all others, and -2 appends it at the end. It is
// blank unless duplicate is set, when it copies pattern n or, for -2, the one in
// cheat.paint_chunk. With -1 there is nothing to copy, so it is blank either way.
bool World_map::insert_pattern(int n, bool duplicate) {
	const int count = get_num_chunk_terrains();
	if (n != -2 && (n < -1 || n >= count)) {
		return false;
	}
	// Entries move below, after which an unread one could no longer be found in the file by its
	// index.
	ensure_all_chunk_flats();
	std::vector<uint8_t> record(Chunk_flats::c_wide_record_size, 0);
	int source = n;
	if (n == -2) {
		source = duplicate ? cheat.paint_chunk : -1;
		if (duplicate && (source < 0 || source >= count)) {
			return false;
		}
	}
	// Copied in the 3-byte form, which holds every flat whatever form the
	// file has.
	if (duplicate && source >= 0) {
		chunk_terrains[static_cast<size_t>(source)]->write_record(record.data(), true);
	}
	auto made = std::make_unique<Chunk_flats>(record.data(), true);
	made->set_modified();
	patterns_modified = true;
	if (n == -2) {
		chunk_terrains.push_back(std::move(made));
		for_each_game_map(nullptr, [](World_map& m) { m.map_modified = true; });
		return true;
	}
	const auto at = static_cast<size_t>(n + 1);
	chunk_terrains.insert(chunk_terrains.begin() + static_cast<long>(at), std::move(made));
	for (size_t i = at; i < chunk_terrains.size(); i++) {
		chunk_terrains[i]->set_modified();
	}
	// False when the new pattern is the last one, as no existing number moves then. With 5
	// patterns and n = 2, at is 3 and numbers 3 and 4 become 4 and 5; with n = 4 no number
	// changes.
	if (at + 1 < chunk_terrains.size()) {
		for_each_game_map(nullptr, [n](World_map& m) {
			for (auto& column : m.pattern_numbers) {
				for (uint16_t& p : column) {
					// The largest 16-bit number is left as it is, since adding 1 would wrap it to
					// 0.
					if (p > n && p < 0xffff) {
						p = static_cast<uint16_t>(p + 1);
					}
				}
			}
			m.map_modified = true;
		});
		set_all_dirty();
	}
	return true;
}

// Looks for the next chunk using pattern n, row by row, or the previous one if backward. A cx of
// -1 starts from the end of the map; otherwise the search starts beside the given chunk, so
// repeated calls step through the matches. When nothing is found, cx and cy are unchanged.
bool World_map::seek_chunk_pattern(int n, int& cx, int& cy, bool backward) {
	constexpr int last = c_num_chunks * c_num_chunks - 1;
	const int step = backward ? -1 : 1;
	int a;
	if (cx == -1) {
		a = backward ? last : 0;
	} else {
		a = cx + c_num_chunks * cy;
		if (a == (backward ? 0 : last)) {
			return false;
		}
		a += step;
	}
	for (; a >= 0 && a <= last; a += step) {
		if (pattern_numbers[a % c_num_chunks][a / c_num_chunks] == n) {
			cx = a % c_num_chunks;
			cy = a / c_num_chunks;
			if (Game_window* gwin = Game_window::get_instance()) {
				gwin->center_view_on(cx * c_tiles_per_chunk + 8, cy * c_tiles_per_chunk + 8, 0);
			}
			return true;
		}
	}
	return false;
}

namespace {
// Sets up again every made chunk, of every map, whose terrain is one of the
// changed patterns, so that its terrain objects follow the flats.
void set_up_chunks_of(const std::vector<const Chunk_flats*>& changed) {
	if (changed.empty()) {
		return;
	}
	// Chunks are matched by the address of their pattern, not by number, and are given the same
	// pattern again.
	for_each_game_map(nullptr, [&changed](World_map& m) {
		for_each_made_chunk(m, [&changed](World_chunk& chunk) {
			Chunk_flats* terrain = chunk.get_terrain();
			if (terrain && std::find(changed.begin(), changed.end(), terrain) != changed.end()) {
				chunk.set_pattern(terrain);
			}
		});
	});
}
} // namespace

// Edits are committed in all loaded patterns first, and only those reporting a change are
// collected, so the maps are walked once however many patterns changed. The table must not change
// in between, as the list holds bare pointers into it.
void World_map::keep_pattern_edits() {
	std::vector<const Chunk_flats*> kept;
	for (const auto& flats : chunk_terrains) {
		if (flats && flats->commit_edits()) {
			kept.push_back(flats.get());
		}
	}
	set_up_chunks_of(kept);
}

void World_map::drop_pattern_edits() {
	std::vector<const Chunk_flats*> reverted;
	// Unread entries are null and have no edits to drop.
	for (const auto& flats : chunk_terrains) {
		if (flats && flats->abort_edits()) {
			reverted.push_back(flats.get());
		}
	}
	set_up_chunks_of(reverted);
}
