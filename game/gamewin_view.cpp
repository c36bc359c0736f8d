// The view: screen mapping of tiles and objects, single-tile scrolls, the
// camera actor's scroll box and the glide of the view behind it.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "game/glide_log.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/shape_frame.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {
constexpr int c_world_pixels = c_num_tiles * c_tilesize;
// The hot spot of a tile before the smooth-scroll offsets.
int tile_axis(int t, int scroll, int lift) {
	// With 3072 tiles round the world, a tile just past the seam still counts as near: t 5 with
	// scroll 3070 gives d = -3065, which wraps to 7. At lift 0 the result is 63, the last pixel of
	// the eighth tile column.
	int d = static_cast<int16_t>(t - scroll);
	if (d + 1 < -c_num_tiles / 2) {
		d += c_num_tiles;
	}
	return (d + 1) * c_tilesize - 1 - 4 * lift;
}

// The short way across the seam: 0 <= v < 1536, or v < -1536.
bool forward(int v) {
	return (v >= 0 && v < c_num_tiles / 2) || v < -c_num_tiles / 2;
}

// Distances of over half the world are turned round: 3071 - 0 becomes -1, so a scroll over the
// seam counts as one tile.
int short_way(int d) {
	if (d > c_num_tiles / 2) {
		return d - c_num_tiles;
	}
	if (d < -c_num_tiles / 2) {
		return d + c_num_tiles;
	}
	return d;
}

// Writes the low byte first on any host. The unsigned copy keeps the shifts well defined for
// negative values.
void put_le32(unsigned char* out, int32_t v) {
	const auto u = static_cast<uint32_t>(v);
	out[0] = static_cast<unsigned char>(u);
	out[1] = static_cast<unsigned char>(u >> 8);
	out[2] = static_cast<unsigned char>(u >> 16);
	out[3] = static_cast<unsigned char>(u >> 24);
}

// The frame trace's memory of the previous line.
struct Frame_trace {
	uint32_t time = 0;
	int sx = 0;
	int sy = 0;
};
Frame_trace frame_trace;
} // namespace

void Game_window::tile_to_screen(int tx, int ty, int lift, int& sx, int& sy) const {
	sx = tile_axis(tx, scrolltx, lift) - scroll_offset_x;
	sy = tile_axis(ty, scrollty, lift) - scroll_offset_y;
}

// Adds at most one displacement to the hot spot, and the order of the tests decides which. While a
// moving barge carries the main actor, only the barge and what it holds are displaced; other
// actors get none, not even their own glide. The scroll offsets come off last, in each case.
void Game_window::object_screen_pos(const Game_object* obj, int& sx, int& sy) const {
	const Tile_pos t = obj->get_tile_pos();
	sx = tile_axis(t.x, scrolltx, t.z);
	sy = tile_axis(t.y, scrollty, t.z);
	const Actor* camera = camera_actor != nullptr ? camera_actor : main_actor;
	const bool barge_carries_avatar =
	    moving_barge != nullptr && main_actor != nullptr && moving_barge->has_object(main_actor);
	const auto displaced = [&] {
		sx += glide_disp_x;
		sy += glide_disp_y;
	};
	const auto glided = [&] {
		int dx;
		int dy;
		glide_offset(obj, dx, dy);
		sx += dx;
		sy += dy;
	};
	const bool is_actor = obj->to_actor_const() != nullptr;
	if (barge_carries_avatar) {
		if (obj == moving_barge || moving_barge->has_object(obj)) {
			displaced();
		}
	} else if (smooth_scrolling != 0 && remembered_barge != nullptr &&
	           (obj == remembered_barge || remembered_barge->has_object(obj))) {
		displaced();
	} else if (obj == camera) {
		// Without smooth walking the camera actor takes the shared displacement; with it, the
		// actor's own glide takes its place, so the two never add up.
		if (!smooth_walking) {
			displaced();
		} else if (is_actor) {
			glided();
		}
	} else if (is_actor) {
		if (smooth_walking) {
			glided();
		} else if (smooth_scrolling != 0 && obj->get_flag(6)) {
			displaced();
		}
	}
	sx -= scroll_offset_x;
	sy -= scroll_offset_y;
}

