// The paint path: the dirty rectangle painted in its fixed order.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "app/drag_state.h"
#include "game/effects.h"
#include "game/map_painter.h"
#include "game/relight.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/perf_timer.h"
#include "objs/tile_pos.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The rectangle inside the buffer's whole area (guard band included).
// Ends are summed wide: a careless caller's rectangle near the integer limits
// must come out clipped, not wrapped.
Game_window::Rect within_buffer(const Image_buffer8& ib, int x, int y, int w, int h) {
	// The offsets place the buffer's left and top edges below zero. For a buffer 340 wide with
	// offset 10, valid x runs from -10 to 329, so x -50 with w 100 becomes x -10 with w 60. A
	// rectangle wholly outside gets size 0.
	const int64_t x0 = std::max<int64_t>(x, -ib.get_offset_x());
	const int64_t y0 = std::max<int64_t>(y, -ib.get_offset_y());
	const int64_t x1 = std::min<int64_t>(int64_t{x} + w, ib.get_width() - ib.get_offset_x());
	const int64_t y1 = std::min<int64_t>(int64_t{y} + h, ib.get_height() - ib.get_offset_y());
	return Game_window::Rect{static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)),
	                         static_cast<int>(std::max<int64_t>(0, x1 - x0)),
	                         static_cast<int>(std::max<int64_t>(0, y1 - y0))};
}

void clip_to(Image_buffer8& ib, const Game_window::Rect& r) {
	ib.set_clip(r.x, r.y, r.w, r.h);
}
} // namespace

void Game_window::paint_all() {
	// Without a main actor paint_rect fills with colour 0 instead of painting the map, so no
	// superchunks are needed.
	if (main_actor != nullptr && map != nullptr) {
		map->read_visible_superchunks();
	}
	set_all_dirty();
	paint_dirty();
}

void Game_window::paint_dirty() {
	if (effects) {
		// Runs before dirty is read, so that area it may add is painted in this same pass.
		effects->track_texts();
	}
	if (win) {
		const Image_buffer8* ib = win->get_ib8();
		const Rect r = within_buffer(*ib, dirty.x, dirty.y, dirty.w, dirty.h);
		if (dirty.w > 0 && dirty.h > 0 && r.w > 0 && r.h > 0) {
			paint_rect(r.x, r.y, r.w, r.h);
		}
	}
	// Zero width alone marks the rectangle as empty; it is reset even when nothing could be
	// painted.
	dirty.w = 0;
}

