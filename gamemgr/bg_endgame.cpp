// Black Gate's ending: the short one of a text page and two lines, or the
// full one of three animations with speech and subtitles, two text pages
// between them and four closing pages.
#include "gamemgr/bg_endgame.h"

#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/cine_events.h"
#include "gamemgr/flic_player.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/scene_steps.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/text_scroller.h"
#include "gamemgr/user_break.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace Scene_steps;

namespace {
const char* const endgame_file = "<STATIC>/endgame.dat";
const char* const endgame_patch = "<PATCH>/endgame.dat";
const char* const end_music = "<STATIC>/endscore.xmi";
constexpr int scene_width = 320;
constexpr int scene_height = 200;

// A wait or check of the full ending: any answer skips the rest.
void skip_wait(int ms) {
	if (wait_with_input(ms, 0, 0, 100) != 0) {
		throw UserSkipException();
	}
}

// A wait of 0 ms still asks for input, so a loop that calls this on each turn can be skipped
// between frames.
void check() {
	skip_wait(0);
}

int line_step(const Font& font) {
	return font.text_height() + font.get_ver_lead();
}

// The palette brought from or to black over one second in steps of 10 ms;
// a step whose time has passed before it began is dropped.
void one_second_fade(Screen_palette& palette, bool in) {
	const uint64_t start = Ticks::now_ms();
	for (uint64_t t = start; t < start + 1000; t += 10) {
		const bool late = Ticks::now_ms() > t;
		while (Ticks::now_ms() < t) {
			// On a manual clock a wait that only looks never ends.
			Ticks::sleep_ms(1);
		}
		if (!late) {
			// dark falls from 100 on the first step to 1 on the last, so fading in takes the
			// brightness from 0 to 99 and fading out from 100 to 1. Black itself is never reached,
			// and the callers clear the buffer after a fade out.
			const int dark = static_cast<int>((start + 1000 - t) / 10);
			palette.set_brightness(in ? 100 - dark : dark);
			palette.apply(true);
		}
		// Asked on dropped steps too, so that a fade running late can still be skipped.
		check();
	}
}
} // namespace

// The bytes are passed on whole, with the length of the prefix to leave out. played tells only
// that the entry had bytes, not that anything was heard; an empty entry leaves it as it was.
void Endgame_speech::play() {
	const std::vector<uint8_t> bytes = entry_bytes(File_spec(file), File_spec(patch), entry);
	play_speech_after(bytes, sample_prefix_length(bytes.data(), bytes.size(), "voc"));
	if (!bytes.empty()) {
		played = true;
	}
}

void BG_Game::end_game(bool success, bool within_game) {
	dim_and_wait_for_speech();
	// Lives to the end of this function and so spans whichever ending runs.
	Scene_screen screen(topx, topy, centre_x, centre_y, draw_buffer, false, 320, 200);
	if (success) {
		full_ending(within_game);
	} else {
		short_ending();
	}
}

void BG_Game::short_ending() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
		audio->flush_sound_effects();
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Text_scroller text(font, File_spec("<STATIC>/mainshp.flx"), 21, nullptr, false);
	clear_screen(false);
	Screen_palette* pal = game_palette();
	if (pal != nullptr) {
		pal->load_from_file_or_patch(File_spec("<STATIC>/intropal.dat"), File_spec("<PATCH>/intropal.dat"), 0);
	}
	if (game_window != nullptr) {
		for (size_t i = 0; i < text.get_lines().size(); ++i) {
			text.show_line(*game_window, topx, topx + 320, topy + 20 + 12 * static_cast<int>(i),
			               static_cast<int>(i));
		}
	}
	reached("page");
	// Here a key only shortens the wait it falls in.
	const auto hold = [&](int ms) {
		if (pal != nullptr) {
			pal->fade_in(30);
		}
		wait_with_input(ms, 0, 0, 100);
		if (pal != nullptr) {
			pal->fade_out(30);
		}
	};
	// Whatever is shown must be drawn before hold(), which starts with the fade in. It ends with
	// the fade out, so each page is wiped while the palette is dark.
	hold(14000);
	for (const unsigned message : {275U, 276U}) {
		clear_screen(false);
		if (font && draw_buffer != nullptr) {
			font->draw_text_centred(draw_buffer, centre_x, centre_y - 10, Message_table::message_text(message));
		}
		reached("message " + std::to_string(message));
		hold(4000);
	}
	clear_screen(true);
}

