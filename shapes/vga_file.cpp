/*
 * Opens shape archives and reads their frames when they are first asked for. load_sources keeps
 * the opened sources with their entry counts and sizes the shape table, while load_imports does
 * the same for borrowed shapes and maps their numbers. get_frame looks among the imports first,
 * then in the archive's own table, and has the Shape load a frame it does not hold yet. The source
 * lists are handed over on each such load, so they must stay filled while frames may still be
 * requested. Loading again empties the tables, which ends the life of Shape pointers given out
 * before.
 */
#include "shapes/vga_file.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "files/utils.h"

#include <algorithm>
#include <cassert>

namespace {
// The entry count of a Flex, bounded by the index records the source really
// holds, so that a damaged count cannot size the shape table.
int flex_entry_count(IDataSource& source) {
	// The count takes the four bytes at offset 84, so a source under 88 bytes has none to read.
	const uint64_t size = source.get_size();
	if (size < 88) {
		return 0;
	}
	source.seek(84);
	const uint64_t claimed = source.read_u32();
	// Index records of 8 bytes start at offset 128. A source of 168 bytes has room for 5, so a
	// claimed count of 1000 comes back as 5.
	const uint64_t room = size > 128 ? (size - 128) / 8 : 0;
	return static_cast<int>(std::min<uint64_t>({claimed, room, static_cast<uint64_t>(INT32_MAX)}));
}
} // namespace

Vga_file::Vga_file(const File_spec& spec, const std::optional<File_spec>& patch) {
	load_files(spec, patch);
}

Vga_file::Vga_file(const std::vector<File_spec>& specs) {
	load_sources(specs);
}

bool Vga_file::load_files(const File_spec& spec, const std::optional<File_spec>& patch, bool clear_imports) {
	// The index is set to -1 so that each name is opened as a whole file, whatever index the
	// caller's spec holds.
	std::vector<File_spec> specs{File_spec(spec.name, -1)};
	if (patch) {
		specs.emplace_back(patch->name, -1);
	}
	return load_sources(specs, clear_imports);
}

IDataSource* Vga_file::open_source(const File_spec& spec, Shape_sources& into) {
	std::unique_ptr<IDataSource> source;
	bool is_patch = false;
	// A negative index means the file itself, any other an entry inside it. Only a whole file
	// whose name starts with "<PATCH>" is marked as a patch.
	if (spec.index < 0) {
		source = std::make_unique<IFileDataSource>(File_spec(spec.name, -1));
		is_patch = spec.name.rfind("<PATCH>", 0) == 0;
	} else {
		source = std::make_unique<IOrvanDataSource>(File_spec(spec.name, -1), static_cast<uint32_t>(spec.index));
	}
	if (!source->good()) {
		return nullptr;
	}
	// The list takes ownership; the pointer returned is good until that list is cleared.
	into.emplace_back(std::move(source), is_patch);
	return into.back().first.get();
}

bool Vga_file::load_sources(const std::vector<File_spec>& specs, bool clear_imports) {
	free_shapes();
	if (clear_imports) {
		free_imports();
	}
	const std::string first_name = specs.empty() ? std::string() : specs.front().name;
	// Kept apart from the opening below, because a patch may open while the first file is missing:
	// the archive then works but the result is false.
	const bool first_exists = !first_name.empty() && file_exists(first_name);
	int most = 0;
	for (const File_spec& spec : specs) {
		IDataSource* source = open_source(spec, sources);
		if (source == nullptr) {
			continue;
		}
		// Each source that opens overwrites this, so the last one decides what kind the archive
		// is.
		flex = Flex::is_flex(*source);
		if (flex) {
			const int count = flex_entry_count(*source);
			shape_counts.push_back(count);
			most = std::max(most, count);
		}
	}
	if (sources.empty()) {
		LNTF_THROW(file_open_exception, Path_aliases::expand_path(first_name));
	}
	if (!flex) {
		shape_counts.assign(1, 1);
		shapes.resize(1);
		IDataSource* last = sources.back().first.get();
		last->seek(0);
		shapes[0].read_all_frames(last);
		return true;
	}
	// The largest count wins, so a patch can add shapes: 1000 entries in the file and 1024 in the
	// patch give a table of 1024.
	shapes.resize(static_cast<size_t>(most));
	return first_exists;
}

