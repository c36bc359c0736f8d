#ifndef LNTF_GUMPS_FILE_GUMP_H
#define LNTF_GUMPS_FILE_GUMP_H

#include "gumps/gump_button.h"
#include "gumps/gump_widget.h"
#include "gumps/modal_gump.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class File_gump;

// A one-line text field of the classic panel: frame 1 while it is being
// edited (with its cursor shown), frame 0 otherwise; editing does nothing
// in frame 0.
class Gump_text : public Gump_widget {
public:
	Gump_text(Gump_Base* parent, int shapenum, int px, int py, int max_length, const std::string& text);
	~Gump_text() override;

	void paint() override;
	void insert_char(int chr);
	bool erase_before_cursor();
	bool erase_at_cursor();
	// false when the point is not on the field. The first click gives the
	// focus with the cursor at the start; a further one places the cursor.
	bool focus_at_point(int sx, int sy);
	void end_editing();
	void set_text(const std::string& t);
	const char* get_text() const { return text.get(); }
	int get_length() const { return length; }
	int get_cursor() const { return cursor; }
	void set_cursor(int c) { cursor = c; }
	bool is_editing() const { return get_framenum() != 0; }

private:
	std::unique_ptr<char[]> text;
	int32_t max_length;
	int32_t length = 0;
	int32_t text_x = 0;
	int32_t text_y = 0;
	int32_t cursor = 0;
};

// The Load and the Save button of the panel.
class Load_save_button : public Gump_button {
public:
	Load_save_button(File_gump* parent, int px, int py, int shapenum);
	bool activate(int button) override;
};

class Quit_button : public Gump_button {
public:
	Quit_button(File_gump* parent, int px, int py, int shapenum);
	bool activate(int button) override;
};

// A toggle of music, speech or sound effects.
class Sound_button : public Gump_button {
public:
	Sound_button(File_gump* parent, int px, int py, int shapenum, bool on);
	bool activate(int button) override;
};

// The classic panel of ten save slots: each slot's title in a field, Load
// and Save while a field with text is being edited, Quit and the three
// sound toggles. A load or save that fails leaves the panel open with the
// failure shown over it and the files and the running game as they were.
class File_gump : public Modal_gump {
public:
	static constexpr int slots = 10;
	static constexpr int field_x = 237;
	static constexpr int field_y = 14;
	static constexpr int field_step = 13;
	static constexpr int max_title = 30;
	static constexpr const char* load_question = "Okay to load over your current game?";
	static constexpr const char* overwrite_question = "Okay to write over existing saved game?";
	static constexpr const char* save_failed_text = "The game could not be saved.";
	static constexpr const char* load_failed_text = "The saved game could not be loaded.";
	static constexpr int failure_ms = 5000;

	File_gump();
	~File_gump() override;

	void load_selected();
	void save_selected();
	void confirm_quit();
	bool toggle_audio_setting(Sound_button* button);
	void drop_focus();
	int slot_of_field(const Gump_text* field) const;

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool key_down(int key, int chr) override;
	void close() override { done = true; }
	void paint() override;

	Gump_text* get_field(int i) const { return i >= 0 && i < slots ? fields[static_cast<size_t>(i)].get() : nullptr; }
	Gump_text* get_focus_field() const { return focus_field; }
	Load_save_button* get_load_button() const { return load_button.get(); }
	Load_save_button* get_save_button() const { return save_button.get(); }
	Quit_button* get_quit_button() const { return quit_button.get(); }
	Sound_button* get_music_button() const { return music_button.get(); }
	Sound_button* get_speech_button() const { return speech_button.get(); }
	Sound_button* get_effects_button() const { return effects_button.get(); }
	int get_load_shape() const { return load_shape; }

private:
	void show_load_save(bool shown);
	void remove_load();
	void repaint();
	void report_failure(const char* text);

	std::array<std::unique_ptr<Gump_text>, slots> fields;
	std::unique_ptr<Load_save_button> load_button;
	std::unique_ptr<Load_save_button> save_button;
	std::unique_ptr<Quit_button> quit_button;
	std::unique_ptr<Sound_button> music_button;
	std::unique_ptr<Sound_button> speech_button;
	std::unique_ptr<Sound_button> effects_button;
	Gump_text* pressed_field = nullptr;
	Gump_text* focus_field = nullptr;
	Gump_button* pressed_button = nullptr;
	int load_shape = -1;
	int save_shape = -1;
};

#endif
