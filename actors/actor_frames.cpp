// An actor's frames (facing, walk and swing cycles, the poses a shape
// lacks) and how its figure is drawn: own frame, held item, weapon in the
// hand and the outline of its state.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/held_item_overlay.h"
#include "actors/npc_actor.h"
#include "audio/audio.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"

#include <algorithm>

namespace {
// The pose a shape falls back on when it lacks one.
constexpr int fallback_pose[16] = {0, 0, 0, 0, 7, 8, 9, 4, 5, 6, 0, 12, 11, 0, 9, 3};
// Facing bits in the order of quarter turns: north, east, south, west.
constexpr int turn_order[4] = {0, 48, 16, 32};
// The shape library's special colours that outline each state.
constexpr int hit_colour = 5;
constexpr int charmed_colour = 4;
constexpr int paralysed_colour = 2;
constexpr int protected_colour = 3;
constexpr int cursed_colour = 6;
constexpr int poisoned_colour = 1;
// The Serpent Isle body that lies down in its own way.
constexpr int si_special_body = 832;

// A frame number holds the pose in its low four bits and the facing in bits 16 and 32. Frame 37 is
// pose 5 with facing 32.
int facing_of(int frame) {
	return frame & 0x30;
}

// A frame is missing when the shape has none of that number, or when it is
// an empty picture (its data begins with two zero bytes).
bool frame_missing(const Actor& actor, int frame) {
	const ShapeID id(actor.get_shapenum(), frame, actor.get_shapefile());
	const Shape_frame* found = id.lookup_frame().frame;
	if (found == nullptr) {
		return true;
	}
	const uint8_t* data = found->get_data();
	// Only RLE frames can be empty pictures; a flat frame that exists is never missing.
	return found->is_rle() && (data == nullptr || (data[0] == 0 && data[1] == 0));
}

// The weapon's frame for the actor's pose.
int weapon_frame_for(int actor_frame) {
	// Bit 32 is masked off here and put back by weapon_hold_position. Bit 16 stays, since it
	// changes the answer: pose 4 gives weapon frame 4, but the same pose at frame 20 gives 2.
	switch (actor_frame & 31) {
	case 4:
	case 7:
	case 22:
	case 25:
		return 4;
	case 6:
	case 9:
	case 20:
	case 23:
		return 2;
	case 5:
	case 8:
	case 21:
	case 24:
		return 3;
	case 14:
	case 30:
		return 5;
	case 15:
		return 6;
	case 31:
		return 7;
	default:
		return 1;
	}
}

// The value 255 means no hold point. A true result says only that the shape has an offset table;
// the point for this frame can still be 255, so callers must test it.
bool hold_point(const Shape_info& info, int frame, int& x, int& y) {
	unsigned char hx = 255;
	unsigned char hy = 255;
	if (info.get_weapon_offsets() == nullptr) {
		x = y = 255;
		return false;
	}
	info.get_weapon_offset(frame, hx, hy);
	x = hx;
	y = hy;
	return true;
}

Game_window::Rect grown(const Game_window& gwin, int x, int y, int w, int h, int left_top, int right_bottom) {
	return gwin.clip_to_win(Game_window::Rect{x - left_top, y - left_top, w + left_top + right_bottom,
	                                          h + left_top + right_bottom});
}

// Clipped also to the view while there is no image window, so that an
// actor far off is off the window there too.
Game_window::Rect on_window(Game_window& gwin, Game_window::Rect r) {
	if (gwin.get_win() == nullptr) {
		const int x0 = std::max(r.x, 0);
		const int y0 = std::max(r.y, 0);
		const int x1 = std::min(r.x + r.w, gwin.get_game_width());
		const int y1 = std::min(r.y + r.h, gwin.get_game_height());
		// The sizes are held at zero so that a box beyond the edge reads as empty. With a view 320
		// wide, x 400 and w 30 give x0 400, x1 320 and a width of 0, not -80.
		r = Game_window::Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
	}
	return r;
}
} // namespace

