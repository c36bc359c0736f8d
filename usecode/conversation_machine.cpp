// The usecode machine's side of conversations: the say text shown piece by
// piece or into a book, the waits for a click and for a choice, NPC faces by
// value, texts over objects and spoken lines.
#include "actors/actor.h"
#include "audio/audio.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/text_gump.h"
#include "input/wait_for_click.h"
#include "shapes/font_map.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "usecode/ucinternal.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <limits>

namespace {
// A face value of this size, positive or negative, becomes 0 in face_shape_for and so goes on to
// the skin table unless get_petra_face maps 0 elsewhere.
constexpr int avatar_face_number = 356;
constexpr int si_hidden_face = 296;
constexpr int si_hidden_npc = 277;
constexpr int hidden_stats_message = 752;
constexpr int subtitle_function = 0x614;
// A key's place in this string is the index of the answer it picks: '1' gives 0, '9' gives 8 and
// 'a' gives 9. wait_for_answer takes 'e' earlier, to move the highlight.
constexpr char choice_keys[] = "123456789abcdefghijklmnopqrstuvwxyz";

// Without a window or a palette the answer is false, so click_to_continue still needs its own
// window check.
bool faded_out() {
	Game_window* gwin = Game_window::get_instance();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	return pal != nullptr && pal->is_faded_out();
}

void paint_all() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
	}
}
} // namespace

// Builds up one pending text over several calls until show_pending_text or text_to_book takes it.
// A null changes nothing, but an empty string does start a pending text.
void Usecode_machine::append_text(const char* text) {
	if (text == nullptr) {
		return;
	}
	if (pending_text) {
		*pending_text += text;
	} else {
		pending_text = text;
	}
}

// With a book open the whole text goes there. Otherwise it is cut at each '~' and a click follows
// each piece: "Hello~~Bye" shows "Hello", waits, skips both tildes, shows "Bye" and waits again. A
// '*' at the start of a piece is one more wait; further in, it is passed on as text.
void Usecode_machine::show_pending_text() {
	if (!pending_text) {
		return;
	}
	if (book) {
		text_to_book();
		return;
	}
	// Text still waiting on screen gets its click before a new piece is shown.
	flush_text_displays();
	// The loop runs on a copy, so a change to pending_text during the waits cannot shift the
	// indexes.
	const std::string text = *pending_text;
	size_t i = 0;
	while (i < text.size() && text[i] != '\0') {
		if (text[i] == '*') {
			click_to_continue();
			i++;
			continue;
		}
		const size_t tilde = text.find('~', i);
		if (tilde == std::string::npos) {
			conversation.show_npc_text(text.substr(i));
			click_to_continue();
			break;
		}
		conversation.show_npc_text(text.substr(i, tilde - i));
		click_to_continue();
		i = tilde + 1;
		// Two tildes count as one break. Without this skip the next round would show an empty
		// piece and wait for a click on it.
		if (i < text.size() && text[i] == '~') {
			i++;
		}
	}
	pending_text.reset();
}

// The text is cleared once the book has it, so a second call adds nothing.
void Usecode_machine::text_to_book() {
	if (!pending_text || !book) {
		return;
	}
	std::string text = *pending_text;
	map_text_for_fonts(text);
	book->add_text(text.c_str());
	pending_text.reset();
}

// With a book this turns the pages until none is left; otherwise it waits only if the conversation
// has text that nobody has clicked away.
void Usecode_machine::flush_text_displays() {
	if (book) {
		int x = 0;
		int y = 0;
		while (book->show_next_page()) {
			// A false result from the wait drops the remaining pages, yet the repaint below still
			// runs.
			if (!wait_for_click(x, y, 0, nullptr, false, book.get(), true)) {
				break;
			}
		}
		paint_all();
		return;
	}
	if (conversation.is_text_pending()) {
		click_to_continue();
	}
}

// The wait is skipped while the screen is faded out or there is no window. The pending mark is
// cleared in either case, or flush_text_displays would wait again for the same text.
void Usecode_machine::click_to_continue() {
	if (!faded_out() && Game_window::get_instance() != nullptr) {
		paint_all();
		int x = 0;
		int y = 0;
		char key = 0;
		wait_for_click(x, y, 0, &key, false, &conversation, true);
	}
	conversation.clear_text_pending();
}

