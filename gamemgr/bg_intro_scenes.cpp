// Black Gate's intro: the splash, the flight, the Guardian, the desk with the
// hand and the monitor, and the closing figures, on a 320 x 200 scene.
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/bg_intro.h"
#include "gamemgr/bggame.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/scene_steps.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/user_break.h"
#include "imagewin/arb_scaler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "shapes/shape_file.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/vga_file.h"

#include <SDL3/SDL_pixels.h>
#include <SDL3/SDL_surface.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using Bg_intro::Guardian_speech;

namespace {
// One palette entry belongs to each scene: 3 the splash, 4 the flight, 2 the Guardian, 1 the desk,
// 5 the closing. The patch file is handed over with the static one at each load.
const File_spec intro_palettes("<STATIC>/intropal.dat");
const File_spec intro_palettes_patch("<PATCH>/intropal.dat");
const char* const intro_music = "<STATIC>/intrordm.dat";

// What a wait's answer asks for: 1 ends the intro, 2 the scene.
void act_on(int answer) {
	// Both answers leave by exception, so a wait deep inside a loop or a hook can end the whole
	// scene. This one travels up to play_intro, which then plays no further scene.
	if (answer == 1) {
		throw UserBreakException();
	}
	// The splash, flight, Guardian and desk scenes catch this one themselves, so play_intro goes
	// on with the next scene.
	if (answer == 2) {
		throw UserSkipException();
	}
}

// Any call may throw, so whatever must be undone after a wait belongs in a destructor or in the
// scene's handler, not on the line after it. first and count give the range of palette colours, as
// Zoom_steps names them; the default count of 0 names none.
void intro_wait(int ms, int first = 0, int count = 0, int interval = 100) {
	act_on(wait_with_input(ms, first, count, interval));
}

using Scene_steps::clear_screen;
using Scene_steps::present;
using Scene_steps::window;

void fill_guard_band() {
	if (Image_window8* win = window()) {
		win->fill_guard_band();
	}
}

using Scene_steps::game_palette;

void load_palette(int entry) {
	if (Screen_palette* pal = game_palette()) {
		pal->load_from_file_or_patch(intro_palettes, intro_palettes_patch, entry);
	}
}

void fade_in(int steps) {
	if (Screen_palette* pal = game_palette()) {
		pal->fade_in(steps);
	}
}

void fade_out(int steps) {
	if (Screen_palette* pal = game_palette()) {
		pal->fade_out(steps);
	}
}

void play_track(int track) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(track, false, 0, intro_music);
	}
}

// False as well when there is no audio, so the loops that wait for a track to end fall straight
// through instead of hanging.
bool track_playing(int track) {
	const Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->is_music_track_playing(track);
}

// x and y are the frame's hot spot. A missing frame, one without data or a missing paint buffer
// draws nothing, so callers may pass the result of get_frame unchecked.
void paint(const Shape_frame* frame, int x, int y) {
	Image_buffer8* buffer = current_paint_buffer();
	if (frame != nullptr && frame->get_data() != nullptr && buffer != nullptr) {
		frame->draw(buffer, x, y);
	}
}

// Goes through the shape library when there is one and falls back on the plain draw otherwise.
void paint_through_library(const Shape_frame* frame, int x, int y) {
	if (const Shape_library* library = Shape_library::get_instance()) {
		library->paint_frame(x, y, frame, false, nullptr);
	} else {
		paint(frame, x, y);
	}
}

// A buffer the size of the frame's box, with extra added to both sides' lengths: a 40 x 30 frame
// with extra 2 gives 42 x 32. The frame is dereferenced, so the caller must have tested it first.
std::unique_ptr<Image_buffer> box_buffer(const Shape_frame& frame, int extra = 0) {
	return std::make_unique<Image_buffer8>(frame.get_width() + extra, frame.get_height() + extra);
}

// x and y are the top left corner here, not a hot spot; save_box and restore_box do that
// conversion.
void grab(Image_buffer* into, int x, int y) {
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->grab_into(into, x, y);
	}
}

void put_back(const Image_buffer* from, int x, int y) {
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->copy_from(from, x, y);
	}
}

// A frame's box at a hot spot, saved and put back.
void save_box(Image_buffer* into, const Shape_frame& frame, int x, int y) {
	// The hot spot is turned into the box's top left: at (160, 100), with 20 pixels to the left
	// and 30 above, the box starts at (140, 70). restore_box needs the same frame and the same
	// spot to hit the same pixels.
	grab(into, x - frame.get_xleft(), y - frame.get_yabove());
}

void restore_box(const Image_buffer* from, const Shape_frame& frame, int x, int y) {
	put_back(from, x - frame.get_xleft(), y - frame.get_yabove());
}

// A scene that lacks a frame it sizes a buffer with ends as on a skip.
bool present_or_report(const Shape_frame* frame, int shape, const char* scene) {
	if (frame != nullptr) {
		return true;
	}
	std::cerr << "Black Gate intro: the " << scene << " scene needs frame 0 of shape " << shape
	          << " of endshape.flx; skipped" << std::endl;
	return false;
}

