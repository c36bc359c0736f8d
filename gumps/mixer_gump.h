#ifndef LNTF_GUMPS_MIXER_GUMP_H
#define LNTF_GUMPS_MIXER_GUMP_H

#include "gumps/callback_buttons.h"
#include "gumps/modal_gump.h"
#include "gumps/slider_widget.h"
#include "gumps/text_button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The volume mixer: a slider for MIDI music, digital music, sound effects
// and speech, each only for what plays when the dialog opens. A move is
// heard at once (with a test track, effect or speech line) but not stored;
// OK stores what is shown, Cancel and Escape put back what was found.
class Mixer_gump : public Modal_gump, public Slider_widget::ICallback {
public:
	using Button = CallbackButtonBase<Mixer_gump, Text_button>;

	// The test track, in the standard numbering.
	static constexpr int test_track = 57;
	static constexpr int popup_ms = 5000;
	static constexpr int default_slider_width = 120;

	Mixer_gump();
	~Mixer_gump() override;

	// Runs the dialog in the gump handler's modal loop; the caller keeps it.
	static void show();

	void read_volumes();
	void save_volumes();
	void cancel();
	void help();
	std::shared_ptr<Slider_widget> slider_at(int sx, int sy) const;
	void paint_slider_row(const std::shared_ptr<Slider_widget>& slider, const std::string& label);
	void on_slider_value_changed(Slider_widget* slider, int new_value);
	void slider_value_changed(Slider_widget* sender, int new_value) override {
		on_slider_value_changed(sender, new_value);
	}

	Gump_button* on_button(int sx, int sy) override;
	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	void close() override;
	bool run() override;
	void paint() override;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override;

	const std::shared_ptr<Slider_widget>& get_midi_slider() const { return midi_slider; }
	const std::shared_ptr<Slider_widget>& get_ogg_slider() const { return ogg_slider; }
	const std::shared_ptr<Slider_widget>& get_sfx_slider() const { return sfx_slider; }
	const std::shared_ptr<Slider_widget>& get_speech_slider() const { return speech_slider; }
	const std::shared_ptr<Slider_widget>& get_active_slider() const { return active_slider; }
	Button* get_ok_button() const { return ok_button.get(); }
	Button* get_help_button() const { return help_button.get(); }
	Button* get_cancel_button() const { return cancel_button.get(); }
	int get_slider_row_count() const { return slider_row_count; }
	int get_midi_volume_at_open() const { return midi_volume_at_open; }
	int get_ogg_volume_at_open() const { return ogg_volume_at_open; }
	int get_sfx_volume_at_open() const { return sfx_volume_at_open; }
	int get_speech_volume_at_open() const { return speech_volume_at_open; }

private:
	// The slider a key or wheel event goes to for this event only.
	template <typename Event> bool to_slider_under(int sx, int sy, Event&& event);
	// A change is heard when it comes from the slider the player works,
	// or from the one that has the keyboard focus.
	bool operated(const Slider_widget* slider);
	void label_with_off(const std::string& label, int text_x, int y);

	std::shared_ptr<Slider_widget> midi_slider;
	std::shared_ptr<Slider_widget> ogg_slider;
	std::shared_ptr<Slider_widget> sfx_slider;
	std::shared_ptr<Slider_widget> speech_slider;
	std::shared_ptr<Slider_widget> active_slider;
	std::unique_ptr<Button> ok_button;
	std::unique_ptr<Button> help_button;
	std::unique_ptr<Button> cancel_button;
	int slider_row_count = 3;
	int ogg_volume_at_open = -1;
	int midi_volume_at_open = -1;
	int sfx_volume_at_open = -1;
	int speech_volume_at_open = -1;
	uint8_t box_colour = 143;
	int slider_width = default_slider_width;
	int box_height = 7;
	std::shared_ptr<Font> number_font;
};

#endif
