#ifndef LNTF_SHAPES_SHAPE_H
#define LNTF_SHAPES_SHAPE_H

#include "shapes/shape_frame.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IDataSource;
class ODataSource;

// A shape archive's data sources in load order, each with whether it is a
// patch source; later sources override earlier ones.
using Shape_sources = std::vector<std::pair<std::unique_ptr<IDataSource>, bool>>;

// The frames of one shape, read from their data source one by one the first
// time they are asked for. Frame numbers of RLE shapes at or past the frame
// count with bit 5 set name the reflection of frame (number & 31).
class Shape {
public:
	Shape() = default;
	explicit Shape(std::unique_ptr<Shape_frame> frame);
	virtual ~Shape() = default;
	Shape(const Shape&) = delete;
	Shape& operator=(const Shape&) = delete;
	Shape(Shape&&) = default;
	Shape& operator=(Shape&&) = default;

	// Reads frame framenum of shape shapenum from sources[src_index], or from
	// the last source that holds the shape when src_index < 0. Null when no
	// source holds it, the frame does not exist, or its data is damaged.
	Shape_frame* load_frame(Shape_sources& sources, int shapenum, int framenum, const std::vector<int>& counts,
	                        int src_index = -1);
	Shape_frame* reflect_frame(Shape_sources& sources, int shapenum, int framenum, const std::vector<int>& counts);
	// Takes the frame only when it is stored.
	Shape_frame* store_frame(std::unique_ptr<Shape_frame>& frame, int framenum);
	// The stored frame, or null.
	Shape_frame* get_frame(int framenum) const {
		return framenum >= 0 && static_cast<size_t>(framenum) < frames.size() ? frames[framenum].get() : nullptr;
	}

	void replace_frame(std::unique_ptr<Shape_frame> frame, int framenum);
	void insert_frame(std::unique_ptr<Shape_frame> frame, int framenum);
	void remove_frame(int framenum);
	void set_frame_count(int count);
	// All frames of the shape entry from the source's position to its end.
	void read_all_frames(IDataSource* source);

	// The entry writers: write_frames needs an output that can seek.
	void write_frames(ODataSource& out) const;
	void write_rle_shape(ODataSource& out) const;
	uint32_t encoded_size() const;

	uint32_t get_num_frames() const { return num_frames; }
	size_t get_frame_slots() const { return frames.size(); }
	bool is_modified() const { return modified; }
	void set_modified(bool m = true) { modified = m; }
	bool get_from_patch() const { return from_patch; }
	// Frees every frame; the count goes back to 0.
	void reset();

protected:
	std::vector<std::unique_ptr<Shape_frame>> frames;
	// Frames whose data was refused as damaged: their sources do not change
	// while the shape lives, so they are not read (and reported) again.
	std::vector<int> refused;
	uint32_t num_frames = 0;
	bool modified = false;
	bool from_patch = false;
};

#endif
