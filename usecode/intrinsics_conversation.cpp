// The intrinsics of conversations and spoken text: faces, answers, menus,
// numbers, books, scrolls and signs, texts over objects, speech and the
// player's click on an object.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "app/pointer_cursor.h"
#include "audio/audio.h"
#include "files/ticks.h"
#include "friend/conversation_share.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/book_gump.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/scroll_gump.h"
#include "gumps/sign_gump.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "input/wait_for_click.h"
#include "shapes/font_map.h"
#include "usecode/conversation.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"

#include <SDL3/SDL.h>

#include <cstring>

namespace {
// Anything but an integer reads as 0, which the face intrinsics then use as frame or slot 0.
int conversation_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// The result can be null, so each caller tests it before use.
Game_window* gwin_or_null() {
	return Game_window::get_instance();
}

// The text of an answer element: a text, or the empty text for an unset
// value or an empty array.
const std::string* listed_text(const Uc_value& v) {
	return v.text_or_null();
}

// Length and bytes must both agree, so case and spaces count, and an empty text passes only if the
// list holds one.
bool is_guest_shop_answer(const std::vector<std::string>& allowed, const std::string& text) {
	for (const std::string& a : allowed) {
		if (a.size() == text.size() && std::memcmp(a.data(), text.data(), a.size()) == 0) {
			return true;
		}
	}
	return false;
}
} // namespace

Uc_value Usecode_internal::show_npc_face(Uc_value* parms, int) {
	// The qualified name reaches the machine's own routine; a plain call would find this intrinsic
	// instead. The last argument is the slot, and -1 names none in particular.
	Usecode_machine::show_npc_face(parms[0], parms[1], -1);
	return Uc_value();
}

Uc_value Usecode_internal::show_npc_face0(Uc_value* parms, int) {
	Usecode_machine::show_npc_face(parms[0], parms[1], 0);
	return Uc_value();
}

Uc_value Usecode_internal::show_npc_face1(Uc_value* parms, int) {
	Usecode_machine::show_npc_face(parms[0], parms[1], 1);
	return Uc_value();
}

Uc_value Usecode_internal::remove_npc_face(Uc_value* parms, int) {
	Usecode_machine::remove_npc_face(parms[0]);
	return Uc_value();
}

Uc_value Usecode_internal::remove_npc_face0(Uc_value*, int) {
	// Text still waiting is flushed while the face is there, and only then is the slot emptied.
	flush_text_displays();
	get_conversation().remove_face_slot(0);
	return Uc_value();
}

Uc_value Usecode_internal::remove_npc_face1(Uc_value*, int) {
	flush_text_displays();
	get_conversation().remove_face_slot(1);
	return Uc_value();
}

// The script gives the frame; the slot is fixed at 0, and at 1 in the next intrinsic.
Uc_value Usecode_internal::change_npc_face0(Uc_value* parms, int) {
	flush_text_displays();
	get_conversation().change_face_frame(conversation_int_of(parms[0]), 0);
	return Uc_value();
}

Uc_value Usecode_internal::change_npc_face1(Uc_value* parms, int) {
	flush_text_displays();
	get_conversation().change_face_frame(conversation_int_of(parms[0]), 1);
	return Uc_value();
}

// Puts slot 0 back to frame 0; a face in slot 1 keeps its frame.
Uc_value Usecode_internal::reset_conv_face(Uc_value*, int) {
	flush_text_displays();
	get_conversation().change_face_frame(0, 0);
	return Uc_value();
}

Uc_value Usecode_internal::set_conversation_slot(Uc_value* parms, int) {
	get_conversation().set_current_slot(conversation_int_of(parms[0]));
	return Uc_value();
}

Uc_value Usecode_internal::init_conversation(Uc_value*, int) {
	// Ends whatever conversation is still open, so that the new one starts from nothing.
	finish_conversation();
	return Uc_value();
}

// Flushes the text before closing, then marks the whole window for repainting, because faces and
// text may have covered any part of it.
Uc_value Usecode_internal::end_conversation(Uc_value*, int) {
	flush_text_displays();
	get_conversation().close();
	if (Game_window* gwin = gwin_or_null()) {
		gwin->set_all_dirty();
	}
	return Uc_value();
}

