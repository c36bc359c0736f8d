/*
 * Runs a modal text screen with an event loop of its own: run() looks up the window, font and
 * audio objects, then alternates between handling SDL events and repainting until handle_key()
 * answers false. Key presses change the caller's Sound_tester in place and paint() reads the same
 * struct back, so the choices outlive the screen object. Sounds are started and stopped through
 * Audio, while their positions come from Music_player and AudioMixer. The two text functions near
 * the end need no screen.
 */
#include "audio/sound_tester.h"

#include "app/pointer_cursor.h"
#include "app/screenshots.h"
#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "audio/music_player.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/scroll_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {
constexpr int tester_font = 4;
constexpr int cell_width = 6;
constexpr int line_height = 6;
constexpr int first_instruction_text = 1168;
constexpr int instruction_count = 11;
constexpr int music_name_text = 1180;
constexpr int effect_name_text = 1181;
constexpr int speech_name_text = 1182;
constexpr int repeat_mark_text = 1183;
constexpr uint32_t tester_layer_groups = 1u << 5;
constexpr uint64_t pass_ms = 10;
constexpr const char* music_archive = "<STATIC>/mt32mus.dat";

// The part of one play time that fits in the rest of the buffer.
int append_time(char* buffer, size_t size, const char* format, uint32_t ms) {
	// Tested first because size - 1 below would wrap round for an empty buffer.
	if (size == 0) {
		return 0;
	}
	// 83456 ms gives 1, 23 and 456, printed as 1:23.456.
	const int wanted = std::snprintf(buffer, size, format, ms / 60000, (ms / 1000) % 60, ms % 1000);
	if (wanted < 0) {
		buffer[0] = 0;
		return 0;
	}
	// snprintf answers the length it wanted, not what it stored: the 8 characters of 1:23.456 in a
	// buffer of 8 count as 7, the last place going to the terminator.
	return static_cast<int>(std::min(static_cast<size_t>(wanted), size - 1));
}

// Serves one run() call and does not own the tester. The pointers are null until run() fills them,
// and the audio ones may stay null, hence the tests before their use.
class Tester_screen {
public:
	explicit Tester_screen(Sound_tester& tester) : tester(tester) {}
	void run();

private:
	int& chosen_number();
	// Asks about the number now on the music line, so stepping to another number makes this false
	// even if the old track plays on.
	bool chosen_track_plays() const { return player && player->is_track_playing(tester.music_track); }
	void paint();
	void draw_line(const std::string& line, int i);
	void draw_time(int line, int position_ms, int length_ms);
	// False for Escape.
	bool handle_key(const SDL_KeyboardEvent& key);
	void play_chosen();
	void stop_chosen();

	Sound_tester& tester;
	Game_window* gwin = nullptr;
	Image_window8* win = nullptr;
	Audio* audio = nullptr;
	Music_player* player = nullptr;
	AudioMixer* mixer = nullptr;
	std::shared_ptr<Font> font;
	std::unique_ptr<Scroll_gump> scroll;
	int text_x = 0;
	int text_y = 0;
	// What play_sound_effect() last gave, -1 for none. It can outlive the sound, so paint() asks
	// the mixer before using it.
	int last_effect = -1;
};

// Gives a reference, so that the Left and Right keys write straight into the tester's field for
// the selected line.
int& Tester_screen::chosen_number() {
	switch (tester.selected_line) {
	case 1:
		return tester.sound_effect;
	case 2:
		return tester.speech;
	default:
		return tester.music_track;
	}
}

// y is an offset in pixels below text_y, not a line index. Without a font the text is left out.
void Tester_screen::draw_line(const std::string& line, int y) {
	if (font) {
		font->draw_text_fixed_pitch(current_paint_buffer(), line.c_str(), text_x, text_y + y, cell_width);
	}
}

void Tester_screen::draw_time(int y, int position_ms, int length_ms) {
	char time[64];
	format_play_time(time, sizeof time, position_ms, length_ms);
	draw_line(time, y);
}

