#ifndef LNTF_GAMEMGR_PLAYSCENE_H
#define LNTF_GAMEMGR_PLAYSCENE_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A scripted scene: the archive NAME.flx of FLIC animations, texts and
// sounds, and the script NAME_info.txt of "scene" (timed animation) and
// "text" (scrolled or paged text) sections. Each is taken from the patch
// folder when it is there, else from the static folder.

// A fade longer than this is a damaged script: it is cut to this.
inline constexpr int max_scene_fade_ms = 5000;

// Plays entry `entry` of the archive.
struct Flic_command {
	int entry = 0;
	int speed = 0;    // above 0: the animation's speed becomes speed / 10
	int fade_in = 0;  // ms, at most max_scene_fade_ms
	int fade_out = 0; // ms, at most max_scene_fade_ms
	int hold = 0;     // ms after the animation and its fade-out
};

struct Audio_command {
	enum Kind { track = 0, sfx = 1, ogg = 2, wave = 3, voc = 4 };
	int kind = track;
	int number = 0;   // track, effect, or archive entry for the samples
	int start = 0;    // ms on the section's clock
	int duration = 0; // ms after the start; 0: not stopped by time
	int keep = 0;     // not 0: plays on past the section's end
};

struct Subtitle_command {
	int entry = 0;
	int start = 0;
	int text_number = 0;
	int font = 0;     // 1 HOT_FONT, else CREDITS_FONT
	int colour = 0;   // 0 stands for 172
	int position = 0; // 1 centred, 2 top, else bottom
	int duration = 2000;
	std::string text;
	int halign = 0;
};

struct Scene_command {
	std::variant<Flic_command, Audio_command, Subtitle_command> command;
};

struct Text_line {
	std::string text;
	int alignment = 0;
};

struct Text_section {
	std::vector<Text_line> lines;
	std::vector<Scene_command> commands;
	bool scroll = false;
	int palette = 0;
	int font = 0;  // 1 HOT_FONT, else CREDITS_FONT
	int delay = 0; // ms a page stays
};

struct Scene_section {
	enum Kind { animation = 0, text_kind = 1 };
	int kind = animation;
	std::vector<Scene_command> commands;
	Text_section text;
};

// The fields of a command line after its colon, split at every '/'; a '/'
// at the very end gives no empty last field.
std::vector<std::string> split_fields(const std::string& text);
// Field `index` as a decimal int; `fallback` when there is no such field,
// and with a message when the field holds no number or one outside the int
// range.
int parse_int_field(const std::vector<std::string>& fields, size_t index, int fallback);
// Without blanks, tabs, carriage returns and line feeds at either end.
std::string trim_whitespace(const std::string& text);
// The line without a leading "\C", "\L" or "\R" and its alignment (1, 2, 3;
// 0 without one).
std::pair<std::string, int> parse_alignment_prefix(const std::string& line);

class Font;

// Whether the scene's archive and script both exist.
bool scene_available(const std::string& name);
// The skip keys waiting: 1 for Return or Space, 2 for Escape, 0 for none;
// every other event is taken and dropped. A request to quit (made now or
// before) ends the scene and the program with quit_exception (0).
int poll_scene_key();
// The left edge of a line of that alignment (0 none, 1 centred, 2 right of
// the centre, 3 left of it) about the centre x.
int aligned_text_x(int alignment, const std::string& text, const Font& font, int centre_x);
// 1 HOT_FONT, any other selector CREDITS_FONT; empty when not registered.
std::shared_ptr<Font> scene_font(int selector);
// Plays the scene, subtitles and speech as the audio settings say; returns
// when it is over or skipped.
void run_scene(const std::string& name);
// The same for a caller that goes on whatever the scene's files hold: a
// scene that fails (an entry that is no animation, one past the archive's
// end) has put the screen and the sounds back, is reported in one line, and
// gives false. A request to quit still ends the program.
bool run_scene_or_report(const std::string& name);

class Play_Scene {
public:
	// Chooses the archive and the script of the scene by the patch rule and
	// registers the scene fonts (CREDITS_FONT, HOT_FONT) anew.
	explicit Play_Scene(const std::string& name, bool subtitles = true, bool speech = true);

	// Plays the scene once on a 320 x 200 surface of the game window; the
	// screen, the palette and the sounds are as before when it returns.
	// Escape skips the whole scene; Return or Space ends one section.
	void play();

	// Reads the script afresh; false when it cannot be opened.
	bool read_script();
	void add_section(const std::string& name, const std::string& content);
	void parse_scene_section(const std::string& content, std::vector<Scene_command>& commands);
	void parse_text_section(const std::string& content, Text_section& text);
	static Audio_command parse_audio_command(const std::vector<std::string>& fields);
	// The bytes of an archive entry as a text; false for none.
	bool load_flex_text(int entry, std::string& out);
	// Text `number` of the entry's keyed lines ("007:" ...), without its
	// alignment prefix, "\n" standing for line feeds.
	bool load_subtitle_text(int entry, int number, std::string& out, int& alignment);

	// The mixer instances each audio command of a section started, by the
	// command's place in the section's list.
	using Id_map = std::map<int, std::vector<int>>;
	void play_animation_section(const std::vector<Scene_command>& commands);
	void play_text_section(const Text_section& text);
	// Paints the command's text with its outline into the paint buffer.
	void draw_subtitle(const Subtitle_command& subtitle);
	void show_text_page(const std::string& page, int font_selector);
	void show_scrolling_text(const std::vector<Text_line>& lines, int font_selector);
	void start_audio(const Audio_command& audio, Id_map& ids, int index);
	void stop_command_sounds(const Audio_command& audio, const std::vector<int>& ids);
	// The sounds of the section's commands whose keep field is 0; the
	// animation form clears and shows the screen before and after.
	void stop_unkept_sounds(const std::vector<Scene_command>& commands, const Id_map& ids, bool clear_screen);
	// Stops every sound the scene started and brings back the palette that
	// was current when it began.
	void end_scene();
	// The game's palette resource "palettes/N", made current.
	void load_palette(int number);

	const std::vector<Scene_section>& get_sections() const { return sections; }
	const std::vector<int>& get_scene_sounds() const { return scene_sounds; }
	const std::string& get_archive_path() const { return archive_path; }
	const std::string& get_script_path() const { return script_path; }

private:
	std::string scene_name;
	std::string archive_path;
	std::string script_path;
	std::vector<Scene_section> sections;
	bool subtitles;
	bool speech;
	std::vector<int> scene_sounds;
	int saved_palette = -1;
};

#endif
