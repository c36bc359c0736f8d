#ifndef LNTF_IMAGEWIN_IMAGE_WINDOW8_H
#define LNTF_IMAGEWIN_IMAGE_WINDOW8_H

#include "imagewin/image_window.h"

#include <cstdint>
#include <memory>

// The window for the 8-bit paletted game image: the screen palette as the
// player sees it (brightness and gamma applied), colour cycling, and the
// upload of render layers into their 32-bit textures.
class Image_window8 : public Image_window {
public:
	Image_window8(int window_width, int window_height, int game_width, int game_height, int scale, bool fullscreen,
	              int scaler, int fill_mode, int fill_scaler);
	~Image_window8() override = default;

	void refresh_layer(Render_layer& layer) override;
	void set_palette(const uint8_t* rgb, int maxval, int brightness) override;
	void rotate_colors(int first, int count, bool upload) override;
	virtual const uint8_t* get_palette() const { return colors; }

	static void convert_palette(const uint8_t* rgb, int maxval, int brightness, uint8_t* out);
	static void set_gamma(double red, double green, double blue);
	static void get_gamma(double& red, double& green, double& blue);
	// The gamma table of one channel (0 red, 1 green, 2 blue).
	static const uint8_t* gamma_table(int channel);

	uint32_t layer_color(const Render_layer& layer, int index) const;
	// The colour a layer's palette index shows, at full alpha and with no transparent index.
	uint32_t layer_palette_color(const Render_layer& layer, int index) const;
	bool refresh_layer_texture(Render_layer& layer, int factor);
	static void clear_texture_border(uint8_t* pixels, int w, int h, int pitch, int n);

	// 96 x 60 palette indices below 224, or null without surfaces. Palettes
	// are 768 bytes; null takes the window's colours (resp. the source's).
	std::unique_ptr<uint8_t[]> create_thumbnail(const uint8_t* src_palette, const uint8_t* dst_palette);

	Image_buffer8* get_ib8() { return ibuf8; }
	// The map editor's tile grid: a translucent line every 8 pixels through
	// the table, moved up and left by 4 pixels per edit lift.
	void paint_tile_grid(const uint8_t* table);

private:
	void upload_palette();

	uint8_t colors[768]{};
	Image_buffer8* ibuf8;
};

#endif
