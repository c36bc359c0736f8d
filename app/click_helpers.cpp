/*
 * Helpers around clicks and the objects they concern. One shared record holds a guest's click
 * until the item it was meant for asks for it, within ten seconds. The others build an object tree
 * from a world-sync record, use a key from the keyring on a locked object by way of a short-lived
 * real key, and show a message in the middle of the screen. Apart from the click record they keep
 * no state between calls.
 */
#include "app/click_helpers.h"

#include "actors/actor.h"
#include "app/party_queries.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/container_game_object.h"
#include "imagewin/image_window8.h"
#include "objs/object_factory.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "usecode/keyring.h"
#include "usecode/click_object.h"
#include "usecode/ucmachine.h"

namespace {
constexpr uint64_t pending_click_ms = 10000;
constexpr int flag_invisible = 0;
constexpr int flag_okay_to_take = 11;
constexpr int key_shape = 641;
constexpr int flag_temporary = 18;
constexpr int wait_text = 5748;
} // namespace

Guest_pending_click& guest_pending_click() {
	static Guest_pending_click record;
	return record;
}

void set_guest_pending_click(Game_object* clicked, Game_object* item) {
	Guest_pending_click& r = guest_pending_click();
	// Weak references keep neither object alive, so a click on an object that has since been
	// destroyed is simply lost. A new click replaces the old one.
	r.clicked = clicked != nullptr ? clicked->weak_from_this() : Game_object_weak{};
	r.item = item != nullptr ? item->weak_from_this() : Game_object_weak{};
	r.deadline_ms = Ticks::now_ms() + pending_click_ms;
}

Game_object* take_clicked_item(Game_object* item, bool& may_ask) {
	const Game_window* gwin = Game_window::get_instance();
	// Set before the first return, so the caller can rely on it even when no click is found. It is
	// false only for an item that is a guest actor.
	may_ask = !(item != nullptr && gwin != nullptr && gwin->is_guest_actor(item));
	Guest_pending_click& r = guest_pending_click();
	const Game_object_shared clicked = r.clicked.lock();
	if (!clicked) {
		return nullptr;
	}
	const Game_object_shared answers = r.item.lock();
	const bool matches = answers ? answers.get() == item : item == nullptr;
	if (!matches || Ticks::now_ms() > r.deadline_ms) {
		// A call for another item leaves the record as it is, so the right item can still take the
		// click before the deadline.
		return nullptr;
	}
	// Emptied on success, so a click is handed out once.
	r = Guest_pending_click{};
	return clicked.get();
}

Game_object_shared create_object_from_sync_record(const Sync_object_record& record) {
	const Shape_library* library = Shape_library::get_instance();
	// Compared as unsigned before the cast to int, so a huge shape number is refused and cannot
	// turn negative. The frame is tested the same way below.
	if (library == nullptr || record.shape >= static_cast<uint32_t>(library->get_num_shapes())) {
		return nullptr;
	}
	const int shape = static_cast<int>(record.shape);
	if (record.frame >= static_cast<uint32_t>(ShapeID(shape, 0).count_frames())) {
		return nullptr;
	}
	const int frame = static_cast<int>(record.frame);
	const ShapeID id(shape, frame);
	const Game_window* gwin = Game_window::get_instance();
	Game_object_shared obj =
	    make_movable_object_for_info(gwin != nullptr ? gwin->get_map() : nullptr, id.get_info(), shape, frame, 0, 0, 0);
	if (!obj) {
		return nullptr;
	}
	obj->set_quality(static_cast<int>(record.quality));
	if ((record.flags & 1) != 0) {
		obj->set_flag(flag_okay_to_take);
	} else {
		obj->clear_flag(flag_okay_to_take);
	}
	if ((record.flags & 2) != 0) {
		obj->set_flag(flag_invisible);
	}
	if (Container_game_object* c = obj->to_container()) {
		for (const Sync_object_record& inner : record.contents) {
			// An inner record that cannot be made is left out and the rest of the container is
			// still built. Contents of an object that is no container are ignored.
			if (Game_object_shared made = create_object_from_sync_record(inner)) {
				c->add(made.get(), true);
			}
		}
	}
	return obj;
}

bool make_key_from_ring(Actor* actor, Game_object* locked) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || locked == nullptr || gwin == nullptr || gwin->get_usecode() == nullptr) {
		return false;
	}
	Usecode_machine* usecode = gwin->get_usecode();
	const int quality = locked->get_quality();
	if (!usecode->get_keyring().contains(quality)) {
		return false;
	}
	// The key's frame follows from the quality: 70 % 32 gives frame 6. The full quality is set on
	// the key below.
	Game_object_shared key = make_movable_object(key_shape, quality % 32);
	if (!key) {
		return false;
	}
	key->set_quality(quality);
	key->set_flag(flag_temporary);
	Game_object* holder = backpack_or_self(actor);
	if (holder == nullptr || !holder->add(key.get(), true)) {
		return false;
	}
	// The shared pointer held here keeps the key alive even if its usecode removes it, so the call
	// after it still has an object.
	use_with_click_object(usecode, locked, [&key] { key->activate(1); });
	// Whatever its usecode did, the made key goes again.
	key->remove_self();
	// True says that a key was made and used, not that the lock opened.
	return true;
}

void show_center_message(const std::string& first, const std::string& second) {
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Game_window* gwin = Game_window::get_instance();
	if (!font || gwin == nullptr || gwin->get_win() == nullptr) {
		return;
	}
	gwin->clear_screen(true);
	Image_window8* win = gwin->get_win();
	Image_buffer8* ib = win->get_ib8();
	const int x = gwin->get_game_width() / 2;
	// A third of the height, but not under 20: height 200 gives 66, with the second line at 84 and
	// the waiting line at 116.
	const int y = gwin->get_game_height() < 63 ? 20 : gwin->get_game_height() / 3;
	font->draw_text_centred(ib, x, y, first.c_str());
	if (!second.empty()) {
		font->draw_text_centred(ib, x, y + 18, second.c_str());
	}
	font->draw_text_centred(ib, x, y + 50, Message_table::message_text(wait_text));
	// The frame is shown at once, so it is counted here and the painted mark is cleared.
	win->show(0, 0, gwin->get_game_width(), gwin->get_game_height());
	gwin->count_shown_frame();
	gwin->clear_painted();
}
