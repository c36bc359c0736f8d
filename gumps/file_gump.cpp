/*
 * Runs the modal panel that saves and restores games, quits, and switches music, speech and
 * effects. mouse_down remembers the button or title field pressed and mouse_up acts on it, either
 * by activating the button, which calls back into the panel, or by giving the field the focus.
 * load_selected and save_selected work on the slot of the focused field. Load is offered while
 * that field's title is unedited and Save while it has text, so typing and erasing also add and
 * remove buttons. Pointers to pressed buttons have to be cleared when those buttons go.
 */
#include "gumps/file_gump.h"

#include "app/run_program.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_buffer8.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <SDL3/SDL_keycode.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {
constexpr int field_font = 2;

Shape_library* library() {
	return Shape_library::get_instance();
}

void show_painted() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// Empty without a window; save_selected takes an empty title to mean a free slot.
std::string slot_title(int slot) {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_save_name(slot) : std::string();
}
} // namespace

// ---- the text field

Gump_text::Gump_text(Gump_Base* parent, int shapenum, int px, int py, int max_length, const std::string& initial)
    : Gump_widget(parent, shapenum, px, py, 0, shape_file_gumps),
      text(std::make_unique<char[]>(static_cast<size_t>(std::max(max_length, 0)) + 1)),
      max_length(std::max(max_length, 0)) {
	// The text starts 12 right of and 2 below the frame's top-left corner. px and py place the hot
	// spot, so the frame's extents are taken off. Both values are relative to the parent.
	text_x = px + 12;
	text_y = py + 2;
	if (const Shape_frame* frame = lookup_frame().frame) {
		text_x -= frame->get_xleft();
		text_y -= frame->get_yabove();
	}
	set_text(initial);
}

Gump_text::~Gump_text() = default;

// Longer text is cut to max_length; the buffer has one byte more for the terminator. The length is
// measured again, so a zero byte inside the string ends it. The cursor is pulled back if the new
// text is shorter.
void Gump_text::set_text(const std::string& t) {
	const size_t n = std::min(t.size(), static_cast<size_t>(max_length));
	std::memcpy(text.get(), t.data(), n);
	text[n] = '\0';
	length = static_cast<int32_t>(std::strlen(text.get()));
	cursor = std::min(cursor, length);
}

void Gump_text::paint() {
	int gx = 0;
	int gy = 0;
	if (Gump_Base* p = get_parent()) {
		gx = p->get_x();
		gy = p->get_y();
	}
	draw_at(gx + get_x(), gy + get_y());
	Shape_library* lib = library();
	if (lib != nullptr) {
		lib->draw_font_text(field_font, text.get(), gx + text_x, gy + text_y);
		Image_buffer8* buffer = current_paint_buffer();
		// A nonzero frame means the field is being edited, and only then is the cursor drawn,
		// after the width of the text in front of it.
		if (get_framenum() != 0 && buffer != nullptr) {
			const int cx = gx + text_x + lib->font_span_width(field_font, text.get(), static_cast<size_t>(cursor));
			buffer->fill8_rect(0, 1, lib->font_text_height(field_font), cx, gy + text_y + 1);
		}
	}
	show_painted();
}

// Ignored unless the field is being edited and has room. The tail moves up by one first: \"ac\"
// with the cursor at 1 and 'b' becomes \"abc\" with the cursor at 2. The move leaves out the
// terminator, so it is written again at the end.
void Gump_text::insert_char(int chr) {
	if (get_framenum() == 0 || length >= max_length) {
		return;
	}
	std::memmove(text.get() + cursor + 1, text.get() + cursor, static_cast<size_t>(length - cursor));
	text[static_cast<size_t>(cursor)] = static_cast<char>(chr);
	++cursor;
	++length;
	text[static_cast<size_t>(length)] = '\0';
	paint();
}

bool Gump_text::erase_before_cursor() {
	if (get_framenum() == 0 || cursor <= 0) {
		return false;
	}
	// The extra byte takes the terminator along with the tail.
	std::memmove(text.get() + cursor - 1, text.get() + cursor, static_cast<size_t>(length - cursor) + 1);
	--cursor;
	--length;
	paint();
	return true;
}

// Steps over the character and erases backwards: in \"abc\" with the cursor at 1 the 'b' goes and
// the cursor ends at 1 again.
bool Gump_text::erase_at_cursor() {
	if (get_framenum() == 0 || cursor >= length) {
		return false;
	}
	++cursor;
	return erase_before_cursor();
}