const Frames_sequence& Actor::frames_for_direction(int dir) const {
	const Walk_frame_set* set = frames != nullptr ? frames : &five_frame_set();
	const Game_window* gwin = Game_window::get_instance();
	// Only the five-frame set gives way to the three-frame one, under smooth walking or without a
	// window. An actor with another set of its own keeps it.
	if (set == &five_frame_set() && (gwin == nullptr || gwin->is_smooth_walking())) {
		set = &three_frame_set();
	}
	// Eight directions share four sequences: 0 and 1 take the first, 6 and 7 the last. The mask
	// wraps larger values, so 9 counts as 1.
	return (*set)[static_cast<size_t>((dir & 7) / 2)];
}

int Actor::rotated_frame(int quarter_turns) const {
	const int frame = get_framenum();
	int at = 0;
	while (at < 3 && turn_order[at] != facing_of(frame)) {
		at++;
	}
	// Frame 17 is pose 1 facing south, place 2 in turn_order; one quarter turn gives place 3,
	// facing 32, so the result is 33. A negative count turns nothing.
	return (frame & 15) | turn_order[(at + std::max(quarter_turns, 0)) % 4];
}

// Tries the frame, then the related pose with the same facing, then plain standing. A missing
// frame 20 (pose 4, facing 16) becomes 23, and 16 if that is missing too. The standing frame is
// returned untested.
int Actor::fallback_frame(int frame) const {
	if (!frame_missing(*this, frame)) {
		return frame;
	}
	const int facing = facing_of(frame);
	const int other = fallback_pose[frame & 15] | facing;
	return frame_missing(*this, other) ? facing : other;
}

// Fills the front of out and returns how many entries are valid, at most 4. A slime returns 0 and
// leaves out untouched, so callers must not read past the count.
int Actor::swing_frames(int weapon_shape, bool ranged, int dir, std::array<int, 4>& out) const {
	if (is_slime()) {
		return 0;
	}
	static constexpr int special[] = {1, 2, 3};
	static constexpr int one_melee_none[] = {3, 5, 6};
	static constexpr int two_melee_none[] = {3, 8, 9};
	static constexpr int one_short[] = {3, 6};
	static constexpr int two_short[] = {3, 9};
	static constexpr int one_kind1[] = {3, 4, 6};
	static constexpr int two_kind1[] = {3, 7, 9};
	static constexpr int one_kind2[] = {3, 5, 6};
	static constexpr int two_kind2[] = {3, 8, 9};
	static constexpr int one_kind3[] = {3, 4, 5, 6};
	static constexpr int two_kind3[] = {3, 7, 8, 9};
	const int* poses;
	int count;
	const auto use = [&poses, &count](const int* p, int n) {
		poses = p;
		count = n;
	};
	const bool two = is_two_handed();
	const Weapon_info* winfo = nullptr;
	if (weapon_shape >= 0) {
		winfo = ShapeID(weapon_shape, 0).get_info().get_weapon_info();
	}
	// This shape bit overrides weapon, hands and range: such bodies swing with poses 1 to 3.
	if ((get_info().get_tfa(0) & 2) != 0) {
		// The weapon info is null both for a negative weapon shape and for a shape that is no
		// weapon, so both swing as if unarmed.
		use(special, 3);
	} else if (winfo == nullptr) {
		if (ranged) {
			two ? use(two_short, 2) : use(one_short, 2);
		} else {
			two ? use(two_melee_none, 3) : use(one_melee_none, 3);
		}
	} else {
		// Two kinds are packed in attack_frames: bits 0 and 1 for melee, bits 2 and 3 for ranged.
		// The value 9 means kind 1 in melee and kind 2 at range.
		const int kind = ranged ? (winfo->attack_frames >> 2) & 3 : winfo->attack_frames & 3;
		switch (kind) {
		case 0:
			two ? use(two_short, 2) : use(one_short, 2);
			break;
		case 1:
			two ? use(two_kind1, 3) : use(one_kind1, 3);
			break;
		case 2:
			two ? use(two_kind2, 3) : use(one_kind2, 3);
			break;
		default:
			two ? use(two_kind3, 4) : use(one_kind3, 4);
			break;
		}
	}
	const int facing = standing_frame_for(dir);
	for (int i = 0; i < count; i++) {
		// Each pose is checked on its own, so a body lacking some swing poses still gets a frame
		// for every step.
		out[static_cast<size_t>(i)] = fallback_frame(poses[i] + facing);
	}
	return count;
}

