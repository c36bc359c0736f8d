/*
 * Builds the entry lists that the controller's ring menu shows and runs. A utility entry is
 * enabled according to what the party carries at the moment of building, and its action is wrapped
 * so that choosing a disabled entry shows the reason instead. Skill entries mirror the bar slot by
 * slot and hand the chosen slot back to it. Pictures are closures over plain numbers that look
 * their shape up when painted, so they depend on no object staying alive.
 */
#include "input/ring_entries.h"

#include "app/keybinder.h"
#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/shortcut_bar_gump.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/keyring_actions.h"
#include "input/party_order.h"
#include "input/prompted_commands.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shortcutbar_info.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {
constexpr int any = -359;

bool party_carries(int shape, int frame = any) {
	return ShortcutBar_gump::find_party_item(shape, frame, any) != nullptr;
}

// Runs the inner action when the entry was enabled; otherwise says why not.
std::function<void()> gated(bool enabled, int text, std::function<void()> inner) {
	// The flag is captured as it was when the entry was built. The ring runs the action of a
	// disabled entry too, so the refusal has to come from here; text 0 shows an empty hint.
	return [enabled, text, inner = std::move(inner)] {
		if (enabled) {
			inner();
		} else {
			show_message_hint(text == 0 ? std::string() : std::string(Message_table::message_text(text)));
		}
	};
}

Controller_ring_entry entry(int label, Ring_picture picture, bool enabled, std::function<void()> action) {
	Controller_ring_entry e;
	e.label = Message_table::message_text(label);
	e.picture = std::move(picture);
	e.enabled = enabled;
	e.action = std::move(action);
	e.kind = 0;
	return e;
}

bool avatar_controlled() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
		return false;
	}
	// No controlled actor at all counts as the Avatar being in control.
	return gwin->get_controlled_actor() == nullptr || gwin->get_controlled_actor() == gwin->get_main_actor();
}

void activate(int shape, int frame, int quality) {
	if (Game_window* gwin = Game_window::get_instance()) {
		// The window takes quality before frame, the reverse of this function's own order.
		gwin->activate_party_item(shape, quality, frame);
	}
}

// The icon style's kind of entry: 2 framed icons, 0 text boxes, any other
// style icons on discs.
int kind_by_icon_style() {
	// Style and kind numbers do not line up: style 2 gives kind 1, style 0 gives kind 2, and the
	// rest give kind 0.
	const int style = companion_class_options.icon_style;
	if (style == 2) {
		return 1;
	}
	if (style == 0) {
		return 2;
	}
	return 0;
}

// The icon the skill bar shows for a skill: its frame of the style's shape.
Ring_picture skill_picture(int slot) {
	if (!skill_bar_entries || slot < 0 || slot >= static_cast<int>(skill_bar_entries->size())) {
		return {};
	}
	const Skill_bar_entry& e = (*skill_bar_entries)[static_cast<size_t>(slot)];
	const auto found = skill_icon_shapes().find(companion_class_options.icon_style);
	// Spells have no icon in these shapes; index -1 sends them to the empty picture, which the
	// ring skips when drawing.
	const int index = e.is_spell ? -1 : skill_icon_index(e.id);
	if (found == skill_icon_shapes().end() || found->second.shape < 0 || index < 0) {
		return {};
	}
	return Controller_shape_picture(found->second.shape, index, found->second.shape_file);
}
} // namespace

Ring_picture Controller_shape_picture(int shape, int frame, int shape_file) {
	return [shape, frame, shape_file](Image_buffer8*, int centre_x, int centre_y) {
		const ShapeID id(shape, frame, shape_file);
		const Shape_frame* f = id.lookup_frame().frame;
		if (f == nullptr) {
			return;
		}
		const int l = f->get_xleft();
		const int r = f->get_xright();
		const int a = f->get_yabove();
		const int b = f->get_ybelow();
		// Puts the middle of the frame's box on the centre, whatever its origin. With 7 pixels
		// left of the origin and 8 right, the width is 16, the origin lands at centre - 1 and the
		// frame covers centre - 8 to centre + 7. No buffer is passed on, so the caller must have
		// set the paint target.
		id.draw_at(centre_x + l - (l + r + 1) / 2, centre_y + a - (a + b + 1) / 2);
	};
}

