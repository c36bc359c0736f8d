/*
 * Plays a cutscene from an archive and a script of the same base name. read_script cuts the script
 * into sections and parses their commands, fetching texts from the archive, and play then runs the
 * sections in order: an animation with timed sounds and subtitles, or text that scrolls or turns
 * pages. Sound ids are kept per command for timed stops and per scene for the end. Key answer 1
 * cuts short the section or its current step, while 2 throws UserSkipException to end the scene.
 * Once playback has begun, every way out passes through end_scene, which silences sounds and
 * restores the palette.
 */
#include "gamemgr/playscene.h"

#include "app/quit_request.h"
#include "audio/audio.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/flic_player.h"
#include "gamemgr/game.h"
#include "gamemgr/scene_screen.h"
#include "gamemgr/scene_steps.h"
#include "gamemgr/text_scroller.h"
#include "gamemgr/user_break.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/engine_archive.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"

#include <SDL3/SDL_events.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <memory>
#include <sstream>
#include <type_traits>
#include <utility>

namespace {
// A patch file wins over the static one. The static path is returned untested, so play and
// scene_available check that it exists.
std::string patch_or_static(const std::string& file) {
	const std::string patched = "<PATCH>/" + file;
	return file_exists(patched) ? patched : "<STATIC>/" + file;
}

// The command lines of a section's content: its lines, trimmed, that begin
// with ':', split into their fields.
std::vector<std::vector<std::string>> command_lines(const std::string& content,
                                                    std::vector<std::string>* raw = nullptr) {
	std::vector<std::vector<std::string>> lines;
	std::istringstream in(content);
	std::string line;
	while (std::getline(in, line)) {
		line = trim_whitespace(line);
		if (line.empty() || line[0] != ':') {
			continue;
		}
		lines.push_back(split_fields(line.substr(1)));
		// raw gains one entry for each entry in lines, so the same index finds a command's
		// original text. A line holding only ':' goes into both, with no fields.
		if (raw != nullptr) {
			raw->push_back(line.substr(1));
		}
	}
	return lines;
}

// Built in place in the list.
template <typename Command> void append(std::vector<Scene_command>& list, Command&& command) {
	list.emplace_back();
	list.back().command.template emplace<std::decay_t<Command>>(std::forward<Command>(command));
}

bool audio_keyword(const std::string& keyword) {
	return keyword == "track" || keyword == "sfx" || keyword == "ogg" || keyword == "wave" || keyword == "voc";
}

// Keeps blank lines but makes no extra line after a final break: "a\n\nb\n" gives "a", "" and "b".
// The page builder relies on the blank ones as separators.
std::vector<std::string> playscene_split_lines(const std::string& text) {
	std::vector<std::string> lines;
	size_t begin = 0;
	while (begin <= text.size()) {
		const size_t end = text.find('\n', begin);
		if (end == std::string::npos) {
			if (begin < text.size()) {
				lines.push_back(text.substr(begin));
			}
			break;
		}
		lines.push_back(text.substr(begin, end - begin));
		begin = end + 1;
	}
	return lines;
}
} // namespace

// Empty fields in the middle are kept and one at the end is dropped: "flic/3//100" gives four
// fields, "flic/3/" only two. The field counts tested by the parsers follow from this.
std::vector<std::string> split_fields(const std::string& text) {
	std::vector<std::string> fields;
	size_t begin = 0;
	while (begin < text.size()) {
		const size_t end = text.find('/', begin);
		if (end == std::string::npos) {
			fields.push_back(text.substr(begin));
			return fields;
		}
		fields.push_back(text.substr(begin, end - begin));
		begin = end + 1;
	}
	return fields;
}

// A field that is absent takes the fallback silently. One that is present but has no leading
// number, or one outside the range of int, takes it with a message. Trailing text is ignored, so
// "12abc" reads as 12.
int parse_int_field(const std::vector<std::string>& fields, size_t index, int fallback) {
	if (index >= fields.size()) {
		return fallback;
	}
	const char* start = fields[index].c_str();
	char* end = nullptr;
	// strtoll sets errno only on failure, so an old ERANGE would otherwise make a good number look
	// out of range.
	errno = 0;
	const long long value = std::strtoll(start, &end, 10);
	if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
		std::cerr << "Invalid integer at index " << index << ", using default value: " << fallback << std::endl;
		return fallback;
	}
	return static_cast<int>(value);
}

std::string trim_whitespace(const std::string& text) {
	static const char* const blanks = " \t\r\n";
	const size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos) {
		return {};
	}
	return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Splits a leading \C, \L or \R from the line and gives the code aligned_text_x expects: "\CHello"
// becomes "Hello" with 1. Any other line comes back whole with 0.
std::pair<std::string, int> parse_alignment_prefix(const std::string& line) {
	if (line.size() > 1 && line[0] == '\\') {
		switch (line[1]) {
		case 'C':
			return {line.substr(2), 1};
		case 'L':
			return {line.substr(2), 2};
		case 'R':
			return {line.substr(2), 3};
		default:
			break;
		}
	}
	return {line, 0};
}