struct Surface_deleter {
	void operator()(SDL_Surface* s) const { SDL_DestroySurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, Surface_deleter>;

// The 8-bit pixel format of the window's draw surface; any other gives the
// plain indexed format, since the buffers the zoom wraps hold one byte a
// pixel.
SDL_PixelFormat zoom_format() {
	Image_window8* win = window();
	SDL_Surface* surface = win != nullptr ? win->get_draw_surface() : nullptr;
	if (surface != nullptr) {
		if (const SDL_PixelFormatDetails* details = SDL_GetPixelFormatDetails(surface->format)) {
			const SDL_PixelFormat format = SDL_GetPixelFormatForMasks(
			    details->bits_per_pixel, details->Rmask, details->Gmask, details->Bmask, details->Amask);
			// A 32-bit surface has four bytes a pixel, fails this test and ends at the indexed
			// format below.
			if (format != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(format) == 1) {
				return format;
			}
		}
	}
	return SDL_PIXELFORMAT_INDEX8;
}

// The surface borrows the buffer's pixels and does not copy them, so the buffer must outlive it.
// The line width serves as the pitch in bytes because a pixel is one byte. SDL may fail here,
// which leaves the pointer null; timed_zoom tests for that.
Surface wrap(Image_buffer& buffer, SDL_PixelFormat format) {
	return Surface(SDL_CreateSurfaceFrom(buffer.get_width(), buffer.get_height(), format, buffer.get_pixels(),
	                                     buffer.get_line_width()));
}

const Corvath::ArbScaler* point_scaler() {
	// The index is searched for once and kept, while the entry is fetched anew on each call. The
	// result is null when there is no such entry or it has no arbitrary scaler.
	static const int index = Scaler_registry::index_of("Point");
	const Scaler_entry* entry = Scaler_registry::entry(index);
	return entry != nullptr ? entry->arb : nullptr;
}

// How a timed zoom runs; times are in milliseconds. Frame k is due at the start plus
// first_deadline + k * step, so 40 frames with 10 and 10 end at 400 ms. The users fill it by
// position, so the order of the fields matters.
struct Zoom_steps {
	int frames;
	int first_deadline;
	int step;
	int first_colour;
	int colour_count;
	int interval;
	// Must be set, since it is called without a test; the three hooks after it may be left empty.
	std::function<Bg_intro::Rect(int k)> source_rect;
	// Done to the source before frame k is scaled.
	std::function<void(int k, Image_buffer& source)> prepare;
	// After the buffers are made, before the first frame.
	std::function<void(Image_buffer& source)> started;
	// After the last frame.
	std::function<void(Image_buffer& source, int x, int y)> closing;
};

// The picture of the 320 x 200 area scaled frame by frame; a frame whose
// deadline has passed is not drawn.
void timed_zoom(const Zoom_steps& zoom) {
	Game_window* gwin = Game_window::get_instance();
	// The top left of the centred 320 x 200 area: a game 400 wide gives x = 40. The desk scene
	// computes the same corner for its hooks, and the two must agree.
	const int x = gwin != nullptr ? (gwin->get_game_width() - 320) / 2 : 0;
	const int y = gwin != nullptr ? (gwin->get_game_height() - 200) / 2 : 0;
	Image_buffer8 source(320, 200);
	Image_buffer8 destination(320, 200);
	// The picture is taken before started runs, so what that hook paints on the paint buffer does
	// not get into source unless the hook copies it there.
	grab(&source, x, y);
	const SDL_PixelFormat format = zoom_format();
	// Declared after both buffers, so the surfaces go first and never point at freed pixels.
	const Surface source_surface = wrap(source, format);
	const Surface destination_surface = wrap(destination, format);
	const Corvath::ArbScaler* scaler = point_scaler();
	if (zoom.started) {
		zoom.started(source);
	}
	// The clock starts after the started hook, so its work costs no frames.
	uint64_t deadline = Ticks::now_ms() + static_cast<uint64_t>(zoom.first_deadline);
	for (int k = 0; k < zoom.frames; ++k) {
		const uint64_t now = Ticks::now_ms();
		// With deadlines at 10, 20 and 30 ms, a frame 0 that lasts until 25 makes frame 1 late: it
		// is neither prepared nor drawn, and frame 2 comes next. The zoom thus keeps its length on
		// a slow machine by dropping frames.
		if (now < deadline) {
			if (zoom.prepare) {
				zoom.prepare(k, source);
			}
			const Bg_intro::Rect r = zoom.source_rect(k);
			if (scaler != nullptr && source_surface != nullptr && destination_surface != nullptr) {
				scaler->scale_surface(source_surface.get(), r.x, r.y, r.w, r.h, destination_surface.get(), 0, 0, 320,
				                      200, true);
			}
			put_back(&destination, x, y);
			present();
			const uint64_t after = Ticks::now_ms();
			// Only the time left until the deadline is waited for. The test guards the unsigned
			// subtraction, which would wrap to a huge wait if drawing had run past the deadline.
			intro_wait(after < deadline ? static_cast<int>(deadline - after) : 0, zoom.first_colour, zoom.colour_count,
			     zoom.interval);
		}
		// Moves on for dropped frames too; otherwise one late frame would make all the later ones
		// late.
		deadline += static_cast<uint64_t>(zoom.step);
	}
	// Runs even when the last frames were dropped, so a final picture that must be seen belongs in
	// this hook.
	if (zoom.closing) {
		zoom.closing(source, x, y);
	}
}

void play_effect(const File_spec& sfx, int number) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_from_file(sfx, number, 256, 0, 0, 0);
	}
}