Ring_picture controller_icon_picture(int icon) {
	const std::shared_ptr<const Shortcutbar_icon_info> info = Shortcutbar_icon_info::find(icon);
	if (info == nullptr || !info->variants[0].present) {
		return {};
	}
	const Shortcutbar_icon_variant& v = info->variants[0];
	// Codes 1 to 3 are one above the shape file number, so 2 means file 1; any other code falls
	// back to the shortcut shapes.
	const int file = v.file_code >= 1 && v.file_code <= 3 ? v.file_code - 1 : shape_file_shortcuts;
	return Controller_shape_picture(v.shape, v.frame, file);
}

std::vector<Controller_ring_entry> Controller_utility_entries() {
	std::vector<Controller_ring_entry> out;
	const bool food = party_carries(377) || party_carries(616);
	out.push_back(entry(4032, controller_icon_picture(8), food, gated(food, 4048, [] { use_food_action(); })));
	const bool watch = party_carries(159);
	// This goes through use_party_item, which asks the host when playing as a guest; the map below
	// is activated directly.
	out.push_back(entry(4033, Controller_shape_picture(159, 0, 0), watch,
	                    gated(watch, 4049, [] { use_party_item(159, any); })));
	const bool map = party_carries(178, 0);
	out.push_back(entry(4034, controller_icon_picture(2), map, gated(map, 4050, [] { activate(178, 0, any); })));
	out.push_back(entry(4035, controller_icon_picture(6), true,
	                    [] { Keybinder::run_action_by_name("NOTEBOOK", 0, true); }));
	const bool picks = party_carries(627);
	out.push_back(entry(4036, Controller_shape_picture(627, 7, 0), picks,
	                    gated(picks, 4052, [] { use_party_item_on_target(627); })));
	// Shape 1100 counts as keys in Black Gate only.
	const bool keys = party_carries(641) || (game_type == BLACK_GATE && party_carries(1100));
	out.push_back(entry(4037, controller_icon_picture(5), keys, gated(keys, 4053, [] { try_keys_utility(); })));
	const bool tool = party_carries(675, 11);
	out.push_back(entry(4038, Controller_shape_picture(675, 11, 0), tool,
	                    gated(tool, 4054, [] { use_party_item(675, 11); })));
	// A guest gets neither the party order nor the spellbook entry, so his list is two shorter.
	if (!is_friend_guest()) {
		out.push_back(entry(4039, {}, true, [] { party_order_action(); }));
		const bool avatar = avatar_controlled();
		const bool book = avatar && party_carries(761);
		// The refusal depends on the cause: 4057 when someone other than the Avatar is controlled,
		// 4056 when the Avatar has no book.
		out.push_back(entry(4040, controller_icon_picture(3), book,
		                    gated(book, avatar ? 4056 : 4057, [] { activate(761, any, any); })));
	}
	return out;
}

std::vector<Controller_ring_entry> Controller_skill_entries() {
	std::vector<Controller_ring_entry> out;
	// The Avatar's own skills are text boxes whatever the icon style, except on a guest.
	const int kind = avatar_controlled() && !is_friend_guest() ? 2 : kind_by_icon_style();
	Bar_entry_info info;
	for (int i = 0; bar_entry_info(i, info); ++i) {
		Controller_ring_entry e;
		e.label = info.name;
		e.corner_text = info.wait >= 1 ? std::to_string(info.wait) : std::string();
		e.enabled = true;
		e.picture = skill_picture(i);
		// Only the slot number is captured, because info is overwritten on each pass of the loop.
		e.action = [i] { select_bar_slot(i); };
		e.kind = kind;
		out.push_back(std::move(e));
	}
	return out;
}
