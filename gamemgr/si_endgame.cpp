// Serpent Isle's ending: animations, voices and narration, each started at
// its own time from the start of the sequence, over one piece of music.
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/cine_events.h"
#include "gamemgr/flic_player.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/scene_steps.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/sigame.h"
#include "gamemgr/user_break.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Scene_steps;

namespace {
constexpr const char* intro_file = "<STATIC>/intro.dat";
constexpr const char* intro_patch = "<PATCH>/intro.dat";
constexpr size_t prefix_bytes = 8;
} // namespace

// The length returned is the full 8 bytes even though the tested prefix may be shorter: "win"
// compares 3 characters and skips 8. Null, short or non-matching data gives 0, so the sample plays
// from its first byte.
size_t sample_prefix_length(const uint8_t* bytes, size_t size, const char* prefix) {
	const size_t n = std::strlen(prefix);
	if (bytes != nullptr && size >= n && std::memcmp(bytes, prefix, n) == 0) {
		return prefix_bytes;
	}
	return 0;
}

OrvanCineFlic::OrvanCineFlic(uint32_t start, std::optional<std::string> file, std::optional<std::string> patch,
                             uint32_t entry, uint32_t first_frame, int32_t frame_count, bool repeat,
                             uint32_t frame_period)
    : OrvanCineEvent(start), file(std::move(file)), patch(std::move(patch)), entry(entry), first_frame(first_frame),
      frame_count(frame_count), repeat(repeat), frame_period(frame_period) {}

// Without a file, load() leaves no player and play_event() draws nothing.
OrvanCineFlic::OrvanCineFlic(uint32_t start) : OrvanCineEvent(start) {}

OrvanCineFlic::~OrvanCineFlic() = default;

// Shows at most one new frame per call. Frame number n is due at start_time + n * frame_period:
// with start 6350 and period 95, number 10 is due at 7300. A late call skips nothing; the calls
// after it catch up one frame at a time.
bool OrvanCineFlic::play_event(Image_window* win, uint32_t time) {
	if (time < start_time || !player || frame_count < 1) {
		return false;
	}
	const int32_t next = played + 1;
	if ((next < frame_count || repeat) &&
	    time >= start_time + static_cast<uint32_t>(next) * frame_period) {
		played = next;
		// The modulo wraps a repeating flic while played keeps growing, so the due times stay
		// right: with 61 frames, number 61 shows the first frame again.
		const int frame = static_cast<int>(static_cast<uint32_t>(next % frame_count) + first_frame);
		player->play_frames(win, frame, frame, 0, 100);
		return true;
	}
	player->put_buffer(win);
	// False tells end_game() that no new frame needs showing; it presents anyway while a subtitle
	// is on.
	return false;
}

void OrvanCineFlic::load() {
	player.reset();
	if (!file) {
		return;
	}
	if (patch) {
		player = Flic_player::from_intro_data(File_spec(*file), File_spec(*patch), static_cast<int>(entry));
	} else {
		IOrvanDataSource source(File_spec(*file), entry);
		// If the source cannot be read, bytes stays empty and a player is still made, so the
		// palette call below has an object to work on.
		std::vector<uint8_t> bytes;
		if (source.good()) {
			bytes.resize(static_cast<size_t>(source.get_size()));
			source.read_bytes(bytes.data(), bytes.size());
		}
		player = std::make_unique<Flic_player>(std::move(bytes));
	}
	follow_fade_setting(player->get_palette());
}

void OrvanCineFlic::free_player() {
	player.reset();
}

// Plays at once without looking at the time; end_game() checks the start time before calling. A
// missing entry gives empty bytes and no sound, yet still counts as played.
bool OrvanCineVoc::play_event(Image_window* win, uint32_t time) {
	static_cast<void>(win);
	static_cast<void>(time);
	const std::vector<uint8_t> bytes = entry_bytes(File_spec(file), File_spec(patch), entry);
	play_speech_after(bytes, sample_prefix_length(bytes.data(), bytes.size(), "win"));
	played = true;
	return false;
}

