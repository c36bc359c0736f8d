/*
 * Sets music, sound effect and speech volumes with sliders that act at once. read_volumes notes
 * each volume at opening, with -1 for a sound that is off, and the constructor builds sliders only
 * for the others. A change goes from an input method through the slider to
 * on_slider_value_changed, which sets the volume and may play a test sound. close stores the
 * values in the configuration, while cancel, or destruction without either, puts back those noted.
 * active_slider marks the slider being handled, and operated uses it to tell the player's changes
 * from others.
 */
#include "gumps/mixer_gump.h"

#include "app/pointer_cursor.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/settings_frame.h"
#include "shapes/font.h"
#include "shapes/shape_library.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <array>
#include <iostream>

namespace {
constexpr int left_arrow_shape = 24;
constexpr int right_arrow_shape = 25;
constexpr int diamond_shape = 12;

constexpr int text_off = 409;
constexpr int text_no_track = 416;
constexpr int text_no_digital = 417;
constexpr int text_music = 418;
constexpr int text_midi = 419;
constexpr int text_ogg = 420;
constexpr int text_sfx = 421;
constexpr int text_speech = 422;

constexpr int test_effect_black_gate = 19;
constexpr int test_effect_serpent_isle = 30;
constexpr int test_speech_black_gate = 1;
constexpr int test_speech_serpent_isle = 21;

const char* const test_archive = "<STATIC>/mt32mus.dat";

// The audio system that the sliders act on: there, open and enabled.
Audio* live_audio() {
	// If one of the three conditions fails the result is null, which read_volumes, save_volumes
	// and cancel take to mean that there is nothing to adjust.
	Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->is_open() && audio->is_audio_enabled() ? audio : nullptr;
}

Music_player* player_of(Audio* audio) {
	return audio != nullptr ? audio->music_player() : nullptr;
}

// Whether a music slider's change starts the test track, given whether the
// form it sets is the one playing now.
bool music_test_wanted(const Music_player& player, bool its_form_plays) {
	// The form this slider sets is not the one playing, so only the test track lets its new volume
	// be heard.
	if (!its_form_plays) {
		return true;
	}
	const int track = player.playing_track();
	if (track == -1) {
		return true;
	}
	// A track that is not background music is left to play on, and the new volume is heard on it.
	// Background tracks give way to the test, except in the start menu.
	if (!is_background_track(track)) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin == nullptr || !gwin->is_in_start_menu();
}

// Entry 57 of the game's own music table where it has one.
int test_track_number() {
	return translate_music_track(Mixer_gump::test_track);
}
} // namespace

