#ifndef LNTF_SHAPES_VGA_FILE_H
#define LNTF_SHAPES_VGA_FILE_H

#include "files/data_source.h"
#include "files/file_spec.h"
#include "shapes/shape.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

// A shape archive: a Flex whose entry N is shape N, opened over a static file
// and patch files that replace its shapes, with shapes optionally borrowed
// from another archive. The archive keeps its sources open so that frames
// are read on demand.
class Vga_file {
public:
	struct Import_record {
		int source_shape;   // the shape's number in the import source
		int imported_index; // into imported_shapes; -1 when the source is missing
		int source_index;   // into import_sources; -1 when missing
	};

	Vga_file() = default;
	explicit Vga_file(const File_spec& spec, const std::optional<File_spec>& patch = std::nullopt);
	explicit Vga_file(const std::vector<File_spec>& specs);
	virtual ~Vga_file() = default;
	Vga_file(const Vga_file&) = delete;
	Vga_file& operator=(const Vga_file&) = delete;

	// True when the first file exists; file_open_exception when no source opens.
	bool load_files(const File_spec& spec, const std::optional<File_spec>& patch, bool clear_imports = true);
	bool load_sources(const std::vector<File_spec>& specs, bool clear_imports = true);
	// Adds the opened source to the list and gives it, or null when not good.
	static IDataSource* open_source(const File_spec& spec, Shape_sources& into);
	// (shape number here, shape number in the import source) pairs.
	bool load_imports(const File_spec& spec, const std::vector<std::pair<int, int>>& pairs);
	const Import_record* find_import(int shapenum) const;
	bool is_imported(int shapenum) const { return find_import(shapenum) != nullptr; }

	Shape_frame* get_frame(int shapenum, int framenum);
	// The shape with every frame loaded, or null.
	Shape* get_shape(int shapenum);
	// The shape get_frame reads from (imported or own), as loaded so far;
	// null when there is none.
	Shape* find_shape(int shapenum);
	int get_num_shapes() const { return static_cast<int>(shapes.size()); }
	bool is_flex() const { return flex; }

	// Empties a shape for an editor to refill; grows the table of a Flex.
	virtual Shape* reset_shape(int shapenum);
	void free_shapes();
	void free_imports();

protected:
	Shape_sources sources;
	Shape_sources import_sources;
	std::map<int, Import_record> import_map;
	std::vector<int> shape_counts;
	std::vector<int> import_counts;
	std::vector<Shape> shapes;
	std::vector<Shape> imported_shapes;
	bool flex = true;
};

#endif
