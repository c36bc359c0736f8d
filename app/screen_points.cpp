/*
 * Links the game's objects, tiles and gumps with points on the screen. Window points pass through
 * the renderer's coordinates to game pixels, and the keyboard target anchor, taken from the
 * pointer or the controller, is kept in those pixels so that distances to objects can be compared.
 * The anchor, the last checked tile and the leash state are globals that carry over from one call
 * to the next. The picture painters draw into the current paint buffer, and most lookups answer
 * with nothing when there is no game window.
 */
#include "app/screen_points.h"

#include "actors/actor.h"
#include "app/party_queries.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "app/chat_lines.h"
#include "input/hint_line.h"
#include "objs/directions.h"
#include "objs/game_object.h"
#include "shapes/font_map.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shortcutbar_info.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

Target_anchor target_anchor;
Screen_point last_pointer_pos;
uint8_t click_wait_step_flag = 0;
uint8_t click_wait_cycle_flag = 0;
Tile_pos last_moved_check_pos{0, 0, 0};
int leash_state = 0;
uint32_t leash_warn_ticks = 0;
uint32_t leash_far_ticks = 0;

namespace {
// A pointer that moved less than this keeps the anchor: the hand shakes.
constexpr int anchor_slack_x = 4;
constexpr int anchor_slack_y = 3;
// Leash distances in tiles, and how long a message keeps from repeating.
constexpr int leash_warn_beyond = 40;
// The return distances lie two tiles inside the outward ones, so a companion walking along a
// border does not flip the state at each step.
constexpr int leash_far_beyond = 64;
constexpr int leash_near_within = 38;
constexpr int leash_back_within = 62;
constexpr uint32_t leash_repeat_ms = 9999;
// The arrows of the pointer shapes: frame 24 + direction.
constexpr int edge_arrow_frames = 24;
constexpr int edge_arrow_margin = 16;

Game_window* gwin_or_null() {
	return Game_window::get_instance();
}

Gump_handler* gumps_or_null() {
	Game_window* gwin = gwin_or_null();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

// Both full screen and the fast mouse setting are required; the answer is handed on to the
// window's point conversion.
bool confinement_in_force() {
	Game_window* gwin = gwin_or_null();
	const Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	return win != nullptr && win->is_fullscreen() && gwin->get_fastmouse();
}

uint32_t ticks32() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// Shows the leash message over the companion unless it was shown within
// the last ten seconds.
void show_leash_message(Actor* companion, int msg, uint32_t& last) {
	const uint32_t now = ticks32();
	// The unsigned difference survives a wrap of the clock. At 9999 ms after the last message it
	// is still held back, at 10000 it shows again.
	if (last != 0 && now - last <= leash_repeat_ms) {
		return;
	}
	last = now != 0 ? now : 1; // 0 means never
	Game_window* gwin = gwin_or_null();
	if (Effect_list* effects = gwin != nullptr ? gwin->get_effects() : nullptr) {
		effects->replace_text(Message_table::message_text(static_cast<uint32_t>(msg)), companion);
	}
}

void draw_centred(const Shape_frame& frame, int x, int y) {
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	// The frame's box centred on the point: its hot spot sits xleft and
	// yabove into the box.
	const int left = x - (frame.get_xleft() + frame.get_xright() + 1) / 2;
	const int top = y - (frame.get_yabove() + frame.get_ybelow() + 1) / 2;
	// The draw call takes the hot spot, not the corner, so the left and top extents are added
	// back. With xleft 10 and xright 5 the box is 16 wide, starts at x - 8 and has its hot spot at
	// x + 2.
	frame.draw(buffer, left + frame.get_xleft(), top + frame.get_yabove());
}
} // namespace

void shape_centre_on_screen(const Game_object* obj, int& x, int& y) {
	x = 0;
	y = 0;
	const Game_window* gwin = gwin_or_null();
	if (obj == nullptr || gwin == nullptr) {
		return;
	}
	gwin->object_screen_pos(obj, x, y);
	if (const Shape_frame* frame = obj->lookup_frame().frame) {
		const int xl = frame->get_xleft();
		const int xr = frame->get_xright();
		const int ya = frame->get_yabove();
		const int yb = frame->get_ybelow();
		// Steps from the hot spot to the box's left edge and then half the width back. With xleft
		// 10 and xright 5 that is 8 - 10, so x moves 2 to the left. Without a frame the hot spot
		// itself is the answer.
		x += (xl + xr + 1) / 2 - xl;
		y += (ya + yb + 1) / 2 - ya;
	}
}

int64_t anchor_distance_sq(const Game_object* obj) {
	int x = 0;
	int y = 0;
	shape_centre_on_screen(obj, x, y);
	// Widened before subtracting, so neither the difference nor the squares overflow an int. A
	// null object is measured as if it stood at 0, 0.
	const int64_t dx = int64_t{x} - target_anchor.x;
	const int64_t dy = int64_t{y} - target_anchor.y;
	return dx * dx + dy * dy;
}

void window_point_to_game(float x, float y, int& gx, int& gy) {
	// The truncated window point is the answer when there is no window to convert with.
	gx = static_cast<int>(x);
	gy = static_cast<int>(y);
	Game_window* gwin = gwin_or_null();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	float rx = x;
	float ry = y;
	if (SDL_Renderer* renderer = win->get_renderer()) {
		// A failed conversion may leave its outputs unusable, so the window's own coordinates are
		// put back.
		if (!SDL_RenderCoordinatesFromWindow(renderer, x, y, &rx, &ry)) {
			rx = x;
			ry = y;
		}
	}
	win->screen_to_game(static_cast<int>(rx), static_cast<int>(ry), confinement_in_force(), gx, gy);
}

bool gump_at_window_point(float x, float y) {
	const Gump_handler* gumps = gumps_or_null();
	if (gumps == nullptr) {
		return false;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(x, y, gx, gy);
	return gumps->find_gump_at(gx, gy, false) != nullptr;
}

// Tries the sources in order: the pointer during a click wait, then the controller, then an anchor
// kept from before. The actor's movement matters only to the last, as the first two return before
// it is looked at.
bool keyboard_target_anchor(bool actor_moved, bool& changed) {
	changed = false;
	if (click_wait_step_flag != 0 || click_wait_cycle_flag != 0) {
		const Pointer_cursor* pointer = Pointer_cursor::current();
		const int px = pointer != nullptr ? pointer->get_x() : 0;
		const int py = pointer != nullptr ? pointer->get_y() : 0;
		// Both tests allow up to 3 pixels, one written with < 4 and the other with <= 3. The
		// comparison is with the position last taken, not the last seen, so a slow drift still
		// adds up and moves the anchor in the end.
		if (std::abs(px - last_pointer_pos.x) < anchor_slack_x && std::abs(py - last_pointer_pos.y) <= anchor_slack_y) {
			return target_anchor.anchored != 0;
		}
		target_anchor = Target_anchor{px, py, 1};
		last_pointer_pos = Screen_point{px, py};
		changed = true;
		return true;
	}
	float sx = 0;
	float sy = 0;
	if (controller_pointer_position(sx, sy)) {
		int gx = 0;
		int gy = 0;
		window_point_to_game(sx, sy, gx, gy);
		target_anchor = Target_anchor{gx, gy, 1};
		changed = true;
		return true;
	}
	if (actor_moved) {
		target_anchor.anchored = 0;
		return false;
	}
	return target_anchor.anchored != 0;
}

// One remembered tile serves every caller, so asking about a different object compares it with the
// previous object's tile. A null object leaves the remembered tile alone.
bool moved_since_last_check(const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	const Tile_pos pos = obj->get_tile_pos();
	const bool moved = !(pos == last_moved_check_pos);
	last_moved_check_pos = pos;
	return moved;
}

Gump* find_owner_gump(Actor* actor) {
	const Gump_handler* gumps = gumps_or_null();
	const Game_object* pack = actor != nullptr ? actor->object_in_spot(backpack_spot) : nullptr;
	if (gumps == nullptr || pack == nullptr) {
		return nullptr;
	}
	for (const auto& gump : gumps->get_open_gumps()) {
		// Matches by identity: the gump must belong to the very object in the backpack spot, and
		// another bag's gump does not count.
		if (gump->get_container() == pack) {
			return gump.get();
		}
	}
	return nullptr;
}

Gump* top_container_gump() {
	const Gump_handler* gumps = gumps_or_null();
	if (gumps == nullptr) {
		return nullptr;
	}
	Gump* top = nullptr;
	// Runs to the end of the list on purpose, since the last match is the topmost one.
	for (const auto& gump : gumps->get_open_gumps()) {
		if (gump->get_container() != nullptr && !gump->is_persistent()) {
			top = gump.get();
		}
	}
	return top;
}

// The pointers are borrowed from the handler's list, so they must not be kept past the closing of
// a gump.
std::vector<Gump*> list_closable_gumps() {
	std::vector<Gump*> list;
	if (const Gump_handler* gumps = gumps_or_null()) {
		for (const auto& gump : gumps->get_open_gumps()) {
			if (!gump->is_persistent() && !gump->is_hud() && !gump->is_modal()) {
				list.push_back(gump.get());
			}
		}
	}
	return list;
}

Spellbook_gump* focused_spellbook_gump() {
	Game_window* gwin = gwin_or_null();
	const Gump_handler* gumps = gumps_or_null();
	// A gump handler is found only through the game window, so gwin is not null once the first
	// test has passed.
	if (gumps == nullptr || gwin->get_camera_actor() != gwin->get_main_actor()) {
		return nullptr;
	}
	Gump* focus = gumps->get_focus_gump();
	return focus != nullptr ? focus->to_spellbook_gump() : nullptr;
}

void present_whole_window() {
	if (Game_window* gwin = gwin_or_null()) {
		// Marking the window as painted first makes the next call show it even if nothing was
		// drawn.
		gwin->set_painted();
		gwin->show_if_painted();
	}
}

void present_if_pending() {
	if (Game_window* gwin = gwin_or_null()) {
		gwin->show_if_painted();
	}
}

void add_object_dirty(const Game_object* obj) {
	if (obj != nullptr) {
		obj->add_dirty();
	}
}

void companion_leash_check(Actor* companion) {
	Game_window* gwin = gwin_or_null();
	if (gwin == nullptr) {
		return;
	}
	// Nobody to watch: the state returns to near, with a repaint only if it was something else.
	// The message times stay, so taking control again soon does not repeat a message early.
	if (companion == nullptr || companion == gwin->get_main_actor()) {
		if (leash_state != 0) {
			leash_state = 0;
			gwin->set_all_dirty();
		}
		return;
	}
	const int d = gwin->distance_from_avatar(companion->get_tile_pos());
	int next = leash_state;
	// From near, 41 tiles warns; the warning then holds at 39 and clears at 38. From warned, 65 is
	// too far, which holds at 63 and falls back to warned at 62. A jump to 38 or less goes
	// straight to near from either state.
	switch (leash_state) {
	case 0:
		next = d > leash_far_beyond ? 2 : d > leash_warn_beyond ? 1 : 0;
		break;
	case 1:
		next = d > leash_far_beyond ? 2 : d <= leash_near_within ? 0 : 1;
		break;
	default:
		next = d > leash_back_within ? 2 : d <= leash_near_within ? 0 : 1;
		break;
	}
	// Staying warned or too far changes nothing; every other row sets the
	// state and repaints.
	if (next == leash_state && leash_state != 0) {
		return;
	}
	const int before = leash_state;
	leash_state = next;
	// The warning belongs to the way out only: coming back from too far to warned changes the
	// state without a message.
	if (before == 0 && next == 1) {
		show_leash_message(companion, leash_warning_message, leash_warn_ticks);
	} else if (next == 2) {
		show_leash_message(companion, leash_too_far_message, leash_far_ticks);
	}
	gwin->set_all_dirty();
}

void paint_edge_arrow(int x1, int y1, int x2, int y2) {
	const int dx = wrapped_delta(x2, x1);
	const int dy = wrapped_delta(y2, y1);
	// Also keeps the length below from being 0 where it divides.
	if (dx == 0 && dy == 0) {
		return;
	}
	Game_window* gwin = gwin_or_null();
	const Pointer_cursor* pointer = Pointer_cursor::current();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (pointer == nullptr || win == nullptr) {
		return;
	}
	// The vertical part is negated for choosing the arrow's frame only; the position below uses dy
	// as it is.
	const int dir = direction_of_delta(-dy, dx);
	const Shape_frame* arrow = pointer->get_frame(edge_arrow_frames + dir);
	if (arrow == nullptr) {
		return;
	}
	const double w = gwin->get_game_width();
	const double h = gwin->get_game_height();
	const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
	const double ux = dx / length;
	const double uy = dy / length;
	// How far the ray from the centre can run before it meets the margin at the side and at the
	// top or bottom; the nearer one counts. A direction with no part along an axis gets a huge
	// distance there. On a 320 by 200 area, a target straight to the right gives 144 and 1e9, so
	// the arrow lands at 304, 100.
	const double tx = ux != 0 ? (w / 2 - edge_arrow_margin) / std::abs(ux) : 1e9;
	const double ty = uy != 0 ? (h / 2 - edge_arrow_margin) / std::abs(uy) : 1e9;
	const double t = std::min(tx, ty);
	arrow->draw(win->get_ib8(), static_cast<int>(w / 2 + ux * t), static_cast<int>(h / 2 + uy * t));
	gwin->set_painted();
}

Shape_picture make_shape_picture_entry(int icon_id) {
	const std::shared_ptr<const Shortcutbar_icon_info> info = Shortcutbar_icon_info::find(icon_id);
	// Only the first variant is used; if it is absent or has no shape, the picture stays empty and
	// has no painter.
	if (info == nullptr || !info->variants[0].present || info->variants[0].shape < 0) {
		return {};
	}
	const Shortcutbar_icon_variant& icon = info->variants[0];
	Shape_picture picture;
	picture.shape = icon.shape;
	picture.frame = icon.frame;
	switch (icon.file_code) {
	case 1:
		picture.shape_file = shape_file_shapes;
		break;
	case 2:
		picture.shape_file = shape_file_gumps;
		break;
	case 3:
		picture.shape_file = shape_file_paperdolls;
		break;
	default:
		picture.shape_file = shape_file_shortcuts;
		break;
	}
	// Captures plain numbers by value, so the painter stays usable after the icon information is
	// gone. The frame is looked up anew at each draw, and a missing one answers false.
	picture.painter = [file = picture.shape_file, shape = picture.shape, frame = picture.frame](int x, int y) {
		const Shape_frame* drawn = ShapeID(shape, frame, file).lookup_frame().frame;
		if (drawn == nullptr) {
			return false;
		}
		draw_centred(*drawn, x, y);
		return true;
	};
	return picture;
}

bool paint_skill_entry_picture(int entry, int x, int y) {
	// The bar itself may not exist, so it is tested before its size is asked for.
	if (!skill_bar_entries || entry < 0 || entry >= static_cast<int>(skill_bar_entries->size())) {
		return false;
	}
	const Skill_bar_entry& slot = (*skill_bar_entries)[static_cast<size_t>(entry)];
	if (slot.hidden) {
		return false;
	}
	const Shape_frame* icon = nullptr;
	if (slot.is_spell) {
		icon = Spellbook_gump::spell_icon_shape(slot.id);
	} else {
		const auto style = skill_icon_shapes().find(companion_class_options.icon_style);
		const int index = skill_icon_index(slot.id);
		// The style must be known and the skill must have an icon index; otherwise icon stays null
		// and the answer is false.
		if (style != skill_icon_shapes().end() && style->second.shape >= 0 && index >= 0) {
			icon = ShapeID(style->second.shape, index, style->second.shape_file).lookup_frame().frame;
		}
	}
	if (icon == nullptr) {
		return false;
	}
	draw_centred(*icon, x, y);
	if (slot.ready == 0) {
		const Shape_library* library = Shape_library::get_instance();
		const uint8_t* dim = library != nullptr ? library->get_xform(8) : nullptr;
		Image_buffer8* buffer = current_paint_buffer();
		// Dimming lays a silhouette over the icon already drawn, at the same place draw_centred
		// worked out. Without the table, the buffer or an RLE frame the icon stays at full
		// brightness, and the answer is still true.
		if (dim != nullptr && buffer != nullptr && icon->is_rle()) {
			const int left = x - (icon->get_xleft() + icon->get_xright() + 1) / 2;
			const int top = y - (icon->get_yabove() + icon->get_ybelow() + 1) / 2;
			icon->draw_rle_silhouette(buffer, left + icon->get_xleft(), top + icon->get_yabove(), dim);
		}
	}
	return true;
}

void clear_hint_line() {
	clear_notices_and_hints();
}

void append_printable_text(std::string& target, const std::string& text, size_t maximum) {
	std::string mapped = text;
	// Mapping works on a copy and comes before the filter, so the filter judges the fonts' codes
	// and not the original characters.
	map_text_for_fonts(mapped);
	for (const char c : mapped) {
		// The maximum covers what the target already held: with 8 characters present and a maximum
		// of 10, at most two are added. Dropped characters do not use up room.
		if (target.size() >= maximum) {
			break;
		}
		const auto code = static_cast<unsigned char>(c);
		if (code >= 32 && code <= 126) {
			target.push_back(c);
		}
	}
}