Game_window::Rect Game_window::object_screen_rect(const Game_object* obj) const {
	// An object inside a container shows where an open gump of its
	// container has it, else nowhere.
	if (obj->get_owner() != nullptr) {
		const Gump* gump = gump_handler ? gump_handler->find_gump_for_object(obj) : nullptr;
		if (gump == nullptr) {
			return Rect{};
		}
		const Gump::Rect r = gump->get_object_rect(obj);
		return Rect{r.x, r.y, r.w, r.h};
	}
	// An object without an owner or a chunk has no place in the world, so it gets the empty
	// rectangle, as does one without a frame.
	if (obj->get_chunk() == nullptr) {
		return Rect{};
	}
	const Shape_frame* frame = obj->lookup_frame().frame;
	if (frame == nullptr) {
		return Rect{};
	}
	const Tile_pos t = obj->get_tile_pos();
	int dx;
	int dy;
	glide_offset(obj, dx, dy);
	const int hx = tile_axis(t.x, scrolltx, t.z) + dx;
	const int hy = tile_axis(t.y, scrollty, t.z) + dy;
	// The hot spot's own column and row account for the + 1: xleft 7 and xright 0 span 8 pixels.
	return Rect{hx - frame->get_xleft(), hy - frame->get_yabove(), frame->get_xleft() + frame->get_xright() + 1,
	            frame->get_yabove() + frame->get_ybelow() + 1};
}

// Both outputs are zeroed before any early return, so callers may pass uninitialized variables.
// Nothing glides while the main actor rides the moving barge, in keeping with object_screen_pos.
void Game_window::glide_offset(const Game_object* obj, int& dx, int& dy) const {
	dx = 0;
	dy = 0;
	const Actor* actor = obj != nullptr ? obj->to_actor_const() : nullptr;
	if (!smooth_walking || gliding_actors.empty() || actor == nullptr) {
		return;
	}
	if (moving_barge != nullptr && main_actor != nullptr && moving_barge->has_object(main_actor)) {
		return;
	}
	actor->glide_offset(dx, dy);
}

void Game_window::set_smooth_walking(bool on) {
	smooth_walking = on;
	if (on) {
		return;
	}
	// Each glide must be ended before the list is emptied, as the list is how the gliding actors
	// are reached here. Its handles are weak, so an actor that has gone is skipped.
	for (const Gliding_actor& g : gliding_actors) {
		if (const auto held = g.actor.lock()) {
			if (Actor* actor = held->to_actor()) {
				actor->clear_glide();
			}
		}
	}
	gliding_actors.clear();
	set_all_dirty();
}

// Expects a single step along one axis; the last branches take whatever is not right, left or down
// as up. The picture is shifted by one tile and only the uncovered strip is painted.
void Game_window::scroll_by_tile(int dx, int dy) {
	const int w = get_game_width();
	const int h = get_game_height();
	const auto edge = [&] {
		if (dx > 0) {
			return (scrolltx + (w - 1) / c_tilesize) / c_tiles_per_chunk % c_num_chunks;
		}
		if (dx < 0) {
			return scrolltx / c_tiles_per_chunk % c_num_chunks;
		}
		if (dy > 0) {
			return (scrollty + (h - 1) / c_tilesize) / c_tiles_per_chunk % c_num_chunks;
		}
		return scrollty / c_tiles_per_chunk % c_num_chunks;
	};
	// Taken before the scroll changes. The edge is the chunk at the side the view moves toward,
	// and the editor hears of the scroll only when that side enters another chunk.
	const int old_edge = edge();
	scrolltx = wrap_tile(scrolltx + dx);
	scrollty = wrap_tile(scrollty + dy);
	// The box is kept in world tiles, so it must move along with the view to stay at the same
	// place on the screen.
	scroll_box.x = wrap_tile(scroll_box.x + dx);
	scroll_box.y = wrap_tile(scroll_box.y + dy);
	// Gumps do not move with the map, so shifting the pixels would drag their picture along; the
	// whole view is painted instead.
	if (gump_handler && gump_handler->gumps_open(true)) {
		paint_all();
		return;
	}
	// Must precede the painting, as the uncovered strip may lie in a part of the map not yet read.
	if (map) {
		map->read_visible_superchunks();
	}
	if (win) {
		Image_buffer8* ib = win->get_ib8();
		const int step = c_tilesize;
		if (dx > 0) {
			ib->copy_area(step, 0, w - step, h, 0, 0);
			paint_rect(w - step, 0, step, h);
		} else if (dx < 0) {
			ib->copy_area(0, 0, w - step, h, step, 0);
			paint_rect(0, 0, step, h);
		} else if (dy > 0) {
			ib->copy_area(0, step, w, h - step, 0, 0);
			paint_rect(0, h - step, w, step);
		} else {
			ib->copy_area(0, 0, w, h - step, 0, step);
			paint_rect(0, 0, w, step);
		}
	}
	// The pending dirty area is in screen pixels and follows the shifted picture: after a step
	// right it lies one tile further left. A width of 0 means nothing is pending, so an area
	// clipped to no height is given that width too.
	if (dirty.w > 0) {
		dirty.x -= dx * c_tilesize;
		dirty.y -= dy * c_tilesize;
		dirty = clip_to_win(dirty);
		if (dirty.h <= 0) {
			dirty.w = 0;
		}
	}
	if (edge() != old_edge) {
		send_view_to_map_editor();
	}
}

