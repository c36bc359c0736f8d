/*
 * Keeps the window's overlay layers and their groups, and draws them over the game picture. A
 * layer is known by its index in layers, while its group supplies the scaler and the placement
 * used when it has no rectangles of its own. For each frame composite_layers takes the visible
 * layers in z order, creates missing textures, refreshes dirty ones and draws them. Setters that
 * affect a layer's pixels mark it dirty; visibility, alpha, order and rectangles are read anew at
 * each composition and need no upload. The coordinate conversions use the same placement rules as
 * the drawing.
 */
#include "imagewin/image_window.h"
#include "imagewin/perf_timer.h"
#include "imagewin/scaler_registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A removed layer leaves an empty slot, so an index in range isn't enough.
bool Image_window::valid_layer(int index) const {
	return index >= 0 && index < static_cast<int>(layers.size()) && layers[static_cast<size_t>(index)];
}

const Render_layer* Image_window::get_layer(int index) const {
	return valid_layer(index) ? layers[static_cast<size_t>(index)].get() : nullptr;
}

Render_layer* Image_window::get_layer(int index) {
	return valid_layer(index) ? layers[static_cast<size_t>(index)].get() : nullptr;
}

// Places a w x h picture centred in the window according to mode m. The rectangle can be larger
// than the window, and then its x or y is negative.
SDL_FRect Image_window::fill_rect(int w, int h, int m, float k) const {
	const double WW = window_width, WH = window_height;
	if (w <= 0 || h <= 0) {
		return {0, 0, static_cast<float>(WW), static_cast<float>(WH)};
	}
	double rw = w, rh = h;
	// Mode 3 and the odd modes from 5 up make the picture 1.2 times as tall before it is scaled,
	// so 200 rows count as 240.
	if (m == 3 || (m >= 5 && m <= 65535 && (m & 1))) {
		rh = h * 1.2;
	}
	if (m == 1) {
		rw = WW;
		rh = WH;
	} else if (m >= 4 && m <= 65535) {
		// Modes from 4 up are fixed zooms in steps of a half, with the lowest bit left out: 4 and
		// 5 give 1, 6 and 7 give 1.5, 8 and 9 give 2, each multiplied by k.
		const double z = (((m & ~1) - 4) * 0.25 + 1) * k;
		rw = w * z;
		rh = rh * z;
	} else {
		// The largest size that fits with its proportions kept: 320 x 200 in a window of 1920 x
		// 1080 gives min(6, 5.4) = 5.4, so 1728 x 1080 at x = 96.
		const double s = std::min(WW / rw, WH / rh);
		rw *= s;
		rh *= s;
	}
	return {static_cast<float>((WW - rw) * 0.5), static_cast<float>((WH - rh) * 0.5), static_cast<float>(rw),
	        static_cast<float>(rh)};
}

// Returns the index of the new layer, or -1 if the size is not positive or SDL can't supply the
// surface or its palette.
int Image_window::create_layer(const char* name, int w, int h, uint8_t transparent, int user_value, int z) {
	if (w <= 0 || h <= 0) {
		return -1;
	}
	SDL_Surface* surface = SDL_CreateSurface(w + 8, h + 8, SDL_PIXELFORMAT_INDEX8);
	if (!surface) {
		return -1;
	}
	if (!SDL_CreateSurfacePalette(surface)) {
		// No layer owns the surface yet, so it has to be freed by hand; from the assignment below
		// on, the layer's destructor does it.
		SDL_DestroySurface(surface);
		return -1;
	}
	auto layer = std::make_unique<Render_layer>();
	layer->surface = surface;
	// The buffer borrows the surface's memory and starts 4 rows down and 4 pixels in, so that its
	// (0, 0) lies inside the guard band.
	layer->buffer = std::make_unique<Image_buffer8>(
	    w, h, static_cast<uint8_t*>(surface->pixels) + 4 * surface->pitch + 4, surface->pitch);
	layer->width = w;
	layer->height = h;
	layer->user_value = user_value;
	layer->transparent_colour = transparent;
	layer->z_order = z;
	layer->name = name ? name : "";
	layer->buffer->fill8(transparent);
	// The first empty slot is used again before the list grows, so an index kept after
	// remove_layer may come to mean another layer.
	for (size_t i = 0; i < layers.size(); ++i) {
		if (!layers[i]) {
			layers[i] = std::move(layer);
			return static_cast<int>(i);
		}
	}
	layers.push_back(std::move(layer));
	return static_cast<int>(layers.size()) - 1;
}