Play_Scene::Play_Scene(const std::string& name, bool subtitles_, bool speech_)
    : scene_name(name), archive_path(patch_or_static(name + ".flx")),
      script_path(patch_or_static(name + "_info.txt")), subtitles(subtitles_), speech(speech_) {
	// Both fonts are registered under fixed names that scene_font looks up. If the first cannot be
	// added, the second is not tried, so the drawing code has to cope with a null font.
	const File_spec fonts(engine_archive_path(), 29);
	const File_spec patch("<PATCH>/fonts_original.vga");
	try {
		Font_registry::add_font("CREDITS_FONT", fonts, patch, 18, 1, 1);
		Font_registry::add_font("HOT_FONT", fonts, patch, 19, 1, 1);
	} catch (const orvan_exception& e) {
		// Texts in a missing font are not drawn; the scene plays on.
		std::cerr << e.what() << std::endl;
	}
}

bool scene_available(const std::string& name) {
	// The scene is built only for its two resolved paths, but its constructor registers the fonts
	// as well.
	const Play_Scene scene(name);
	return file_exists(scene.get_archive_path()) && file_exists(scene.get_script_path());
}

// Reads events until a skip key turns up or the queue is empty, discarding the rest. Return and
// Space give 1, Escape gives 2. Events queued behind a skip key stay for the next call. Quit
// requests are checked on entry and again at each quit event.
int poll_scene_key() {
	end_wait_on_quit_request();
	SDL_Event event;
	while (SDL_PollEvent(&event)) {
		if (controller_event_hook != nullptr) {
			controller_event_hook(event, 0);
		}
		if (note_quit_event(event)) {
			end_wait_on_quit_request();
		}
		if (event.type != SDL_EVENT_KEY_DOWN) {
			continue;
		}
		if (event.key.key == SDLK_RETURN || event.key.key == SDLK_SPACE) {
			return 1;
		}
		if (event.key.key == SDLK_ESCAPE) {
			return 2;
		}
	}
	return 0;
}

// Codes 2 and 3 place text on either side of the centre line, not at the screen's edges. With
// centre 160 and a text 100 wide, code 1 starts at 110, code 2 at 170, and code 3 at 50 so that it
// ends at 150. Without a code the text starts at 10.
int aligned_text_x(int alignment, const std::string& text, const Font& font, int centre_x) {
	const int width = font.span_width(text.data(), text.size());
	switch (alignment) {
	case 1:
		return centre_x - width / 2;
	case 2:
		return centre_x + 10;
	case 3:
		return centre_x - width - 10;
	default:
		return 10;
	}
}

// Selector 1 picks the hot font and every other value the credits font. Callers test the result
// for null.
std::shared_ptr<Font> scene_font(int selector) {
	return Font_registry::get_font(selector == 1 ? "HOT_FONT" : "CREDITS_FONT");
}

// An empty name means that no section is open. Blank lines and '#' lines are skipped only in that
// state; inside a section they are content. An unreadable file gives false.
bool Play_Scene::read_script() {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, script_path, true);
	} catch (const file_open_exception&) {
		return false;
	}
	if (!in || !in->good()) {
		return false;
	}
	// Playing the same scene again must not add its sections twice.
	sections.clear();
	std::string name;
	std::string content;
	std::string line;
	while (std::getline(*in, line)) {
		line = trim_whitespace(line);
		if (name.empty() && (line.empty() || line[0] == '#')) {
			continue;
		}
		if (line.compare(0, 10, "%%section ") == 0) {
			// A new header also closes the section before it, so %%endsection may be left out.
			// With no section open the name is empty and add_section ignores the call.
			add_section(name, content);
			name = line.substr(10);
			content.clear();
		} else if (line == "%%endsection") {
			add_section(name, content);
			name.clear();
			content.clear();
		} else if (name == "version" || name.empty()) {
			continue;
		} else {
			if (!content.empty()) {
				content += '\n';
			}
			content += line;
		}
	}
	// The last section may run to the end of the file without an end line.
	add_section(name, content);
	return true;
}

void Play_Scene::add_section(const std::string& name, const std::string& content) {
	if (name.empty() || content.empty()) {
		return;
	}
	Scene_section section;
	if (name == "scene") {
		section.kind = Scene_section::animation;
		parse_scene_section(content, section.commands);
	} else if (name == "text") {
		section.kind = Scene_section::text_kind;
		parse_text_section(content, section.text);
	} else {
		return;
	}
	sections.push_back(std::move(section));
}