void Game_window::paint_rect(int x, int y, int w, int h) {
	const Perf_zone zone("paint");
	Image_buffer8* ib = win ? win->get_ib8() : nullptr;
	if (ib == nullptr || ib->get_pixels() == nullptr || ib->get_width() <= 0 || ib->get_height() <= 0) {
		return;
	}
	{
		// Nothing outside the buffer is painted; cut there first, so that no
		// sum below leaves the integer range.
		const Rect r = within_buffer(*ib, x, y, w, h);
		if (r.w <= 0 || r.h <= 0) {
			return;
		}
		x = r.x;
		y = r.y;
		w = r.w;
		h = r.h;
	}
	const int gw = get_game_width();
	const int gh = get_game_height();
	const bool lit = Relight::lighting_active() && main_actor != nullptr;
	if (lit) {
		// With lighting active the rectangle grows to hold the whole game area and keeps what lies
		// beyond it. With gw 320, x -10 and w 30 become x -10 and w 330. The sizes use the old x
		// and y, so those are replaced last.
		const int x0 = std::min(x, 0);
		const int y0 = std::min(y, 0);
		w = std::max(x + w, gw) - x0;
		h = std::max(y + h, gh) - y0;
		x = x0;
		y = y0;
	}
	// The returns above come before this call and so have nothing to undo.
	win->adjust_paint_area(&x, &y, &w, &h);
	// The scaler's widening and the clip are undone on every way out.
	struct Undo {
		Image_window8& win;
		Image_buffer8& ib;
		~Undo() {
			win.restore_paint_area();
			ib.clear_clip();
		}
	} undo{*win, *ib};

	// The part inside the game area, without the border: x -10 with w 50 gives inner x 0 with w
	// 40. Map, effects and health bars are clipped to it.
	const int ix0 = std::max(x, 0);
	const int iy0 = std::max(y, 0);
	const Rect inner{ix0, iy0, std::max(0, std::min(x + w, gw) - ix0), std::max(0, std::min(y + h, gh) - iy0)};
	clip_to(*ib, within_buffer(*ib, inner.x, inner.y, inner.w, inner.h));
	int light = 0;
	if (main_actor != nullptr) {
		light = painter->paint_map(inner.x, inner.y, inner.w, inner.h);
		if (Relight::lighting_active() && skip_lift != 0) {
			Relight::light_frame(this, inner.x, inner.y, inner.w, inner.h);
		}
	} else {
		// The clip is lifted so that the whole buffer is cleared, then set again for the effects.
		ib->clear_clip();
		ib->fill8(0);
		clip_to(*ib, within_buffer(*ib, inner.x, inner.y, inner.w, inner.h));
	}
	if (effects) {
		effects->paint_effects();
	}
	if (health_bars) {
		paint_health_bars();
	}
	// From here on the clip covers the whole rectangle, as border, gumps and texts may lie outside
	// the game area.
	clip_to(*ib, within_buffer(*ib, x, y, w, h));
	const uint8_t border = pal && pal->get_border_in_255() ? 255 : 0;
	// The top and bottom strips span the full width and take the corners; the side strips cover
	// only rows 0 to gh.
	if (y < 0) {
		ib->fill8_rect(border, w, -y, x, y);
	}
	if (x < 0) {
		ib->fill8_rect(border, -x, gh, x, 0);
	}
	if (x + w > gw) {
		ib->fill8_rect(border, x + w - gw, gh, gw, 0);
	}
	if (y + h > gh) {
		ib->fill8_rect(border, w, y + h - gh, x, gh);
	}
	if (gump_handler) {
		gump_handler->paint(false);
	}
	if (Drag_state* drag = Drag_state::active()) {
		drag->paint();
	}
	if (effects) {
		effects->paint_texts();
	}
	// The second gump pass comes after the dragged object and the texts, so its gumps lie over
	// both.
	if (gump_handler) {
		gump_handler->paint(true);
	}
	// Only a paint of the whole game area updates the clock's light; a part paint leaves the level
	// as it was. Map light 3 and two members carrying 1 each give a total of 5.
	if (main_actor != nullptr && inner.x == 0 && inner.y == 0 && inner.w == gw && inner.h == gh) {
		Actor* party[9] = {};
		const int count = list_party_members(party, true);
		const Actor* viewer = camera_actor != nullptr ? camera_actor : main_actor;
		int carried = 0;
		for (int i = 0; i < count; i++) {
			carried += light_source_weight(party[i], viewer, party[i]->get_light_count());
		}
		if (clock) {
			// special_light holds the minute at which the spell ends, with 0 for no spell.
			if (special_light != 0 && special_light < clock->get_total_minutes()) {
				special_light = 0;
				clock->refresh_palette();
			}
			const int total = light + carried;
			if (total != clock->get_light_level() || clock->get_previous_dungeon() != dungeon_level) {
				clock->set_light_level(total);
			}
		}
	}
	// Lighting is asked again because both the widened rectangle and active lighting are needed to
	// finish; otherwise the overlay is cleared so that no earlier light stays on.
	if (lit && Relight::lighting_active()) {
		Relight::finish(this);
	} else {
		win->clear_light_overlay();
	}
}

// Paints the map as seen from another scroll position. The tile tx, ty belongs to the screen's top
// left corner, not to that of the rectangle, which only clips the result.
void Game_window::paint_map_view_at(int x, int y, int w, int h, int tx, int ty, int skip) {
	Image_buffer8* ib = win ? win->get_ib8() : nullptr;
	if (ib == nullptr) {
		return;
	}
	const int saved_x = scrolltx;
	const int saved_y = scrollty;
	const int saved_skip = skip_lift;
	scrolltx = wrap_tile(tx);
	scrollty = wrap_tile(ty);
	skip_lift = skip;
	struct Restore {
		Game_window& g;
		Image_buffer8& ib;
		int x;
		int y;
		int skip;
		~Restore() {
			ib.clear_clip();
			g.scrolltx = x;
			g.scrollty = y;
			g.skip_lift = skip;
		}
	} restore{*this, *ib, saved_x, saved_y, saved_skip};
	if (map) {
		// Must follow the change of scroll position, as it reads what is visible from there.
		map->read_visible_superchunks();
	}
	clip_to(*ib, within_buffer(*ib, x, y, w, h));
	painter->paint_map(0, 0, get_game_width(), get_game_height());
}

