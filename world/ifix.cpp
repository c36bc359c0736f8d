// The fixed objects of a superchunk: its IFIX file, one Flex entry per chunk.
#include "files/commit_file.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "world/world_map.h"

#include <iostream>
#include <vector>

namespace {
// Larger files, which no map holds, are read entry by entry.
constexpr uint64_t c_most_read_whole = 64u << 20;

// The file's bytes in memory, opened once; null where anything is out of
// the ordinary (no file, a folder, an empty or a larger file, a failed
// read), which the general file source then handles as it always does.
std::unique_ptr<IDataSource> read_whole(const std::string& name) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, name);
	} catch (const file_exception&) {
		return nullptr;
	}
	// A folder opens as a stream on some systems but gives no byte.
	if (!in || in->peek() == std::char_traits<char>::eof()) {
		return nullptr;
	}
	in->seekg(0, std::ios::end);
	const std::streamoff size = in->tellg();
	if (size <= 0 || static_cast<uint64_t>(size) > c_most_read_whole) {
		return nullptr;
	}
	in->seekg(0);
	auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
	in->read(reinterpret_cast<char*>(bytes.get()), size);
	if (in->gcount() != size) {
		return nullptr;
	}
	return std::make_unique<IBufferDataSource>(std::move(bytes), static_cast<size_t>(size));
}
} // namespace

void World_map::read_ifix(int s) {
	const std::string patch_name = superchunk_file_name("<PATCH>/u7ifix", s);
	const std::string name = Path_aliases::is_defined("<PATCH>") && file_exists(patch_name)
	                             ? patch_name
	                             : superchunk_file_name("<STATIC>/u7ifix", s);
	try {
		// Read in one go: its 256 entries are then taken from memory, not
		// sought and read one by one from the file.
		std::unique_ptr<IDataSource> source = read_whole(name);
		if (source == nullptr) {
			source = std::make_unique<IFileDataSource>(File_spec(name));
		}
		if (!source->good()) {
			if (!game_is_editing) {
				std::cerr << "Ifix file '" << name << "' not found." << std::endl;
			}
			return;
		}
		U7DataBuffer<Flex> flex(File_spec(name), std::move(source));
		const uint32_t version = flex.get_version();
		// Another version would need a record size this reader does not know.
		if (version > 1) {
			std::cerr << "Ifix file '" << name << "' has version " << version
			          << ", which cannot be read; its fixed objects are left out." << std::endl;
			return;
		}
		IDataSource& data = *flex.get_data_source();
		const int scx = superchunk_cx(s);
		const int scy = superchunk_cy(s);
		// A chunk may hold thousands of fixed objects: each is ordered only
		// against those it can overlap.
		const World_chunk::Bulk_placing placing;
		for (uint32_t i = 0; i < 256; i++) {
			uint64_t size = 0;
			const uint64_t offset = flex.entry_offset_and_size(i, size);
			if (size != 0) {
				read_ifix_chunk(data, static_cast<int>(version), offset, size, scx + static_cast<int>(i % 16),
				                scy + static_cast<int>(i / 16));
			}
		}
	} catch (const file_exception& err) {
		// The superchunk is then without fixed objects, as with no file.
		std::cerr << "Ifix file '" << name << "': " << err.what() << std::endl;
	}
}

void World_map::read_ifix_chunk(IDataSource& data, int version, uint64_t offset, uint64_t size, int cx, int cy) {
	const uint64_t available = offset < data.get_size() ? data.get_size() - offset : 0;
	const size_t length = static_cast<size_t>(size < available ? size : available);
	std::vector<uint8_t> bytes(length);
	data.seek(offset);
	data.read_bytes(bytes.data(), length);
	World_chunk* chunk = get_chunk(cx, cy);
	const size_t record = version == 1 ? 5 : 4;
	for (size_t at = 0; at + record <= length; at += record) {
		const uint8_t* r = bytes.data() + at;
		const int tx = r[0] >> 4;
		const int ty = r[0] & 15;
		int lift;
		int shape;
		int frame;
		if (version == 1) {
			lift = r[1];
			shape = r[2] | (r[3] << 8);
			frame = r[4];
		} else {
			lift = r[1] & 15;
			shape = r[2] | ((r[3] & 3) << 8);
			frame = r[3] >> 2;
		}
		const Game_object_shared obj = make_fixed_object(shape, frame, tx, ty, lift);
		chunk->add(obj.get());
	}
	chunk->setup_tile_levels();
}

void World_map::write_ifix(int s) {
	const std::string name = superchunk_file_name("<PATCH>/u7ifix", s);
	OCommitFileDataSource out(name);
	{
		Flex_writer writer(out, "Orvan", 256, 1);
		const int scx = superchunk_cx(s);
		const int scy = superchunk_cy(s);
		for (int cy = scy; cy < scy + c_chunks_per_schunk; cy++) {
			for (int cx = scx; cx < scx + c_chunks_per_schunk; cx++) {
				get_chunk(cx, cy)->write_ifix_objects(out, true);
				writer.end_entry();
			}
		}
		writer.close();
	}
	if (!out.good()) {
		LNTF_THROW(file_write_exception, name);
	}
	out.commit();
	fixed_modified[s] = false;
}
