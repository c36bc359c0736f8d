/*
 * Gives a container's gump the layout that belongs to its shape and, where allowed, buttons to
 * sort the contents or take them all. The first constructor runs set_layout, which passes on the
 * object area and the check mark's position, then finds that mark among the elements, because the
 * buttons are placed relative to it. On a click, on_button decides whether a button is hit and
 * activate acts on the parent gump or its container. The constructor used for clones does not call
 * set_layout.
 */
#include "gumps/container_gump.h"

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "input/game_controller.h"
#include "input/item_commands.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"

#include <array>
#include <memory>
#include <string>

namespace {
using Icon = std::array<const char*, 9>;

// 'B' a pixel of colour 0, 'X' one of the shine colour, '.' left alone.
constexpr Icon take_all_icon = {
    "...BBB...", "...BXB...", "...BXB...", ".BBBXBBB.", "..BXXXB..", "...BXB...", "B...B...B", "BX.....XB", "BBBBBBBBB",
};
constexpr Icon sort_icon = {
    "BBBBBBBBB", "BXXXXXXXB", "BBBBBBBBB", ".........", "BBBBBBB..", "BXXXXXB..", "BBBBBBB..", ".........", "BBBBB....",
};

// A small bevelled button with a 9 x 9 picture, for the mouse only: while
// the game controller drives the pointer it is neither shown nor hit.
class Icon_button : public Basic_button {
public:
	Icon_button(Gump_Base* parent, int px, int py, const Icon& icon)
	    : Basic_button(parent, px, py, Container_gump::icon_button_size, Container_gump::icon_button_size),
	      icon(icon) {}

	void paint() override {
		if (controller_drives_pointer) {
			return;
		}
		Basic_button::paint();
		Image_buffer8* buffer = current_paint_buffer();
		if (buffer == nullptr) {
			return;
		}
		const Rect inner = get_inner_rect();
		int sx = 0;
		int sy = 0;
		origin_on_screen(sx, sy);
		// Centres the picture: an inner width of 13 leaves (13 - 9) / 2 = 2 pixels on the left.
		const int left = sx + inner.x + (inner.w - 9) / 2;
		const int top = sy + inner.y + (inner.h - 9) / 2;
		for (int row = 0; row < 9; ++row) {
			for (int col = 0; col < 9; ++col) {
				// Nine columns are read without a length check, so every icon row needs nine
				// characters.
				const char c = icon[static_cast<size_t>(row)][col];
				if (c == 'B') {
					buffer->put_pixel8(0, left + col, top + row);
				} else if (c == 'X') {
					buffer->put_pixel8(shine_colour, left + col, top + row);
				}
			}
		}
	}

	Gump_widget* on_button(int sx, int sy, int) override {
		// A self-managed button gets its mouse events from its container widget, so the gump's
		// search must pass it over.
		if (controller_drives_pointer || is_self_managed()) {
			return nullptr;
		}
		return on_widget(sx, sy) ? this : nullptr;
	}

private:
	// Held by reference, so the picture must outlive the button, as the constants above do.
	const Icon& icon;
};

class Sort_button : public Icon_button {
public:
	Sort_button(Gump_Base* parent, int px, int py) : Icon_button(parent, px, py, sort_icon) {}

	Gump_widget* clone(Gump_Base* new_parent) override { return new Sort_button(new_parent, get_x(), get_y()); }

	bool activate(int button) override {
		// A parent that is not a Gump has nothing to sort, and the click counts as unhandled.
		Gump* gump = dynamic_cast<Gump*>(get_parent());
		if (button != 1 || gump == nullptr) {
			return false;
		}
		gump->sort_objects();
		return true;
	}
};

class Take_all_button : public Icon_button {
public:
	Take_all_button(Gump_Base* parent, int px, int py) : Icon_button(parent, px, py, take_all_icon) {}

	Gump_widget* clone(Gump_Base* new_parent) override { return new Take_all_button(new_parent, get_x(), get_y()); }

