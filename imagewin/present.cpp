/*
 * Brings the game picture to the window and maps pointer positions between the two. A call to show
 * clips and aligns the changed rectangle, scales it from draw_surface into the locked
 * screen_texture or into inter_surface, and in the latter case runs a second fill stage into the
 * texture. Then present copies the changed part into screen_texture_a, which keeps the whole
 * picture between frames, draws that to the window, and puts the light and the layers on top. The
 * source rectangle is kept in last_source so that a reuse call can redraw without scaling.
 */
#include "app/pointer_cursor.h"
#include "imagewin/arb_scaler.h"
#include "imagewin/image_window.h"
#include "imagewin/perf_overlay.h"
#include "imagewin/perf_timer.h"
#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_registry.h"

#include <SDL3/SDL_error.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>

namespace {
// Clearing the text after printing it keeps the check at the end of show from reporting the same
// failure twice.
void report_and_clear(const char* what) {
	std::cerr << what << SDL_GetError() << std::endl;
	SDL_ClearError();
}

// SDL's software renderer, the one of headless and driverless systems, sets
// an error text on every letterboxed present that succeeds. A call that
// succeeded leaves the text as it found it, so that what `show` reports at the
// end is a failure of this frame and never such a stale text.
template <class Call> bool succeeded(Call&& call) {
	// A copy is needed because SDL_GetError returns a pointer to SDL's own buffer, which the call
	// may overwrite.
	const std::string before = SDL_GetError();
	const bool ok = call();
	if (ok && before != SDL_GetError()) {
		if (before.empty()) {
			SDL_ClearError();
		} else {
			SDL_SetError("%s", before.c_str());
		}
	}
	return ok;
}

// Widens one axis of a changed span by the 4 pixels scalers read around it,
// aligned to 4, kept inside 0 .. limit.
void align_span(int& start, int& length, int limit) {
	// With start 10, length 5 and limit 324, s is 6 and n is 13. The aligned start is 4 and the
	// length (2 + 13 + 3) & ~3 = 16, so 4 .. 20 covers the widened 6 .. 19.
	int s = start - 4;
	int n = length + 8;
	int misalign = 0;
	if (s < 0) {
		// The part left of 0 is cut off the length as well: start 2 and length 5 give s = -2 and n
		// = 13, which become 0 and 11.
		n = s + n;
		s = 0;
	} else {
		misalign = s & 3;
	}
	if (s + n > limit) {
		n = limit - s;
	}
	const int aligned = s & ~3;
	int aligned_n = (misalign + n + 3) & ~3;
	// Rounding the length up can pass the limit again, so a span that ends at the limit may have a
	// length that is no multiple of 4.
	if (aligned + aligned_n > limit) {
		aligned_n = limit - aligned;
	}
	start = aligned;
	length = aligned_n;
}

// Clips (x, n) to the span (cx, cn); false when nothing is left.
bool clip_span(int& x, int& n, int cx, int cn) {
	// For example x = -3, n = 10 against cx = 0, cn = 5 first becomes 0, 7 and then 0, 5. When the
	// result is false, x and n may already have been changed.
	if (n < 1) {
		return false;
	}
	if (x < cx) {
		n -= cx - x;
		x = cx;
		if (n < 1) {
			return false;
		}
	}
	if (x + n > cx + cn) {
		n = cx + cn - x;
		if (n < 1) {
			return false;
		}
	}
	return true;
}

// Points the scaler stage at the locked texture for one call.
class Inter_target {
public:
	// The slot is a reference to the window's inter_surface, which the scale functions take as
	// their output. Putting the old value back matters because the locked surface is gone once the
	// texture is unlocked.
	Inter_target(SDL_Surface*& slot, SDL_Surface* target) : slot(slot), saved(slot) { slot = target; }
	~Inter_target() { slot = saved; }
	Inter_target(const Inter_target&) = delete;
	Inter_target& operator=(const Inter_target&) = delete;

private:
	SDL_Surface*& slot;
	SDL_Surface* saved;
};
} // namespace

void Image_window::show_all() {
	// show takes game coordinates and adds the buffer offset to them, so the negated offset is the
	// buffer's first pixel.
	show(-image_buffer->get_offset_x(), -image_buffer->get_offset_y(), image_buffer->get_width(),
	     image_buffer->get_height());
}