// Normally passes the value straight on. During a guest's purchase only the texts in
// guest_shop_answers reach the list, and others are dropped silently.
Uc_value Usecode_internal::add_answer(Uc_value* parms, int) {
	Conversation& conv = get_conversation();
	const Uc_value& val = parms[0];
	// The filter needs both a purchase under way and the shop function at the front of the call
	// stack. The order matters: the stack must be known to hold an entry with a function before
	// its id is read.
	const bool guest_shop = guest_purchase_actor != nullptr && guest_shop_function >= 0 && !call_stack.empty() &&
	                        call_stack.front() && call_stack.front()->function != nullptr &&
	                        call_stack.front()->function->id == guest_shop_function;
	if (!guest_shop) {
		conv.add_answer_value(val);
		return Uc_value();
	}
	if (val.is_array() && val.count() > 0) {
		// Elements are judged one by one, so an array with one allowed text among three adds just
		// that one.
		for (const Uc_value& e : val.get_elements()) {
			const std::string* text = listed_text(e);
			if (text != nullptr && is_guest_shop_answer(guest_shop_answers, *text)) {
				conv.add_answer_value(e);
			}
		}
		return Uc_value();
	}
	if (val.get_type() == Uc_value::string_type || val.is_unset()) {
		// An unset value is treated as the empty text here. Values of other types, such as
		// numbers, add nothing under the filter.
		const std::string text = val.is_unset() ? std::string() : val.get_text();
		if (is_guest_shop_answer(guest_shop_answers, text)) {
			conv.add_answer_value(val);
		}
	}
	return Uc_value();
}

Uc_value Usecode_internal::remove_answer(Uc_value* parms, int) {
	get_conversation().remove_answer_value(parms[0]);
	return Uc_value();
}

Uc_value Usecode_internal::push_answers(Uc_value*, int) {
	get_conversation().push_answers();
	return Uc_value();
}

Uc_value Usecode_internal::pop_answers(Uc_value*, int) {
	Conversation& conv = get_conversation();
	// With nothing pushed, both the current answers and the choice stay. After a pop the choice is
	// forgotten, since it was made from the list just left.
	if (!conv.answer_stack_empty()) {
		conv.pop_answers();
		forget_chosen_answer();
	}
	return Uc_value();
}

Uc_value Usecode_internal::clear_answers(Uc_value*, int) {
	get_conversation().drop_answers();
	return Uc_value();
}

Uc_value Usecode_internal::select_from_menu(Uc_value*, int) {
	// Cleared before asking, so that an earlier choice cannot pass for a new one.
	forget_chosen_answer();
	// With no answers listed no choice can be made: the empty text at once.
	if (!get_conversation().has_answers()) {
		return Uc_value(std::string());
	}
	get_user_choice();
	// The text is copied into the result before the choice is forgotten. If nothing was chosen,
	// the result is the empty text.
	Uc_value result(get_chosen_answer() ? *get_chosen_answer() : std::string());
	forget_chosen_answer();
	return result;
}

// Like select_from_menu, but gives a position counted from 1: the first answer, index 0, returns
// 1. That leaves 0 for a menu without answers.
Uc_value Usecode_internal::select_from_menu2(Uc_value*, int) {
	forget_chosen_answer();
	if (!get_conversation().has_answers()) {
		return Uc_value(0);
	}
	const int choice = get_user_choice();
	forget_chosen_answer();
	return Uc_value(choice + 1);
}

// Returns the starting value unchanged when there is no gump handler to ask with.
Uc_value Usecode_internal::input_numeric_value(Uc_value* parms, int) {
	const int minimum = conversation_int_of(parms[0]);
	const int maximum = conversation_int_of(parms[1]);
	const int step = conversation_int_of(parms[2]);
	const int value = conversation_int_of(parms[3]);
	// Paired with share_number_prompt_end below; a new way out of this function must call that
	// too.
	share_number_prompt(minimum, maximum, value);
	int chosen = value;
	Game_window* gwin = gwin_or_null();
	if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
		// While the prompt is open the conversation serves as its background. The earlier
		// background is put back afterwards, since the handler outlives this call.
		Paintable* saved = gumps->get_background();
		gumps->set_background(&get_conversation());
		chosen = gumps->prompt_for_number(minimum, maximum, step, value, nullptr, nullptr);
		gumps->set_background(saved);
	}
	share_number_prompt_end();
	// item_say stays silent while text is pending, so the mark is cleared once the number is in.
	get_conversation().clear_text_pending();
	return Uc_value(chosen);
}

