// Serpent Isle's intro: nine scenes of animation with texts, speech and
// music on a 320 x 200 scene, from intro.dat or, extended, from the
// engine's own archive.
#include "gamemgr/si_intro.h"

#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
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
#include "shapes/shape_file.h"
#include "shapes/shape_frame.h"

#include <cstdlib>
#include <functional>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Scene_steps;

// intro_scenes() reads these 27 values by position. Most are step counts, but t[8], t[9], t[10]
// and t[14] are successive frame bounds of scene 3 (37, 55, 73, 81), and t[16] and t[17] those of
// scene 4, so each group must ascend.
const Si_intro_timing si_intro_extended_timing{{20, 20, 20, 25, 10, 25, 20, 20, 37, 55, 73, 220, 290, 50,
                                                81, 200, 20, 61, 320, 20, 10, 115, 115, 91, 20, 300, 20}};
// Differs from the extended table at t[3], t[5] and t[20] to t[23].
const Si_intro_timing si_intro_plain_timing{{20, 20, 20, 50, 10, 75, 20, 20, 37, 55, 73, 220, 290, 50,
                                             81, 200, 20, 61, 320, 20, 20, 61, 61, 61, 20, 300, 20}};

namespace {
const File_spec intro_data("<STATIC>/intro.dat");
const File_spec si_intro_intro_patch("<PATCH>/intro.dat");
constexpr int effect_entry = 15;
constexpr int shape_entry = 30;
constexpr size_t sample_header = 8;
constexpr size_t name_length = 8;

// A poll or a wait whose answer ends the intro, or one whose answer is read
// and dropped.
enum class On_key { breaks, ignored };

void answer(int result, On_key on_key) {
	if (on_key == On_key::breaks && result != 0) {
		throw UserBreakException();
	}
}

// Handles the waiting events and sleeps 1 ms at most; a count of 1 rotates nothing.
void poll(On_key on_key) {
	answer(wait_with_input(0, 0, 1, 100), on_key);
}

// Each step is 10 ms whether count is 0 or 1, so n = 220 lasts about 2.2 seconds, with a chance to
// break off at each step.
void wait_steps(int n, int count) {
	for (int i = 0; i < n; ++i) {
		answer(wait_with_input(10, 0, count, 100), On_key::breaks);
	}
}

std::string si_intro_setting(const char* key, const char* fallback) {
	std::string value = fallback;
	if (config != nullptr) {
		config->get_string(key, value, fallback);
	}
	return value;
}
} // namespace

// What one run of the intro holds from its start to its end.
struct SI_Game::Intro_run {
	Si_intro_timing timing{};
	bool speech = false;
	bool subtitles = false;
	bool replaying = false;
	bool extended = false;
	std::shared_ptr<Font> font;
	int spacing = 0;
	// The pace carried from frame to frame: play() passes it in and keeps the value returned.
	// Adding to it makes room for a longer hold, and 0 starts afresh.
	uint32_t due = 0;
	int scene = 0;
	std::unique_ptr<Flic_player> player;
	// Scene 2's effect, played again in its third phase.
	std::vector<uint8_t> effect;
	// May be null or point to an empty function, so both are tested before a call.
	Intro_watch* watch = nullptr;

	Image_buffer8* buffer() const { return current_paint_buffer(); }

