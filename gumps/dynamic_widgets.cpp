/*
 * Builds, draws and drives the widgets of data-driven gumps from their info records. Buttons and
 * sliders end in run_dynamic_usecode, which finds the container through the parent gump, while
 * texts and shapes only show what was last set in them. A slider keeps value and knob_pos as two
 * views of one state: steps set the value and derive the knob, drags and track clicks set the knob
 * and derive the value. A press in mouse_down records held_arrow or drag_last, which run,
 * mouse_drag and mouse_up then depend on.
 */
#include "gumps/dynamic_widgets.h"

#include "audio/audio.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "shapes/font.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <iostream>

namespace {
Usecode_machine* usecode_machine() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_usecode() : nullptr;
}

// Null for a negative shape number, so callers must expect it: the slider then uses fixed sizes
// and the button skips its frame alignment.
const Shape_frame* gump_frame(int shape, int frame) {
	if (shape < 0) {
		return nullptr;
	}
	return ShapeID(shape, frame, shape_file_gumps).lookup_frame().frame;
}

// Saturates instead of wrapping: 2147483647 + 8 stays 2147483647.
int32_t clamp_to_int32(int64_t v) {
	return static_cast<int32_t>(
	    std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// An alignment outside 0 to 2 becomes 0, left or top, so the text's paint has just three cases
// each way.
int clamp_align(int v) {
	return v >= 0 && v <= 2 ? v : 0;
}
} // namespace

bool dynamic_traced(const Gump_Base* parent) {
	return parent != nullptr && (parent->get_flags() & dynamic_trace_bit) != 0;
}

void run_dynamic_usecode(const Gump_Base* parent, int usecode_function) {
	if (usecode_function < 0) {
		return;
	}
	const auto* gump = dynamic_cast<const Gump*>(parent);
	Game_object* box = gump != nullptr ? gump->get_container() : nullptr;
	Usecode_machine* uc = usecode_machine();
	if (box == nullptr || uc == nullptr) {
		return;
	}
	// The widget holds a shape-style number; the machine turns it into the id to run, and a
	// negative id runs nothing.
	const int function = uc->shape_function_id(usecode_function);
	if (function >= 0) {
		uc->run_function(function, box, 1);
	}
}

// ---- Dynamic_button

Dynamic_button::Dynamic_button(Gump_Base* parent, const Dynamic_button_info& info)
    : Gump_button(parent, info.shape, info.x, info.y, shape_file_gumps), info(info), normal_frame(info.frame),
      pushed_frame(info.pushed_frame), sound(info.sfx), usecode_function(info.usecode), kind(info.action),
      gflag(info.global_flag), reserved(info.extra) {
	set_frame(info.frame);
}

// Built from the stored record, so the copy starts untoggled whatever the state of this button.
Gump_widget* Dynamic_button::clone(Gump_Base* new_parent) {
	return new Dynamic_button(new_parent, info);
}

// Asked again at each paint and press, so a changed flag takes effect without telling the button.
// A button with a flag counts as disabled while there is no usecode machine.
bool Dynamic_button::is_enabled() const {
	if (gflag < 0) {
		return true;
	}
	const Usecode_machine* uc = usecode_machine();
	return uc != nullptr && uc->global_flag(static_cast<size_t>(gflag));
}

// A left press on an enabled button is consumed even when it has no sound and no function; other
// mouse buttons and a disabled button give false.
bool Dynamic_button::activate(int button) {
	if (button != 1 || !is_enabled()) {
		return false;
	}
	if (sound >= 0) {
		if (Audio* audio = Audio::get_ptr()) {
			audio->play_sound_effect(translate_sound_effect(sound), 256, 0, 0, 0);
		}
	}
	Usecode_machine* uc = usecode_machine();
	if (kind == kind_toggle) {
		// Flipped before the function runs, so usecode started by this press already finds the new
		// state.
		toggled = !toggled;
		if (usecode_function < 0 || uc == nullptr) {
			return true;
		}
	} else if (usecode_function < 0 || uc == nullptr) {
		// Reached only without a function number or a machine. A close button that can run its
		// function does not close the gump here.
		if (kind == kind_close) {
			if (Gump_Base* parent = get_parent()) {
				// The gump handler keeps a gump that closes during an event
				// until the event is over; nothing here is touched after.
				parent->close();
			}
		}
		return true;
	}
	run_dynamic_usecode(get_parent(), usecode_function);
	return true;
}

void Dynamic_button::paint() {
	if (!is_enabled()) {
		return;
	}
	const bool show_pushed = (kind == kind_toggle && toggled) || is_pushed();
	const int frame = show_pushed ? pushed_frame : normal_frame;
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	// Shifts the pushed frame so that its left and top edges fall where those of the normal frame
	// do. With xleft 5 pushed and 3 normal, sx grows by 2 and the left edge is at sx + 2 - 5, the
	// same sx - 3 as before.
	if (show_pushed) {
		const Shape_frame* pushed = gump_frame(get_shapenum(), pushed_frame);
		const Shape_frame* normal = gump_frame(get_shapenum(), normal_frame);
		if (pushed != nullptr && normal != nullptr) {
			sx += pushed->get_xleft() - normal->get_xleft();
			sy += pushed->get_yabove() - normal->get_yabove();
		}
	}
	// The frame is changed for the drawing only; the stored one comes back so that painting leaves
	// the button's state alone.
	const int stored = get_framenum();
	set_frame(frame);
	draw_at(sx, sy);
	set_frame(stored);
}

// ---- Dynamic_text_widget

Dynamic_text_widget::Dynamic_text_widget(Gump_Base* parent, const Dynamic_text_info& info)
    : Gump_widget(parent, -1, info.x, info.y, 0, shape_file_gumps), field_id(info.field_id), font(info.font),
      halign(clamp_align(info.halign)), valign(clamp_align(info.valign)) {}

Gump_widget* Dynamic_text_widget::clone(Gump_Base* new_parent) {
	Dynamic_text_info info;
	info.field_id = field_id;
	info.x = get_x();
	info.y = get_y();
	info.font = font;
	info.halign = halign;
	info.valign = valign;
	auto* copy = new Dynamic_text_widget(new_parent, info);
	// The constructor takes no text from the record, so the current one is carried over
	// separately.
	copy->text = text;
	return copy;
}

void Dynamic_text_widget::paint() {
	if (text.empty()) {
		return;
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	if (dynamic_traced(get_parent())) {
		std::cerr << "[DynText] field_id=" << field_id << " local=(" << get_x() << "," << get_y() << ")"
		          << " screen=(" << sx << "," << sy << ")"
		          << " halign=" << halign << " valign=" << valign << " text=\"" << text << "\"" << std::endl;
	}
	Shape_library* library = Shape_library::get_instance();
	// A missing library also leaves face null, so the return below covers the later call through
	// library as well.
	const std::shared_ptr<Font> face = library != nullptr ? library->font_by_number(font) : nullptr;
	if (!face) {
		return;
	}
	// The point moves up by the whole text height or half of it: with height 12 and sy 100, bottom
	// gives 88 and middle 94.
	if (valign == 1) {
		sy -= face->text_height();
	} else if (valign == 2) {
		sy -= face->text_height() / 2;
	}
	Image_buffer8* buffer = current_paint_buffer();
	// Right and centred text go straight to the paint buffer and are skipped without one. Right
	// alignment subtracts the width: 40 wide at sx 100 starts at 60.
	if (halign == 1) {
		if (buffer != nullptr) {
			face->draw_text(buffer, text.c_str(), sx - face->text_width(text.c_str()), sy);
		}
	} else if (halign == 2) {
		if (buffer != nullptr) {
			face->draw_text_centred(buffer, sx, sy, text.c_str());
		}
	} else {
		library->draw_font_text(font, text.c_str(), sx, sy);
	}
}

// ---- Dynamic_shape_widget

Dynamic_shape_widget::Dynamic_shape_widget(Gump_Base* parent, const Dynamic_shape_info& info)
    : Gump_widget(parent, -1, info.x, info.y, 0, shape_file_gumps), field_id(info.field_id),
      content(info.shape & 0xffff, info.frame & 0xff, info.file_kind == 1 ? shape_file_gumps : shape_file_shapes) {}

// Reads the shape and frame from content, so the copy shows what usecode set last, not what the
// gump's record began with.
Gump_widget* Dynamic_shape_widget::clone(Gump_Base* new_parent) {
	Dynamic_shape_info info;
	info.field_id = field_id;
	info.x = get_x();
	info.y = get_y();
	info.shape = content.get_shapenum();
	info.frame = content.get_framenum();
	info.file_kind = content.get_shapefile() == shape_file_gumps ? 1 : 0;
	return new Dynamic_shape_widget(new_parent, info);
}

void Dynamic_shape_widget::paint() {
	if (content.get_shapenum() <= 0) {
		return;
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	if (dynamic_traced(get_parent())) {
		std::cerr << "[DynShape] field_id=" << field_id << " local=(" << get_x() << "," << get_y() << ")"
		          << " screen=(" << sx << "," << sy << ")"
		          << " shape=" << content.get_shapenum() << std::endl;
	}
	content.draw_at(sx, sy);
}

// ---- DynSlider_button

DynSlider_button::DynSlider_button(Dynamic_slider* slider, int shape, int px, int py, bool is_decrement)
    : Gump_button(slider, shape, px, py, shape_file_gumps), is_decrement(is_decrement) {}

// Takes one step without setting held_arrow, so it starts no repeat. Presses that reach the
// slider's own mouse_down are tested against the arrows there and do not pass through here.
bool DynSlider_button::activate(int button) {
	auto* slider = dynamic_cast<Dynamic_slider*>(get_parent());
	if (button != 1 || slider == nullptr) {
		return false;
	}
	slider->step_by(is_decrement ? -1 : 1);
	return true;
}

// ---- Dynamic_slider

Dynamic_slider::Dynamic_slider(Gump_Base* parent, const Dynamic_slider_info& info)
    : Gump_widget(parent, -1, info.x, info.y, 0, shape_file_gumps), field_id(info.field_id),
      vertical(info.orientation == 0), min_value(info.min), max_value(info.max), step(info.step <= 0 ? 1 : info.step),
      value(info.value), usecode_function(info.usecode),
      track_length(info.length < 0 ? default_track_length : info.length), knob(info.knob_shape, 0, shape_file_gumps) {
	if (value < min_value) {
		value = min_value;
	} else if (value > max_value) {
		value = max_value;
	}
	// The track begins where the decrement arrow ends and the increment arrow follows the track:
	// an arrow 10 long and a track of 60 give track_start 10 and the second arrow at 70.
	const Shape_frame* dec = gump_frame(info.dec_shape, 0);
	track_start = dec == nullptr ? missing_arrow_size : vertical ? dec->get_height() : dec->get_width();
	// The sums stay in 32 bits for any track length.
	const int32_t beyond = clamp_to_int32(static_cast<int64_t>(track_start) + track_length);
	if (vertical) {
		inc_y = beyond;
	} else {
		inc_x = beyond;
	}
	// Made only now because the arrows take their positions at construction. Their parent is the
	// slider, which is how activate finds it.
	dec_button = std::make_unique<DynSlider_button>(this, info.dec_shape, dec_x, dec_y, true);
	inc_button = std::make_unique<DynSlider_button>(this, info.inc_shape, inc_x, inc_y, false);
	// The knob's near edge can move by the track length less the knob's own: 60 - 12 gives a
	// travel of 48. A knob longer than the track stays at 0.
	const int64_t spare = static_cast<int64_t>(track_length) - knob_along();
	if (spare < 0) {
		travel = 0;
		knob_pos = 0;
	} else {
		travel = static_cast<int32_t>(spare);
		knob_from_value();
	}
	if (dynamic_traced(parent)) {
		for (const DynSlider_button* arrow : {dec_button.get(), inc_button.get()}) {
			const int shape = arrow->get_shapenum();
			std::cerr << "[DynSlider] " << (arrow->get_is_decrement() ? "dec" : "inc") << " shape=" << shape
			          << " frame0=" << (gump_frame(shape, 0) != nullptr ? "ok" : "null")
			          << " frame1=" << (gump_frame(shape, 1) != nullptr ? "ok" : "null") << std::endl;
		}
	}
}

Dynamic_slider::~Dynamic_slider() = default;

// A missing knob frame counts as 0 along the track, leaving the whole track as travel.
int Dynamic_slider::knob_along() const {
	const Shape_frame* frame = knob.lookup_frame().frame;
	if (frame == nullptr) {
		return 0;
	}
	return vertical ? frame->get_height() : frame->get_width();
}

// Sets how wide a strip beside the track takes clicks; the fallback size keeps the track usable
// without a knob frame.
int Dynamic_slider::knob_across() const {
	const Shape_frame* frame = knob.lookup_frame().frame;
	if (frame == nullptr) {
		return missing_cross_size;
	}
	return vertical ? frame->get_width() : frame->get_height();
}

// Scales the value to the travel, rounding down: in a range of 0 to 10 with travel 48, value 3
// gives 3 * 48 / 10 = 14. An empty range would divide by zero, so it pins the knob at 0.
void Dynamic_slider::knob_from_value() {
	if (min_value >= max_value) {
		knob_pos = 0;
		return;
	}
	const int64_t range = static_cast<int64_t>(max_value) - min_value;
	const int64_t pos = (static_cast<int64_t>(value) - min_value) * travel / range;
	knob_pos = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, travel));
}

// Scales back and rounds down to a whole step from the minimum, leaving the knob where it is. With
// range 0 to 10, travel 48 and step 3, knob 40 gives 8, then 8 - 8 % 3 = 6; the far end gives 9.
// The constructor keeps step above 0, which the remainder needs.
void Dynamic_slider::value_from_knob() {
	if (travel <= 0 || min_value >= max_value) {
		value = min_value;
		return;
	}
	const int64_t range = static_cast<int64_t>(max_value) - min_value;
	const int64_t v = static_cast<int64_t>(knob_pos) * range / travel;
	value = clamp_to_int32(min_value + v - v % step);
}

void Dynamic_slider::set_value(int v) {
	value = std::min(std::max(v, min_value), max_value);
	knob_from_value();
}

// Marks the whole slider, so both the old and the new place of the knob are repainted.
void Dynamic_slider::add_dirty() const {
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

void Dynamic_slider::run_usecode() const {
	run_dynamic_usecode(get_parent(), usecode_function);
}

// The sum is held to the range, so a step may end short: 9 plus step 3 with maximum 10 gives 10.
// Usecode runs last, when value and knob already agree.
void Dynamic_slider::step_by(int n) {
	const int64_t next = static_cast<int64_t>(value) + static_cast<int64_t>(n) * step;
	value = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(next, min_value), max_value));
	knob_from_value();
	add_dirty();
	run_usecode();
}

