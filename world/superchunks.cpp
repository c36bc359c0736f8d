// Reading superchunks as the view needs them, evicting them into IREG
// images far from the party, and saving a map's files.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "files/commit_file.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "world/map_patch.h"
#include "world/world_map.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {
constexpr unsigned long superchunk_object_flags = 1ul << 11;

// The whole file in memory, read at once; empty when it is not there.
std::vector<uint8_t> read_whole_file(const std::string& name) {
	std::vector<uint8_t> bytes;
	std::unique_ptr<std::istream> in;
	try {
		// Opening is the test that the file is there: asking first opens it twice.
		open_istream(in, name);
	} catch (const file_exception&) {
		return bytes;
	}
	in->seekg(0, std::ios::end);
	const std::streamoff size = in->tellg();
	if (size <= 0) {
		return bytes;
	}
	in->seekg(0);
	bytes.resize(static_cast<size_t>(size));
	in->read(reinterpret_cast<char*>(bytes.data()), size);
	// A read can stop short of the measured size; the unread tail is cut off so that it is not
	// parsed as records.
	bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0)));
	return bytes;
}
} // namespace

void World_map::read_superchunk(int s) {
	{
		// The ground's objects, the fixed ones and the movable ones are
		// each ordered through one index of the chunks' objects, made once
		// for the three.
		const World_chunk::Bulk_placing placing;
		setup_superchunk_terrain(s);
		read_ifix(s);
		read_ireg(s);
	}
	if (!bodies_to_remove.empty()) {
		std::vector<std::shared_ptr<Dead_body>> bodies;
		// The list is swapped out first, so the loop walks its own vector even if a removal
		// touches the member.
		bodies.swap(bodies_to_remove);
		for (const std::shared_ptr<Dead_body>& body : bodies) {
			if (body->get_chunk()) {
				body->remove_all_contents();
				body->remove_self();
			}
		}
	}
	// The superchunk counts as read before the patches run, so a check of this flag from inside
	// apply does not start a second read.
	superchunk_read[s] = true;
	patches->apply(*this, s);
}

// An image left by evict_superchunk wins over the file, since it holds the later state. A cached
// size of 0 is still a valid image; -1 means there is none.
void World_map::read_ireg(int s) {
	const int scx = superchunk_cx(s);
	const int scy = superchunk_cy(s);
	if (cached_objects[s] && cached_size[s] >= 0) {
		// The image goes once it is read, whatever it held.
		const std::unique_ptr<uint8_t[]> image = std::move(cached_objects[s]);
		const int size = cached_size[s];
		cached_size[s] = -1;
		if (size > 0) {
			IBufferDataView data(image.get(), static_cast<size_t>(size));
			parse_ireg_records(data, scx, scy, nullptr, superchunk_object_flags);
		}
	} else {
		const std::vector<uint8_t> bytes = read_whole_file(superchunk_file_name("<GAMEDAT>/u7ireg", s));
		if (bytes.empty()) {
			return;
		}
		IBufferDataView data(bytes.data(), bytes.size());
		parse_ireg_records(data, scx, scy, nullptr, superchunk_object_flags);
	}
	// A book on a shelf of Serpent Isle's original map stands inside the
	// shelf; it goes up onto it.
	if (s == 131 && game_type == SERPENT_ISLE) {
		Game_object_vector found;
		Game_object::search_nearby_at(found, Tile_pos(2936, 2726, 0), 787, 0, 0, c_any_qual, 5);
		if (!found.empty()) {
			found.front()->move(2937, 2727, 2, -1);
		}
	}
	// save_ireg_files prefers an image to the live objects, so one left behind here would be saved
	// in place of later changes.
	cached_objects[s].reset();
	cached_size[s] = -1;
}