namespace {
struct Flic_row {
	uint32_t start;
	uint32_t entry;
	int32_t frames;
	bool repeat;
	uint32_t period;
};
// Starts must ascend, because end_game() tests only the next row. The second row's 156 frames at
// 95 ms take 14820 ms, which from 6350 ends exactly at the third row's 21170. Repeating rows loop
// until the next one takes over.
constexpr Flic_row flic_rows[] = {
    {0, 9, 61, true, 75},       {6350, 10, 156, false, 95}, {21170, 9, 61, true, 75}, {39800, 11, 4, true, 75},
    {48900, 13, 61, true, 75},  {62500, 12, 61, true, 75},  {70250, 13, 121, false, 75},
};
// The last flic's final frame is due at 70250 + 120 * 75 = 79250, so it stands for about three
// seconds before the end.
constexpr uint32_t animations_end = 82300;
struct Voice_row {
	uint32_t start;
	uint32_t entry;
};
constexpr Voice_row voice_rows[] = {{14700, 22}, {21300, 23}, {39800, 24}, {47700, 25},
                                    {55400, 26}, {62500, 27}, {70250, 28}, {74750, 29}};
struct Subtitle_row {
	uint32_t start;
	uint32_t first;
	uint32_t lines;
};
// Message numbers run on from row to row: 362 with 2 lines covers 362 and 363, and the next row
// begins at 364.
constexpr Subtitle_row subtitle_rows[] = {{14643, 362, 2}, {21300, 364, 2}, {31600, 366, 2},
                                          {39800, 368, 2}, {48900, 370, 2}, {55500, 372, 3},
                                          {62500, 375, 3}, {70250, 378, 2}, {74750, 380, 3}};

void draw_subtitle(const Endgame_subtitle& sub, Image_buffer8* buffer, int cx, int cy) {
	if (!sub.font || buffer == nullptr) {
		return;
	}
	// The last line lands at offset 87 whatever the count: three lines stand at 61, 74 and 87, two
	// at 74 and 87.
	int y = cy + sub.spacing + (sub.line_count == 1 ? 87 : sub.line_count == 2 ? 74 : 61);
	for (uint32_t i = 0; i < sub.line_count; ++i, y += 13) {
		const char* text = Message_table::message_text(sub.first_message + i);
		sub.font->draw_text(buffer, text, cx - sub.font->text_width(text) / 2, y);
	}
}

void fade_out_palette(OrvanCineFlic* flic, int steps) {
	if (flic != nullptr && flic->get_player() != nullptr) {
		flic->get_player()->get_palette().fade_out(steps);
	}
}
} // namespace

