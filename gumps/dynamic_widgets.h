#ifndef LNTF_GUMPS_DYNAMIC_WIDGETS_H
#define LNTF_GUMPS_DYNAMIC_WIDGETS_H

#include "gumps/gump_widget.h"

#include <string>

class Game_object;
class Gump;

// The elements of a gump built from its gump_info data that usecode fills
// in, each with the field number the data gave it: a text in a font, a
// shape's frame, and a slider's value. These are the widgets' state; how
// they are drawn and moved comes with the data-driven gumps.
class Dynamic_text_widget : public Gump_widget {
public:
	Dynamic_text_widget(Gump_Base* parent, int field, int px, int py, std::string text = {}, int font = 0)
	    : Gump_widget(parent, -1, px, py), field(field), text(std::move(text)), font(font) {}
	int get_field() const { return field; }
	const std::string& get_text() const { return text; }
	void set_text(std::string t) { text = std::move(t); }
	int get_font() const { return font; }
	void set_font(int f) { font = f; }
	void paint() override {}

private:
	int field;
	std::string text;
	int font;
};

class Dynamic_shape_widget : public Gump_widget {
public:
	Dynamic_shape_widget(Gump_Base* parent, int field, int px, int py, int shape = -1, int frame = 0)
	    : Gump_widget(parent, shape, px, py, frame, shape_file_shapes), field(field) {}
	int get_field() const { return field; }
	void show_shape(int shape, int frame) { set_shape(shape & 0xffff, frame & 0xff); }

private:
	int field;
};

class Dynamic_slider : public Gump_widget {
public:
	Dynamic_slider(Gump_Base* parent, int field, int px, int py, int low = 0, int high = 100, int value = 0)
	    : Gump_widget(parent, -1, px, py), field(field), low(low), high(high), value(value) {}
	int get_field() const { return field; }
	// Held to the slider's range.
	int get_value() const override { return value; }
	void set_value(int v) override { value = v < low ? low : v > high ? high : v; }
	void paint() override {}

private:
	int field;
	int low;
	int high;
	int value;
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
