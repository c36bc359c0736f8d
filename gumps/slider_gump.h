#ifndef LNTF_GUMPS_SLIDER_GUMP_H
#define LNTF_GUMPS_SLIDER_GUMP_H

#include "gumps/modal_gump.h"
#include "gumps/slider_widget.h"

#include <memory>

class Font;

// The small dialog that asks for a number: the game's slider picture with a
// slider on it, the number beside it and a check mark. Modal, it ends with
// the check mark or Return, and with Escape when cancelling is allowed; as a
// read-only copy (a guest watching the host choose) it takes every event and
// does nothing with it. Every value is handed on to Friend Mode.
class Slider_gump : public Modal_gump, public Slider_widget::ICallback {
public:
	Slider_gump(int min_value, int max_value, int step, int start_value, bool allow_cancel = false);
	~Slider_gump() override;

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	bool run() override;
	void paint() override;
	void slider_value_changed(Slider_widget* sender, int new_value) override;

	Slider_widget* get_slider() const { return slider.get(); }
	int get_value() const { return slider->get_value(); }
	bool allows_cancel() const { return allow_cancel; }

	bool read_only = false;

	// Where the parts sit on the picture.
	static constexpr int slider_x = 24;
	static constexpr int slider_y = 6;
	static constexpr int track_width = 64;
	static constexpr int number_right = 128;
	static constexpr int number_y = 7;
	static constexpr int check_x = 22;
	static constexpr int check_y = 18;

private:
	std::unique_ptr<Slider_widget> slider;
	bool allow_cancel;
	std::shared_ptr<Font> number_font;
};

#endif