// Runs everything on one clock. Each pass starts at most one flic, one voice and one subtitle that
// have come due, draws the current flic, then polls the input. The loop ends at the end marker or
// on a key or double click; both ways fade out and share the clean-up below. The success argument
// has no effect.
void SI_Game::end_game(bool success, bool within_game) {
	static_cast<void>(success);
	dim_and_wait_for_speech();
	Scene_screen screen(topx, topy, centre_x, centre_y, draw_buffer, false, 320, 200);
	Audio* audio = Audio::get_ptr();
	if (audio != nullptr) {
		audio->stop_music();
		if (Music_player* player = audio->music_player()) {
			player->set_timbre_set(4);
		}
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("SIINTRO_FONT");
	const bool subtitles = subtitles_with(speech_on());
	clear_screen(true);

	std::vector<std::unique_ptr<OrvanCineFlic>> flics;
	for (const Flic_row& row : flic_rows) {
		flics.push_back(std::make_unique<OrvanCineFlic>(row.start, intro_file, intro_patch, row.entry, 0, row.frames,
		                                                row.repeat, row.period));
	}
	// The end marker goes last, behind the real flics, since the list is walked in order.
	flics.push_back(std::make_unique<OrvanCineFlic>(animations_end));
	std::vector<std::unique_ptr<OrvanCineVoc>> voices;
	for (const Voice_row& row : voice_rows) {
		voices.push_back(std::make_unique<OrvanCineVoc>(row.start, intro_file, intro_patch, row.entry));
	}
	std::vector<Endgame_subtitle> subs;
	for (const Subtitle_row& row : subtitle_rows) {
		subs.push_back(Endgame_subtitle{row.start, row.first, row.lines, font, font ? font->get_ver_lead() : 0});
	}
	if (audio != nullptr) {
		audio->play_music_file("<STATIC>/r_send.xmi", 0, false, 0);
	}

	const uint64_t start = Ticks::now_ms();
	OrvanCineFlic* current = nullptr;
	// Kept apart from current, which becomes the end marker and then has no palette to fade.
	OrvanCineFlic* last_loaded = nullptr;
	size_t next_flic = 0;
	size_t next_voice = 0;
	size_t next_sub = 0;
	// Points into subs, which must not grow once the loop has begun.
	const Endgame_subtitle* shown_sub = nullptr;
	bool subtitle_on = false;
	const auto started = [&](uint32_t elapsed, const std::string& what) {
		if (cine_watch) {
			cine_watch(elapsed, what);
		}
	};
	for (;;) {
		const auto elapsed = static_cast<uint32_t>(Ticks::now_ms() - start);
		Image_window8* win = window();
		if (next_flic < flics.size() && elapsed >= flics[next_flic]->get_start_time()) {
			OrvanCineFlic* next = flics[next_flic++].get();
			if (!next->is_end_marker()) {
				// Only a real flic frees the one before it. At the end marker the last player
				// stays alive, because the closing fade uses its palette.
				if (current != nullptr) {
					current->free_player();
				}
				clear_screen(true);
				next->load();
				last_loaded = next;
				started(elapsed, "flic " + std::to_string(next->get_entry()));
			} else {
				started(elapsed, "end");
			}
			current = next;
		}
		if (next_voice < voices.size() && elapsed >= voices[next_voice]->get_start_time()) {
			OrvanCineVoc* voice = voices[next_voice++].get();
			voice->play_event(win, elapsed);
			started(elapsed, "voice " + std::to_string(voice->get_entry()));
		}
		if (next_sub < subs.size() && elapsed >= subs[next_sub].start_time) {
			shown_sub = &subs[next_sub++];
			subtitle_on = subtitles;
			started(elapsed, "subtitle " + std::to_string(shown_sub->first_message));
		}
		// As one voice and one subtitle start per pass, a delayed loop can reach the marker with
		// some still waiting; they are started before the end.
		if (current != nullptr && current->is_end_marker() && next_voice == voices.size() &&
		    next_sub == subs.size()) {
			fade_out_palette(last_loaded, 100);
			break;
		}
		bool drew = false;
		if (current != nullptr && !current->is_end_marker()) {
			drew = current->play_event(win, elapsed);
		}
		// A subtitle has no end time: it is redrawn on each pass until the next one replaces it.
		if (subtitle_on && shown_sub != nullptr) {
			draw_subtitle(*shown_sub, draw_buffer, centre_x, centre_y);
			present();
		} else if (drew) {
			present();
		}
		// A wait of 0 ms polls once and sleeps 1 ms at most, which keeps the loop from spinning.
		if (wait_with_input(0, 0, 0, 100) != 0) {
			fade_out_palette(last_loaded, 20);
			started(static_cast<uint32_t>(Ticks::now_ms() - start), "key");
			break;
		}
	}

	if (Screen_palette* pal = game_palette()) {
		pal->set_brightness(80);
	}
	if (draw_buffer != nullptr) {
		draw_buffer->fill8(0);
	}
	present();
	if (within_game) {
		// Caught here so that the clearing and the audio reset below still run.
		try {
			show_end_game_text(game_palette());
		} catch (const UserSkipException&) {
			// Only the text screen ends.
		}
	}
	clear_screen(true);
	if (audio != nullptr) {
		audio->reset_mixer();
		audio->stop_music();
	}
}