void Tester_screen::paint() {
	scroll->paint();
	const int layer = scroll->layer_slot(0).layer;
	Image_buffer8* layer_buffer = layer >= 0 ? win->get_layer_buffer(layer) : nullptr;
	Image_buffer8* previous = nullptr;
	if (layer_buffer) {
		// draw_line() paints into the current paint buffer, so the scroll's layer takes that place
		// while the text is drawn.
		previous = gwin->swap_paint_buffer(layer_buffer);
		layer_buffer->clear_clip();
	}
	const bool track_plays = chosen_track_plays();
	if (track_plays) {
		// While the chosen track plays, the player's own setting wins, so the repeat mark follows
		// the music actually heard.
		tester.repeat = player->get_repeat();
	}
	// The 11 lines, 6 pixels apart, start at offsets 0 to 60, above the music line at 78.
	for (int i = 0; i < instruction_count; ++i) {
		draw_line(Message_table::message_text(static_cast<uint32_t>(first_instruction_text + i)), line_height * i);
	}

	draw_line(sound_tester_line(tester, 0, track_plays), 78);
	// Any playing track counts here, not just the chosen one, so a time can stand below a number
	// without stars.
	if (player && player->playing_track() != -1) {
		draw_time(84, player->track_position_ms(), player->track_length_ms());
	}
	draw_line(sound_tester_line(tester, 1, false), 90);
	if (last_effect != -1 && mixer && mixer->is_instance_playing(last_effect)) {
		draw_time(96, mixer->sample_position_ms(last_effect), mixer->sample_length_ms(last_effect));
	}
	draw_line(sound_tester_line(tester, 2, false), 102);
	const int speech = audio ? audio->get_speech_instance() : -1;
	if (audio && audio->speech_playing() && speech != -1 && mixer) {
		draw_time(108, mixer->sample_position_ms(speech), mixer->sample_length_ms(speech));
	}

	if (layer_buffer) {
		gwin->set_paint_buffer(previous);
		win->mark_layer_dirty(layer);
	}
	gwin->show_if_painted();
}

void Tester_screen::play_chosen() {
	if (!audio) {
		return;
	}
	switch (tester.selected_line) {
	case 0:
		audio->stop_music();
		audio->play_music_track(tester.music_track, tester.repeat, 0, music_archive);
		break;
	case 1:
		audio->flush_sound_effects();
		last_effect = audio->play_sound_effect(tester.sound_effect, AUDIO_MAX_VOLUME, 0, 0, 0);
		break;
	default:
		audio->cancel_speech();
		audio->play_speech(tester.speech);
		break;
	}
}

void Tester_screen::stop_chosen() {
	if (!audio) {
		return;
	}
	switch (tester.selected_line) {
	case 0:
		audio->stop_music();
		break;
	case 1:
		audio->flush_sound_effects();
		break;
	default:
		audio->cancel_speech();
		break;
	}
}

bool Tester_screen::handle_key(const SDL_KeyboardEvent& key) {
	switch (key.key) {
	case SDLK_ESCAPE:
		return false;
	case SDLK_RETURN:
	case SDLK_SPACE:
	case SDLK_KP_ENTER:
		play_chosen();
		break;
	case SDLK_UP:
	case SDLK_I:
		// Adding 2 modulo 3 steps back without going negative: 0 becomes 2, and 1 becomes 0.
		tester.selected_line = (tester.selected_line + 2) % 3;
		break;
	case SDLK_DOWN:
	case SDLK_K:
		tester.selected_line = (tester.selected_line + 1) % 3;
		break;
	case SDLK_LEFT:
	case SDLK_J: {
		int& number = chosen_number();
		// The numbers form a ring: Left from 0 gives 255, and Right from 255 gives 0.
		number = number - 1 < 0 ? 255 : number - 1;
		break;
	}
	case SDLK_RIGHT:
	case SDLK_L: {
		int& number = chosen_number();
		number = number + 1 > 255 ? 0 : number + 1;
		break;
	}
	case SDLK_R:
		tester.repeat = !tester.repeat;
		// The player must be told at once, or the next paint() would copy its old setting back
		// over the key press. For a track not playing, the flag waits for play_chosen().
		if (chosen_track_plays()) {
			player->set_repeat(tester.repeat);
		}
		break;
	case SDLK_S:
		// Each mask covers the left and the right key. S with only one of the two modifiers still
		// stops the sound.
		if ((key.mod & SDL_KMOD_CTRL) != 0 && (key.mod & SDL_KMOD_ALT) != 0) {
			take_screenshot(true);
		} else {
			stop_chosen();
		}
		break;
	default:
		break;
	}
	return true;
}

