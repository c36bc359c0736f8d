/*
 * Scrolls lines of text and pictures up a centred 320 by 200 area, as for credits and quotes. The
 * constructors or Text_scroller_from_text() fill the list of lines through read_lines(), and run()
 * then redraws the visible ones for each step of one pixel. show_line() interprets the codes
 * within a line and returns where the next line starts, which run() uses both to stack the lines
 * and to drop those that have left the top.
 */
#include "gamemgr/text_scroller.h"

#include "app/quit_request.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"

#include <SDL3/SDL_events.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace {
constexpr int frame_width = 320;
constexpr int frame_height = 200;
// In milliseconds. At 120 a pixel, a line takes 200 steps, about 24 seconds, to cross the area.
constexpr uint64_t first_step_delay = 200;
constexpr uint64_t step_delay = 120;

// The two bytes that stand for the glyphs 140 and 141 in the game's texts.
std::pair<char, char> glyph_markers() {
	if (game_type == BLACK_GATE && game_language == 2) {
		return {3, 4};
	}
	if (game_type == BLACK_GATE && game_language == 1) {
		return {15, 31};
	}
	return {1, 2};
}

// Upper and lower case count as equal. Without a configuration the setting is "original", so the
// answer is false.
bool fonts_disabled() {
	std::string setting = "original";
	if (config != nullptr) {
		config->get_string_cstr("config/gameplay/fonts", setting, "original");
	}
	std::transform(setting.begin(), setting.end(), setting.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return setting == "disabled";
}

void clear_paint_target() {
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->fill8(0);
	}
}
} // namespace

Text_scroller::Text_scroller(std::shared_ptr<Font> font_, Shape* pictures_, bool remap)
    : font(std::move(font_)), pictures(pictures_), remap_glyphs(remap) {}

Text_scroller::Text_scroller(std::shared_ptr<Font> font_, const File_spec& spec, int entry, Shape* pictures_,
                             bool remap)
    : Text_scroller(std::move(font_), pictures_, remap) {
	static const std::string patched = "<STATIC>/mainshp.flx";
	const auto number = static_cast<uint32_t>(entry);
	// Names that begin with the main shape file's path are read together with its patch file;
	// others are read directly.
	const Entry_buffer found = spec.name.compare(0, patched.size(), patched) == 0
	                               ? Entry_buffer::from_file_and_patch(spec, File_spec("<PATCH>/mainshp.flx"), number)
	                               : Entry_buffer::from_file(spec, number);
	size_t size = 0;
	const std::unique_ptr<uint8_t[]> bytes = found.copy_bytes(size);
	// A missing or empty entry leaves no lines, and run() then returns false at once.
	if (!bytes || size == 0) {
		return;
	}
	std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.get()), size));
	read_lines(in);
}

Text_scroller Text_scroller::Text_scroller_from_text(const std::string& text, std::shared_ptr<Font> font,
                                                     Shape* pictures, bool remap_glyphs) {
	Text_scroller scroller(std::move(font), pictures, remap_glyphs);
	std::istringstream in(text);
	scroller.read_lines(in);
	return scroller;
}

Text_scroller::~Text_scroller() = default;

void Text_scroller::read_lines(std::istream& in) {
	const bool remap = remap_glyphs && !fonts_disabled();
	const auto [first_marker, second_marker] = glyph_markers();
	std::string line;
	while (std::getline(in, line)) {
		// getline() removes only the line feed, so the carriage return of a CR LF ending is taken
		// off here. Otherwise it would count as the line's last character in show_line().
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		if (remap) {
			for (char& c : line) {
				if (c == first_marker) {
					c = static_cast<char>(140);
				} else if (c == second_marker) {
					c = static_cast<char>(141);
				}
			}
		}
		lines.push_back(line);
	}
}