// Returns an index into the answers, or -1 when SDL events are not running or the wait gave up.
// Each round repaints first, so a moved highlight shows, and a choice outside the list simply
// starts another round.
int Usecode_machine::wait_for_answer() {
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return -1;
	}
	const int n = static_cast<int>(conversation.get_answers().size());
	while (true) {
		paint_all();
		int x = 0;
		int y = 0;
		char key = 0;
		int choice = -1;
		if (!wait_for_click(x, y, 0, &key, false, &conversation, true)) {
			// A false wait means one of two things: it gave up, which ends the question, or it was
			// broken off, which counts as choosing "bye".
			if (wait_for_click_gave_up) {
				return -1;
			}
			choice = conversation.answer_index_of("bye");
		} else if ((key & ~0x20) == 'E') {
			// Clearing bit 0x20 makes 'e' (0x65) equal 'E' (0x45), so both keys arrive here; the
			// small letter steps forward, the capital back.
			conversation.step_highlight(key == 'e' ? 1 : -1);
			continue;
		} else if (key == 28 || key == 29) {
			conversation.step_highlight(key == 28 ? -1 : 1);
			continue;
		} else if (key == 30 || key == 31) {
			conversation.step_highlight_row(key == 30 ? -1 : 1);
			continue;
		} else if (key == ' ') {
			choice = conversation.get_highlighted();
		} else if (key != 0) {
			// The key is not zero here. strchr would find the string's end for a zero and give
			// index 35.
			const char* at = std::strchr(choice_keys, key);
			if (at == nullptr) {
				continue;
			}
			choice = static_cast<int>(at - choice_keys);
		} else {
			choice = conversation.answer_at_point(x, y);
		}
		if (choice >= 0 && choice < n) {
			return choice;
		}
	}
}

// chosen_answer is emptied first, so after a result of -1 no earlier choice is left in it.
int Usecode_machine::get_user_choice() {
	chosen_answer.reset();
	if (!conversation.has_answers()) {
		return -1;
	}
	conversation.show_answers();
	const int choice = wait_for_answer();
	const std::vector<std::string>& answers = conversation.get_answers();
	if (choice < 0 || static_cast<size_t>(choice) >= answers.size()) {
		conversation.hide_answers();
		return -1;
	}
	// Copied before hide_answers, so the stored text does not depend on what hiding does to the
	// list.
	chosen_answer = answers[static_cast<size_t>(choice)];
	conversation.hide_answers();
	return choice;
}

// Takes over b and lets go of the book held before. A null leaves no book, and later text goes to
// the conversation again.
void Usecode_machine::set_book(Text_gump* b) {
	book.reset(b);
}

// Turns a value into a face shape; a negative result means no face. An integer names the face by
// its size, while another value must be an actor. frame changes only when the skin table supplies
// the face.
int Usecode_machine::face_shape_for(const Uc_value& v, Actor*& actor, int& frame) {
	Conversation::hide_portrait_flag = false;
	actor = nullptr;
	Game_object* obj = value_to_object(v);
	int face;
	if (!v.is_int()) {
		actor = as_actor_or_null(obj);
		if (actor == nullptr) {
			return -1;
		}
		// Narrowing to 16 bits turns 65535 into -1, which callers take as no face.
		face = static_cast<int16_t>(actor->get_npc_num());
		if (face < 0) {
			return face;
		}
	} else {
		actor = as_actor_or_null(obj);
		// INT_MIN has no magnitude in an int: it names what INT_MAX names.
		const int n = v.to_int();
		face = n == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(n);
		if (face == avatar_face_number) {
			face = 0;
		}
	}
	face = Misc_shape_tables::get_petra_face(face);
	if (face == si_hidden_face) {
		if (game_type == SERPENT_ISLE) {
			Actor* item = as_actor_or_null(get_caller_item());
			// Only when this NPC is itself the caller does the portrait get hidden and its number
			// replace the face.
			if (item != nullptr && item->get_npc_num() == si_hidden_npc) {
				Conversation::hide_portrait_flag = true;
				return si_hidden_npc;
			}
		}
		return face;
	}
	if (face != 0) {
		return face;
	}
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar == nullptr) {
		return 0;
	}
	// The sex is that of the actor named, or the Avatar's if there is none; the skin colour is the
	// Avatar's in both cases.
	const Actor* sexed = actor != nullptr ? actor : avatar;
	const Shape_library* lib = Shape_library::get_instance();
	const bool sishapes = lib != nullptr && lib->is_multiracial_available();
	const Skin_data* skin =
	    Misc_shape_tables::get_skin_info(avatar->get_skin_color(), sexed->get_type_flag(Actor::tf_sex), sishapes);
	if (skin == nullptr) {
		return 0;
	}
	if (avatar->get_flag(33)) {
		frame = skin->alter_face_frame;
		return skin->alter_face_shape;
	}
	frame = skin->face_frame;
	return skin->face_shape;
}

