/*
 * Builds and draws the bar of party portraits, each with its health and mana bars, status icons,
 * outline and marks. Face_stats reads the roster, lets lay_out turn the window size and mode into
 * positions, and makes one Portrait_button per placed slot; that button owns its Stat_bars and
 * passes painting, updates and clicks on to them. Painting shows the actor values cached by
 * update_widget, which compares them with the actor and marks the area dirty on a change, so
 * update_gump has to run before a change appears. The bar is a single instance reached through
 * self, owned by the gump handler while open and by hidden_bar while hidden. The mode and the
 * selection are static, so they outlive it.
 */
#include "gumps/face_stats.h"

#include "actors/actor.h"
#include "conf/config_store.h"
#include "friend/companion_classes.h"
#include "friend/friend_play.h"
#include "friend/player_records.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/hud_bar.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/paperdoll_npc.h"
#include "shapes/shapeinf/shape_info.h"
#include "schedules/combat_schedule.h"
#include "tools/cheat.h"

#include <algorithm>
#include <cstdint>

namespace {
// Both colours are palette indices that go straight into the 8-bit paint buffer.
constexpr int health_colour = 22;
constexpr int mana_colour = 79;
constexpr int bar_height = 3;
constexpr int portrait_step = 40;
constexpr int column_step = 35;
constexpr int mode_count = 5;
// A food level of 9 counts as hungry, 10 does not.
constexpr int hungry_below = 10;
constexpr int feeding_disabled = 2;
// Twice the 70 that lay_out takes off half the game height in mode 3.
constexpr int min_column_height = 140;
// Object flags the portrait shows.
constexpr int asleep_flag = 1;
constexpr int charmed_flag = 2;
constexpr int paralysed_flag = 7;
constexpr int freezing_flag = 37;

Game_window* window() {
	return Game_window::get_instance();
}

Gump_handler* face_stats_handler() {
	Game_window* gwin = window();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

// Empty areas are dropped here, so callers may pass the rect of something that has no size yet.
void dirty(const Gump_widget::Rect& r) {
	if (Game_window* gwin = window(); gwin != nullptr && r.w > 0 && r.h > 0) {
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// The smallest rect around both. An empty one adds nothing, so a union may start from Rect{}
// without pulling in the point (0, 0). {0, 0, 10, 10} with {5, 5, 10, 10} gives {0, 0, 15, 15}.
// The result has the type of the first argument.
template <typename A, typename B>
A face_stats_unite(const A& a, const B& b) {
	if (b.w <= 0 || b.h <= 0) {
		return a;
	}
	if (a.w <= 0 || a.h <= 0) {
		return A{b.x, b.y, b.w, b.h};
	}
	const int x0 = std::min(a.x, b.x);
	const int y0 = std::min(a.y, b.y);
	const int x1 = std::max(a.x + a.w, b.x + b.w);
	const int y1 = std::max(a.y + a.h, b.y + b.h);
	return A{x0, y0, x1 - x0, y1 - y0};
}

// Stays all zero without a window; without an image buffer just the game size is filled in.
Face_stats::Geometry buffer_geometry() {
	Face_stats::Geometry g;
	Game_window* gwin = window();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return g;
	}
	if (const Image_buffer8* ib = win->get_ibuf()) {
		g.w = ib->get_width();
		g.h = ib->get_height();
		g.ox = ib->get_offset_x();
		g.oy = ib->get_offset_y();
	}
	g.gw = win->get_game_width();
	g.gh = win->get_game_height();
	return g;
}

// The hidden bar, out of the open gumps until it is shown again.
std::unique_ptr<Gump>& hidden_bar() {
	// Owns the bar while it is hidden; Face_stats::self keeps pointing at it meanwhile.
	static std::unique_ptr<Gump> held;
	return held;
}

const Shape_frame* engine_frame(int shape, int frame) {
	Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->lookup_frame(shape_file_engine, shape, frame).frame : nullptr;
}
} // namespace

const Paperdoll_npc* portrait_record(const Actor* actor) {
	const Shape_library* library = Shape_library::get_instance();
	if (library == nullptr || actor == nullptr) {
		return nullptr;
	}
	// A negative saved shape means there is none; the list below then tries the current shape
	// twice, which changes nothing.
	const int saved = actor->get_saved_shape();
	for (const int shape : {actor->get_shapenum(), saved >= 0 ? saved : actor->get_shapenum(), actor->base_shape()}) {
		if (shape >= 0 && library->has_info(shape)) {
			if (const Paperdoll_npc* rec = library->get_info(shape).get_npc_paperdoll()) {
				return rec;
			}
		}
	}
	// No shape of the actor has a record: the default Avatar's.
	const bool female = actor->get_type_flag(Actor::tf_sex);
	const int avatar =
	    female ? Misc_shape_tables::default_alt_avatar_shape() : Misc_shape_tables::default_avatar_shape();
	return library->get_info(library->has_info(avatar) ? avatar : -1).get_npc_paperdoll();
}

// ---- Face_button ----

Face_button::Face_button(Gump_Base* parent, int px, int py, Actor* actor)
    : Gump_button(parent, -1, px, py, shape_file_paperdolls), actor(actor) {
	// The base class was given shape -1, and the record supplies the real head. Without a record
	// the frame becomes -1 too, and paint draws nothing unless the lookup finds a frame.
	if (const Paperdoll_npc* rec = portrait_record(actor)) {
		set_shape(rec->head_shape, rec->head_frame);
		translucent = rec->translucent;
	} else {
		set_frame(-1);
	}
}

void Face_button::double_clicked(int, int) {
	if (actor != nullptr) {
		actor->show_inventory();
	}
}

void Face_button::paint() {
	int fx = 0;
	int fy = 0;
	face_point(fx, fy);
	if (lookup_frame().frame != nullptr) {
		draw_at(fx, fy, translucent ? 257 : 0);
	}
}

// Follows a change of the actor's shape. The area is marked dirty before and after the switch
// because the two heads can differ in size. If no record is found the old head stays.
void Face_button::update_widget() {
	const Paperdoll_npc* rec = portrait_record(actor);
	if (rec == nullptr || (rec->head_shape == get_shapenum() && rec->head_frame == get_framenum())) {
		return;
	}
	dirty(get_rect());
	set_shape(rec->head_shape, rec->head_frame);
	translucent = rec->translucent;
	dirty(get_rect());
}

// ---- Stat_bar ----

Stat_bar::Stat_bar(Gump_Base* parent, int px, int py, Actor* actor, int value_property, int max_property,
                   uint8_t colour)
    : Gump_button(parent, background_shape, px, py, shape_file_engine), actor(actor), value_property(value_property),
      max_property(max_property), colour(colour) {
	// The shown values start at -256, so the first ordinary reading differs from them and marks
	// the bar dirty.
	update_widget();
}

// Scales the value to 32 pixels: 15 of 20 gives 15 * 32 / 20 = 24. The product is 64 bits wide so
// that a large value cannot overflow. Values above the maximum stop at 32, and results below 1
// give 0, so 1 of 40 shows nothing. With a maximum of 0 there is no division, and any positive
// value fills the bar.
int Stat_bar::fill_width(int value, int maximum) {
	const int64_t w = maximum != 0 ? static_cast<int64_t>(value) * full_width / maximum
	                               : static_cast<int64_t>(value) * full_width;
	return w < 1 ? 0 : static_cast<int>(std::min<int64_t>(w, full_width));
}

// The fill counts at its full 32 by 3 pixels however little is filled, so a shrinking bar also
// repaints the pixels it gives up.
Gump_widget::Rect Stat_bar::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	return face_stats_unite(Gump_widget::get_rect(), Rect{sx, sy, full_width, bar_height});
}

void Stat_bar::double_clicked(int, int) {
	if (Gump_handler* gumps = face_stats_handler()) {
		gumps->add_object_gump(actor, game_shape("gumps/statsdisplay"), false);
	}
}

void Stat_bar::paint() {
	Gump_button::paint();
	const int w = fill_width(shown_value, shown_max);
	Image_buffer8* buffer = current_paint_buffer();
	if (w < 1 || buffer == nullptr) {
		return;
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	buffer->fill8_rect(colour, w, bar_height, sx, sy);
}

// The new values are stored after the comparison; paint uses the stored pair and does not ask the
// actor again.
void Stat_bar::update_widget() {
	if (actor == nullptr) {
		return;
	}
	const int value = actor->effective_property(value_property);
	const int maximum = actor->effective_property(max_property);
	if (value != shown_value || maximum != shown_max) {
		dirty(get_rect());
	}
	shown_value = value;
	shown_max = maximum;
}

// ---- Portrait_button ----

Portrait_button::Portrait_button(Gump* bar, int px, int py, Actor* actor)
    : Face_button(bar, px + 14, py - 20, actor) {
	// The stat bars get the portrait bar as parent, not this button, so their offsets start from
	// px and py as the head's do. For a portrait at (40, 0) the head goes to (54, -20), health to
	// (44, -10) and mana to (44, -5). Health is measured against strength.
	health_bar = std::make_unique<Stat_bar>(bar, px + 4, py - 10, actor, Actor::health, Actor::strength,
	                                        static_cast<uint8_t>(health_colour));
	// Decided once, at construction: a member whose magic rises above 0 later gets a mana bar when
	// the portraits are rebuilt.
	if (actor != nullptr && actor->effective_property(Actor::magic) > 0) {
		mana_bar = std::make_unique<Stat_bar>(bar, px + 4, py - 5, actor, Actor::mana, Actor::magic,
		                                      static_cast<uint8_t>(mana_colour));
	}
	// Read here so that a paint before the first update_widget already shows the right state.
	cached = read_state();
	add_dirty();
}

Portrait_button::~Portrait_button() = default;

// Each flag is reduced to 0 or 1, so that comparing two states finds real changes. Without an
// actor the defaults stand: no flags, no class marks and player colour -1.
Portrait_button::State Portrait_button::read_state() const {
	State s;
	const Actor* a = get_actor();
	if (a == nullptr) {
		return s;
	}
	s.hit = a->was_hit() ? 1 : 0;
	s.poisoned = a->get_flag(Actor::poisoned) ? 1 : 0;
	s.protectd = a->get_flag(Actor::protection) ? 1 : 0;
	s.paralysed = a->get_flag(paralysed_flag) ? 1 : 0;
	s.charmed = a->get_flag(charmed_flag) ? 1 : 0;
	s.cursed = a->get_flag(Actor::cursed) ? 1 : 0;
	s.freezing = a->get_flag(freezing_flag) ? 1 : 0;
	s.hungry = a->property_value(Actor::food_level) < hungry_below ? 1 : 0;
	s.asleep = a->get_flag(asleep_flag) ? 1 : 0;
	s.class_state = class_state_of_actor(a);
	s.player_colour = player_colour_of(a);
	return s;
}

void Portrait_button::add_dirty() const {
	dirty(get_rect());
}

// The stat bars are asked before the portrait, so a hit on one returns that bar and the face gets
// what is left.
Gump_widget* Portrait_button::on_button(int sx, int sy, int button) {
	if (Gump_widget* hit = health_bar ? health_bar->on_button(sx, sy, button) : nullptr) {
		return hit;
	}
	if (Gump_widget* hit = mana_bar ? mana_bar->on_button(sx, sy, button) : nullptr) {
		return hit;
	}
	return !is_self_managed() && on_widget(sx, sy) ? this : nullptr;
}

// The union of face and bars, widened by 3 pixels on each side: {10, 10, 32, 20} becomes {7, 7,
// 38, 26}.
Gump_widget::Rect Portrait_button::get_rect() const {
	Rect r = Gump_widget::get_rect();
	if (health_bar) {
		r = face_stats_unite(r, health_bar->get_rect());
	}
	if (mana_bar) {
		r = face_stats_unite(r, mana_bar->get_rect());
	}
	return Rect{r.x - 3, r.y - 3, r.w + 6, r.h + 6};
}

// One outline at most, and the order decides: a member both protected and poisoned gets 2, and the
// poison shows just as an icon. Sleep, freezing and hunger have no outline. The number is an index
// for get_special_pixel, not a colour.
int Portrait_button::outline_colour() const {
	return cached.hit         ? 5
	       : cached.charmed   ? 4
	       : cached.paralysed ? 6
	       : cached.protectd  ? 2
	       : cached.cursed    ? 3
	       : cached.poisoned  ? 1
	                          : -1;
}

// An icon's frame is its position in the shown table, and the set ones are packed to the front:
// poisoned and cursed give frames 1 and 5 and a count of 2. Entries past the count are left
// untouched. The feeding setting is read at each call rather than from the cached state.
int Portrait_button::status_icons(std::array<int, 8>& frames) const {
	const bool no_hunger = cheat.enabled && cheat.feeding_mode == feeding_disabled;
	const bool shown[8] = {cached.asleep != 0,    cached.poisoned != 0,  cached.charmed != 0,
	                       cached.hungry != 0 && !no_hunger,
	                       cached.protectd != 0,  cached.cursed != 0,    cached.paralysed != 0,
	                       cached.freezing != 0};
	int count = 0;
	for (int frame = 0; frame < 8; ++frame) {
		if (shown[frame]) {
			frames[static_cast<size_t>(count++)] = frame;
		}
	}
	return count;
}

void Portrait_button::paint() {
	Face_button::paint();
	int fx = 0;
	int fy = 0;
	face_point(fx, fy);
	const Shape_frame* face = lookup_frame().frame;
	Image_buffer8* buffer = current_paint_buffer();
	const Shape_library* library = Shape_library::get_instance();
	// The outline is drawn from the face's RLE data, so a frame stored otherwise gets none.
	if (face != nullptr && face->is_rle() && buffer != nullptr && library != nullptr) {
		if (const int colour = outline_colour(); colour >= 0) {
			face->draw_rle_outline(buffer, fx, fy, library->get_special_pixel(colour));
		}
	}
	if (health_bar) {
		health_bar->paint();
	}
	if (mana_bar) {
		mana_bar->paint();
	}
	std::array<int, 8> frames{};
	const int icons = status_icons(frames);
	// Icons stand 6 pixels apart, the first 8 left of the face's hot spot: fx - 8, fx - 2, fx + 4.
	for (int v = 0; v < icons; ++v) {
		ShapeID(status_icons_shape, frames[static_cast<size_t>(v)], shape_file_engine).draw_at(fx + 6 * v - 8, fy + 11);
	}
	// A 4 by 4 square in the player's colour on a 6 by 6 one of index 0, which leaves a one-pixel
	// border, at the top right of the face.
	if (cached.player_colour >= 0 && face != nullptr && buffer != nullptr) {
		const int bx = fx + face->get_xright() - 1;
		const int by = fy - face->get_yabove();
		buffer->fill8_rect(0, 6, 6, bx, by);
		buffer->fill8_rect(static_cast<uint8_t>(cached.player_colour), 4, 4, bx + 1, by + 1);
	}
	if (cached.class_state == 0) {
		return;
	}
	// The class marks follow the icons. Icon frame 0 serves as the measure: its extents turn the
	// hot spot into a top-left corner and centre something 6 high beside the icons. With icons
	// present the sums come to 2 pixels past the right extent of the last one, taking it to be as
	// wide as frame 0.
	int mx = fx + 6 * icons - 8;
	int my = fy + 11;
	if (const Shape_frame* ref = engine_frame(status_icons_shape, 0)) {
		mx -= ref->get_xleft();
		my += -ref->get_yabove() + (ref->get_yabove() + ref->get_ybelow() - 6) / 2;
		if (icons > 0) {
			mx += ref->get_xleft() + ref->get_xright() - 4;
		}
	}
	// The state is a set of bits, and mx moves on just for a painted mark, so there are no gaps: 5
	// paints marks 1 and 4 side by side, 8 pixels apart.
	for (int k = 0; k < 3; ++k) {
		if ((cached.class_state & (1 << k)) != 0) {
			paint_portrait_marks(1 << k, mx, my);
			mx += 8;
		}
	}
}

// The face and the stat bars mark their own changes dirty, so the comparison here has to cover
// just the flags, class and player colour.
void Portrait_button::update_widget() {
	Face_button::update_widget();
	if (health_bar) {
		health_bar->update_widget();
	}
	if (mana_bar) {
		mana_bar->update_widget();
	}
	const State now = read_state();
	if (now == cached) {
		return;
	}
	add_dirty();
	cached = now;
	add_dirty();
}

// A single click floats the member's name over the actor. Button 1 counts as handled even when
// there is no window or actor to show it with.
bool Portrait_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	Game_window* gwin = window();
	Actor* a = get_actor();
	if (gwin != nullptr && a != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_text(display_name_with_player(a, a->get_name()), a);
	}
	return true;
}

// The stat bars are tried first, otherwise a double click on one would open the inventory instead
// of the statistics.
void Portrait_button::double_clicked(int x, int y) {
	if (health_bar && health_bar->on_button(x, y, 1) != nullptr) {
		health_bar->double_clicked(x, y);
		return;
	}
	if (mana_bar && mana_bar->on_button(x, y, 1) != nullptr) {
		mana_bar->double_clicked(x, y);
		return;
	}
	Actor* a = get_actor();
	Game_window* gwin = window();
	if (a == nullptr) {
		return;
	}
	// In paused combat the double click picks the member as a target: its screen position is
	// passed on as if the actor itself had been clicked. Otherwise just a controllable actor opens
	// its inventory.
	if (combat_paused && gwin != nullptr && gwin->in_combat()) {
		int sx = 0;
		int sy = 0;
		gwin->object_screen_pos(a, sx, sy);
		gwin->order_party_member_attack(sx, sy);
	} else if (a->is_controllable()) {
		a->show_inventory();
	}
}

// ---- Face_stats ----

Face_stats::Face_stats() : Gump(nullptr, 0, 0, 0, shape_file_gumps) {
	npc_numbers.fill(-1);
	// Reads the static mode, which therefore has to be set before a bar is constructed.
	create_buttons();
}

// self is cleared if it points here, so deleting the bar by way of its owner leaves no dangling
// pointer.
Face_stats::~Face_stats() {
	delete_buttons();
	if (self == this) {
		self = nullptr;
	}
	if (Game_window* gwin = window()) {
		gwin->set_all_dirty();
	}
}

bool Face_stats::has_portrait_face(const Actor* actor) {
	return portrait_record(actor) != nullptr;
}

// Works from numbers alone, without touching the window. Modes 0 and 4 run rightwards from the
// left edge, 1 is a centred row, 2 runs leftwards from the right edge and 3 makes a column on each
// side of the game area.
Face_stats::Layout Face_stats::lay_out(int mode, const Geometry& g, int party_count,
                                      const std::array<bool, slot_count>& faces, int counted) {
	Layout out;
	const int d = g.w - g.gw;
	out.bar_y = g.h - g.oy;
	int start_x = 0;
	int dx = portrait_step;
	int dy = 0;
	int first_y = 0;
	switch (mode) {
	case 1:
		// The extra one is the Avatar: with w = 320 and 3 members the row starts at (320 - 160) /
		// 2 = 80.
		start_x = (g.w - portrait_step * (counted + 1)) / 2;
		break;
	case 2:
		start_x = g.w - portrait_step;
		dx = -portrait_step;
		break;
	case 3:
		// d is the width left over beside the game. With half of it on each side, d = 200 puts the
		// 40-wide column 5 pixels from the game area, d = 120 centres it in its 60-pixel margin (x
		// = 10), and d = 80 sets it at the window's edge. The right column mirrors these cases
		// below.
		start_x = d > 161 ? d / 2 - 45 : d <= 81 ? 0 : (d >> 2) - 20;
		dx = 0;
		dy = column_step;
		first_y = column_step;
		out.bar_y = g.gh / 2 - 70;
		break;
	default:
		break;
	}
	// Window positions become game coordinates by taking off the offset, as the buffer's left edge
	// lies at -ox.
	int x = start_x - g.ox;
	int y = first_y;
	if (faces[0]) {
		out.placed[0] = true;
		out.place[0] = {x, y};
	}
	for (int i = 0; i < party_count && i + 1 < slot_count; ++i) {
		// Member 3 is slot 4, the first of the right column. y restarts at 0 because the step
		// below adds 35, level with the first portrait on the left. This comes before the face
		// test, so the column changes even if that member has no face. get_layer_rect relies on
		// the same split.
		if (mode == 3 && i == 3) {
			x = d > 161 ? g.gw + 5 : d <= 81 ? g.gw + d / 2 - 40 : g.gw + d / 2 - d / 4 - 20;
			y = 0;
		}
		const auto slot = static_cast<size_t>(i + 1);
		// A member without a face takes no room and the next one closes up; the Avatar's place
		// stays free even if it has no face.
		if (!faces[slot]) {
			continue;
		}
		x += dx;
		y += dy;
		out.placed[slot] = true;
		out.place[slot] = {x, y};
	}
	return out;
}

void Face_stats::create_buttons() {
	Game_window* gwin = window();
	const Geometry g = buffer_geometry();
	buffer_size = {g.w, g.h};
	game_size = {g.gw, g.gh};
	const Party_roster* roster = gwin != nullptr ? &gwin->get_party_roster() : nullptr;
	party_count = roster != nullptr ? roster->get_count() : 0;
	const Shape_library* library = Shape_library::get_instance();
	const bool every_member = library != nullptr && library->are_paperdolls_available();
	std::array<Actor*, slot_count> actors{};
	std::array<bool, slot_count> faces{};
	actors[0] = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	faces[0] = actors[0] != nullptr && has_portrait_face(actors[0]);
	npc_numbers.fill(-1);
	int counted = 0;
	for (int i = 0; i < party_count; ++i) {
		// A roster entry naming no actor (a damaged save) gets no portrait.
		Actor* a = gwin->npc_by_number(roster->get_member_number(i));
		const bool face = a != nullptr && has_portrait_face(a);
		// With paperdolls available a member counts even without a face, so the centred row may
		// leave room for one that is not drawn.
		if (a != nullptr && (every_member || face)) {
			++counted;
		}
		// Slot 0 is the main actor, so member i goes to slot i + 1, and members past the seventh
		// get no slot.
		if (i + 1 < slot_count) {
			const auto slot = static_cast<size_t>(i + 1);
			npc_numbers[slot] = roster->get_member_number(i);
			actors[slot] = a;
			faces[slot] = face;
		}
	}
	const Layout layout = lay_out(mode, g, party_count, faces, counted);
	// The bar is placed before its portraits are made, since they take their screen position from
	// it and bar_rect is gathered from theirs.
	place(0, layout.bar_y);
	bar_rect = Rect{};
	for (size_t slot = 0; slot < slot_count; ++slot) {
		portraits[slot].reset();
		if (layout.placed[slot]) {
			portraits[slot] =
			    std::make_unique<Portrait_button>(this, layout.place[slot][0], layout.place[slot][1], actors[slot]);
			bar_rect = face_stats_unite(bar_rect, portraits[slot]->get_rect());
		}
	}
}

void Face_stats::delete_buttons() {
	// The old area has to be marked before bar_rect is cleared below, because get_shape_rect
	// returns it.
	const Rect r = get_shape_rect();
	dirty(Gump_widget::Rect{r.x, r.y, r.w, r.h});
	for (auto& p : portraits) {
		p.reset();
	}
	npc_numbers.fill(-1);
	bar_rect = Rect{};
}

// Returns the portrait even when one of its stat bars was hit; the portrait's double_clicked sorts
// that out later.
Gump_button* Face_stats::on_button(int sx, int sy) {
	for (const auto& p : portraits) {
		if (p && p->on_button(sx, sy, 0) != nullptr) {
			return p.get();
		}
	}
	return nullptr;
}

Actor* Face_stats::find_actor(int sx, int sy) {
	for (const auto& p : portraits) {
		if (p && p->on_button(sx, sy, 0) != nullptr) {
			return p->get_actor();
		}
	}
	return nullptr;
}

// Four negative coordinates, the defaults, mean no position was given, and the object is refused.
// Otherwise it goes to the member whose portrait lies at (mx, my).
bool Face_stats::add(Game_object* obj, int mx, int my, int sx, int sy, bool dont_check, bool combine) {
	if (mx < 0 && my < 0 && sx < 0 && sy < 0) {
		return false;
	}
	Actor* a = find_actor(mx, my);
	return a != nullptr && a->add(obj, dont_check, combine, false);
}

void Face_stats::paint() {
	for (const auto& p : portraits) {
		if (p) {
			p->paint();
		}
	}
	// As unsigned, -1 becomes a huge number, so one test rejects negative and too large positions
	// alike. Positions 0 to 6 are slots 1 to 7; the Avatar cannot be highlighted.
	const auto index = static_cast<unsigned>(selected_index);
	if (index > 6) {
		return;
	}
	const Portrait_button* p = portraits[index + 1].get();
	Image_buffer8* buffer = current_paint_buffer();
	if (p == nullptr || buffer == nullptr) {
		return;
	}
	int colour = 0;
	if (Game_window* gwin = window(); gwin != nullptr && gwin->get_pal() != nullptr) {
		const Screen_palette* pal = gwin->get_pal();
		colour = selection_picked ? pal->closest_colour(20, 60, 20, 224) : pal->closest_colour(63, 50, 16, 224);
	}
	const auto c = static_cast<uint8_t>(colour);
	const Gump_widget::Rect r = p->get_rect();
	// Two one-pixel rings outside the portrait's rect; the vertical strips include the corners.
	// For {10, 10, 20, 20} the inner ring has its top at y = 9 and its left side at x = 9, 22
	// high; the outer one lies a pixel further out, 24 high.
	for (int t = 0; t < 2; ++t) {
		buffer->fill8_rect(c, r.w + 2 * t, 1, r.x - t, r.y - 1 - t);
		buffer->fill8_rect(c, r.w + 2 * t, 1, r.x - t, r.y + r.h + t);
		buffer->fill8_rect(c, 1, r.h + 2 + 2 * t, r.x - 1 - t, r.y - 1 - t);
		buffer->fill8_rect(c, 1, r.h + 2 + 2 * t, r.x + r.w + t, r.y - 1 - t);
	}
}

void Face_stats::update_gump() {
	for (const auto& p : portraits) {
		if (p) {
			p->update_widget();
		}
	}
}

// Asks the portraits rather than bar_rect, so the gaps between them do not belong to the bar.
bool Face_stats::has_point(int sx, int sy) const {
	return std::any_of(portraits.begin(), portraits.end(),
	                   [&](const auto& p) { return p && p->on_button(sx, sy, 0) != nullptr; });
}

Gump::Rect Face_stats::get_layer_rect(int layer) const {
	if (mode != 3) {
		return bar_rect;
	}
	Rect r{};
	// Layer 0 is the left column, slots 0 to 3, and the other one slots 4 to 7. A short column is
	// reported as 140 high, but one without portraits stays empty.
	const int first = layer == 0 ? 0 : 4;
	for (int slot = first; slot < first + 4; ++slot) {
		if (const auto& p = portraits[static_cast<size_t>(slot)]) {
			r = face_stats_unite(r, p->get_rect());
		}
	}
	if (r.w > 0 && r.h > 0) {
		r.h = std::max(r.h, min_column_height);
	}
	return r;
}

int Face_stats::get_layer_anchor_x(int layer) const {
	return mode == 3 ? (layer == 0 ? 0 : 2) : -1;
}

int Face_stats::get_layer_anchor_y(int) const {
	return mode == 3 ? 1 : -1;
}

// Does nothing while a bar exists, hidden or not, or when the main actor has no face to show.
void Face_stats::create_gump() {
	Game_window* gwin = window();
	Gump_handler* gumps = face_stats_handler();
	if (self != nullptr || gwin == nullptr || gumps == nullptr || !has_portrait_face(gwin->get_main_actor())) {
		return;
	}
	auto bar = std::make_unique<Face_stats>();
	// Taken before the move, which leaves bar empty.
	self = bar.get();
	gumps->add_gump(std::move(bar));
}

void Face_stats::remove_gump() {
	Hud_bar::remove(self, hidden_bar());
	self = nullptr;
}

void Face_stats::hide() {
	Hud_bar::hide(self, hidden_bar());
}

void Face_stats::show() {
	Hud_bar::show(self, hidden_bar());
}

// A hidden bar still has self set, so the pointer alone does not tell.
bool Face_stats::is_shown() {
	return self != nullptr && Hud_bar::is_open(self);
}

// With no bar, opens one in the current mode. With one, it is deleted and rebuilt in the next
// mode; stepping from 4 to 0 closes it instead, and the following call opens mode 0.
void Face_stats::cycle_mode() {
	if (self != nullptr) {
		remove_gump();
		mode = (mode + 1) % mode_count;
		if (mode == 0) {
			return;
		}
	}
	create_gump();
}

// -1 stands for no bar; a hidden bar is still saved with its mode.
void Face_stats::save_config() {
	if (config != nullptr) {
		config->set_int(config_key, self != nullptr ? mode : -1, true);
	}
}

void Face_stats::load_config() {
	int value = -1;
	if (config != nullptr) {
		config->get_int(config_key, value, -1);
	}
	// The old bar goes in any case, and a negative value leaves none. The remainder keeps an odd
	// value in range: 7 becomes mode 2.
	remove_gump();
	if (value >= 0) {
		mode = value % mode_count;
		create_gump();
	}
}

// Keeps the same bar object, so whether it is open or hidden does not change.
void Face_stats::rebuild_portraits() {
	if (self != nullptr) {
		self->delete_buttons();
		self->create_buttons();
	}
}

// Kept even without a bar, so the next one shows it. The frame lies outside the portrait's own
// rect, which is why the whole window is marked dirty.
void Face_stats::set_selection(int index, bool picked) {
	selected_index = index;
	selection_picked = picked;
	if (self != nullptr) {
		if (Game_window* gwin = window()) {
			gwin->set_all_dirty();
		}
	}
}
