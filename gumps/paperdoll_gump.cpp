/*
 * Shows an actor as a dressed figure and finds the worn object under the mouse. An object with a
 * fitting record is drawn as part of the figure, any other as its plain picture over a blue
 * marker. The painting runs from back to front, and the search for a hit takes the same layers
 * from front to back, so a changed order, object offset or cover rule has to be changed in both.
 * Dropped objects go first to the object under the mouse, then to the nearest empty spot, then to
 * the actor at large, after which the plain pictures are placed anew.
 */
#include "gumps/paperdoll_gump.h"
#include "gumps/face_stats.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/actor_buttons.h"
#include "gumps/gump_button.h"
#include "shapes/miscinf.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/paperdoll_item.h"
#include "shapes/shapeinf/paperdoll_npc.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"

#include <array>
#include <cstdio>
#include <string>

namespace {
struct Point {
	int x;
	int y;
};
// The tables below are indexed by spot. If this number grows, they still compile, and spots
// without a row of their own get the point (0, 0).
constexpr int num_spots = Actor::num_spots;
// Drop points, from the gump's position.
constexpr std::array<Point, num_spots> drop_points{{
    {76, 20}, {94, 27}, {92, 61}, {38, 55}, {55, 62}, {80, 80}, {84, 105}, {90, 50}, {117, 55},
    {83, 43}, {76, 41}, {69, 59}, {59, 19}, {94, 20}, {76, 26}, {76, 33}, {73, 53}, {0, 0},
}};
// Blue markers under plain pictures, from the object area's origin.
constexpr std::array<Point, num_spots> mark_points{{
    {76, 20}, {64, 27}, {54, 56}, {30, 58}, {55, 62}, {80, 80}, {84, 105}, {90, 50}, {68, 50},
    {45, 37}, {22, 26}, {69, 59}, {59, 19}, {94, 20}, {76, 26}, {76, 33}, {73, 53}, {0, 0},
}};
// Centres of plain pictures, from the gump's position.
constexpr std::array<Point, num_spots> place_points{{
    {76, 20}, {115, 27}, {105, 65}, {38, 55}, {55, 62}, {80, 80}, {84, 105}, {90, 50}, {117, 55},
    {45, 35}, {44, 26}, {69, 59}, {59, 19}, {94, 20}, {76, 26}, {76, 33}, {73, 53}, {0, 0},
}};

constexpr int weight_font = 2;
constexpr int hidden_weight_message = 752;
constexpr size_t weight_line_max = 19;
constexpr int weapon_hand = 3;
constexpr int ammo_spot = 11;
constexpr int two_handed_ready_type = 18;
// A second record spot for what spots 10 and 15 show over the arms.
constexpr int over_arms_rec_spot = 102;

// Null stands for no library, a negative number or no such frame, and the callers test for it.
const Shape_frame* paperdoll_frame(int shape, int frame) {
	Shape_library* library = Shape_library::get_instance();
	if (library == nullptr || shape < 0 || frame < 0) {
		return nullptr;
	}
	return library->lookup_frame(shape_file_paperdolls, shape, frame).frame;
}

// Draws a paperdoll frame with its hot spot at (x, y); true when it exists.
const Shape_frame* draw_paperdoll(int shape, int frame, int x, int y, bool translucent) {
	const Shape_frame* found = paperdoll_frame(shape, frame);
	// on_picture has the same upper limit of 127, so a frame that is not drawn cannot be hit
	// either.
	if (found == nullptr || frame > 127) {
		return nullptr;
	}
	ShapeID(shape, frame, shape_file_paperdolls).draw_at(x, y, translucent ? 257 : 0);
	return found;
}

// The point is given from the frame's hot spot. With 10 pixels to the left and 5 to the right, x
// may run from -10 to 5; contains_point then decides about holes within that box.
bool frame_has_point(const Shape_frame* frame, int x, int y) {
	return frame != nullptr && x >= -frame->get_xleft() && x <= frame->get_xright() && y >= -frame->get_yabove() &&
	       y <= frame->get_ybelow() && frame->contains_point(x, y);
}

// The record depends on the object's frame and on rec_spot, so one object can have several
// pictures, one for each place where it shows.
const Paperdoll_item* item_record(const Game_object& obj, int rec_spot) {
	return obj.get_info().get_item_paperdoll(obj.get_framenum(), rec_spot);
}
} // namespace