void Image_window::show(int x, int y, int w, int h) {
	draw_perf_overlay(*this);
	// Starts the frame with no error text, so that the check at the end sees only what this frame
	// left behind.
	SDL_ClearError();
	Perf_zone zone("show");
	Image_buffer8& buf = *image_buffer;
	if (!buf.get_pixels()) {
		return;
	}
	++show_count;
	// This happens before clipping, so the layers are refreshed at the next composition even if
	// the rectangle turns out empty.
	if (game_in_layer) {
		mark_all_layers_dirty();
	}
	restore_paint_area();
	if (!clip_span(x, w, buf.get_clip_x(), buf.get_clip_w()) || !clip_span(y, h, buf.get_clip_y(), buf.get_clip_h())) {
		return;
	}
	// From here on coordinates count from the buffer's first pixel instead of the game's origin.
	// The draw surface has a guard band of 4 pixels, so buffer column 0 is surface column 4, hence
	// the ax + 4 in the calls below.
	int ax = x + buf.get_offset_x();
	int aw = w;
	int ay = y + buf.get_offset_y();
	int ah = h;
	// The limit lets the span reach into the guard band on the far side: a buffer 320 wide allows
	// columns up to 324, which is surface column 328.
	align_span(ax, aw, buf.get_width() + 4);
	align_span(ay, ah, buf.get_height() + 4);

	SDL_Surface* locked = nullptr;
	{
		Perf_zone lock_zone("show", " SDL_LockTextureToSurface");
		if (!SDL_LockTextureToSurface(screen_texture, nullptr, &locked)) {
			report_and_clear("SDL_LockTextureToSurface failed: ");
			return;
		}
	}
	// With an inter_surface the scaler writes there and the fill stage below fills the texture;
	// without one the scaler writes straight into the texture.
	SDL_Surface* target = inter_surface ? inter_surface : locked;
	SDL_FRect update{}, source{};
	// When inter_surface is the draw surface itself there is nothing to scale at this stage, and
	// the fill stage reads the unscaled picture.
	if (target != draw_surface) {
		Perf_zone scaler_zone("show", " scaler");
		const Scaler_entry* entry = Scaler_registry::entry(scaler);
		if (!entry) {
			entry = Scaler_registry::entry(Scalers::point);
		}
		// Last resort for both branches below. It uses the point entry without a check, so that
		// scaler must be registered with an arb.
		auto scale_by_point = [&] {
			Scaler_registry::entry(Scalers::point)
			    ->arb->scale(draw_surface, ax + 4, ay + 4, aw, ah, target, scale * (ax + 4), scale * (ay + 4),
			                 scale * aw, scale * ah, false);
		};
		// An entry without an arb has one member function per pixel format, chosen by the target's
		// depth and colour masks. Targets of 565 and 555 use their own function if there is one
		// and scale_16 otherwise; a depth not matched here gets scale_8.
		if (!entry->arb) {
			const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(target->format);
			Scaler_function fn = nullptr;
			if (d && (d->bits_per_pixel == 15 || d->bits_per_pixel == 16)) {
				if (Scaler_colour::is_565(d->Rmask, d->Gmask, d->Bmask)) {
					fn = entry->scale_565 ? entry->scale_565 : entry->scale_16;
				} else if (Scaler_colour::is_555(d->Rmask, d->Gmask, d->Bmask)) {
					fn = entry->scale_555 ? entry->scale_555 : entry->scale_16;
				} else {
					fn = entry->scale_16;
				}
			} else if (d && d->bits_per_pixel == 32) {
				fn = entry->scale_32;
			} else {
				fn = entry->scale_8;
			}
			if (fn) {
				// These functions take no target argument, so inter_surface has to point at it
				// during the call. They get buffer coordinates without the 4-pixel band, unlike
				// the arb scalers, which get surface coordinates.
				Inter_target into(inter_surface, target);
				(this->*fn)(ax, ay, aw, ah);
			} else {
				// An entry with no function for this target still shows the picture.
				scale_by_point();
			}
		} else {
			const bool ok = entry->arb->scale(draw_surface, ax + 4, ay + 4, aw, ah, target, scale * (ax + 4),
			                                  scale * (ay + 4), scale * aw, scale * ah, false);
			if (!ok) {
				scale_by_point();
			}
		}
		const float fs = static_cast<float>(scale);
		// update is the part just scaled, source the whole picture without its guard band. At
		// scale 2 with ax = 16 and aw = 32, update starts at 40 and is 64 wide; a draw surface 328
		// wide gives a source that starts at 8 and is 640 wide.
		update = {fs * (ax + 4), fs * (ay + 4), fs * aw, fs * ah};
		source = {4 * fs, 4 * fs, (draw_surface->w - 8) * fs, (draw_surface->h - 8) * fs};
	}
	if (target != locked) {
		const bool from_draw = target == draw_surface;
		// The guard band of the surface read here: 4 pixels if unscaled, multiplied by scale once
		// the first stage has enlarged it.
		const int o = from_draw ? 4 : 4 * scale;
		const int sw = from_draw ? buf.get_width() : inter_width;
		const int sh = from_draw ? buf.get_height() : inter_height;
		// Here the picture goes into the texture at its own size, and the renderer stretches it to
		// the window in present.
		if (fill_scaler == Scalers::sdl_scaler) {
			Perf_zone fill_zone("show", " sdl fill scaler");
			if (target->format == locked->format) {
				const int bpp = SDL_BYTESPERPIXEL(target->format);
				// Rows and bytes are bounded by both surfaces, since the copy below does no
				// clipping of its own. A negative count simply skips the loop.
				const int rows = std::min(sh, std::min(target->h, locked->h) - o);
				const int bytes = std::min(sw, std::min(target->w, locked->w) - o) * bpp;
				for (int r = 0; r < rows && bytes > 0; ++r) {
					std::memcpy(static_cast<uint8_t*>(locked->pixels) + (o + r) * locked->pitch + o * bpp,
					            static_cast<const uint8_t*>(target->pixels) + (o + r) * target->pitch + o * bpp,
					            static_cast<size_t>(bytes));
				}
			} else if (!SDL_BlitSurface(target, nullptr, locked, nullptr)) {
				report_and_clear("SDL_BlitSurface failed: ");
			}
			// The whole picture was copied, not just the changed part, so both rectangles cover
			// all of it.
			update =
			    source = {static_cast<float>(o), static_cast<float>(o), static_cast<float>(sw), static_cast<float>(sh)};
		} else {
			Perf_zone fill_zone("show", " fill scaler");
			// The fill result is written at (0, 0) without a guard band, and the texture's size
			// less 8 * scale is the area it fills.
			const int dw = locked->w - 8 * scale;
			const int dh = locked->h - 8 * scale;
			const Scaler_entry* fill = Scaler_registry::entry(fill_scaler);
			const bool ok = fill && fill->arb && fill->arb->scale(target, o, o, sw, sh, locked, 0, 0, dw, dh, false);
			// A missing fill entry, one without an arb and a scale call that refuses all end in
			// the point scaler.
			if (!ok) {
				Scaler_registry::entry(Scalers::point)->arb->scale(target, o, o, sw, sh, locked, 0, 0, dw, dh, false);
			}
			update = source = {0, 0, static_cast<float>(dw), static_cast<float>(dh)};
		}
	}
	// Unlocking hands the written pixels to the texture, so it has to come before present draws
	// from it.
	SDL_UnlockTexture(screen_texture);
	present(&update, &source, false);
	const char* error = SDL_GetError();
	if (error && *error) {
		std::cerr << "A SDL error occurred: " << error << std::endl;
	}
}

