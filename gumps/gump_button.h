#ifndef LNTF_GUMPS_GUMP_BUTTON_H
#define LNTF_GUMPS_GUMP_BUTTON_H

#include "gumps/gump_widget.h"

#include <cstdint>
#include <optional>

// A shape button: its frame, one frame further on while pressed. A
// gump-managed button (the default) is found, pressed, released and
// activated by its gump; a self-managed one handles the mouse events its
// container widget passes it, and the gump's search skips it.
class Gump_button : public Gump_widget {
public:
	Gump_button(Gump_Base* parent, int shape, int px, int py, int file = shape_file_gumps, bool self_managed = false)
	    : Gump_widget(parent, shape, px, py, 0, file), self_managed(self_managed) {}

	Gump_widget* on_button(int sx, int sy, int button) override;
	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_drag(int sx, int sy) override;
	Gump_widget* get_held_button() override;
	void paint() override;
	Gump_button* as_button() override { return this; }

	// What the button does when released over it; true when it acted.
	virtual bool activate(int) { return false; }
	virtual void double_clicked(int, int) {}
	// The left button presses; false for the others, so that the gump does
	// not keep the button as pressed.
	virtual bool push(int button);
	virtual void unpush(int button);
	virtual bool is_checkmark() const { return false; }

	// Both the old and the new look are repainted.
	void set_pushed_button(int button);
	void set_pushed(bool on) { set_pushed_button(on ? 1 : 0); }
	int get_pushed() const { return pushed; }
	bool is_pushed() const { return pushed != 0; }
	bool is_self_managed() const { return self_managed; }
	int get_held() const { return held_button; }

protected:
	void set_self_managed(bool on) { self_managed = on; }
	void add_rect_dirty() const;

private:
	int32_t pushed = 0;
	bool self_managed;
	int32_t held_button = 0;
};

// A button without a shape: a bevelled box of palette colours (255 draws
// nothing) that looks pressed by moving its inside one pixel.
class Basic_button : public Gump_button {
public:
	Basic_button(Gump_Base* parent, int px, int py, int w, int h)
	    : Gump_button(parent, -1, px, py, 8), width(w), height(h) {
		set_frame(-1);
	}

	bool on_widget(int sx, int sy) const override { return get_rect().has_point(sx, sy); }
	Rect get_rect() const override;
	void paint() override;
	// Inside the bevel, relative to the origin; the pressed state is the
	// button's own unless given.
	virtual Rect get_inner_rect(std::optional<bool> pressed = std::nullopt) const;

	int get_width() const { return width; }
	int get_height() const { return height; }

	uint8_t frame_colour = 0;
	uint8_t frame_corner_colour = 255;
	uint8_t shadow_corner_colour = 144;
	uint8_t shadow_top_colour = 143;
	uint8_t shadow_left_colour = 143;
	uint8_t bevel_light_colour = 138;
	uint8_t bevel_dark_colour = 143;
	uint8_t bevel_corner_colour = 141;
	uint8_t shine_colour = 137;
	uint8_t spare_colour = 138;
	uint8_t bevel_low_corner_colour = 144;
	uint8_t fill_colour = 140;
	uint8_t shine_edge_colour = 139;

protected:
	int32_t width;
	int32_t height;
};

#endif