// What the full ending holds from its start to its end.
struct BG_Game::Full_ending {
	bool speech = false;
	bool subtitles = false;
	// full_ending_steps dereferences all three, so they must be loaded before it is called.
	std::array<std::unique_ptr<Flic_player>, 3> flics;
	std::array<Endgame_speech, 3> voices{{{endgame_file, endgame_patch, 7, false},
	                                       {endgame_file, endgame_patch, 8, false},
	                                       {endgame_file, endgame_patch, 9, false}}};
	// The fonts are null until full_ending_steps fetches them, and a skip during the opening
	// frames leaves them so. The drawing code tests each one before using it.
	std::shared_ptr<Font> end2;
	std::shared_ptr<Font> end3;
	std::shared_ptr<Font> closing;
	std::shared_ptr<Font> normal;
	// What play_frames last returned, handed to its next call to keep the pace. It carries over
	// from the first animation into the second; the third starts from 0 again.
	uint32_t due = 0;
};

void BG_Game::full_ending(bool within_game) {
	Audio* audio = Audio::get_ptr();
	if (audio != nullptr) {
		audio->stop_music();
		if (Music_player* player = audio->music_player()) {
			// Set 4 is for this ending only; the clean-up at the end selects set 3.
			player->set_timbre_set(4);
		}
	}
	Full_ending run;
	run.speech = speech_on();
	run.subtitles = subtitles_with(run.speech);
	clear_screen(true);
	for (int i = 0; i < 3; ++i) {
		run.flics[static_cast<size_t>(i)] =
		    Flic_player::from_intro_data(File_spec(endgame_file), File_spec(endgame_patch), i);
		follow_fade_setting(run.flics[static_cast<size_t>(i)]->get_palette());
	}
	run.due = run.flics[0]->play_frames(window(), 0, 0, 0, 100);
	if (audio != nullptr) {
		audio->play_music_file(end_music, 1, false, 0);
	}
	// Finished or skipped, the scene goes on to the clean-up below, so a step can throw
	// UserSkipException at any point without releasing anything itself.
	try {
		full_ending_steps(within_game, run);
	} catch (const UserSkipException&) {
		// A skip can come while a picture is still up, so the blackening that the steps do between
		// scenes is done here.
		if (Screen_palette* pal = game_palette()) {
			pal->set_brightness(80);
		}
		if (draw_buffer != nullptr) {
			draw_buffer->fill8(0);
		}
		present();
		reached("skipped");
	}
	run.end2.reset();
	run.end3.reset();
	run.closing.reset();
	run.normal.reset();
	if (audio != nullptr) {
		if (Music_player* player = audio->music_player()) {
			player->stop_track(false);
			player->set_timbre_set(3);
		}
		audio->stop_music();
	}
	clear_screen(true);
}