void Actor::change_frame(int frame) {
	const bool placed = get_chunk() != nullptr;
	if (placed) {
		// The old area must be marked before the frame changes, or its pixels would stay on
		// screen. Passing false uses the weapon box stored for the old pose; the call after
		// set_frame passes true to work out the new one.
		add_dirty_area(false);
	}
	frame = fallback_frame(frame);
	rest_time = 0;
	set_frame(frame);
	if (placed) {
		add_dirty_area(true);
	}
}

void Actor::stand_if_following() {
	// Rest time restarts even when the pose is left alone. Poses 0, 10 and 13, the dead, sleepers
	// and actors outside the follow schedule keep their frame.
	rest_time = 0;
	const int pose = get_framenum() & 15;
	if (pose == 0 || pose == 10 || pose == 13 || get_flag(dead) || get_schedule_type() != follow_avatar_schedule ||
	    get_flag(asleep)) {
		return;
	}
	change_frame(facing_of(get_framenum()));
}

// The pose change is not immediate: a script is queued that plays it after one standard delay.
// With force, sleepers are handled too and the script carries remove_item.
void Actor::lie_down(bool force) {
	if (!force && get_flag(asleep)) {
		return;
	}
	drop_if_flying();
	const int pose = get_framenum() & 15;
	const bool si_body = game_type == SERPENT_ISLE && get_shapenum() == si_special_body;
	// Already down, so no second script is queued. The finished pose is 10 for the special body
	// and 13 for others.
	if ((si_body && pose == 10) || pose == 13) {
		return;
	}
	assign_action(nullptr);
	auto* script = new Usecode_script(this);
	script->append_value(44);
	script->append_value(97);
	if (si_body) {
		for (const int v : {110, 109, 108, 107}) {
			script->append_value(v);
		}
		if (force) {
			script->append_value(Usecode_script::remove_item);
		}
	} else if ((get_info().get_tfa(0) & 2) != 0) {
		for (const int v : {108, 109, 110}) {
			script->append_value(v);
		}
		if (force) {
			script->append_value(Usecode_script::remove_item);
		}
	} else {
		script->append_value(109);
		script->append_value(88);
		script->append_value(translate_sound_effect(86));
		// Here force replaces the last value with remove_item, while the two branches above add it
		// after theirs.
		script->append_value(force ? Usecode_script::remove_item : 110);
	}
	const Game_window* gwin = Game_window::get_instance();
	script->queue_start(gwin != nullptr ? gwin->get_std_delay() : 200);
}

int Actor::shown_weapon_shape() const {
	if (casting_mode == 2) {
		return casting_shape;
	}
	const Game_object* held = object_in_spot(lhand);
	return held != nullptr ? held->get_shapenum() : -1;
}