// The intro's noise: speckles of black, grey and white, anew each frame.
void noise_burst(int ms) {
	// The test comes at the end of the loop, so even a burst of 0 ms shows one picture of noise.
	const uint64_t end = Ticks::now_ms() + static_cast<uint64_t>(ms);
	do {
		if (Image_buffer8* buffer = current_paint_buffer()) {
			buffer->fill_static(0, 7, 15);
		}
		present();
		intro_wait(2, 16, 78, 50);
	} while (Ticks::now_ms() <= end);
}

std::vector<uint8_t> entry_bytes(const File_spec& file, const File_spec& patch, int entry) {
	const Entry_buffer found = Entry_buffer::from_file_and_patch(file, patch, static_cast<uint32_t>(entry));
	if (found.data() == nullptr) {
		return {};
	}
	// The bytes are copied out because the entry buffer ends with this function. A missing entry
	// gives an empty vector.
	return std::vector<uint8_t>(found.data(), found.data() + found.size());
}
} // namespace

// What the speaking face needs to be redrawn and removed. A clean buffer holds the background
// before the part was painted, a base buffer the same box with frame 0 on it. Each redraw starts
// from base; clean takes the part away at the end. The top part does not move, so it has no base.
// The frames are not owned.
struct BG_Game::Face_buffers {
	const Shape_frame* bottom = nullptr; // 30:0
	const Shape_frame* middle = nullptr; // 32:0
	const Shape_frame* top = nullptr;    // 31:0
	std::unique_ptr<Image_buffer> bottom_clean;
	std::unique_ptr<Image_buffer> bottom_base;
	std::unique_ptr<Image_buffer> middle_clean;
	std::unique_ptr<Image_buffer> middle_base;
	std::unique_ptr<Image_buffer> top_clean;
	// The background under the subtitle line, as wide as the draw buffer; null when there is no
	// font or no draw buffer.
	std::unique_ptr<Image_buffer> strip;
	int strip_y = 0;
	std::shared_ptr<Font> font;
};

File_spec BG_Game::intro_sfx_file() {
	std::string pack;
	// Only the answer counts here: with a digital pack the effects come from entry 15 of the
	// resource file, without one from entry 14. The path the search fills in is not used.
	const bool digital = find_jmsfx_pack(BLACK_GATE, pack);
	const Game_resource& flex = get_resource("files/gameflx");
	return File_spec(flex.str, digital ? 15 : 14);
}

void BG_Game::play_intro() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
		if (Music_player* player = audio->music_player()) {
			player->set_timbre_set(1);
		}
	}
	// Lives until the function returns, so it covers all five scenes and the final fade as well.
	// draw_buffer is tested only after it is made.
	Scene_screen screen(topx, topy, centre_x, centre_y, draw_buffer, false, 320, 200);
	if (draw_buffer == nullptr) {
		// Nothing to draw on.
		return;
	}
	try {
		// The number of the scene that is playing, 1 to 5; 0 at all other times, which is why each
		// way out below sets it back.
		intro_scene = 1;
		intro_splash();
		intro_scene = 2;
		intro_flight();
		intro_scene = 3;
		intro_guardian();
		intro_scene = 4;
		intro_desk();
		intro_scene = 5;
		intro_closing();
	} catch (const UserBreakException&) {
		// The rest of the intro is not played.
	} catch (...) {
		// A foreign exception passes on to the caller and never reaches the reset below, so the
		// number is cleared here.
		intro_scene = 0;
		throw;
	}
	// Reached both after the last scene and after a break, so either way ends with the fade and a
	// cleared screen.
	intro_scene = 0;
	fade_out(30);
	clear_screen(true);
	if (Audio* audio = Audio::get_ptr()) {
		audio->reset_mixer();
	}
}

void BG_Game::intro_splash() {
	try {
		intro_wait(1500);
		load_palette(3);
		paint(end_shapes->get_frame(17, 0), topx, topy);
		fill_guard_band();
		fade_in(30);
		// Return does not end the picture early; Escape ends the intro.
		if (wait_with_input(2000, 0, 0, 100) == 1) {
			throw UserBreakException();
		}
		fade_out(30);
	} catch (const UserSkipException&) {
	}
	// Outside the try, so a skip during the first pause or a fade clears the screen too.
	clear_screen(true);
}