void Image_window::remove_layer(int index) {
	if (valid_layer(index)) {
		// The slot is emptied and not erased, because erasing would shift the indices of the
		// layers behind it.
		layers[static_cast<size_t>(index)].reset();
	}
}

Image_buffer8* Image_window::get_layer_buffer(int index) {
	Render_layer* layer = get_layer(index);
	return layer ? layer->buffer.get() : nullptr;
}

void Image_window::mark_layer_dirty(int index) {
	if (Render_layer* layer = get_layer(index)) {
		layer->dirty = true;
	}
}

void Image_window::mark_all_layers_dirty() {
	for (auto& layer : layers) {
		if (layer) {
			layer->dirty = true;
		}
	}
}

void Image_window::set_layer_visible(int index, bool visible) {
	if (Render_layer* layer = get_layer(index)) {
		layer->visible = visible;
	}
}

bool Image_window::is_layer_visible(int index) const {
	const Render_layer* layer = get_layer(index);
	return layer && layer->visible;
}

void Image_window::set_layer_opaque(int index, bool opaque) {
	if (Render_layer* layer = get_layer(index)) {
		if (layer->opaque != opaque) {
			layer->opaque = opaque;
			layer->dirty = true;
		}
	}
}

void Image_window::set_layer_palette(int index, const uint32_t* colours) {
	if (Render_layer* layer = get_layer(index)) {
		if (colours) {
			// Exactly 256 colours are read from the caller and copied. Null removes the layer's
			// own palette.
			layer->palette.assign(colours, colours + 256);
		} else {
			layer->palette.clear();
		}
		layer->dirty = true;
	}
}

void Image_window::set_layer_z_order(int index, int z) {
	if (Render_layer* layer = get_layer(index)) {
		layer->z_order = z;
	}
}

void Image_window::set_layer_alpha(int index, uint8_t alpha) {
	if (Render_layer* layer = get_layer(index)) {
		layer->alpha = alpha;
	}
}

void Image_window::set_layer_group(int index, int group) {
	if (Render_layer* layer = get_layer(index)) {
		// An unknown group becomes 0, which lets other methods index groups by layer->group
		// without a check.
		layer->group = valid_group(group) ? group : 0;
	}
}

void Image_window::set_layer_dest_rect(int index, int x, int y, int w, int h, bool append) {
	if (Render_layer* layer = get_layer(index)) {
		const SDL_FRect rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
		                     static_cast<float>(h)};
		// Without append the last rectangle is replaced, not the whole list: A, B followed by C
		// leaves A, C.
		if (layer->dest_rects.empty() || append) {
			layer->dest_rects.push_back(rect);
		} else {
			layer->dest_rects.back() = rect;
		}
	}
}

void Image_window::clear_layer_dest_rects(int index) {
	if (Render_layer* layer = get_layer(index)) {
		layer->dest_rects.clear();
	}
}

// An existing n gives that rectangle, and a positive n past the end gives an empty one and false.
// Zero with no rectangles set, or any negative n, gives the group's placement, which counts as
// success.
bool Image_window::get_layer_dest_rect(int index, SDL_FRect& rect, int n) const {
	const Render_layer* layer = get_layer(index);
	if (!layer) {
		return false;
	}
	if (n >= 0 && n < static_cast<int>(layer->dest_rects.size())) {
		rect = layer->dest_rects[static_cast<size_t>(n)];
		return true;
	}
	if (n > 0) {
		rect = {0, 0, 0, 0};
		return false;
	}
	rect = fill_rect(layer->width, layer->height, groups[static_cast<size_t>(layer->group)].fill_mode, 1);
	return true;
}

