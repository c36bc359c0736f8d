/*
 * Shows a spellbook, eight spells to a page, or a scroll with a single spell, and casts from
 * either. A Spell_button passes a click to its gump's mark_spell and a double click to
 * cast_spell_from, while page corners, the bookmark and keys lead to turn_page, which plays its
 * animation before it returns. In the book, spell s sits on page s / 8 at place s % 8, and
 * buttons, labels and bookmark all rely on that. Casting closes the gump before the spell runs, so
 * what the spell needs is held in locals by then.
 */
#include "gumps/spellbook_gump.h"

#include "actors/actor.h"
#include "app/key_translation.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "tools/cheat.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <optional>

namespace {
// Shape numbers in the gumps file. The eight spell icons follow one another from first_icon, and
// the other pictures have a shape each.
struct Book_shapes {
	int gump;
	int first_icon;
	int bookmark;
	int left_corner;
	int right_corner;
	int turning;
};

const Book_shapes& book_shapes() {
	static constexpr Book_shapes black_gate{43, 33, 42, 44, 45, 41};
	static constexpr Book_shapes serpent_isle{38, 28, 37, 39, 40, 36};
	// Any game other than Black Gate gets the Serpent Isle set.
	return game_type == BLACK_GATE ? black_gate : serpent_isle;
}

constexpr Gump::Rect book_area{36, 28, 102, 66};
constexpr int book_check_x = 23;
constexpr int book_check_y = 42;
constexpr Gump::Rect scroll_area{30, 29, 50, 29};
constexpr int scroll_check_x = 24;
constexpr int scroll_check_y = 56;
constexpr int label_font = 5;
constexpr int reagent_frames = 11;
constexpr int spellbook_gump_refused_pointer = 1;

Game_window* spellbook_gump_window() {
	return Game_window::get_instance();
}

// This and the helpers around it give null when there is no window, and their callers test for
// that.
Gump_handler* spellbook_gump_handler() {
	Game_window* gwin = spellbook_gump_window();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

Actor* avatar() {
	Game_window* gwin = spellbook_gump_window();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

void spellbook_gump_add_dirty(const Gump::Rect& r) {
	if (Game_window* gwin = spellbook_gump_window()) {
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// Paints and shows at once, so that a closed gump has left the screen before a spell starts.
void repaint_all_and_show() {
	if (Game_window* gwin = spellbook_gump_window()) {
		gwin->paint_all();
		gwin->show_if_painted();
	}
}

// Null for a negative number or without a library; the layout code then falls back on offsets of
// 0.
const Shape_frame* spellbook_gump_gump_frame(int shape, int frame) {
	Shape_library* library = Shape_library::get_instance();
	return library != nullptr && shape >= 0 && frame >= 0
	           ? library->lookup_frame(shape_file_gumps, shape, frame).frame
	           : nullptr;
}

// Draws text of the label font with its left end at x and top at y.
void draw_label(const char* text, int x, int y) {
	if (Shape_library* library = Shape_library::get_instance()) {
		library->draw_font_text(label_font, text, x, y);
	}
}

int label_width(const char* text) {
	const Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->font_text_width(label_font, text) : 0;
}
} // namespace

// ---- Buttons ----

Spell_button::Spell_button(Spelltype_gump* parent, int px, int py, int spell, int shape, int frame)
    : Spellbook_button(parent, shape, px, py), spell(spell) {
	set_frame(frame);
}

// A click only marks the spell; casting waits for double_clicked. Any button but the first is
// refused.
bool Spell_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (auto* gump = dynamic_cast<Spelltype_gump*>(get_parent())) {
		gump->mark_spell(spell);
	}
	return true;
}

void Spell_button::double_clicked(int, int) {
	if (auto* gump = dynamic_cast<Spelltype_gump*>(get_parent())) {
		gump->cast_spell_from(spell);
	}
}

Page_button::Page_button(Spellbook_gump* parent, int px, int py, int shape, bool is_right)
    : Spellbook_button(parent, shape, px, py), is_right(is_right ? 1 : 0) {}

bool Page_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	// At the first or last page turn_page ignores a step that leads outside the book.
	if (auto* gump = dynamic_cast<Spellbook_gump*>(get_parent())) {
		gump->turn_page(is_right != 0 ? 1 : -1);
	}
	return true;
}

Bookmark_button::Bookmark_button(Spellbook_gump* parent, int shape) : Spellbook_button(parent, shape, 0, 0) {}

Spellbook_gump* Bookmark_button::book_gump() const {
	return dynamic_cast<Spellbook_gump*>(get_parent());
}

// Sets the bookmark's position and frame from the marked spell and the open page, so it must run
// again after either changes. Mark 21 is page 2, place 5: with page 2 open it goes to the right
// side with frame 5 % 4 + 1 = 2. On other pages it shows frame 0, on the left if the marked page
// comes earlier and on the right if later.
int Bookmark_button::place() {
	const Spellbook_gump* gump = book_gump();
	if (gump == nullptr) {
		return 0;
	}
	const int mark = gump->get_bookmark();
	const int bp = mark / 8;
	const int bk = mark % 8;
	const Shape_frame* shown = lookup_frame().frame;
	const int xleft = shown != nullptr ? shown->get_xleft() : 0;
	const int yabove = shown != nullptr ? shown->get_yabove() : 0;
	const bool left = (bp == gump->page && bk < 4) || bp < gump->page;
	const Gump::Rect& area = gump->get_object_area();
	const int x = left ? area.x + gump->icon_width / 2 + xleft : area.x + area.w - gump->icon_width / 2 - 2 + xleft;
	const int y = area.y - 14 + yabove;
	const int frame = bp == gump->page ? (bk % 4) + 1 : 0;
	set_pos(x, y);
	set_frame(frame);
	return frame;
}

bool Bookmark_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	Spellbook_gump* gump = book_gump();
	const int mark = gump != nullptr ? gump->get_bookmark() : -1;
	if (mark < 0 || mark / 8 == gump->page) {
		return true;
	}
	const int target = mark / 8;
	// Turns page by page, so each page on the way gets its own animation. The comparison with the
	// page before ends the loop should a turn leave it unchanged.
	while (gump->page != target) {
		const int before = gump->page;
		gump->turn_page(target > gump->page ? 1 : -1);
		if (gump->page == before) {
			break;
		}
	}
	gump->turn_page(0);
	return true;
}

int spell_of_button(const Gump_widget* widget) {
	const auto* button = dynamic_cast<const Spell_button*>(widget);
	return button != nullptr ? button->get_spell() : -1;
}

// ---- The book ----

Spellbook_gump::Spellbook_gump(Game_object* shown)
    : Spelltype_gump(shown, book_shapes().gump, shape_file_gumps),
      book(shown != nullptr ? shown->to_spellbook() : nullptr) {
	const Book_shapes& shapes = book_shapes();
	set_handles_kbd(true);
	set_object_area(book_area, book_check_x, book_check_y, true);
	book_owner = shown != nullptr ? shown->get_top_owner() : nullptr;
	// Needs book and book_owner, so it comes after both are set.
	compute_avail();
	if (const int mark = get_bookmark(); mark >= 0) {
		page = mark / 8;
	}
	left_page = std::make_unique<Page_button>(this, 43, 25, shapes.left_corner, false);
	right_page = std::make_unique<Page_button>(this, 137, 25, shapes.right_corner, true);
	bookmark_button = std::make_unique<Bookmark_button>(this, shapes.bookmark);
	// Frame 0 of the first icon gives the measurements for the layout of all eight places.
	const Shape_frame* icon = spellbook_gump_gump_frame(shapes.first_icon, 0);
	if (icon != nullptr) {
		icon_width = icon->get_width();
		icon_height = icon->get_height();
	}
	// The bookmark's x depends on icon_width, so the icon has to be measured first.
	bookmark_button->place();
	const Rect& area = get_object_area();
	const int fx = icon != nullptr ? icon->get_xleft() : 0;
	const int fxr = icon != nullptr ? icon->get_xright() : 0;
	const int fy = icon != nullptr ? icon->get_yabove() : 0;
	// Read once, here: switching a cheat while the book is open adds or removes no buttons.
	const bool every_spell = cheat.wizard_mode || cheat.map_edit_mode;
	for (int s = 0; s < num_spells; ++s) {
		if (!every_spell && (book == nullptr || !book->has_spell(s))) {
			continue;
		}
		const int k = s % 8;
		// Places 0 to 3 run down the left side and 4 to 7 down the right. With an area 66 high and
		// icons 12 high, rows are 12 + 18 / 4 = 16 apart, so place 6 lies 32 below the top of the
		// right column.
		const int y = fy + area.y + (icon_height + (area.h - 4 * icon_height) / 4) * (k % 4);
		const int x = k < 4 ? fx + area.x + 1 : area.x + area.w - fxr - 2;
		spells[static_cast<size_t>(s)] = std::make_unique<Spell_button>(this, x, y, s, shapes.first_icon + k, s / 8);
	}
}

Spellbook_gump::~Spellbook_gump() = default;

Game_object* Spellbook_gump::get_owner() const {
	return get_container();
}

// Besides what the base knows, the gump keeps the book and its owner. A null obj matches as soon
// as either of them is set.
bool Spellbook_gump::shows_object(const Game_object* obj) const {
	const Game_object* kept[] = {book, book_owner};
	return Spelltype_gump::shows_object(obj) ||
	       std::any_of(std::begin(kept), std::end(kept),
	                   [obj](const Game_object* k) { return k != nullptr && (obj == nullptr || k == obj); });
}

// Once book is null, marking, casting and get_bookmark all turn into harmless early returns.
void Spellbook_gump::forget_objects() {
	Spelltype_gump::forget_objects();
	book = nullptr;
	book_owner = nullptr;
}

int Spellbook_gump::get_bookmark() const {
	if (book == nullptr) {
		return -1;
	}
	// A bookmark from a save or usecode that names no spell is none.
	const int mark = book->get_bookmark();
	return mark >= 0 && mark < num_spells ? mark : -1;
}

// Uses the same split as the buttons: spell 21 is the icon shape at place 5, frame 2.
const Shape_frame* Spellbook_gump::spell_icon_shape(int spell) {
	if (spell < 0 || spell >= num_spells) {
		return nullptr;
	}
	return spellbook_gump_gump_frame(book_shapes().first_icon + spell % 8, spell / 8);
}

// Works out how often each spell can be cast with the reagents the book's owner carries. The
// scarcest reagent in the mask decides: with 5 of reagent 0 and 2 of reagent 3, a mask of binary
// 1001 gives 2. An empty mask leaves the spell unlimited. A book without an owner, or one that is
// its own top owner, gets 0 throughout.
void Spellbook_gump::compute_avail() {
	avail.fill(0);
	if (book == nullptr || book_owner == nullptr || book_owner == book) {
		return;
	}
	std::array<int, reagent_frames> carried{};
	for (int r = 0; r < reagent_frames; ++r) {
		carried[static_cast<size_t>(r)] = book_owner->count_contents(Spellbook_object::reagent_shape, c_any_qual, r);
	}
	const Actor* caster = avatar();
	if (Spellbook_object::caster_needs_no_reagents(caster)) {
		avail.fill(unlimited);
		return;
	}
	for (int s = 0; s < num_spells; ++s) {
		int n = unlimited;
		const uint16_t mask = book->reagent_mask(s);
		for (int r = 0; r < reagent_frames; ++r) {
			if ((mask & (1u << r)) != 0) {
				n = std::min(n, carried[static_cast<size_t>(r)]);
			}
		}
		avail[static_cast<size_t>(s)] = static_cast<int16_t>(n);
	}
}

// The result is either a literal or the caller's buffer, so it must not outlive that buffer. An
// empty string means that no label is drawn.
const char* Spellbook_gump::spell_label(int spell, char (&buffer)[16]) const {
	buffer[0] = '\0';
	if (cheat.map_edit_mode) {
		return book != nullptr && book->has_spell(spell) ? "remove" : "add";
	}
	// Comes before the wizard mode test, so Black Gate's first page shows no counts even then.
	if (game_type == BLACK_GATE && spell / 8 == 0) {
		return buffer;
	}
	const char* mark = game_type == SERPENT_ISLE ? "#" : "999";
	const int n = get_avail(spell);
	if (cheat.wizard_mode || n > 999) {
		return mark;
	}
	// A spell that can't be cast for want of reagents keeps its icon but gets no number.
	if (n >= 1) {
		std::snprintf(buffer, sizeof buffer, "%d", n);
	}
	return buffer;
}

void Spellbook_gump::paint() {
	const Book_shapes& shapes = book_shapes();
	Gump::paint();
	if (page > 0) {
		left_page->paint();
	}
	if (page < last_page) {
		right_page->paint();
	}
	for (int k = 0; k < 8; ++k) {
		// Null for a spell the book lacks, which leaves its place on the page blank.
		Spell_button* button = spells[static_cast<size_t>(page * 8 + k)].get();
		if (button == nullptr) {
			continue;
		}
		button->paint();
		char buffer[16];
		const char* label = spell_label(page * 8 + k, buffer);
		if (label[0] != '\0') {
			// Subtracting the width makes labels end at the same x, so numbers of one to three
			// digits line up on the right.
			draw_label(label, get_x() + button->get_x() + 1 - label_width(label), get_y() + button->get_y() - 4);
		}
	}
	std::optional<int> first_title;
	int second_title = 0;
	// Black Gate's first page has no titles, Serpent Isle's has. On page 3 the left and right
	// titles are names 72 and 69 in Black Gate, 85 and 81 in Serpent Isle.
	if (game_type == BLACK_GATE) {
		if (page > 0) {
			first_title = 69 + page;
			second_title = 69;
		}
	} else if (game_type == SERPENT_ISLE || page > 0) {
		first_title = 82 + page;
		second_title = 81;
	}
	if (first_title) {
		const char* left = Message_table::misc_name(static_cast<uint32_t>(*first_title));
		const char* right = Message_table::misc_name(static_cast<uint32_t>(second_title));
		draw_label(left, get_x() + 40 + (44 - label_width(left)) / 2, get_y() + 20);
		draw_label(right, get_x() + 92 + (44 - label_width(right)) / 2, get_y() + 20);
	}
	if (get_bookmark() >= 0) {
		bookmark_button->paint();
	}
	// Each paint during a turn draws one picture and moves on to the next, and running off either
	// end stops the turn. A repaint from elsewhere therefore advances the animation too.
	if (turning != 0) {
		const ShapeID picture(shapes.turning, turn_frame, shape_file_gumps);
		if (const Shape_frame* frame = picture.lookup_frame().frame) {
			picture.draw_at(get_x() + get_object_area().x + frame->get_xleft() + 5,
			                get_y() + frame->get_yabove() + 3);
		}
		++turn_frames_shown;
		turn_frame += turning;
		const int count = picture.count_frames();
		if (turn_frame < 0 || turn_frame >= count) {
			turning = 0;
		}
	}
	if (Game_window* gwin = spellbook_gump_window()) {
		gwin->set_painted();
	}
}

// Blocks until the animation is over, sleeping after each picture. A step of several pages is
// still a single turn, and a forward step on the last page or a backward one on the first does
// nothing.
void Spellbook_gump::turn_page(int step) {
	if (step > 0) {
		if (page >= last_page) {
			return;
		}
		turning = -1;
	} else if (step < 0) {
		if (page <= 0) {
			return;
		}
		turning = 1;
	}
	const int count = ShapeID(book_shapes().turning, 0, shape_file_gumps).count_frames();
	// Turning back plays the pictures from 0 upwards, turning forward from the last one down,
	// matching the sign of turning.
	turn_frame = turning == 1 ? 0 : count - 1;
	Game_window* gwin = spellbook_gump_window();
	for (int i = 0; i < count; ++i) {
		// The page changes half way through, with the turning leaf in the picture: with 5 pictures
		// at i = 2. For any count above 0 the index count / 2 is reached exactly once, so the step
		// is applied once.
		if (i == count / 2) {
			page = std::clamp(page + step, 0, last_page);
			bookmark_button->place();
		}
		spellbook_gump_add_dirty(get_shape_rect());
		// paint_dirty brings the next picture to the screen from inside this loop, as the main
		// loop gets no turn until it ends.
		if (gwin != nullptr) {
			gwin->paint_dirty();
			gwin->show_if_painted();
		}
		Ticks::sleep_ms(turn_step_ms);
	}
	if (count <= 0) {
		// No animation to show: the page still changes.
		page = std::clamp(page + step, 0, last_page);
		bookmark_button->place();
		turning = 0;
	}
	spellbook_gump_add_dirty(get_rect());
	paint();
}

// A spell without a button is ignored, so the arrow keys may ask for any place on the page and
// leave the bookmark alone where it is blank.
void Spellbook_gump::mark_spell(int spell) {
	if (book == nullptr || get_spell_button(spell) == nullptr) {
		return;
	}
	book->set_bookmark(spell);
	bookmark_button->place();
	spellbook_gump_add_dirty(get_rect());
	paint();
}

void Spellbook_gump::cast_spell_from(int spell) {
	if (book == nullptr || spell < 0 || spell >= num_spells) {
		return;
	}
	// In map editing a double click puts the spell in the book or takes it out, and the gump stays
	// open.
	if (cheat.map_edit_mode) {
		if (book->has_spell(spell)) {
			book->forget_spell(spell);
		} else {
			book->learn_spell(spell);
		}
		if (Game_window* gwin = spellbook_gump_window()) {
			gwin->paint_all();
		}
		return;
	}
	Actor* caster = avatar();
	// A refused spell only flashes the pointer; the book stays open for another choice.
	if (!book->can_cast(caster, spell)) {
		if (Pointer_cursor* pointer = Pointer_cursor::current()) {
			pointer->flash_shape(spellbook_gump_refused_pointer);
		}
		return;
	}
	// The gump goes first: nothing below touches it.
	Spellbook_object* const casting_book = book;
	Gump_handler* const gumps = spellbook_gump_handler();
	// The optional lets the scope exist only when there is a handler. It lasts until the method
	// returns, so it spans the closing, the spell and the final close_all_gumps.
	std::optional<Gump_handler::Event_scope> scope;
	if (gumps != nullptr) {
		scope.emplace(*gumps);
	}
	close();
	repaint_all_and_show();
	casting_book->cast_spell(caster, spell, true, false);
	if (gumps != nullptr) {
		gumps->close_all_gumps(false);
	}
}

// The first hit wins: the base's own buttons, the page corners, the spells, then the bookmark. The
// corners answer even on the first and last page, where one of them isn't painted, and turn_page
// then ignores the click.
Gump_button* Spellbook_gump::on_button(int sx, int sy) {
	if (Gump_button* found = Gump::on_button(sx, sy)) {
		return found;
	}
	for (Gump_button* button : {static_cast<Gump_button*>(left_page.get()), static_cast<Gump_button*>(right_page.get())}) {
		if (Gump_widget* hit = button->on_button(sx, sy, 0)) {
			return hit->as_button();
		}
	}
	// Only the open page is tested, since spells of different pages share the same places.
	for (int k = 0; k < 8; ++k) {
		if (Spell_button* button = spells[static_cast<size_t>(page * 8 + k)].get()) {
			if (Gump_widget* hit = button->on_button(sx, sy, 0)) {
				return hit->as_button();
			}
		}
	}
	if (Gump_widget* hit = bookmark_button->on_button(sx, sy, 0)) {
		return hit->as_button();
	}
	return nullptr;
}

bool Spellbook_gump::handle_kbd_event(const SDL_Event& event) {
	// Key releases are taken whatever the key, while a press the switch doesn't know is passed on.
	if (event.type == SDL_EVENT_KEY_UP) {
		return true;
	}
	if (event.type != SDL_EVENT_KEY_DOWN) {
		return false;
	}
	int key = 0;
	int chr = 0;
	if (!translate_key_event(event, key, chr, false)) {
		return false;
	}
	const int mark = get_bookmark();
	switch (key) {
	case SDLK_RETURN:
	case SDLK_KP_ENTER:
		if (mark >= 0) {
			// Jumps in one turn: from page 0 to mark 21 the step is 2. A click on the bookmark
			// goes through the pages singly instead.
			turn_page(mark / 8 - page);
		}
		return true;
	case SDLK_HOME:
		turn_page(-page);
		return true;
	case SDLK_END:
		turn_page(last_page - page);
		return true;
	case SDLK_PAGEUP:
		turn_page(-1);
		return true;
	case SDLK_PAGEDOWN:
		turn_page(1);
		return true;
	case SDLK_LEFT:
		// mark & 3 is the row and mark & 4 the column, whichever page the mark is on, so the new
		// mark lands on the open page. With mark 21 and page 2 open, Left gives 17, Down 22 and Up
		// 20.
		mark_spell(8 * page + (mark & 3));
		return true;
	case SDLK_RIGHT:
		mark_spell(8 * page + (mark & 3) + 4);
		return true;
	case SDLK_DOWN:
		// The bottom row stops here; one more would run into the other column or the next page.
		if ((mark & 3) != 3) {
			mark_spell(8 * page + (mark & 4) + (mark & 3) + 1);
		}
		return true;
	case SDLK_UP:
		if ((mark & 3) != 0) {
			mark_spell(8 * page + (mark & 4) + (mark & 3) - 1);
		}
		return true;
	default:
		return false;
	}
}

// ---- The scroll ----

Spellscroll_gump::Spellscroll_gump(Game_object* shown)
    : Spelltype_gump(shown, game_shape("gumps/spell_scroll"), shape_file_gumps), scroll(shown) {
	set_object_area(scroll_area, scroll_check_x, scroll_check_y, true);
	// The scroll's quality is its spell number. One out of range leaves the scroll without a
	// button, and cast_spell_from then does nothing.
	const int spell = shown != nullptr ? shown->get_quality() : -1;
	if (spell < 0 || spell >= Spellbook_gump::num_spells) {
		return;
	}
	const int first = game_shape("gumps/scroll_spells");
	const Shape_frame* icon = spellbook_gump_gump_frame(first, 0);
	const int xleft = icon != nullptr ? icon->get_xleft() : 0;
	const int yabove = icon != nullptr ? icon->get_yabove() : 0;
	const Rect& area = get_object_area();
	// The scroll's icons are split the other way round from the book's: spell 21 is shape first +
	// 2, frame 5.
	spell_button = std::make_unique<Spell_button>(this, area.x + xleft + 4, area.y + yabove + 4, spell,
	                                              first + spell / 8, spell % 8);
}

Spellscroll_gump::~Spellscroll_gump() = default;

Gump_button* Spellscroll_gump::on_button(int sx, int sy) {
	if (Gump_button* found = Gump::on_button(sx, sy)) {
		return found;
	}
	if (spell_button) {
		if (Gump_widget* hit = spell_button->on_button(sx, sy, 0)) {
			return hit->as_button();
		}
	}
	return nullptr;
}

void Spellscroll_gump::paint() {
	Gump::paint();
	if (spell_button) {
		spell_button->paint();
	}
	if (Game_window* gwin = spellbook_gump_window()) {
		gwin->set_painted();
	}
}

void Spellscroll_gump::cast_spell_from(int spell) {
	if (scroll == nullptr || !spell_button) {
		return;
	}
	Gump_handler* const gumps = spellbook_gump_handler();
	std::optional<Gump_handler::Event_scope> scope;
	if (gumps != nullptr) {
		scope.emplace(*gumps);
	}
	// The scroll is used up whether or not the spell works.
	Game_object* const used = scroll;
	// Cleared before the removal, so the member never points at an object that has been removed.
	scroll = nullptr;
	Game_object_shared keep;
	used->remove_self(&keep);
	// The base was built with this same object, so it has to let go of it too before the gump
	// closes.
	forget_container();
	close();
	repaint_all_and_show();
	// Works from the parameter and the Avatar alone, as the gump is closed by now. Unlike the
	// book, a scroll asks no can_cast first and leaves other gumps open.
	Spellbook_object::run_spell(avatar(), spell, false);
}
