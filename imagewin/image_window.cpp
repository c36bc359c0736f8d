/*
 * Builds and tears down everything between the 8-bit game buffer and the display: window,
 * renderer, streaming and target textures, and the draw and intermediate surfaces.
 * try_create_surfaces settles scale, fill scaler and game size, creates the surfaces for the
 * chosen scaler, then lays the buffer over the draw surface's memory. Whatever replaces the
 * surfaces goes through free_surface first, which leaves the buffer without pixels until the next
 * attach. A 4-pixel band surrounds the picture in the draw surface; adjust_paint_area lets
 * painters reach 2 pixels into it, restore_paint_area undoes that, and fill_guard_band repeats the
 * picture's edges there.
 */
#include "imagewin/image_window.h"

#include "conf/config_store.h"
#include "files/exceptions.h"
#include "imagewin/arb_scaler.h"
#include "imagewin/scaler_registry.h"
#include "imagewin/screen_format.h"

#include <SDL3/SDL_error.h>
#include <algorithm>
#include <cstddef>
#include <iostream>

namespace {
// A configured scale below 1 cannot drive the arithmetic; the start-up default stands in.
constexpr int default_scale = 2;
} // namespace

// The buffer starts as a borrower with no memory, because its pixels belong to a draw surface that
// does not exist yet.
Image_window::Image_window(int window_width_, int window_height_, int game_width_, int game_height_, int scale_,
                           bool fullscreen_, int scaler_, int fill_mode_, int fill_scaler_)
    : image_buffer(std::make_unique<Image_buffer8>(0, 0, nullptr, 0)), scale(scale_), scaler(scaler_),
      fullscreen(fullscreen_), game_width(game_width_), game_height(game_height_), saved_game_width(game_width_),
      saved_game_height(game_height_), window_width(window_width_), window_height(window_height_),
      fill_mode(fill_mode_), fill_scaler(fill_scaler_) {
	probe_display_modes();
	try {
		try_create_surfaces(window_width_, window_height_);
	} catch (...) {
		// A constructor that throws never gets its destructor run, so the raw SDL handles must be
		// released here before the exception goes on.
		free_surface();
		if (window) {
			SDL_DestroyWindow(window);
			window = nullptr;
		}
		throw;
	}
}

Image_window::~Image_window() {
	// Comes first because it still needs the buffer, the layers and the renderer: layer textures
	// must go while the renderer that made them is alive.
	free_surface();
	image_buffer.reset();
	if (screen_renderer) {
		SDL_DestroyRenderer(screen_renderer);
		screen_renderer = nullptr;
	}
	layers.clear();
	if (window) {
		SDL_DestroyWindow(window);
		window = nullptr;
	}
}

// These three do nothing here; the work is left to derived classes. Calls made while this class's
// constructor or destructor runs also end up here, since virtual dispatch does not reach a derived
// override then.
void Image_window::refresh_layer(Render_layer&) {}
void Image_window::set_palette(const uint8_t*, int, int) {}
void Image_window::rotate_colors(int, int, bool) {}

void Image_window::fill_translucent(uint8_t colour, int w, int h, int x, int y, const uint8_t* xform) {
	image_buffer->fill_translucent8(colour, w, h, x, y, xform);
}

// Failure shows as the exception from try_create_surfaces, never as a false result. The window
// then still exists, but the surfaces are gone and the buffer has no pixels.
bool Image_window::resize(int window_width_, int window_height_, bool fullscreen_, int game_width_, int game_height_,
                          int scale_, int scaler_, int fill_mode_, int fill_scaler_) {
	// Must precede the assignments below: with a widened paint area, free_surface writes the saved
	// game size back and would overwrite the new one.
	if (palette_surface) {
		free_surface();
	}
	window_width = window_width_;
	window_height = window_height_;
	fullscreen = fullscreen_;
	game_width = game_width_;
	game_height = game_height_;
	scale = scale_;
	scaler = scaler_;
	fill_mode = fill_mode_;
	fill_scaler = fill_scaler_;
	try_create_surfaces(window_width_, window_height_);
	return true;
}