// Returns the y of the next line. An empty line takes one text height; a line number out of range,
// or no font, leaves y as it is.
int Text_scroller::show_line(Game_window& gwin, int left, int right, int y, int line_number) {
	static_cast<void>(gwin);
	if (!font || line_number < 0 || static_cast<size_t>(line_number) >= lines.size()) {
		return y;
	}
	enum class Align { standard, centre, from_middle, to_middle };
	const int middle = (left + right) / 2;
	Align align = Align::standard;
	const std::string& line = lines[static_cast<size_t>(line_number)];
	if (line.empty()) {
		return y + font->text_height();
	}
	std::string segment;
	// Alignment is applied when a segment is drawn, so a code also moves text collected before it
	// in the same segment. It stays in force after a "|": "\Rone|\Ltwo" puts "one" up to the
	// middle and "two" from the middle on, at the same height.
	const auto draw_segment = [&] {
		const int width = font->span_width(segment.data(), segment.size());
		int x = left + 10;
		switch (align) {
		case Align::standard:
			break;
		case Align::centre:
			x = middle - width / 2;
			break;
		case Align::from_middle:
			x = middle;
			break;
		case Align::to_middle:
			x = middle - width;
			break;
		}
		font->draw_text_span(current_paint_buffer(), segment.data(), segment.size(), x, y);
	};
	const size_t n = line.size();
	size_t i = 0;
	while (i < n) {
		const char c = line[i];
		if (c == '\\' && i + 1 < n && line[i + 1] == 'P') {
			if (i + 2 >= n) {
				i = n;
				break;
			}
			// A single character gives the frame: "\P2" shows frame 2. A number without a frame is
			// skipped and takes no space.
			const int number = static_cast<unsigned char>(line[i + 2]) - 48;
			Shape_frame* frame = pictures != nullptr && number >= 0 &&
			                             static_cast<uint32_t>(number) < pictures->get_num_frames()
			                         ? pictures->get_frame(number)
			                         : nullptr;
			if (frame != nullptr) {
				if (Image_buffer8* buffer = current_paint_buffer(); buffer != nullptr && frame->get_data() != nullptr) {
					const int x = middle - (frame->get_xleft() + frame->get_xright() + 1) / 2;
					if (frame->is_rle()) {
						frame->draw_rle(buffer, x, y);
					} else {
						frame->draw(buffer, x, y);
					}
				}
				// Moves the rest of this line below the picture, with 3 pixels between them.
				y += frame->get_yabove() + frame->get_ybelow() + 3;
			}
			i += 3;
			continue;
		}
		if (c == '\\' && i + 1 < n && (line[i + 1] == 'C' || line[i + 1] == 'L' || line[i + 1] == 'R')) {
			align = line[i + 1] == 'C' ? Align::centre : line[i + 1] == 'L' ? Align::from_middle : Align::to_middle;
			i += 2;
			continue;
		}
		if (c == '|') {
			draw_segment();
			segment.clear();
			++i;
			continue;
		}
		// The last character is taken literally, even "#" or a backslash. This test also
		// guarantees that the "#" case below has a next character to read.
		if (i + 1 == n) {
			segment += c;
			draw_segment();
			return y + font->text_height() + 2;
		}
		// Takes the next character as plain text, so "#|" shows a bar instead of ending the
		// segment. "#S" adds nothing.
		if (c == '#') {
			if (line[i + 1] != 'S') {
				segment += line[i + 1];
			}
			i += 2;
			continue;
		}
		segment += c;
		++i;
	}
	// The line ended after a code: what was collected since the last "|" is
	// drawn all the same.
	if (!segment.empty()) {
		draw_segment();
	}
	return y + font->text_height();
}

// True when the last line has left the top, false when a key or mouse button ended it or there was
// nothing to show. The palette is left faded out after scrolling, so the caller has to apply it
// again.
bool Text_scroller::run(Game_window& gwin) {
	clear_paint_target();
	gwin.present_all();
	// A game area of 360 by 225 gives left 20, right 340, top 12 and bottom 212.
	const int left = (gwin.get_game_width() - frame_width) / 2;
	const int right = left + frame_width;
	const int top = (gwin.get_game_height() - frame_height) / 2;
	const int bottom = top + frame_height;
	if (lines.empty()) {
		clear_paint_target();
		gwin.present_all();
		return false;
	}
	const int count = static_cast<int>(lines.size());
	int first_line = 0;
	int start_y = bottom;
	uint64_t next_step = Ticks::now_ms() + first_step_delay;
	if (Screen_palette* pal = gwin.get_pal()) {
		pal->apply(true);
	}
	uint64_t delay = step_delay;
	bool result = false;
	bool stop = false;
	while (!stop) {
		clear_paint_target();
		int y = start_y;
		for (int line = first_line; line < count; ++line) {
			const int next_y = show_line(gwin, left, right, y, line);
			if (next_y < top) {
				// The line is wholly above the area, so later frames start at the one after it,
				// from the position just worked out.
				++first_line;
				start_y = next_y;
				if (first_line >= count) {
					result = true;
					stop = true;
					break;
				}
			} else if (next_y >= bottom) {
				// The lines after this one would start below the area.
				break;
			}
			y = next_y;
		}
		gwin.present_all();
		if (stop) {
			break;
		}
		for (;;) {
			end_wait_on_quit_request();
			SDL_Event event;
			while (!stop && SDL_PollEvent(&event)) {
				if (controller_event_hook != nullptr) {
					controller_event_hook(event, 0);
				}
				if (note_quit_event(event)) {
					end_wait_on_quit_request();
				}
				if (event.type == SDL_EVENT_KEY_UP) {
					// Releasing a key makes the next step due now and brings back normal speed,
					// which ends the fast scrolling begun with Shift.
					next_step = Ticks::now_ms();
					delay = step_delay;
				} else if (event.type == SDL_EVENT_MOUSE_BUTTON_UP) {
					stop = true;
				} else if (event.type == SDL_EVENT_KEY_DOWN) {
					if (event.key.key == SDLK_LSHIFT || event.key.key == SDLK_RSHIFT) {
						// While Shift is held the steps follow each other without a pause; other
						// keys end the scrolling.
						delay = 0;
					} else {
						stop = true;
					}
				}
			}
			if (stop || Ticks::now_ms() >= next_step) {
				break;
			}
			Ticks::sleep_ms(1);
		}
		if (stop) {
			break;
		}
		next_step = Ticks::now_ms() + delay;
		--start_y;
	}
	if (Screen_palette* pal = gwin.get_pal()) {
		pal->fade_out(30);
	}
	clear_paint_target();
	gwin.present_all();
	return result;
}