Uc_value Usecode_internal::display_runes(Uc_value* parms, int) {
	const Uc_value& lines = parms[1];
	// A single text, or an empty array, makes a sign of one line.
	const bool many = lines.is_array() && lines.count() > 0;
	const int count = many ? lines.count() : 1;
	auto sign = std::make_unique<Sign_gump>(conversation_int_of(parms[0]), count);
	for (int i = 0; i < count; i++) {
		const Uc_value& e = many ? lines.element(i) : lines;
		const std::string* text = e.text_or_null();
		// A copy, because the mapping changes the text in place and the script's own value must
		// stay as it was.
		std::string line = text != nullptr ? *text : std::string();
		map_text_for_fonts(line);
		sign->add_line(i, line);
	}
	int x = 0;
	int y = 0;
	// Shows the sign until a click; where the click fell does not matter. The sign is destroyed
	// before the repaint, so it is no longer there to be drawn.
	wait_for_click(x, y, 0, nullptr, false, sign.get(), false);
	sign.reset();
	if (Game_window* gwin = gwin_or_null()) {
		gwin->paint_all();
	}
	return Uc_value();
}

// Takes the first source that has an answer: an object set beforehand, a tile set beforehand, the
// calling item on event 4, an item already clicked, and last a new click. The result is the object
// with x, y and lift, or plain 0 if no click came.
Uc_value Usecode_internal::click_on_item(Uc_value*, int) {
	Game_object* obj = nullptr;
	Tile_pos pos(0, 0, 0);
	bool found = false;
	if (Game_object* over = click_object_override()) {
		obj = over;
		pos = obj->get_tile_pos();
		Click_overrides o = take_click_overrides();
		Game_object* next = nullptr;
		// Queued objects are held weakly, and those that no longer exist are skipped. From a queue
		// of a vanished object, a chest and a door, the chest becomes the next override and the
		// door stays queued.
		while (!o.queued.empty() && next == nullptr) {
			next = o.queued.front().lock().get();
			o.queued.erase(o.queued.begin());
		}
		o.object = next != nullptr ? next->weak_from_this() : std::weak_ptr<Game_object>();
		o.has_object = next != nullptr;
		// Using an object override also discards a tile that was set.
		o.has_tile = false;
		restore_click_overrides(o);
		found = true;
	} else if (const Tile_pos* tile = click_tile_override()) {
		// Copied before the overrides are taken, since the pointer may not stay good after that.
		// Only the tile is used up; the rest is put back.
		pos = *tile;
		Click_overrides o = take_click_overrides();
		o.has_tile = false;
		restore_click_overrides(o);
		found = true;
	} else if (frame != nullptr && frame->event == 4 && get_caller_item() != nullptr) {
		obj = get_caller_item();
		pos = obj->get_tile_pos();
		found = true;
	}
	bool wait_allowed = true;
	// The call can clear wait_allowed. If it does so without giving an item, the result is 0 and
	// the player is not asked.
	if (!found && get_acting_actor() != nullptr) {
		if (Game_object* clicked = take_clicked_item(wait_allowed)) {
			obj = clicked;
			pos = obj->get_tile_pos();
			found = true;
		}
	}
	if (!found) {
		if (!wait_allowed) {
			return Uc_value(0);
		}
		int px = 0;
		int py = 0;
		if (!wait_for_click(px, py, 2, nullptr, true, nullptr, false)) {
			return Uc_value(0);
		}
		Game_window* gwin = gwin_or_null();
		const int tx = gwin != nullptr ? gwin->get_scrolltx() : 0;
		const int ty = gwin != nullptr ? gwin->get_scrollty() : 0;
		// The scroll position is in tiles and the click in pixels, 8 to a tile: with scroll 100, a
		// click at pixel 85 falls on tile 110.
		pos = Tile_pos(tx + px / 8, ty + py / 8, 0);
		Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
		// Gumps lie over the map, so they are asked first. An object found in one is returned with
		// the map tile under the click, not with a position of its own.
		Gump* gump = gumps != nullptr ? gumps->find_gump_at(px, py, false) : nullptr;
		if (gump != nullptr) {
			int gx = px;
			int gy = py;
			gumps->translate_point(gump, px, py, gx, gy);
			obj = gump->find_object(gx, gy);
			if (obj == nullptr) {
				obj = gump->find_actor(gx, gy);
			}
		} else if (gwin != nullptr) {
			obj = gwin->object_at_screen_point(px, py);
			if (obj != nullptr) {
				// The object's own tile replaces the one under the pointer, as the picture can
				// reach over other tiles.
				pos = obj->get_tile_pos();
			}
		}
	}
	// The cast makes the missing object a null object pointer, so element 0 is an object value
	// either way.
	return Uc_value::make_array({obj != nullptr ? Uc_value(obj) : Uc_value(static_cast<Game_object*>(nullptr)),
	                             Uc_value(pos.x), Uc_value(pos.y), Uc_value(pos.z)});
}