bool Vga_file::load_imports(const File_spec& spec, const std::vector<std::pair<int, int>>& pairs) {
	free_imports();
	IDataSource* source = open_source(spec, import_sources);
	// Shapes can only be borrowed from a Flex; any other file is as good as
	// missing, and this archive stays the kind it is.
	if (source != nullptr && !Flex::is_flex(*source)) {
		import_sources.clear();
		source = nullptr;
	}
	if (source == nullptr) {
		// The numbers are still recorded, with -1, so that get_frame gives null for them instead
		// of showing the archive's own shape of that number.
		for (const auto& [shapenum, source_shape] : pairs) {
			import_map[shapenum] = Import_record{source_shape, -1, -1};
		}
		return false;
	}
	import_counts.push_back(flex_entry_count(*source));
	flex = true;
	for (const auto& [shapenum, source_shape] : pairs) {
		// The index is taken before the slot is added, so it names the new slot. A number listed
		// twice keeps the later pair.
		import_map[shapenum] = Import_record{source_shape, static_cast<int>(imported_shapes.size()),
		                                     static_cast<int>(import_sources.size()) - 1};
		imported_shapes.emplace_back();
	}
	return true;
}

const Vga_file::Import_record* Vga_file::find_import(int shapenum) const {
	const auto it = import_map.find(shapenum);
	return it == import_map.end() ? nullptr : &it->second;
}

Shape_frame* Vga_file::get_frame(int shapenum, int framenum) {
	if (const Import_record* import = find_import(shapenum)) {
		if (import->imported_index < 0 || static_cast<size_t>(import->imported_index) >= imported_shapes.size()) {
			return nullptr;
		}
		Shape& shape = imported_shapes[import->imported_index];
		if (Shape_frame* frame = shape.get_frame(framenum)) {
			return frame;
		}
		// The frame is read under the number the shape has in its source: for the pair (5, 12), a
		// request for shape 5 reads shape 12.
		return shape.load_frame(import_sources, import->source_shape, framenum, import_counts, import->source_index);
	}
	// An archive without entries is odd input, not a broken caller.
	if (shapenum < 0 || static_cast<size_t>(shapenum) >= shapes.size()) {
		return nullptr;
	}
	Shape& shape = shapes[shapenum];
	if (Shape_frame* frame = shape.get_frame(framenum)) {
		return frame;
	}
	return shape.load_frame(sources, shapenum, framenum, shape_counts, -1);
}

Shape* Vga_file::get_shape(int shapenum) {
	Shape* shape = nullptr;
	if (const Import_record* import = find_import(shapenum)) {
		// A missing import source leaves its shapes without frames.
		if (import->imported_index < 0) {
			return nullptr;
		}
		assert(!imported_shapes.empty());
		if (static_cast<size_t>(import->imported_index) >= imported_shapes.size()) {
			return nullptr;
		}
		shape = &imported_shapes[import->imported_index];
	} else {
		if (shapenum < 0 || static_cast<size_t>(shapenum) >= shapes.size()) {
			return nullptr;
		}
		shape = &shapes[shapenum];
	}
	// Frame 0 is requested before the loop asks for the number of frames, which it then checks
	// again on each pass.
	if (!shape->get_frame(0)) {
		get_frame(shapenum, 0);
	}
	for (uint32_t f = 1; f < shape->get_num_frames(); f++) {
		if (!shape->get_frame(static_cast<int>(f))) {
			get_frame(shapenum, static_cast<int>(f));
		}
	}
	return shape;
}

// Loads nothing, so the shape may still be without frames.
Shape* Vga_file::find_shape(int shapenum) {
	if (const Import_record* import = find_import(shapenum)) {
		if (import->imported_index < 0 || static_cast<size_t>(import->imported_index) >= imported_shapes.size()) {
			return nullptr;
		}
		return &imported_shapes[import->imported_index];
	}
	if (shapenum < 0 || static_cast<size_t>(shapenum) >= shapes.size()) {
		return nullptr;
	}
	return &shapes[shapenum];
}

Shape* Vga_file::reset_shape(int shapenum) {
	if (shapenum < 0 || shapenum > 2047) {
		return nullptr;
	}
	// Works on the archive's own table even when the number is imported.
	if (static_cast<size_t>(shapenum) < shapes.size()) {
		shapes[shapenum].reset();
		return &shapes[shapenum];
	}
	if (!flex) {
		return nullptr;
	}
	// Asking for shape 1500 in a table of 1024 grows it to 1501. Growing may move every Shape, so
	// pointers to shapes fetched earlier must be fetched again.
	shapes.resize(static_cast<size_t>(shapenum) + 1);
	return &shapes[shapenum];
}

void Vga_file::free_shapes() {
	shapes.clear();
	sources.clear();
	shape_counts.clear();
}

void Vga_file::free_imports() {
	imported_shapes.clear();
	import_sources.clear();
	import_counts.clear();
	// With the map empty, numbers that were imported refer to the archive's own shapes again.
	import_map.clear();
}