void BG_Game::draw_flight_frame(int x, int y, int frame, int ms, Image_buffer* background, const Shape_frame* sprite) {
	// The saved box is that of sprite, frame 0, whatever frame is drawn. A frame that reached
	// beyond this box would leave traces along the path.
	const int left = topx + x - sprite->get_xleft();
	const int top = topy + y - sprite->get_yabove();
	grab(background, left, top);
	paint(end_shapes->get_frame(14, frame), topx + x, topy + y);
	present();
	intro_wait(ms);
	// The next call grabs the background again, so the sprite must be gone by then. When the wait
	// throws, this line is not reached and the sprite stays in the picture.
	put_back(background, left, top);
}

void BG_Game::intro_flight() {
	const Shape_frame* sprite = end_shapes->get_frame(14, 0);
	if (!present_or_report(sprite, 14, "flight")) {
		return;
	}
	try {
		load_palette(4);
		const std::unique_ptr<Image_buffer> background = box_buffer(*sprite);
		// The track starts before the picture is faded in; the three waits that follow add up to
		// 15.6 seconds, besides the fade.
		play_track(0);
		paint(end_shapes->get_frame(18, 0), topx, topy);
		paint(end_shapes->get_frame(13, 0), topx + 160, topy + 50);
		fill_guard_band();
		intro_wait(4500);
		fade_in(30);
		intro_wait(4000);
		present();
		intro_wait(7100);
		Bg_intro::Flight_path path;
		// Gives 0 to 4, so one draw in five is the 4 that keeps the sprite's frame.
		const std::function<int()> random = [] { return Random::below(5); };
		while (!path.done()) {
			// Taken before the drawing, so finish_step sees the drawing and the wait together and
			// can make up for both.
			const uint64_t t0 = Ticks::now_ms();
			draw_flight_frame(path.x(), path.y(), path.frame(), path.delay(), background.get(), sprite);
			path.finish_step(t0, Ticks::now_ms(), random);
		}
		// The path ends after segment 94; the landing plays its own frames and times at the last
		// of the 96 points.
		for (const Bg_intro::Landing_step& step : Bg_intro::landing) {
			draw_flight_frame(Bg_intro::flight_x[95], Bg_intro::flight_y[95], step.frame, step.ms, background.get(),
			                  sprite);
		}
		intro_wait(1000);
		while (track_playing(0)) {
			intro_wait(20);
		}
	} catch (const UserSkipException&) {
		// The music plays on; the picture stays.
	}
}

void BG_Game::redraw_guardian_face() {
	// Both pointers are set only while guardian_speech runs; at other times there is no face to
	// redraw.
	if (face_buffers == nullptr || speech == nullptr) {
		return;
	}
	Face_buffers& face = *face_buffers;
	// The buffer's left edge in drawing coordinates: an offset of 40 gives -40. The strip spans
	// the whole buffer, margins included, so it cannot start at 0.
	const int left = draw_buffer != nullptr ? -draw_buffer->get_offset_x() : 0;
	if (face.strip != nullptr) {
		// Wipes the old subtitle first. The new one is drawn last, after both parts of the face,
		// so no restored box can cut into it.
		put_back(face.strip.get(), left, face.strip_y);
	}
	const Bg_intro::Guardian_face& state = speech->face();
	restore_box(face.middle_base.get(), *face.middle, centre_x, centre_y - 12);
	paint(end_shapes->get_frame(32, state.middle), centre_x, centre_y - 12);
	restore_box(face.bottom_base.get(), *face.bottom, centre_x, centre_y);
	paint(end_shapes->get_frame(30, state.bottom), centre_x, centre_y);
	const char* line = speech->shown_line();
	if (line != nullptr && face.font != nullptr && draw_buffer != nullptr) {
		face.font->draw_text_centred(draw_buffer, centre_x, face.strip_y, line);
	}
}