// The fields after the keyword are number, start, duration and keep, each 0 when absent.
// "sfx/12/500/2000" plays effect 12 from 500 ms and stops it at 2500 ms. Duration 0 means no timed
// stop, and a nonzero keep lets the sound outlast its section. Any keyword not compared here
// becomes voc, so callers check audio_keyword first.
Audio_command Play_Scene::parse_audio_command(const std::vector<std::string>& fields) {
	Audio_command audio;
	const std::string& keyword = fields.empty() ? std::string() : fields[0];
	audio.kind = keyword == "track" ? Audio_command::track
	             : keyword == "sfx" ? Audio_command::sfx
	             : keyword == "ogg" ? Audio_command::ogg
	             : keyword == "wave" ? Audio_command::wave
	                                 : Audio_command::voc;
	audio.number = parse_int_field(fields, 1, 0);
	audio.start = parse_int_field(fields, 2, 0);
	audio.duration = parse_int_field(fields, 3, 0);
	audio.keep = parse_int_field(fields, 4, 0);
	return audio;
}

void Play_Scene::parse_scene_section(const std::string& content, std::vector<Scene_command>& commands) {
	for (const std::vector<std::string>& fields : command_lines(content)) {
		if (fields.empty()) {
			continue;
		}
		const std::string& keyword = fields[0];
		if (keyword == "flic") {
			Flic_command flic;
			flic.entry = parse_int_field(fields, 1, 0);
			flic.speed = fields.size() >= 3 ? parse_int_field(fields, 2, 0) : 0;
			// Both fades are capped at max_scene_fade_ms; the hold time is not.
			flic.fade_in = std::min(fields.size() >= 4 ? parse_int_field(fields, 3, 0) : 0, max_scene_fade_ms);
			flic.fade_out = std::min(fields.size() >= 5 ? parse_int_field(fields, 4, 0) : 0, max_scene_fade_ms);
			flic.hold = fields.size() >= 6 ? parse_int_field(fields, 5, 0) : 0;
			append(commands, flic);
		} else if (keyword == "subtitle") {
			// Position and duration are optional, the five fields before them are not.
			// "subtitle/4/1000/12/0/0" takes text 12 of entry 4 at 1000 ms, in the default font
			// and colour, at the bottom for 2000 ms.
			if (fields.size() < 6) {
				continue;
			}
			Subtitle_command subtitle;
			subtitle.entry = parse_int_field(fields, 1, 0);
			subtitle.start = parse_int_field(fields, 2, 0);
			subtitle.text_number = parse_int_field(fields, 3, 0);
			subtitle.font = parse_int_field(fields, 4, 0);
			subtitle.colour = parse_int_field(fields, 5, 0);
			subtitle.position = parse_int_field(fields, 6, 0);
			subtitle.duration = fields.size() >= 8 ? parse_int_field(fields, 7, 2000) : 2000;
			// The text is fetched while parsing, so a subtitle without one never reaches the
			// schedule.
			if (!load_subtitle_text(subtitle.entry, subtitle.text_number, subtitle.text, subtitle.halign)) {
				continue;
			}
			append(commands, std::move(subtitle));
		} else if (audio_keyword(keyword)) {
			append(commands, parse_audio_command(fields));
		}
	}
}

// Several text commands in one section add their lines one after another, but scroll, font,
// palette and delay are single values, so the last loaded command sets them for the whole section.
void Play_Scene::parse_text_section(const std::string& content, Text_section& text) {
	std::vector<std::string> raw;
	const std::vector<std::vector<std::string>> lines = command_lines(content, &raw);
	for (size_t n = 0; n < lines.size(); ++n) {
		const std::vector<std::string>& fields = lines[n];
		if (fields.empty()) {
			continue;
		}
		const std::string& keyword = fields[0];
		if (keyword == "text") {
			if (fields.size() < 5) {
				std::cerr << "Play_Scene Error: Invalid text command format: " << raw[n] << std::endl;
				continue;
			}
			// A field that is no number takes 0, as every command's fields do.
			const int entry = parse_int_field(fields, 1, 0);
			const int font = parse_int_field(fields, 2, 0);
			const int palette = parse_int_field(fields, 3, 0);
			const int mode = parse_int_field(fields, 4, 0);
			std::string loaded;
			if (!load_flex_text(entry, loaded)) {
				std::cerr << "Play_Scene Error: Could not load text " << entry << " from FLX file" << std::endl;
				continue;
			}
			text.scroll = mode == 0;
			text.font = font;
			text.palette = palette;
			// The mode doubles as the page time: 0 scrolls, 1 shows each page for 3000 ms, and 2
			// or more is the time itself, so 5000 means five seconds. A negative mode gives pages
			// with no wait.
			text.delay = mode == 1 ? 3000 : mode >= 2 ? mode : 0;
			const std::vector<std::string> text_lines = playscene_split_lines(loaded);
			if (mode == 0) {
				for (const std::string& l : text_lines) {
					text.lines.push_back({l, 0});
				}
			} else {
				// Blank lines end a page, and a run of them makes no empty pages: "a\nb\n\n\nc"
				// gives the pages "a\nb" and "c".
				std::string page;
				for (const std::string& l : text_lines) {
					if (l.empty()) {
						if (!page.empty()) {
							text.lines.push_back({page, 0});
							page.clear();
						}
						continue;
					}
					if (!page.empty()) {
						page += '\n';
					}
					page += l;
				}
				if (!page.empty()) {
					text.lines.push_back({page, 0});
				}
			}
		} else if (audio_keyword(keyword)) {
			append(text.commands, parse_audio_command(fields));
		}
	}
}

