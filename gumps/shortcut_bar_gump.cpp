/*
 * Turns the icon table into a row of slots and runs their actions on mouse clicks. build_slots
 * settles each slot's picture, item argument and place; painting and hit tests use those stored
 * slots until update_gump sees needs_rebuild and builds them anew. A release on a slot either runs
 * the double-click action at once or starts a timer, whose callback only posts an event;
 * handle_timer_event then runs the single-click action. The bar is owned by the gump handler or,
 * while hidden, by a static holder, and self merely points at it.
 */
#include "gumps/shortcut_bar_gump.h"

#include "actors/actor.h"
#include "app/keybinder.h"
#include "files/clock_timer.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "gumps/hud_bar.h"
#include "gumps/notebook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_events.h>
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>

namespace {
constexpr int shapes_source = 1;
constexpr int no_image = -1;
constexpr int any = -359;
constexpr int serpent_isle_item_shape = 555;
constexpr const char* item_action = "activate_item";
// The opening bracket belongs to the prefix, so the plain "activate_item" does not match it.
constexpr const char* numbered_item_action = "activate_item(";
constexpr int no_outline = 7;

Game_window* window() {
	return Game_window::get_instance();
}

Gump_handler* handler() {
	Game_window* gwin = window();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

int file_of(int source) {
	// Sources 1 to 3 become files 0 to 2; any other number means the shortcuts file.
	return source >= 1 && source <= 3 ? source - 1 : shape_file_shortcuts;
}

ShapeID image_of(int source, int shape, int frame) {
	return ShapeID(shape, frame, file_of(source));
}

// Owns the bar while it is outside the gump handler: when hidden, or when created before a handler
// exists.
std::unique_ptr<Gump>& hidden_bar() {
	static std::unique_ptr<Gump> held;
	return held;
}

// Each bar's number, so that a click event a closed bar left behind is not
// taken by the next bar.
int last_bar_serial = 0;
// Four bits hold slots 0 to 15, enough for max_slots; a limit above 16 would spill into the serial
// number.
constexpr int slot_bits = 4;

// Runs on SDL's timer thread: it only hands the slot to the main thread.
uint32_t push_click(void* packed, uint32_t, uint32_t) {
	const auto value = reinterpret_cast<intptr_t>(packed);
	SDL_Event event{};
	event.type = static_cast<Uint32>(ShortcutBar_gump::event_type);
	event.user.code = ShortcutBar_gump::timer_code;
	event.user.data1 = reinterpret_cast<void*>(value & ((1 << slot_bits) - 1));
	event.user.data2 = reinterpret_cast<void*>(value >> slot_bits);
	SDL_PushEvent(&event);
	// Returning 0 tells SDL not to repeat the timer.
	return 0;
}

bool allowed(bool cheats_only) {
	return !cheats_only || cheat.enabled;
}
} // namespace

ShortcutBar_gump::ShortcutBar_gump(int x, int y) : Gump(nullptr, 0, 0, bar_shape, shape_file_engine) {
	// The type is registered once and shared by later bars. If SDL has none left it returns 0, the
	// type stays -1 and the next bar tries again.
	if (event_type == -1) {
		const Uint32 registered = SDL_RegisterEvents(1);
		if (registered != 0) {
			event_type = static_cast<int>(registered);
		}
	}
	serial = ++last_bar_serial;
	offset_x = x;
	offset_y = y;
	height = bar_height;
	build_slots();
	// This has to follow build_slots, which reads buffer_width from the window.
	width = buffer_width;
	needs_rebuild = true;
}

ShortcutBar_gump::~ShortcutBar_gump() {
	// The timer goes first so that it cannot fire for a deleted bar; an event already queued is
	// refused later by its serial number.
	remove_timer();
	free_slots();
	if (self == this) {
		self = nullptr;
	}
	if (hidden_bar().get() == this) {
		// The holder lets go without deleting, because this object is already being destroyed.
		static_cast<void>(hidden_bar().release());
	}
	if (Game_window* gwin = window()) {
		gwin->set_all_dirty();
	}
}

ShortcutBar_gump* ShortcutBar_gump::create(int x, int y) {
	auto bar = std::make_unique<ShortcutBar_gump>(x, y);
	// The plain pointer is taken before ownership moves away and leaves the unique_ptr empty.
	ShortcutBar_gump* made = bar.get();
	self = made;
	if (Gump_handler* gumps = handler()) {
		gumps->add_gump(std::move(bar));
	} else {
		hidden_bar() = std::move(bar);
	}
	return made;
}

void ShortcutBar_gump::remove_gump() {
	Hud_bar::remove(self, hidden_bar());
	self = nullptr;
}

bool ShortcutBar_gump::overlay_mode() {
	const Game_window* gwin = window();
	if (gwin == nullptr || gwin->get_shortcut_bar_mode() != 1) {
		return false;
	}
	Image_window8* win = const_cast<Game_window*>(gwin)->get_win();
	const Image_buffer8* ib = win != nullptr ? win->get_ibuf() : nullptr;
	// A positive offset puts the bar's top at a negative y, above the game picture, so it does not
	// cover the picture. A missing buffer counts as no offset.
	return ib == nullptr || ib->get_offset_y() <= 0;
}

void ShortcutBar_gump::free_slots() {
	slots = {};
	slot_count = 0;
}

void ShortcutBar_gump::build_slots() {
	Game_window* gwin = window();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	const Image_buffer8* ib = win != nullptr ? win->get_ibuf() : nullptr;
	// The negated offsets are the buffer's top left corner in game coordinates: an offset of 25
	// rows gives a top of -25.
	left = ib != nullptr ? -ib->get_offset_x() : 0;
	top = ib != nullptr ? -ib->get_offset_y() : 0;
	buffer_width = ib != nullptr ? ib->get_width() : 0;
	buffer_height = ib != nullptr ? ib->get_height() : 0;
	game_width = win != nullptr ? win->get_game_width() : 0;
	game_height = win != nullptr ? win->get_game_height() : 0;
	free_slots();
	const bool overlay = overlay_mode();
	const bool hide_missing = gwin == nullptr || gwin->get_hide_missing_items();
	const bool combat = gwin != nullptr && gwin->in_combat();
	// Icons are packed in table order: a skipped record leaves no gap, and records after the tenth
	// filled slot are ignored.
	for (const auto& [id, icon] : get_shortcutbar_icon_table()) {
		if (slot_count >= max_slots) {
			break;
		}
		if (!icon) {
			continue;
		}
		const Shortcutbar_icon_variant& normal = icon->variants[0];
		const Shortcutbar_icon_variant& alternative = icon->variants[1];
		const Shortcutbar_icon_variant& v = overlay ? alternative : normal;
		if (!v.present || v.file_code == no_image) {
			continue;
		}
		ShapeID image = image_of(v.file_code, v.shape, v.frame);
		// The normal variant decides whether this is an item icon, even when the overlay draws the
		// alternative picture.
		const bool item_icon = normal.present && normal.file_code == shapes_source;
		Game_object* held = nullptr;
		const bool tracks = item_icon && normal.tracks_item;
		if (tracks) {
			held = find_party_item(normal.shape, any, any);
			if (held == nullptr) {
				// For an item nobody carries, the fallback picture comes first, then hiding the
				// slot if the player chose that, then the alternative picture. With none of these
				// the image chosen above stays.
				if (v.fallback_file_code >= 0) {
					image = image_of(v.fallback_file_code, v.fallback_shape, v.fallback_frame);
				} else if (hide_missing) {
					continue;
				} else if (alternative.present && alternative.file_code != no_image) {
					image = image_of(alternative.file_code, alternative.shape, alternative.frame);
				}
			}
		}
		const std::shared_ptr<const Shortcutbar_action_entry> entry = Shortcutbar_action_entry::find(id);
		if (entry && entry->action == "TOGGLE_COMBAT" && combat && v.active_frame >= 0) {
			image.set_frame(v.active_frame);
		}
		// The icon takes the frame of the carried item itself, but only while the picture still
		// comes from the shapes file.
		if (game_type == SERPENT_ISLE && item_icon && normal.shape == serpent_isle_item_shape &&
		    image.get_shapefile() == shape_file_shapes && held != nullptr) {
			image.set_frame(held->get_framenum());
		}
		const Shortcutbar_icon_variant& holding = icon->variants[2];
		if (held != nullptr && !overlay && holding.present) {
			// This replaces the whole image, including a frame set just above.
			image = image_of(holding.file_code, holding.shape, holding.frame);
		}
		int arg = -1;
		if (item_icon) {
			arg = normal.shape;
			if (tracks && held == nullptr) {
				// A missing item leaves the fallback's shape to activate, or -1, which makes
				// "activate_item" do nothing. An icon that does not track its item keeps its shape
				// whether or not anyone carries it.
				arg = v.fallback_file_code == shapes_source ? v.fallback_shape : -1;
			}
		}
		// The check comes after all replacements, so it tests the picture that would really be
		// drawn, and a bad one uses up no slot.
		const int frames = image.count_frames();
		if (frames <= 0) {
			std::cout << "Shortcut bar: slot " << id << " hidden \u2014 shape " << image.get_shapenum()
			          << " does not exist\n";
			continue;
		}
		if (image.get_framenum() < 0 || image.get_framenum() >= frames) {
			std::cout << "Shortcut bar: slot " << id << " hidden \u2014 frame " << image.get_framenum()
			          << " does not exist for shape " << image.get_shapenum() << '\n';
			continue;
		}
		Slot& slot = slots[static_cast<size_t>(slot_count++)];
		slot.image = image;
		slot.id = id;
		slot.arg = arg;
	}
	// Leaving here also avoids a division by zero below.
	if (slot_count == 0) {
		return;
	}
	// Seven slots get 320 / 7 = 45 pixels each, leaving 5 unused at the right; in a game 400 wide
	// the first starts at x = 40.
	const int sw = bar_width / slot_count;
	const int first_x = (game_width - bar_width) / 2;
	for (int k = 0; k < slot_count; ++k) {
		Slot& slot = slots[static_cast<size_t>(k)];
		slot.rect = Rect{first_x + k * sw, top, sw, bar_height};
		slot.draw_x = slot.rect.x;
		slot.draw_y = top;
		if (const Shape_frame* frame = slot.image.lookup_frame().frame) {
			const int fw = frame->get_xleft() + frame->get_xright() + 1;
			const int fh = frame->get_yabove() + frame->get_ybelow() + 1;
			// A frame is drawn from its origin, not its corner, so xleft is added after centring.
			// In a slot 32 wide, a frame with xleft 10 and xright 9 is 20 wide and is drawn at 6 +
			// 10 = 16 from the slot's left.
			slot.draw_x = slot.rect.x + (sw - fw) / 2 + frame->get_xleft();
			slot.draw_y = top + (bar_height - fh) / 2 + frame->get_yabove();
		}
	}
}

void ShortcutBar_gump::update_gump() {
	// Item changes only raise the flag, so several of them between two updates cost one rebuild.
	if (needs_rebuild) {
		free_slots();
		build_slots();
		needs_rebuild = false;
	}
}

Gump::Rect ShortcutBar_gump::get_shape_rect() const {
	if (slot_count == 0) {
		return Rect{left, top, bar_width, height};
	}
	Rect r = slots[0].rect;
	for (int k = 1; k < slot_count; ++k) {
		const Rect& s = slots[static_cast<size_t>(k)].rect;
		// Both far edges are worked out before r.x and r.y move, since the old width and height
		// count from the old corner.
		const int x1 = std::max(r.x + r.w, s.x + s.w);
		const int y1 = std::max(r.y + r.h, s.y + s.h);
		r.x = std::min(r.x, s.x);
		r.y = std::min(r.y, s.y);
		r.w = x1 - r.x;
		r.h = y1 - r.y;
	}
	return r;
}

bool ShortcutBar_gump::has_point(int sx, int sy) const {
	return get_shape_rect().has_point(sx, sy);
}

void ShortcutBar_gump::paint() {
	Gump::paint();
	Game_window* gwin = window();
	Image_buffer8* buffer = current_paint_buffer();
	const Shape_library* library = Shape_library::get_instance();
	const int outline = gwin != nullptr ? gwin->get_outline_colour() : no_outline;
	for (int k = 0; k < slot_count; ++k) {
		const Slot& slot = slots[static_cast<size_t>(k)];
		int x = slot.draw_x + offset_x;
		int y = slot.draw_y + offset_y;
		local_to_screen(x, y);
		const Shape_frame* frame = slot.image.lookup_frame().frame;
		if (frame == nullptr) {
			continue;
		}
		slot.image.draw_at(x, y, 256);
		// Only colours 0 to 6 give an outline, and only when the bar does not start above the game
		// picture.
		if (frame->is_rle() && outline >= 0 && outline < no_outline && top >= 0 && buffer != nullptr &&
		    library != nullptr) {
			frame->draw_rle_outline(buffer, x, y, library->get_special_pixel(outline));
		}
	}
	if (gwin != nullptr) {
		gwin->set_painted();
	}
}

void ShortcutBar_gump::remove_timer() {
	if (timer != 0) {
		Ticks::remove_timer(timer);
		timer = 0;
	}
}

bool ShortcutBar_gump::handle_event(const SDL_Event& event) {
	Game_window* gwin = window();
	Gump_handler* gumps = handler();
	const Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	const bool notebook = Notebook_gump::get_instance() != nullptr;
	if ((gumps != nullptr && gumps->get_modal_depth() > 0) || (usecode != nullptr && usecode->has_active_frames()) ||
	    wait_for_click_running() || notebook) {
		// All these states let the event pass to others, but only the notebook also clears ready,
		// so the bar ignores the next event it could otherwise have taken.
		if (notebook) {
			ready = false;
		}
		return false;
	}
	const bool press = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
	const bool release = event.type == SDL_EVENT_MOUSE_BUTTON_UP;
	// When ready was clear, this event sets it again and is passed on without being acted upon.
	if ((!press && !release) || !ready) {
		ready = true;
		return false;
	}
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr || gumps == nullptr) {
		return false;
	}
	int gx = 0;
	int gy = 0;
	win->screen_to_game(static_cast<int>(event.button.x), static_cast<int>(event.button.y), false, gx, gy);
	Gump* on_top = gumps->find_gump_at(gx, gy, true);
	int tx = 0;
	int ty = 0;
	if (on_top != nullptr) {
		gumps->translate_point(on_top, gx, gy, tx, ty);
	}
	int bx = gx;
	int by = gy;
	gumps->translate_point(this, gx, gy, bx, by);
	// The band spans the buffer's width, not just the slots, so a click beside the icons is taken
	// as well but runs nothing.
	if (bx < left || bx > offset_x + width || by < top || by > top + height) {
		return false;
	}
	if (on_top != nullptr && on_top != this) {
		// Another gump lying over the bar gets the click. Clearing ready on a check mark makes the
		// bar pass over the event that follows, such as the release after this press.
		if (const Gump_button* button = on_top->on_button(tx, ty); button != nullptr && button->is_checkmark()) {
			ready = false;
		}
		return false;
	}
	// The press is taken so that nothing beneath reacts to it; the action waits for the release.
	if (press) {
		return true;
	}
	for (int k = 0; k < slot_count; ++k) {
		if (!slots[static_cast<size_t>(k)].rect.has_point(bx, by)) {
			continue;
		}
		// The second release of a double click cancels the single click begun by the first. A
		// click on another slot within the delay likewise replaces the waiting one.
		remove_timer();
		if (event.button.clicks < 2) {
			// Serial 3 and slot 2 pack into 3 * 16 + 2 = 50; push_click takes them apart again as
			// 50 & 15 = 2 and 50 >> 4 = 3.
			const intptr_t packed = (static_cast<intptr_t>(serial) << slot_bits) | k;
			timer = Ticks::add_timer(click_delay_ms, push_click, reinterpret_cast<void*>(packed));
		} else {
			run_double_action(k);
		}
		break;
	}
	return true;
}

