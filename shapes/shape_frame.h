#ifndef LNTF_SHAPES_SHAPE_FRAME_H
#define LNTF_SHAPES_SHAPE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

class IDataSource;
class ODataSource;
class Image_buffer8;

// Side of a flat ground tile.
constexpr int c_tilesize = 8;

// The encoder's result: the scanline records and the end word, and their length.
struct Rle_data {
	std::unique_ptr<uint8_t[]> data;
	int length = 0;
};

// Turns an 8-bit picture (colour 255 transparent, line width = w) into RLE
// scanline records relative to the origin at column xleft, row yabove.
Rle_data encode_rle_frame(const uint8_t* pixels, int w, int h, int xleft, int yabove);

// True when data holds well-formed scanline records ending with the end word
// inside len bytes, every record lying within the given extents. Frames read
// from files are checked with this, so the painters can trust their data.
bool rle_data_is_valid(const uint8_t* data, size_t len, int xleft, int xright, int yabove, int ybelow);

// One frame of a shape: RLE scanlines around an origin (hot spot), or a flat
// 8x8 tile whose origin is its lower right corner plus one.
class Shape_frame {
public:
	Shape_frame() = default;
	// From a picture that is copied; a flat frame must be 8x8.
	Shape_frame(const uint8_t* pixels, int w, int h, int xleft, int yabove, bool rle);
	// A flat frame takes the array itself (pixels becomes null); an RLE frame
	// encodes it and leaves it with the caller.
	Shape_frame(std::unique_ptr<uint8_t[]>& pixels, int w, int h, int xleft, int yabove, bool rle);
	virtual ~Shape_frame() = default;
	Shape_frame(const Shape_frame&) = delete;
	Shape_frame& operator=(const Shape_frame&) = delete;

	// Reads frame frnum of the shape entry at (shapeoff, shapelen) and gives
	// the entry's frame count. A frame that is damaged or lies outside the
	// entry is left without data (and a line says why on stderr).
	int read_frame(IDataSource* shapes, uint32_t shapeoff, uint32_t shapelen, int frnum);
	// One RLE frame (extents and scanlines) at an absolute position; false,
	// and no data, when it is damaged.
	bool read_rle_data(IDataSource* shapes, size_t frameoff, size_t framelen);

	// Mirrored about the diagonal through the origin; null without data.
	std::unique_ptr<Shape_frame> make_reflected() const;
	// (x, y) relative to the origin.
	bool contains_point(int x, int y) const;

	void write(ODataSource& out) const;
	// Always with the extents: for shapes known to be RLE.
	void write_rle_entry(ODataSource& out) const;

	// Painters: the origin goes to (x, y) of the buffer; all clip to its clip.
	void draw(Image_buffer8* win, int x, int y) const;
	void draw_rle(Image_buffer8* win, int x, int y) const;
	void draw_rle_remapped(Image_buffer8* win, int x, int y, const uint8_t* table) const;
	// The last count colours below 255 go through their xform tables.
	void draw_rle_translucent(Image_buffer8* win, int x, int y, const uint8_t* xforms, int count) const;
	void draw_rle_silhouette(Image_buffer8* win, int x, int y, const uint8_t* xform) const;
	void draw_rle_outline(Image_buffer8* win, int x, int y, uint8_t colour) const;

	int get_xleft() const { return xleft; }
	int get_xright() const { return xright; }
	int get_yabove() const { return yabove; }
	int get_ybelow() const { return ybelow; }
	int get_width() const { return xleft + xright + 1; }
	int get_height() const { return yabove + ybelow + 1; }
	bool is_rle() const { return rle; }
	const uint8_t* get_data() const { return data.get(); }
	int get_size() const { return datalen; }

private:
	void set_extents(int new_xleft, int new_xright, int new_yabove, int new_ybelow);
	void make_flat_extents();
	bool is_offscreen(const Image_buffer8* win, int x, int y) const;

	std::unique_ptr<uint8_t[]> data;
	int datalen = 0;
	int16_t xleft = 0;
	int16_t xright = 0;
	int16_t yabove = 0;
	int16_t ybelow = 0;
	bool rle = false;
};

#endif
