#ifndef LNTF_IMAGEWIN_IMAGE_BUFFER8_H
#define LNTF_IMAGEWIN_IMAGE_BUFFER8_H

#include "imagewin/image_buffer.h"

#include <cstdint>
#include <memory>

// The 8-bit paletted buffer every painter draws into. It either owns its
// width x height array or borrows memory that a window surface or render
// layer owns (and then never frees it).
class Image_buffer8 : public Image_buffer {
public:
	// Owning: a new zeroed array of w x h bytes.
	Image_buffer8(int w, int h);
	// Borrowing: origin may be null until the owner attaches its memory.
	Image_buffer8(int w, int h, uint8_t* origin, int line_width);
	~Image_buffer8() override = default;

	bool owns_pixels() const { return owned != nullptr; }

	void fill8(uint8_t colour) override;
	void fill8_rect(uint8_t colour, int w, int h, int x, int y) override;
	void fill_hline8(uint8_t colour, int length, int x, int y) override;
	void draw_line8(uint8_t colour, int x0, int y0, int x1, int y1, const uint8_t* xform = nullptr) override;
	void copy8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) override;
	void copy_hline8(const uint8_t* src_pixels, int length, int x, int y) override;
	void copy_hline_translucent8(const uint8_t* src_pixels, int length, int x, int y, int first_translucent,
	                             int last_translucent, const uint8_t* xforms) override;
	void fill_hline_translucent8(uint8_t colour, int length, int x, int y, const uint8_t* xform) override;
	void fill_translucent8(uint8_t colour, int w, int h, int x, int y, const uint8_t* xform) override;
	void copy_transparent8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) override;
	// Outside the area gives 0 rather than reading stray memory.
	uint8_t get_pixel8(int x, int y) const override;
	void put_pixel8(uint8_t colour, int x, int y) override;
	std::unique_ptr<Image_buffer> create_another(int w, int h) override;
	// Blocks that do not lie inside the area are left alone.
	void copy_area(int sx, int sy, int w, int h, int dx, int dy) override;
	void grab_into(Image_buffer* dest, int x, int y) const override;
	void copy_from(const Image_buffer* src, int x, int y) override;
	void fill_static(uint8_t c0, uint8_t c1, uint8_t c2) override;
	void draw_beveled_box(int x, int y, int w, int h, int depth, uint8_t fill, uint8_t top_right,
	                      uint8_t top_right_corner, uint8_t bottom_left, uint8_t bottom_left_corner,
	                      std::optional<uint8_t> corner = std::nullopt) override;

	// Paint RLE scanline records (the shape frame data format) with their
	// origin at (x, y). The data must be well formed, as every frame is once
	// read or encoded; pixels outside the clip are dropped.
	void paint_rle(int x, int y, const uint8_t* data);
	void paint_rle_remapped(int x, int y, const uint8_t* data, const uint8_t* remap);

private:
	// Trim (x, n) to the clip columns; false when nothing is left.
	bool clip_x_range(int& x, int& n, int& skipped) const;
	bool clip_y_range(int& y, int& n, int& skipped) const;
	uint8_t* at(int x, int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * line_width + x; }
	template <typename Row>
	void copy_rows(const uint8_t* src_pixels, int src_width, int src_height, int x, int y, Row row_op);
	template <typename Store> void paint_rle_with(int x, int y, const uint8_t* data, Store store);

	std::unique_ptr<uint8_t[]> owned;
};

#endif