// Keeps the window and rebuilds the renderer, textures and surfaces at the stored window size. The
// message is printed before the flag flips, so it names the mode being entered.
bool Image_window::toggle_fullscreen() {
	std::cout << (fullscreen ? "Switching to windowed mode." : "Switching to fullscreen mode.") << std::endl;
	free_surface();
	fullscreen = !fullscreen;
	try_create_surfaces(window_width, window_height);
	return true;
}

void Image_window::set_title(const char* title) {
	if (window) {
		SDL_SetWindowTitle(window, title ? title : "");
	}
}

std::unique_ptr<Image_buffer> Image_window::create_buffer(int w, int h) {
	return image_buffer->create_another(w, h);
}

// Only records the view. The buffer's offsets follow it when attach_game_buffer next runs.
void Image_window::set_game_layer(bool in_layer, int width, int height, int layer_index) {
	game_in_layer = in_layer;
	game_layer_width = width;
	game_layer_height = height;
	game_layer = layer_index;
}

void Image_window::try_create_surfaces(int w, int h) {
	free_surface();
	if (scale < 1) {
		std::cerr << "Scale " << scale << " is not usable; using " << default_scale << "." << std::endl;
		scale = default_scale;
	}
	const int sdl_scaler = Scalers::sdl_scaler;
	const Scaler_entry* fill_entry = Scaler_registry::entry(fill_scaler);
	// The fill step needs a scaler that handles arbitrary factors, or SDL's own. Any other choice
	// is replaced by the main scaler if that one qualifies, else by point.
	if ((!fill_entry || !fill_entry->arb) && fill_scaler != sdl_scaler) {
		const Scaler_entry* entry = Scaler_registry::entry(scaler);
		fill_scaler = ((entry && entry->arb) || scaler == sdl_scaler) ? scaler : Scalers::point.scaler_index();
	}
	if (compute_game_size(w, h, scale, fill_mode, game_width, game_height, inter_width, inter_height)) {
		// These copies are the size that free_surface and restore_paint_area go back to after a
		// widening.
		saved_game_width = game_width;
		saved_game_height = game_height;
	}
	// One retry with the point scaler before giving up. The sizes computed above stay valid for
	// it, as they do not depend on the scaler.
	if (!create_surface_for_scaler(w, h)) {
		scaler = Scalers::point;
		if (!create_surface_for_scaler(w, h)) {
			free_surface();
			LNTF_THROW(orvan_exception, "Failed to creat Display Sorfaces");
		}
	}
	attach_game_buffer();
}

// The buffer is the draw surface minus 4 pixels on each side. Its pixel pointer addresses game
// position (0, 0), not the buffer's corner, so columns left of a centred game area have negative
// x. A 328-wide surface gives a 320-wide buffer; a game area 300 wide gets offset 10, so x runs
// from -10 to 309.
void Image_window::attach_game_buffer() {
	const int width = draw_surface->w - 8;
	const int height = draw_surface->h - 8;
	const int line_width = draw_surface->pitch;
	const int area_w = game_in_layer ? game_layer_width : game_width;
	const int area_h = game_in_layer ? game_layer_height : game_height;
	// An area larger than the buffer would put the origin outside the surface.
	const int offset_x = std::max(0, (width - area_w) / 2);
	const int offset_y = std::max(0, (height - area_h) / 2);
	image_buffer->set_size(width, height);
	image_buffer->set_offsets(offset_x, offset_y);
	image_buffer->set_pixels(static_cast<uint8_t*>(draw_surface->pixels) + (4 + offset_y) * line_width + 4 + offset_x,
	                         line_width);
	image_buffer->clear_clip();
}