void Game_window::scroll_right_tile() {
	scroll_by_tile(1, 0);
}

void Game_window::scroll_left_tile() {
	scroll_by_tile(-1, 0);
}

void Game_window::scroll_down_tile() {
	scroll_by_tile(0, 1);
}

void Game_window::scroll_up_tile() {
	scroll_by_tile(0, -1);
}

// Moves the view until the tile lies in the scroll box, by at most four tiles on each axis per
// call, so a distant target may still be outside on return. The result tells whether any scroll
// was made.
bool Game_window::scroll_into_view(int x, int y, int lift) {
	if (auto_scroll_hold) {
		return false;
	}
	// Each lift draws 4 pixels up and left, half a tile, so lift 6 puts the object 3 tiles away
	// from its ground tile.
	const int tx = wrap_tile(x - lift / 2);
	const int ty = wrap_tile(y - lift / 2);
	bool scrolled = false;
	for (int pass = 0; pass < 4; pass++) {
		bool moved = false;
		// Tests for a tile left of the box. With the box at x 10 and tx 8, 9 - 8 is 1 and scrolls;
		// the next pass has 0 and scrolls again; then -1 stops. The box has moved with each
		// scroll, so the test must be made anew.
		if (forward((scroll_box.x + c_num_tiles - 1) % c_num_tiles - tx)) {
			scroll_left_tile();
			moved = true;
		} else if (forward(tx - (scroll_box.x + scroll_box.w) % c_num_tiles)) {
			scroll_right_tile();
			moved = true;
		}
		if (forward((scroll_box.y + c_num_tiles - 1) % c_num_tiles - ty)) {
			scroll_up_tile();
			moved = true;
		} else if (forward(ty - (scroll_box.y + scroll_box.h) % c_num_tiles)) {
			scroll_down_tile();
			moved = true;
		}
		if (!moved) {
			return scrolled;
		}
		scrolled = true;
	}
	return true;
}

bool Game_window::scroll_into_view(const Tile_pos& pos) {
	return scroll_into_view(pos.x, pos.y, pos.z);
}

// The result tells only of a scroll; a changed roof, level or cave state shows itself through the
// repaint it asks for. Actors other than the camera are ignored.
bool Game_window::camera_actor_moved(Actor* actor, const Tile_pos& tile) {
	const Actor* camera = camera_actor != nullptr ? camera_actor : main_actor;
	if (actor == nullptr || actor != camera || map == nullptr) {
		return false;
	}
	World_chunk* chunk = map->get_chunk(tile.x / c_tiles_per_chunk, tile.y / c_tiles_per_chunk);
	const int tx = tile.x % c_tiles_per_chunk;
	const int ty = tile.y % c_tiles_per_chunk;
	const int roof = chunk->roof_above(tx, ty, tile.z);
	const int level = chunk->get_tile_level(tx, ty);
	const bool in_cave_chunk = chunk->get_kind() == World_chunk::cave_kind;
	if (roof != roof_lift || level != dungeon_level || in_cave_chunk != cave) {
		roof_lift = roof;
		dungeon_level = level;
		cave = in_cave_chunk;
		set_all_dirty();
	}
	return scroll_into_view(tile);
}