// Reads both arrows, so it must not be called before the constructor has made them.
Gump_widget::Rect Dynamic_slider::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	const Shape_frame* knob_frame = knob.lookup_frame().frame;
	const Shape_frame* dec = gump_frame(dec_button->get_shapenum(), 0);
	const Shape_frame* inc = gump_frame(inc_button->get_shapenum(), 0);
	// The thickness comes from the knob, else from the decrement arrow, else from the fixed size;
	// wide asks for the width, as a vertical slider needs.
	const auto across = [&](bool wide) {
		const int k = knob_frame == nullptr ? 0 : wide ? knob_frame->get_width() : knob_frame->get_height();
		if (k > 0) {
			return k;
		}
		const int d = dec == nullptr ? 0 : wide ? dec->get_width() : dec->get_height();
		return d > 0 ? d : missing_cross_size;
	};
	const int inc_along = inc == nullptr ? missing_arrow_size : vertical ? inc->get_height() : inc->get_width();
	const int32_t along = clamp_to_int32(static_cast<int64_t>(track_start) + track_length + inc_along);
	if (vertical) {
		return {sx, sy, across(true), along};
	}
	return {sx, sy, along, across(false)};
}

void Dynamic_slider::paint() {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	if (dynamic_traced(get_parent())) {
		std::cerr << "[DynSlider] field_id=" << field_id << " local=(" << get_x() << "," << get_y() << ")"
		          << " screen=(" << sx << "," << sy << ")"
		          << " vertical=" << (vertical ? 1 : 0) << std::endl;
	}
	// A held arrow shows frame 1 only if its shape has one. Frame 0 is put back after drawing, so
	// the pushed look lives in held_arrow alone.
	const auto draw_arrow = [&](DynSlider_button& arrow, int ax, int ay, bool held) {
		const bool use_pushed = held && gump_frame(arrow.get_shapenum(), 1) != nullptr;
		arrow.set_frame(use_pushed ? 1 : 0);
		arrow.ShapeID::draw_at(clamp_to_int32(int64_t{sx} + ax), clamp_to_int32(int64_t{sy} + ay));
		arrow.set_frame(0);
	};
	draw_arrow(*dec_button, dec_x, dec_y, held_arrow == -1);
	draw_arrow(*inc_button, inc_x, inc_y, held_arrow == 1);
	const int64_t along = static_cast<int64_t>(track_start) + knob_pos;
	if (vertical) {
		knob.draw_at(sx, clamp_to_int32(sy + along));
	} else {
		knob.draw_at(clamp_to_int32(sx + along), sy);
	}
}