// Gives false for a negative entry, an empty one or a failed read, and leaves out untouched then.
// The sign is tested first because the cast below would turn -1 into a huge entry number.
bool Play_Scene::load_flex_text(int entry, std::string& out) {
	if (entry < 0) {
		return false;
	}
	try {
		size_t size = 0;
		const std::unique_ptr<uint8_t[]> bytes =
		    Entry_buffer::from_file(File_spec(archive_path), static_cast<uint32_t>(entry)).copy_bytes(size);
		if (!bytes || size == 0) {
			return false;
		}
		out.assign(reinterpret_cast<const char*>(bytes.get()), size);
		return true;
	} catch (const std::exception& e) {
		std::cerr << "Play_Scene Error: loading text from flx: " << e.what() << std::endl;
		return false;
	}
}

// Finds the first line of the entry that starts with the number as three digits and a colon. For
// number 7, the line "007:\CHello\nthere" gives the two lines "Hello" and "there" with alignment
// 1. When no line matches, out and alignment keep their values.
bool Play_Scene::load_subtitle_text(int entry, int number, std::string& out, int& alignment) {
	if (number < 0 || number > 999) {
		std::cerr << "Play_Scene Error: loading subtitle: text number " << number << " has no three-digit key"
		          << std::endl;
		return false;
	}
	std::string text;
	if (!load_flex_text(entry, text)) {
		return false;
	}
	char key[8];
	std::snprintf(key, sizeof key, "%03d:", number);
	const size_t key_length = 4;
	for (const std::string& line : playscene_split_lines(text)) {
		if (line.compare(0, key_length, key) != 0) {
			continue;
		}
		auto [rest, align] = parse_alignment_prefix(line.substr(key_length));
		std::string result;
		for (size_t i = 0; i < rest.size(); ++i) {
			// A backslash followed by n stands for a line break; any other backslash is kept as it
			// is.
			if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
				result += '\n';
				++i;
			} else {
				result += rest[i];
			}
		}
		out = std::move(result);
		alignment = align;
		return true;
	}
	return false;
}

namespace {
// Times are compared by unsigned subtraction, which stays right when the 32-bit count wraps.
uint32_t playscene_now32() { return static_cast<uint32_t>(Ticks::now_ms()); }

// The scene's paint target cleared (and the window's own buffer under it).
const auto clear_scene = Scene_steps::clear_screen;
const auto show_scene = Scene_steps::present;

// The size texts are placed in: the scene surface's while it is open.
void surface_size(int& width, int& height) {
	// The defaults hold when there is no window to ask.
	width = Scene_screen::default_width;
	height = Scene_screen::default_height;
	if (Game_window* gwin = Game_window::get_instance()) {
		if (Image_window8* win = gwin->get_win()) {
			width = win->get_game_area_width();
			height = win->get_game_area_height();
		}
	}
}

// Entry `entry` of the archive; empty for a negative number or no bytes.
std::vector<uint8_t> archive_bytes(const std::string& archive, int entry) {
	// Read errors are not caught here, unlike in load_flex_text; the callers' handlers deal with
	// them.
	if (entry < 0) {
		return {};
	}
	size_t size = 0;
	const std::unique_ptr<uint8_t[]> bytes =
	    Entry_buffer::from_file(File_spec(archive), static_cast<uint32_t>(entry)).copy_bytes(size);
	if (!bytes) {
		return {};
	}
	return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}

// Waits ms in slices of at most 50 ms, reading the skip keys after each, as
// holds and pages do: the first key seen (poll_scene_key's answer), or 0.
int wait_reading_keys(uint64_t ms) {
	// The keys are read at least once, even for 0 ms. A wait of 120 ms sleeps 50, 50 and 20.
	for (;;) {
		const uint64_t slice = std::min<uint64_t>(ms, 50);
		Ticks::sleep_ms(slice);
		ms -= slice;
		const int key = poll_scene_key();
		if (key != 0 || ms == 0) {
			return key;
		}
	}
}

// Start times, in ms, of a section's commands, with their places in the list.
using Start_schedule = std::map<uint32_t, std::vector<std::pair<const Scene_command*, int>>>;
using Stop_schedule = std::map<int, uint32_t>;

// Orders commands by start time, keeping script order among equal times, so the next one due is at
// the front of the map. Stops are keyed by the command's place in the list, the same index under
// which start_audio files its sound ids. Flic commands are not scheduled.
void build_schedules(const std::vector<Scene_command>& commands, Start_schedule& starts, Stop_schedule& stops) {
	for (size_t i = 0; i < commands.size(); ++i) {
		const int index = static_cast<int>(i);
		if (const auto* audio = std::get_if<Audio_command>(&commands[i].command)) {
			starts[static_cast<uint32_t>(audio->start)].emplace_back(&commands[i], index);
			if (audio->duration != 0) {
				stops[index] = static_cast<uint32_t>(audio->start) + static_cast<uint32_t>(audio->duration);
			}
		} else if (const auto* subtitle = std::get_if<Subtitle_command>(&commands[i].command)) {
			starts[static_cast<uint32_t>(subtitle->start)].emplace_back(&commands[i], index);
		}
	}
}

std::string join_lines(const std::vector<std::string>& lines) {
	std::string joined;
	for (size_t i = 0; i < lines.size(); ++i) {
		if (i > 0) {
			joined += '\n';
		}
		joined += lines[i];
	}
	return joined;
}
} // namespace

