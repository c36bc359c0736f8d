/*
 * Draws the mouse pointer on a render layer of its own, chooses its shape from the game's state,
 * and keeps a second small layer over the current target. Setting a shape only selects a frame;
 * showing it creates the layer on first use, repaints if the shape or translation changed, then
 * places and reveals it. A plain move just shifts the layer's rectangle. All pointers share one
 * linked list and one confinement offset. The target arrow has separate state, which each call
 * checks against the live window before reuse.
 */
#include "app/pointer_cursor.h"

#include "actors/actor.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "input/keyboard_target.h"
#include "input/prompted_commands.h"
#include "objs/barge_object.h"
#include "objs/directions.h"
#include "schedules/combat_schedule.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"

#include <SDL3/SDL_mouse.h>
#include <algorithm>
#include <cstdlib>

uint8_t pointer_controller_mode = 0;
uint8_t pointer_target_wait = 0;
uint8_t pointer_touch_mode = 0;

namespace {
// Linked through each pointer's next field, most recently activated first. The list owns nothing;
// destructors take pointers out.
Pointer_cursor* list_head = nullptr;
// Running sum of how far move() has clamped the pointer. It is shared, so it survives a switch to
// another pointer.
int confine_offset_x = 0;
int confine_offset_y = 0;

constexpr int flash_ms = 600;
constexpr int pointer_group = 2;
constexpr int pointer_z_order = 0x100000;
constexpr uint8_t transparent = 255;
} // namespace

Pointer_cursor::Pointer_cursor(Game_window* gwin) : gwin(gwin) {
	const char* const patch_file = "<PATCH>/pointers.shp";
	const char* const static_file = "<STATIC>/pointers.shp";
	// The two files are never merged. With neither present there are no frames, the image stays 0
	// by 0 and ensure_layer makes no layer, yet the pointer still joins the list.
	if (Path_aliases::is_defined("<PATCH>") && file_exists(patch_file)) {
		read_file(patch_file);
	} else if (file_exists(static_file)) {
		read_file(static_file);
	}
	start(game_start_shape);
}

Pointer_cursor::Pointer_cursor(Game_window* gwin, IDataSource* source, From_source) : gwin(gwin) {
	if (source != nullptr) {
		read_all_frames(source);
	}
	start(plain_shape);
}

std::unique_ptr<Pointer_cursor> Pointer_cursor::Pointer_cursor_from_source(Game_window* gwin, IDataSource* source) {
	// Plain new is needed because the constructor is private, out of reach of std::make_unique.
	return std::unique_ptr<Pointer_cursor>(new Pointer_cursor(gwin, source, From_source{}));
}

// Both constructors end here, after their frames are read, since make_image_buffer and set_shape
// work from those frames.
void Pointer_cursor::start(int first_shape) {
	walking_delay = gwin != nullptr ? gwin->get_std_delay() : 0;
	if (Image_window8* win = window()) {
		float mx = 0;
		float my = 0;
		SDL_GetMouseState(&mx, &my);
		win->screen_to_game(static_cast<int>(mx), static_cast<int>(my), false, x, y);
	}
	make_image_buffer();
	set_shape(first_shape);
	make_active();
}

Pointer_cursor::~Pointer_cursor() {
	if (layer >= 0) {
		if (Image_window8* win = window()) {
			win->remove_layer(layer);
		}
	}
	leave_list();
}

void Pointer_cursor::leave_list() {
	// Walking the links rather than the nodes lets the head be removed like any other entry. A
	// pointer not in the list changes nothing, which make_active relies on for a new one.
	for (Pointer_cursor** link = &list_head; *link != nullptr; link = &(*link)->next) {
		if (*link == this) {
			*link = next;
			break;
		}
	}
}

Pointer_cursor* Pointer_cursor::current() {
	return list_head;
}

void Pointer_cursor::make_active() {
	// Unlinking first keeps a pointer from being listed twice, which would turn the list into a
	// loop.
	leave_list();
	next = list_head;
	list_head = this;
}