Paperdoll_gump::Paperdoll_gump(Actor* actor, int px, int py)
    : Gump(actor, px, py, gump_shape, shape_file_paperdolls) {
	set_object_area(Rect{26, 0, 104, 140}, 22, 133, true);
	heart_button = std::make_unique<Heart_button>(this, 97, 137);
	const bool avatar = actor != nullptr && actor->get_npc_num() == 0;
	// Which buttons exist depends on the game and the actor. Pointers left empty here are skipped
	// by on_button and paint.
	if (game_type == BLACK_GATE) {
		// The avatar's halo button sits higher because the disk button takes (123, 137).
		halo_button = std::make_unique<Halo_button>(this, 123, avatar ? 120 : 137, actor);
		combat_mode_button = std::make_unique<Combat_mode_button>(this, 75, 140, actor);
	} else {
		cstats_button = std::make_unique<Cstats_button>(this, 72, 137);
	}
	if (avatar) {
		disk_button = std::make_unique<Disk_button>(this, 123, 137);
		combat_button = std::make_unique<Combat_button>(this, 51, 142);
	}
	// Comes after set_object_area, since the places are reckoned from that area's origin.
	place_readied();
}

Paperdoll_gump::~Paperdoll_gump() = default;

Actor* Paperdoll_gump::actor() const {
	Game_object* shown = get_container();
	return shown != nullptr ? shown->to_actor() : nullptr;
}

// The position does not matter, as the whole gump belongs to one actor.
Actor* Paperdoll_gump::find_actor(int, int) {
	return actor();
}

// Gives a spot's point from the gump's position. A spot out of range gets the point of spot 0.
void Paperdoll_gump::drop_point(int spot, int& x, int& y) {
	const Point& p = drop_points[static_cast<size_t>(spot >= 0 && spot < num_spots ? spot : 0)];
	x = p.x;
	y = p.y;
}

Gump_button* Paperdoll_gump::on_button(int sx, int sy) {
	if (Gump_button* found = Gump::on_button(sx, sy)) {
		return found;
	}
	for (const auto* button :
	     {&heart_button, &disk_button, &combat_button, &cstats_button, &halo_button, &combat_mode_button}) {
		if (*button) {
			if (Gump_widget* hit = (*button)->on_button(sx, sy, 0)) {
				return hit->as_button();
			}
		}
	}
	return nullptr;
}

// Without a library or a portrait record the static empty record is returned, so the painting code
// can read its fields without a test.
const Paperdoll_npc* Paperdoll_gump::figure() const {
	const Actor* shown = actor();
	const Shape_library* library = Shape_library::get_instance();
	static const Paperdoll_npc none;
	if (library == nullptr) {
		return &none;
	}
	if (shown == nullptr) {
		return library->get_info(-1).npcpaperdoll_or_default(false);
	}
	const Paperdoll_npc* rec = portrait_record(shown);
	return rec != nullptr ? rec : &none;
}

// Either sign is enough, the actor's own flag or the one in the figure's record. It decides the
// offsets, the collar and the frames of items with separate pictures.
bool Paperdoll_gump::is_female_figure() const {
	const Actor* shown = actor();
	return (shown != nullptr && shown->get_type_flag(Actor::tf_sex)) || figure()->is_female;
}

// Both paint and find_object take their offsets from here, which keeps the drawn pieces and their
// hit areas together.
Paperdoll_gump::Figure_offsets Paperdoll_gump::offsets() const {
	if (is_female_figure()) {
		return {58, 52, 56, 25, 28};
	}
	return {57, 55, 57, 22, 22};
}