Mixer_gump::Mixer_gump() : Modal_gump(nullptr, -1, shape_file_gumps) {
	// Has to come first: the box height and the slider rows below follow from slider_row_count,
	// and a volume of -1 decides that a slider is not made.
	read_volumes();
	set_procedural_background(Rect{0, 0, 158, settings_row_y(slider_row_count + 1) + 1}, -1, true);
	box_colour = static_cast<uint8_t>(box_fill_colour + 1);

	const ShapeID left(left_arrow_shape, 0, shape_file_engine);
	const ShapeID right(right_arrow_shape, 0, shape_file_engine);
	const ShapeID diamond(diamond_shape, 0, shape_file_engine);
	const std::shared_ptr<Font>& font = get_font();
	// Gives null for a volume of -1, which the other methods test for and paint shows as off. The
	// x leaves room for the label and holds only until the sliders are lined up at the end of the
	// constructor.
	const auto make_slider = [&](int volume, int label, int y) -> std::shared_ptr<Slider_widget> {
		if (volume == -1) {
			return nullptr;
		}
		const std::string text = settings_dialog_text(label);
		const int x = (font ? font->text_width(text.c_str()) : 0) + 6;
		auto slider = std::make_shared<Slider_widget>(this, x, y, left, right, diamond, 0, 100, 1, volume,
		                                              slider_width, false);
		slider->set_callback(this);
		return slider;
	};
	// With both music forms there are four rows and the OGG slider takes row 1. With one form that
	// slider sits in the first row, and effects and speech move up to rows 1 and 2. The -8 is 5 -
	// 13, which matches the 5 that paint uses for the first row when music is off.
	const bool both_music = midi_volume_at_open != -1 && ogg_volume_at_open != -1;
	midi_slider = make_slider(midi_volume_at_open, text_midi, -8);
	ogg_slider = make_slider(ogg_volume_at_open, text_ogg, both_music ? settings_row_y(slider_row_count - 3) - 13 : -8);
	sfx_slider = make_slider(sfx_volume_at_open, text_sfx, settings_row_y(slider_row_count - 2) - 13);
	speech_slider = make_slider(speech_volume_at_open, text_speech, settings_row_y(slider_row_count - 1) - 13);

	// The box behind a slider is as tall as its diamond; without the frame box_height keeps the
	// value it had.
	if (const Shape_frame* frame = diamond.lookup_frame().frame) {
		box_height = frame->get_yabove() + frame->get_ybelow() + 1;
	}

	// The x positions given to the buttons are provisional; distribute_widgets spreads them once
	// the width of the box is settled.
	const int y = settings_row_y(slider_row_count);
	ok_button = std::make_unique<Button>(this, &Mixer_gump::close, nullptr, this,
	                                     settings_dialog_text(settings_text::ok), 25, y, 50, 0);
	help_button = std::make_unique<Button>(this, &Mixer_gump::help, nullptr, this,
	                                       settings_dialog_text(settings_text::help), 50, y, 50, 0);
	cancel_button = std::make_unique<Button>(this, &Mixer_gump::cancel, nullptr, this,
	                                         settings_dialog_text(settings_text::cancel), 75, y, 50, 0);

	const std::array<const Slider_widget*, 4> sliders{midi_slider.get(), ogg_slider.get(), sfx_slider.get(),
	                                                  speech_slider.get()};
	// The 28 makes room for the number, which is painted 24 to the right of the slider. r.x is a
	// screen position, so get_x() is taken off: a slider 60 into the gump and 100 wide needs 188
	// columns.
	int widest = 0;
	for (const Slider_widget* s : sliders) {
		if (s != nullptr) {
			const Gump_widget::Rect r = s->get_rect();
			widest = std::max(widest, r.x - get_x() + r.w + 28);
		}
	}
	Rect back = get_background_rect();
	if (back.w - 4 < widest) {
		// The box is kept grown by 2 on each side.
		set_procedural_background(Rect{back.x + 2, back.y + 2, widest, back.h - 4}, -1, true);
	}
	const std::array<Gump_widget*, 3> buttons{ok_button.get(), help_button.get(), cancel_button.get()};
	distribute_widgets(buttons, 8);
	// Read again, as the box may have been widened above. Each slider then ends 30 left of the
	// box's right edge, so the right ends and the numbers line up whatever the lengths of the
	// labels.
	back = get_background_rect();
	for (const auto& s : {midi_slider, ogg_slider, sfx_slider, speech_slider}) {
		if (s) {
			s->set_pos(back.x + back.w - 30 - s->get_rect().w, s->get_y());
		}
	}
}

// If neither close nor cancel has run, done is still false and the volumes tried out are put back.
// The widgets were given a pointer to this gump, so they are released here while it is still
// whole.
Mixer_gump::~Mixer_gump() {
	if (!done) {
		cancel();
	}
	cancel_button.reset();
	help_button.reset();
	ok_button.reset();
	active_slider.reset();
	speech_slider.reset();
	sfx_slider.reset();
	ogg_slider.reset();
	midi_slider.reset();
}

// The mixer is owned here and outlives the modal run, so its destructor can still undo the changes
// if the run ended without a choice.
void Mixer_gump::show() {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return;
	}
	auto mixer = std::make_unique<Mixer_gump>();
	gumps->do_modal_gump(mixer.get(), 0);
}