void run_scene(const std::string& name) {
	bool subtitles = true;
	bool speech = false;
	const Audio* audio = Audio::get_ptr();
	// Speech needs an open device and both settings on. Subtitles are shown whenever speech is not
	// played; with speech, the player's setting decides.
	if (audio != nullptr && audio->is_open() && audio->is_audio_enabled() && audio->is_speech_enabled()) {
		speech = true;
		subtitles = audio->is_speech_with_subs();
	}
	Play_Scene scene(name, subtitles, speech);
	scene.play();
}

bool run_scene_or_report(const std::string& name) {
	try {
		run_scene(name);
		return true;
	} catch (const quit_exception&) {
		throw;
	} catch (const std::exception& e) {
		std::cerr << "The scene '" << name << "' could not be played: " << e.what() << std::endl;
		return false;
	}
}

// Returns without playing when a file is missing, the script cannot be read or there is no window.
// None of these has changed anything on screen.
void Play_Scene::play() {
	if (!file_exists(archive_path) || !file_exists(script_path) || !read_script()) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_win() == nullptr) {
		return;
	}
	Scene_variables view;
	// Stays open until the function returns, so the clean-up and the final clearing still draw on
	// the scene's surface.
	const Scene_screen screen(view.origin_x, view.origin_y, view.centre_x, view.centre_y, view.draw_buffer, false,
	                          Scene_screen::default_width, Scene_screen::default_height);
	const Screen_palette* pal = gwin->get_pal();
	// Noted before a text section can load its own palette. -1 tells end_scene that there is
	// nothing to restore.
	saved_palette = pal != nullptr ? pal->get_palette_number() : -1;
	scene_sounds.clear();
	try {
		clear_scene(true);
		for (const Scene_section& section : sections) {
			clear_scene(true);
			if (section.kind == Scene_section::animation) {
				play_animation_section(section.commands);
			} else if (section.kind == Scene_section::text_kind) {
				play_text_section(section.text);
			}
			clear_scene(true);
			// Between sections either skip key ends the whole scene, not just the next section.
			if (poll_scene_key() != 0) {
				throw UserSkipException();
			}
		}
		Ticks::sleep_ms(500);
		end_scene();
	} catch (const UserSkipException&) {
		end_scene();
	} catch (...) {
		// A scene that fails still leaves no sound playing and the palette
		// it found.
		end_scene();
		throw;
	}
	clear_scene(true);
}

// Each started sound is filed twice: under its command's index for the timed stop, and in
// scene_sounds for the end of the scene. Music has no id here and is stopped as a whole. A sound
// that cannot be played is reported and the scene goes on.
void Play_Scene::start_audio(const Audio_command& audio_command, Id_map& ids, int index) {
	Audio* audio = Audio::get_ptr();
	if (audio == nullptr) {
		return;
	}
	int id = -1;
	try {
		switch (audio_command.kind) {
		case Audio_command::track:
			audio->play_music_track(audio_command.number, false, 0, "<STATIC>/mt32mus.dat");
			return;
		case Audio_command::sfx:
			id = audio->play_sound_effect(audio_command.number, 255, 0, 0, 0);
			break;
		case Audio_command::ogg:
		case Audio_command::wave:
			if (audio_command.number >= 0) {
				id = audio->play_sound_effect_from_file(File_spec(archive_path, audio_command.number), 0, 255, 0, 0,
				                                        0);
			}
			break;
		case Audio_command::voc:
			// Voice entries play only when run_scene found speech enabled.
			if (speech) {
				const std::vector<uint8_t> bytes = archive_bytes(archive_path, audio_command.number);
				if (!bytes.empty()) {
					id = audio->play_speech_data(bytes.data(), bytes.size(), false, 255);
				}
			}
			break;
		default:
			break;
		}
	} catch (const std::exception& e) {
		std::cerr << "Play_Scene Error: playing sound " << audio_command.number << ": " << e.what() << std::endl;
		return;
	}
	if (id != -1) {
		scene_sounds.push_back(id);
		ids[index].push_back(id);
	}
}

void Play_Scene::stop_command_sounds(const Audio_command& audio_command, const std::vector<int>& ids) {
	Audio* audio = Audio::get_ptr();
	if (audio == nullptr) {
		return;
	}
	// Music is not tied to a command, so this stops whatever track is playing.
	if (audio_command.kind == Audio_command::track) {
		audio->stop_music();
		return;
	}
	for (const int id : ids) {
		audio->stop_sound_effect(id);
	}
}

