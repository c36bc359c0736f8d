/*
 * Lets the player pick one object out of several and then what to do with it, as two modal menus
 * in a row. run_for builds the list menu on the stack and, after its modal run, calls
 * carry_out_action, which runs the action menu for the picked object and calls the same method on
 * that one. While a menu is open its entries only record a choice in chosen and action and set
 * done; the work on the game world waits until the run is over. Entries are stacked by the number
 * of buttons so far, so fit_to_screen has to follow the last one.
 */
#include "gumps/itemmenu_gump.h"

#include "actors/actor.h"
#include "files/assertions.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/text_button.h"
#include "input/wait_for_click.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"

#include <algorithm>
#include <string>

namespace {
// An entry is pressed by the left or the right button; only the left one's
// release calls its member.
class Menu_entry : public Text_button {
public:
	using Text_button::Text_button;
	bool push(int button) override {
		if (button != 1 && button != 3) {
			return false;
		}
		set_pushed_button(button);
		add_rect_dirty();
		return true;
	}
	void unpush(int) override {
		set_pushed(false);
		add_rect_dirty();
	}
};
using Entry = CallbackButtonBase<Itemmenu_gump, Menu_entry>;
using Object_entry = CallbackButtonBase<Itemmenu_gump, Menu_entry, Game_object*>;

std::string text_of(int message) {
	// A std::string must not be built from a null pointer, so a missing text becomes an empty
	// label.
	const char* text = Message_table::message_text(static_cast<uint32_t>(message));
	return text != nullptr ? text : "";
}

int game_width() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_game_width() : 320;
}

int game_height() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_game_height() : 200;
}

constexpr int in_party_flag = 6;
constexpr int container_class = 6;
constexpr int no_open_use_flag = 0x10;

bool is_person_class(int shape_class) {
	return shape_class == 12 || shape_class == 13;
}
} // namespace

// Until something is picked, chosen is null in the list menu and just the offered objects are
// outlined. In the action menu objects is empty and the chosen one is outlined alone.
void Itemmenu_gump::Outline_painter::paint() {
	for (const auto& [obj, point] : menu->objects) {
		obj->draw_outline(outline_colour);
	}
	if (menu->chosen != nullptr) {
		menu->chosen->draw_outline(chosen_outline_colour);
	}
}

Itemmenu_gump::Itemmenu_gump(const Object_list& list, int x, int y)
    : Modal_gump(nullptr, x, y, menu_shape, shape_file_engine, nullptr) {
	// At a game height of 200 the limit is 156: entries start at 0, 22 and so on up to 154, which
	// makes eight, and the cancel entry at 176 still ends at 196.
	const int limit = game_height() - 44;
	for (const auto& [obj, point] : list) {
		if (next_entry_y() >= limit) {
			break;
		}
		if (obj == nullptr) {
			continue;
		}
		const std::string name = obj->get_name();
		if (name.empty()) {
			continue;
		}
		// Holds only the objects that got an entry, so the ones left out are not outlined and
		// pick_object finds a point for each entry.
		objects.emplace_back(obj, point);
		add_entry(std::make_unique<Object_entry>(this, &Itemmenu_gump::pick_object, std::tuple<Game_object*>(obj),
		                                         this, name, entry_x, next_entry_y(), entry_width, entry_height));
	}
	add_entry(std::make_unique<Entry>(this, &Itemmenu_gump::cancel, nullptr, this, text_of(list_cancel_message),
	                                  entry_x, next_entry_y(), entry_width, entry_height));
	fit_to_screen();
}

