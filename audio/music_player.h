#ifndef LNTF_AUDIO_MUSIC_PLAYER_H
#define LNTF_AUDIO_MUSIC_PLAYER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class IDataSource;
class MidiDriver;

// Plays one music track at a time, as XMIDI through the MIDI driver or as an
// Ogg recording on the mixer. Tracks are an entry of a music archive or a
// track of a music file; their digital names follow fixed per-game rules.
// Everything runs on the main thread but the render hook, which the mixer
// calls on its audio thread.
class Music_player {
public:
	// Play modes.
	static constexpr int mode_either = 0;
	static constexpr int mode_midi = 1;
	static constexpr int mode_digital = 2;
	// Timbre sets.
	static constexpr int timbres_none = 0;
	static constexpr int timbres_intro = 1;
	static constexpr int timbres_menu = 2;
	static constexpr int timbres_game = 3;
	static constexpr int timbres_endgame = 4;

	Music_player();
	~Music_player();
	Music_player(const Music_player&) = delete;
	Music_player& operator=(const Music_player&) = delete;

	// Entry `track` of a music archive; mode 0 either form (digital first
	// when digital music is on), 1 MIDI only, 2 digital only. Tracks -1 and
	// 255 stop the music.
	bool play_track(int track, bool repeat, int mode, const std::string& archive);
	// Track `track` of an XMIDI file, restarted even when it already plays.
	bool play_named_file(const std::string& file, int track, bool repeat, int mode);
	// The digital form of a track; false when it has none or it cannot play.
	bool play_ogg_track(const std::string& name, int track, bool repeat);
	// "NNN.ogg" when "<PATCH>/music/" holds that file for the track, else empty.
	static std::string ogg_name_for_file(int track);
	// The digital file name of a track under the running game; empty when it
	// has none. `base` gets the folder a name without a patch or bundle copy
	// is taken from.
	static std::string ogg_name_for(const std::string& name, int track, std::string& base);

	// no_open: a caller that must not open a driver only to stop.
	void stop_track(bool no_open);
	void set_repeat(bool repeat);
	bool get_repeat() const { return repeat; }
	bool is_track_playing(int track) const;
	// The current track while it still plays, else -1.
	int playing_track() const;
	int get_current_track() const { return current_track; }
	int track_length_ms() const { return track_time_ms(false); }
	int track_position_ms() const { return track_time_ms(true); }
	bool ogg_track_playing() const;
	// A word the game window's state file carries for the player and puts
	// back on reading; nothing else reads it.
	uint16_t get_stored_word() const { return stored_word; }
	void set_stored_word(uint16_t word) { stored_word = word; }

	// Percent, clamped to 0..100; save writes the setting and the file.
	void set_ogg_volume(int percent, bool save);
	int get_ogg_volume() const { return digital_volume; }
	void set_midi_volume(int percent, bool save);
	int driver_volume() const;
	void set_midi_paused(bool pause);
	// How many jukebox eggs hold the current track.
	int get_jukebox() const { return jukebox; }
	void set_jukebox(int count) { jukebox = count; }
	// The mixer's audio thread lets a sample-producing driver add its output.
	void produce_midi_samples(int16_t* buffer, uint32_t bytes);
	void close_driver();

	// Settings, conversion and timbre sets.
	bool open_driver(bool load_timbres);
	bool select_driver(const std::string& name, bool digital_music);
	void set_timbre_set(int set);
	void load_timbre_set();
	// Sets the timbre set of a music file and answers the XMIDI conversion
	// kind to read it with.
	int select_timbres_for_file(const std::string& file);
	bool is_mt32_output() const;

	std::shared_ptr<MidiDriver> get_driver() const { return driver.load(); }
	const std::string& get_driver_name() const { return driver_name; }
	bool is_initialised() const { return initialised; }
	bool is_digital() const { return digital; }
	// A mod that ships its music as digital tracks asks for them whatever
	// the music settings say.
	void force_digital_music() { digital = true; }
	int get_conversion() const { return conversion; }
	int get_timbre_set() const { return timbre_set; }
	const std::string& get_timbre_file() const { return timbre_file; }
	int get_timbre_entry() const { return timbre_entry; }
	int get_digital_instance() const { return digital_instance; }
	const std::string& get_failed_digital_name() const { return failed_digital_name; }

private:
	// Stops the digital instance when there is one; it becomes -1.
	void stop_digital();
	bool digital_plays() const;
	bool midi_plays(const std::shared_ptr<MidiDriver>& d) const;
	// The position or the length of what plays; -1 when nothing does.
	int track_time_ms(bool position) const;
	// Reads an XMIDI source and plays one of its tracks on sequence 0.
	bool play_xmidi(const std::shared_ptr<MidiDriver>& d, IDataSource& source, const std::string& file, int track,
	                bool repeat_track);

	bool repeat = false;
	uint16_t stored_word = 0;
	int jukebox = 0;
	int current_track = -1;
	std::string driver_name = "default";
	// The render hook copies it on the audio thread while the main thread
	// may replace it. A plain lock: the copy is short, and a replaced driver
	// is let go outside it.
	class Driver_slot {
	public:
		std::shared_ptr<MidiDriver> load() const {
			std::lock_guard<std::mutex> hold(lock);
			return current;
		}
		void store(std::shared_ptr<MidiDriver> next) {
			{
				std::lock_guard<std::mutex> hold(lock);
				current.swap(next);
			}
		}

	private:
		mutable std::mutex lock;
		std::shared_ptr<MidiDriver> current;
	};
	Driver_slot driver;
	bool initialised = false;
	int timbre_set = 0;
	std::string timbre_file;
	int timbre_entry = 0;
	int timbre_game = 0;
	int conversion = 1;
	bool digital = false;
	int digital_instance = -1;
	int digital_volume = 100;
	std::string failed_digital_name;
};

// Entry `entry` of a music archive in memory, looked for in the patch folder,
// the bundle and the archive itself; an empty source when none holds it.
std::unique_ptr<IDataSource> open_music_entry(const std::string& archive, int entry);

#endif