void BG_Game::guardian_speech(Face_buffers& face) {
	face.font = Font_registry::get_font("GUARDIAN_FONT");
	std::vector<uint8_t> text =
	    entry_bytes(File_spec("<STATIC>/mainshp.flx"), File_spec("<PATCH>/mainshp.flx"), 13);
	std::vector<uint8_t> timing =
	    entry_bytes(File_spec("<STATIC>/mainshp.flx"), File_spec("<PATCH>/mainshp.flx"), 15);
	Game_window* gwin = Game_window::get_instance();
	const int game_height = gwin != nullptr ? gwin->get_game_height() : 200;
	const int text_height = face.font != nullptr ? face.font->text_height() : 0;
	// Leaves 16 pixels below the line: a height of 200 and text 10 high give 174.
	face.strip_y = game_height - text_height - 16;
	if (draw_buffer != nullptr && text_height > 0) {
		face.strip = std::make_unique<Image_buffer8>(draw_buffer->get_width(), text_height);
		grab(face.strip.get(), -draw_buffer->get_offset_x(), face.strip_y);
	}

	const Audio* audio = Audio::get_ptr();
	// All four conditions are needed for sound. Without it the subtitles are shown whatever the
	// setting says, as nothing else would carry the words.
	const bool speech_mode =
	    audio != nullptr && audio->is_open() && audio->is_audio_enabled() && audio->is_speech_enabled();
	const bool subtitles = speech_mode ? audio->is_speech_with_subs() : true;
	Guardian_speech::Hooks hooks;
	hooks.redraw = [this] { redraw_guardian_face(); };
	hooks.present_and_wait = [](int ms, int interval) {
		present();
		intro_wait(ms, 16, -78, interval);
		present();
	};
	hooks.speech_playing = [] {
		const Audio* a = Audio::get_ptr();
		return a != nullptr && a->speech_playing();
	};
	Guardian_speech loop(std::move(text), std::move(timing), speech_mode, subtitles, std::move(hooks));
	// The redraw hook finds its data through these two members, so they must be set before the
	// loop first runs.
	face_buffers = &face;
	speech = &loop;
	// Clears the members on every way out, exceptions included. It is declared after loop and so
	// is destroyed before it, which keeps speech from pointing at a dead object.
	struct Forget {
		BG_Game* game;
		~Forget() {
			game->face_buffers = nullptr;
			game->speech = nullptr;
		}
	} forget{this};
	loop.run_pre_speech();

	// From here on a way out stops the speech.
	struct Stop_speech {
		// Also runs on the normal way out, after the last wait and the restoring below.
		~Stop_speech() {
			if (Audio* a = Audio::get_ptr()) {
				a->cancel_speech();
			}
		}
	} stop;
	if (speech_mode) {
		if (Audio* a = Audio::get_ptr()) {
			a->play_speech_entry(File_spec("<STATIC>/introsnd.dat"), File_spec("<PATCH>/introsnd.dat"), false, 255);
		}
	}
	loop.run_speech();
	present();
	intro_wait(1000, 16, -78, 15);
	present();
	// A strip exists only if there was a draw buffer, so the pointer needs no test of its own
	// here.
	if (face.strip != nullptr) {
		put_back(face.strip.get(), -draw_buffer->get_offset_x(), face.strip_y);
	}
	// The subtitle and the face leave the paint buffer without a present. The caller can then save
	// a background without them, while its next present shows the change together with the first
	// dissolving frame.
	restore_box(face.bottom_clean.get(), *face.bottom, centre_x, centre_y);
	restore_box(face.middle_clean.get(), *face.middle, centre_x, centre_y - 12);
	restore_box(face.top_clean.get(), *face.top, centre_x, centre_y - 49);
}

