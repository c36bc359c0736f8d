/*
 * Makes the intro and ending files of the synthetic games and the fixture that runs scenes over
 * them. Tables of FLIC entries, frame counts and periods drive the archive builders, whose entries
 * are packed into one Flex file and written to the game's static folder beside the songs.
 * Ending_scene_test::start creates the game, writes the files that suit it, then sets up the clock
 * and the audio; TearDown undoes this. The row functions search a picture buffer for drawn pixels,
 * so that a test can tell what a scene shows.
 */
#include "support/ending_fixtures.h"

#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/scene_wait.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "support/flic_writer.h"
#include "support/headless_present.h"
#include "support/font_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/midi_fixtures.h"
#include "support/scene_fixtures.h"
#include "support/shape_fixtures.h"

namespace test_support {

const std::vector<Ending_flic>& si_intro_flics() {
	// The frames each scene plays at least; periods told apart.
	static const std::vector<Ending_flic> flics{{0, 1, 10}, {1, 3, 12}, {2, 81, 14}, {3, 61, 16}, {4, 40, 18},
	                                            {5, 61, 20}, {6, 61, 22}, {7, 61, 24}, {8, 1, 26}};
	return flics;
}

// These go into the same archive as the intro's FLICs, so the two tables must not share an entry
// number: in si_intro_entries the later one would replace the earlier.
const std::vector<Ending_flic>& si_end_flics() {
	static const std::vector<Ending_flic> flics{{9, 61, 75}, {10, 156, 95}, {11, 4, 75}, {12, 61, 75}, {13, 121, 75}};
	return flics;
}

const std::vector<Ending_flic>& bg_end_flics() {
	static const std::vector<Ending_flic> flics{{0, 204, 20}, {1, 100, 20}, {2, 4, 100}};
	return flics;
}

// Entry 0 gives 1 and entry 13 gives 131, so no two FLICs of one archive start from the same seed.
int ending_flic_seed(int entry) {
	return 10 * entry + 1;
}

Bytes ending_flic(const Ending_flic& flic) {
	return scene_flic(flic.frames, ending_flic_width, ending_flic_height, flic.period, ending_flic_seed(flic.entry));
}

Bytes prefixed_sample(const std::string& prefix) {
	Bytes out;
	if (!prefix.empty()) {
		out = bytes_of(prefix);
		// "win" becomes "winxxxxx". A prefix longer than 8 would be cut, so the wave starts at
		// byte 8 with any prefix and at byte 0 without one.
		out.resize(8, 'x');
	}
	const Bytes wave = scene_wav(ending_sample_ms);
	out.insert(out.end(), wave.begin(), wave.end());
	return out;
}

namespace {
Bytes intro_shape() {
	std::vector<Bytes> frames;
	for (int f = 0; f < si_intro_shape_frames; ++f) {
		// Frames 0 to 6 get colours 20 to 26, so the colour on the screen tells which frame was
		// drawn.
		const char c = colour_char(si_intro_shape_colour + f);
		const std::string row(6, c);
		frames.push_back(rle_frame({row, row, row, row}, 0, 0, Scanlines::encoded));
	}
	Bytes out = bytes_of(si_intro_shape_name);
	// The seven letters of the name get one zero byte, which puts the shape at byte 8.
	out.resize(8, 0);
	const Bytes shape = rle_shape_entry(frames);
	out.insert(out.end(), shape.begin(), shape.end());
	return out;
}

Bytes one_note_song(int tracks) {
	std::vector<Bytes> bodies;
	for (int t = 0; t < tracks; ++t) {
		// Each track has a pitch of its own: three tracks hold notes 60, 61 and 62.
		bodies.push_back(Xmidi_track().note(0, static_cast<uint8_t>(60 + t), 100, 12).end().bytes());
	}
	return xmidi_file(bodies);
}

Bytes ascii_font() {
	return font_shape(ascii_glyphs(), 128);
}
} // namespace

std::vector<Bytes> si_intro_entries() {
	std::vector<Bytes> entries(31);
	for (const Ending_flic& flic : si_intro_flics()) {
		entries[static_cast<size_t>(flic.entry)] = ending_flic(flic);
	}
	for (const Ending_flic& flic : si_end_flics()) {
		entries[static_cast<size_t>(flic.entry)] = ending_flic(flic);
	}
	entries[14] = ascii_font();
	entries[15] = prefixed_sample("sfx");
	for (int e = 16; e <= 21; ++e) {
		entries[static_cast<size_t>(e)] = prefixed_sample("speech");
	}
	for (int e = 22; e <= 29; ++e) {
		entries[static_cast<size_t>(e)] = prefixed_sample(e % 2 == 0 ? "win" : "");
	}
	entries[30] = intro_shape();
	return entries;
}

std::vector<Bytes> bg_endgame_entries() {
	// Entries 3 and 6 are left empty but keep their places, since the index here is the entry
	// number in the archive.
	std::vector<Bytes> entries(10);
	for (const Ending_flic& flic : bg_end_flics()) {
		entries[static_cast<size_t>(flic.entry)] = ending_flic(flic);
	}
	entries[4] = ascii_font();
	entries[5] = ascii_font();
	entries[7] = prefixed_sample("voc");
	entries[8] = prefixed_sample("voc");
	entries[9] = prefixed_sample("");
	return entries;
}

void write_si_intro_files(const Game_folders& folders) {
	folders.write_static("intro.dat", flex_file(si_intro_entries()));
	folders.write_static("r_sintro.xmi", one_note_song(1));
	folders.write_static("r_send.xmi", one_note_song(1));
}

void write_bg_endgame_files(const Game_folders& folders) {
	folders.write_static("endgame.dat", flex_file(bg_endgame_entries()));
	folders.write_static("endscore.xmi", one_note_song(3));
}

// Defined here, where Synthetic_game is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete the game.
Ending_scene_test::Ending_scene_test() = default;
Ending_scene_test::~Ending_scene_test() = default;

namespace {
// The part of columns [0, width) and rows [top, bottom) inside the buffer's
// area; an empty one without pixels.
struct Row_span {
	int left = 0;
	int right = 0;
	int top = 0;
	int bottom = 0;
	const uint8_t* row(const Image_buffer8& buffer, int y) const {
		return buffer.get_pixels() + static_cast<std::ptrdiff_t>(y) * buffer.get_line_width();
	}
};

Row_span row_span(const Image_buffer8& buffer, int top, int bottom) {
	if (buffer.get_pixels() == nullptr) {
		return {};
	}
	// Stored columns run from -ox to width - ox, and of those only 0 to width are wanted. For a
	// width of 320, an offset of 10 leaves columns 0 to 309 and an offset of -10 leaves 10 to 319.
	// Rows are cut the same way, within the caller's top and bottom.
	const int ox = buffer.get_offset_x();
	const int oy = buffer.get_offset_y();
	return {std::max(0, -ox), std::min(buffer.get_width(), buffer.get_width() - ox), std::max(top, -oy),
	        std::min({bottom, buffer.get_height(), buffer.get_height() - oy})};
}

const uint8_t* first_drawn(const uint8_t* from, const uint8_t* to) {
	return std::find_if(from, to, [](uint8_t c) { return c != 0; });
}
} // namespace

bool drawn_in_rows(const Image_buffer8* buffer, int top, int bottom) {
	return leftmost_in_rows(buffer, top, bottom) >= 0;
}

int leftmost_in_rows(const Image_buffer8* buffer, int top, int bottom) {
	if (buffer == nullptr) {
		return -1;
	}
	const Row_span span = row_span(*buffer, top, bottom);
	// Each row is searched only left of the best column so far: after a hit at column 40 the next
	// row is read up to column 39. A row without a hit returns its end, which leaves the value as
	// it was. If it never moves from span.right, as with an empty span, the result is -1.
	int leftmost = span.right;
	for (int y = span.top; y < span.bottom && leftmost > span.left; ++y) {
		const uint8_t* row = span.row(*buffer, y);
		leftmost = static_cast<int>(first_drawn(row + span.left, row + leftmost) - row);
	}
	return leftmost < span.right ? leftmost : -1;
}

void Ending_scene_test::start(int which, const std::vector<const char*>& fonts) {
	// Events left over from an earlier test would otherwise reach the scene as input.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	game = std::make_unique<Synthetic_game>(which, Synthetic_view::shown);
	// Thousands of pictures are shown: none waits for the display.
	present_without_refresh_waits(game->window());
	// A fade waits out its steps in real time while the clock stands.
	game->window().get_pal()->set_fades_enabled(false);
	if (which == SERPENT_ISLE) {
		write_si_intro_files(game->world().folders());
	} else {
		write_bg_endgame_files(game->world().folders());
	}
	const std::string dir = game->world().folders().dir().path().string();
	for (const char* name : fonts) {
		register_ascii_font(name, dir);
	}
	U7file_registry::clear();
	// The clock is in place before the input wait is reset and the audio started, so any time
	// these read is the manual one.
	clock.emplace(200000);
	reset_wait_with_input();
	restart_audio();
}

void Ending_scene_test::TearDown() {
	// The hook goes first, as it may refer to objects of the test that are about to end.
	Ticks::set_sleep_hook({});
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	testing::internal::CaptureStdout();
	Audio::destroy();
	testing::internal::GetCapturedStdout();
	clock.reset();
	game.reset();
}

void Ending_scene_test::restart_audio() {
	// The capture keeps the engine's start-up messages out of the test's output. GoogleTest allows
	// one stdout capture at a time, so a test cannot call this inside a capture of its own.
	testing::internal::CaptureStdout();
	Audio::destroy();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
}

void Ending_scene_test::speech_settings(bool speech, bool subs) {
	config->set_string("config/audio/speech/enabled", speech ? "yes" : "no", false);
	config->set_string("config/audio/speech/with_subs", subs ? "yes" : "no", false);
	restart_audio();
}

} // namespace test_support