// Gives the weapon's offset from the actor by laying the weapon's hold point on the hand's. It is
// false when nothing is shown or either point is absent; x and y count only on true.
bool Actor::weapon_hold_position(int& x, int& y, int& weapon_frame) const {
	if (object_in_spot(lhand) == nullptr && casting_mode != 2) {
		return false;
	}
	const int a = get_framenum();
	int ax;
	int ay;
	// The result can be ignored, because a body without offsets leaves ax at 255, which is tested
	// below.
	hold_point(get_info(), a & 31, ax, ay);
	weapon_frame = weapon_frame_for(a) | (a & 32);
	const int shown = shown_weapon_shape();
	if (shown < 0) {
		return false;
	}
	int wx;
	int wy;
	if (!hold_point(ShapeID(shown, 0).get_info(), weapon_frame & 15, wx, wy)) {
		return false;
	}
	if (ax == 255 || wx == 255) {
		return false;
	}
	// A hand at 4 and a weapon point at 10 give an offset of 6. With bit 32 set in the frame the
	// two axes change places, so offsets 6 and 2 become 2 and 6.
	x = wx - ax;
	y = wy - ay;
	if ((a & 32) != 0) {
		std::swap(x, y);
	}
	return true;
}

namespace {
// The weapon's frame and its box relative to the actor's screen position.
const Shape_frame* weapon_frame_box(const Actor& actor, int& x, int& y, ShapeID& id, Actor::Weapon_rect& rect) {
	int frame = 0;
	// Emptied first, so that each failure leaves a width of 0, which add_dirty_area reads as no
	// weapon.
	rect = Actor::Weapon_rect{};
	if (!actor.weapon_hold_position(x, y, frame)) {
		return nullptr;
	}
	id = ShapeID(actor.shown_weapon_shape(), frame);
	const Shape_frame* found = id.lookup_frame().frame;
	if (found == nullptr) {
		return nullptr;
	}
	// The extra 1 counts the origin's own pixel: extents of 8 left and 3 right make a width of 12,
	// and an x of 5 starts the box at -3.
	rect = Actor::Weapon_rect{x - found->get_xleft(), y - found->get_yabove(),
	                          found->get_xleft() + found->get_xright() + 1,
	                          found->get_yabove() + found->get_ybelow() + 1};
	return found;
}
} // namespace

// Draws the weapon as well as storing its box. The box is renewed even when there is no buffer to
// draw on.
void Actor::update_weapon_area() {
	int x = 0;
	int y = 0;
	ShapeID id;
	const Shape_frame* frame = weapon_frame_box(*this, x, y, id, weapon_rect);
	Game_window* gwin = Game_window::get_instance();
	Image_buffer8* buffer = current_paint_buffer();
	if (frame == nullptr || gwin == nullptr || buffer == nullptr) {
		return;
	}
	int sx;
	int sy;
	gwin->object_screen_pos(this, sx, sy);
	const Shape_library* library = Shape_library::get_instance();
	if (get_flag(invisible) && frame->is_rle() && library != nullptr && library->get_invisible_xform() != nullptr) {
		frame->draw_rle_silhouette(buffer, sx + x, sy + y, library->get_invisible_xform());
		return;
	}
	id.draw_at(sx + x, sy + y, 0);
}

void Actor::paint_figure() {
	Game_window* gwin = Game_window::get_instance();
	Image_buffer8* buffer = current_paint_buffer();
	if (gwin == nullptr || buffer == nullptr || get_chunk() == nullptr) {
		return;
	}
	const bool invisible_look = get_flag(invisible);
	// Invisible strangers are not drawn at all; party members, number 0 and the main actor go on
	// to be drawn as silhouettes.
	if (invisible_look && get_party_index() < 0 && get_npc_num() != 0 && this != gwin->get_main_actor()) {
		return;
	}
	int px;
	int py;
	gwin->object_screen_pos(this, px, py);
	const Shape_library* library = Shape_library::get_instance();
	const uint8_t* silhouette = library != nullptr ? library->get_invisible_xform() : nullptr;
	const auto draw = [&](const ShapeID& id, const Shape_frame* frame, int x, int y) {
		if (frame == nullptr) {
			return;
		}
		if (invisible_look && frame->is_rle() && silhouette != nullptr) {
			frame->draw_rle_silhouette(buffer, x, y, silhouette);
		} else {
			id.draw_at(x, y, 0);
		}
	};
	Held_item_frame held;
	const bool overlay = compose_held_item_frame(this, held) && held.present;
	const auto draw_overlay = [&] {
		if (invisible_look && held.frame->is_rle() && silhouette != nullptr) {
			held.frame->draw_rle_silhouette(buffer, px + held.x, py + held.y, silhouette);
		} else if (held.frame->is_rle()) {
			held.frame->draw_rle(buffer, px + held.x, py + held.y);
		} else {
			held.frame->draw(buffer, px + held.x, py + held.y);
		}
	};
	// The order of drawing is the depth: an item behind the body goes first, one in front follows
	// the body, then come the weapon and the outline.
	if (overlay && held.behind) {
		draw_overlay();
	}
	// A missing body frame skips only the body; the held item and weapon are still drawn.
	if (!frame_missing(*this, get_framenum())) {
		draw(*this, lookup_frame().frame, px, py);
	}
	if (overlay && !held.behind) {
		draw_overlay();
	}
	update_weapon_area();
	const int colour = outline_colour();
	const Shape_frame* own = lookup_frame().frame;
	if (colour >= 0 && own != nullptr && own->is_rle()) {
		own->draw_rle_outline(buffer, px, py, library != nullptr ? library->get_special_pixel(colour) : 255);
	}
}

