#ifndef LNTF_GUMPS_DYNAMIC_WIDGETS_H
#define LNTF_GUMPS_DYNAMIC_WIDGETS_H

#include "gumps/gump_button.h"
#include "gumps/gump_widget.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/gump_info.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

class Game_object;
class Gump;

// The widgets of a gump built from its gump_info data, one per entry of the
// gump's record. Texts, shapes and sliders carry the field number by which
// usecode finds them (through the gump of the container it names) to fill
// them in; buttons play a sound and run a usecode function on the gump's
// container. Widgets whose gump reports trace bit 0x20 in get_flags write
// what they draw to the error stream.

// The trace bit of the data-driven gumps.
constexpr int dynamic_trace_bit = 0x20;

// Whether the widget's parent asks for traces.
bool dynamic_traced(const Gump_Base* parent);

// Runs the usecode function (a shape-style number) of a widget for the
// container of its gump with event 1: nothing for a negative number, a
// parent that is not a gump, a gump without a container or no usecode
// machine.
void run_dynamic_usecode(const Gump_Base* parent, int usecode_function);

// A shape button of the gumps file: plays its sound, then runs its usecode
// function on the gump's container. Kind 1 closes its gump when it has no
// function to run, kind 2 toggles between its two frames. A button tied to
// a global flag is shown and answers only while that flag is set.
class Dynamic_button : public Gump_button {
public:
	static constexpr int kind_plain = 0;
	static constexpr int kind_close = 1;
	static constexpr int kind_toggle = 2;

	Dynamic_button(Gump_Base* parent, const Dynamic_button_info& info);
	~Dynamic_button() override = default;

	Gump_widget* clone(Gump_Base* new_parent) override;
	void paint() override;
	bool activate(int button) override;

	bool is_enabled() const;
	bool is_toggled() const { return toggled; }
	int get_kind() const { return kind; }
	const Dynamic_button_info& get_info() const { return info; }

private:
	Dynamic_button_info info;
	int32_t normal_frame;
	int32_t pushed_frame;
	int32_t sound;
	int32_t usecode_function;
	int32_t kind;
	int32_t gflag;
	int32_t reserved;
	bool toggled = false;
};

// A text that usecode sets, in a font of the shape library, aligned to its
// point: left, right or centred across, top, bottom or middle down.
class Dynamic_text_widget : public Gump_widget {
public:
	Dynamic_text_widget(Gump_Base* parent, const Dynamic_text_info& info);
	~Dynamic_text_widget() override = default;

	Gump_widget* clone(Gump_Base* new_parent) override;
	void paint() override;

	int get_field_id() const { return field_id; }
	const std::string& get_text() const { return text; }
	void set_text(std::string t) { text = std::move(t); }
	int get_font() const { return font; }
	void set_font(int f) { font = f; }
	int get_halign() const { return halign; }
	int get_valign() const { return valign; }

private:
	int32_t field_id;
	int32_t font;
	int32_t halign; // 0 left, 1 right, 2 centre
	int32_t valign; // 0 top, 1 bottom, 2 middle
	std::string text;
};

// A frame of a shape (of the gumps file or the game's shapes) that usecode
// sets; shape 0 or below shows nothing.
class Dynamic_shape_widget : public Gump_widget {
public:
	Dynamic_shape_widget(Gump_Base* parent, const Dynamic_shape_info& info);
	~Dynamic_shape_widget() override = default;

	Gump_widget* clone(Gump_Base* new_parent) override;
	void paint() override;

	int get_field_id() const { return field_id; }
	const ShapeID& get_content() const { return content; }
	// The shape and frame shown, as 16 and 8 bits; the file stays.
	void show_shape(int shape, int frame) { content.set_shape(shape & 0xffff, frame & 0xff); }

private:
	int32_t field_id;
	ShapeID content;
};

class Dynamic_slider;