void World_map::read_visible_superchunks() {
	const Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return;
	}
	// Whatever the scroll position holds, the walk stays on the world's 12 x
	// 12 superchunks.
	const int tx0 = wrap_tile(gwin->get_scrolltx());
	const int ty0 = wrap_tile(gwin->get_scrollty());
	const int w = std::max(0, gwin->get_game_width());
	const int h = std::max(0, gwin->get_game_height());
	// The walk starts one tile early: with 256 tiles to a superchunk, a view at tile 256 gives 255
	// / 256 = 0 and takes in superchunk 0 too. At tile 0 the division truncates to 0, so the index
	// is not negative.
	const int sx0 = ((tx0 - 1) / c_tiles_per_schunk) % c_num_schunks;
	const int sy0 = ((ty0 - 1) / c_tiles_per_schunk) % c_num_schunks;
	// Tiles are 8 pixels wide, and 8 more tiles are added as a margin. A 320 pixel view at tile 0
	// reaches tile 40 + 8 = 48, which is chunk 3.
	const int lcx = (tx0 + (w + 6) / 8 + 8) / c_tiles_per_chunk;
	const int lcy = (ty0 + (h + 6) / 8 + 8) / c_tiles_per_chunk;
	// The end is exclusive and looks one chunk further: with 16 chunks to a superchunk, last chunk
	// 15 gives 16 / 16 + 1 = 2, so superchunk 1 is read as well.
	const int sxs = ((lcx + 1) / c_chunks_per_schunk + 1) % c_num_schunks;
	const int sys = ((lcy + 1) / c_chunks_per_schunk + 1) % c_num_schunks;
	if (sy0 == sys) {
		return;
	}
	// Both loops step modulo the world's width and test for inequality, so a range across the
	// edge, say 11 up to 1, visits 11 and then 0.
	for (int sy = sy0; sy != sys; sy = (sy + 1) % c_num_schunks) {
		for (int sx = sx0; sx != sxs; sx = (sx + 1) % c_num_schunks) {
			const int s = sy * c_num_schunks + sx;
			if (!superchunk_read[s]) {
				read_superchunk(s);
			}
		}
	}
}

// Keeps the three by three block around the given chunk, wrapping at the world's edges; -1 for
// either coordinate keeps nothing. Superchunks with changed fixed objects stay too, as the image
// holds only what write_superchunk_objects writes.
void World_map::evict_superchunks(int cx, int cy) {
	std::array<bool, c_num_superchunks> keep{};
	if (cx != -1 && cy != -1) {
		const int sx = cx / c_chunks_per_schunk;
		const int sy = cy / c_chunks_per_schunk;
		// Adding 11 modulo 12 steps back by one without going negative: row 0 gives 11.
		for (const int row : {(sy + 11) % 12, sy, (sy + 1) % 12}) {
			for (const int column : {(sx + 11) % 12, sx, (sx + 1) % 12}) {
				keep[row * c_num_schunks + column] = true;
			}
		}
	}
	for (int s = 0; s < c_num_superchunks; s++) {
		if (!keep[s] && superchunk_read[s] && !fixed_modified[s]) {
			evict_superchunk(s);
		}
	}
}