void ShortcutBar_gump::handle_timer_event(const SDL_Event& event) {
	if (event.user.code != timer_code) {
		return;
	}
	const auto index = reinterpret_cast<intptr_t>(event.user.data1);
	// The serial refuses an event from an earlier bar, and the range check one whose slot vanished
	// in a rebuild during the delay.
	if (reinterpret_cast<intptr_t>(event.user.data2) == serial && index >= 0 && index < slot_count) {
		const Slot& slot = slots[static_cast<size_t>(index)];
		const std::shared_ptr<const Shortcutbar_action_entry> entry = Shortcutbar_action_entry::find(slot.id);
		if (entry && allowed(entry->needs_cheats)) {
			run_action(entry->action, slot.arg);
		}
	}
	// The timer has fired; clearing its number makes has_pending_timer answer false.
	remove_timer();
}

void ShortcutBar_gump::run_double_action(int index) {
	const Slot& slot = slots[static_cast<size_t>(index)];
	const std::shared_ptr<const Shortcutbar_action_entry> entry = Shortcutbar_action_entry::find(slot.id);
	if (!entry) {
		return;
	}
	if (!entry->alt_action.empty()) {
		// A double-click action barred for want of cheats runs nothing; it does not fall back to
		// the single-click action.
		if (allowed(entry->alt_needs_cheats)) {
			run_action(entry->alt_action, slot.arg);
		}
	} else if (allowed(entry->needs_cheats)) {
		run_action(entry->action, slot.arg);
	}
}