bool Dynamic_slider::mouse_down(int sx, int sy, int button) {
	if (button != 1) {
		return false;
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	int hit_arrow = 0;
	// Offsets are taken in 64 bits and refused beyond half the int range before the cast, since
	// arrow and knob positions may be saturated. A missing frame is never hit.
	const auto on_frame = [lx, ly](const Shape_frame* frame, int64_t fx, int64_t fy) {
		const int64_t rx = lx - fx;
		const int64_t ry = ly - fy;
		if (frame == nullptr || rx < std::numeric_limits<int>::min() / 2 || rx > std::numeric_limits<int>::max() / 2 ||
		    ry < std::numeric_limits<int>::min() / 2 || ry > std::numeric_limits<int>::max() / 2) {
			return false;
		}
		return frame->contains_point(static_cast<int>(rx), static_cast<int>(ry));
	};
	// Arrows are tried first, then the knob, then the track. The knob lies on the track, so
	// testing it earlier makes a press on it start a drag instead of a jump.
	if (on_frame(gump_frame(dec_button->get_shapenum(), 0), dec_x, dec_y)) {
		hit_arrow = -1;
	} else if (on_frame(gump_frame(inc_button->get_shapenum(), 0), inc_x, inc_y)) {
		hit_arrow = 1;
	}
	if (dynamic_traced(get_parent())) {
		std::cerr << "[DynSlider::mouse_down] screen=(" << sx << "," << sy << ") local=(" << lx << "," << ly
		          << ") hit_arrow=" << hit_arrow << std::endl;
	}
	if (hit_arrow != 0) {
		// The first step comes at once; run does the repeats for as long as held_arrow stays set.
		held_arrow = hit_arrow;
		step_by(hit_arrow);
		return true;
	}
	const int64_t knob_along_at = static_cast<int64_t>(track_start) + knob_pos;
	const bool on_knob = vertical ? on_frame(knob.lookup_frame().frame, 0, knob_along_at)
	                              : on_frame(knob.lookup_frame().frame, knob_along_at, 0);
	if (on_knob) {
		// Drags are measured in screen coordinates. A coordinate equal to the no_drag marker is
		// moved by one so that the drag still counts as begun.
		const int c = vertical ? sy : sx;
		drag_last = c == no_drag ? no_drag + 1 : c;
		return true;
	}
	const int across = vertical ? lx : ly;
	const int64_t along = vertical ? ly : lx;
	if (across >= 0 && across < knob_across() && along >= track_start &&
	    along <= static_cast<int64_t>(track_start) + track_length) {
		// Puts the knob's near edge at the click, limited to the travel: a click at 65 with
		// track_start 10 and travel 48 gives 48, not 55. No drag begins, so moving the mouse
		// afterwards leaves the knob alone.
		knob_pos = static_cast<int32_t>(std::min<int64_t>(travel, along - track_start));
		value_from_knob();
		add_dirty();
		run_usecode();
		return true;
	}
	return false;
}

bool Dynamic_slider::mouse_drag(int sx, int sy) {
	if (drag_last == no_drag) {
		return false;
	}
	const int c = vertical ? sy : sx;
	// Moves by the distance since the last event: knob 24, last 100 and now 110 give 34. drag_last
	// follows the pointer even when the knob is stopped at an end, so turning back moves the knob
	// at once.
	const int64_t pos = static_cast<int64_t>(knob_pos) + c - drag_last;
	knob_pos = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, travel));
	drag_last = c == no_drag ? no_drag + 1 : c;
	// The knob can move without reaching another step, so the repaint is unconditional and only
	// the usecode call depends on the value.
	const int32_t before = value;
	value_from_knob();
	add_dirty();
	if (value != before) {
		run_usecode();
	}
	return true;
}