// One outline at most, the first match winning: an actor both charmed and poisoned shows 4, not 1.
// The value -1 means no outline.
int Actor::outline_colour() const {
	if (was_hit()) {
		return hit_colour;
	}
	if (get_flag(charmed)) {
		return charmed_colour;
	}
	if (get_flag(paralyzed)) {
		return paralysed_colour;
	}
	if (get_flag(protection)) {
		return protected_colour;
	}
	if (get_flag(cursed)) {
		return cursed_colour;
	}
	return get_flag(poisoned) ? poisoned_colour : -1;
}

void Actor::paint() {
	const int held_flag = game_type == BLACK_GATE ? bg_dont_move : si_dont_move;
	if (get_flag(held_flag) && !cheat.map_edit_mode) {
		return;
	}
	paint_figure();
}

void Npc_actor::paint() {
	Actor::paint();
	// Runs even when the base method drew nothing because the actor is held.
	mark_nearby();
}

// Marks the body, the held item and the weapon for repainting. It returns false, marking nothing,
// when the actor is unplaced or its body box is off the window.
bool Actor::add_dirty_area(bool with_weapon) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || get_chunk() == nullptr) {
		return false;
	}
	const Game_window::Rect box = gwin->object_screen_rect(this);
	if (box.w <= 0 || box.h <= 0) {
		return false;
	}
	// Five pixels are added on each side before clipping: a box at 100, 50 of 20 by 30 becomes 95,
	// 45 of 30 by 40.
	const Game_window::Rect r = on_window(*gwin, grown(*gwin, box.x, box.y, box.w, box.h, 5, 5));
	if (r.w <= 0 || r.h <= 0) {
		return false;
	}
	gwin->add_dirty(r);
	// Otherwise the stored weapon box is kept, which is what lets a caller mark the area of the
	// previous pose.
	if (with_weapon || casting_mode == 2) {
		int x = 0;
		int y = 0;
		ShapeID id;
		weapon_frame_box(*this, x, y, id, weapon_rect);
	}
	int px;
	int py;
	gwin->object_screen_pos(this, px, py);
	Held_item_frame held;
	if (compose_held_item_frame(this, held) && held.present && held.frame != nullptr) {
		const Shape_frame& f = *held.frame;
		gwin->add_dirty(grown(*gwin, px + held.x - f.get_xleft(), py + held.y - f.get_yabove(),
		                      f.get_xleft() + f.get_xright() + 1, f.get_yabove() + f.get_ybelow() + 1, 4, 5));
	}
	if (weapon_rect.w > 0) {
		gwin->add_dirty(grown(*gwin, px + weapon_rect.x, py + weapon_rect.y, weapon_rect.w, weapon_rect.h, 4, 4));
	}
	return true;
}