// While conversation text is pending the words are dropped, not kept for later.
Uc_value Usecode_internal::item_say(Uc_value* parms, int) {
	if (!get_conversation().is_text_pending()) {
		say_over_item(parms[0], parms[1]);
	}
	return Uc_value();
}

Uc_value Usecode_internal::clear_item_say(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	Game_window* gwin = gwin_or_null();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->remove_text(obj);
	}
	// Removing the visible text is not enough, as scripts for the object could bring up more.
	// Passing the last script found continues the search after it. The scripts are silenced, not
	// halted as in halt_scheduled.
	for (Usecode_script* s = Usecode_script::find_for_object(obj); s != nullptr;
	     s = Usecode_script::find_for_object(obj, s)) {
		s->silence_barks();
	}
	return Uc_value();
}

Uc_value Usecode_internal::book_mode(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	Game_window* gwin = gwin_or_null();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// The Avatar's flag 34 decides the font for shapes 707 and 705 only; the others use font 4 in
	// either case.
	const int font = avatar != nullptr && avatar->get_flag(34) ? 4 : 8;
	Text_gump* gump;
	switch (obj->get_shapenum()) {
	case 707:
		gump = new Scroll_gump(font);
		break;
	case 705:
		gump = new Book_gump(font);
		break;
	case 797:
		gump = new Scroll_gump(4);
		break;
	default:
		gump = new Book_gump(4);
		break;
	}
	// The new gump is handed over to set_book; nothing here deletes it.
	set_book(gump);
	return Uc_value();
}

Uc_value Usecode_internal::book_mode_ex(Uc_value* parms, int num_parms) {
	const bool scroll = parms[0].is_int() && parms[0].to_int() != 0;
	const int font = conversation_int_of(parms[1]);
	// The third argument is read only if the script passed one; otherwise -1 stands for no shape
	// given.
	const int shape = num_parms > 2 ? conversation_int_of(parms[2]) : -1;
	if (scroll) {
		set_book(new Scroll_gump(font, shape));
	} else {
		set_book(new Book_gump(font, shape));
	}
	return Uc_value();
}

Uc_value Usecode_internal::halt_scheduled(Uc_value* parms, int) {
	if (Game_object* obj = value_to_object(parms[0])) {
		Usecode_script::halt_all_for_object(obj);
	}
	return Uc_value();
}

Uc_value Usecode_internal::in_usecode(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr && Usecode_script::find_for_object(obj) != nullptr ? 1 : 0);
}

// True only for an actor whose current action is an if-else path; an object that is no actor, or
// an actor without an action, gives 0.
Uc_value Usecode_internal::in_usecode_path(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	Actor_action* action = actor != nullptr ? actor->get_action() : nullptr;
	return Uc_value(action != nullptr && action->as_if_else_path() != nullptr ? 1 : 0);
}

Uc_value Usecode_internal::get_speech_track(Uc_value*, int) {
	return Uc_value(Usecode_machine::get_speech_track());
}

namespace {
// Speech number from an argument: false when it ends the conversation.
bool speech_number(Usecode_internal& m, const Uc_value& v, int& n) {
	// A value that is no integer selects track 0 and does not end the conversation.
	if (!v.is_int()) {
		m.set_speech_track(0);
		n = 0;
		return true;
	}
	n = v.to_int();
	// Set before the sign is tested, so a negative number is recorded as the track even though it
	// ends the conversation.
	m.set_speech_track(n);
	if (n < 0) {
		m.finish_conversation();
		return false;
	}
	return true;
}
} // namespace

// Returns 0 only for a negative number. It does not wait for the sound to end; it waits for a
// click, and only if the track has a face.
Uc_value Usecode_internal::start_speech(Uc_value* parms, int) {
	int n = 0;
	if (!speech_number(*this, parms[0], n)) {
		return Uc_value(0);
	}
	play_speech_line(n);
	// The face is looked up from the track set by speech_number; -1 means there is none to show.
	const int face = si_speech_for_kind(Usecode_machine::get_speech_track());
	if (face != -1) {
		Usecode_machine::show_npc_face(Uc_value(face), Uc_value(0), -1);
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 0, nullptr, false, nullptr, false);
		Usecode_machine::remove_npc_face(Uc_value(face));
	}
	return Uc_value(1);
}