// Lets the painted view lag behind the true scroll position and catch up evenly. Returns true if
// it painted the whole view itself, false if the caller still has the frame to paint.
bool Game_window::update_scroll_glide() {
	const auto now = static_cast<uint32_t>(Ticks::now_ms());
	const auto lag_at = [&](int& lx, int& ly) {
		lx = 0;
		ly = 0;
		// The unsigned difference stays right when the 32-bit clock wraps; the 64-bit type then
		// allows a signed comparison.
		const auto elapsed = static_cast<int64_t>(static_cast<uint32_t>(now - glide_start));
		if (glide_duration > 0 && elapsed < glide_duration) {
			const int64_t rem = glide_duration - elapsed;
			// The lag shrinks in proportion to the time left: a carry of -8 pixels over 200 ms is
			// -6 after 50 ms.
			lx = static_cast<int>(view_carry_x * rem / glide_duration);
			ly = static_cast<int>(view_carry_y * rem / glide_duration);
		}
	};
	const Actor* camera = camera_actor != nullptr ? camera_actor : main_actor;
	// A negative last_scroll_x means there is no earlier view to glide from.
	if (last_scroll_x >= 0 && (last_scroll_x != scrolltx || last_scroll_y != scrollty)) {
		const int dx = short_way(last_scroll_x - scrolltx);
		const int dy = short_way(last_scroll_y - scrollty);
		int lx;
		int ly;
		// The lag left of the old glide has to be read before its start and duration are replaced.
		// Added to the new carry, it keeps the view from jumping when steps overlap.
		lag_at(lx, ly);
		// Only a scroll of up to two tiles with a gliding camera is smoothed; a longer one, such
		// as a jump to another place, shows at once. Sharing the camera's start and duration makes
		// view and actor arrive together.
		if (std::abs(dx) <= 2 && std::abs(dy) <= 2 && camera != nullptr && camera->get_glide_ms() >= 1) {
			view_carry_x = lx + c_tilesize * dx;
			view_carry_y = ly + c_tilesize * dy;
			glide_start = camera->get_glide_start();
			glide_duration = camera->get_glide_ms();
		} else {
			glide_duration = 0;
		}
		if (glide_log_open()) {
			glide_log_print("%u SCROLL by %d,%d tiles  view carry %d,%d  view start %d,%d  glide start %u (%d ms ago) "
			                "for %d ms",
			                now, -dx, -dy, lx, ly, view_carry_x, view_carry_y, glide_start,
			                static_cast<int>(now - glide_start), glide_duration);
		}
	}
	last_scroll_x = scrolltx;
	last_scroll_y = scrollty;
	int ox;
	int oy;
	lag_at(ox, oy);
	// Works out the actor's pixel position from its glide, tile, lift and the view's lag, so
	// uneven motion shows up in the logged difference from the previous frame.
	const auto trace_frame = [&](int vx, int vy) {
		if (!glide_log_open() || camera == nullptr) {
			return;
		}
		int gx = 0;
		int gy = 0;
		camera->glide_offset(gx, gy);
		const Tile_pos t = camera->get_tile_pos();
		const int sx = gx + c_tilesize * (t.x - scrolltx) - 4 * t.z - vx;
		const int sy = gy + c_tilesize * (t.y - scrollty) - 4 * t.z - vy;
		glide_log_print("%u frame +%ums  view %d,%d  actor %d,%d  actor on screen %d,%d (moved %d,%d)  tile %d,%d", now,
		                now - frame_trace.time, vx, vy, gx, gy, sx, sy, sx - frame_trace.sx, sy - frame_trace.sy, t.x,
		                t.y);
		frame_trace = Frame_trace{now, sx, sy};
	};
	if (ox != 0 || oy != 0) {
		trace_frame(ox, oy);
		const int saved_x = scrolltx;
		const int saved_y = scrollty;
		glide_painted = true;
		// The double remainder keeps the position in the world when the lag reaches back over the
		// seam: scroll 0 with a lag of -3 gives pixel 24573, thus tile 3071 and offset 5.
		const int px = ((ox + scrolltx * c_tilesize) % c_world_pixels + c_world_pixels) % c_world_pixels;
		const int py = ((oy + scrollty * c_tilesize) % c_world_pixels + c_world_pixels) % c_world_pixels;
		scroll_offset_x = px % c_tilesize;
		scroll_offset_y = py % c_tilesize;
		scrolltx = px / c_tilesize;
		scrollty = py / c_tilesize;
		paint_all();
		// The lagged position serves this one paint only. Leaving it in place would make the next
		// call see a scroll that never happened and shift every screen mapping.
		scrolltx = saved_x;
		scrollty = saved_y;
		scroll_offset_x = 0;
		scroll_offset_y = 0;
		return true;
	}
	trace_frame(0, 0);
	// The window still holds the last lagged picture, so one full repaint at the true position
	// must follow the glide.
	if (glide_painted) {
		glide_painted = false;
		set_all_dirty();
	}
	return false;
}

