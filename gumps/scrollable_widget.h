#ifndef LNTF_GUMPS_SCROLLABLE_WIDGET_H
#define LNTF_GUMPS_SCROLLABLE_WIDGET_H

#include "gumps/callback_buttons.h"
#include "gumps/gump_button.h"
#include "gumps/iterable_gump_widget.h"

#include <array>
#include <cstdint>
#include <memory>

class Scrollable_widget;

// A self-managed arrow of the scroll column (shapes 8-11 of the engine's
// archive) whose activation calls one of the widget's scroll operations.
class Scrollablebutton : public CallbackButtonBase<Scrollable_widget, Gump_button> {
public:
	using Operation = void (Scrollable_widget::*)();
	Scrollablebutton(Scrollable_widget* owner, Operation operation, int shape);
};

// A column of child widgets in a clipped area that scrolls vertically. The
// children live in a pane whose y is the negated scroll offset; right of the
// pane a scroll column of up to four arrows and a bar with a thumb shows the
// position. The bar pages, the thumb drags, the wheel scrolls a line.
class Scrollable_widget : public Gump_widget {
public:
	// The engine archive's shapes of the scroll column.
	static constexpr int page_down_shape = 8;
	static constexpr int line_down_shape = 9;
	static constexpr int line_up_shape = 10;
	static constexpr int page_up_shape = 11;
	static constexpr int thumb_shape = 12;
	// The bar: never, while there is something to scroll, always.
	static constexpr int bar_never = 0;
	static constexpr int bar_when_needed = 1;
	static constexpr int bar_always = 2;

	class Scrolling_pane : public IterableGump_widget<Shared_widget_list> {
	public:
		Scrolling_pane(Scrollable_widget* parent, int px, int py);
		iterator begin() override { return children.begin(); }
		iterator end() override { return children.end(); }
		// The visible pane area, whatever the scroll offset.
		Rect get_rect() const override;
		// The children in top-to-bottom order; the owner sets each child's
		// parent to the pane before appending it.
		Shared_widget_list children;

	private:
		Scrollable_widget* owner;
	};

	Scrollable_widget(Gump_Base* parent, int px, int py, int inner_width, int inner_height, int border, int bar_mode,
	                  bool no_page_buttons, int bar_colour);

	// Stacks the children from the top, border apart; true when one moved.
	bool arrange_children();
	int content_height() const;
	// The one operation that changes the offset; nothing while the column
	// is hidden.
	void scroll_to(int offset, bool exact);
	void scroll_lines(int n);
	void scroll_pages(int n);
	void page_up();
	void line_up();
	void line_down();
	void page_down();
	void set_line_step(int step, bool snap);
	// Enlarges the widget; the caller arranges the children again.
	void grow(int dw, int dh);

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	// Arranges, shows or hides the column, runs the controls and takes the
	// highest layer of the content as its own; true when a repaint is due.
	bool run() override;
	Gump_widget* get_held_button() override;
	void paint() override;
	Rect get_rect() const override;
	bool on_widget(int sx, int sy) const override { return get_rect().has_point(sx, sy); }

	Scrolling_pane* get_pane() const { return pane.get(); }
	int get_scroll() const { return -pane->get_y(); }
	int get_max_scroll() const { return max_scroll; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_border() const { return border; }
	int get_line_step() const { return line_step; }
	bool is_snapping() const { return snap_to_lines; }
	int get_bar_x() const { return bar_x; }
	int get_bar_y() const { return bar_y; }
	int get_bar_width() const { return bar_width; }
	int get_bar_height() const { return bar_height; }
	int get_thumb_height() const { return thumb_height; }
	bool is_thumb_dragged() const { return drag_y != -1; }
	bool bar_shown() const;
	Gump_widget* control(int i) const { return controls[static_cast<size_t>(i)].get(); }
	// 0 keep each child's x, 1 at the border, 2 centred, 3 right-aligned.
	void set_align(int a) { align = a; }
	// The owner sets the widget's layer itself (a pop-up hidden or shown):
	// run leaves it alone.
	void set_owner_sets_layer(bool on) { owner_sets_layer = on; }

private:
	template <typename Event> bool candidate_walk(int sx, int sy, Event event);
	// The thumb's top for a bar top.
	int thumb_top(int top) const;
	int line_up_width() const;

	int32_t width = 0;
	int32_t height = 0;
	int32_t border = 0;
	std::array<std::shared_ptr<Gump_widget>, 5> controls;
	std::shared_ptr<Scrolling_pane> pane;
	int32_t bar_mode = 0;
	int32_t line_step = 12;
	bool snap_to_lines = false;
	int32_t align = 0;
	ShapeID thumb{thumb_shape, 0, shape_file_engine};
	int16_t thumb_width = 0;
	int16_t thumb_height = 0;
	int32_t bar_x = 0;
	int32_t bar_y = 0;
	int32_t bar_width = 0;
	int32_t bar_height = 0;
	int32_t drag_y = -1;
	int32_t max_scroll = 0;
	int32_t bar_colour = 0;
	bool owner_sets_layer = false;
};

#endif
