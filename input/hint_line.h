#ifndef LNTF_INPUT_HINT_LINE_H
#define LNTF_INPUT_HINT_LINE_H

#include <cstdint>
#include <memory>
#include <string>

class Game_object;

// The hint line of the action layer: short notices centred at the top of
// the game view (the notice queue of the co-op layer), and under them a
// smaller second line that says what the keys do to the current target,
// with controller-button glyphs (byte 0x01 and a key character).
struct Hint_line {
	std::string last_text; // the text last given to show_hint
	bool follows_target = false;
	std::string detail; // the second line
	bool detail_changed = false;
	uint32_t detail_time = 0;
	uint32_t last_detail_refresh = 0;
	int action_kind = 0; // of the last two-press warning, 0 none
	std::weak_ptr<Game_object> action_object;
	// Tick count until which a repeat confirms. Kept as 32-bit ticks and
	// compared by difference, so that it survives the count wrapping.
	uint32_t action_expiry = 0;
	int spell_bookmark = -2; // -2: no spellbook hint shown
	uint32_t spell_hint_time = 0;
	bool paused_seen = false;
	bool rebuild_target_line = false;
};

Hint_line& hint_line();

// One render layer painted with lines of text: its id (-1 while there is
// none), where it was last placed, the size of what it holds, and how many
// times its pixels were drawn.
struct Line_layer {
	const char* name;
	int id = -1;
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	int content_w = 0;
	int content_h = 0;
	int redraws = 0;
};
// Whether the layer id still names the window's layer of that name: a
// layer made for an earlier window (a game started again) is not.
class Image_window8;
bool overlay_layer_alive(Image_window8* win, int id, const char* name);
// A new layer of the overlay group, above the game and cleared to its
// colour key; its id, or -1 when none could be made.
int make_overlay_layer(Image_window8* win, const char* name, int w, int h);

// Makes a layer's buffer the game window's paint target while it lives
// (the text painters draw into the paint target).
class Image_buffer8;
class Overlay_paint_target {
public:
	explicit Overlay_paint_target(Image_buffer8* buffer);
	~Overlay_paint_target();
	Overlay_paint_target(const Overlay_paint_target&) = delete;
	Overlay_paint_target& operator=(const Overlay_paint_target&) = delete;

private:
	Image_buffer8* previous = nullptr;
};

Line_layer& notices_layer();
Line_layer& chat_log_layer();
Line_layer& target_hint_layer();

// Puts a line on the notice line; replaces_target_line queues it in the
// target's place (tag "target").
void show_hint(const std::string& text, bool replaces_target_line);
// A result or refusal: it takes the target line's place, with no second line.
void show_message_hint(const std::string& text);
// The target's line; with_actions shows what the keys do to it and keeps
// it while the target lasts.
void show_target_hint(const std::string& text, bool with_actions);
// The skill bar's line with its own second line.
void show_skill_hint(const std::string& text, const std::string& detail);
// A two-press confirmation: true on the repeat of the same kind on the same
// object within 3000 ms; otherwise shows text and answers false.
bool show_action_hint(Game_object* obj, int kind, const std::string& text);

// Once a pass: the newest container window opened on something an actor
// carries is named on the hint line.
void announce_opened_container();
// Once a pass: the spellbook's hint while the controller leafs through it.
void update_spellbook_hint();
// Once a frame: pause, target upkeep, ageing, and the three layers.
void update_hint_overlays(bool check_after_pause);

// The width of the detail as the "Target hint" layer measures it, glyph
// cells included, for a font whose space and runs measure as given.
class Font;
int target_hint_width(const Font& font, const std::string& detail);

// Former name of the per-pass call.
void update_gump_close_hint();

#endif