bool Gump_text::focus_at_point(int sx, int sy) {
	if (!on_widget(sx, sy)) {
		return false;
	}
	// The first click just starts editing, with the cursor at the front; a later one places it.
	if (get_framenum() == 0) {
		set_frame(1);
		cursor = 0;
		return true;
	}
	int gx = 0;
	if (Gump_Base* p = get_parent()) {
		gx = p->get_x();
	}
	const int dx = sx - (gx + text_x);
	Shape_library* lib = library();
	int c = 0;
	// Takes the last position whose text width does not pass the click: widths 0, 6, 12, 18 and dx
	// = 13 give 2. Going up to length itself allows the end of the text, and a click left of the
	// text gives 0.
	for (int i = 0; i <= length; ++i) {
		const int w = lib != nullptr ? lib->font_span_width(field_font, text.get(), static_cast<size_t>(i)) : 0;
		if (w <= dx) {
			c = i;
		}
	}
	cursor = c;
	return true;
}

void Gump_text::end_editing() {
	set_frame(0);
	paint();
}

// ---- the buttons

Load_save_button::Load_save_button(File_gump* parent, int px, int py, int shapenum)
    : Gump_button(parent, shapenum, px, py, shape_file_gumps) {}

bool Load_save_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	auto* panel = static_cast<File_gump*>(get_parent());
	// One class serves both buttons and tells them apart by shape, so the two shapes must differ.
	// A successful save deletes this button through drop_focus, so its members must not be used
	// after the call.
	if (get_shapenum() == panel->get_load_shape()) {
		panel->load_selected();
	} else {
		panel->save_selected();
	}
	return true;
}

Quit_button::Quit_button(File_gump* parent, int px, int py, int shapenum)
    : Gump_button(parent, shapenum, px, py, shape_file_gumps) {}

bool Quit_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	static_cast<File_gump*>(get_parent())->confirm_quit();
	return true;
}

Sound_button::Sound_button(File_gump* parent, int px, int py, int shapenum, bool on)
    : Gump_button(parent, shapenum, px, py, shape_file_gumps) {
	// The pushed look stands for the setting being on.
	set_pushed(on);
}

bool Sound_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	auto* panel = static_cast<File_gump*>(get_parent());
	set_pushed(panel->toggle_audio_setting(this));
	panel->paint();
	return true;
}

// ---- the panel

File_gump::File_gump() : Modal_gump(nullptr, game_shape("gumps/fileio"), shape_file_gumps, nullptr) {
	set_object_area(Rect{}, 24, 138, true);
	const int text_shape = game_shape("gumps/fntext");
	for (int i = 0; i < slots; ++i) {
		fields[static_cast<size_t>(i)] =
		    std::make_unique<Gump_text>(this, text_shape, field_x, field_y + field_step * i, max_title, slot_title(i));
	}
	// Kept because the Load and Save buttons are made and deleted again while the panel is open.
	load_shape = game_shape("gumps/loadbtn");
	save_shape = game_shape("gumps/savebtn");
	quit_button = std::make_unique<Quit_button>(this, 232, 143, game_shape("gumps/quitbtn"));
	const Audio* audio = Audio::get_ptr();
	// False without an audio object, so the tests below stop before they use the pointer.
	const bool on = audio != nullptr && audio->is_open() && audio->is_audio_enabled();
	music_button = std::make_unique<Sound_button>(this, 94, 156, game_shape("gumps/musicbtn"),
	                                              on && audio->is_music_enabled());
	speech_button = std::make_unique<Sound_button>(this, 163, 156, game_shape("gumps/speechbtn"),
	                                               on && audio->is_speech_enabled());
	effects_button = std::make_unique<Sound_button>(this, 232, 156, game_shape("gumps/soundbtn"),
	                                                on && audio->are_effects_enabled());
}

File_gump::~File_gump() = default;

// Gives -1 for null and for a field that is not one of the panel's.
int File_gump::slot_of_field(const Gump_text* field) const {
	for (int i = 0; i < slots; ++i) {
		if (field != nullptr && fields[static_cast<size_t>(i)].get() == field) {
			return i;
		}
	}
	return -1;
}

void File_gump::repaint() {
	paint();
	show_painted();
}

// Existing buttons are kept when shown again. Nothing is painted here; the callers repaint.
void File_gump::show_load_save(bool shown) {
	if (!shown) {
		load_button.reset();
		save_button.reset();
		return;
	}
	if (!load_button) {
		load_button = std::make_unique<Load_save_button>(this, 94, 143, load_shape);
	}
	if (!save_button) {
		save_button = std::make_unique<Load_save_button>(this, 163, 143, save_shape);
	}
}

void File_gump::remove_load() {
	// mouse_up would otherwise use the deleted button.
	if (pressed_button != nullptr && pressed_button == load_button.get()) {
		pressed_button = nullptr;
	}
	load_button.reset();
}

void File_gump::report_failure(const char* text) {
	// Set before the repaint, which draws the popup.
	set_popup_message(text, failure_ms);
	repaint();
}