// Keeps the last two scroll positions for glide_scroll_step to move between.
void Game_window::remember_scroll_position() {
	glide_prev_x = glide_pos_x;
	glide_prev_y = glide_pos_y;
	glide_pos_x = scrolltx;
	glide_pos_y = scrollty;
}

// Paints one frame between the two remembered positions: t 0 shows the earlier, 65536 the later.
// With 8-pixel tiles, a move from 99 to 100 at t 32768 gives px 796, which is tile 99 with offset
// 4. The real scroll position is put back after the paint.
void Game_window::glide_scroll_step(int t) {
	constexpr int world_pixels = c_num_tiles * c_tilesize;
	const int saved_x = scrolltx;
	const int saved_y = scrollty;
	scrolltx = glide_pos_x;
	scrollty = glide_pos_y;
	// Takes the short way round the world: from the last tile to tile 0 the difference is -1, not
	// nearly the whole width.
	const auto wrap_half = [](int d) {
		d %= c_num_tiles;
		if (d >= c_num_tiles / 2) {
			d -= c_num_tiles;
		} else if (d < -c_num_tiles / 2) {
			d += c_num_tiles;
		}
		return d;
	};
	const int dx = wrap_half(glide_prev_x - glide_pos_x);
	const int dy = wrap_half(glide_prev_y - glide_pos_y);
	// A jump of more than 3 tiles on either axis is not glided; the later position is painted as
	// it is.
	if (std::abs(dx) <= 3 && std::abs(dy) <= 3) {
		const int64_t a = 65536 - std::clamp(t, 0, 65536);
		const int px = glide_pos_x * c_tilesize + static_cast<int>(dx * a * c_tilesize / 65536);
		const int py = glide_pos_y * c_tilesize + static_cast<int>(dy * a * c_tilesize / 65536);
		const auto bring = [](int v) {
			while (v > world_pixels / 2) {
				v -= world_pixels;
			}
			while (v < -world_pixels / 2) {
				v += world_pixels;
			}
			return v;
		};
		glide_disp_x = bring(px - saved_x * c_tilesize);
		glide_disp_y = bring(py - saved_y * c_tilesize);
		// A negative px still adds up, since division and remainder both round toward zero: -4
		// gives tile 0 with offset -4.
		scroll_offset_x = px % c_tilesize;
		scroll_offset_y = py % c_tilesize;
		scrolltx = (px / c_tilesize + c_num_tiles) % c_num_tiles;
		scrollty = (py / c_tilesize + c_num_tiles) % c_num_tiles;
	} else {
		scroll_offset_x = 0;
		scroll_offset_y = 0;
	}
	paint_all();
	scrolltx = saved_x;
	scrollty = saved_y;
	scroll_offset_x = 0;
	scroll_offset_y = 0;
	glide_disp_x = 0;
	glide_disp_y = 0;
}

void Game_window::paint_health_bars() {
	Image_buffer8* ib = win ? win->get_ib8() : nullptr;
	const Shape_library* library = Shape_library::get_instance();
	if (ib == nullptr) {
		return;
	}
	const uint8_t frame = library != nullptr ? library->get_special_pixel(0) : 0;
	const uint8_t background = library != nullptr ? library->get_special_pixel(5) : 0;
	const uint8_t bar = library != nullptr ? library->get_special_pixel(1) : 0;
	std::vector<Actor*> nearby;
	collect_nearby_npcs(nearby);
	for (Actor* actor : nearby) {
		if (actor == nullptr || actor->get_flag(4) || actor->get_flag(6) || actor->get_flag(0)) {
			continue;
		}
		if (actor->get_chunk() == nullptr || actor->world_map() != map) {
			continue;
		}
		const int health = std::max(0, actor->property_value(3));
		const int strength = actor->property_value(0);
		// Only the wounded get a bar; the strength test also keeps the division below from
		// dividing by zero.
		if (health >= strength || strength <= 0) {
			continue;
		}
		const Rect r = object_screen_rect(actor);
		// Health 5 of 20 fills 4 of the 16 pixels. Health 1 of 20 rounds down to 0, and then only
		// the empty bar is drawn.
		const int filled = health * 16 / strength;
		const int bx = r.x + (r.w - 16) / 2;
		ib->fill8_rect(frame, 18, 4, bx - 1, r.y - 5);
		ib->fill8_rect(background, 16, 2, bx, r.y - 4);
		if (filled > 0) {
			ib->fill8_rect(bar, std::min(filled, 16), 2, bx, r.y - 4);
		}
	}
}