bool Dynamic_slider::mouse_up(int, int, int button) {
	if (button != 1) {
		return false;
	}
	if (held_arrow != 0) {
		held_arrow = 0;
		repeat_time = 0;
		add_dirty();
		return true;
	}
	if (drag_last != no_drag) {
		drag_last = no_drag;
		// Lines the knob up with the stepped value after a free drag: with range 0 to 10 and
		// travel 48, a knob left at 40 with value 6 goes back to 28. Usecode is not run again.
		set_value(value);
		add_dirty();
		return true;
	}
	return false;
}

// Returns true only when a repeat step was taken.
bool Dynamic_slider::run() {
	if (held_arrow == 0) {
		repeat_time = 0;
		return false;
	}
	const uint64_t now = Ticks::now_ms();
	// Zero means the timer is not set. The first call after the press sets it, so the delay counts
	// from that call and not from the press.
	if (repeat_time == 0) {
		repeat_time = now + repeat_delay_ms;
		return false;
	}
	if (now >= repeat_time) {
		// Counts on from the due time, not from now, so late calls do not stretch the rhythm: 1500
		// is followed by 1550 even when seen at 1520.
		repeat_time += repeat_interval_ms;
		step_by(held_arrow);
		return true;
	}
	return false;
}

bool Dynamic_slider::mouse_wheel_down(int, int) {
	step_by(1);
	return true;
}