void Game_window::set_moving_barge(Barge_object* barge) {
	if (barge != nullptr && barge != moving_barge) {
		// The riders must be collected before has_object can tell whether the main actor is
		// aboard. Passing the barge that is already moving does nothing.
		barge->collect_riders();
		if (main_actor == nullptr || !barge->has_object(main_actor)) {
			barge->clear_gathered();
		}
		remembered_barge = nullptr;
		companions_follow_riding();
		moving_barge = barge;
	} else if (barge == nullptr && moving_barge != nullptr) {
		Barge_object* stopped = moving_barge;
		stopped->activate_first_part();
		remembered_barge = stopped;
		moving_barge = nullptr;
		// Setting the present and previous positions alike leaves no movement between them when
		// the barge stops.
		glide_pos_x = glide_prev_x = scrolltx;
		glide_pos_y = glide_prev_y = scrollty;
	}
}

// Both pointers are plain and own nothing, so a barge that is going away has to be dropped from
// both. Only addresses are compared.
void Game_window::forget_barge(const Barge_object* barge) {
	if (moving_barge == barge) {
		moving_barge = nullptr;
	}
	if (remembered_barge == barge) {
		remembered_barge = nullptr;
	}
}

// Only a barge is moved with scrolling held; for other objects the flag stays as it was. The
// destructor puts the flag back on every way out, so nested holds survive.
void Game_window::move_object_no_scroll(Game_object* obj, const Tile_pos& tile) {
	const bool barge = obj->to_barge() != nullptr;
	const bool was_held = auto_scroll_hold;
	if (barge) {
		auto_scroll_hold = true;
	}
	struct Restore {
		bool& flag;
		bool value;
		~Restore() { flag = value; }
	} restore{auto_scroll_hold, barge ? was_held : auto_scroll_hold};
	obj->move(tile.x, tile.y, tile.z, -1);
}

void Game_window::send_view_to_map_editor() {
	const int connection = editor_client_state;
	if (!editor_link_open() || !cheat.map_edit_mode) {
		return;
	}
	// Five 32-bit values: view origin in tiles, view size in tiles, and scale, which is 1 without
	// a window.
	unsigned char payload[20];
	put_le32(payload, scrolltx);
	put_le32(payload + 4, scrollty);
	put_le32(payload + 8, get_game_width() / c_tilesize);
	put_le32(payload + 12, get_game_height() / c_tilesize);
	put_le32(payload + 16, win ? win->get_scale() : 1);
	editor_send_message(connection, editor_msg_view, payload, static_cast<int>(sizeof payload));
}

void Game_window::print_location(int sx, int sy) const {
	std::cout << "Game location is (" << (sx / c_tilesize + scrolltx) << ", " << (sy / c_tilesize + scrollty) << ")"
	          << std::endl;
}
