#ifndef LNTF_GUMPS_GUMP_WIDGET_H
#define LNTF_GUMPS_GUMP_WIDGET_H

#include "gumps/gump_base.h"

#include <cstdint>

class Gump_button;

// An element inside a gump or inside a container widget: a shape drawn with
// its hot spot at a position relative to the parent. Widgets take screen
// points and convert them through the parent chain. The sort layer lets a
// container paint a pop-up above its other children and outside its clip
// (layer 2), or hide a child (layer -3: neither painted nor found).
class Gump_widget : public nonreplicatable, public Gump_Base {
public:
	struct Rect {
		int32_t x = 0;
		int32_t y = 0;
		int32_t w = 0;
		int32_t h = 0;
		bool has_point(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
	};

	Gump_widget(Gump_Base* parent, int shape, int px, int py, int frame = 0, int file = shape_file_gumps)
	    : Gump_Base(shape, frame, file), parent(parent), x(static_cast<int16_t>(px)), y(static_cast<int16_t>(py)) {}
	~Gump_widget() override = default;

	int get_x() const override { return x; }
	int get_y() const override { return y; }
	void set_pos(int px, int py) override;
	virtual Gump_widget* on_button(int, int, int) { return nullptr; }
	void screen_to_local(int& sx, int& sy) const override;
	void local_to_screen(int& sx, int& sy) const override;

	// A copy of the widget for another parent; null for widgets that cannot
	// follow their gump into a copy.
	virtual Gump_widget* clone(Gump_Base*) { return nullptr; }
	virtual bool on_widget(int sx, int sy) const;
	// A self-managed button that holds the mouse.
	virtual Gump_widget* get_held_button() { return nullptr; }
	void paint() override;
	virtual Rect get_rect() const;
	virtual void update_widget() {}
	virtual Gump_button* as_button() { return nullptr; }
	virtual int get_value() const { return 0; }
	virtual void set_value(int) {}
	// The layered passes of a container: at layer L the container sets next
	// to L + 1 (and max to 2 before the first pass); each child raises the
	// counters to the layers it sees, so that the container knows which
	// layer to visit next.
	virtual void paint_sorted(int layer, int& next, int& max);
	virtual Gump_widget* find_widget_sorted(int sx, int sy, int layer, int& next, int& max,
	                                        const Gump_widget* exclude);

	Gump_Base* get_parent() const { return parent; }
	// For a widget that moves into a container made after it.
	void set_parent(Gump_Base* p) { parent = p; }
	int get_sort_layer() const { return sort_layer; }
	void set_sort_layer(int layer) { sort_layer = layer; }

protected:
	// Where the origin is on screen.
	void origin_on_screen(int& sx, int& sy) const {
		sx = 0;
		sy = 0;
		local_to_screen(sx, sy);
	}

private:
	void step_counters(int layer, int& next, int& max) const;

	Gump_Base* parent;
	int16_t x;
	int16_t y;
	int32_t sort_layer = 0;
};

#endif
