#ifndef LNTF_GUMPS_AUDIOOPTIONS_GUMP_H
#define LNTF_GUMPS_AUDIOOPTIONS_GUMP_H

#include "gumps/setting_choice.h"
#include "gumps/settings_frame.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>



// The audio options of the game menu. Rows come and go with the rows above
// them; Apply passes the choices on without closing, restarting the audio
// system only for a new rate or stereo setting, and plays again the track
// it interrupted. The third button, the check mark and Escape only close.
class AudioOptions_gump : public Settings_dialog<15> {
public:
	enum Slot : std::size_t {
		apply_button,
		help_button,
		cancel_button,
		mixer_button,
		audio_button,
		sample_rate_button,
		stereo_button,
		music_button,
		looping_button,
		digital_music_button,
		midi_driver_button,
		advanced_button,
		sfx_button,
		sfx_pack_button,
		speech_button,
	};

	AudioOptions_gump();
	~AudioOptions_gump() override;

	void load_settings();
	void build_rows();
	void build_music_rows();
	void build_driver_row();
	void update_advanced_button();
	void build_sfx_pack_row();
	void arrange_widgets();
	void apply();
	void help();
	void open_mixer();
	void advanced();
	void close() override { done = true; }

	void toggle_audio(int index);
	void select_sample_rate(int index) { sample_rate_choice = index; }
	void select_stereo(int index) { stereo = index != 0; }
	void toggle_music(int index);
	void select_looping(int index) { midi_looping = index; }
	void toggle_digital_music(int index);
	void select_midi_driver(int index);
	void select_sfx(int index);
	void select_sfx_pack(int index);
	void select_speech(int index) { speech_choice = index; }

	// 11025, 22050, 44100, 48000 and a rate read that is none of them.
	static inline std::array<int, 5> sample_rate_table{11025, 22050, 44100, 48000, 0};

	int get_audio_enabled() const { return audio_enabled; }
	int get_music_enabled() const { return music_enabled; }
	int get_digital_music() const { return digital_music; }
	int get_sample_rate_choice() const { return sample_rate_choice; }
	const std::string& get_custom_rate_text() const { return custom_rate_text; }
	int get_midi_driver_choice() const { return midi_driver_choice; }
	int get_sfx_choice() const { return sfx_choice; }
	int get_sfx_pack_choice() const { return sfx_pack_choice; }
	int get_speech_choice() const { return speech_choice; }
	int get_pack_count() const { return pack_count; }
	bool get_has_custom_pack() const { return has_custom_pack; }
	const std::vector<Driver_config_setting>& get_driver_settings() const { return driver_settings; }

protected:
	void paint_labels() override;

private:
	// The driver's name for a choice: "default" past the table's end.
	std::string chosen_driver_name() const;
	std::vector<std::string> pack_texts() const;
	// The waves key of the running game.
	std::string waves_key() const;
	// False when the active mod wants digital music and the player said no.
	bool mod_allows_midi() const;

	int audio_enabled = 0;
	int music_enabled = 0;
	int digital_music = 0;
	int sample_rate_choice = 2;
	int sample_rate_read = 44100;
	bool stereo = true;
	bool stereo_read = true;
	std::string custom_rate_text;
	int midi_driver_choice = 0;
	int midi_looping = 2;
	int sfx_choice = 0;
	int sfx_pack_choice = 0;
	int speech_choice = 0;
	std::vector<Driver_config_setting> driver_settings;

	bool sqsfx_found = false;
	bool jmsfx_found = false;
	bool custom_found = false;
	std::string sqsfx_name;
	std::string jmsfx_name;
	std::string custom_name_found;
	bool has_custom_pack = false;
	std::string custom_pack_name;
	int pack_count = 0;
};

// The text after the path's last "/"; a path without one stays.
void strip_directory(std::string& path);

// After the advanced settings of the named driver were written: the driver
// playing is reopened with them and its track goes on.
void reopen_midi_driver(const std::string& name);

#endif
