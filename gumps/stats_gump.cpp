/*
 * Shows an actor's statistics in a main gump and its named attributes on extra pages. The create
 * function splits the attribute list into pages, hands these to the gump handler and returns the
 * main gump to its caller. Both kinds reach the actor through the gump's container and look it up
 * again when painting, so without one they draw the background and stop. Painting goes from
 * background to title to rows, because the text lies on top of the shape.
 */
#include "gumps/stats_gump.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <bit>
#include <cstdint>

namespace {
constexpr int stats_gump_text_font = 2;
constexpr int stats_gump_check_x = 22;
constexpr int stats_gump_check_y = 124;
constexpr int title_left = 30;
constexpr int title_width = 95;
constexpr int title_y = 6;
constexpr int hidden_x = 96;
constexpr int attribute_x = 32;
constexpr int icons_x = 29;
constexpr int icons_y = 130;
// Pixels by which a page is shifted up and left, times its number: page 3 opens 15 pixels up and
// left of the main gump.
constexpr int page_offset = 5;
// Tested on the main actor, even when the gump shows somebody else.
constexpr int stats_gump_freezing_flag = 37;
// Exclusive limit: a food level of 9 shows the icon, 10 does not.
constexpr int stats_gump_hungry_below = 10;

Gump_handler* stats_gump_handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

void draw_text(const std::string& text, int x, int y) {
	if (Shape_library* shapes = Shape_library::get_instance()) {
		shapes->draw_font_text(stats_gump_text_font, text.c_str(), x, y);
	}
}
} // namespace

Stats_gump::Stats_gump(Actor* actor, int px, int py)
    : Stats_gump(actor, px, py, game_shape("gumps/statsdisplay"), shape_file_gumps) {}

Stats_gump::Stats_gump(Actor* actor, int px, int py, int shapenum, int shape_file)
    : Gump(actor, px, py, shapenum, shape_file) {
	// The object area is empty because the gump holds no objects; find_object and add refuse them
	// as well.
	set_object_area(Rect{}, stats_gump_check_x, stats_gump_check_y, true);
}

// Returns before opening any page when the object is no actor. Without a gump handler the extra
// pages are skipped, but the main gump is still made.
std::unique_ptr<Gump> Stats_gump::create(Game_object* obj, int x, int y) {
	Actor* actor = obj != nullptr ? obj->to_actor() : nullptr;
	if (actor == nullptr) {
		return nullptr;
	}
	std::vector<std::pair<std::string, int>> named;
	actor->list_named_attributes(named);
	const int count = static_cast<int>(named.size());
	// Rounds up, so a partly filled page counts: 23 attributes give (23 + 9) / 10 = 3 pages, and
	// none give 0.
	const int pages = (count + attributes_per_page - 1) / attributes_per_page;
	Gump_handler* gumps = stats_gump_handler();
	// Runs from the farthest page to the nearest, so that the nearer pages are added later, and
	// the main gump is left for the caller to add after them.
	for (int d = pages; d >= 1 && gumps != nullptr; --d) {
		const auto first = named.begin() + static_cast<std::ptrdiff_t>(attributes_per_page * (d - 1));
		// The last page may be short: with 23 attributes, page 3 starts at index 20 and takes the
		// 3 that remain.
		const auto last = first + std::min<std::ptrdiff_t>(named.end() - first, attributes_per_page);
		auto page = std::make_unique<Stats_extra_gump>(actor, x - page_offset * d, y - page_offset * d, d,
		                                               std::vector<std::pair<std::string, int>>(first, last));
		// Stacked where the main gump opens, not where the actor's last
		// gump was.
		page->place(x - page_offset * d, y - page_offset * d);
		gumps->add_gump(std::move(page));
	}
	return std::make_unique<Stats_gump>(actor, x, y);
}

Actor* Stats_gump::get_actor() const {
	Game_object* shown = get_container();
	return shown != nullptr ? shown->to_actor() : nullptr;
}

// The bit width of experience / 50 rises by one at each doubling: 100 gives q = 2 and level 2, 399
// gives q = 7 and level 3, 400 gives q = 8 and level 4. Negative experience counts as 0, which
// keeps the unsigned conversion from producing a huge level.
int Stats_gump::level_for(int experience) {
	const auto q = static_cast<uint32_t>(std::max(experience, 0) / 50);
	return q < 2 ? 1 : static_cast<int>(std::bit_width(q));
}

int Stats_gump::temperature_frame(int temperature, int frame_count) {
	const int frame = temperature <= 14 ? 1 : temperature <= 24 ? 2 : temperature <= 39 ? 3 : temperature <= 49 ? 4 : 5;
	// Capped to the frames the shape has: 30 degrees asks for frame 3, but a shape of three frames
	// gets 2. A count of 0 or 1 gives frame 0.
	return std::max(0, std::min(frame, frame_count - 1));
}