// An arrow of a Dynamic_slider, owned and drawn by it: the left button
// steps the slider one step down or up.
class DynSlider_button : public Gump_button {
public:
	DynSlider_button(Dynamic_slider* slider, int shape, int px, int py, bool is_decrement);
	~DynSlider_button() override = default;
	bool activate(int button) override;
	bool get_is_decrement() const { return is_decrement; }

private:
	bool is_decrement;
};

// A value slider of three gump shapes: a decrement arrow, a track with a
// knob and an increment arrow, top to bottom or left to right. The arrows
// step (holding one repeats after 500 ms, then every 50 ms, as the gump's
// per-frame update sees the engine clock), the knob drags, a click on the
// track puts the knob there, the wheel and the arrow keys of its direction
// step. Every change runs the slider's usecode function on the gump's
// container; a drag runs it only when the value changed.
class Dynamic_slider : public Gump_widget {
public:
	static constexpr int32_t no_drag = std::numeric_limits<int32_t>::min();
	static constexpr int default_track_length = 60;
	static constexpr int missing_arrow_size = 8;
	static constexpr int missing_cross_size = 16;
	static constexpr uint64_t repeat_delay_ms = 500;
	static constexpr uint64_t repeat_interval_ms = 50;

	Dynamic_slider(Gump_Base* parent, const Dynamic_slider_info& info);
	~Dynamic_slider() override;

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	bool run() override;
	Gump_widget* clone(Gump_Base* new_parent) override;
	Gump_widget* get_held_button() override;
	void paint() override;
	Rect get_rect() const override;
	int get_value() const override { return value; }
	// Held to the range; the knob follows. Neither repaints nor runs usecode.
	void set_value(int v) override;

	// One step down (-1) or up (+1): the value held to the range, the knob
	// following, the slider repainted and the usecode function run, also
	// when the value stayed.
	void step_by(int n);

	int get_field_id() const { return field_id; }
	bool is_vertical() const { return vertical; }
	int get_min() const { return min_value; }
	int get_max() const { return max_value; }
	int get_step() const { return step; }
	int get_knob_pos() const { return knob_pos; }
	int get_track_length() const { return track_length; }
	int get_track_start() const { return track_start; }
	int get_travel() const { return travel; }
	int get_held_arrow() const { return held_arrow; }
	bool is_dragging() const { return drag_last != no_drag; }
	uint64_t get_repeat_time() const { return repeat_time; }
	int get_inc_x() const { return inc_x; }
	int get_inc_y() const { return inc_y; }
	const DynSlider_button* get_dec_button() const { return dec_button.get(); }
	const DynSlider_button* get_inc_button() const { return inc_button.get(); }
	const ShapeID& get_knob() const { return knob; }

private:
	void knob_from_value();
	void value_from_knob();
	void add_dirty() const;
	void run_usecode() const;
	int knob_along() const;
	int knob_across() const;

	int32_t field_id;
	bool vertical;
	int32_t min_value;
	int32_t max_value;
	int32_t step;
	int32_t value;
	int32_t usecode_function;
	int32_t knob_pos = 0;
	int32_t track_length;
	int32_t travel = 0;
	int32_t drag_last = no_drag;
	int32_t held_arrow = 0;
	ShapeID knob;
	std::unique_ptr<DynSlider_button> dec_button;
	std::unique_ptr<DynSlider_button> inc_button;
	int32_t dec_x = 0;
	int32_t dec_y = 0;
	int32_t inc_x = 0;
	int32_t inc_y = 0;
	int32_t track_start = 0;
	uint64_t repeat_time = 0;
};

// The open gump usecode means by an object: the one that shows the object
// (its container's, or its own when it lies in none), else the one of its
// owner; null when none is open.
Gump* gump_for_dynamic_widgets(const Game_object* obj);

// The first widget of the kind with the field number among the gump's
// widgets, in their order; null when there is none.
template <class W>
W* find_dynamic_widget(Gump* gump, int field);

#endif
