#ifndef LNTF_IMAGEWIN_IMAGE_BUFFER_H
#define LNTF_IMAGEWIN_IMAGE_BUFFER_H

#include <cstdint>
#include <memory>
#include <optional>

// A rectangle of pixels with a clip rectangle. Coordinates are relative to a
// drawing origin that may lie inside the area: the area's top-left corner is
// (-offset_x, -offset_y), and `pixels` points at the origin pixel, so a
// window can move its origin without moving its memory.
class Image_buffer {
public:
	Image_buffer(int w, int h, int depth);
	virtual ~Image_buffer() = default;
	Image_buffer(const Image_buffer&) = delete;
	Image_buffer& operator=(const Image_buffer&) = delete;

	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_offset_x() const { return offset_x; }
	int get_offset_y() const { return offset_y; }
	int get_depth() const { return depth; }
	int get_pixel_size() const { return pixel_size; }
	int get_line_width() const { return line_width; }
	uint8_t* get_pixels() { return pixels; }
	const uint8_t* get_pixels() const { return pixels; }

	// For the owners of borrowed memory (the window, render layers): they keep
	// `pixels` pointing at the origin whenever they move the offsets.
	void set_pixels(uint8_t* origin, int new_line_width) {
		pixels = origin;
		line_width = new_line_width;
	}
	void set_size(int w, int h) {
		width = w;
		height = h;
	}
	void set_offsets(int x, int y) {
		offset_x = x;
		offset_y = y;
	}

	int get_clip_x() const { return clip_x; }
	int get_clip_y() const { return clip_y; }
	int get_clip_w() const { return clip_w; }
	int get_clip_h() const { return clip_h; }
	// Stored as given; callers keep the clip inside the area (or the guard band).
	void set_clip(int x, int y, int w, int h) {
		clip_x = x;
		clip_y = y;
		clip_w = w;
		clip_h = h;
	}
	// The clip becomes the whole area.
	void clear_clip() { set_clip(-offset_x, -offset_y, width, height); }

	// Not clipped: with borrowed memory it runs through the row ends as well.
	virtual void fill8(uint8_t colour) = 0;
	virtual void fill8_rect(uint8_t colour, int w, int h, int x, int y) = 0;
	virtual void fill_hline8(uint8_t colour, int length, int x, int y) = 0;
	// With a table every pixel on the line becomes table[pixel] instead.
	virtual void draw_line8(uint8_t colour, int x0, int y0, int x1, int y1, const uint8_t* xform = nullptr) = 0;
	virtual void copy8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) = 0;
	virtual void copy_hline8(const uint8_t* src_pixels, int length, int x, int y) = 0;
	// Source colours first..last go through table (colour - first) of the list.
	virtual void copy_hline_translucent8(const uint8_t* src_pixels, int length, int x, int y, int first_translucent,
	                                     int last_translucent, const uint8_t* xforms) = 0;
	virtual void fill_hline_translucent8(uint8_t colour, int length, int x, int y, const uint8_t* xform) = 0;
	virtual void fill_translucent8(uint8_t colour, int w, int h, int x, int y, const uint8_t* xform) = 0;
	// Source colour 0 leaves the buffer as it is.
	virtual void copy_transparent8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) = 0;
	virtual uint8_t get_pixel8(int x, int y) const = 0;
	virtual void put_pixel8(uint8_t colour, int x, int y) = 0;
	virtual std::unique_ptr<Image_buffer> create_another(int w, int h) = 0;
	// Not clipped; overlapping blocks are moved safely.
	virtual void copy_area(int sx, int sy, int w, int h, int dx, int dy) = 0;
	// Fills `dest` (its whole width x height) from (x, y) of this buffer.
	virtual void grab_into(Image_buffer* dest, int x, int y) const = 0;
	// The source's width serves as its stride: an owning buffer.
	virtual void copy_from(const Image_buffer* src, int x, int y) = 0;
	// Noise over the whole area from the process-wide rand().
	virtual void fill_static(uint8_t c0, uint8_t c1, uint8_t c2) = 0;
	// Colour 255 leaves a stroke or the fill out.
	virtual void draw_beveled_box(int x, int y, int w, int h, int depth, uint8_t fill, uint8_t top_right,
	                              uint8_t top_right_corner, uint8_t bottom_left, uint8_t bottom_left_corner,
	                              std::optional<uint8_t> corner = std::nullopt) = 0;
	virtual void draw_box(int x, int y, int w, int h, int depth, uint8_t fill, uint8_t border);

protected:
	int width;
	int height;
	int offset_x = 0;
	int offset_y = 0;
	int depth;
	int pixel_size;
	uint8_t* pixels = nullptr;
	int line_width;
	int clip_x = 0;
	int clip_y = 0;
	int clip_w;
	int clip_h;
};

#endif