void BG_Game::intro_guardian() {
	const Shape_frame* flash = end_shapes->get_frame(20, 0);
	if (!present_or_report(flash, 20, "Guardian")) {
		return;
	}
	// Frame 0 of each of these shapes sizes a buffer further down and is dereferenced there, so
	// all six are tested before anything is shown.
	for (int shape = 30; shape <= 35; ++shape) {
		if (!present_or_report(end_shapes->get_frame(shape, 0), shape, "Guardian")) {
			return;
		}
	}
	try {
		const File_spec sfx = intro_sfx_file();
		const int width = draw_buffer->get_width();
		const int height = draw_buffer->get_height();
		const int left = -draw_buffer->get_offset_x();
		const int top = -draw_buffer->get_offset_y();
		{
			// As large as the whole draw buffer, margins included; the block frees it before the
			// face begins.
			Image_buffer8 noise_background(width, height);
			Game_window* gwin = Game_window::get_instance();
			if (gwin != nullptr) {
				gwin->paint_speckled_rect(width, height, left, top, 16, 92);
			}
			// Keeps the speckled picture, since each noise burst overwrites the paint buffer and
			// the same background must return afterwards.
			grab(&noise_background, left, top);
			if (Screen_palette* pal = game_palette()) {
				pal->load_from_file_or_patch(intro_palettes, intro_palettes_patch, 2);
				// Must follow the load, which would bring back the file's own colour 1.
				pal->set_colour(1, 0, 0, 0);
				pal->apply(true);
			}
			play_effect(sfx, 0);
			noise_burst(400);
			play_effect(sfx, 1);
			put_back(&noise_background, left, top);
			present();
			intro_wait(200, 16, 78, 50);
			noise_burst(200);
			play_effect(sfx, 2);
			put_back(&noise_background, left, top);
			present();
			intro_wait(200, 16, 78, 50);
			noise_burst(100);
			put_back(&noise_background, left, top);
			present();
		}
		play_track(2);
		intro_wait(3800, 16, 78, 50);

		// The face forms.
		{
			play_effect(sfx, 3);
			const Shape_frame* f33 = end_shapes->get_frame(33, 0);
			if (f33 != nullptr) {
				const int px = centre_x - 53;
				const int py = centre_y - 68;
				const std::unique_ptr<Image_buffer> saved = box_buffer(*f33);
				save_box(saved.get(), *f33, px, py);
				// Each frame is painted on the untouched background and taken off again after its
				// wait, so the frames replace each other and do not pile up. The box comes from
				// frame 0 and has to hold them all.
				for (const int f : Bg_intro::forming_frames(33)) {
					paint(end_shapes->get_frame(33, f), px, py);
					present();
					intro_wait(80, 16, 78, 15);
					restore_box(saved.get(), *f33, px, py);
				}
			}
		}
		intro_wait(2000, 16, 78, 50);
		{
			play_effect(sfx, 4);
			const Shape_frame* f34 = end_shapes->get_frame(34, 0);
			if (f34 != nullptr) {
				const int px = centre_x;
				const int py = centre_y - 45;
				const std::unique_ptr<Image_buffer> saved = box_buffer(*f34);
				save_box(saved.get(), *f34, px, py);
				for (const int f : Bg_intro::forming_frames(34)) {
					paint(end_shapes->get_frame(34, f), px, py);
					present();
					intro_wait(80, 16, 78, 15);
					restore_box(saved.get(), *f34, px, py);
				}
			}
		}
		intro_wait(2000, 16, 78, 50);
		const Shape_frame* f35 = end_shapes->get_frame(35, 0);
		{
			play_effect(sfx, 5);
			// Two copies, as for the speaking face: clean without the shape, base with frame 0 on
			// it. The forming frames are laid over base, and clean removes everything at the end.
			const std::unique_ptr<Image_buffer> clean = box_buffer(*f35);
			const std::unique_ptr<Image_buffer> base = box_buffer(*f35);
			save_box(clean.get(), *f35, centre_x, centre_y);
			paint_through_library(f35, centre_x, centre_y);
			save_box(base.get(), *f35, centre_x, centre_y);
			for (const int f : Bg_intro::forming_frames(35)) {
				paint(end_shapes->get_frame(35, f), centre_x, centre_y);
				present();
				intro_wait(70, 16, 78, 15);
				restore_box(base.get(), *f35, centre_x, centre_y);
			}
			// The forming ends on frame 15, held for half a second over frame 0.
			paint(end_shapes->get_frame(35, 15), centre_x, centre_y);
			present();
			intro_wait(500, 16, 78, 50);
			restore_box(clean.get(), *f35, centre_x, centre_y);
		}

		// The face, and its speech.
		{
			Face_buffers face;
			face.bottom = end_shapes->get_frame(30, 0);
			face.middle = end_shapes->get_frame(32, 0);
			face.top = end_shapes->get_frame(31, 0);
			face.bottom_clean = box_buffer(*face.bottom);
			face.bottom_base = box_buffer(*face.bottom);
			// The order is fixed: clean before the part is painted, base right after it, and only
			// then the next part. Changing it would put a part into the wrong copy.
			save_box(face.bottom_clean.get(), *face.bottom, centre_x, centre_y);
			paint_through_library(face.bottom, centre_x, centre_y);
			save_box(face.bottom_base.get(), *face.bottom, centre_x, centre_y);
			face.middle_clean = box_buffer(*face.middle);
			face.middle_base = box_buffer(*face.middle);
			save_box(face.middle_clean.get(), *face.middle, centre_x, centre_y - 12);
			paint_through_library(face.middle, centre_x, centre_y - 12);
			save_box(face.middle_base.get(), *face.middle, centre_x, centre_y - 12);
			face.top_clean = box_buffer(*face.top);
			save_box(face.top_clean.get(), *face.top, centre_x, centre_y - 49);
			paint_through_library(face.top, centre_x, centre_y - 49);
			guardian_speech(face);

			// The face dissolves.
			play_effect(sfx, 6);
			const std::unique_ptr<Image_buffer> clean = box_buffer(*f35);
			const std::unique_ptr<Image_buffer> base = box_buffer(*f35);
			// guardian_speech has put the background back by now, so this copy holds no trace of
			// the speaking face.
			save_box(clean.get(), *f35, centre_x, centre_y);
			paint_through_library(f35, centre_x, centre_y);
			save_box(base.get(), *f35, centre_x, centre_y);
			for (const int f : Bg_intro::dissolving_frames()) {
				paint(end_shapes->get_frame(35, f), centre_x, centre_y);
				present();
				intro_wait(70, 16, 78, 15);
				restore_box(base.get(), *f35, centre_x, centre_y);
			}
			restore_box(clean.get(), *f35, centre_x, centre_y);
			present();
		}
		intro_wait(1200, 16, 78, 50);
		if (Audio* audio = Audio::get_ptr()) {
			audio->stop_music();
		}
		play_effect(sfx, 7);
		noise_burst(400);
		clear_screen(true);

		// The flash.
		play_effect(sfx, 8);
		// Two pixels larger each way, because the flash moves by up to one pixel to either side.
		const std::unique_ptr<Image_buffer> under = box_buffer(*flash, 2);
		grab(under.get(), centre_x - 1, centre_y - 1);
		const uint64_t start = Ticks::now_ms();
		do {
			// below(3) gives 0, 1 or 2, so the shift is -1, 0 or 1 from the centre.
			const int x = centre_x + Random::below(3) - 1;
			const int y = centre_y + Random::below(3) - 1;
			paint(flash, x, y);
			present();
			intro_wait(0, 16, 78, 50);
			// Takes the flash off before the next one lands elsewhere; without it the shifted
			// copies would pile up into a blur.
			put_back(under.get(), x - flash->get_xleft(), y - flash->get_yabove());
			intro_wait(2, 16, 78, 50);
		} while (Ticks::now_ms() - start <= 800);
	} catch (const UserSkipException&) {
	}
}