	bool activate(int button) override {
		Gump* gump = dynamic_cast<Gump*>(get_parent());
		Game_object* box = gump != nullptr ? gump->get_container() : nullptr;
		if (button != 1 || box == nullptr) {
			return false;
		}
		std::string label;
		// The index is checked before the lookup; without a text the items are still taken, with
		// an empty label.
		if (Container_gump::take_all_message < Message_table::message_count()) {
			if (const char* text = Message_table::message_text(Container_gump::take_all_message)) {
				label = text;
			}
		}
		take_all_items(box, label);
		return true;
	}
};

struct Layout_row {
	const char* shape;
	Container_gump::Layout layout;
};

// Each row holds the shape's name, the object area and the check mark's x and y; the chest's mark
// is at 24, 34.
constexpr std::array<Layout_row, 11> layout_rows = {{
    {"gumps/box", {{46, 28, 74, 32}, 24, 44}},
    {"gumps/crate", {{50, 20, 80, 24}, 24, 52}},
    {"gumps/barrel", {{32, 32, 40, 40}, 28, 112}},
    {"gumps/bag", {{48, 20, 66, 44}, 24, 54}},
    {"gumps/backpack", {{36, 36, 85, 40}, 24, 50}},
    {"gumps/basket", {{42, 32, 70, 26}, 24, 44}},
    {"gumps/chest", {{40, 18, 60, 37}, 24, 34}},
    {"gumps/shipshold", {{38, 10, 82, 80}, 24, 80}},
    {"gumps/drawer", {{36, 12, 70, 26}, 24, 34}},
    {"gumps/tree", {{62, 22, 36, 44}, 25, 88}},
    {"gumps/body", {{36, 46, 84, 40}, 24, 58}},
}};
constexpr Container_gump::Layout default_layout = {{52, 22, 60, 40}, 24, 52};
} // namespace

// The button classes are local to this file, so other code has to ask here; null gives false.
bool is_sort_button(const Gump_widget* widget) {
	return dynamic_cast<const Sort_button*>(widget) != nullptr;
}

bool is_take_all_button(const Gump_widget* widget) {
	return dynamic_cast<const Take_all_button*>(widget) != nullptr;
}

Container_gump::Container_gump(Game_object* container, int px, int py, int shapenum)
    : Gump(container, px, py, shapenum, shape_file_gumps) {
	set_layout(shapenum);
}

Container_gump::Container_gump(Game_object* container, int px, int py, const Container_gump* from)
    : Gump(container, px, py, from) {}

Gump* Container_gump::clone_for(Game_object* obj, int px, int py) {
	return new Container_gump(obj, px, py, this);
}

Container_gump::Layout Container_gump::layout_for(int shapenum) {
	// A negative number skips the table and takes the default layout. Otherwise the first row
	// whose name resolves to the number wins.
	if (shapenum >= 0) {
		for (const Layout_row& row : layout_rows) {
			if (game_shape(row.shape) == shapenum) {
				return row.layout;
			}
		}
	}
	return default_layout;
}

void Container_gump::set_layout(int shapenum) {
	const Layout row = layout_for(shapenum);
	// Has to come before the search for the check mark below, which relies on the mark being among
	// the elements.
	set_object_area(row.area, row.check_x, row.check_y, true);

	Game_object* box = get_container();
	if (box == nullptr) {
		return;
	}
	const bool is_actor = box->to_actor() != nullptr;
	const Game_object* top = box->get_top_owner();
	const bool want_sort = container_sort_enabled && !is_actor;
	// A bag carried by an actor can get the sort button but not this one; an actor's own gump gets
	// neither.
	const bool want_take_all = !is_actor && (top == nullptr || top->to_actor_const() == nullptr);
	if (!want_sort && !want_take_all) {
		return;
	}
	const Gump_widget* check = nullptr;
	for (const auto& widget : get_elems()) {
		if (Gump_button* button = widget->as_button(); button != nullptr && button->is_checkmark()) {
			check = widget.get();
			break;
		}
	}
	// With no mark to align to, no buttons are added.
	if (check == nullptr) {
		return;
	}
	const int cx = check->get_x();
	const int cy = check->get_y();
	const Shape_frame* mark = check->lookup_frame().frame;
	int bx = mark != nullptr ? cx - mark->get_xleft() - 4 : cx - 4;
	int by = mark != nullptr ? cy + mark->get_ybelow() + 7 : cy + 15;
	// A gump too short for a row below its check mark has it beside.
	const Shape_frame* own = lookup_frame().frame;
	// This is by + 15 in both cases. For cy 50 and a mark reaching 11 below, by is 68 and the
	// limit 83, so a gump reaching 80 below its origin takes the branch beside the mark.
	const int room_needed = mark != nullptr ? cy + mark->get_ybelow() + 22 : cy + 30;
	if (own != nullptr && own->get_ybelow() <= room_needed) {
		if (mark != nullptr) {
			// Centres a height of 15 on the mark: with 10 above and 11 below cy 50, by becomes 40
			// + (21 - 15) / 2 = 43.
			bx = cx + mark->get_xright() + 6;
			by = (cy - mark->get_yabove()) + (mark->get_yabove() + mark->get_ybelow() - 15) / 2;
		} else {
			bx = cx + 14;
			by = cy - 8;
		}
	}
	if (want_sort) {
		add_elem(std::make_unique<Sort_button>(this, bx, by));
		// Moves the take-all button one step right; without a sort button it takes the first
		// place.
		bx += icon_button_step;
	}
	if (want_take_all) {
		add_elem(std::make_unique<Take_all_button>(this, bx, by));
	}
}