// The result lies between 0 and 2 and indexes arms_frame directly. Spot 9 is also drawn with this
// value plus one, so type 2 leads to index 3, the last that picture_frame accepts.
int Paperdoll_gump::arms_index() const {
	const Actor* shown = actor();
	const Game_object* weapon = shown != nullptr ? shown->object_in_spot(weapon_hand) : nullptr;
	if (weapon == nullptr || weapon->get_info().get_ready_type() != two_handed_ready_type) {
		return 0;
	}
	const Paperdoll_item* rec = item_record(*weapon, weapon_hand);
	// Data with another kind of arms has no frame for it: the plain arms.
	return rec != nullptr && rec->type >= 0 && rec->type <= 2 ? rec->type : 0;
}

// Stores the hot spot at which the plain picture is centred on its place point, from the object
// area's origin. A frame 20 wide with 9 pixels left of the hot spot, a point at x 76 and an area
// at x 26 give 9 + 76 - 10 - 26 = 49. Its left edge is then at 66 in the gump and its middle at
// 76.
void Paperdoll_gump::place_in_spot(Game_object* obj, int spot) const {
	const Shape_frame* frame = obj != nullptr ? obj->lookup_frame().frame : nullptr;
	if (frame == nullptr || spot < 0 || spot >= num_spots) {
		return;
	}
	const Rect& area = get_object_area();
	const Point& p = place_points[static_cast<size_t>(spot)];
	const int gx = frame->get_xleft() + p.x - frame->get_width() / 2 - area.x;
	const int gy = frame->get_yabove() + p.y - frame->get_height() / 2 - area.y;
	obj->set_gump_place(gx, gy);
}

void Paperdoll_gump::place_readied() {
	const Actor* shown = actor();
	if (shown == nullptr) {
		return;
	}
	for (int spot = 0; spot < num_spots; ++spot) {
		if (Game_object* obj = shown->object_in_spot(spot)) {
			place_in_spot(obj, spot);
		}
	}
}

// Asks merely whether a record exists, not whether it is drawn.
bool Paperdoll_gump::has_record(int spot, int rec_spot) const {
	const Actor* shown = actor();
	const Game_object* obj = shown != nullptr ? shown->object_in_spot(spot) : nullptr;
	return obj != nullptr && item_record(*obj, rec_spot) != nullptr;
}

// Picks the frame for one pass over a spot and returns false when that pass shows nothing. Both
// paint_spot and spot_hit ask here, so they agree on it. An index outside 0 to 3 falls back to the
// first frame.
bool Paperdoll_gump::picture_frame(int spot, int index, const Paperdoll_item& rec, const Game_object& obj,
                                   int& frame) const {
	frame = index >= 0 && index < 4 ? rec.paperdoll_frames[static_cast<size_t>(index)] : rec.paperdoll_frames[0];
	if (spot == ammo_spot) {
		// actor() needs no test here, because the callers have already taken obj from that actor's
		// spot.
		const Game_object* weapon = actor()->object_in_spot(weapon_hand);
		const Weapon_info* winfo = weapon != nullptr ? weapon->get_info().get_weapon_info() : nullptr;
		if (winfo != nullptr) {
			// With a weapon in hand, the first pass shows the second frame. The later pass with
			// index 2 shows the third, but just when the ammunition's family is the one the weapon
			// takes; without ammo info the object's own shape number is compared. With no weapon,
			// the first pass keeps the first frame and the later one shows nothing.
			if (index == 0) {
				frame = rec.paperdoll_frames[1];
			} else if (index == 2) {
				const Ammo_info* ainfo = obj.get_info().get_ammo_info();
				const int family = ainfo != nullptr ? ainfo->family_shape : obj.get_shapenum();
				if (family != winfo->ammo) {
					return false;
				}
				frame = rec.paperdoll_frames[2];
			}
		} else if (index == 2) {
			return false;
		}
	}
	// gender_frames: the male picture is the next frame.
	if (rec.extra_flag && !is_female_figure()) {
		++frame;
	}
	return true;
}