// With reuse set, the picture kept in screen_texture_a is drawn again with the last source
// rectangle, and the function returns before SDL_RenderPresent, so the frame is drawn but not yet
// shown.
bool Image_window::present(const SDL_FRect* update, const SDL_FRect* source, bool reuse) {
	Perf_zone zone("UpdateRect");
	if (!screen_renderer) {
		return false;
	}
	SDL_FRect src{};
	if (reuse) {
		src = last_source;
	} else {
		if (source) {
			src = *source;
		}
		Perf_zone render_zone("UpdateRect", " Rendering Textures");
		if (!succeeded([&] { return SDL_SetRenderTarget(screen_renderer, screen_texture_a); })) {
			report_and_clear("SDL_SetRenderTarget(screen_renderer, screen_texture_a) failed: ");
		}
		// Source and destination are the same rectangle, so only the changed part of
		// screen_texture_a is replaced and the rest stays from earlier frames.
		if (update && !succeeded([&] { return SDL_RenderTexture(screen_renderer, screen_texture, update, update); })) {
			report_and_clear("SDL_RenderTexture(screen_renderer, screen_texture, srcRect, srcRect) failed: ");
		}
	}
	// A null target sends drawing back to the window; without it the picture, light and layers
	// would be drawn into screen_texture_a.
	if (!succeeded([&] { return SDL_SetRenderTarget(screen_renderer, nullptr); })) {
		report_and_clear("SDL_SetRenderTarget(screen_renderer, screen_texture_a) failed: ");
	}
	SDL_RenderClear(screen_renderer);
	if (!succeeded([&] { return SDL_RenderTexture(screen_renderer, screen_texture_a, &src, nullptr); })) {
		report_and_clear("SDL_RenderTexture(screen_renderer, screen_texture_a, srcRect, nullptr) failed: ");
	}
	if (reuse) {
		draw_light(&src);
		composite_layers();
		return true;
	}
	last_source = src;
	draw_light(&src);
	composite_layers();
	Perf_zone present_zone("UpdateRect", " SDL_RenderPresent");
	if (!succeeded([&] { return SDL_RenderPresent(screen_renderer); })) {
		report_and_clear("SDL_RenderPresent failed: ");
		return false;
	}
	return true;
}

