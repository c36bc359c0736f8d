#ifndef LNTF_GAMEMGR_BG_INTRO_H
#define LNTF_GAMEMGR_BG_INTRO_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IDataSource;
class Image_buffer;
class Shape_file;
class Shape_frame;

// The pieces of the Black Gate intro that hold its numbers and rules apart
// from the drawing: the flight path, the zoom rectangles, the closing
// figures, the Guardian's timing records and speech loop, the hand script.
namespace Bg_intro {

// The sprite's path over the flight picture, points 0-95 relative to the
// scene's top left.
extern const std::array<int, 96> flight_x;
extern const std::array<int, 96> flight_y;

struct Landing_step {
	int frame;
	int ms;
};
// The landing at point 95, in order.
extern const std::array<Landing_step, 8> landing;

// Where the flying sprite is, which frame it shows and how long a sub-step
// waits; a slow step shortens the next wait and, far behind, skips steps.
class Flight_path {
public:
	bool done() const { return segment > 94; }
	int x() const;
	int y() const;
	int frame() const { return frame_; }
	int delay() const { return delay_; }
	int get_segment() const { return segment; }
	int get_sub_step() const { return sub_step; }
	// The sprite's next frame; a random number of 4 modulo 5 keeps it.
	void frame_step(int random);
	// After the sub-step that began at t0 was drawn and waited for (now):
	// the frame step, the next delay, the catching up, the advance.
	void finish_step(uint64_t t0, uint64_t now, const std::function<int()>& random);

private:
	int segment = 0;
	int sub_step = 0;
	int frame_ = 0;
	int direction = 0;
	int delay_ = 23;
};

struct Rect {
	int x;
	int y;
	int w;
	int h;
	bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// The part of the 320 x 200 picture frame k of a zoom shows.
Rect desk_zoom_source(int k);    // 40 frames, zooming out
Rect closing_zoom_source(int k); // 160 frames, zooming in

// The closing scene's figures, n = 50, 48, ..., -170: their y below the
// scene's top, and the caption shape painted (-1: the opening's stays).
int closing_figure_y(int n);
int closing_caption(int n);

// The frames of shapes 33, 34 and 35 as the Guardian's face forms, in
// order, and of shape 35 as it dissolves.
std::vector<int> forming_frames(int shape);
std::vector<int> dissolving_frames();

// A timing record of the Guardian's face: when (ms since its loop began)
// and what.
struct Guardian_record {
	int time_ms = 0;
	int code = 0;
};
// The next record; (0, 0) when no byte is left. Too short a rest gives
// the latest time there is and code -1.
Guardian_record read_guardian_record(IDataSource& in);

// The records that move the face before the speech begins.
extern const std::array<uint8_t, 18> pre_speech_bytes;
// When each subtitle line is shown, ms since the speech began; the last
// takes the last line away.
extern const std::array<int, 15> subtitle_times;

// The frames the face's middle (E, of shape 32) and bottom (M, of shape
// 30) show, and the middle's place in its grid of nine.
struct Guardian_face {
	int middle = 3;
	int bottom = 1;
	int grid = 3;
	void apply(int code);
};

// The face's movement and subtitles before and during the speech. The
// drawing, the waits and the speech itself are the owner's: the loop calls
// them back.
class Guardian_speech {
public:
	struct Hooks {
		// Redraws the face and the shown subtitle.
		std::function<void()> redraw;
		// Present, wait, present; the wait raises the intro's exceptions.
		std::function<void(int ms, int interval)> present_and_wait;
		// Whether the speech sample still plays.
		std::function<bool()> speech_playing;
	};

	// text: the subtitles, lines ended by CR LF; timing: the speech's
	// records. speech: the speech is played; subtitles: lines are shown.
	Guardian_speech(std::vector<uint8_t> text, std::vector<uint8_t> timing, bool speech, bool subtitles, Hooks hooks);
	~Guardian_speech();
	Guardian_speech(const Guardian_speech&) = delete;
	Guardian_speech& operator=(const Guardian_speech&) = delete;

	// Two seconds of the built-in records.
	void run_pre_speech();
	// While the speech plays (or, silent, while a record can still be
	// applied).
	void run_speech();

	const Guardian_face& face() const { return face_; }
	int line_number() const { return line; }
	// The subtitle line shown; null while none is.
	const char* shown_line() const;
	bool speech_mode() const { return speech; }

private:
	// True when something changed.
	bool next_subtitle(uint64_t t);

	std::vector<uint8_t> text;
	std::vector<uint8_t> timing;
	bool speech;
	bool subtitles;
	Hooks hooks;
	Guardian_face face_;
	int line = -1;
	size_t shown = 0;
	size_t next = 0;
	std::unique_ptr<IDataSource> pre_source;
	std::unique_ptr<IDataSource> speech_source;
};

// The desk scene's hand and monitor: the script of 29 commands. Drawing
// goes to the current paint buffer; presenting, waiting and the one sound
// are the owner's.
class Hand_scene_state {
public:
	static constexpr int dark = 3;
	static constexpr int noisy = 4;
	static constexpr int picture = 6;
	static const std::array<int, 29> script;

	struct Hooks {
		std::function<void()> present;
		std::function<void()> play_sound;
	};

	// monitor: frame 29:0 (not owned); hand: the hand's frames (owned; may
	// have none).
	Hand_scene_state(const Shape_frame* monitor, std::unique_ptr<Shape_file> hand, int centre_x, int centre_y,
	                 Hooks hooks);
	~Hand_scene_state();
	Hand_scene_state(const Hand_scene_state&) = delete;
	Hand_scene_state& operator=(const Hand_scene_state&) = delete;

	// Carries out the next command of the script; false when none is left.
	bool run_next();
	void run(int command);
	void set_hand(int frame);
	void show_noise();

	int get_step() const { return step; }
	int get_hand_frame() const { return hand_frame; }
	int get_monitor() const { return monitor_state; }
	bool sound_played() const { return sound_done; }
	// The monitor area's top left and size.
	int monitor_x() const;
	int monitor_y() const;
	int monitor_w() const;
	int monitor_h() const;

private:
	const Shape_frame* monitor;
	std::unique_ptr<Shape_file> hand;
	std::unique_ptr<Image_buffer> hand_backup;
	int backup_x = 0;
	int backup_y = 0;
	std::unique_ptr<Image_buffer> noise;
	const Shape_frame* current = nullptr;
	int step = 0;
	int centre_x;
	int centre_y;
	int hand_frame = -1;
	int monitor_state = dark;
	bool sound_done = false;
	Hooks hooks;
};

} // namespace Bg_intro

#endif