// Textures belong to the renderer, while the pixels stay in the layers' surfaces. Marking the
// layers dirty makes the next composition fill the new textures.
void Image_window::destroy_layer_textures() {
	for (auto& layer : layers) {
		if (layer) {
			layer->destroy_texture();
			layer->dirty = true;
		}
	}
}

namespace {
// Coordinates are converted by the first rectangle only, even if the layer is drawn in several
// places.
SDL_FRect placement(const Image_window& win, const Render_layer& layer) {
	if (!layer.dest_rects.empty()) {
		return layer.dest_rects.front();
	}
	return win.fill_rect(layer.width, layer.height, win.get_group(layer.group).fill_mode, 1);
}
} // namespace

// Where the layer has a usable placement, lx and ly are set even for a point outside it, and the
// result tells whether the point is inside.
bool Image_window::screen_to_layer(int index, int x, int y, int& lx, int& ly) const {
	const Render_layer* layer = get_layer(index);
	if (!layer) {
		return false;
	}
	const SDL_FRect r = placement(*this, *layer);
	if (r.w <= 0 || r.h <= 0) {
		return false;
	}
	lx = static_cast<int>(layer->width * (x - r.x) / r.w);
	ly = static_cast<int>(layer->height * (y - r.y) / r.h);
	// The left and top edges are tested on the window position, because the conversion truncates
	// towards zero: one pixel left of the layer can still give lx = 0.
	return r.x <= x && r.y <= y && lx >= 0 && lx < layer->width && ly >= 0 && ly < layer->height;
}

bool Image_window::layer_to_screen(int index, int lx, int ly, int& x, int& y) const {
	const Render_layer* layer = get_layer(index);
	if (!layer) {
		return false;
	}
	const SDL_FRect r = placement(*this, *layer);
	if (r.w <= 0 || r.h <= 0 || layer->width <= 0 || layer->height <= 0) {
		return false;
	}
	x = static_cast<int>(lx * r.w / layer->width + r.x);
	y = static_cast<int>(ly * r.h / layer->height + r.y);
	return true;
}

// Lists the layers to draw from back to front. The stable sort keeps layers of equal z_order in
// index order, so the higher index ends up on top.
std::vector<int> Image_window::composition_order() const {
	std::vector<int> order;
	for (size_t i = 0; i < layers.size(); ++i) {
		const Render_layer* layer = layers[i].get();
		if (layer && layer->visible && layer->buffer && valid_group(layer->group) &&
		    (visible_groups >> layer->group & 1u)) {
			order.push_back(static_cast<int>(i));
		}
	}
	std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
		return layers[static_cast<size_t>(a)]->z_order < layers[static_cast<size_t>(b)]->z_order;
	});
	return order;
}

// How many times larger than the layer its texture is. Only a scaler with a 32-bit function and no
// arb enlarges, and only if its mask has exactly one of the bits for 2, 3 or 4; otherwise the
// texture stays at layer size and the renderer does the stretching.
int Image_window::layer_texture_factor(const Render_layer& layer) const {
	const Scaler_entry* e = Scaler_registry::entry(groups[static_cast<size_t>(layer.group)].scaler);
	if (!e || e->arb || !e->scale_32) {
		return 1;
	}
	switch (e->factor_mask) {
	case 0x2:
		return 2;
	case 0x4:
		return 3;
	case 0x8:
		return 4;
	default:
		return 1;
	}
}