// obj must not be null, as its info is read at once. action starts as no_action, so a menu closed
// without a choice leaves carry_out_action nothing to do.
Itemmenu_gump::Itemmenu_gump(Game_object* obj, Point point, int x, int y)
    : Modal_gump(nullptr, x, y, menu_shape, shape_file_engine, nullptr), chosen(obj), chosen_point(point),
      action(no_action) {
	set_no_dragging(true);
	const Shape_info& info = obj->get_info();
	const int shape_class = info.get_shape_class();
	const bool person = is_person_class(shape_class);
	const bool in_party = obj->get_flag(in_party_flag);
	const Game_window* gwin = Game_window::get_instance();
	const bool avatar = gwin != nullptr && obj == gwin->get_main_actor();
	auto entry = [this](int message, void (Itemmenu_gump::*member)()) {
		add_entry(std::make_unique<Entry>(this, member, nullptr, this, text_of(message), entry_x, next_entry_y(),
		                                  entry_width, entry_height));
	};
	// Party members offer their inventory in any case, other people only under the pick_pocket
	// cheat.
	if (in_party || (person && cheat.pick_pocket)) {
		entry(inventory_message, &Itemmenu_gump::choose_inventory);
	}
	if (!avatar) {
		const bool container = shape_class == container_class;
		const int message = person ? talk_message : container ? open_message : use_message;
		bool offered = false;
		// People can be talked to, and containers without the 0x10 flag opened, without asking for
		// usecode. The rest, including a person under pick_pocket, get this entry only if they
		// have usecode.
		if (person && !cheat.pick_pocket) {
			offered = true;
		} else if (container && (info.get_shape_flags() & no_open_use_flag) == 0) {
			offered = true;
		} else {
			offered = obj->has_usecode();
		}
		if (offered) {
			entry(message, &Itemmenu_gump::choose_use);
		}
	}
	if (cheat.hack_mover || cheat.map_edit_mode || obj->is_movable()) {
		entry(take_message, &Itemmenu_gump::choose_take);
		entry(move_message, &Itemmenu_gump::choose_move);
	}
	entry(cancel_message, &Itemmenu_gump::cancel);
	fit_to_screen();
}

Itemmenu_gump::~Itemmenu_gump() = default;

void Itemmenu_gump::add_entry(std::unique_ptr<Gump_button> entry) {
	buttons.push_back(std::move(entry));
}

// Moves the menu so that 100 columns and the rows of its entries fit. Four entries take 88 rows,
// so at a height of 200 y is at most 112; a stack taller than the screen gives gh - gh and starts
// at 0.
void Itemmenu_gump::fit_to_screen() {
	const int gw = game_width();
	const int gh = game_height();
	LNTF_ASSERT(!(gw - 100 < 0), "itemmenu_gump.cpp");
	const int n = static_cast<int>(buttons.size());
	int nx = get_x();
	int ny = get_y();
	nx = nx < 0 ? 0 : std::min(nx, gw - 100);
	ny = ny < 0 ? 0 : std::min(ny, gh - std::min(gh, entry_step * n));
	set_pos(nx, ny);
}

// The point stored with the object becomes the start of a later drag. action is still open_actions
// here, so carry_out_action goes on to the action menu. For an object listed twice the first point
// is taken.
void Itemmenu_gump::pick_object(Game_object* obj) {
	const auto it = std::find_if(objects.cbegin(), objects.cend(), [obj](const auto& e) { return e.first == obj; });
	LNTF_ASSERT(it != objects.cend(), "itemmenu_gump.cpp");
	chosen = obj;
	chosen_point = it->second;
	close();
}

// Clearing chosen makes carry_out_action do nothing whatever action holds, so this serves both
// menus.
void Itemmenu_gump::cancel() {
	chosen = nullptr;
	chosen_point = {-1, -1};
	close();
}

void Itemmenu_gump::choose(int what) {
	action = what;
	close();
}

bool Itemmenu_gump::mouse_down(int sx, int sy, int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	// One press at a time: a second button going down while an entry is held is swallowed and
	// leaves that entry as it is.
	if (pressed != nullptr) {
		return true;
	}
	pressed = on_button(sx, sy);
	if (pressed == nullptr) {
		for (const auto& b : buttons) {
			if (b->on_button(sx, sy, button) != nullptr || b->on_widget(sx, sy)) {
				pressed = b.get();
				break;
			}
		}
	}
	if (pressed != nullptr && !pressed->push(button)) {
		pressed = nullptr;
	}
	// A left press is claimed even beside the entries, a right one only when an entry took it.
	return button == 1 || pressed != nullptr;
}

bool Itemmenu_gump::mouse_up(int sx, int sy, int button) {
	// A release with no entry held, such as after a press beside the entries, closes the menu
	// without a choice.
	if (pressed == nullptr) {
		close();
		return false;
	}
	Gump_button* entry = pressed;
	// Releasing another button than the one that pressed the entry lets the entry go without
	// activating it.
	if (entry->get_pushed() != button) {
		entry->unpush(button);
		pressed = nullptr;
		return button == 1;
	}
	entry->unpush(button);
	// Sliding off the entry before the release takes the press back, and the menu stays open.
	if (entry->on_button(sx, sy, button) == nullptr && !entry->on_widget(sx, sy)) {
		pressed = nullptr;
		return false;
	}
	// Cleared before activate, so that no entry counts as held while its member runs.
	pressed = nullptr;
	entry->activate(button);
	return true;
}