void ShortcutBar_gump::run_action(const std::string& action, int arg) {
	if (action.empty()) {
		return;
	}
	Game_window* gwin = window();
	const std::string prefix = numbered_item_action;
	if (action.compare(0, prefix.size(), prefix) == 0) {
		const size_t close = action.find(')', prefix.size());
		if (close == std::string::npos) {
			return;
		}
		// Anything but a plain decimal number that fits is no shape.
		const char* first = action.data() + prefix.size();
		const char* last = action.data() + close;
		int shapenum = 0;
		const auto [end, error] = std::from_chars(first, last, shapenum);
		// "activate_item(12)" gives 12, while "()", "(-5)", "(12x)" and a number too large for an
		// int run nothing. The minus sign needs its own test because from_chars accepts it.
		if (first == last || *first == '-' || error != std::errc{} || end != last) {
			return;
		}
		if (gwin != nullptr) {
			gwin->activate_party_item(shapenum, any, any);
		}
		return;
	}
	if (action == item_action) {
		// An arg of -1 marks a slot without an item to activate.
		if (arg >= 0 && gwin != nullptr) {
			gwin->activate_party_item(arg, any, any);
		}
		return;
	}
	if (const Key_action_handler handler = find_action_handler(action)) {
		// Key actions receive four times -1; the slot's arg is not handed to them.
		const int32_t args[4] = {-1, -1, -1, -1};
		handler(args);
	}
}