void Usecode_machine::show_npc_face(const Uc_value& v, const Uc_value& frame_value, int slot) {
	flush_text_displays();
	int frame = frame_value.is_int() ? frame_value.to_int() : 0;
	Actor* actor = nullptr;
	const int face = face_shape_for(v, actor, frame);
	if (face < 0) {
		return;
	}
	if (game_type == BLACK_GATE && actor != nullptr && actor->get_npc_num() != -1) {
		actor->set_flag(28);
	}
	Game_window* gwin = Game_window::get_instance();
	// Texts over objects are cleared only before the first face, not when another joins it.
	if (conversation.get_num_faces_on_screen() == 0 && gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->remove_texts();
	}
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps != nullptr && gumps->gumps_open(true)) {
		gumps->close_all_gumps(false);
		gwin->set_all_dirty();
		// Runs before show_face, so the new face goes up after the old conversation has ended.
		finish_conversation();
	}
	if (gwin != nullptr) {
		gwin->paint_dirty();
	}
	conversation.show_face(face, frame, slot);
}

// Resolves the value just as show_npc_face does, so the same value finds the same face.
void Usecode_machine::remove_npc_face(const Uc_value& v) {
	flush_text_displays();
	Actor* actor = nullptr;
	int frame = 0;
	const int face = face_shape_for(v, actor, frame);
	if (face >= 0) {
		conversation.remove_face(face);
	}
}

// An unset value or an empty array counts as empty text, which ends the call and leaves a text
// already shown in place.
void Usecode_machine::say_over_item(const Uc_value& obj_value, const Uc_value& text_value) {
	std::string text;
	if (text_value.get_type() == Uc_value::string_type) {
		text = text_value.get_text();
	} else if (text_value.is_unset() || (text_value.is_array() && text_value.count() == 0)) {
		text.clear();
	} else {
		return;
	}
	Game_object* obj = value_to_object(obj_value);
	Game_window* gwin = Game_window::get_instance();
	if (obj == nullptr || text.empty() || gwin == nullptr || gwin->get_effects() == nullptr) {
		return;
	}
	Game_object* speaker = obj;
	// An acting actor speaks in place of the object, though the object must still exist.
	if (Actor* acting = get_acting_actor()) {
		speaker = acting;
	}
	Effect_list* effects = gwin->get_effects();
	effects->remove_text(speaker);
	if (gwin->stats_hidden()) {
		text = Message_table::message_text(hidden_stats_message);
	}
	// Mapped before both uses, so the relay and the screen get the same text.
	map_text_for_fonts(text);
	relay_bark(speaker, text);
	effects->add_text(text, speaker);
}

// Runs the subtitle function unless the line played and speech comes without subtitles. The track
// is set first, even if nothing plays.
void Usecode_internal::play_speech_line(int n) {
	set_speech_track(n);
	Audio* audio = Audio::get_ptr();
	if (audio != nullptr && audio->play_speech(n) && !audio->is_speech_with_subs()) {
		return;
	}
	if (!function_exists(subtitle_function)) {
		return;
	}
	// The nested run changes the current frame and the caller item, so both are saved and put back
	// for the script that called.
	Usecode_frame* saved_frame = frame;
	Game_object_shared saved_item = caller_item;
	run_function(subtitle_function, nullptr, 1);
	frame = saved_frame;
	caller_item = saved_item;
	while (!call_stack.empty() && !call_stack.front()) {
		call_stack.pop_front();
	}
}

// Kinds 21 to 26 have fixed lines, such as 23 giving 256. Any kind below 21 gives 295 if the
// Avatar wears the helm in frame 1, else 300.
int si_speech_for_kind(int n) {
	if (game_type != SERPENT_ISLE) {
		return -1;
	}
	if (n >= 21) {
		switch (n) {
		case 21:
		case 22:
			return 296;
		case 23:
		case 24:
			return 256;
		case 25:
			return 293;
		case 26:
			return 294;
		default:
			return -1;
		}
	}
	constexpr int helm_shape = 887;
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar != nullptr) {
		for (const int spot : {4, 7}) {
			Game_object* worn = avatar->object_in_spot(spot);
			if (worn != nullptr && worn->get_shapenum() == helm_shape && worn->get_framenum() == 1) {
				return 295;
			}
		}
	}
	return 300;
}
