#ifndef LNTF_IMAGEWIN_IMAGE_WINDOW_H
#define LNTF_IMAGEWIN_IMAGE_WINDOW_H

#include "imagewin/image_buffer8.h"
#include "imagewin/render_layer.h"
#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_frame.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_rect.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_video.h>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the display offers, found once per run before the first surfaces are
// built. The screen textures take the desktop's pixel format.
struct Display_probe_data {
	bool probed = false;
	SDL_DisplayMode desktop_mode{};
	int desktop_depth = 0;
	int windowed_depth = 0;
	std::map<uint32_t, std::pair<int, int>> fullscreen_sizes; // key (w << 16) | h
};

// Where the probe asks about the display; SDL's primary display unless a test
// puts its own modes in.
struct Display_modes {
	std::optional<SDL_DisplayMode> desktop;
	std::vector<SDL_DisplayMode> fullscreen;
};

// The engine's window on the screen. It owns the 8-bit game buffer, which
// borrows the memory of the draw surface, and the SDL objects that scale that
// buffer onto the display, plus the render layers drawn over it.
class Image_window {
public:
	Image_window(int window_width, int window_height, int game_width, int game_height, int scale, bool fullscreen,
	             int scaler, int fill_mode, int fill_scaler);
	Image_window(const Image_window&) = delete;
	Image_window& operator=(const Image_window&) = delete;

	virtual void refresh_layer(Render_layer& layer);
	virtual ~Image_window();
	virtual void set_palette(const uint8_t* rgb, int maxval, int brightness);
	virtual void rotate_colors(int first, int count, bool upload);
	virtual void fill_translucent(uint8_t colour, int w, int h, int x, int y, const uint8_t* xform);

	bool resize(int window_width, int window_height, bool fullscreen, int game_width, int game_height, int scale,
	            int scaler, int fill_mode, int fill_scaler);
	bool toggle_fullscreen();
	void set_title(const char* title);
	std::unique_ptr<Image_buffer> create_buffer(int w, int h);
	void adjust_paint_area(int* x, int* y, int* w, int* h);
	void restore_paint_area();
	void fill_guard_band();
	void set_game_layer(bool in_layer, int width, int height, int layer_index);

	Image_buffer8* get_ibuf() { return image_buffer.get(); }
	int get_scale() const { return scale; }
	int get_scaler() const { return scaler; }
	int get_fill_mode() const { return fill_mode; }
	int get_fill_scaler() const { return fill_scaler; }
	bool is_fullscreen() const { return fullscreen; }
	int get_game_width() const { return game_width; }
	int get_game_height() const { return game_height; }
	int get_inter_width() const { return inter_width; }
	int get_inter_height() const { return inter_height; }
	int get_width() const { return window_width; }
	int get_height() const { return window_height; }
	SDL_Renderer* get_renderer() { return screen_renderer; }
	SDL_Surface* get_draw_surface() { return draw_surface; }
	SDL_Surface* get_inter_surface() { return inter_surface; }
	SDL_Window* get_window() { return window; }
	SDL_Texture* get_screen_texture() { return screen_texture; }
	bool is_game_in_layer() const { return game_in_layer; }
	// The game area the painters fill: the scene layer's size while the game
	// is shown in one, else the game size.
	int get_game_area_width() const { return game_in_layer ? game_layer_width : game_width; }
	int get_game_area_height() const { return game_in_layer ? game_layer_height : game_height; }
	// The layer view as set_game_layer left it: whether the game is shown
	// through a render layer, that layer's size and its index.
	struct Layer_view {
		bool active = false;
		int width = 0;
		int height = 0;
		int layer = -1;
	};
	Layer_view layer_view() const { return {game_in_layer, game_layer_width, game_layer_height, game_layer}; }

	// Display probing.
	static void probe_display_modes();
	static int probe_video_mode(int width, int height, bool fullscreen, int depth);
	static int video_mode_ok(int width, int height, bool fullscreen, int depth);
	int choose_bpp(int width, int height, int depth) const { return choose_bpp(width, height, depth, fullscreen); }
	static int choose_bpp(int width, int height, int depth, bool fullscreen);
	static const Display_probe_data& display_data();
	// For tests: replaces what the probe learns from SDL (nullopt restores SDL)
	// and forgets an earlier probe.
	static void set_display_modes_for_test(std::optional<Display_modes> modes);

	// Fill modes.
	static bool compute_game_size(int window_width, int window_height, int scale, int fill_mode, int& game_width,
	                              int& game_height, int& inter_width, int& inter_height);
	static int text_to_fill_mode(const char* text);
	static bool fill_mode_to_text(int fill_mode, std::string& text);