// Outlines an object selected in the cheat tools. Frames that are not run-length encoded get no
// outline.
void Paperdoll_gump::paint_outline(const Game_object& obj, const Shape_frame* frame, int x, int y) const {
	if (frame == nullptr || !frame->is_rle() || !cheat.is_selected(&obj)) {
		return;
	}
	Image_buffer8* buffer = current_paint_buffer();
	const Shape_library* library = Shape_library::get_instance();
	if (buffer != nullptr && library != nullptr) {
		frame->draw_rle_outline(buffer, x, y, library->get_special_pixel(6));
	}
}

// Draws the object in a spot for one layer of the figure. A rec_spot of -1 means the spot's own
// record and allows the plain picture as a substitute; any other value shows a record or nothing.
void Paperdoll_gump::paint_spot(int spot, int dx, int dy, int index, int rec_spot) const {
	const Actor* shown = actor();
	Game_object* obj = shown != nullptr ? shown->object_in_spot(spot) : nullptr;
	if (obj == nullptr) {
		return;
	}
	const int base_x = get_x() + get_object_area().x;
	const int base_y = get_y() + get_object_area().y;
	const Paperdoll_item* rec = item_record(*obj, rec_spot == -1 ? spot : rec_spot);
	if (rec != nullptr && rec->is_drawn()) {
		int frame = 0;
		if (!picture_frame(spot, index, *rec, *obj, frame)) {
			return;
		}
		const Shape_frame* drawn =
		    draw_paperdoll(rec->paperdoll_shape, frame, base_x + dx, base_y + dy, rec->translucent);
		paint_outline(*obj, drawn, base_x + dx, base_y + dy);
		return;
	}
	// Extra layers have no plain picture, or the object would appear more than once. This is why
	// the second pass of spot 9 names record 9 explicitly, although that is its own.
	if (rec_spot != -1 || (spot == ammo_spot && index == 2)) {
		return;
	}
	// Reckoned anew at each painting, because spot_hit may have moved the stored place to the
	// mouse for a drag.
	place_in_spot(obj, spot);
	const Point& mark = mark_points[static_cast<size_t>(spot)];
	ShapeID(Misc_shape_tables::get_blue_shape(spot), 0, shape_file_gumps).draw_at(base_x + mark.x, base_y + mark.y);
	obj->ShapeID::draw_at(base_x + obj->get_gx(), base_y + obj->get_gy());
	paint_outline(*obj, obj->lookup_frame().frame, base_x + obj->get_gx(), base_y + obj->get_gy());
}

// The counterpart of paint_spot: with the same arguments it tests the picture that would be drawn
// there. px and py are measured from the object area's origin.
Game_object* Paperdoll_gump::spot_hit(int spot, int dx, int dy, int px, int py, int index, int rec_spot) const {
	const Actor* shown = actor();
	Game_object* obj = shown != nullptr ? shown->object_in_spot(spot) : nullptr;
	if (obj == nullptr) {
		return nullptr;
	}
	const Paperdoll_item* rec = item_record(*obj, rec_spot == -1 ? spot : rec_spot);
	if (rec != nullptr && rec->is_drawn()) {
		int frame = 0;
		if (!picture_frame(spot, index, *rec, *obj, frame) || !on_picture(rec->paperdoll_shape, frame, dx, dy, px, py)) {
			return nullptr;
		}
		// A drag starts with the object centred on the mouse.
		if (const Shape_frame* own = obj->lookup_frame().frame) {
			obj->set_gump_place(px + own->get_xleft() - own->get_width() / 2,
			                    py + own->get_yabove() - own->get_height() / 2);
		}
		return obj;
	}
	if (rec_spot != -1 || (spot == ammo_spot && index == 2)) {
		return nullptr;
	}
	// A place of (0, 0) is taken as not set yet, and the object gets its proper place before the
	// test.
	if (obj->get_gx() == 0 && obj->get_gy() == 0) {
		place_in_spot(obj, spot);
	}
	return frame_has_point(obj->lookup_frame().frame, px - obj->get_gx(), py - obj->get_gy()) ? obj : nullptr;
}

bool Paperdoll_gump::on_picture(int shape, int frame, int dx, int dy, int px, int py) {
	return frame <= 127 && frame_has_point(paperdoll_frame(shape, frame), px - dx, py - dy);
}