void Image_window::composite_layers() {
	if (layers.empty() || !screen_renderer) {
		return;
	}
	Perf_zone zone("composite_layers");
	const int bilinear = Scalers::bilinear;
	const int sdl_scaler = Scalers::sdl_scaler;
	for (int index : composition_order()) {
		Render_layer& layer = *layers[static_cast<size_t>(index)];
		Perf_zone layer_zone("Composite_Layer:", layer.name.c_str(), true);
		const Layer_group& g = groups[static_cast<size_t>(layer.group)];
		const bool linear =
		    g.scaler == bilinear || g.scaler == sdl_scaler || g.fill_scaler == bilinear || g.fill_scaler == sdl_scaler;
		const int f = layer_texture_factor(layer);
		// The texture's size depends on the factor, so a change of scaler in the group that alters
		// it needs a new texture.
		if (f != layer.texture_factor) {
			layer.destroy_texture();
			layer.texture_factor = f;
		}
		if (!layer.texture) {
			layer.texture = SDL_CreateTexture(screen_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
			                                  (layer.width + 10) * f, (layer.height + 8) * f);
			if (!layer.texture) {
				// Only this layer is left out of the frame; creation is tried again at the next
				// composition.
				continue;
			}
			SDL_SetTextureBlendMode(layer.texture, layer.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
			// A new texture has no defined content, so it must be filled even if the layer's
			// pixels haven't changed.
			layer.dirty = true;
		}
		SDL_SetTextureScaleMode(layer.texture, linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
		if (layer.dirty) {
			refresh_layer(layer);
			layer.dirty = false;
		}
		SDL_SetTextureAlphaMod(layer.texture, layer.alpha);
		const float ff = static_cast<float>(f);
		// Leaves out the guard band, which is enlarged along with the picture: a 320 x 200 layer
		// at factor 2 is read from (8, 8) with 640 x 400.
		const SDL_FRect src{4 * ff, 4 * ff, layer.width * ff, layer.height * ff};
		if (layer.dest_rects.empty()) {
			const SDL_FRect dst = fill_rect(layer.width, layer.height, g.fill_mode, 1);
			SDL_RenderTexture(screen_renderer, layer.texture, &src, &dst);
		} else {
			for (const SDL_FRect& dst : layer.dest_rects) {
				if (dst.w > 0 && dst.h > 0) {
					SDL_RenderTexture(screen_renderer, layer.texture, &src, &dst);
				}
			}
		}
	}
}

namespace {
// Swaps window fields for one scale call and puts them back on every way out.
template <typename T> class Temporarily {
public:
	Temporarily(T& field, T value) : field(field), saved(field) { field = value; }
	~Temporarily() { field = saved; }
	Temporarily(const Temporarily&) = delete;
	Temporarily& operator=(const Temporarily&) = delete;

private:
	T& field;
	T saved;
};
} // namespace

// Runs one of the window's own scale functions on a layer. Those functions work on window fields
// and image_buffer, so these are pointed at the layer's surfaces for one call and put back
// afterwards. False means that nothing was written, and the caller has to fill dst in another way.
bool Image_window::scale_layer_pixels(const Render_layer& layer, SDL_Surface* src, int w, int h, SDL_Surface* dst) {
	if (!src || !dst || !image_buffer) {
		return false;
	}
	const Scaler_entry* e = Scaler_registry::entry(groups[static_cast<size_t>(layer.group)].scaler);
	if (!e || e->arb || !e->scale_32) {
		return false;
	}
	const int f = layer_texture_factor(layer);
	// The scale function reads the picture with its band and writes it at (4f, 4f).
	if (src->w < w + 8 || src->h < h + 8 || dst->w < (w + 4) * f || dst->h < (h + 4) * f) {
		return false;
	}
	Temporarily<SDL_Surface*> keep_draw(draw_surface, src);
	Temporarily<SDL_Surface*> keep_palette(palette_surface, src);
	Temporarily<SDL_Surface*> keep_inter(inter_surface, dst);
	Temporarily<int> keep_scale(scale, f);
	const int saved_line = image_buffer->get_line_width();
	const int saved_w = image_buffer->get_width();
	const int saved_h = image_buffer->get_height();
	uint8_t* saved_pixels = image_buffer->get_pixels();
	// Restores the buffer's pixel pointer, line width and size in its destructor. It is declared
	// before the two changes below, so it covers both.
	struct Restore_buffer {
		Image_buffer8& buf;
		uint8_t* pixels;
		int line, w, h;
		~Restore_buffer() {
			buf.set_pixels(pixels, line);
			buf.set_size(w, h);
		}
	} restore{*image_buffer, saved_pixels, saved_line, saved_w, saved_h};
	// Only the line width changes here; the pixel pointer is the one the buffer already had.
	image_buffer->set_pixels(saved_pixels, src->pitch);
	image_buffer->set_size(saved_w, h);
	(this->*(e->scale_32))(0, 0, w, h);
	return true;
}

// Lends one of three reusable surfaces, cleared to zero, or null for a bad n or a failed creation.
// It may be larger than asked for, so callers should go by their own w and h. The next request for
// the same n clears it or replaces it with a larger one, so the pointer must not be kept across
// that.
SDL_Surface* Image_window::scratch_surface(int n, int w, int h) {
	if (n < 0 || n > 2) {
		return nullptr;
	}
	// A reference to the slot, so that the new surface, or null after a failure, replaces the
	// destroyed one in the array.
	SDL_Surface*& s = scratch_surfaces[static_cast<size_t>(n)];
	if (s && s->w >= w && s->h >= h) {
		SDL_ClearSurface(s, 0, 0, 0, 0);
		return s;
	}
	if (s) {
		SDL_DestroySurface(s);
	}
	s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
	if (s) {
		SDL_ClearSurface(s, 0, 0, 0, 0);
	}
	return s;
}

void Image_window::assign_view(Layer_group& g, int vw, int vh, int scaler_, int fill_mode_, int fill_scaler_) {
	g.virtual_width = vw;
	g.virtual_height = vh;
	g.scaler = scaler_;
	g.fill_mode = fill_mode_;
	g.fill_scaler = fill_scaler_;
}

void Image_window::set_group_view(int group, int vw, int vh, int scaler_, int fill_mode_, int fill_scaler_, bool lock) {
	if (!valid_group(group)) {
		return;
	}
	Layer_group& g = groups[static_cast<size_t>(group)];
	// A locked group accepts only calls that lock it again, so this method can't release a lock: a
	// call with lock false returns here.
	if (g.locked && !lock) {
		return;
	}
	assign_view(g, vw, vh, scaler_, fill_mode_, fill_scaler_);
	g.locked = lock;
	mark_all_layers_dirty();
}

// Changes every group that isn't locked and also drops its palette and palette kind; locked groups
// keep all their settings.
void Image_window::set_all_group_views(int vw, int vh, int scaler_, int fill_mode_, int fill_scaler_) {
	for (Layer_group& g : groups) {
		if (g.locked) {
			continue;
		}
		assign_view(g, vw, vh, scaler_, fill_mode_, fill_scaler_);
		g.palette_kind = 0;
		g.palette.clear();
	}
	mark_all_layers_dirty();
}

void Image_window::set_group_palette_kind(int group, int kind) {
	if (!valid_group(group)) {
		return;
	}
	Layer_group& g = groups[static_cast<size_t>(group)];
	if (g.palette_kind == kind) {
		return;
	}
	g.palette_kind = kind;
	// Kind 0 drops the stored palette, while another kind leaves it in place.
	if (kind == 0) {
		g.palette.clear();
	}
	mark_all_layers_dirty();
}

int Image_window::get_group_palette_kind(int group) const {
	return valid_group(group) ? groups[static_cast<size_t>(group)].palette_kind : 0;
}

void Image_window::set_group_palette(int group, const uint8_t* rgb) {
	if (!valid_group(group)) {
		return;
	}
	Layer_group& g = groups[static_cast<size_t>(group)];
	if (rgb) {
		// The palette is 256 colours of three bytes each, copied from the caller. The palette kind
		// is not touched.
		g.palette.assign(rgb, rgb + 768);
	} else {
		g.palette.clear();
	}
	mark_all_layers_dirty();
}

bool Image_window::group_has_palette(int group) const {
	return valid_group(group) && !groups[static_cast<size_t>(group)].palette.empty();
}

void Image_window::set_group_visible(int group, bool visible) {
	if (!valid_group(group)) {
		return;
	}
	if (visible) {
		// One bit per group, so group 3 is the value 8. composition_order reads the mask for each
		// frame, so no layer has to be marked dirty.
		visible_groups |= 1u << group;
	} else {
		visible_groups &= ~(1u << group);
	}
}

bool Image_window::is_group_visible(int group) const {
	return valid_group(group) && (visible_groups >> group & 1u);
}

// The virtual size counts only if both its sides are positive; otherwise width and height both
// come from the game, never one from each. The group is not checked, so it must be a valid index.
int Image_window::group_width(int group) const {
	const Layer_group& g = groups[static_cast<size_t>(group)];
	return g.virtual_width > 0 && g.virtual_height > 0 ? g.virtual_width : game_width;
}

int Image_window::group_height(int group) const {
	const Layer_group& g = groups[static_cast<size_t>(group)];
	return g.virtual_width > 0 && g.virtual_height > 0 ? g.virtual_height : game_height;
}

void Image_window::group_fill_rect(int w, int h, SDL_FRect& rect, int group) const {
	rect = fill_rect(w, h, groups[static_cast<size_t>(group)].fill_mode, 1);
}

// Centres a w x h picture inside the group's virtual screen and gives the result in window pixels.
void Image_window::group_dest_rect(int w, int h, SDL_FRect& rect, int group) const {
	const Layer_group& g = groups[static_cast<size_t>(group)];
	int vw = g.virtual_width, vh = g.virtual_height;
	if (vw <= 0 || vh <= 0) {
		vw = game_width;
		vh = game_height;
	}
	const SDL_FRect r = fill_rect(vw, vh, g.fill_mode, 1);
	// Without usable sizes the group's whole placement is the answer, which also keeps the
	// divisions below away from zero.
	if (vw <= 0 || vh <= 0 || w <= 0 || h <= 0) {
		rect = r;
		return;
	}
	// With a virtual 320 x 200 placed at (96, 0) with 1728 x 1080, a picture of 160 x 100 becomes
	// 864 x 540 at (528, 270).
	const float width = r.w / vw * w;
	const float height = r.h / vh * h;
	rect = {(r.w - width) * 0.5f + r.x, (r.h - height) * 0.5f + r.y, width, height};
}

float Image_window::layer_group_scale(int group) const {
	const Layer_group& g = groups[static_cast<size_t>(group)];
	float s;
	if (g.virtual_width > 0 && g.virtual_height > 0) {
		const SDL_FRect r = fill_rect(g.virtual_width, g.virtual_height, g.fill_mode, 1);
		// A stretching mode scales the axes differently, and the smaller factor is used: 320 x 200
		// stretched to 1920 x 1080 gives min(6, 5.4) = 5.4.
		s = std::min(r.w / g.virtual_width, r.h / g.virtual_height);
	} else {
		const SDL_FRect r = fill_rect(game_width, game_height, g.fill_mode, 1);
		const float sx = game_width > 0 ? r.w / game_width : 1.0f;
		const float sy = game_height > 0 ? r.h / game_height : 1.0f;
		s = std::min(sx, sy);
	}
	// A result that isn't positive, as from an empty window, becomes 1, so callers can divide by
	// it.
	return s > 0 ? s : 1.0f;
}

// Uses the group's fill mode but not its virtual size, so groups with the same mode get the same
// scale.
float Image_window::group_scale_320x200(int group) const {
	const SDL_FRect r = fill_rect(320, 200, groups[static_cast<size_t>(group)].fill_mode, 1);
	const float s = std::min(r.w / 320, r.h / 200);
	return s > 0 ? s : 1.0f;
}
