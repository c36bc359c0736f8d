#ifndef LNTF_AUDIO_MIDI_DRIVERS_XMIDI_FILE_H
#define LNTF_AUDIO_MIDI_DRIVERS_XMIDI_FILE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IDataSource;
struct Midi_event;
struct Midi_event_list;

// One music file read into event lists, one per track, every time in ticks of
// 1/120 second and every note-on carrying its duration. Reads the games'
// XMIDI (an XDIR form and a CAT of XMID forms, or one XMID form), standard
// MIDI files of formats 0 to 2 and RIFF MIDI; converts instruments for the
// output device as it reads. For an MT-32 it also makes SysEx-only tracks
// from a custom timbre file or a fixed setup.
class XMidiFile {
public:
	// Conversion kinds. 6 to 9 read MIDI data unconverted, with the MT-32
	// display text; data that is not MIDI is read as a custom timbre file
	// (6), gives the fixed MT-32 setup (7), or is not read (8, 9).
	static constexpr int convert_gm_to_mt32 = 0;  // "fakemt32"
	static constexpr int convert_mt32_to_gm = 1;  // "gm"
	static constexpr int convert_mt32_to_gs = 2;  // "gs"
	static constexpr int convert_mt32_to_gs127 = 3;  // "gs127"
	static constexpr int convert_none = 4;  // "mt32"
	static constexpr int convert_gs127_to_gs = 5;
	static constexpr int convert_custom_timbres = 6;
	static constexpr int convert_mt32_setup = 7;
	static constexpr int convert_mt32_timbres = 8;
	static constexpr int convert_mt32_timbres_other = 9;

	// Reads the source from its position to its end. The driver name is the
	// configuration-key suffix of the current MIDI driver (may be empty).
	XMidiFile(IDataSource* source, int conversion, const std::string& driver_name);
	~XMidiFile();
	XMidiFile(const XMidiFile&) = delete;
	XMidiFile& operator=(const XMidiFile&) = delete;

	uint16_t number_of_tracks() const { return num_tracks; }
	// The list of a track, without taking a reference: a caller that keeps it
	// takes its own.
	Midi_event_list* event_list(uint32_t track);

	// The shared volume curve (gamma 1 at program start: entry i is i).
	static std::array<uint8_t, 128> volume_curve();
	static double volume_curve_gamma();

private:
	struct Reader;

	void read_settings();
	bool extract_tracks(const uint8_t* data, size_t size, int depth);
	bool extract_xmidi(Reader& r);
	bool extract_midi(Reader& r);
	bool extract_rmid(Reader& r, int depth);
	int read_xmidi_form(Reader& r);
	int read_midi_tracks(Reader& r, uint16_t count, uint32_t format, uint32_t division);
	bool read_custom_timbres(Reader& r);
	void build_mt32_setup();
	void take_lists(uint16_t count);
	void free_event_lists();

	// The track under construction.
	void begin_track();
	static Midi_event* merge_chains(std::vector<Midi_event*>& chains);
	void store_track(uint32_t index, bool sysex_only);
	uint16_t read_events(Reader& r, bool xmidi);
	uint16_t read_track_events(Reader& r, bool xmidi);
	bool read_channel_event(Reader& r, uint8_t status, int32_t time);
	void read_note_event(Reader& r, uint8_t status, int32_t time, bool xmidi);
	bool read_sysex_event(Reader& r, uint8_t status, int32_t time, bool xmidi, bool& track_ended);
	Midi_event* new_event_at(int64_t time);
	Midi_event* add_channel_event(int32_t time, uint8_t status, uint8_t d0, uint8_t d1);
	void append_timbre_event(Midi_event* e);
	void record_first(int row, Midi_event* e);
	void apply_first_state();
	void convert_times(uint32_t division);
	void spread_setup_events();
	void add_tempo_event();
	void add_sysex(int32_t time, uint32_t base, uint32_t offset, uint32_t length, const uint8_t* data);
	void add_display_text();

	uint16_t num_tracks = 0;
	std::vector<Midi_event_list*> lists;
	int convert_type;
	int original_kind;
	std::string driver_name;
	bool reverb_on = false;
	int reverb_level = 64;
	bool chorus_on = false;
	int chorus_level = 16;
	std::array<bool, 16> bank127{};
	std::array<uint8_t, 128> curve{};

	Midi_event* list_head = nullptr;
	Midi_event* cursor = nullptr;
	// While a track is read: the last event of each time in the list.
	std::map<int32_t, Midi_event*> last_at_time;
	bool time_index_on = false;
	Midi_event* branch_head = nullptr;
	Midi_event* timbre_head = nullptr;
	Midi_event* timbre_tail = nullptr;
	int32_t track_length = 0;
	uint16_t track_mask = 0;
	// Per channel: the earliest program change, bank select, pan and volume.
	std::array<std::array<Midi_event*, 16>, 4> first_state{};
};

#endif