// The helm pose is used when the object in spot 0 has a record of nonzero type. No helm, no record
// or type 0 leaves the plain head.
int Paperdoll_gump::head_frame() const {
	const Paperdoll_npc* rec = figure();
	const Actor* shown = actor();
	const Game_object* helm = shown != nullptr ? shown->object_in_spot(0) : nullptr;
	const Paperdoll_item* worn = helm != nullptr ? item_record(*helm, 0) : nullptr;
	return worn != nullptr && worn->type != 0 ? rec->head_frame_helm : rec->head_frame;
}

void Paperdoll_gump::paint() {
	if (lookup_frame().frame != nullptr) {
		draw_at(get_x(), get_y());
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
	paint_elems();
	Actor* shown = actor();
	if (shown == nullptr) {
		return;
	}
	const Paperdoll_npc* rec = figure();
	const Figure_offsets off = offsets();
	const bool female = is_female_figure();
	const bool covers_12_13 = shown->is_pair21_worn();
	const bool covers_15 = shown->is_pair20_worn();
	const bool covers_7 = shown->is_pair19_worn();
	const int arms = arms_index();
	const int base_x = get_x() + get_object_area().x;
	const int base_y = get_y() + get_object_area().y;

	// One object in spot 2 takes the place of spots 12 and 13 here and is drawn from its records
	// for those two. Its usual picture at the neck is then left out further down.
	if (covers_12_13) {
		paint_spot(2, off.front_x, off.front_y, 0, 13);
		paint_spot(2, off.front_x - 22, 22, 0, 12);
	} else {
		paint_spot(13, off.front_x, off.front_y);
		paint_spot(12, off.front_x - 22, 22);
	}
	paint_spot(1, 68, off.side_y);
	// Likewise the object in spot 10 stands in for spot 15, using its record 15.
	if (covers_15) {
		paint_spot(10, 46, 33, 0, 15);
	} else {
		paint_spot(15, 46, 33);
	}
	draw_paperdoll(rec->body_shape, rec->body_frame, base_x + 46, base_y + 33, rec->translucent);
	paint_spot(5, 57, 66);
	paint_spot(6, 46, 99);
	paint_spot(11, 28, 59);
	paint_spot(9, 46, 33);
	draw_paperdoll(collar_shape, female ? 0 : 1, base_x + 57, base_y + 55, rec->translucent);
	draw_paperdoll(rec->head_shape, head_frame(), base_x + 46, base_y + 22, false);
	// The usual picture of spot 10 is left out just when it covers spot 15 and has a record to
	// show there or over the arms. Without such a record it would otherwise vanish altogether.
	if (!covers_15 || (!has_record(10, 15) && !has_record(10, over_arms_rec_spot))) {
		paint_spot(10, 46, off.front_y + 22);
	}
	if (!covers_12_13) {
		paint_spot(2, off.neck_x, off.neck_y);
	}
	draw_paperdoll(rec->arms_shape, rec->arms_frame[static_cast<size_t>(arms)], base_x + 46, base_y + 33, false);
	// Second layer of spot 9, over the arms; the index 1 to 3 matches the arms frame drawn just
	// before. Its first layer, with index 0, went on before the head.
	paint_spot(9, 46, 33, arms + 1, 9);
	paint_spot(14, 46, 22);
	paint_spot(0, 46, 22);
	paint_spot(covers_15 ? 10 : 15, 46, 33, 0, over_arms_rec_spot);
	paint_spot(7, 34, 65, arms);
	paint_spot(4, 68, 44, arms, covers_7 && has_record(4, 16) ? 16 : -1);
	paint_spot(16, 68, 44, arms);
	paint_spot(3, 34, 65);
	// The second pass for ammunition follows spot 3, so that it lies over the weapon.
	paint_spot(11, 28, 59, 2);
	paint_spot(8, 68, 44);
	if (cheat.map_edit_mode) {
		paint_spot(17, 20, 20);
		// What is carried but not readied shows where its place says.
		if (Game_object* first = shown->get_first_content()) {
			Game_object* obj = first;
			do {
				if (shown->find_readied(obj) == -1) {
					obj->ShapeID::draw_at(base_x + obj->get_gx(), base_y + obj->get_gy());
				}
				// The contents are linked in a ring, so the walk ends on coming back to the first
				// object.
				obj = obj->get_next();
			} while (obj != nullptr && obj != first);
		}
	}
	for (const auto* button :
	     {&heart_button, &disk_button, &combat_button, &cstats_button, &halo_button, &combat_mode_button}) {
		if (*button) {
			(*button)->paint();
		}
	}
	Shape_library* shapes = Shape_library::get_instance();
	if (shapes == nullptr) {
		return;
	}
	const std::string text = weight_text();
	const int width = shapes->font_text_width(weight_font, text.c_str());
	// Centred on 84 pixels from the gump's left edge: a text 30 wide starts at 69.
	shapes->draw_font_text(weight_font, text.c_str(), get_x() + 84 - width / 2, get_y() + 114);
}

std::string Paperdoll_gump::weight_text() const {
	const Actor* shown = actor();
	if (shown == nullptr) {
		return {};
	}
	std::string text;
	const Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->stats_hidden()) {
		text = Message_table::message_text(hidden_weight_message);
	} else {
		char numbers[32];
		// The weight is divided by ten without a remainder, the limit is used as it is: a weight
		// of 347 with a limit of 60 reads "34/60".
		std::snprintf(numbers, sizeof numbers, "%d/%d", shown->get_weight() / 10, shown->weight_limit());
		text = numbers;
	}
	if (text.size() > weight_line_max) {
		text.resize(weight_line_max);
	}
	return text;
}