// Unlike start_speech, this stays in a loop of its own until no sound is playing, and keeps the
// screen and pointer alive meanwhile.
Uc_value Usecode_internal::start_blocking_speech(Uc_value* parms, int) {
	int n = 0;
	if (!speech_number(*this, parms[0], n)) {
		return Uc_value(0);
	}
	play_speech_line(n);
	Game_window* gwin = gwin_or_null();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->remove_texts();
	}
	const int face = si_speech_for_kind(Usecode_machine::get_speech_track());
	if (face != -1) {
		Usecode_machine::show_npc_face(Uc_value(face), Uc_value(0), -1);
	}
	Audio* audio = Audio::get_ptr();
	// The pointer follows the mouse while the speech plays, drawn over
	// each frame; it ends as visible as it began.
	Pointer_cursor* pointer = Pointer_cursor::current();
	const bool pointer_was_visible = pointer != nullptr && pointer->is_visible();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	uint64_t paint_mark = SDL_GetTicks();
	do {
		conversation_idle_step();
		// A short look for input between frames, so that the loop neither
		// spins nor keeps the pointer waiting.
		const uint64_t look_until = Ticks::now_ms() + 10;
		// Waits at most about 10 ms in steps of 1 ms. Peeking leaves the event in the queue, so
		// the polling loop below still receives it.
		for (;;) {
			SDL_PumpEvents();
			SDL_Event peeked;
			if (SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0 ||
			    Ticks::now_ms() >= look_until) {
				break;
			}
			Ticks::sleep_ms(1);
		}
		// Hidden before painting and shown again after it, so that the pointer does not become
		// part of the painted frame.
		if (pointer != nullptr) {
			pointer->hide();
		}
		bool pointer_moved = false;
		SDL_Event ev;
		// Empties the queue each time round. Only mouse movement is used; keys and clicks taken
		// here are dropped and cannot act after the speech.
		while (SDL_PollEvent(&ev)) {
			if (ev.type != SDL_EVENT_MOUSE_MOTION || pointer == nullptr || win == nullptr) {
				continue;
			}
			// Two conversions: from window to renderer coordinates, then from there to the game's
			// own pixels.
			if (win->get_renderer() != nullptr) {
				SDL_ConvertEventToRenderCoordinates(win->get_renderer(), &ev);
			}
			int gx = static_cast<int>(ev.motion.x);
			int gy = static_cast<int>(ev.motion.y);
			win->screen_to_game(gx, gy, gwin->get_fastmouse() && win->is_fullscreen(), gx, gy);
			pointer->move(gx, gy);
			pointer_moved = true;
		}
		const uint64_t now = SDL_GetTicks();
		if (gwin != nullptr) {
			// Paints about every 50 ms, or at once when an area is already marked dirty.
			if (now >= paint_mark + 50 || gwin->get_dirty().w > 0) {
				gwin->paint_dirty();
				// The mark moves in whole steps to keep an even beat after a delay: from 1000,
				// with the clock at 1130, it goes to 1100 and not to 1130.
				while (paint_mark + 50 < now) {
					paint_mark += 50;
				}
			}
			if (pointer != nullptr) {
				pointer->show();
			}
			// After a repaint the frame is shown as usual. If only the pointer moved, a small area
			// around it is enough, one pixel wider on each side: a 16 pixel image shows 18.
			if (gwin->was_painted()) {
				gwin->show_if_painted();
			} else if (pointer_moved && pointer != nullptr && win != nullptr) {
				win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
				          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
			}
		}
	} while (audio != nullptr && audio->any_sound_playing());
	// The face outlasts the sound and stays until the player clicks.
	if (face != -1) {
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 0, nullptr, false, nullptr, false);
		Usecode_machine::remove_npc_face(Uc_value(face));
	}
	// The loop leaves the pointer shown, so one that began hidden is hidden again, but only if it
	// is still the current pointer.
	if (pointer != nullptr && Pointer_cursor::current() == pointer && !pointer_was_visible) {
		pointer->hide();
	}
	return Uc_value(1);
}
