/*
 * Works out the introduction's motion and pacing: flight positions, zoom rectangles, frame orders,
 * the speaking face and the hand at the monitor. Flight_path::finish_step moves along the flight
 * tables, and x() and y() turn its place into pixels. Guardian_speech reads timed records, applies
 * their codes to the face and steps the subtitles through its text, leaving redrawing and
 * presenting to its hooks. Hand_scene_state paints into the current paint buffer itself, following
 * a fixed script. The two speech runs block until they are over, whereas the hand scene advances
 * one command for each run_next().
 */
#include "gamemgr/bg_intro.h"

#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_file.h"
#include "shapes/shape_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Bg_intro {

// The same index in flight_x and flight_y gives one point of the path, from (6, 155) to (265, 25),
// so the two tables must be changed together.
const std::array<int, 96> flight_x{
    6,   18,  30,  41,  52,  62,  70,  78,  86,  95,  104, 113, 122, 132, 139, 146, 151, 155, 157, 158,
    157, 155, 151, 146, 139, 132, 124, 116, 108, 102, 96,  93,  93,  93,  95,  99,  109, 111, 118, 125,
    132, 140, 148, 157, 164, 171, 178, 184, 190, 196, 203, 211, 219, 228, 237, 246, 254, 259, 262, 264,
    265, 265, 263, 260, 256, 251, 245, 239, 232, 226, 219, 212, 208, 206, 206, 209, 212, 216, 220, 224,
    227, 234, 231, 232, 233, 233, 233, 233, 234, 236, 239, 243, 247, 250, 258, 265};

const std::array<int, 96> flight_y{
    155, 153, 151, 150, 149, 148, 148, 148, 148, 149, 150, 150, 150, 149, 147, 142, 137, 131, 125, 118,
    110, 103, 98,  94,  92,  91,  91,  91,  92,  95,  99,  104, 110, 117, 123, 127, 131, 134, 135, 135,
    135, 135, 135, 134, 132, 129, 127, 123, 119, 115, 112, 109, 104, 102, 101, 102, 109, 109, 114, 119,
    125, 131, 138, 144, 149, 152, 156, 158, 159, 159, 158, 155, 150, 144, 137, 130, 124, 118, 112, 105,
    99,  93,  86,  80,  73,  66,  59,  53,  47,  42,  38,  35,  32,  29,  26,  25};

const std::array<Landing_step, 8> landing{
    {{3, 167}, {4, 416}, {3, 250}, {4, 416}, {3, 416}, {2, 416}, {1, 416}, {0, 333}}};

// Moves from one point to the next in thirds: segment 0 with sub_step 1 gives 6 + 12 * 1 / 3 = 10.
// The segment is capped at 94 because point i + 1 is read as well, and finish_step can leave it at
// 95.
int Flight_path::x() const {
	const int i = std::min(segment, 94);
	return flight_x[i] + (flight_x[i + 1] - flight_x[i]) * sub_step / 3;
}

int Flight_path::y() const {
	const int i = std::min(segment, 94);
	return flight_y[i] + (flight_y[i + 1] - flight_y[i]) * sub_step / 3;
}

void Flight_path::frame_step(int random) {
	// The sprite beats its wings 0, 1, 2, 3, 2, 1, 0 ... and rests on one
	// step in five: a resting step keeps the frame, so that the turn at either
	// end is never passed over.
	if (random % 5 == 4) {
		return;
	}
	// The turn is made before the step, which keeps the frame within 0 to 3.
	if (frame_ == 3) {
		direction = -1;
	} else if (frame_ == 0) {
		direction = 1;
	}
	frame_ += direction;
}

// Sets the next delay from how long this step took against 46 ms, halving the difference to even
// out the pace: with no delay and 30 ms used, n is 16 and the new delay 8. A step that ran over
// skips ahead along the path instead.
void Flight_path::finish_step(uint64_t t0, uint64_t now, const std::function<int()>& random) {
	frame_step(random());
	const int64_t n = delay_ + static_cast<int64_t>(t0) - static_cast<int64_t>(now) + 46;
	delay_ = static_cast<int>(n / 2);
	if (n < -1) {
		// Counts the whole 46 ms periods lost. After 146 ms with no delay, n is -100 and k is 2;
		// from segment 10, sub_step 1, s is 34, which is segment 11, sub_step 1. The common
		// increment below adds one more third.
		const int64_t k = -(n / 46);
		const int64_t s = 3 * static_cast<int64_t>(segment) + sub_step + 1 + k;
		if (s / 3 > 94) {
			segment = 95;
			sub_step = 0;
			return;
		}
		segment = static_cast<int>(s / 3);
		sub_step = static_cast<int>(s % 3);
		// Together with the beat at the top this makes k + 2 beats, one for each third the sprite
		// moves.
		for (int64_t r = 0; r <= k; ++r) {
			frame_step(random());
		}
		delay_ = 0;
	}
	if (++sub_step == 3) {
		sub_step = 0;
		++segment;
	}
}

