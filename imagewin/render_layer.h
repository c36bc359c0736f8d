#ifndef LNTF_IMAGEWIN_RENDER_LAYER_H
#define LNTF_IMAGEWIN_RENDER_LAYER_H

#include "imagewin/image_buffer8.h"

#include <SDL3/SDL_rect.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_surface.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An overlay picture of the window: 8-bit pixels in a surface with a 4-pixel
// guard band, uploaded to a texture of its own when it changed.
struct Render_layer {
	SDL_Surface* surface = nullptr; // (width + 8) x (height + 8), indexed, own palette
	std::unique_ptr<Image_buffer8> buffer;
	SDL_Texture* texture = nullptr;
	int width = 0;
	int height = 0;
	int user_value = 0;
	uint8_t transparent_colour = 0;
	bool opaque = false;
	bool visible = true;
	bool dirty = true;
	int z_order = 0;
	std::vector<SDL_FRect> dest_rects;
	int group = 0;
	int texture_factor = 1;
	uint8_t alpha = 255;
	std::vector<uint32_t> palette; // 256 ARGB colours, or empty
	std::string name;

	Render_layer() = default;
	~Render_layer();
	Render_layer(const Render_layer&) = delete;
	Render_layer& operator=(const Render_layer&) = delete;

	void destroy_texture();
};

// Twelve per window: a common placement, scaler and palette for their layers.
struct Layer_group {
	int virtual_width = 320;
	int virtual_height = 200;
	int scaler = 0;
	int fill_mode = 2; // "Fit"
	int fill_scaler = 0;
	bool locked = false;
	int palette_kind = 0;
	std::vector<uint8_t> palette; // 768 bytes, or empty
};

constexpr int layer_group_count = 12;

#endif
