#ifndef LNTF_GUMPS_SLIDER_WIDGET_H
#define LNTF_GUMPS_SLIDER_WIDGET_H

#include "gumps/callback_buttons.h"
#include "gumps/gump_button.h"

#include <cstdint>
#include <memory>

class Slider_widget;

// An arrow of a slider: the left one decreases the value by a step, the
// right one increases it.
class SliderWidget_button : public Gump_button {
public:
	SliderWidget_button(Slider_widget* slider, const ShapeID& shape, int px, int py, bool is_left);
	bool activate(int button) override;
	bool get_is_left() const { return is_left; }

private:
	Slider_widget* slider;
	bool is_left;
};

// Chooses an integer from min to max in steps: two arrows with a diamond
// between them on a track that the gump's own picture draws. The arrows step
// (and repeat while held), the wheel and the arrow and page keys step once
// or ten times, a click on the track makes the diamond jump there and the
// diamond can be dragged; its position maps to the value linearly or on a
// logarithmic scale. Every change is told to the callback.
//
// All arithmetic on the range is done in 64 bits, so that no range a script
// or a peer hands in overflows; a maximum below the minimum is raised to it,
// a step below 1 is 1, and a track no wider than the diamond keeps the
// diamond at its left stop.
class Slider_widget : public Gump_widget {
public:
	class ICallback {
	public:
		virtual void slider_value_changed(Slider_widget* sender, int new_value) = 0;
		virtual ~ICallback() = default;
	};

	static constexpr int32_t not_dragging = INT32_MIN;

	Slider_widget(Gump_Base* parent, int px, int py, const ShapeID& left, const ShapeID& right, const ShapeID& diamond,
	              int min_value, int max_value, int step, int value, int track_width, bool logarithmic = false);
	~Slider_widget() override;

	void set_slider_value(int v, bool move_diamond);
	void move_by(int64_t delta);
	void step_left() { move_by(-int64_t(step)); }
	void step_right() { move_by(step); }
	int position_to_offset(int p, int travel) const;
	int offset_to_position(int t, int travel) const;

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	// The held arrow's repeat on the engine clock: a step 500 ms after it is
	// first seen held, then one each 50 ms, at most one a call.
	bool run() override;
	Gump_widget* get_held_button() override;
	void paint() override;
	Rect get_rect() const override;
	int get_value() const override { return value; }
	void set_value(int v) override { set_slider_value(v, true); }

	void set_callback(ICallback* c) { callback = c; }
	ICallback* get_callback() const { return callback; }
	int get_min() const { return min_value; }
	int get_max() const { return max_value; }
	int get_step() const { return step; }
	int get_diamond_x() const { return diamond_x; }
	int get_diamond_y() const { return diamond_y; }
	int get_diamond_x_min() const { return diamond_x_min; }
	int get_diamond_x_max() const { return diamond_x_max; }
	int get_travel() const { return travel; }
	int get_left_x() const { return left_x; }
	int get_right_x() const { return right_x; }
	int get_arrow_y() const { return arrow_y; }
	bool is_dragging() const { return drag_x != not_dragging; }
	uint64_t get_repeat_time() const { return repeat_time; }
	SliderWidget_button* get_left_arrow() const { return left_arrow.get(); }
	SliderWidget_button* get_right_arrow() const { return right_arrow.get(); }

private:
	// The value for a diamond position, reported without moving the diamond.
	void value_from_position(int x);
	SliderWidget_button* held_arrow() const;
	void add_dirty() const;

	ICallback* callback;
	bool logarithmic;
	int32_t diamond_x = 0;
	int32_t diamond_y = 0;
	int32_t min_value;
	int32_t max_value;
	int32_t step;
	int32_t value = 0;
	int32_t drag_x = not_dragging;
	int32_t left_x = 0;
	int32_t right_x = 0;
	int32_t arrow_y = 0;
	int32_t diamond_x_min = 0;
	int32_t diamond_x_max = 0;
	int32_t travel = 0;
	ShapeID diamond;
	std::unique_ptr<SelfManaged<SliderWidget_button>> left_arrow;
	std::unique_ptr<SelfManaged<SliderWidget_button>> right_arrow;
	uint64_t repeat_time = 0;
};

#endif