void BG_Game::intro_desk() {
	const Shape_frame* patch = end_shapes->get_frame(20, 0);
	const Shape_frame* monitor = end_shapes->get_frame(29, 0);
	if (!present_or_report(patch, 20, "desk") || !present_or_report(monitor, 29, "desk")) {
		return;
	}
	// The clip set below must not outlast the scene. The destructor removes it on the normal way
	// out, on a skip and on a break alike.
	struct Reset_clip {
		Image_buffer8* buffer;
		~Reset_clip() {
			if (buffer != nullptr) {
				buffer->clear_clip();
			}
		}
	} reset_clip{draw_buffer};
	try {
		play_track(1);
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->clear_screen(false);
		}
		draw_buffer->fill8(0);
		{
			// The clip, cut to the buffer.
			const int bl = -draw_buffer->get_offset_x();
			const int bt = -draw_buffer->get_offset_y();
			// Limits drawing to the 320 x 200 picture round the centre, so the pans do not spill
			// into the margins of a larger buffer. With a centre of 160, a left edge of -40 and a
			// width of 400, it runs from 0 to 320.
			const int x0 = std::max(centre_x - 160, bl);
			const int y0 = std::max(centre_y - 100, bt);
			const int x1 = std::min(centre_x + 160, bl + draw_buffer->get_width());
			const int y1 = std::min(centre_y + 100, bt + draw_buffer->get_height());
			// If the picture lies outside the buffer the differences turn negative; the size then
			// becomes 0.
			draw_buffer->set_clip(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
		}
		if (Screen_palette* pal = game_palette()) {
			pal->load_from_file_or_patch(intro_palettes, intro_palettes_patch, 1);
			pal->apply(true);
		}
		auto paint_desk = [this](int x, int y) {
			// Painted in this order, so 10 lies over 8, 8 over 9 and 9 over 7 where they meet.
			for (const int shape : {7, 9, 8, 10}) {
				paint_through_library(end_shapes->get_frame(shape, 0), x, y);
			}
		};
		paint_desk(centre_x, centre_y);

		// The zoom out, with the patch shaking in it.
		{
			Game_window* gwin = Game_window::get_instance();
			const int area_x = gwin != nullptr ? (gwin->get_game_width() - 320) / 2 : 0;
			const int area_y = gwin != nullptr ? (gwin->get_game_height() - 200) / 2 : 0;
			const int px = centre_x + 12;
			const int py = centre_y - 22;
			std::unique_ptr<Image_buffer> under;
			std::unique_ptr<Image_buffer> patch_picture;
			Zoom_steps zoom{40, 10, 10, 0, 0, 100, Bg_intro::desk_zoom_source, {}, {}, {}};
			zoom.started = [&](Image_buffer& source) {
				// The patch is painted on the paint buffer just to get its pixels into
				// patch_picture; then the desk under it is put back. The second under is cut from
				// source, because prepare works there and not on the paint buffer.
				under = box_buffer(*patch);
				grab(under.get(), px, py);
				paint_through_library(patch, px, py);
				patch_picture = box_buffer(*patch);
				grab(patch_picture.get(), px, py);
				put_back(under.get(), px, py);
				under = box_buffer(*patch, 2);
				source.grab_into(under.get(), px - area_x, py - area_y);
			};
			zoom.prepare = [&](int, Image_buffer& source) {
				// The last patch is covered before the next is placed; source keeps its changes
				// from frame to frame.
				source.copy_from(under.get(), px - area_x, py - area_y);
				const int r1 = Random::below(3);
				const int r2 = Random::below(3);
				// Counted from one pixel left of and above (px, py): r2 = 0 gives centre_x + 11,
				// r2 = 2 gives centre_x + 13.
				source.copy_from(patch_picture.get(), centre_x + 11 + r2 % 3 - area_x,
				                 centre_y - 23 + r1 % 3 - area_y);
			};
			// Shows the whole unscaled picture, so the zoom ends fully open even when its last
			// frames were dropped.
			zoom.closing = [](Image_buffer& source, int x, int y) {
				put_back(&source, x, y);
				present();
			};
			timed_zoom(zoom);
		}

		// The hand and the monitor.
		{
			const Game_resource& resource = get_resource("files/intro_hand");
			size_t size = 0;
			std::unique_ptr<uint8_t[]> bytes =
			    Archive_entry::read(Archive_entry{File_spec(resource.str), static_cast<uint32_t>(resource.num)}, size);
			std::unique_ptr<Shape_file> hand;
			if (bytes != nullptr && size > 0) {
				IBufferDataView view(bytes.get(), size);
				hand = std::make_unique<Shape_file>(&view);
			} else {
				// Without data the scene still plays, with a hand that has no frames.
				hand = std::make_unique<Shape_file>();
			}
			const File_spec sfx = intro_sfx_file();
			Bg_intro::Hand_scene_state::Hooks hooks;
			hooks.present = [] { present(); };
			hooks.play_sound = [sfx] { play_effect(sfx, 9); };
			Bg_intro::Hand_scene_state state(monitor, std::move(hand), centre_x, centre_y, std::move(hooks));
			while (state.run_next()) {
				// The short pause stands between commands; once the script is through, the longer
				// wait below takes its place.
				if (state.get_step() < static_cast<int>(Bg_intro::Hand_scene_state::script.size())) {
					intro_wait(60);
				}
			}
			intro_wait(1300);
		}

		// The captions and the pans.
		paint_through_library(end_shapes->get_frame(21, 0), centre_x, centre_y + 50);
		present();
		intro_wait(3000);
		// 98 pictures, 110 ms apart, each painted anew from back to front. Shape 6 starts at the
		// right edge and moves in as fast as the desk moves out.
		for (int p = 0; p <= 194; p += 2) {
			paint_desk(centre_x - p, centre_y);
			paint_through_library(monitor, centre_x - p + 12, centre_y - 22);
			paint_through_library(end_shapes->get_frame(6, 0), topx + 320 - p, topy);
			// p is even, so the caption shows from 76 to 192. At 194 it is left out, and the pan
			// ends on a picture without it.
			if (p >= 76 && p <= 193) {
				paint_through_library(end_shapes->get_frame(22, 0), centre_x, centre_y + 50);
			}
			present();
			intro_wait(110);
		}
		intro_wait(1500);
		// Goes on from where the first pan stopped: the desk stays 194 to the left and the monitor
		// at 12 - 194 = -182, while everything but the caption rises by p.
		for (int p = 0; p <= 50; p += 2) {
			paint_desk(centre_x - 194, centre_y - p);
			paint_through_library(monitor, centre_x - 182, centre_y - 22 - p);
			paint_through_library(end_shapes->get_frame(6, 0), topx + 125, topy - p);
			paint_through_library(end_shapes->get_frame(11, 0), topx + 319, topy + 199 - p);
			paint_through_library(end_shapes->get_frame(23, 0), centre_x, topy);
			present();
			intro_wait(110, 250, 5, 100);
		}
		// The last position of the pan again, with p = 50 worked in: -22 - 50 = -72 and 199 - 50 =
		// 149. The repaint is needed to replace caption 23 by 24.
		paint_desk(centre_x - 194, centre_y - 50);
		paint_through_library(monitor, centre_x - 182, centre_y - 72);
		paint_through_library(end_shapes->get_frame(6, 0), topx + 125, topy - 50);
		paint_through_library(end_shapes->get_frame(11, 0), topx + 319, topy + 149);
		paint_through_library(end_shapes->get_frame(24, 0), centre_x, topy);
		present();
		intro_wait(3200, 250, 5, 100);
		fade_out(100);
		clear_screen(true);
	} catch (const UserSkipException&) {
	}
}