// The box goes first and the popup last, so it lies over the fields and buttons.
void File_gump::paint() {
	Modal_gump::paint();
	for (const auto& f : fields) {
		f->paint();
	}
	for (Gump_button* b : std::initializer_list<Gump_button*>{load_button.get(), save_button.get(),
	                                                          quit_button.get(), music_button.get(),
	                                                          speech_button.get(), effects_button.get()}) {
		if (b != nullptr) {
			b->paint();
		}
	}
	paint_popup_over_box();
}

bool File_gump::mouse_down(int sx, int sy, int button) {
	if (button != 1) {
		return Modal_gump::mouse_down(sx, sy, button);
	}
	// Forgets any earlier press, so that a release acts on this one alone.
	pressed_button = nullptr;
	pressed_field = nullptr;
	Gump_button* hit = on_button(sx, sy);
	if (hit == nullptr) {
		for (Gump_button* b : std::initializer_list<Gump_button*>{load_button.get(), save_button.get(),
		                                                          quit_button.get(), music_button.get(),
		                                                          speech_button.get(), effects_button.get()}) {
			if (b != nullptr && b->on_button(sx, sy, button) != nullptr) {
				hit = b;
				break;
			}
		}
	}
	if (hit != nullptr) {
		// A button that refuses the push still takes the click, but its release does nothing.
		if (hit->push(button)) {
			pressed_button = hit;
		}
		return true;
	}
	for (const auto& f : fields) {
		if (f->on_widget(sx, sy)) {
			pressed_field = f.get();
			return true;
		}
	}
	return Modal_gump::mouse_down(sx, sy, button);
}

bool File_gump::mouse_up(int sx, int sy, int button) {
	if (button != 1) {
		return Modal_gump::mouse_up(sx, sy, button);
	}
	if (pressed_button != nullptr) {
		Gump_button* b = pressed_button;
		// Cleared before activate, which can delete the button. A release away from the button
		// lets it up without activating it.
		pressed_button = nullptr;
		b->unpush(button);
		if (b->on_button(sx, sy, button) != nullptr) {
			b->activate(1);
		}
	}
	if (pressed_field == nullptr) {
		return Modal_gump::mouse_up(sx, sy, button);
	}
	Gump_text* field = pressed_field;
	pressed_field = nullptr;
	// Read before the focus changes: a click in the focused field just moves its cursor, and a
	// release outside the pressed field changes no focus.
	const bool had_focus = field == focus_field;
	if (!field->focus_at_point(sx, sy) || had_focus) {
		field->paint();
		return true;
	}
	if (focus_field != nullptr) {
		// An unfinished edit is discarded.
		focus_field->set_text(slot_title(slot_of_field(focus_field)));
		focus_field->set_frame(0);
		focus_field->paint();
	}
	focus_field = field;
	// An empty title offers neither Load nor Save until something is typed.
	show_load_save(field->get_length() > 0);
	repaint();
	return true;
}

bool File_gump::key_down(int key, int chr) {
	if (focus_field == nullptr) {
		return false;
	}
	Gump_text* f = focus_field;
	// Once a character is erased the title no longer stands for the saved game, so Load goes; with
	// nothing left, Save goes too.
	auto after_erase = [this, f](bool removed) {
		if (removed) {
			remove_load();
		}
		if (f->get_length() == 0) {
			show_load_save(false);
			repaint();
		}
	};
	switch (key) {
	case SDLK_BACKSPACE:
		after_erase(f->erase_before_cursor());
		return true;
	case SDLK_DELETE:
		after_erase(f->erase_at_cursor());
		return true;
	case SDLK_HOME:
		f->set_cursor(0);
		f->paint();
		return true;
	case SDLK_END:
		f->set_cursor(f->get_length());
		f->paint();
		return true;
	case SDLK_RIGHT:
	case SDLK_LEFT: {
		const int c = f->get_cursor() + (key == SDLK_RIGHT ? 1 : -1);
		if (c >= 0 && c <= f->get_length()) {
			f->set_cursor(c);
		}
		f->paint();
		return true;
	}
	case SDLK_RETURN:
		// Return saves just when Load is gone, that is, after an edit; on an untouched title it
		// does not overwrite. The push and unpush show the button being pressed. activate may
		// delete it, so it comes last.
		if (load_button == nullptr && save_button != nullptr && save_button->push(1)) {
			show_painted();
			save_button->unpush(1);
			show_painted();
			save_button->activate(1);
		}
		Modal_gump::key_down(key, chr);
		return true;
	default:
		break;
	}
	// Control characters go to the base class, codes above 127 are swallowed, and the rest are
	// inserted.
	if (chr < 32) {
		Modal_gump::key_down(key, chr);
		return true;
	}
	if (chr > 127) {
		return true;
	}
	const bool was_empty = f->get_length() == 0;
	f->insert_char(chr);
	// The first character typed into an empty field brings up Save.
	if (was_empty && f->get_length() > 0 && save_button == nullptr) {
		save_button = std::make_unique<Load_save_button>(this, 163, 143, save_shape);
		save_button->paint();
	}
	if (load_button != nullptr) {
		remove_load();
		repaint();
	}
	show_painted();
	return true;
}