void ShortcutBar_gump::hide() {
	Hud_bar::hide(self, hidden_bar());
}

void ShortcutBar_gump::show() {
	Hud_bar::show(self, hidden_bar());
}

bool ShortcutBar_gump::is_shown() {
	return self != nullptr && Hud_bar::is_open(self);
}

void ShortcutBar_gump::note_item_shape(int shapenum) {
	for (const auto& [id, icon] : get_shortcutbar_icon_table()) {
		if (!icon) {
			continue;
		}
		for (const Shortcutbar_icon_variant& v : icon->variants) {
			// One match is enough, since a rebuild renews every slot.
			if (v.present && v.tracks_item && v.file_code == shapes_source && v.shape == shapenum) {
				needs_rebuild = true;
				return;
			}
		}
	}
}

Game_object* ShortcutBar_gump::find_party_item(int shapenum, int framenum, int quality) {
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return nullptr;
	}
	// The call is not told the array's size, so the array must have room for everyone it can list.
	std::array<Actor*, 9> party{};
	const int count = gwin->list_party_members(party.data(), true);
	for (int i = 0; i < count; ++i) {
		if (Actor* member = party[static_cast<size_t>(i)]) {
			// find_content takes the quality before the frame, the reverse of this method's own
			// order. Members are searched in party order, so the earliest carrier's item is
			// returned.
			if (Game_object* found = member->find_content(shapenum, quality, framenum)) {
				return found;
			}
		}
	}
	return nullptr;
}