// Works in three stages: collect and measure, write the image, then remove the objects. Each early
// return comes before the first removal, so a superchunk that cannot be evicted stays whole.
void World_map::evict_superchunk(int s) {
	if (fixed_modified[s]) {
		return;
	}
	// Eviction is not an edit, so both flags are put back at the end, whatever the removals do to
	// them.
	const bool was_map_modified = map_modified;
	const bool were_patterns_modified = patterns_modified;
	const int scx = superchunk_cx(s);
	const int scy = superchunk_cy(s);
	std::vector<Game_object_shared> objects;
	std::vector<std::shared_ptr<Actor>> actors;
	long total = 0;
	for (int cy = scy; cy < scy + c_chunks_per_schunk; cy++) {
		for (int cx = scx; cx < scx + c_chunks_per_schunk; cx++) {
			const int size = get_chunk(cx, cy)->collect_movable_objects(objects, actors);
			// A negative size from one chunk gives up the whole superchunk.
			if (size < 0) {
				return;
			}
			// The two extra bytes are the zero word that write_superchunk_objects puts after each
			// chunk, even an empty one.
			total += size + 2;
		}
	}
	// The image is written before anything leaves: an object that writes
	// other than it said keeps the whole superchunk here.
	auto image = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
	OBufferDataSpan span(image.get(), static_cast<size_t>(total));
	write_superchunk_objects(s, span);
	if (!span.good() || span.get_pos() != static_cast<uint64_t>(total)) {
		std::cerr << "Superchunk " << s << " of map " << map_num << " wrote " << span.get_pos() << " of the " << total
		          << " bytes its objects announced; it stays in memory." << std::endl;
		return;
	}
	superchunk_read[s] = false;
	// No return lies between this call and lower_caching_out, so the two stay paired.
	raise_caching_out();
	cached_objects[s] = std::move(image);
	cached_size[s] = static_cast<int32_t>(total);
	// The vector's shared references keep each object alive through its own removal.
	for (const Game_object_shared& obj : objects) {
		obj->remove_all_contents();
		obj->remove_self();
	}
	objects.clear();
	// Actors are not removed here; they only have their schedules restarted.
	for (const std::shared_ptr<Actor>& actor : actors) {
		actor->restart_schedule();
	}
	for (int cy = scy; cy < scy + c_chunks_per_schunk; cy++) {
		for (int cx = scx; cx < scx + c_chunks_per_schunk; cx++) {
			get_chunk(cx, cy)->release_cache();
		}
	}
	fixed_modified[s] = false;
	lower_caching_out();
	map_modified = was_map_modified;
	patterns_modified = were_patterns_modified;
}

// Eviction and saving both write through here, so an image can go to disk byte for byte as a file.
// A change of layout must also reach the sizes evict_superchunk adds up.
void World_map::write_superchunk_objects(int s, ODataSource& out) {
	const int scx = superchunk_cx(s);
	const int scy = superchunk_cy(s);
	for (int cy = scy; cy < scy + c_chunks_per_schunk; cy++) {
		for (int cx = scx; cx < scx + c_chunks_per_schunk; cx++) {
			get_chunk(cx, cy)->walk_objects_for_saving([&out](Game_object* obj) { obj->write_ireg(out); });
			out.write_u16(0);
		}
	}
}

void World_map::write_ireg_superchunk(int s) {
	const std::string name = superchunk_file_name("<GAMEDAT>/u7ireg", s);
	OCommitFileDataSource out(name);
	write_superchunk_objects(s, out);
	// The stream is checked before commit, so a failed write throws without committing.
	if (!out.good()) {
		LNTF_THROW(file_write_exception, name);
	}
	out.commit();
}

// Each superchunk is saved from its image if it has one, else from its live objects. One that has
// neither was not read, and its file is left as it is.
void World_map::save_ireg_files() {
	if (map_num != 0) {
		// The name serves only to find the map's folder, the part before the last slash.
		const std::string probe = map_file_name("<GAMEDAT>/u7ireg");
		make_directory(probe.substr(0, probe.rfind('/')), 0755, true);
	}
	for (int s = 0; s < c_num_superchunks; s++) {
		if (cached_objects[s] && cached_size[s] >= 0) {
			const std::string name = superchunk_file_name("<GAMEDAT>/u7ireg", s);
			OCommitFileDataSource out(name);
			out.write_bytes(cached_objects[s].get(), static_cast<size_t>(cached_size[s]));
			out.commit();
		} else if (superchunk_read[s]) {
			write_ireg_superchunk(s);
		}
	}
}

void World_map::save_static_map() {
	make_directory("<PATCH>", 0755, true);
	if (map_num != 0) {
		// The map's own folder under the patch folder.
		const std::string probe = map_file_name("<PATCH>/u7map");
		make_directory(probe.substr(0, probe.rfind('/')), 0755, true);
	}
	// Only superchunks with changed fixed objects are written, and patterns only if modified,
	// while the map file is written on each call.
	for (int s = 0; s < c_num_superchunks; s++) {
		if (fixed_modified[s]) {
			write_ifix(s);
		}
	}
	if (patterns_modified) {
		write_chunk_patterns();
	}
	write_static_map_file();
}