// Does nothing without a focused field that has text.
void File_gump::load_selected() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || focus_field == nullptr || focus_field->get_length() == 0) {
		return;
	}
	const int slot = slot_of_field(focus_field);
	if (!Yesno_gump::ask(load_question, nullptr, "SMALL_BLACK_FONT")) {
		return;
	}
	// A false result and a file exception end alike, with a popup and the panel still open.
	try {
		if (!gwin->restore_slot(slot)) {
			std::cerr << "Saved game #" << slot << " was not restored." << std::endl;
			report_failure(load_failed_text);
			return;
		}
		gwin->reload_after_restore();
	} catch (const file_exception& error) {
		std::cerr << "Restoring saved game #" << slot << " failed: " << error.what() << std::endl;
		report_failure(load_failed_text);
		return;
	}
	// Reached after a complete restore, so a failure or a refused question does not close the
	// panel.
	done = true;
}

void File_gump::save_selected() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || focus_field == nullptr || focus_field->get_length() == 0) {
		return;
	}
	const int slot = slot_of_field(focus_field);
	// A slot that has a title is overwritten just after a yes; a free one is saved without asking.
	if (!slot_title(slot).empty() && !Yesno_gump::ask(overwrite_question, nullptr, "SMALL_BLACK_FONT")) {
		return;
	}
	try {
		// The game's state is written before the slot is saved, and a file exception from either
		// step skips the success path. The field then keeps its focus and text for another try.
		gwin->write_gamedat(false);
		gwin->save_to_slot(slot, focus_field->get_text());
	} catch (const file_exception& error) {
		std::cerr << "Saving game #" << slot << " failed: " << error.what() << std::endl;
		report_failure(save_failed_text);
		return;
	}
	std::cout << "Saved game #" << slot << " successfully." << std::endl;
	drop_focus();
	gwin->random_save_remark(4);
}

void File_gump::drop_focus() {
	if (focus_field == nullptr) {
		return;
	}
	focus_field->set_frame(0);
	focus_field->paint();
	focus_field = nullptr;
	// Cleared because the next call deletes the Load and Save buttons.
	pressed_button = nullptr;
	show_load_save(false);
	repaint();
}

void File_gump::confirm_quit() {
	// A message table too short for the question gives an empty text, and the question is still
	// asked.
	const char* text = Gump_handler::quit_message < Message_table::message_count()
	                       ? Message_table::message_text(Gump_handler::quit_message)
	                       : "";
	if (!Yesno_gump::ask(text, nullptr, "SMALL_BLACK_FONT")) {
		return;
	}
	done = true;
	quit_state = 1;
}

// Matches the button by pointer, switches its setting and returns the new state, which becomes the
// button's look. A setting counts as on just while audio is usable, so without audio a click gives
// on, and that is stored in the configuration all the same.
bool File_gump::toggle_audio_setting(Sound_button* button) {
	Audio* audio = Audio::get_ptr();
	const bool usable = audio != nullptr && audio->is_open() && audio->is_audio_enabled();
	auto store = [](const char* key, bool on) {
		if (config != nullptr) {
			config->set_string(key, on ? "yes" : "no", true);
		}
	};
	if (button != nullptr && button == music_button.get()) {
		const bool on = !(usable && audio->is_music_enabled());
		if (audio != nullptr) {
			audio->set_music_enabled(on);
			// Switching off also stops what is playing; switching on starts nothing here.
			if (!on) {
				audio->stop_music();
			}
		}
		store("config/audio/midi/enabled", on);
		return on;
	}
	if (button != nullptr && button == speech_button.get()) {
		const bool on = !(usable && audio->is_speech_enabled());
		if (audio != nullptr) {
			audio->set_speech_enabled(on);
		}
		store("config/audio/speech/enabled", on);
		return on;
	}
	if (button != nullptr && button == effects_button.get()) {
		const bool on = !(usable && audio->are_effects_enabled());
		if (audio != nullptr) {
			audio->set_effects_enabled(on);
			// Effects already under way are flushed, as the new setting alone need not silence
			// them.
			if (!on) {
				audio->flush_sound_effects();
			}
		}
		store("config/audio/effects/enabled", on);
		return on;
	}
	return false;
}