// Runs at the end of a section. Commands with keep set are passed over and sound on into later
// sections, until end_scene at the latest. A command that never started has no ids and gets the
// empty list.
void Play_Scene::stop_unkept_sounds(const std::vector<Scene_command>& commands, const Id_map& ids,
                                    bool clear_screen) {
	if (clear_screen) {
		clear_scene(true);
	}
	static const std::vector<int> none;
	for (size_t i = 0; i < commands.size(); ++i) {
		const auto* audio = std::get_if<Audio_command>(&commands[i].command);
		if (audio == nullptr || audio->keep != 0) {
			continue;
		}
		const auto found = ids.find(static_cast<int>(i));
		stop_command_sounds(*audio, found != ids.end() ? found->second : none);
	}
	if (clear_screen) {
		clear_scene(true);
	}
}

// Stops kept sounds too, since scene_sounds holds the ids of every section. If the saved palette
// cannot be loaded, that is reported and the current one is applied.
void Play_Scene::end_scene() {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
		for (const int id : scene_sounds) {
			audio->stop_sound_effect(id);
		}
		scene_sounds.clear();
		audio->reset_mixer();
	}
	if (saved_palette == -1) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal == nullptr) {
		return;
	}
	try {
		pal->load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"),
		                             saved_palette);
	} catch (const std::exception& e) {
		std::cerr << "Play_scene Error: loading palette " << saved_palette << ": " << e.what() << std::endl;
	}
	pal->apply(true);
}

void Play_Scene::load_palette(int number) {
	Game_window* gwin = Game_window::get_instance();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal == nullptr) {
		return;
	}
	try {
		const std::string name = "palettes/" + std::to_string(number);
		const Game_resource resource = current_game != nullptr ? current_game->get_resource(name) : Game_resource{};
		// With no resource for the number, the palette stays as it was and is merely applied
		// again.
		if (!resource.str.empty()) {
			pal->load_from_file(File_spec(resource.str), resource.num);
		}
	} catch (const std::exception& e) {
		std::cerr << "Play_scene Error: loading palette " << number << ": " << e.what() << std::endl;
	}
	pal->apply(true);
}