bool Dynamic_slider::mouse_wheel_up(int, int) {
	step_by(-1);
	return true;
}

// Here up means towards the maximum, which is the Down key on a vertical slider because its
// increment arrow is at the bottom. The wheel agrees: down raises the value.
bool Dynamic_slider::key_down(int key, int) {
	const int up = vertical ? static_cast<int>(SDLK_DOWN) : static_cast<int>(SDLK_RIGHT);
	const int down = vertical ? static_cast<int>(SDLK_UP) : static_cast<int>(SDLK_LEFT);
	if (key == up) {
		step_by(1);
		return true;
	}
	if (key == down) {
		step_by(-1);
		return true;
	}
	return false;
}

// Names the slider and not the arrow, since the held and drag state is kept here.
Gump_widget* Dynamic_slider::get_held_button() {
	return drag_last != no_drag || held_arrow != 0 ? this : nullptr;
}

// Passes the current value and lets the constructor work out the layout again; a held arrow or a
// drag is not carried over.
Gump_widget* Dynamic_slider::clone(Gump_Base* new_parent) {
	Dynamic_slider_info info;
	info.field_id = field_id;
	info.x = get_x();
	info.y = get_y();
	info.dec_shape = dec_button ? dec_button->get_shapenum() : 0;
	info.inc_shape = inc_button ? inc_button->get_shapenum() : 0;
	info.knob_shape = knob.get_shapenum();
	info.min = min_value;
	info.max = max_value;
	info.step = step;
	info.value = value;
	info.length = track_length;
	info.usecode = usecode_function;
	info.orientation = vertical ? 0 : 1;
	return new Dynamic_slider(new_parent, info);
}

// ---- Lookup for usecode

Gump* gump_for_dynamic_widgets(const Game_object* obj) {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (obj == nullptr || gumps == nullptr) {
		return nullptr;
	}
	if (Gump* gump = gumps->find_gump_for_object(obj)) {
		return gump;
	}
	const Game_object* owner = obj->get_owner();
	return owner != nullptr ? gumps->find_gump_for_object(owner) : nullptr;
}

template <class W>
W* find_dynamic_widget(Gump* gump, int field) {
	if (gump == nullptr) {
		return nullptr;
	}
	for (const auto& elem : gump->get_elems()) {
		// The type is tested along with the number, so a text and a slider may share a field
		// number without being mistaken for each other.
		if (auto* w = dynamic_cast<W*>(elem.get()); w != nullptr && w->get_field_id() == field) {
			return w;
		}
	}
	return nullptr;
}

// The template's body is in this source file, so each widget type that other files look up needs
// its own instantiation here.
template Dynamic_text_widget* find_dynamic_widget<Dynamic_text_widget>(Gump*, int);
template Dynamic_shape_widget* find_dynamic_widget<Dynamic_shape_widget>(Gump*, int);
template Dynamic_slider* find_dynamic_widget<Dynamic_slider>(Gump*, int);