	// Presenting.
	void show(int x, int y, int w, int h);
	void show_all();
	// How many times show reached the screen since the window was made.
	uint64_t get_show_count() const { return show_count; }
	bool present(const SDL_FRect* update, const SDL_FRect* source, bool reuse);
	bool screen_to_game(int x, int y, bool unscaled, int& gx, int& gy);
	void game_to_screen(int gx, int gy, bool unscaled, int& x, int& y);
	void set_light_texture(const uint32_t* light, const uint32_t* add, int x, int y, int width, int height,
	                       int first_row, int last_row);
	void draw_light(const SDL_FRect* source);
	void destroy_light_textures();
	bool light_is_active() const { return light_active; }
	bool light_add_is_active() const { return light_add_active; }
	// The frame shows unlit again; the textures are kept for the next frame.
	void clear_light_overlay() {
		light_active = false;
		light_add_active = false;
	}
	bool light_uses_custom_blend() const { return light_custom_blend; }
	bool screenshot(SDL_IOStream* out, bool from_draw_surface);

	// Render layers.
	int create_layer(const char* name, int width, int height, uint8_t transparent_colour, int user_value, int z_order);
	void remove_layer(int index);
	Image_buffer8* get_layer_buffer(int index);
	void mark_layer_dirty(int index);
	void mark_all_layers_dirty();
	void set_layer_visible(int index, bool visible);
	bool is_layer_visible(int index) const;
	void set_layer_opaque(int index, bool opaque);
	void set_layer_palette(int index, const uint32_t* colours);
	void set_layer_z_order(int index, int z);
	void set_layer_alpha(int index, uint8_t alpha);
	void set_layer_group(int index, int group);
	void set_layer_dest_rect(int index, int x, int y, int w, int h, bool append);
	void clear_layer_dest_rects(int index);
	bool get_layer_dest_rect(int index, SDL_FRect& rect, int n) const;
	void destroy_layer_textures();
	bool screen_to_layer(int index, int x, int y, int& lx, int& ly) const;
	bool layer_to_screen(int index, int lx, int ly, int& x, int& y) const;
	void composite_layers();
	int layer_texture_factor(const Render_layer& layer) const;
	bool scale_layer_pixels(const Render_layer& layer, SDL_Surface* src, int width, int height, SDL_Surface* dst);
	SDL_Surface* scratch_surface(int n, int width, int height);
	const Render_layer* get_layer(int index) const;
	Render_layer* get_layer(int index);
	// The layer list in composition order (what the next frame draws).
	std::vector<int> composition_order() const;

	// Layer groups.
	void set_group_view(int group, int virtual_width, int virtual_height, int scaler, int fill_mode, int fill_scaler,
	                    bool lock);
	void set_all_group_views(int virtual_width, int virtual_height, int scaler, int fill_mode, int fill_scaler);
	void set_group_palette_kind(int group, int kind);
	int get_group_palette_kind(int group) const;
	void set_group_palette(int group, const uint8_t* rgb);
	bool group_has_palette(int group) const;
	void set_visible_groups(uint32_t mask) { visible_groups = mask; }
	uint32_t get_visible_groups() const { return visible_groups; }
	void set_group_visible(int group, bool visible);
	bool is_group_visible(int group) const;
	int group_width(int group) const;
	int group_height(int group) const;
	void group_fill_rect(int w, int h, SDL_FRect& rect, int group) const;
	void group_dest_rect(int w, int h, SDL_FRect& rect, int group) const;
	float layer_group_scale(int group) const;
	float group_scale_320x200(int group) const;
	const Layer_group& get_group(int group) const { return groups[static_cast<size_t>(group)]; }
	SDL_FRect fill_rect(int w, int h, int fill_mode, float factor) const;

	// The interlaced scaler's scale functions.
	void scale_interlace_565(int x, int y, int w, int h);
	void scale_interlace_555(int x, int y, int w, int h);
	void scale_interlace_16(int x, int y, int w, int h);
	void scale_interlace_32(int x, int y, int w, int h);
	void scale_interlace_8(int x, int y, int w, int h);