Image_window8* Pointer_cursor::window() const {
	// The window a game window had when the pointer was made may have been
	// replaced since; the live one is asked each time.
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

bool Pointer_cursor::hides_shape(int s) {
	// Until the mouse moves, the place prompt answers Space with the
	// target its hint names; a target pointer left standing where the
	// prompt found it would point somewhere else.
	if (pointer_hidden_until_moved && s == target_shape) {
		return true;
	}
	// Touch input hides shape 0 and the arrows 8 to 47; shapes 1 and 2 stay visible.
	const bool touch_hidden = pointer_touch_mode != 0 && (s == 0 || (s >= 8 && s <= 47));
	// Waiting for a target outranks plain controller steering. With controller mode alone, only
	// shape 2 shows; once the wait is set as well, every shape is hidden.
	if (pointer_target_wait != 0) {
		return s == target_shape || pointer_controller_mode != 0 || touch_hidden;
	}
	if (pointer_controller_mode != 0) {
		return s != target_shape;
	}
	return touch_hidden;
}

// Finds one image size that holds every frame with its hot spot on the same pixel, so changing
// shape never resizes the layer. Each side's maximum is taken separately: frames reaching 2 left
// and 5 right, and 4 left and 3 right, give a width of 4 + 5 + 1 = 10 and hot_x 4. The extra 1 is
// the hot spot's own column.
void Pointer_cursor::make_image_buffer() {
	int left = 0;
	int right = 0;
	int above = 0;
	int below = 0;
	bool any = false;
	for (size_t f = 0; f < get_frame_slots(); ++f) {
		const Shape_frame* frame = get_frame(static_cast<int>(f));
		if (frame == nullptr) {
			continue;
		}
		any = true;
		left = std::max(left, frame->get_xleft());
		right = std::max(right, frame->get_xright());
		above = std::max(above, frame->get_yabove());
		below = std::max(below, frame->get_ybelow());
	}
	image_width = any ? left + right + 1 : 0;
	image_height = any ? above + below + 1 : 0;
	hot_x = left;
	hot_y = above;
	// No shape has this number, so the next show() must repaint.
	rendered_shape = -1;
	visible = false;
}

// Creates the layer on first need and afterwards just reports that it exists. A failed creation
// leaves the index negative, so the next call tries again.
bool Pointer_cursor::ensure_layer() {
	Image_window8* win = window();
	if (layer < 0 && win != nullptr && image_width > 0 && image_height > 0) {
		layer = win->create_layer("mouse", image_width, image_height, transparent, 0, pointer_z_order);
		if (layer >= 0) {
			win->set_layer_group(layer, pointer_group);
			rendered_shape = -1;
		}
	}
	return layer >= 0;
}

void Pointer_cursor::render_frame(const uint8_t* translation) {
	Image_window8* win = window();
	const Shape_frame* frame = get_frame(frame_number);
	Image_buffer8* buf = win != nullptr && layer >= 0 ? win->get_layer_buffer(layer) : nullptr;
	if (buf == nullptr || frame == nullptr) {
		return;
	}
	buf->fill8(transparent);
	// Only RLE frames can be remapped; for others the translation has no effect.
	if (!frame->is_rle()) {
		frame->draw(buf, hot_x, hot_y);
	} else if (translation != nullptr) {
		frame->draw_rle_remapped(buf, hot_x, hot_y, translation);
	} else {
		frame->draw_rle(buf, hot_x, hot_y);
	}
	win->mark_layer_dirty(layer);
	// This records the asked shape, not the frame number, because show() compares shapes. The
	// early return above leaves the record alone, so an unpainted image is tried again.
	rendered_shape = shape;
	rendered_translation = translation;
}

// Measures where a 320 by 200 area of the pointer's group would land: a width of 960 gives fx = 3.
// Without a window, or with an empty rectangle, both scales stay 1.
void Pointer_cursor::get_scale(float& fx, float& fy) const {
	fx = 1;
	fy = 1;
	if (Image_window8* win = window()) {
		SDL_FRect r{};
		win->group_dest_rect(320, 200, r, pointer_group);
		if (r.w > 0 && r.h > 0) {
			fx = r.w / 320;
			fy = r.h / 200;
		}
	}
}

void Pointer_cursor::place_layer() {
	Image_window8* win = window();
	if (win == nullptr || layer < 0) {
		return;
	}
	float fx = 1;
	float fy = 1;
	get_scale(fx, fy);
	int wx = 0;
	int wy = 0;
	win->game_to_screen(x, y, false, wx, wy);
	// The hot spot is scaled too, so it stays on the pointed place: with hot_x 4 and scale 3, the
	// layer starts 12 screen pixels left of it.
	win->set_layer_dest_rect(layer, static_cast<int>(wx - hot_x * fx), static_cast<int>(wy - hot_y * fy),
	                         static_cast<int>(image_width * fx), static_cast<int>(image_height * fy), false);
}

void Pointer_cursor::show(const uint8_t* translation) {
	if (hides_shape(shape)) {
		hide();
		return;
	}
	if (!ensure_layer()) {
		return;
	}
	// Translations are compared by address. Changing a table's contents in place does not cause a
	// repaint.
	if (rendered_shape != shape || rendered_translation != translation) {
		render_frame(translation);
	}
	place_layer();
	window()->set_layer_visible(layer, true);
	visible = true;
}

void Pointer_cursor::hide() {
	if (layer >= 0) {
		if (Image_window8* win = window()) {
			win->set_layer_visible(layer, false);
		}
	}
	visible = false;
}

bool Pointer_cursor::confined() const {
	const Image_window8* win = window();
	return win != nullptr && win->is_fullscreen() && gwin->get_fastmouse();
}

void Pointer_cursor::move(int& mx, int& my) {
	if (confined()) {
		const Image_buffer8* buf = window()->get_ib8();
		// The inner max keeps the upper bound from dropping below 0, as std::clamp requires
		// ordered bounds.
		const int cx = std::clamp(mx, 0, std::max(0, buf->get_width() - buf->get_offset_x() - 1));
		const int cy = std::clamp(my, 0, std::max(0, buf->get_height() - buf->get_offset_y() - 1));
		// If the last column is 319 and 330 is asked for, the pointer stays at 319 and the offset
		// drops by 11. Later window points get that -11 added, so when the mouse turns back to 328
		// the pointer moves to 317 at once.
		confine_offset_x += cx - mx;
		confine_offset_y += cy - my;
		mx = cx;
		my = cy;
	}
	x = mx;
	y = my;
	place_layer();
}

void Pointer_cursor::add_confine_offset(int& px, int& py) const {
	if (confined()) {
		px += confine_offset_x;
		py += confine_offset_y;
	}
}

void Pointer_cursor::remove_confine_offset(int& px, int& py) const {
	if (confined()) {
		px -= confine_offset_x;
		py -= confine_offset_y;
	}
}

void Pointer_cursor::get_confine_offset(int& px, int& py) {
	px = confine_offset_x;
	py = confine_offset_y;
}

void Pointer_cursor::set_confine_offset(int px, int py) {
	confine_offset_x = px;
	confine_offset_y = py;
}

void Pointer_cursor::set_shape(int n) {
	shape = n;
	// The slot count is made signed before subtracting, so an empty file gives -1 instead of
	// wrapping round. Asking for shape 40 with 35 slots starts at frame 34 and steps down past
	// empty slots, while shape itself remains 40.
	int f = std::min<int64_t>(n, static_cast<int64_t>(get_frame_slots()) - 1);
	while (f >= 0 && get_frame(f) == nullptr) {
		--f;
	}
	if (f < 0) {
		frame_number = -1;
		return;
	}
	frame_number = f;
	// A shape that may not show takes the pointer off the screen now. Otherwise a visible pointer
	// keeps its old picture until the next show().
	if (hides_shape(n)) {
		hide();
	}
}

void Pointer_cursor::flash_shape(int n) {
	last_flashed = n;
	++flash_count;
	const int previous = shape;
	hide();
	if (n != shape) {
		set_shape(n);
	}
	show();
	// The frame must be presented here, because the sleep below blocks the thread that would
	// otherwise do it.
	if (Image_window8* win = window()) {
		win->show_all();
	}
	if (gwin != nullptr) {
		gwin->count_shown_frame();
		gwin->clear_painted();
	}
	Ticks::sleep_ms(flash_ms);
	// The pointer is still hidden on return, even though its earlier shape is selected again; a
	// later show() has to bring it back.
	hide();
	if (gwin != nullptr) {
		gwin->paint_all();
	}
	if (previous != n) {
		set_shape(previous);
	}
	if (gwin != nullptr) {
		gwin->set_painted();
	}
}

// Picks direction and length from the mouse's offset to the walking actor, along with the matching
// step delay. The caller must have checked gwin.
int Pointer_cursor::speed_arrow(int& delay) const {
	Actor* actor = gwin->get_controlled_actor();
	if (actor == nullptr) {
		actor = gwin->get_main_actor();
	}
	int ax = 0;
	int ay = 0;
	Barge_object* barge = gwin->get_moving_barge();
	// When the Avatar rides a moving barge, the offset is measured from a point shifted up and
	// left by 4 pixels for each barge tile, so a barge 6 tiles wide moves it 24 pixels left.
	if (barge != nullptr && actor == gwin->get_main_actor()) {
		gwin->object_screen_pos(barge, ax, ay);
		ax -= 4 * barge->get_xtiles();
		ay -= 4 * barge->get_ytiles();
	} else if (actor != nullptr) {
		gwin->object_screen_pos(actor, ax, ay);
	}
	const int dx = x - ax;
	// Upward is positive here, opposite to screen coordinates.
	const int dy = ay - y;
	const int dir = direction_of_delta_plain(dy, dx);
	const int m = std::min(gwin->get_game_width(), gwin->get_game_height());
	// The square around the actor sets the zones. A 320 by 200 game area gives size 200 and half
	// 100: 30 pixels away is ratio 0.3 and a short arrow, 60 a medium one, 90 the outer zone. At
	// 640 by 480 the size is 240. Outside the square the ratio is fixed at 1.
	const int size = std::max(std::min(m, 200), m / 2);
	const int half = size / 2;
	const bool inside = ax - half <= x && x < ax - half + size && ay - half <= y && y < ay - half + size;
	const float ratio = inside && half > 0 ? static_cast<float>(std::max(std::abs(dx), std::abs(dy))) / half : 1.0f;

	const int std_delay = gwin->get_std_delay();
	const bool combat = gwin->in_combat();
	const bool hostile = gwin->hostile_npc_nearby() && !cheat.god_mode;
	const bool held = actor != nullptr && Usecode_script::holds_object(actor);
	const int pace = walk_pace_delay();
	// A pace of 200 leaves the standard delay as it is; 400 halves it.
	const int paced = std_delay * 200 / pace;
	if (inside && ratio < 0.4f) {
		delay = 2 * std_delay;
		return (combat ? short_combat_arrows : short_arrows) + dir;
	}
	if (inside && ratio < 0.8f) {
		if (combat) {
			delay = paced;
			return combat_arrows + dir;
		}
		delay = hostile ? paced : std_delay;
		return medium_arrows + dir;
	}
	if (combat) {
		delay = paced;
		return combat_arrows + dir;
	}
	// A held actor or a hostile nearby rules out the long, fast arrow. The pace applies only
	// inside the square; beyond it the standard delay is used.
	if (held || hostile) {
		delay = hostile && inside ? paced : std_delay;
		return medium_arrows + dir;
	}
	delay = std_delay * 200 / 400;
	return long_arrows + dir;
}

bool Pointer_cursor::set_speed_cursor() {
	if (gwin == nullptr) {
		return false;
	}
	// Stays negative while no special case applies, and the speed arrow then decides. The cases go
	// by priority, so an Avatar who cannot move outranks gumps, map editing and paused combat.
	int chosen = -1;
	const Gump_handler* gumps = gwin->get_gump_handler();
	if (gwin->main_actor_cannot_move()) {
		chosen = plain_shape;
	} else if (gumps != nullptr && gumps->gumps_open(true)) {
		// When open gumps do not pause the game, or Friend Mode is active, walking goes on around
		// them. Only a non-persistent gump right under the mouse then forces the plain pointer.
		if (!gumps->gumps_dont_pause_game() && !friend_mode_active()) {
			chosen = plain_shape;
		} else if (const Gump* gump = gumps->find_gump_at(x, y, true); gump != nullptr && !gump->is_persistent()) {
			chosen = plain_shape;
		}
	} else if (gwin->dragged_gump() != nullptr) {
		chosen = plain_shape;
	} else if (cheat.map_edit_mode) {
		switch (cheat.edit_mode) {
		case 0:
			chosen = plain_shape;
			break;
		case 1:
			chosen = 36;
			break;
		case 2:
			chosen = 40;
			break;
		case 3:
		case 4:
		case 5:
			chosen = target_shape;
			break;
		default:
			break;
		}
	} else if (combat_paused) {
		chosen = short_combat_arrows;
	}
	if (chosen < 0) {
		int delay = walking_delay;
		chosen = speed_arrow(delay);
		// Stored even if the shape turns out unchanged, so a false result does not mean the delay
		// is the same. The special cases above leave the last delay standing.
		walking_delay = delay;
	}
	if (chosen == shape) {
		return false;
	}
	set_shape(chosen);
	return true;
}

// ---- The target arrow ----

namespace {
constexpr int arrow_width = 9;
constexpr int arrow_height = 6;
// 'B' becomes colour index 0, 'R' the mode's colour, and '.' stays transparent. Each row needs
// arrow_width characters, since draw_arrow indexes them unchecked.
constexpr const char* arrow_rows[arrow_height] = {
    "BBBBBBBBB", "BRRRRRRRB", ".BRRRRRB.", "..BRRRB..", "...BRB...", "....B....",
};

// What the arrow's layer currently looks like, kept between calls so that unchanged parts are not
// redone. -1 means no layer, or nothing drawn yet.
struct Target_arrow {
	int layer = -1;
	int z_order = 0;
	int drawn_mode = -1;
	Image_window8* win = nullptr;
};
Target_arrow arrow;

// The screen is presented again only when the arrow comes or goes.
void set_arrow_visible(Game_window* gwin, bool on) {
	if (arrow.layer < 0 || arrow.win == nullptr || arrow.win->is_layer_visible(arrow.layer) == on) {
		return;
	}
	arrow.win->set_layer_visible(arrow.layer, on);
	gwin->set_painted();
}

uint8_t arrow_colour(Game_window* gwin, int mode) {
	if (mode == 2) {
		const Screen_palette* pal = gwin->get_pal();
		return static_cast<uint8_t>(pal != nullptr ? pal->closest_colour(15, 58, 15, 224) : 0);
	}
	const Shape_library* shapes = Shape_library::get_instance();
	return shapes != nullptr ? shapes->get_special_pixel(mode == 1 ? 5 : 2) : 0;
}

void draw_arrow(Image_window8* win, int layer, uint8_t colour) {
	Image_buffer8* buf = win->get_layer_buffer(layer);
	if (buf == nullptr) {
		return;
	}
	buf->fill8(transparent);
	for (int row = 0; row < arrow_height; ++row) {
		for (int col = 0; col < arrow_width; ++col) {
			const char c = arrow_rows[row][col];
			if (c != '.') {
				buf->put_pixel8(c == 'B' ? 0 : colour, col, row);
			}
		}
	}
	win->mark_layer_dirty(layer);
}
} // namespace

void make_target_arrow_cursor() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	const Render_layer* kept = arrow.layer >= 0 ? win->get_layer(arrow.layer) : nullptr;
	// A layer index alone proves little: the slot may be empty or belong to another layer by now,
	// so the name is checked too.
	if (arrow.win != win || (arrow.layer >= 0 && (kept == nullptr || kept->name != "Target arrow"))) {
		// A new window holds none of the old window's layers.
		arrow = Target_arrow{};
		arrow.win = win;
	}
	Game_object* keyed = keyboard_target();
	Game_object* combat_target = gwin->player_target();
	Game_object* marked = nullptr;
	// The keyed target is marked only if there is no combat target or both are the same object;
	// otherwise the combat target wins.
	if (keyed != nullptr && (combat_target == nullptr || combat_target == keyed)) {
		marked = keyed;
	} else {
		marked = combat_target;
	}
	const bool is_keyed = marked != nullptr && marked == keyed;
	const Gump* gump = nullptr;
	if (is_keyed && keyboard_target_in_gump() && gwin->get_gump_handler() != nullptr) {
		gump = gwin->get_gump_handler()->find_gump_for_object(marked);
	}
	const Shape_frame* frame = marked != nullptr ? marked->lookup_frame().frame : nullptr;
	// A null marked object also ends here, since its frame is then null. An object shown in a gump
	// needs no chunk; one in the world does.
	if (frame == nullptr || (gump == nullptr && marked->get_chunk() == nullptr) || gwin->is_in_start_menu()) {
		set_arrow_visible(gwin, false);
		return;
	}
	// 2 is a keyed target, 1 a combat target during combat, 0 the same outside it. The mode picks
	// the colour, so the image is redrawn only when it changes.
	const int mode = is_keyed ? 2 : (gwin->in_combat() ? 1 : 0);
	// A target in a gump lifts the arrow to a higher order. Both values lie below pointer_z_order,
	// so the mouse pointer stays on top.
	const int z = gump != nullptr ? 0x4FFFF : 0x3FFFF;
	bool fresh = false;
	if (arrow.layer < 0) {
		arrow.layer = win->create_layer("Target arrow", arrow_width, arrow_height, transparent, 0, z);
		if (arrow.layer < 0) {
			return;
		}
		arrow.z_order = z;
		fresh = true;
	} else if (arrow.z_order != z) {
		win->set_layer_z_order(arrow.layer, z);
		arrow.z_order = z;
	}
	if (fresh || arrow.drawn_mode != mode) {
		draw_arrow(win, arrow.layer, arrow_colour(gwin, mode));
		arrow.drawn_mode = mode;
	}
	int px = 0;
	int py = 0;
	if (gump != nullptr) {
		gump->object_screen_pos(marked, px, py);
	} else {
		gwin->object_screen_pos(marked, px, py);
	}
	const int left = frame->get_xleft();
	// The middle of the frame, not its hot spot: with px 100, 15 columns to the left and 0 to the
	// right, the result is 85 + 16 / 2 = 93. From there the arrow spans 9 columns, cx - 4 to cx +
	// 4, and 6 rows ending one clear row above the frame.
	const int cx = px - left + (left + frame->get_xright() + 1) / 2;
	const int top = py - frame->get_yabove();
	int x0 = 0;
	int y0 = 0;
	int x1 = 0;
	int y1 = 0;
	const int gump_layer = gump != nullptr ? gump->layer_slot(0).layer : -1;
	// A gump with a visible layer has its own placement on screen, so the corners are made
	// relative to the gump and converted through that layer.
	if (gump_layer >= 0 && win->is_layer_visible(gump_layer)) {
		const int gx = gump->get_x();
		const int gy = gump->get_y();
		win->layer_to_screen(gump_layer, cx - 4 - gx, top - 7 - gy, x0, y0);
		win->layer_to_screen(gump_layer, cx + 5 - gx, top - 1 - gy, x1, y1);
	} else {
		win->game_to_screen(cx - 4, top - 7, false, x0, y0);
		win->game_to_screen(cx + 5, top - 1, false, x1, y1);
	}
	SDL_FRect placed{};
	const bool moved = !win->get_layer_dest_rect(arrow.layer, placed, 0) || static_cast<int>(placed.x) != x0 ||
	                   static_cast<int>(placed.y) != y0 || static_cast<int>(placed.w) != x1 - x0 ||
	                   static_cast<int>(placed.h) != y1 - y0;
	if (moved) {
		win->set_layer_dest_rect(arrow.layer, x0, y0, x1 - x0, y1 - y0, false);
		// A hidden arrow needs no request here, because set_arrow_visible asks for the new
		// presentation when it appears.
		if (win->is_layer_visible(arrow.layer)) {
			gwin->set_painted();
		}
	}
	set_arrow_visible(gwin, true);
}