// Tests the layers in the reverse order of paint and returns the first object hit, which is the
// topmost. Parts of the figure itself stop the search, so that nothing behind them can be picked
// up.
Game_object* Paperdoll_gump::find_object(int sx, int sy) {
	Actor* shown = actor();
	if (shown == nullptr) {
		return nullptr;
	}
	const int px = sx - get_x() - get_object_area().x;
	const int py = sy - get_y() - get_object_area().y;
	const Paperdoll_npc* rec = figure();
	const Figure_offsets off = offsets();
	const bool female = is_female_figure();
	const bool covers_12_13 = shown->is_pair21_worn();
	const bool covers_15 = shown->is_pair20_worn();
	const bool covers_7 = shown->is_pair19_worn();
	const int arms = arms_index();
	Game_object* hit = nullptr;
	// Leaves its result in hit as well. In the chains below, || stops at the first success, so hit
	// still holds that object when it is returned.
	const auto tries = [&](int spot, int dx, int dy, int index = 0, int rec_spot = -1) {
		hit = spot_hit(spot, dx, dy, px, py, index, rec_spot);
		return hit != nullptr;
	};

	if (cheat.map_edit_mode && tries(17, 20, 20)) {
		return hit;
	}
	if (tries(8, 68, 44) || tries(11, 28, 59, 2) || tries(3, 34, 65) || tries(16, 68, 44, arms)) {
		return hit;
	}
	if (!covers_7) {
		if (tries(4, 68, 44, arms)) {
			return hit;
		}
	} else {
		// Without a record 16 the object is painted with its usual one, so that is the picture to
		// test. Otherwise the next test uses record 16, as paint does.
		if ((shown->object_in_spot(4) == nullptr || !has_record(4, 16)) && tries(4, 68, 44, arms)) {
			return hit;
		}
		if (tries(4, 68, 44, arms, 16)) {
			return hit;
		}
	}
	if (tries(7, 34, 65, arms) || tries(covers_15 ? 10 : 15, 46, 33, 0, over_arms_rec_spot)) {
		return hit;
	}
	if (tries(0, 46, 22) || tries(14, 46, 22)) {
		return hit;
	}
	if (tries(9, 46, 33, arms + 1, 9)) {
		return hit;
	}
	// The bare arms hide what is painted before them. The head, the collar and the body further
	// down end the search in the same way.
	if (on_picture(rec->arms_shape, rec->arms_frame[static_cast<size_t>(arms)], 46, 33, px, py)) {
		return nullptr;
	}
	if (!covers_12_13 && tries(2, off.neck_x, off.neck_y)) {
		return hit;
	}
	// The same condition as in paint; a picture that is not drawn must not be hit.
	if ((!covers_15 || (!has_record(10, 15) && !has_record(10, over_arms_rec_spot))) &&
	    tries(10, 46, off.front_y + 22)) {
		return hit;
	}
	if (on_picture(rec->head_shape, head_frame(), 46, 22, px, py) ||
	    (female ? on_picture(collar_shape, 0, 58, 52, px, py) : on_picture(collar_shape, 1, 57, 55, px, py))) {
		return nullptr;
	}
	if (tries(9, 46, 33) || tries(11, 28, 59) || tries(6, 46, 99) || tries(5, 57, 66)) {
		return hit;
	}
	if (on_picture(rec->body_shape, rec->body_frame, 46, 33, px, py)) {
		return nullptr;
	}
	if (covers_15 ? tries(10, 46, 33, 0, 15) : tries(15, 46, 33)) {
		return hit;
	}
	if (tries(1, 68, off.side_y)) {
		return hit;
	}
	if (covers_12_13 ? tries(2, off.front_x - 22, 22, 0, 12) : tries(12, off.front_x - 22, 22)) {
		return hit;
	}
	if (covers_12_13 ? tries(2, off.front_x, off.front_y, 0, 13) : tries(13, off.front_x, off.front_y)) {
		return hit;
	}
	return nullptr;
}