std::vector<int> Stats_gump::status_frames(const Actor& actor) {
	// The position in this array is the frame number of the icon, so reordering the entries would
	// show the wrong pictures.
	const bool shown[7] = {actor.get_flag(1),
	                       actor.get_flag(Actor::poisoned),
	                       actor.get_flag(2),
	                       actor.property_value(Actor::food_level) < stats_gump_hungry_below,
	                       actor.get_flag(Actor::protection),
	                       actor.get_flag(Actor::cursed),
	                       actor.get_flag(7)};
	std::vector<int> frames;
	for (int frame = 0; frame < 7; ++frame) {
		if (shown[frame]) {
			frames.push_back(frame);
		}
	}
	return frames;
}

void Stats_gump::paint_background() {
	if (lookup_frame().frame != nullptr) {
		draw_at(get_x(), get_y());
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
	paint_elems();
}

void Stats_gump::paint_title(const std::string& title) {
	const Shape_library* shapes = Shape_library::get_instance();
	const int w = shapes != nullptr ? shapes->font_text_width(stats_gump_text_font, title.c_str()) : 0;
	// Half the spare width goes on the left: a title 35 wide starts (95 - 35) / 2 = 30 pixels
	// after title_left. One wider than 95 starts left of it and sticks out on both sides.
	draw_text(title, get_x() + title_left + (title_width - w) / 2, get_y() + title_y);
}

void Stats_gump::paint() {
	Actor* actor = get_actor();
	Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// The frame has to be chosen before paint_background, which draws the current one. The main
	// actor's flag decides whether this happens, but the temperature is that of the actor shown.
	if (actor != nullptr && avatar != nullptr && avatar->get_flag(stats_gump_freezing_flag)) {
		set_frame(temperature_frame(actor->get_temperature(), count_frames()));
	}
	paint_background();
	if (actor == nullptr) {
		return;
	}
	const int x = get_x();
	const int y = get_y();
	paint_title(actor->get_name());
	// Hiding replaces only the ten numbers by the message; the title and the status icons are
	// still drawn.
	if (gwin != nullptr && gwin->stats_hidden()) {
		const char* hidden = Message_table::message_text(hidden_message);
		for (const int ry : row_y) {
			draw_text(hidden, x + hidden_x, y + ry);
		}
	} else if (Gump_handler* gumps = stats_gump_handler()) {
		const int experience = actor->property_value(Actor::exp);
		// The order must match row_y, as the index picks the row. The first four are effective
		// values, the others plain properties, except the level, which is computed from the
		// experience.
		const std::array<int, rows> values{actor->effective_property(Actor::strength),
		                                   actor->effective_property(Actor::dexterity),
		                                   actor->effective_property(Actor::intelligence),
		                                   actor->effective_property(Actor::combat),
		                                   actor->property_value(Actor::magic),
		                                   actor->property_value(Actor::health),
		                                   actor->property_value(Actor::mana),
		                                   experience,
		                                   level_for(experience),
		                                   actor->property_value(Actor::training)};
		for (size_t i = 0; i < rows; ++i) {
			gumps->paint_num(values[i], x + number_right, y + row_y[i], number_font);
		}
	}
	const int icons = game_shape("gumps/statatts");
	int ix = x + icons_x;
	const int iy = y + icons_y;
	for (const int frame : status_frames(*actor)) {
		const ShapeID icon(icons, frame, shape_file_gumps);
		// A missing picture leaves no gap: the row closes up.
		if (const Shape_frame* f = icon.lookup_frame().frame) {
			// ix is the left edge of the icon, while draw_at takes the shape's origin, hence the
			// added extents. With xleft 7 and xright 8 the icon is drawn at ix + 7 and the next
			// one starts at ix + 18.
			icon.draw_at(ix + f->get_xleft(), iy + f->get_ybelow());
			ix += f->get_xleft() + f->get_xright() + 3;
		}
	}
}

Stats_extra_gump::Stats_extra_gump(Actor* actor, int px, int py, int page_number,
                                   std::vector<std::pair<std::string, int>> attributes)
    : Stats_gump(actor, px, py, page_shape, shape_file_engine), page_number(page_number),
      attributes(std::move(attributes)) {
	// Paint uses the attribute index for row_y, which has ten entries, so a longer list is cut
	// here. The member needs this->, since the parameter of the same name has been moved from.
	if (this->attributes.size() > attributes_per_page) {
		this->attributes.resize(attributes_per_page);
	}
}

void Stats_extra_gump::paint() {
	paint_background();
	const Actor* actor = get_actor();
	if (actor == nullptr) {
		return;
	}
	// The main gump counts as the first page, so extra page 1 is titled with the name and "(2)".
	paint_title(actor->get_name() + "(" + std::to_string(page_number + 1) + ")");
	Gump_handler* gumps = stats_gump_handler();
	for (size_t i = 0; i < attributes.size(); ++i) {
		draw_text(attributes[i].first + ":", get_x() + attribute_x, get_y() + row_y[i]);
		if (gumps != nullptr) {
			gumps->paint_num(attributes[i].second, get_x() + number_right, get_y() + row_y[i], number_font);
		}
	}
}