// Widens from {88, 22, 166, 112} at k = 0 to the full {0, 0, 320, 200} at k = 40.
Rect desk_zoom_source(int k) {
	return {88 - (88 * k) / 40, 22 - (22 * k) / 40, 166 + (154 * k) / 40, 112 + (88 * k) / 40};
}

// Narrows from {1, 1, 318, 198} at k = 0 to {151, 81, 5, 4} at k = 159, where all four numerators
// are zero.
Rect closing_zoom_source(int k) {
	return {151 + (151 * k - 24009) / 160, 81 + (81 * k - 12879) / 160, 5 + (50085 - 315 * k) / 160,
	        4 + (31164 - 196 * k) / 160};
}

int closing_figure_y(int n) {
	// Rounded down: 60 - n is never negative here, but keep the floor.
	const int v = 60 - n;
	// Adding 3 before the division rounds a negative value down: -5 gives -2, where -5 / 4 would
	// give -1.
	return v >= 0 ? v / 4 : -((-v + 3) / 4);
}

int closing_caption(int n) {
	// Must be tested first, since these values also pass the n <= 39 test.
	if (n <= -100) {
		return 28;
	}
	if (n <= 39) {
		return 26;
	}
	return -1;
}

// Shape 33 runs through frames 9 down to 1 and back to 9, shape 34 through 0 up to 9 and back to
// 0, and shape 35 once from 1 to 15. Another shape gives an empty list.
std::vector<int> forming_frames(int shape) {
	std::vector<int> frames;
	if (shape == 33) {
		for (int n = 8; n >= -8; --n) {
			frames.push_back(std::abs(n) + 1);
		}
	} else if (shape == 34) {
		for (int n = 9; n >= -9; --n) {
			frames.push_back(9 - std::abs(n));
		}
	} else if (shape == 35) {
		for (int f = 1; f <= 15; ++f) {
			frames.push_back(f);
		}
	}
	return frames;
}

std::vector<int> dissolving_frames() {
	std::vector<int> frames;
	for (int f = 15; f >= 1; --f) {
		frames.push_back(f);
	}
	return frames;
}

// A record is a 16-bit time in sixtieths of a second, then a code byte: a time of 90 becomes 1500
// ms. An empty source gives code 0, which run_speech takes as the end.
Guardian_record read_guardian_record(IDataSource& in) {
	if (in.remaining() == 0) {
		return {0, 0};
	}
	Guardian_record record;
	if (in.remaining() >= 2) {
		record.time_ms = static_cast<int>(static_cast<double>(in.read_u16() & 0xFFFFu) * 1000.0 / 60.0);
	} else {
		// Marks the source failed and moves past its end.
		in.read_u16();
		record.time_ms = static_cast<int>(65535 * 1000.0 / 60.0);
	}
	if (in.remaining() >= 1) {
		record.code = static_cast<int>(in.read_u8() & 0xFFu);
	} else {
		// Unlike 0, this does not count as an end code, and Guardian_face::apply ignores it.
		record.code = -1;
	}
	return record;
}

const std::array<uint8_t, 18> pre_speech_bytes{0x03, 0x00, 0x02, 0x03, 0x00, 0x05, 0x15, 0x00, 0x04,
                                               0x33, 0x00, 0x07, 0x54, 0x00, 0x04, 0x77, 0x00, 0x00};

const std::array<int, 15> subtitle_times{250,   1700,  5250,  8200,  10550, 12900, 16000, 19950,
                                         22700, 27200, 32400, 36400, 39650, 42400, 44000};

// grid numbers a 3 by 3 field row by row from 1. Codes 1 to 3 change the row and keep the column,
// 4 to 6 the reverse: from grid 3, code 2 leads to 6. Code 7 changes only middle, so the place in
// the grid is kept for the next move.
void Guardian_face::apply(int code) {
	int row = (grid - 1) / 3;
	int column = (grid - 1) % 3;
	if (code >= 1 && code <= 3) {
		row = code - 1;
		grid = 3 * row + column + 1;
		middle = grid;
	} else if (code >= 4 && code <= 6) {
		column = code - 4;
		grid = 3 * row + column + 1;
		middle = grid;
	} else if (code == 7) {
		middle = 10;
	} else if (code >= 8 && code <= 22) {
		bottom = code - 8;
	}
}