void Mixer_gump::read_volumes() {
	// The -1 means no slider at all, as opposed to 0, which is silent but can be turned up.
	midi_volume_at_open = ogg_volume_at_open = sfx_volume_at_open = speech_volume_at_open = -1;
	Audio* audio = live_audio();
	if (audio == nullptr) {
		std::cout << "Mixer_gump music is disabled.\n"
		          << "Mixer_gump sfx are disabled.\n"
		          << "Mixer_gump speech is disabled.\n";
		// Music, effects and speech each keep a row for their off text.
		slider_row_count = 3;
		return;
	}
	// Effects and speech count as two rows whether they are on or off, and each music form adds
	// one. With no music form the maximum at the end still gives 3, so its off text has a row;
	// with both forms the count is 4.
	slider_row_count = 2;
	Music_player* player = player_of(audio);
	if (audio->is_music_enabled() && player != nullptr) {
		// The digital-music switch is the opened driver's reading of the
		// settings, so the driver comes first.
		if (!player->get_driver()) {
			player->open_driver(true);
		}
		if (player->is_digital()) {
			ogg_volume_at_open = player->get_ogg_volume();
			++slider_row_count;
		} else {
			std::cout << "Mixer_gump ogg is disabled.\n";
		}
		if (player->get_driver()) {
			midi_volume_at_open = player->driver_volume();
			++slider_row_count;
		} else {
			std::cout << "Mixer_gump midi is disabled.\n";
		}
	} else {
		std::cout << "Mixer_gump music is disabled.\n";
	}
	if (audio->are_effects_enabled()) {
		audio->open_sound_effect_pack();
		sfx_volume_at_open = audio->get_effects_volume();
	} else {
		std::cout << "Mixer_gump sfx are disabled.\n";
	}
	if (audio->is_speech_enabled()) {
		speech_volume_at_open = audio->get_speech_volume();
	} else {
		std::cout << "Mixer_gump speech is disabled.\n";
	}
	slider_row_count = std::max(slider_row_count, 3);
}

// Each value is set with true here, where the slider callback and cancel pass false, and
// write_back follows once all of them are set. Sounds without a slider are not touched.
void Mixer_gump::save_volumes() {
	Audio* audio = live_audio();
	if (audio == nullptr) {
		return;
	}
	audio->cancel_speech();
	if (Music_player* player = player_of(audio)) {
		if (ogg_slider) {
			player->set_ogg_volume(ogg_slider->get_value(), true);
		}
		if (midi_slider) {
			player->set_midi_volume(midi_slider->get_value(), true);
		}
	}
	if (sfx_slider) {
		audio->set_effects_volume(sfx_slider->get_value(), true);
	}
	if (speech_slider) {
		audio->set_speech_volume(speech_slider->get_value(), true);
	}
	if (config != nullptr) {
		config->write_back();
	}
}

// done is set ahead of the early return, so the destructor does not call this a second time. Only
// sounds that had a volume at opening are put back, since -1 is a mark and not a volume.
void Mixer_gump::cancel() {
	done = true;
	Audio* audio = live_audio();
	if (audio == nullptr) {
		return;
	}
	audio->cancel_speech();
	if (Music_player* player = player_of(audio)) {
		if (ogg_volume_at_open != -1) {
			player->set_ogg_volume(ogg_volume_at_open, false);
		}
		if (midi_volume_at_open != -1) {
			player->set_midi_volume(midi_volume_at_open, false);
		}
	}
	if (sfx_volume_at_open != -1) {
		audio->set_effects_volume(sfx_volume_at_open, false);
	}
	if (speech_volume_at_open != -1) {
		audio->set_speech_volume(speech_volume_at_open, false);
	}
}

void Mixer_gump::help() {
	open_help_page("volume_mixer_gump");
}

void Mixer_gump::close() {
	save_volumes();
	done = true;
}

