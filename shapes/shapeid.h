#ifndef LNTF_SHAPES_SHAPEID_H
#define LNTF_SHAPES_SHAPEID_H

#include "shapes/game_singletons.h"
#include "shapes/shape_library.h"

#include <cstdint>

class Shape_frame;
class Shape_info;

// Names one frame of one shape in one of the library's shape files, with an
// optional colour translation, and paints it. Game objects, gumps and effects
// draw through it.
class ShapeID : public Game_singletons {
public:
	ShapeID() = default;
	ShapeID(int shape, int frame, int file = shape_file_shapes)
	    : shapenum(static_cast<int16_t>(shape)), framenum(static_cast<int8_t>(frame)), shapefile(file) {}
	virtual ~ShapeID() = default;

	// None when the frame is -1 or the shape negative.
	Frame_lookup lookup_frame() const;
	int count_frames() const;
	// The game data of the shape in the world-shapes file: the shared
	// fallback record when the shape has none or no library is loaded.
	const Shape_info& get_info() const;
	// Also true for a missing frame, one without data, and an RLE frame
	// without a single scanline.
	bool is_frame_empty() const;
	// The translation the palette transform asks for, built into the caller's
	// buffer (colour ranges and shifts) or the library's own (xform tables);
	// null when it names none.
	const uint8_t* colour_table(uint8_t buffer[256]) const;
	// Into the current paint buffer with the frame's origin at (x, y). An
	// override with bits 8-15 set replaces the frame's translucency by its
	// low byte (256 opaque, 257 translucent).
	void draw_at(int x, int y, int translucency = 0) const;

	int get_shapenum() const { return shapenum; }
	int get_framenum() const { return framenum; }
	int get_shapefile() const { return shapefile; }
	int get_palette_transform() const { return palette_transform; }
	void set_shape(int shape) { shapenum = static_cast<int16_t>(shape); }
	void set_shape(int shape, int frame) {
		shapenum = static_cast<int16_t>(shape);
		framenum = static_cast<int8_t>(frame);
	}
	void set_frame(int frame) { framenum = static_cast<int8_t>(frame); }
	void set_file(int file) { shapefile = file; }
	void set_palette_transform(int transform) { palette_transform = static_cast<uint16_t>(transform); }

private:
	int16_t shapenum = -1;
	int8_t framenum = -1;
	uint16_t palette_transform = 0;
	int32_t shapefile = shape_file_shapes;
};

#endif