void BG_Game::intro_closing() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->clear_screen(false);
	}
	draw_buffer->fill8(0);
	if (Screen_palette* pal = game_palette()) {
		pal->load_from_file_or_patch(intro_palettes, intro_palettes_patch, 5);
		pal->apply(true);
	}
	paint(end_shapes->get_frame(25, 0), centre_x, centre_y + 50);
	fade_in(30);
	const File_spec sfx = intro_sfx_file();
	play_effect(sfx, 10);
	intro_wait(4000);
	// Covers the figures of the picture before, so it must come first in each step.
	auto paint_ground = [this] {
		for (const int shape : {2, 3, 4, 5}) {
			paint(end_shapes->get_frame(shape, 0), centre_x + 1, centre_y + 1);
		}
	};
	// 111 steps of 80 ms, nearly nine seconds. The figures mirror each other about the centre:
	// they start 50 to either side, meet at n = 0 and end 170 out with sides swapped.
	for (int n = 50; n >= -170; n -= 2) {
		paint_ground();
		const int y = topy + Bg_intro::closing_figure_y(n);
		paint(end_shapes->get_frame(0, 0), centre_x + n, y);
		paint(end_shapes->get_frame(1, 0), centre_x - n, y);
		const int caption = Bg_intro::closing_caption(n);
		// Any other value paints no caption in this step.
		if (caption == 26) {
			paint(end_shapes->get_frame(26, 0), centre_x, centre_y + 50);
		} else if (caption == 28) {
			paint_through_library(end_shapes->get_frame(28, 0), centre_x, centre_y + 50);
		}
		present();
		intro_wait(80, 240, 15, 100);
	}
	// This track was started in the desk scene and plays on into this one; the zoom waits for its
	// end.
	while (track_playing(1)) {
		intro_wait(50, 240, 15, 100);
	}
	// timed_zoom takes its picture from the paint buffer, so the figures have to be painted over
	// first.
	paint_ground();
	// The last of the 160 deadlines falls at 10 + 159 * 5 = 805 ms.
	Zoom_steps zoom{160, 10, 5, 240, 15, 100, Bg_intro::closing_zoom_source, {}, {}, {}};
	zoom.started = [sfx](Image_buffer&) { play_effect(sfx, 11); };
	timed_zoom(zoom);
}