// Tests screen rectangles and passes over sliders that were not made. The shared pointer lets
// active_slider hold the very object that the member holds.
std::shared_ptr<Slider_widget> Mixer_gump::slider_at(int sx, int sy) const {
	for (const auto& s : {midi_slider, ogg_slider, sfx_slider, speech_slider}) {
		if (s && s->get_rect().has_point(sx, sy)) {
			return s;
		}
	}
	return nullptr;
}

// A change counts as the player's if the slider is the active one or has the keyboard focus. The
// focus index is applied to the sorted widget list and checked against its size before use.
bool Mixer_gump::operated(const Slider_widget* slider) {
	if (slider == nullptr) {
		return false;
	}
	if (slider == active_slider.get()) {
		return true;
	}
	const int focus = get_focus_index();
	if (focus < 0) {
		return false;
	}
	const std::vector<Gump_widget*> widgets = sorted_focus_widgets();
	return static_cast<size_t>(focus) < widgets.size() && widgets[static_cast<size_t>(focus)] == slider;
}

void Mixer_gump::on_slider_value_changed(Slider_widget* slider, int new_value) {
	// The repaint is asked for before the checks, so the box is redrawn even when the sound is not
	// to change.
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_shape_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
	if (new_value < 0 || new_value > 100 || !operated(slider)) {
		return;
	}
	Audio* audio = Audio::get_ptr();
	if (audio == nullptr) {
		return;
	}
	// During a drag the volume follows the slider, but the test sounds wait for a change reported
	// outside the drag. Otherwise each small movement could start one.
	const bool dragging = slider->is_dragging();
	Music_player* player = audio->music_player();
	if (slider == midi_slider.get()) {
		if (player == nullptr) {
			return;
		}
		player->set_midi_volume(new_value, false);
		// While the digital form plays, the MIDI volume cannot be heard on it, so the test is
		// wanted whatever the track. Otherwise the track now playing decides.
		const bool test = player->ogg_track_playing() || music_test_wanted(*player, true);
		// The order of the conditions matters: play_track is called only when a test is wanted and
		// no drag is on, and the message appears only if that call fails.
		if (test && !dragging && !player->play_track(test_track_number(), false, Music_player::mode_midi, test_archive)) {
			set_popup_message(settings_dialog_text(text_no_track) + " #" + std::to_string(test_track), popup_ms);
		}
	} else if (slider == ogg_slider.get()) {
		if (player == nullptr) {
			return;
		}
		player->set_ogg_volume(new_value, false);
		// When the digital form is not playing the second argument is false, which asks for the
		// test at once.
		const bool test = music_test_wanted(*player, player->ogg_track_playing());
		if (test && !dragging &&
		    !player->play_track(test_track_number(), false, Music_player::mode_digital, test_archive)) {
			set_popup_message(settings_dialog_text(text_no_digital) + " " + player->get_failed_digital_name(),
			                  popup_ms);
		}
	} else if (slider == sfx_slider.get()) {
		audio->set_effects_volume(new_value, false);
		if (!dragging) {
			// Other game types give -1 and get no test effect.
			const int effect = game_type == BLACK_GATE     ? test_effect_black_gate
			                   : game_type == SERPENT_ISLE ? test_effect_serpent_isle
			                                               : -1;
			if (effect != -1) {
				audio->flush_sound_effects();
				audio->play_sound_effect(effect, AUDIO_MAX_VOLUME, 0, 0, 0);
			}
		}
	} else if (slider == speech_slider.get()) {
		audio->set_speech_volume(new_value, false);
		// Speech that is already playing is not started over, so several quick steps change the
		// volume while it goes on.
		if (!dragging && !audio->speech_playing()) {
			const int entry = game_type == BLACK_GATE     ? test_speech_black_gate
			                  : game_type == SERPENT_ISLE ? test_speech_serpent_isle
			                                              : -1;
			if (entry != -1) {
				audio->play_speech(entry, false);
			}
		}
	}
}