	void play(int k, int brightness = 100) {
		if (watch != nullptr && *watch) {
			(*watch)(Si_intro_frame{scene, k, due, brightness});
		}
		due = player->play_frames(window(), k, k, due, brightness);
	}
	// A single frame at once, not kept as the pace.
	uint32_t play_now(int k) {
		if (watch != nullptr && *watch) {
			(*watch)(Si_intro_frame{scene, k, 0, 100});
		}
		return player->play_frames(window(), k, k, 0, 100);
	}
	// For n = 20 the brightness climbs from 0 to 95 in steps of 5; full brightness comes with the
	// frame the caller plays next.
	void fade_in(int n, On_key on_key) {
		for (int i = 0; i < n; ++i) {
			play(0, 5 * i);
			present();
			poll(on_key);
		}
	}
	// For n = 20 the brightness falls from 100 to 5, and the caller clears the screen afterwards.
	// The shape in over is drawn again on each step, after the picture, so that it stays on top.
	void fade_out(int n, On_key on_key, const Shape_frame* over = nullptr, int x = 0, int y = 0) {
		for (int i = n; i >= 1; --i) {
			play(0, 5 * i);
			if (over != nullptr && buffer() != nullptr) {
				over->draw(buffer(), x, y);
			}
			present();
			poll(on_key);
		}
	}
	// A replay has no speech; its texts are shown instead, whatever the subtitle setting, as
	// dialogue() decides.
	void speak(int entry) const {
		if (speech && !replaying) {
			play_speech_after(entry_bytes(intro_data, si_intro_intro_patch, static_cast<uint32_t>(entry)), sample_header);
		}
	}
	bool dialogue() const { return subtitles || replaying; }

	void centred(unsigned message, int x, int y) const {
		if (font && buffer() != nullptr) {
			font->draw_text_centred(buffer(), x, y, Message_table::message_text(message));
		}
	}
	void text_at(const char* text, int x, int y) const {
		if (font && buffer() != nullptr) {
			font->draw_text(buffer(), text, x, y);
		}
	}
	void left(unsigned message, int x, int y) const { text_at(Message_table::message_text(message), x, y); }
	// Here x is the right edge: the text starts at x less its own width.
	void right(unsigned message, int x, int y) const {
		const char* text = Message_table::message_text(message);
		if (font) {
			text_at(text, x - font->text_width(text), y);
		}
	}
};

// The two entry numbers belong to different archives: entry_a to intro.dat, entry_b to the
// engine's own. An unreadable extended entry gives a player with no bytes rather than null.
std::unique_ptr<Flic_player> Flic_player::from_si_intro(bool extended, int entry_a, int entry_b) {
	if (!extended) {
		return from_intro_data(intro_data, si_intro_intro_patch, entry_a);
	}
	const Game_resource& flex = game_resource("files/gameflx");
	IOrvanDataSource source(File_spec(flex.str), static_cast<uint32_t>(entry_b));
	std::vector<uint8_t> bytes;
	if (source.good()) {
		bytes.resize(static_cast<size_t>(source.get_size()));
		source.read_bytes(bytes.data(), bytes.size());
	}
	return std::make_unique<Flic_player>(std::move(bytes));
}

// Sets up the run, plays the scenes and cleans up. A break by the player ends in the same clean-up
// as a full run. Any other exception, such as a quit, resets intro_scene and passes on; screen's
// destructor restores the window in each case.
void SI_Game::play_intro() {
	Scene_screen screen(topx, topy, centre_x, centre_y, draw_buffer, false, 320, 200);
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
		if (Music_player* player = audio->music_player()) {
			player->set_timbre_set(1);
		}
	}
	Intro_run run;
	run.font = Font_registry::get_font("SIINTRO_FONT");
	run.spacing = run.font ? run.font->get_ver_lead() : 0;
	run.speech = speech_on();
	run.subtitles = subtitles_with(run.speech);
	run.replaying = replaying_intro;
	run.extended = game_window != nullptr && game_window->get_extended_intro();
	run.timing = run.extended ? si_intro_extended_timing : si_intro_plain_timing;
	run.watch = &intro_watch;
	clear_screen(true);
	try {
		intro_scenes(run);
	} catch (const UserBreakException&) {
		// The rest is not played.
	} catch (...) {
		intro_scene = 0;
		throw;
	}
	intro_scene = 0;
	clear_screen(true);
	if (Audio* audio = Audio::get_ptr()) {
		audio->reset_mixer();
	}
}