// Both textures go together, which keeps them at one common size. The zeroed sizes make
// set_light_texture create new ones on its next call.
void Image_window::destroy_light_textures() {
	if (light_texture) {
		SDL_DestroyTexture(light_texture);
		light_texture = nullptr;
	}
	if (light_add_texture) {
		SDL_DestroyTexture(light_add_texture);
		light_add_texture = nullptr;
	}
	light_add_active = false;
	light_width = 0;
	light_height = 0;
	light_active = false;
}

namespace {
// pixels points at the start of the full picture, so the first changed row lies first * w values
// further on.
void upload_rows(SDL_Texture* texture, const uint32_t* pixels, int w, int first, int n) {
	if (n <= 0) {
		return;
	}
	const SDL_Rect rows{0, first, w, n};
	SDL_UpdateTexture(texture, &rows, pixels + static_cast<std::ptrdiff_t>(first) * w, w * 4);
}

// Prepares light for the plain multiply blend, which lacks the factor of two of the custom blend:
// 64 becomes 128, and anything from 128 up becomes 255. Light can then darken the picture but not
// brighten it.
std::vector<uint32_t> doubled(const uint32_t* light, int w, int h) {
	std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
	auto twice = [](uint32_t v) -> uint32_t { return v >= 128 ? 255 : v * 2; };
	for (size_t i = 0; i < out.size(); ++i) {
		const uint32_t p = light[i];
		out[i] = 0xFF000000u | twice(p >> 16 & 255) << 16 | twice(p >> 8 & 255) << 8 | twice(p & 255);
	}
	return out;
}
} // namespace