// Picks the colour depth from the scale functions the scaler offers: 0 when it can write both 16
// and 32 bits, else the one it has. False when the factor is unsupported or there is no such
// function. Scale 1 always uses the point entry, whatever scaler is set.
bool Image_window::create_surface_for_scaler(int w, int h) {
	const Scaler_entry* entry = Scaler_registry::entry(scaler);
	if (!entry || scale == 1) {
		entry = Scaler_registry::entry(Scalers::point);
	}
	if (!entry->supports_factor(scale)) {
		return false;
	}
	const bool feeds16 = entry->scale_16 || (entry->arb && entry->arb->scale_8_to_16);
	const bool feeds32 = entry->scale_32 || (entry->arb && entry->arb->scale_8_to_32);
	if (feeds16 && feeds32) {
		return create_surface(w, h, 0);
	}
	if (feeds16) {
		return create_surface(w, h, 16);
	}
	if (feeds32) {
		return create_surface(w, h, 32);
	}
	return false;
}

bool Image_window::create_surface(int w, int h, int depth) {
	if (w <= 0 || h <= 0) {
		return false;
	}
	choose_bpp(w, h, depth);
	// An existing window is resized and reused, since free_surface does not destroy it.
	if (window) {
		SDL_SetWindowSize(window, w, h);
		SDL_SetWindowFullscreen(window, fullscreen);
	} else {
		window = SDL_CreateWindow("", w, h, SDL_WINDOW_HIGH_PIXEL_DENSITY);
		if (window) {
			SDL_SetWindowFullscreen(window, fullscreen);
		} else {
			std::cout << "Couldn't create window: " << SDL_GetError() << std::endl;
		}
	}
	if (!screen_renderer) {
		screen_renderer = SDL_CreateRenderer(window, nullptr);
		if (!screen_renderer) {
			std::cout << "Couldn't create renderer: " << SDL_GetError() << std::endl;
		}
	}
	int vsync = 1;
	if (config) {
		config->get_int("config/video/vsync", vsync, 1);
	}
	SDL_SetRenderVSync(screen_renderer, vsync);
	if (fullscreen) {
		int ow = 0, oh = 0;
		// In fullscreen the renderer's real output size replaces the requested one, and everything
		// below that uses w and h follows it.
		if (SDL_GetCurrentRenderOutputSize(screen_renderer, &ow, &oh) && ow > 0 && oh > 0) {
			w = ow;
			h = oh;
		}
		auto& data = const_cast<Display_probe_data&>(display_data());
		// emplace leaves a known size untouched. For 1920 x 1080 the key is 0x07800438.
		data.fullscreen_sizes.emplace((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(h), std::pair{w, h});
	} else {
		SDL_SetWindowSize(window, w, h);
		const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
		SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
	}
	SDL_SetRenderLogicalPresentation(screen_renderer, w, h, SDL_LOGICAL_PRESENTATION_LETTERBOX);
	// Stores the size obtained, which in fullscreen may differ from the one asked for;
	// toggle_fullscreen starts from these values.
	window_width = w;
	window_height = h;
	SDL_SetRenderDrawColor(screen_renderer, 0, 0, 0, 255);
	SDL_RenderClear(screen_renderer);
	SDL_SetRenderTarget(screen_renderer, screen_texture_a);
	SDL_RenderClear(screen_renderer);
	// The window has to be the render target again before presenting; SDL does not present while a
	// texture is the target.
	SDL_SetRenderTarget(screen_renderer, nullptr);
	SDL_RenderPresent(screen_renderer);

	const SDL_PixelFormat format = screen_texture_format(display_data().desktop_mode.format);
	// Room for the larger of window and intermediate picture, plus the guard band enlarged with
	// it: at scale 2 and width 640 this is 16 + 640 = 656.
	const int tex_w = 8 * scale + std::max(w, inter_width);
	const int tex_h = 8 * scale + std::max(h, inter_height);
	if (!screen_texture) {
		screen_texture = SDL_CreateTexture(screen_renderer, format, SDL_TEXTUREACCESS_STREAMING, tex_w, tex_h);
		if (!screen_texture) {
			std::cout << "Couldn't create screen_texture: " << SDL_GetError() << std::endl;
			return false;
		}
		SDL_SetTextureScaleMode(screen_texture, SDL_SCALEMODE_NEAREST);
	}
	if (!screen_texture_a) {
		screen_texture_a = SDL_CreateTexture(screen_renderer, format, SDL_TEXTUREACCESS_TARGET, tex_w, tex_h);
		if (!screen_texture_a) {
			std::cout << "Couldn't create screen_texture_a: " << SDL_GetError() << std::endl;
			return false;
		}
	}
	SDL_SetTextureBlendMode(screen_texture, SDL_BLENDMODE_NONE);
	SDL_SetTextureBlendMode(screen_texture_a, SDL_BLENDMODE_NONE);
	SDL_Surface* locked = nullptr;
	// Locked only to learn the pixel format of the surface SDL hands out; nothing is written.
	if (!SDL_LockTextureToSurface(screen_texture, nullptr, &locked)) {
		std::cout << "Couldn't lock screen_texture: " << SDL_GetError() << std::endl;
		free_surface();
		return false;
	}
	texture_format = locked->format;
	SDL_UnlockTexture(screen_texture);

	// The unscaled picture plus 4 pixels of band per side: an intermediate width of 640 at scale 2
	// gives 328. Zero masks at the buffer's depth ask for an indexed format, which the palette
	// created next requires.
	draw_surface = SDL_CreateSurface(inter_width / scale + 8, inter_height / scale + 8,
	                                 SDL_GetPixelFormatForMasks(image_buffer->get_depth(), 0, 0, 0, 0));
	if (!draw_surface || !SDL_CreateSurfacePalette(draw_surface)) {
		std::cerr << "Couldn't create draw surface" << std::endl;
		free_surface();
		return false;
	}
	// A second name for the same surface, so free_surface only clears it and does not destroy it.
	palette_surface = draw_surface;

	const int point = Scalers::point;
	const int bilinear = Scalers::bilinear;
	const int sdl_scaler = Scalers::sdl_scaler;
	// Sharing the draw surface means no separate intermediate stage: one scaler does both steps,
	// the scale is 1, or SDL enlarges a point or bilinear picture. free_surface relies on
	// comparing the two pointers to avoid destroying one surface twice.
	if (scaler == fill_scaler || scale == 1 || (fill_scaler == sdl_scaler && (scaler == point || scaler == bilinear))) {
		inter_surface = draw_surface;
		SDL_SetTextureScaleMode(screen_texture_a, fill_scaler == sdl_scaler && scaler == point ? SDL_SCALEMODE_NEAREST
		                                                                                       : SDL_SCALEMODE_LINEAR);
	} else if (inter_width == w && inter_height == h) {
		// The scaled picture already has the window's size, so no intermediate surface is built.
		inter_surface = nullptr;
	} else {
		inter_surface = SDL_CreateSurface(inter_width + 8 * scale, inter_height + 8 * scale, texture_format);
		if (!inter_surface) {
			std::cerr << "Couldn't create inter surface: " << std::endl;
			free_surface();
			return false;
		}
		SDL_SetSurfaceBlendMode(inter_surface, SDL_BLENDMODE_NONE);
	}

	// Groups 10 and 11 are tied to the window's size, so they are assigned anew with every
	// rebuild, after w and h are final.
	auto set_locked = [&](int group, int fill) {
		Layer_group& g = groups[static_cast<size_t>(group)];
		assign_view(g, w, h, -1, 1, fill);
		g.locked = true;
	};
	set_locked(10, bilinear);
	set_locked(11, point);
	mark_all_layers_dirty();
	return true;
}

// Releases everything tied to the renderer but keeps the window and the layer objects. Each
// pointer is cleared once released, so repeated calls and calls on half-built state are fine.
// Textures go before the renderer, because destroying it takes its textures along and would leave
// the pointers dangling.
void Image_window::free_surface() {
	if (inter_surface && inter_surface != draw_surface) {
		SDL_DestroySurface(inter_surface);
	}
	inter_surface = nullptr;
	if (draw_surface) {
		SDL_DestroySurface(draw_surface);
		draw_surface = nullptr;
	}
	palette_surface = nullptr;
	if (screen_texture) {
		SDL_DestroyTexture(screen_texture);
		screen_texture = nullptr;
	}
	if (screen_texture_a) {
		SDL_DestroyTexture(screen_texture_a);
		screen_texture_a = nullptr;
	}
	if (image_buffer) {
		// The borrowed memory went with the draw surface, so the buffer must not keep pointing at
		// it.
		image_buffer->set_pixels(nullptr, image_buffer->get_line_width());
	}
	for (auto& layer : layers) {
		if (layer) {
			// Only the texture is lost; the dirty flag has the layer's picture put into a new one
			// later.
			layer->destroy_texture();
			layer->dirty = true;
		}
	}
	destroy_light_textures();
	if (screen_renderer) {
		SDL_DestroyRenderer(screen_renderer);
		screen_renderer = nullptr;
	}
	for (auto& s : scratch_surfaces) {
		if (s) {
			SDL_DestroySurface(s);
			s = nullptr;
		}
	}
	if (paint_area_widened) {
		// The widened game size must not reach the next size computation.
		game_width = saved_game_width;
		game_height = saved_game_height;
		paint_area_widened = false;
	}
}

// Cuts the rectangle to the buffer and, where the scaler needs neighbours beyond the edge, widens
// buffer, game size and clip by 2 pixels into the guard band. Results go back through the
// pointers; a null one counts as 0. Pair it with restore_paint_area once painting is done.
void Image_window::adjust_paint_area(int* px, int* py, int* pw, int* ph) {
	int zero_x = 0, zero_y = 0, zero_w = 0, zero_h = 0;
	int& x = px ? *px : zero_x;
	int& y = py ? *py : zero_y;
	int& w = pw ? *pw : zero_w;
	int& h = ph ? *ph : zero_h;
	Image_buffer8& buf = *image_buffer;
	{
		// Only the buffer can be painted: a rectangle reaching past it is cut
		// to it in wide sums, so that the widening below cannot overflow.
		const int64_t left = -buf.get_offset_x();
		const int64_t top = -buf.get_offset_y();
		const int64_t x0 = std::clamp<int64_t>(x, left, left + buf.get_width());
		const int64_t y0 = std::clamp<int64_t>(y, top, top + buf.get_height());
		const int64_t x1 = std::clamp<int64_t>(int64_t{x} + std::max(w, 0), x0, left + buf.get_width());
		const int64_t y1 = std::clamp<int64_t>(int64_t{y} + std::max(h, 0), y0, top + buf.get_height());
		x = static_cast<int>(x0);
		y = static_cast<int>(y0);
		w = static_cast<int>(x1 - x0);
		h = static_cast<int>(y1 - y0);
	}
	bool widen = !game_in_layer && draw_surface;
	if (widen && screen_texture) {
		float tw = 0, th = 0;
		SDL_GetTextureSize(screen_texture, &tw, &th);
		// Equal sizes mean the picture is not enlarged on its way to the texture, so the band is
		// not needed.
		if (static_cast<int>(tw) == draw_surface->w && static_cast<int>(th) == draw_surface->h) {
			widen = false;
		}
	}
	const int point = Scalers::point;
	// Point scaling repeats single pixels and looks at no neighbours.
	if ((inter_surface == draw_surface && fill_scaler == point) || (!inter_surface && scaler == point)) {
		widen = false;
	}
	// A second call before the restore must not widen again, nor replace saved_clip with the
	// widened clip.
	if (widen && !paint_area_widened) {
		saved_clip = {buf.get_clip_x(), buf.get_clip_y(), buf.get_clip_w(), buf.get_clip_h()};
		const int width = buf.get_width();
		const int height = buf.get_height();
		int cx = buf.get_clip_x(), cy = buf.get_clip_y(), cw = buf.get_clip_w(), ch = buf.get_clip_h();
		// Only a game area as wide as the buffer touches the band. With width 320, a rectangle at
		// x 300 of width 20 reaches the edge and grows to 22; a clip from 0 to 320 grows to 322.
		if (game_width == width) {
			if (x + w >= width) {
				w = width + 2 - x;
			}
			if (cx + cw == width) {
				cw = width + 2 - cx;
			}
		}
		if (game_height == height) {
			if (y + h >= height) {
				h = height + 2 - y;
			}
			if (cy + ch >= height) {
				ch = height + 2 - cy;
			}
		}
		if (saved_game_width == width) {
			game_width = saved_game_width + 2;
		}
		if (saved_game_height == height) {
			game_height = height + 2;
		}
		// 6 instead of 8 leaves the 2 extra columns and rows inside the buffer: 328 - 6 = 322.
		const int new_w = draw_surface->w - 6;
		const int new_h = draw_surface->h - 6;
		buf.set_size(new_w, new_h);
		const int ox = buf.get_offset_x(), oy = buf.get_offset_y();
		// Clip positions count from the game origin, so adding the offset gives the buffer column.
		// With offset 10, a clip at -12 of width 50 starts at column -2 and is cut to -10 and
		// width 48.
		int left = ox + cx;
		if (left < 0) {
			cx = -ox;
			cw -= -left;
			left = 0;
		}
		if (new_w < left + cw) {
			cw = new_w - left;
		}
		int top = oy + cy;
		if (top < 0) {
			cy = -oy;
			ch -= -top;
			top = 0;
		}
		if (new_h < top + ch) {
			ch = new_h - top;
		}
		buf.set_clip(cx, cy, cw, ch);
		paint_area_widened = true;
	}
	if (buf.get_width() < x + w) {
		w = buf.get_width() - x;
	}
	if (buf.get_height() < y + h) {
		h = buf.get_height() - y;
	}
}

// Without a widening in force this does nothing. That includes a surface rebuild since
// adjust_paint_area, because free_surface has already cleared the flag.
void Image_window::restore_paint_area() {
	if (!paint_area_widened) {
		return;
	}
	if (draw_surface) {
		image_buffer->set_size(draw_surface->w - 8, draw_surface->h - 8);
	}
	game_width = saved_game_width;
	game_height = saved_game_height;
	// The clip that the widening cut into the band must not outlive it.
	image_buffer->set_clip(saved_clip.x, saved_clip.y, saved_clip.w, saved_clip.h);
	paint_area_widened = false;
}

void Image_window::fill_guard_band() {
	if (game_in_layer || !draw_surface) {
		return;
	}
	// The surface's own size, not the buffer's: a widened paint area must not
	// carry the band past the surface.
	const int width = draw_surface->w - 8;
	const int height = draw_surface->h - 8;
	if (width <= 0 || height <= 0) {
		return;
	}
	const int pitch = draw_surface->pitch;
	auto* base = static_cast<uint8_t*>(draw_surface->pixels);
	auto row = [&](int r) { return base + static_cast<std::ptrdiff_t>(r) * pitch; };
	// The scalers read the band on all four sides as neighbours of the
	// picture's edges: every side repeats the edge it touches, corners included.
	for (int r = 4; r < 4 + height; ++r) {
		uint8_t* p = row(r);
		// With width 320, column 4 is copied to 0 to 3 and column 323 to 324 to 327.
		std::fill(p, p + 4, p[4]);
		std::fill(p + 4 + width, p + 8 + width, p[3 + width]);
	}
	// Must follow the loop above: whole rows are copied, side bands included, which is what fills
	// the corners. With height 200, row 4 goes to rows 0 to 3 and row 203 to rows 204 to 207.
	for (int k = 0; k < 4; ++k) {
		std::copy(row(4), row(4) + width + 8, row(k));
		std::copy(row(3 + height), row(3 + height) + width + 8, row(4 + height + k));
	}
}