Guardian_speech::Guardian_speech(std::vector<uint8_t> text_, std::vector<uint8_t> timing_, bool speech_,
                                 bool subtitles_, Hooks hooks_)
    : text(std::move(text_)), timing(std::move(timing_)), speech(speech_), subtitles(subtitles_),
      hooks(std::move(hooks_)) {
	// The text ends with a zero byte of its own, so that every line ends.
	text.push_back(0);
	pre_source = std::make_unique<IBufferDataView>(pre_speech_bytes.data(), pre_speech_bytes.size());
	// Made from the member, as the argument timing_ has been moved from by now.
	speech_source = std::make_unique<IBufferDataView>(timing.data(), timing.size());
}

Guardian_speech::~Guardian_speech() = default;

// Null before the first line and after the last. The string ends where next_subtitle put a zero
// over the carriage return.
const char* Guardian_speech::shown_line() const {
	return line >= 1 && line <= 14 && shown < text.size() ? reinterpret_cast<const char*>(text.data() + shown)
	                                                      : nullptr;
}

void Guardian_speech::run_pre_speech() {
	const uint64_t start = Ticks::now_ms();
	Guardian_record pending = read_guardian_record(*pre_source);
	if (hooks.redraw) {
		hooks.redraw();
	}
	face_.grid = 3;
	uint64_t t = 0;
	do {
		// A record is applied only while bytes remain after it, so the last one merely closes the
		// list.
		if (pre_source->remaining() > 0 && t >= static_cast<uint64_t>(pending.time_ms)) {
			face_.apply(pending.code);
			pending = read_guardian_record(*pre_source);
			if (hooks.redraw) {
				hooks.redraw();
			}
		}
		hooks.present_and_wait(15, 50);
		t = Ticks::now_ms() - start;
	} while (t <= 1999);
}

// Moves on by at most one line a call and returns true when the picture must be redrawn. With text
// "AB", CR, LF, "CD", the first line is 0 to 1, the zero goes to 2 and next becomes 4.
bool Guardian_speech::next_subtitle(uint64_t t) {
	if (line >= 15 || t < static_cast<uint64_t>(subtitle_times[static_cast<size_t>(line)])) {
		return false;
	}
	++line;
	shown = next;
	const size_t end = text.size() - 1; // the added zero
	size_t cr = shown;
	while (cr < end && text[cr] != '\r') {
		++cr;
	}
	// No carriage return is left, so the subtitles end here and the remaining text is not shown.
	if (cr >= end) {
		line = 15;
		return true;
	}
	text[cr] = 0;
	// Steps over the CR and LF, but not past the added zero when the CR is the last byte.
	next = std::min(cr + 2, end);
	return true;
}

void Guardian_speech::run_speech() {
	const uint64_t start = Ticks::now_ms();
	Guardian_record pending = read_guardian_record(*speech_source);
	uint64_t t = 0;
	line = subtitles ? 0 : 15;
	// Without the speech the loop lasts while a record can still be applied:
	// a code 0 stops the reading, and so the loop.
	auto going = [&] {
		// With speech the sound alone decides: subtitles go on after the records run out, and a
		// missing hook ends the loop at once.
		if (speech) {
			return hooks.speech_playing && hooks.speech_playing();
		}
		return speech_source->remaining() > 0 && pending.code != 0;
	};
	while (going()) {
		bool changed = false;
		if (pending.code != 0 && speech_source->remaining() > 0 && t >= static_cast<uint64_t>(pending.time_ms)) {
			face_.apply(pending.code);
			pending = read_guardian_record(*speech_source);
			changed = true;
		}
		if (next_subtitle(t)) {
			changed = true;
		}
		if (changed && hooks.redraw) {
			hooks.redraw();
		}
		hooks.present_and_wait(15, 15);
		t = Ticks::now_ms() - start;
	}
}

// Commands for run(). Each 1 raises the hand to frame 3, and the three 2s that follow bring it
// down to 0.
const std::array<int, 29> Hand_scene_state::script{1, 3, 6, 4, 2, 0, 2, 0, 2, 3, 1, 0, 6, 4, 2,
                                                   0, 2, 0, 2, 3, 1, 0, 5, 2, 5, 2, 5, 2, 6};