// Compares squared distances to the drop points, measured from the gump's position. At equal
// distance the lower spot wins, and -1 means that no spot qualified.
int Paperdoll_gump::find_closest(int mx, int my, bool only_empty) const {
	const Actor* shown = actor();
	const int qx = mx - get_x();
	const int qy = my - get_y();
	int best = 1000000;
	int found = -1;
	for (int i = 0; i < num_spots; ++i) {
		const Point& p = drop_points[static_cast<size_t>(i)];
		const int d = (qx - p.x) * (qx - p.x) + (qy - p.y) * (qy - p.y);
		int candidate = i;
		if (shown != nullptr) {
			// A covered spot stands for the one that covers it. If the mouse is nearest to point
			// 13 while spots 12 and 13 are covered, the answer is 2.
			if ((i == 12 || i == 13) && shown->is_pair21_worn()) {
				candidate = 2;
			} else if (i == 15 && shown->is_pair20_worn()) {
				candidate = 10;
			} else if (i == 8 && shown->is_two_handed()) {
				candidate = 3;
			} else if ((i == 7 || i == 16) && shown->is_pair19_worn()) {
				candidate = 4;
			}
		}
		// Emptiness is asked of the covering spot, so the points of covered spots drop out once
		// that one is filled.
		if (d < best && (!only_empty || shown == nullptr || shown->object_in_spot(candidate) == nullptr)) {
			best = d;
			found = candidate;
		}
	}
	return found;
}

bool Paperdoll_gump::add(Game_object* obj, int mx, int my, int, int, bool dont_check, bool combine) {
	Actor* shown = actor();
	if (obj == nullptr || shown == nullptr) {
		return false;
	}
	bool done = false;
	// An object may lie under the mouse while it is itself being dropped, and must not be put into
	// itself. A refusal by the object below is no failure yet; the nearest empty spot is tried
	// next.
	if (Game_object* onto = find_object(mx, my); onto != nullptr && onto != obj && onto->add(obj, true, combine)) {
		done = true;
	}
	if (!done) {
		if (const int spot = find_closest(mx, my, true); spot >= 0 && shown->add_readied(obj, spot)) {
			done = true;
		}
	}
	// The last resort gives the object to the actor without a chosen spot. This is the one attempt
	// that passes on the caller's dont_check.
	if (!done && !shown->add(obj, dont_check, combine)) {
		return false;
	}
	// The new object may still carry a place from elsewhere, so all readied objects are centred on
	// their points again.
	place_readied();
	return true;
}