void Itemmenu_gump::paint() {
	Modal_gump::paint();
	for (const auto& b : buttons) {
		b->paint();
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// The area is the union of the entries' rectangles, not that of the menu shape. The first one
// seeds the edges, since starting from 0 would stretch the area to the screen's corner. Rectangles
// of 59 by 20 at (10, 0) and (10, 22) give x 10, y 0, width 59 and height 42.
Gump::Rect Itemmenu_gump::get_shape_rect() const {
	if (buttons.empty()) {
		return Modal_gump::get_shape_rect();
	}
	int x0 = 0;
	int y0 = 0;
	int x1 = 0;
	int y1 = 0;
	bool first = true;
	for (const auto& b : buttons) {
		const Gump_widget::Rect r = b->get_rect(); // on screen
		if (first) {
			x0 = r.x;
			y0 = r.y;
			x1 = r.x + r.w;
			y1 = r.y + r.h;
			first = false;
		} else {
			x0 = std::min(x0, static_cast<int>(r.x));
			y0 = std::min(y0, static_cast<int>(r.y));
			x1 = std::max(x1, static_cast<int>(r.x + r.w));
			y1 = std::max(y1, static_cast<int>(r.y + r.h));
		}
	}
	return Rect{x0, y0, x1 - x0, y1 - y0};
}

void Itemmenu_gump::drag_chosen_to(int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	// The drag begins from a screen point, not from the object, so chosen_point must still be
	// where the object lies. When start_drag fails drag_move is skipped, and either failure ends
	// in free_drag instead of a drop.
	if (gwin->start_drag(chosen_point.first, chosen_point.second) && gwin->drag_move(x, y)) {
		gwin->end_drag(x, y, true);
	} else {
		gwin->free_drag();
	}
}

void Itemmenu_gump::carry_out_action() {
	if (acted || chosen == nullptr) {
		acted = true;
		return;
	}
	// Set before the action runs, so that a further call, even one made during it, does nothing.
	acted = true;
	Game_window* gwin = Game_window::get_instance();
	switch (action) {
	case open_actions: {
		// The second menu opens where the first one stood after fitting. Without a gump handler it
		// is not run, keeps no_action, and the call below does nothing. Its entries never set
		// open_actions, so the nesting stops at two menus.
		Itemmenu_gump actions(chosen, chosen_point, get_x(), get_y());
		if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
			gwin->get_gump_handler()->do_modal_gump(&actions, 0, actions.get_outline_painter());
		}
		actions.carry_out_action();
		break;
	}
	case use:
		chosen->activate();
		break;
	case take: {
		if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
			break;
		}
		// A tile is 8 pixels, so an avatar 20 tiles right of the scroll position is at x 160. The
		// object is dropped there only if the avatar is what is found at that point; otherwise
		// nothing is dragged.
		const Tile_pos t = gwin->get_main_actor()->get_tile_pos();
		const int ax = (t.x - gwin->get_scrolltx()) * 8;
		const int ay = (t.y - gwin->get_scrollty()) * 8;
		if (gwin->object_at_screen_point(ax, ay) == gwin->get_main_actor()) {
			drag_chosen_to(ax, ay);
		}
		break;
	}
	case move: {
		int x = 0;
		int y = 0;
		// The outline painter goes along so that the chosen object can stay outlined during the
		// wait. A false result leaves the object where it is.
		if (wait_for_click(x, y, 1000, nullptr, false, &outline_painter, false)) {
			drag_chosen_to(x, y);
		}
		break;
	}
	case show_inventory:
		if (Actor* actor = chosen->to_actor()) {
			actor->show_inventory();
		}
		break;
	default:
		break;
	}
}

void Itemmenu_gump::run_for(const Object_list& list, int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (list.empty() || gwin == nullptr || gwin->get_gump_handler() == nullptr) {
		return;
	}
	Itemmenu_gump menu(list, x, y);
	gwin->get_gump_handler()->do_modal_gump(&menu, 0, menu.get_outline_painter());
	menu.carry_out_action();
}