	// The fixed-factor scalers' functions, one per kind of target: the
	// rectangle (x, y, w, h) of the draw surface in guard-band coordinates
	// (0, 0 is the first pixel inside the 4-pixel band) enlarged by 2.
	void scale_scale2x_565(int x, int y, int w, int h);
	void scale_scale2x_555(int x, int y, int w, int h);
	void scale_scale2x_16(int x, int y, int w, int h);
	void scale_scale2x_32(int x, int y, int w, int h);
	void scale_scale2x_8(int x, int y, int w, int h);
	void scale_2xsai_565(int x, int y, int w, int h);
	void scale_2xsai_555(int x, int y, int w, int h);
	void scale_2xsai_16(int x, int y, int w, int h);
	void scale_2xsai_32(int x, int y, int w, int h);
	void scale_supereagle_565(int x, int y, int w, int h);
	void scale_supereagle_555(int x, int y, int w, int h);
	void scale_supereagle_16(int x, int y, int w, int h);
	void scale_supereagle_32(int x, int y, int w, int h);
	void scale_super2xsai_565(int x, int y, int w, int h);
	void scale_super2xsai_555(int x, int y, int w, int h);
	void scale_super2xsai_16(int x, int y, int w, int h);
	void scale_super2xsai_32(int x, int y, int w, int h);
	void scale_bilinear_plus_565(int x, int y, int w, int h);
	void scale_bilinear_plus_555(int x, int y, int w, int h);
	void scale_bilinear_plus_16(int x, int y, int w, int h);
	void scale_bilinear_plus_32(int x, int y, int w, int h);
	// Hq2x enlarges by 2, Hq3x by 3.
	void scale_hq2x_565(int x, int y, int w, int h);
	void scale_hq2x_555(int x, int y, int w, int h);
	void scale_hq2x_16(int x, int y, int w, int h);
	void scale_hq2x_32(int x, int y, int w, int h);
	void scale_hq3x_565(int x, int y, int w, int h);
	void scale_hq3x_555(int x, int y, int w, int h);
	void scale_hq3x_16(int x, int y, int w, int h);
	void scale_hq3x_32(int x, int y, int w, int h);
	// Hq4x enlarges by 4.
	void show_hq4x_565(int x, int y, int w, int h);
	void show_hq4x_555(int x, int y, int w, int h);
	void show_hq4x_16(int x, int y, int w, int h);
	void show_hq4x_32(int x, int y, int w, int h);
	// 2xBR, 3xBR and 4xBR enlarge by 2, 3 and 4.
	void show_2xbr_565(int x, int y, int w, int h);
	void show_2xbr_555(int x, int y, int w, int h);
	void show_2xbr_16(int x, int y, int w, int h);
	void show_2xbr_32(int x, int y, int w, int h);
	void show_3xbr_565(int x, int y, int w, int h);
	void show_3xbr_555(int x, int y, int w, int h);
	void show_3xbr_16(int x, int y, int w, int h);
	void show_3xbr_32(int x, int y, int w, int h);
	void show_4xbr_565(int x, int y, int w, int h);
	void show_4xbr_555(int x, int y, int w, int h);
	void show_4xbr_16(int x, int y, int w, int h);
	void show_4xbr_32(int x, int y, int w, int h);

	// What every fixed-factor function does first: the target's format into
	// the shared record and the palette into the shared table (by the rule
	// of `kind`), then the draw surface and the target as plain memory.
	// False when either has no pixels; the shared state is refreshed anyway.
	bool enter_fixed_scale(Scaler_dest_kind kind, Scaler_call& call);

protected:
	void try_create_surfaces(int window_width, int window_height);
	bool create_surface_for_scaler(int window_width, int window_height);
	bool create_surface(int window_width, int window_height, int depth);
	void free_surface();

	std::unique_ptr<Image_buffer8> image_buffer;
	int scale;
	int scaler;
	bool fullscreen;
	int game_width;
	int game_height;
	int saved_game_width;
	int saved_game_height;
	bool paint_area_widened = false;
	bool game_in_layer = false;
	int game_layer_width = 0;
	int game_layer_height = 0;
	int game_layer = -1;
	int inter_width = 0;
	int inter_height = 0;
	int window_width;
	int window_height;
	int fill_mode;
	int fill_scaler;
	std::array<Layer_group, layer_group_count> groups;
	uint32_t visible_groups = 4095;
	SDL_Window* window = nullptr;
	SDL_Renderer* screen_renderer = nullptr;
	SDL_Texture* screen_texture = nullptr;
	SDL_Texture* screen_texture_a = nullptr;
	SDL_Surface* palette_surface = nullptr;
	SDL_Surface* inter_surface = nullptr;
	SDL_Surface* draw_surface = nullptr;
	std::vector<std::unique_ptr<Render_layer>> layers;
	std::array<SDL_Surface*, 3> scratch_surfaces{};
	SDL_Texture* light_texture = nullptr;
	SDL_Texture* light_add_texture = nullptr;
	bool light_add_active = false;
	bool light_active = false;
	int light_width = 0;
	int light_height = 0;
	int light_x = 0;
	int light_y = 0;
	bool light_custom_blend = true;
	SDL_PixelFormat texture_format = SDL_PIXELFORMAT_UNKNOWN;
	SDL_Rect saved_clip{};
	SDL_FRect last_source{};
	bool has_last_source = false;
	uint64_t show_count = 0;

private:
	// Lays the game buffer over the draw surface, its game area centred.
	void attach_game_buffer();
	bool valid_layer(int index) const;
	// The interlaced scale into the target's pixel size, converting as `target_kind` says.
	void scale_interlace(int target_kind, int x, int y, int w, int h);
	static void assign_view(Layer_group& group, int virtual_width, int virtual_height, int scaler, int fill_mode,
	                        int fill_scaler);
	bool valid_group(int group) const { return static_cast<unsigned>(group) < layer_group_count; }
};

#endif