// Plays the first flic of the section; later ones are not used. Without a flic or an Audio object
// the section is skipped. Sounds and subtitles are started and ended between frames, against a
// clock that starts when the fade-in is over.
void Play_Scene::play_animation_section(const std::vector<Scene_command>& commands) {
	if (commands.empty()) {
		return;
	}
	clear_scene(true);
	const Flic_command* flic = nullptr;
	for (const Scene_command& command : commands) {
		if ((flic = std::get_if<Flic_command>(&command.command)) != nullptr) {
			break;
		}
	}
	if (flic == nullptr || Audio::get_ptr() == nullptr) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	Start_schedule starts;
	Stop_schedule stops;
	build_schedules(commands, starts, stops);
	Id_map ids;
	std::vector<std::pair<const Subtitle_command*, uint32_t>> active;
	clear_scene(true);
	// Starts the audio commands of one start time; its subtitles join the
	// active ones till end_base + their duration.
	const auto handle = [&](const std::vector<std::pair<const Scene_command*, int>>& items, uint32_t end_base) {
		for (const auto& [command, index] : items) {
			if (const auto* audio = std::get_if<Audio_command>(&command->command)) {
				start_audio(*audio, ids, index);
			} else if (const auto* subtitle = std::get_if<Subtitle_command>(&command->command)) {
				active.emplace_back(subtitle, end_base + static_cast<uint32_t>(subtitle->duration));
			}
		}
	};
	try {
		Flic_player player(archive_bytes(archive_path, flic->entry));
		if (flic->speed > 0) {
			player.set_speed(flic->speed / 10);
		}
		// Commands at time 0 start before the fade-in, so their sound accompanies it. Later start
		// times count from the origin that is set again after the fade.
		if (!starts.empty() && starts.begin()->first == 0) {
			handle(starts.begin()->second, 0);
			starts.erase(starts.begin());
		}
		Flic_info info;
		player.get_info(&info);
		uint32_t origin = playscene_now32();
		bool skipped = false;
		if (flic->fade_in > 0) {
			// Brightness goes from 0 to 100 in 21 steps, each waiting a twentieth of the fade
			// time: 2000 ms gives 100 ms a step.
			for (int b = 0; b <= 100 && !skipped; b += 5) {
				player.play_frames(win, 0, 0, 0, b);
				show_scene();
				const int key = wait_reading_keys(static_cast<uint64_t>(flic->fade_in / 20));
				if (key == 2) {
					throw UserSkipException();
				}
				skipped = key == 1;
			}
			origin = playscene_now32();
		}
		if (skipped) {
			// A skip during the fade-in gives up the whole section, so its sounds must be stopped
			// before leaving.
			stop_unkept_sounds(commands, ids, true);
			return;
		}
		uint32_t due = origin;
		for (int i = 0; i < info.frames; ++i) {
			// Taken once per frame, so that starts, stops and subtitle ends in this pass all go by
			// the same time.
			const uint32_t elapsed = playscene_now32() - origin;
			while (!starts.empty() && starts.begin()->first <= elapsed) {
				handle(starts.begin()->second, elapsed);
				starts.erase(starts.begin());
			}
			// A stop is dropped once it is carried out. If its command has no ids, the empty list
			// stands in.
			for (auto it = stops.begin(); it != stops.end();) {
				if (it->second <= elapsed) {
					const auto found = ids.find(it->first);
					stop_command_sounds(std::get<Audio_command>(commands[static_cast<size_t>(it->first)].command),
					                    found != ids.end() ? found->second : std::vector<int>{});
					it = stops.erase(it);
				} else {
					++it;
				}
			}
			// The returned time is handed to the next call as its due time, carrying the pace from
			// frame to frame.
			due = player.play_frames(win, i, i, due, 100);
			std::vector<std::string> texts;
			for (const auto& [subtitle, end] : active) {
				if (end > elapsed) {
					texts.push_back(subtitle->text);
				}
			}
			if (!texts.empty()) {
				// Subtitles that overlap in time are drawn as one block, so they do not cover each
				// other. Font, colour, alignment and position come from the first in the list.
				Subtitle_command shown = *active.front().first;
				shown.text = join_lines(texts);
				draw_subtitle(shown);
			}
			std::erase_if(active, [elapsed](const auto& a) { return a.second <= elapsed; });
			show_scene();
			const int key = poll_scene_key();
			if (key == 2) {
				throw UserSkipException();
			}
			if (key == 1) {
				return;
			}
		}
		// Dims the last frame in the same 21 steps as the fade-in. Key 1 ends only the fade; a
		// hold time still follows.
		if (flic->fade_out > 0) {
			for (int b = 100; b >= 0; b -= 5) {
				player.play_frames(win, info.frames - 1, info.frames - 1, 0, b);
				show_scene();
				const int key = wait_reading_keys(static_cast<uint64_t>(flic->fade_out / 20));
				if (key == 2) {
					throw UserSkipException();
				}
				if (key == 1) {
					break;
				}
			}
		}
		// Keeps the last picture up, reading the keys every 50 ms. Key 1 ends the wait early.
		if (flic->hold > 0) {
			const uint64_t begin = Ticks::now_ms();
			while (Ticks::now_ms() - begin < static_cast<uint64_t>(flic->hold)) {
				const int key = poll_scene_key();
				if (key == 2) {
					throw UserSkipException();
				}
				if (key == 1) {
					break;
				}
				Ticks::sleep_ms(50);
			}
		}
		stop_unkept_sounds(commands, ids, true);
	} catch (const UserSkipException&) {
		// A skipped scene plays nothing more, so kept sounds are stopped here as well. The
		// exception then goes on to play, which ends the scene.
		if (Audio* audio = Audio::get_ptr()) {
			audio->stop_music();
			for (const int id : scene_sounds) {
				audio->stop_sound_effect(id);
			}
		}
		clear_scene(true);
		throw;
	} catch (...) {
		// On an error only the sounds are dealt with; the screen is left alone.
		stop_unkept_sounds(commands, ids, false);
		throw;
	}
}