void Tester_screen::run() {
	gwin = Game_window::get_instance();
	win = gwin ? gwin->get_win() : nullptr;
	// Without a window there is nothing to show, and without events the
	// screen could never be left.
	if (!win || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return;
	}
	const Shape_library* library = Shape_library::get_instance();
	font = library ? library->font_by_number(tester_font) : nullptr;
	audio = Audio::get_ptr();
	player = audio ? audio->music_player() : nullptr;
	mixer = audio ? audio->get_mixer() : nullptr;

	const int area_w = win->get_game_area_width();
	const int area_h = win->get_game_area_height();
	scroll = std::make_unique<Scroll_gump>(tester_font, game_shape("gumps/scroll"));
	scroll->add_text(" ~");
	const Gump::Rect shape = scroll->get_shape_rect();
	// In an area of 320 by 200, with a shape rectangle starting at 0, 0, the text starts at 92,
	// 47.
	text_x = area_w / 2 - 68 - shape.x;
	text_y = area_h / 2 - 53 - shape.y;

	// From here on the game's display and clock are altered, so every way out of the loop must
	// reach the restoring code below it; the early return above comes before any change.
	const uint32_t saved_groups = win->get_visible_groups();
	win->set_visible_groups(tester_layer_groups);
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->hide();
	}
	Timer_queue* queue = gwin->get_tqueue();
	if (queue) {
		queue->pause(Ticks::now_ms());
	}
	last_effect = -1;

	paint();
	bool running = true;
	while (running) {
		// A pass lasts about 10 ms and ends in a repaint, which keeps the play times moving when
		// no key is pressed.
		const uint64_t pass_start = SDL_GetTicks();
		while (running && SDL_GetTicks() - pass_start < pass_ms) {
			if (controller_tick_hook) {
				controller_tick_hook();
			}
			SDL_PumpEvents();
			// Sleeps in steps of 1 ms instead of spinning, and stops waiting as soon as an event
			// arrives or the pass is over.
			while (!SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST) && SDL_GetTicks() - pass_start < pass_ms) {
				SDL_Delay(1);
				SDL_PumpEvents();
			}
			SDL_Event event;
			while (running && SDL_PollEvent(&event)) {
				if (controller_event_hook) {
					controller_event_hook(event, 1);
				}
				if (event.type == SDL_EVENT_KEY_DOWN) {
					// Escape ends all three loops without another paint; events still queued are
					// left for whoever polls next.
					running = handle_key(event.key);
					if (running) {
						paint();
					}
				}
			}
		}
		if (running) {
			paint();
		}
	}

	// The layer number comes from the scroll, so the scroll has to live until its layer is hidden.
	const int layer = scroll->layer_slot(0).layer;
	if (layer >= 0) {
		win->set_layer_visible(layer, false);
	}
	win->set_visible_groups(saved_groups);
	if (queue) {
		queue->resume(Ticks::now_ms());
	}
	gwin->paint_all();
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->show();
	}
	gwin->show_if_painted();
	scroll.reset();
	font.reset();
}
} // namespace

std::string sound_tester_line(const Sound_tester& tester, int line, bool track_plays) {
	const bool selected = tester.selected_line == line;
	const char* mark = line == 0 && track_plays ? "*" : " ";
	int number = tester.music_track;
	int name_text = music_name_text;
	const char* gap = " ";
	if (line == 1) {
		number = tester.sound_effect;
		name_text = effect_name_text;
		gap = "   ";
	} else if (line == 2) {
		number = tester.speech;
		name_text = speech_name_text;
	}
	char digits[16];
	// Three places for the number, and a blank for each absent bracket or star, keep the line from
	// shifting as the selection or the music changes.
	std::snprintf(digits, sizeof digits, "%3d", number);
	std::string text = selected ? "->" : "  ";
	text += " ";
	text += Message_table::message_text(static_cast<uint32_t>(name_text));
	text += gap;
	text += selected ? "<" : " ";
	text += mark;
	text += digits;
	text += mark;
	text += selected ? ">" : " ";
	if (line == 0 && tester.repeat) {
		text += Message_table::message_text(repeat_mark_text);
	}
	return text;
}

int format_play_time(char* buffer, size_t size, int position_ms, int length_ms) {
	if (buffer == nullptr || size == 0) {
		return 0;
	}
	const int first = append_time(buffer, size, "%01u:%02u.%03u", static_cast<uint32_t>(position_ms));
	// The position and its terminator already fill the buffer, so the length is dropped whole.
	if (static_cast<size_t>(first) + 1 >= size) {
		return first;
	}
	// Starts on the first part's terminator and overwrites it, making one string: 83456 and 100000
	// give 1:23.456 / 1:40.000, and the result is 8 + 11 = 19.
	return first + append_time(buffer + first, size - static_cast<size_t>(first), " / %01u:%02u.%03u",
	                           static_cast<uint32_t>(length_ms));
}

void run_sound_tester(Sound_tester& tester) {
	Tester_screen(tester).run();
}