Gump_button* Mixer_gump::on_button(int sx, int sy) {
	// The base class is asked only when none of these three buttons is hit.
	for (Button* b : {ok_button.get(), help_button.get(), cancel_button.get()}) {
		if (b != nullptr) {
			if (Gump_widget* found = b->on_button(sx, sy, 0)) {
				return found->as_button();
			}
		}
	}
	return Gump::on_button(sx, sy);
}

bool Mixer_gump::mouse_down(int sx, int sy, int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	// The slider found under the press stays active, so drags and the release are offered to it
	// even after the pointer has left it.
	if (!active_slider) {
		active_slider = slider_at(sx, sy);
		if (!active_slider) {
			return Modal_gump::mouse_down(sx, sy, button);
		}
	}
	if (active_slider->mouse_down(sx, sy, button)) {
		return true;
	}
	return Modal_gump::mouse_down(sx, sy, button);
}

// The slider gets the release while it is still active, because operated would turn down a last
// value from a slider that is neither active nor focused. A release it does not use goes to the
// base class.
bool Mixer_gump::mouse_up(int sx, int sy, int button) {
	if (active_slider) {
		// Kept until the slider has reported the end of a drag.
		if (active_slider->mouse_up(sx, sy, button)) {
			active_slider.reset();
			return true;
		}
	}
	return Modal_gump::mouse_up(sx, sy, button);
}

bool Mixer_gump::mouse_drag(int sx, int sy) {
	if (active_slider && active_slider->mouse_drag(sx, sy)) {
		return true;
	}
	return Modal_gump::mouse_drag(sx, sy);
}

// A wheel step or a key has no press and release around it, so the slider under the point is made
// active just for the event; without that, operated would ignore the change unless the slider had
// the focus. A slider already held gets the event wherever the pointer is, and stays held.
template <typename Event> bool Mixer_gump::to_slider_under(int sx, int sy, Event&& event) {
	if (active_slider) {
		return event(*active_slider);
	}
	active_slider = slider_at(sx, sy);
	if (!active_slider) {
		return false;
	}
	const bool used = event(*active_slider);
	active_slider.reset();
	return used;
}

bool Mixer_gump::mouse_wheel_down(int sx, int sy) {
	return to_slider_under(sx, sy, [&](Slider_widget& s) { return s.mouse_wheel_down(sx, sy); });
}

bool Mixer_gump::mouse_wheel_up(int sx, int sy) {
	return to_slider_under(sx, sy, [&](Slider_widget& s) { return s.mouse_wheel_up(sx, sy); });
}

bool Mixer_gump::key_down(int key, int chr) {
	// Arrow keys are offered to the base class first and reach the slider under the pointer only
	// if it does not use them.
	if (key == SDLK_UP || key == SDLK_DOWN || key == SDLK_LEFT || key == SDLK_RIGHT) {
		if (Modal_gump::key_down(key, chr)) {
			return true;
		}
	} else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
		// With a focused widget, either Enter key is offered to the base class first. If it is not
		// used there, Return accepts the mixer as OK does, while the keypad key goes on to the
		// code below.
		if (get_focus_index() >= 0 && Modal_gump::key_down(key, chr)) {
			return true;
		}
		if (key == SDLK_RETURN) {
			close();
			return true;
		}
	}
	int px = -1;
	int py = -1;
	// A key brings no position of its own, so the pointer's place decides which slider it is meant
	// for.
	if (const Pointer_cursor* pointer = Pointer_cursor::current()) {
		px = pointer->get_x();
		py = pointer->get_y();
	}
	if (to_slider_under(px, py, [&](Slider_widget& s) { return s.key_down(key, chr); })) {
		return true;
	}
	return Modal_gump::key_down(key, chr);
}

bool Mixer_gump::run() {
	bool repaint = Modal_gump::run();
	// run is called on each slider even when repaint is already true, so none of them misses its
	// step.
	for (const auto& s : {midi_slider, ogg_slider, sfx_slider, speech_slider}) {
		if (s && s->run()) {
			repaint = true;
		}
	}
	return repaint;
}