void SI_Game::intro_scenes(Intro_run& run) {
	const Si_intro_timing& t = run.timing;
	const bool ext = run.extended;
	const int v = run.spacing;
	const int cx = centre_x;
	const int cy = centre_y;
	const int ox = topx;
	// Each player brings its own palette, so the fade setting is applied again for every scene.
	// run.due is not reset here and carries over from the scene before.
	const auto scene = [&](int n, std::unique_ptr<Flic_player> player) {
		intro_scene = run.scene = n;
		run.player = std::move(player);
		follow_fade_setting(run.player->get_palette());
	};

	scene(1, Flic_player::from_intro_data(intro_data, si_intro_intro_patch, 0));
	run.fade_in(t[0], On_key::ignored);
	run.play(0);
	present();
	answer(wait_with_input(3000, 0, 1, 100), On_key::breaks);
	run.fade_out(t[1], On_key::ignored);
	// Keys pressed during the fades are read and dropped; this poll sees only what arrived since.
	poll(On_key::breaks);
	clear_screen(true);

	if (Audio* audio = Audio::get_ptr()) {
		if (!ext) {
			audio->play_music_file("<STATIC>/r_sintro.xmi", 0, false, 0);
		} else {
			const Music_player* music = audio->music_player();
			int track = 14;
			// The setting wins over the MT-32 check: track 16 when it is "yes", else 15 on MT-32
			// output, else 14.
			if (si_intro_setting("config/audio/midi/use_oggs", "no") == "yes") {
				track = 16;
			} else if (music != nullptr && music->is_mt32_output()) {
				track = 15;
			}
			audio->play_music_track(track, false, 0, "<DATA>/orvan_si.flx");
		}
	}
	run.effect = entry_bytes(intro_data, si_intro_intro_patch, effect_entry);
	play_effect_after(run.effect, sample_header);

	// Scene 2: the plain animation's frames 0 to 2 are the picture and two
	// flashes, shown at random.
	scene(2, Flic_player::from_si_intro(ext, 1, 10));
	if (run.watch != nullptr && *run.watch) {
		(*run.watch)(Si_intro_frame{2, 0, 0, 0});
	}
	run.due = run.player->play_frames(window(), 0, 1, 0, 0);
	// No real level is -1, so the first flash() is sure to draw.
	int level = -1;
	// Of nine values, 0 to 5 give level 0, 6 and 7 give level 1, and 8 gives level 2. A new level
	// plays frames 0 to f in turn; an unchanged one plays nothing.
	const auto flash = [&] {
		const int r = std::rand() % 9;
		const int f = r == 8 ? 2 : (r >= 6 ? 1 : 0);
		if (f != level) {
			for (int j = 0; j <= f; ++j) {
				run.play(j);
			}
		}
		level = f;
	};
	const auto step_end = [&] {
		run.due += 75;
		present();
		poll(On_key::breaks);
	};
	// Phases B and D: the extended animation's own frames, else flashes.
	const auto picture_step = [&](int k) {
		if (ext) {
			run.play(k);
			run.due += 30;
		} else {
			flash();
		}
	};
	for (int k = 0; k < t[2]; ++k) {
		flash();
		step_end();
	}
	for (int k = 0; k < t[3]; ++k) {
		picture_step(k);
		// The text is drawn on each step, after the picture and before step_end() presents both.
		run.centred(run.replaying ? 332 : 331, cx, cy + 50 + v);
		step_end();
	}
	for (int k = 0; k < t[4]; ++k) {
		flash();
		// The effect sounds a second time here and its bytes are then freed. t[4] must be above 5
		// for this step to be reached.
		if (k == 5) {
			play_effect_after(run.effect, sample_header);
			run.effect.clear();
			run.effect.shrink_to_fit();
		}
		step_end();
	}
	for (int k = 0; k < t[5]; ++k) {
		picture_step(k);
		run.centred(333, cx, cy + 50 + v);
		run.centred(334, cx, cy + 65 + v);
		run.centred(335, cx, cy + 80 + v);
		step_end();
	}
	run.fade_out(t[6], On_key::breaks);
	answer(wait_with_input(0, 0, 0, 100), On_key::breaks);
	clear_screen(true);

	scene(3, Flic_player::from_si_intro(ext, 2, 17));
	run.fade_in(t[7], On_key::breaks);
	// The order matters: texts go over the new frame and must be in the buffer before present().
	// An empty function means no text.
	const auto frame_step = [&](int k, const std::function<void()>& texts) {
		run.play(k);
		if (texts) {
			texts();
		}
		present();
		poll(On_key::breaks);
	};
	for (int k = 0; k < t[8]; ++k) {
		frame_step(k, {});
	}
	run.speak(16);
	for (int k = t[8]; k < t[9]; ++k) {
		frame_step(k, [&] {
			if (run.replaying) {
				run.left(337, cx + 30, cy + 87 + v);
			} else if (run.subtitles) {
				run.left(336, cx + 30, cy + 87 + v);
			}
		});
	}
	// Frame t[9] is on screen before the speech begins, and the loop below plays it once more as
	// its first.
	run.play(t[9]);
	present();
	poll(On_key::ignored);
	run.speak(17);
	for (int k = t[9]; k < t[10]; ++k) {
		frame_step(k, [&] {
			if (run.dialogue()) {
				run.right(338, cx + 150, cy + 74 + v);
				run.right(339, cx + 160, cy + 87 + v);
			}
		});
	}
	wait_steps(t[11], 0);
	// The loop above stopped one frame short, so this is the first showing of frame t[10], now
	// with the next two lines.
	run.play(t[10]);
	if (run.dialogue()) {
		run.right(340, cx + 150, cy + 74 + v);
		run.right(341, cx + 150, cy + 87 + v);
	}
	present();
	wait_steps(t[12], 1);
	run.play_now(t[10] + 1);
	wait_steps(t[13], 1);
	run.speak(18);
	// The waits above ran outside the pace, so it starts anew from this frame, and the loop goes
	// on with the one after it.
	run.due = run.play_now(t[10] + 2);
	for (int k = t[10] + 3; k < t[14]; ++k) {
		frame_step(k, [&] {
			if (!run.replaying) {
				if (run.subtitles) {
					run.left(342, ox + 40, cy + 74 + v);
					run.left(343, ox + 40, cy + 87 + v);
				}
			} else {
				run.left(344, ox + 40, cy + 74 + v);
			}
		});
	}
	wait_steps(t[15], 0);
	clear_screen(true);

	scene(4, Flic_player::from_si_intro(ext, 3, 18));
	run.due = 0;
	// Like frame_step(), but extra is added to the due time after each frame, which slows the
	// scene.
	const auto paced_step = [&](int k, int extra, const std::function<void()>& texts) {
		run.play(k);
		if (texts) {
			texts();
		}
		run.due += static_cast<uint32_t>(extra);
		present();
		poll(On_key::breaks);
	};
	for (int k = 0; k < t[16]; ++k) {
		paced_step(k, 20, {});
	}
	run.speak(19);
	for (int k = t[16]; k < t[17]; ++k) {
		paced_step(k, 20, [&] {
			if (run.replaying) {
				run.left(346, ox + 70, cy + 60 + v);
			} else if (run.subtitles) {
				run.left(345, ox + 70, cy + 60 + v);
			}
		});
	}
	clear_screen(true);

	scene(5, Flic_player::from_intro_data(intro_data, si_intro_intro_patch, 4));
	const std::vector<uint8_t> shape_bytes = entry_bytes(intro_data, si_intro_intro_patch, shape_entry);
	std::string name;
	// The name ends at a zero byte, after 8 characters or with the data, whichever comes first; it
	// is used only in the log line.
	for (size_t i = 0; i < name_length && i < shape_bytes.size() && shape_bytes[i] != 0; ++i) {
		name += static_cast<char>(shape_bytes[i]);
	}
	std::unique_ptr<Shape_file> shape_owner;
	// An entry of 8 bytes or fewer has no shape behind its name, so an empty Shape_file takes its
	// place.
	if (shape_bytes.size() > name_length) {
		IBufferDataView source(shape_bytes.data() + name_length, shape_bytes.size() - name_length);
		shape_owner = std::make_unique<Shape_file>(&source);
	} else {
		shape_owner = std::make_unique<Shape_file>();
	}
	const Shape_file& shape = *shape_owner;
	std::cout << "Shape '" << name << "' in intro.dat has " << shape.get_num_frames() << std::endl;
	run.speak(20);
	const int shape_x = cx - 36;
	const int shape_y = cy;
	// Answers null for a number out of range or a frame without data, and the drawing code then
	// leaves the shape out.
	const auto shape_frame = [&](int n) -> const Shape_frame* {
		if (n < 0 || static_cast<uint32_t>(n) >= shape.get_num_frames()) {
			return nullptr;
		}
		const Shape_frame* frame = shape.get_frame(n);
		return frame != nullptr && frame->get_data() != nullptr ? frame : nullptr;
	};
	for (int s = 0; s < t[18]; ++s) {
		run.play(s % 40);
		// The shape changes every second step through 7 frames, so its cycle is 14 steps against
		// the picture's 40. From step 300 it rests on frame 0, the one the fade-out also uses.
		if (const Shape_frame* frame = shape_frame(s < 300 ? (s / 2) % 7 : 0); frame != nullptr && run.buffer()) {
			frame->draw(run.buffer(), shape_x, shape_y);
		}
		if (run.dialogue() && s < 300) {
			// The pair of lines changes every 100 steps: step 250 gives 347 + 2 * 2 = 351 and 352,
			// or 357 and 358 in a replay.
			const unsigned first = (run.replaying ? 353 : 347) + 2 * static_cast<unsigned>(s / 100);
			run.centred(first, cx, cy + 74 + v);
			run.centred(first + 1, cx, cy + 87 + v);
		}
		present();
		poll(On_key::breaks);
	}
	run.fade_out(t[19], On_key::breaks, shape_frame(0), shape_x, shape_y);
	clear_screen(true);

	scene(6, Flic_player::from_si_intro(ext, 5, 11));
	run.fade_in(t[20], On_key::breaks);
	run.speak(21);
	for (int k = 0; k < t[21]; ++k) {
		paced_step(k, 30, [&] {
			if (!run.dialogue()) {
				return;
			}
			// Steps 20 to 22 show no text, which leaves a short gap between the two speeches.
			if (k < 20) {
				run.centred(359, cx, cy + 74 + v);
			} else if (k > 22) {
				run.centred(360, cx, cy + 74 + v);
				run.centred(361, cx, cy + 87 + v);
			}
		});
	}
	clear_screen(true);

	scene(7, Flic_player::from_si_intro(ext, 6, 12));
	for (int k = 0; k < t[22]; ++k) {
		paced_step(k, 30, {});
	}
	clear_screen(true);

	scene(8, Flic_player::from_si_intro(ext, 7, 13));
	for (int k = 0; k < t[23]; ++k) {
		paced_step(k, 30, [&] {
			// From step 56 to the end: 5 steps with the plain timing, 35 with the extended one.
			if (run.replaying && k > 55 && run.font && run.buffer() != nullptr) {
				run.font->draw_text_centred(run.buffer(), cx, cy + 74 + v, "Zot!");
			}
		});
	}
	clear_screen(true);

	scene(9, Flic_player::from_intro_data(intro_data, si_intro_intro_patch, 8));
	run.fade_in(t[24], On_key::ignored);
	run.play(0);
	present();
	poll(On_key::ignored);
	// About three seconds; of this scene only the wait can be broken off, as the fades ignore the
	// answer.
	wait_steps(t[25], 0);
	run.fade_out(t[26], On_key::ignored);
}