void Play_Scene::draw_subtitle(const Subtitle_command& subtitle) {
	if (!subtitles) {
		return;
	}
	const std::shared_ptr<Font> font = scene_font(subtitle.font);
	if (!font) {
		std::cerr << "Play_Scene Warning: Could not load font for subtitle" << std::endl;
		return;
	}
	try {
		int width = 0;
		int height = 0;
		surface_size(width, height);
		// Colour 0 in the script means the default, 172.
		const auto colour = static_cast<uint8_t>(subtitle.colour == 0 ? 172 : subtitle.colour);
		// Both tables send every glyph pixel to a single colour: 0 for the outline, the subtitle's
		// own for the text. The outline is the line drawn at the eight neighbouring offsets, with
		// the text drawn over it last.
		std::array<uint8_t, 256> outline{};
		std::array<uint8_t, 256> text;
		text.fill(colour);
		const std::vector<std::string> lines = playscene_split_lines(subtitle.text);
		const int n = static_cast<int>(lines.size());
		const int lh = font->text_height();
		// With height 200 and two lines of 10, position 1 starts at 90 and position 2 at 25. Any
		// other value starts at 165, so the last line is at 175 however many lines there are.
		int y = subtitle.position == 1 ? height / 2 - (n * lh) / 2
		        : subtitle.position == 2 ? 25
		                                 : height - 25 - (n - 1) * lh;
		static constexpr std::array<std::array<int, 2>, 8> around = {
		    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
		Image_buffer8* buffer = current_paint_buffer();
		for (const std::string& line : lines) {
			// Each line is measured on its own, so centred lines of different lengths are each
			// centred.
			const int x = aligned_text_x(subtitle.halign, line, *font, width / 2);
			for (const auto& [dx, dy] : around) {
				font->draw_text_span(buffer, line.data(), line.size(), x + dx, y + dy, outline.data());
			}
			font->draw_text_span(buffer, line.data(), line.size(), x, y, text.data());
			y += lh;
		}
	} catch (const std::exception& e) {
		std::cerr << "Play_Scene Error: displaying subtitle: " << e.what() << std::endl;
	}
}

// A scrolling text runs as one call; pages are shown in turn, each for the section's delay. Key 1
// gives up all remaining pages, not just the current one.
void Play_Scene::play_text_section(const Text_section& text) {
	if (text.lines.empty()) {
		return;
	}
	Start_schedule starts;
	Stop_schedule stops;
	build_schedules(text.commands, starts, stops);
	Id_map ids;
	try {
		load_palette(text.palette);
		if (text.scroll) {
			// The scroller keeps control until it is done, so in this mode only the sounds at time
			// 0 are started.
			if (!starts.empty() && starts.begin()->first == 0) {
				for (const auto& [command, index] : starts.begin()->second) {
					// std::get would throw for another kind of command, but a text section is only
					// ever given audio commands by its parser.
					start_audio(std::get<Audio_command>(command->command), ids, index);
				}
			}
			show_scrolling_text(text.lines, text.font);
			stop_unkept_sounds(text.commands, ids, false);
			return;
		}
		const uint64_t t0 = Ticks::now_ms();
		for (const Text_line& page : text.lines) {
			int key = poll_scene_key();
			if (key == 2) {
				throw UserSkipException();
			}
			if (key == 1) {
				stop_unkept_sounds(text.commands, ids, false);
				return;
			}
			show_text_page(page.text, text.font);
			const uint64_t tp = Ticks::now_ms();
			// Sounds are checked once per page, just after it appears, with time counted from the
			// first page. With pages of 3000 ms, a sound due at 1000 ms starts with the second
			// page.
			const auto elapsed = static_cast<uint32_t>(tp - t0);
			while (!starts.empty() && starts.begin()->first <= elapsed) {
				for (const auto& [command, index] : starts.begin()->second) {
					start_audio(std::get<Audio_command>(command->command), ids, index);
				}
				starts.erase(starts.begin());
			}
			for (auto it = stops.begin(); it != stops.end();) {
				if (it->second <= elapsed) {
					const auto found = ids.find(it->first);
					stop_command_sounds(std::get<Audio_command>(text.commands[static_cast<size_t>(it->first)].command),
					                    found != ids.end() ? found->second : std::vector<int>{});
					it = stops.erase(it);
				} else {
					++it;
				}
			}
			while (static_cast<uint32_t>(Ticks::now_ms() - tp) < static_cast<uint32_t>(text.delay)) {
				key = poll_scene_key();
				if (key == 2) {
					throw UserSkipException();
				}
				if (key == 1) {
					stop_unkept_sounds(text.commands, ids, false);
					return;
				}
				Ticks::sleep_ms(50);
			}
		}
		stop_unkept_sounds(text.commands, ids, false);
	} catch (const UserSkipException&) {
		// No sounds are stopped here, because play answers this exception with end_scene, which
		// stops them all.
		throw;
	} catch (...) {
		stop_unkept_sounds(text.commands, ids, false);
		throw;
	}
}

// Centres the block of lines vertically: three lines of 10 on a height of 200 start at 85. Every
// line may carry its own alignment prefix, unlike a subtitle, which has one for all its lines.
void Play_Scene::show_text_page(const std::string& page, int font_selector) {
	const std::shared_ptr<Font> font = scene_font(font_selector);
	if (!font) {
		std::cerr << "Play_Scene Warning: Could not load font for delay text" << std::endl;
		return;
	}
	int width = 0;
	int height = 0;
	surface_size(width, height);
	clear_scene(false);
	const std::vector<std::string> lines = playscene_split_lines(page);
	const int lh = font->text_height();
	int y = height / 2 - (lh * static_cast<int>(lines.size())) / 2;
	Image_buffer8* buffer = current_paint_buffer();
	for (const std::string& line : lines) {
		const auto [rest, alignment] = parse_alignment_prefix(line);
		font->draw_text_span(buffer, rest.data(), rest.size(), aligned_text_x(alignment, rest, *font, width / 2), y);
		y += lh;
	}
	show_scene();
}

void Play_Scene::show_scrolling_text(const std::vector<Text_line>& lines, int font_selector) {
	std::vector<std::string> texts;
	texts.reserve(lines.size());
	for (const Text_line& line : lines) {
		texts.push_back(line.text);
	}
	const std::shared_ptr<Font> font = scene_font(font_selector);
	Game_window* gwin = Game_window::get_instance();
	if (!font || gwin == nullptr) {
		return;
	}
	try {
		Text_scroller scroller = Text_scroller::Text_scroller_from_text(join_lines(texts), font, nullptr, false);
		scroller.run(*gwin);
	} catch (const quit_exception&) {
		throw;
	} catch (const std::exception& e) {
		std::cerr << "Play_scene Error: showing scrolling text: " << e.what() << std::endl;
	}
}