Hand_scene_state::Hand_scene_state(const Shape_frame* monitor_, std::unique_ptr<Shape_file> hand_, int centre_x_,
                                   int centre_y_, Hooks hooks_)
    : monitor(monitor_), hand(std::move(hand_)), noise(std::make_unique<Image_buffer8>(160, 99)),
      centre_x(centre_x_), centre_y(centre_y_), hooks(std::move(hooks_)) {}

Hand_scene_state::~Hand_scene_state() = default;

int Hand_scene_state::monitor_w() const { return monitor != nullptr ? monitor->get_width() : 0; }
int Hand_scene_state::monitor_h() const { return monitor != nullptr ? monitor->get_height() : 0; }
// The box is centred on centre_x + 12: a monitor 100 wide with centre_x 160 starts at 122. Without
// a monitor its size is 0.
int Hand_scene_state::monitor_x() const { return centre_x + 12 - monitor_w() / 2; }
int Hand_scene_state::monitor_y() const { return centre_y - 22 - monitor_h() / 2; }

bool Hand_scene_state::run_next() {
	if (step >= static_cast<int>(script.size())) {
		return false;
	}
	run(script[static_cast<size_t>(step++)]);
	return true;
}

void Hand_scene_state::show_noise() {
	// Filled anew on each call, so repeated calls make the static move.
	noise->fill_static(0, 7, 15);
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->copy_from(noise.get(), monitor_x(), monitor_y());
	}
	if (hooks.present) {
		hooks.present();
	}
}

void Hand_scene_state::set_hand(int frame) {
	hand_frame = frame;
	Image_buffer8* buffer = current_paint_buffer();
	// The old background goes back before the new one is grabbed; otherwise the backup would hold
	// the previous hand and leave it on the screen. A frame out of range thus just removes the
	// hand.
	if (current != nullptr && hand_backup != nullptr && buffer != nullptr) {
		buffer->copy_from(hand_backup.get(), backup_x, backup_y);
	}
	hand_backup.reset();
	current = nullptr;
	if (frame >= 0 && hand != nullptr && frame < static_cast<int>(hand->get_num_frames())) {
		current = hand->get_frame(frame);
	}
	if (current != nullptr && buffer != nullptr) {
		const int x = centre_x - 167;
		const int y = centre_y + 78;
		// The box of the frame as painted, so that putting it back takes the
		// frame away again.
		backup_x = x - current->get_xleft();
		backup_y = y - current->get_yabove();
		hand_backup = std::make_unique<Image_buffer8>(current->get_width(), current->get_height());
		buffer->grab_into(hand_backup.get(), backup_x, backup_y);
		if (current->get_data() != nullptr) {
			current->draw(buffer, x, y);
		}
	}
	// The static is painted again over whatever the hand's change touched on the monitor.
	if (monitor_state == noisy) {
		show_noise();
	} else if (hooks.present) {
		hooks.present();
	}
}

void Hand_scene_state::run(int command) {
	Image_buffer8* buffer = current_paint_buffer();
	switch (command) {
	case 0:
		show_noise();
		break;
	case 1:
		set_hand(3);
		break;
	case 2:
		if (hand_frame > 0) {
			set_hand(hand_frame - 1);
		} else if (monitor_state == noisy) {
			show_noise();
		}
		break;
	case 3:
		if (buffer != nullptr) {
			buffer->fill8_rect(0, monitor_w(), monitor_h(), monitor_x(), monitor_y());
		}
		monitor_state = dark;
		if (hooks.present) {
			hooks.present();
		}
		break;
	case 4:
		monitor_state = noisy;
		// The script has this command twice, but the sound plays only the first time.
		if (!sound_done) {
			sound_done = true;
			if (hooks.play_sound) {
				hooks.play_sound();
			}
		}
		show_noise();
		break;
	case 5:
	case 6:
		if (buffer != nullptr && monitor != nullptr && monitor->get_data() != nullptr) {
			monitor->draw(buffer, centre_x + 12, centre_y - 22);
		}
		if (hooks.present) {
			hooks.present();
		}
		// Command 5 only flashes the picture: it is blacked in the buffer after being presented,
		// and the next present shows that. Command 6 leaves it standing.
		if (command == 5) {
			if (buffer != nullptr) {
				buffer->fill8_rect(0, monitor_w(), monitor_h(), monitor_x(), monitor_y());
			}
		} else {
			monitor_state = picture;
		}
		break;
	default:
		break;
	}
}

} // namespace Bg_intro