void BG_Game::full_ending_steps(bool within_game, Full_ending& run) {
	Image_window8* win = window();
	Flic_player& flic0 = *run.flics[0];
	Flic_player& flic1 = *run.flics[1];
	Flic_player& flic2 = *run.flics[2];
	// The opening range is played 240 times before the next loop moves on from 1 to 149;
	// subtitled() then carries on at frame 150.
	for (int i = 0; i < 240; ++i) {
		run.due = flic0.play_frames(win, 0, 1, run.due, 100);
		check();
	}
	for (int k = 1; k < 150; ++k) {
		run.due = flic0.play_frames(win, k, k + 1, run.due, 100);
		check();
	}
	// Started just before the frames that carry its subtitle, as the other two voices are.
	if (run.speech) {
		run.voices[0].play();
	}
	run.end2 = Font_registry::get_font("END2_FONT");
	run.end3 = Font_registry::get_font("END3_FONT");
	run.closing = Font_registry::get_font("ORVAN_END_FONT");
	run.normal = Font_registry::get_font("NORMAL_FONT");

	// Plays frames first to end - 1 with one message over them. The text is drawn after its frame
	// and before present(), or the frame would be shown without it. A text 200 wide starts at x =
	// 60, and one 8 high stands 16 above the scene's bottom edge.
	const auto subtitled = [&](Flic_player& flic, int first, int end, unsigned message) {
		const char* text = Message_table::message_text(message);
		const int x = run.end2 ? (scene_width - run.end2->text_width(text)) / 2 : 0;
		const int y = topy + 200 - 2 * (run.end2 ? run.end2->text_height() : 0);
		reached("subtitle " + std::to_string(message));
		for (int k = first; k < end; ++k) {
			run.due = flic.play_frames(win, k, k, run.due, 100);
			if (run.subtitles && run.end2 && draw_buffer != nullptr) {
				run.end2->draw_text(draw_buffer, text, x, y);
			}
			present();
			check();
		}
	};
	subtitled(flic0, 150, 204, 277);
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_file(end_music, 2, false, 0);
	}
	if (run.speech) {
		run.voices[1].play();
	}
	subtitled(flic1, 0, 100, 278);
	one_second_fade(flic1.get_palette(), false);
	// The fade ended at brightness 1. The new value is set but not applied here, and the buffer is
	// blacked so that the next page starts empty.
	flic1.get_palette().set_brightness(80);
	if (draw_buffer != nullptr) {
		draw_buffer->fill8(0);
	}

	// One message is centred by its own height: 10 high gives y = 95. Several are centred as a
	// block: eleven lines with a step of 12 start at (200 - 132) / 2 = 34. The caller clears the
	// buffer beforehand and fades out afterwards.
	const auto page = [&](Screen_palette& pal, const std::vector<unsigned>& messages, const Font* font, int holds) {
		if (font != nullptr && draw_buffer != nullptr) {
			const int step = messages.size() == 1 ? 0 : line_step(*font);
			int y = messages.size() == 1 ? (scene_height - font->text_height()) / 2
			                             : (scene_height - static_cast<int>(messages.size()) * step) / 2;
			for (const unsigned m : messages) {
				const char* text = Message_table::message_text(m);
				const int x = messages.size() == 1 ? (scene_width - font->text_width(text)) / 2
				                                   : centre_x - font->text_width(text) / 2;
				font->draw_text(draw_buffer, text, x, y);
				y += step;
			}
		}
		pal.fade(50, true, 0);
		// Each hold is 100 ms, so 30 of them keep a page up for about three seconds.
		for (int i = 0; i < holds; ++i) {
			skip_wait(100);
		}
	};
	for (const unsigned message : {279U, 280U}) {
		// For 279 the buffer is already black; for 280 the text before it has to go first.
		if (message == 280 && draw_buffer != nullptr) {
			draw_buffer->fill8(0);
		}
		reached("message " + std::to_string(message));
		page(flic1.get_palette(), {message}, run.normal.get(), 30);
		flic1.get_palette().fade(50, false, 0);
	}

	// Played before the fade, so that the brightness rises on the third animation's own picture.
	run.due = flic2.play_frames(win, 0, 0, 0, 100);
	one_second_fade(flic2.get_palette(), true);
	if (run.speech) {
		run.voices[2].play();
	}
	Flic_info info;
	flic2.get_info(&info);
	// Compared only after a whole pass: at least one pass is played, and one begun before the
	// deadline still runs to its last frame.
	const uint64_t deadline = Ticks::now_ms() + 28000;
	// With no frames run.due would never move on, and the loop would not end.
	if (info.frames > 0) {
		do {
			reached("pass");
			for (int k = 0; k < info.frames; ++k) {
				run.due = flic2.play_frames(win, k, k, run.due, 100);
				if (run.subtitles && run.end3 && draw_buffer != nullptr) {
					// Messages 281 to 288 form one block: with a step of 12 the first line is at y
					// = 52 and the last at 136.
					const int step = line_step(*run.end3);
					for (int i = 0; i < 8; ++i) {
						run.end3->draw_text_centred(draw_buffer, centre_x, (scene_height - 8 * step) / 2 + i * step,
						                            Message_table::message_text(281U + static_cast<unsigned>(i)));
					}
				}
				present();
				skip_wait(10);
			}
		} while (static_cast<int64_t>(run.due) - static_cast<int64_t>(deadline) < 0);
	}
	one_second_fade(flic2.get_palette(), false);
	flic2.get_palette().set_brightness(80);
	if (draw_buffer != nullptr) {
		draw_buffer->fill8(0);
	}

	struct Closing_page {
		unsigned first;
		unsigned last;
		int holds;
	};
	// Both message numbers are included: the first page has eleven lines and stays for 100 holds,
	// about ten seconds.
	constexpr std::array<Closing_page, 4> pages{{{289, 299, 100}, {300, 308, 80}, {309, 316, 80}, {317, 321, 50}}};
	for (size_t p = 0; p < pages.size(); ++p) {
		if (p > 0 && draw_buffer != nullptr) {
			draw_buffer->fill8(0);
		}
		std::vector<unsigned> lines;
		for (unsigned m = pages[p].first; m <= pages[p].last; ++m) {
			lines.push_back(m);
		}
		reached("closing " + std::to_string(p + 1));
		page(flic2.get_palette(), lines, run.closing.get(), pages[p].holds);
		if (p + 1 < pages.size()) {
			flic2.get_palette().fade(50, false, 0);
			skip_wait(10);
		} else {
			flic2.get_palette().fade_out(50);
		}
	}
	// A skip throws past this, so the text follows only an ending watched through. The palette
	// belongs to flic2, which run keeps alive until full_ending returns.
	if (within_game) {
		reached("end text");
		show_end_game_text(&flic2.get_palette());
	}
}