void Image_window::set_light_texture(const uint32_t* light, const uint32_t* add, int x, int y, int w, int h, int first,
                                     int last) {
	if (h <= 0 || w <= 0 || !screen_renderer || !light) {
		return;
	}
	int end;
	// A negative last means all rows. Otherwise the rows are first up to but not including last,
	// held inside the picture: with h = 200, 190 and 260 give 10 rows from 190.
	if (last < 0) {
		first = 0;
		end = h;
	} else {
		first = std::clamp(first, 0, h);
		last = std::max(last, first);
		end = std::min(last, h);
	}
	const int n = end - first;
	if (light_texture && light_width == w && light_height == h) {
		if (light_custom_blend) {
			upload_rows(light_texture, light, w, first, n);
		} else {
			// The fallback converts and uploads the whole picture, whatever the row range.
			const auto converted = doubled(light, w, h);
			SDL_UpdateTexture(light_texture, nullptr, converted.data(), w * 4);
		}
	} else {
		destroy_light_textures();
		light_texture = SDL_CreateTexture(screen_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
		if (!light_texture) {
			return;
		}
		light_width = w;
		light_height = h;
		SDL_SetTextureScaleMode(light_texture, SDL_SCALEMODE_NEAREST);
		// The colour result is dst * src + src * dst, twice the product, so a light of 128 leaves
		// the picture about as it is and higher values brighten it. The destination's alpha is
		// kept.
		const SDL_BlendMode mode =
		    SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_SRC_COLOR, SDL_BLENDOPERATION_ADD,
		                               SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
		light_custom_blend = SDL_SetTextureBlendMode(light_texture, mode);
		if (light_custom_blend) {
			SDL_UpdateTexture(light_texture, nullptr, light, w * 4);
		} else {
			// A renderer may refuse the custom blend. That is handled here by the multiply blend
			// with doubled light, so the error text is dropped.
			SDL_ClearError();
			SDL_SetTextureBlendMode(light_texture, SDL_BLENDMODE_MOD);
			const auto converted = doubled(light, w, h);
			SDL_UpdateTexture(light_texture, nullptr, converted.data(), w * 4);
		}
	}
	// Without add data the second texture is kept for later but not drawn.
	light_add_active = false;
	if (add) {
		if (light_add_texture) {
			upload_rows(light_add_texture, add, w, first, n);
			light_add_active = true;
		} else {
			// A new texture has no earlier rows to build on, so it gets the full picture instead
			// of the row range.
			light_add_texture =
			    SDL_CreateTexture(screen_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
			if (light_add_texture) {
				SDL_SetTextureScaleMode(light_add_texture, SDL_SCALEMODE_NEAREST);
				SDL_SetTextureBlendMode(light_add_texture, SDL_BLENDMODE_ADD);
				SDL_UpdateTexture(light_add_texture, nullptr, add, w * 4);
				light_add_active = true;
			}
		}
	}
	light_x = x;
	light_y = y;
	light_active = true;
}

void Image_window::draw_light(const SDL_FRect* source) {
	if (!light_active || !light_texture || game_in_layer || !source || source->w <= 0 || source->h <= 0) {
		return;
	}
	const Image_buffer8& buf = *image_buffer;
	if (buf.get_width() <= 0 || buf.get_height() <= 0) {
		return;
	}
	// Window pixels per buffer pixel: a buffer 320 wide in a window 960 wide gives 3, so a light_x
	// of 10 with no offset lands at 30.
	const float kx = static_cast<float>(window_width) / static_cast<float>(buf.get_width());
	const float ky = static_cast<float>(window_height) / static_cast<float>(buf.get_height());
	const SDL_FRect dest{(buf.get_offset_x() + light_x) * kx, (buf.get_offset_y() + light_y) * ky, light_width * kx,
	                     light_height * ky};
	// The multiply pass comes first, so that the added light is not itself scaled by it.
	SDL_RenderTexture(screen_renderer, light_texture, nullptr, &dest);
	if (light_add_active && light_add_texture) {
		SDL_RenderTexture(screen_renderer, light_add_texture, nullptr, &dest);
	}
}

// The result is true only for a point inside the game layer. Both window paths return false
// although gx and gy are set, so false alone doesn't mean that the position is unusable.
bool Image_window::screen_to_game(int x, int y, bool unscaled, int& gx, int& gy) {
	if (game_in_layer && game_layer >= 0) {
		return screen_to_layer(game_layer, x, y, gx, gy);
	}
	const Image_buffer8& buf = *image_buffer;
	if (unscaled) {
		gx = x - buf.get_offset_x();
		gy = y - buf.get_offset_y();
		if (const Pointer_cursor* cursor = Pointer_cursor::current()) {
			cursor->add_confine_offset(gx, gy);
		}
		return false;
	}
	// 64-bit products: a large window times a large inter size overflows 32 bits.
	const int64_t dx = int64_t{scale} * window_width;
	const int64_t dy = int64_t{scale} * window_height;
	// With scale 2, a window 1280 wide and inter_width 640, x = 640 gives 640 * 640 / 2560 = 160
	// before the offset is taken off. A window side of zero gives 0 instead of a division by zero.
	gx = static_cast<int>(dx ? int64_t{x} * inter_width / dx : 0) - buf.get_offset_x();
	gy = static_cast<int>(dy ? int64_t{y} * inter_height / dy : 0) - buf.get_offset_y();
	return false;
}

// The reverse of screen_to_game, with the same three paths. If the layer can't be mapped, x and y
// keep the values the caller had in them.
void Image_window::game_to_screen(int gx, int gy, bool unscaled, int& x, int& y) {
	if (game_in_layer && game_layer >= 0) {
		layer_to_screen(game_layer, gx, gy, x, y);
		return;
	}
	const Image_buffer8& buf = *image_buffer;
	if (unscaled) {
		if (const Pointer_cursor* cursor = Pointer_cursor::current()) {
			// Taken off before the buffer offset is added, mirroring the order in screen_to_game.
			cursor->remove_confine_offset(gx, gy);
		}
		x = buf.get_offset_x() + gx;
		y = buf.get_offset_y() + gy;
		return;
	}
	// Multiplying first keeps the precision of the integer division: 160 * 2 * 1280 / 640 = 640,
	// the reverse of the example above.
	x = static_cast<int>(inter_width ? (int64_t{buf.get_offset_x()} + gx) * scale * window_width / inter_width : 0);
	y = static_cast<int>(inter_height ? (int64_t{buf.get_offset_y()} + gy) * scale * window_height / inter_height : 0);
}