// Sliders that were not made are left out, so the list holds three to seven widgets and a slider's
// index depends on which sounds are on.
void Mixer_gump::list_focus_widgets(std::vector<Gump_widget*>& out) {
	for (const auto& s : {midi_slider, ogg_slider, sfx_slider, speech_slider}) {
		if (s) {
			out.push_back(s.get());
		}
	}
	out.push_back(ok_button.get());
	out.push_back(help_button.get());
	out.push_back(cancel_button.get());
}

// text_x is the seam between the two texts: the label ends there and the off text begins there. A
// label 40 wide with text_x at 120 is drawn from 80.
void Mixer_gump::label_with_off(const std::string& label, int text_x, int y) {
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& font = get_font();
	if (buffer == nullptr || !font) {
		return;
	}
	font->draw_text(buffer, label.c_str(), text_x - font->text_width(label.c_str()), y);
	font->draw_text(buffer, settings_dialog_text(text_off).c_str(), text_x, y);
}

void Mixer_gump::paint() {
	Modal_gump::paint();
	for (Button* b : {ok_button.get(), help_button.get(), cancel_button.get()}) {
		if (b != nullptr) {
			b->paint();
		}
	}
	// The seam of the off rows moves right with a widened box, but stays at least 84 from the
	// gump's left edge.
	const int text_x = get_x() + std::max(84, get_background_rect().w - slider_width - 68);
	if (midi_slider) {
		// A lone music slider is simply labelled as music; the form is named only when both are
		// shown.
		paint_slider_row(midi_slider, settings_dialog_text(ogg_slider ? text_midi : text_music));
		if (ogg_slider) {
			paint_slider_row(ogg_slider, settings_dialog_text(text_ogg));
		}
	} else if (ogg_slider) {
		paint_slider_row(ogg_slider, settings_dialog_text(text_music));
	} else {
		label_with_off(settings_dialog_text(text_music), text_x, get_y() + 5);
	}
	if (sfx_slider) {
		paint_slider_row(sfx_slider, settings_dialog_text(text_sfx));
	} else {
		// Counted from the last row as in the constructor, so it fits with three rows as well as
		// with four.
		label_with_off(settings_dialog_text(text_sfx), text_x, get_y() + settings_row_y(slider_row_count - 2));
	}
	if (speech_slider) {
		paint_slider_row(speech_slider, settings_dialog_text(text_speech));
	} else {
		label_with_off(settings_dialog_text(text_speech), text_x, get_y() + settings_row_y(slider_row_count - 1));
	}
	// The popup and the focus frame come last, as anything painted later could cover them.
	paint_popup_over_box();
	paint_focus_frame();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// The label is set to end at the slider's left edge, so labels of different lengths line up on the
// right.
void Mixer_gump::paint_slider_row(const std::shared_ptr<Slider_widget>& slider, const std::string& label) {
	const Gump_widget::Rect r = slider->get_rect();
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& font = get_font();
	if (buffer != nullptr && font) {
		font->draw_text(buffer, label.c_str(), r.x - font->text_width(label.c_str()), r.y + 2);
	}
	if (buffer != nullptr) {
		// The shades are offsets from box_colour, and the mask wraps them into a byte: with a
		// box_colour of 2, c(-4) is -2 and becomes 254.
		const auto c = [this](int d) { return static_cast<uint8_t>((box_colour + d) & 0xff); };
		buffer->draw_beveled_box(r.x + 12, r.y + 2, slider_width, box_height, 1, c(0), c(2), c(4), c(-2), c(-4), 0);
	}
	// Painted after the box, which would otherwise cover part of it.
	slider->paint();
	Game_window* gwin = Game_window::get_instance();
	if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
		// The first font used is kept for the numbers, so they stay the same even if get_font
		// later gives another.
		if (!number_font) {
			number_font = font;
		}
		gumps->paint_num(slider->get_value(), r.x + r.w + 24, r.y + 2, number_font);
	}
}
