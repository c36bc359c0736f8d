/*
 * Starts, stops and queries one music track, which sounds either as an Ogg recording on a mixer
 * instance or as XMIDI on sequence 0 of the driver. A request enters through play_track or
 * play_named_file, which settle the mode, open a driver where needed, stop the old music, try
 * play_ogg_track if digital music is on and the mode allows it, and otherwise hand the XMIDI data
 * to play_xmidi. The number in current_track tells what was asked for, not that it sounds, so the
 * queries also ask the mixer and the driver. Methods work on their own shared_ptr copy of the
 * driver and must load it again after a call that may open one.
 */
#include "audio/music_player.h"

#include "audio/audio_mixer.h"
#include "audio/audio_sample.h"
#include "audio/midi_drivers/midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "audio/ogg_audio_sample.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/background_noise.h"
#include "gamemgr/game.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {
// A -1 kept in an unsigned byte reads back as 255, so both mean silence.
bool is_stop_number(int track) {
	return track == -1 || track == 255;
}

// The format must take exactly one int; a result longer than 31 characters would be cut. With
// "%02dbg.ogg", 9 gives "09bg.ogg".
std::string printf_name(const char* format, int value) {
	char text[32];
	std::snprintf(text, sizeof text, format, value);
	return text;
}

// Serpent Isle's digital names of the game tracks 0 to 70; empty where the
// track has no recording.
std::string si_game_track_name(int track) {
	if (track >= 0 && track <= 29) {
		return printf_name("%02dbg.ogg", track + 9);
	}
	// The offset grows by one here: track 29 gives 38bg.ogg but track 30 gives 40bg.ogg, so
	// 39bg.ogg is skipped.
	if (track >= 30 && track <= 38) {
		return printf_name("%02dbg.ogg", track + 10);
	}
	static constexpr struct {
		int track;
		const char* name;
	} named[] = {
		{42, "52bg.ogg"}, {43, "53bg.ogg"}, {44, "55bg.ogg"}, {45, "56bg.ogg"}, {46, "57bg.ogg"},
		{47, "58bg.ogg"}, {48, "59bg.ogg"}, {50, "si02.ogg"}, {51, "si08.ogg"}, {52, "si07.ogg"},
		{53, "si12.ogg"}, {54, "si10.ogg"}, {55, "si03.ogg"}, {56, "si11.ogg"}, {57, "si05.ogg"},
		{58, "si06.ogg"}, {63, "si14.ogg"}, {64, "si04.ogg"}, {65, "si09.ogg"}, {66, "07bg.ogg"},
		{67, "06bg.ogg"}, {68, "04bg.ogg"}, {69, "05bg.ogg"}, {70, "03bg.ogg"},
	};
	// Tracks without a row, such as 41, 49 or 60, fall through to the empty name.
	for (const auto& row : named) {
		if (row.track == track) {
			return row.name;
		}
	}
	return {};
}

// Size 0 stands for "not found", which spares callers a null check before they ask for the size.
std::unique_ptr<IDataSource> empty_source() {
	return std::make_unique<IBufferDataSource>(nullptr, 0);
}

// The bytes of a good file source, in memory; the file is closed after.
std::unique_ptr<IDataSource> read_whole(IDataSource& file) {
	const uint64_t size = file.get_size();
	auto bytes = std::make_unique<uint8_t[]>(size_t(size));
	file.seek(0);
	file.read_bytes(bytes.get(), size_t(size));
	return std::make_unique<IBufferDataSource>(std::move(bytes), size_t(size));
}
}  // namespace

std::unique_ptr<IDataSource> open_music_entry(const std::string& archive, int entry) {
	// Must come before the casts below, where -1 would turn into entry 4294967295. play_track can
	// get here with -1 when it lowers entry 0 of mainshp.flx for an FM driver.
	if (entry < 0) {
		return empty_source();
	}
	std::string rel = archive;
	// Cuts the leading alias so the same file can be sought in other folders:
	// "<STATIC>/mt32mus.dat" becomes "mt32mus.dat" and then "<PATCH>/mt32mus.dat". A name without
	// an alias is used whole.
	if (!archive.empty() && archive[0] == '<') {
		if (const size_t at = archive.find(">/"); at != std::string::npos) {
			rel = archive.substr(at + 2);
		}
	}
	const File_spec patch("<PATCH>/" + rel);
	// The bundle joins the search only when its alias is defined; the archive itself is passed
	// under its full name either way.
	Entry_buffer found = Path_aliases::is_defined("<BUNDLE>")
	                             ? Entry_buffer::from_file_list(archive, "<BUNDLE>/" + rel, patch, uint32_t(entry))
	                             : Entry_buffer::from_file_and_patch(archive, patch, uint32_t(entry));
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes = found.copy_bytes(size);
	if (!bytes) {
		return empty_source();
	}
	return std::make_unique<IBufferDataSource>(std::move(bytes), size);
}

Music_player::Music_player() {
	// Timbres are left for later. If this open fails because the audio front end is not up yet,
	// initialised stays false and a later call tries again.
	open_driver(false);
}

Music_player::~Music_player() {
	stop_digital();
	close_driver();
}

bool Music_player::digital_plays() const {
	AudioMixer* mixer = AudioMixer::get_instance();
	// A recording that ends by itself leaves its number in digital_instance, so the mixer has to
	// confirm that it still sounds.
	return digital_instance != -1 && mixer != nullptr && mixer->is_instance_playing(digital_instance);
}

bool Music_player::midi_plays(const std::shared_ptr<MidiDriver>& d) const {
	return d != nullptr && d->sequenceIsPlaying(0);
}

void Music_player::stop_digital() {
	if (digital_instance == -1) {
		return;
	}
	if (AudioMixer* mixer = AudioMixer::get_instance()) {
		mixer->stop_instance(digital_instance);
	}
	// The number is dropped even without a mixer, so a stale instance is not asked about later.
	digital_instance = -1;
}

bool Music_player::play_track(int track, bool repeat_track, int mode, const std::string& archive) {
	std::shared_ptr<MidiDriver> d = driver.load();
	if (mode == mode_midi) {
		if (!d) {
			// The result is ignored because open_driver also answers true when only digital music
			// came up; MIDI mode needs the driver itself.
			open_driver(true);
			d = driver.load();
			if (!d) {
				return false;
			}
		}
		if (is_stop_number(track)) {
			stop_track(false);
			return true;
		}
		// Asking again for the track that already sounds leaves it running, with its repeat
		// setting as it was.
		if (track == current_track && midi_plays(d)) {
			return true;
		}
	} else {
		if (mode == mode_digital && !digital) {
			return false;
		}
		if (mode == mode_either && !digital && !d) {
			// Here success with digital music alone is enough, so the driver may still be null
			// afterwards.
			if (!open_driver(true)) {
				return false;
			}
			d = driver.load();
		}
		if (is_stop_number(track)) {
			stop_track(false);
			return true;
		}
		if (track == current_track) {
			if (digital && digital_plays()) {
				return true;
			}
			// In digital mode a MIDI rendition of the same track does not count as playing, so the
			// request goes on and replaces it with the recording.
			if (mode != mode_digital && midi_plays(d)) {
				return true;
			}
		}
	}

	// Refused before stop_track, so the music now playing goes on undisturbed.
	if (game_type == BLACK_GATE && track == 0 && archive == "<STATIC>/mt32mus.dat") {
		return false;
	}

	stop_track(false);
	d = driver.load();
	// Set only after stop_track, which resets both fields. They keep these values even if nothing
	// below can play the track; the queries then still answer "not playing".
	current_track = track;
	repeat = repeat_track;

	if (mode != mode_midi && digital) {
		if (play_ogg_track(archive, track, repeat_track)) {
			return true;
		}
		stop_digital();
		if (mode == mode_digital || !d) {
			return false;
		}
		// An ambient track without its recording stays silent unless the
		// MIDI goes to an MT-32, whose rendering of it the games were made for.
		if (!is_mt32_output() && is_background_track(track) && archive == "<STATIC>/mt32mus.dat") {
			return false;
		}
	}
	if (!d) {
		return false;
	}

	std::string file = archive;
	int entry = track;
	// Only the data to read changes for FM drivers. The recording was already looked up, and the
	// timbre set is still chosen, under the name the caller gave.
	if (d->usesFMSynthesis()) {
		if (file == "<STATIC>/mt32mus.dat") {
			file = "<STATIC>/adlibmus.dat";
		} else if (file == "<STATIC>/intrordm.dat") {
			file = "<STATIC>/introadm.dat";
		} else if (file == "<STATIC>/mainshp.flx") {
			// In this archive the FM form lies one entry before the number asked for: track 28
			// reads entry 27.
			--entry;
		}
	}
	std::unique_ptr<IDataSource> source = open_music_entry(file, entry);
	if (source->get_size() == 0) {
		return false;
	}
	// The timbre set follows the archive asked for, as for a named file.
	return play_xmidi(d, *source, archive, 0, repeat_track);
}

// The order matters: choosing the timbres gives the conversion kind the reader needs, and may load
// a timbre set, which stops every sequence. Playing must therefore come last.
bool Music_player::play_xmidi(const std::shared_ptr<MidiDriver>& d, IDataSource& source, const std::string& file,
                              int track, bool repeat_track) {
	const int kind = select_timbres_for_file(file);
	XMidiFile reader(&source, kind, d->getName());
	// Checked before the cast below, which would turn a negative track into a huge index.
	if (track < 0) {
		return false;
	}
	Midi_event_list* list = reader.event_list(uint32_t(track));
	if (list == nullptr) {
		return false;
	}
	d->playSequence(0, list, repeat_track, 255, -1);
	return true;
}

bool Music_player::play_named_file(const std::string& file, int track, bool repeat_track, int mode) {
	std::shared_ptr<MidiDriver> d = driver.load();
	if (mode == mode_midi) {
		if (!d) {
			open_driver(true);
			if (!driver.load()) {
				return false;
			}
		}
		stop_track(false);
		if (is_stop_number(track)) {
			return true;
		}
		// A file's track has no game track number. While it sounds, is_track_playing,
		// playing_track and the time queries therefore report nothing; ogg_track_playing still
		// sees a recording.
		current_track = -1;
		repeat = repeat_track;
	} else {
		if (mode == mode_digital && !digital) {
			return false;
		}
		if (mode == mode_either && !digital && !d) {
			if (!open_driver(true)) {
				return false;
			}
		}
		stop_track(false);
		if (is_stop_number(track)) {
			return true;
		}
		current_track = -1;
		repeat = repeat_track;
		if (digital) {
			if (play_ogg_track(file, track, repeat_track)) {
				return true;
			}
			stop_digital();
			if (mode == mode_digital) {
				return false;
			}
		}
	}
	// Loaded again because the copy taken at the top is still null when the driver was opened
	// above.
	d = driver.load();
	if (!d) {
		return false;
	}

	std::string name = file;
	int number = track;
	if (d->usesFMSynthesis()) {
		if (name == "<STATIC>/endscore.xmi") {
			// For FM, tracks 1 and 2 become 3 and 4. This comes after the digital attempt, so the
			// recording is looked up by the caller's number.
			number += 2;
		} else if (name == "<STATIC>/r_sintro.xmi") {
			name = "<STATIC>/a_sintro.xmi";
		} else if (name == "<STATIC>/r_send.xmi") {
			name = "<STATIC>/a_send.xmi";
		}
	}
	std::unique_ptr<IDataSource> source;
	// Opening can fail by an exception or by a source that is not good. Both answer false, and the
	// earlier music has already been stopped by then.
	try {
		source = std::make_unique<IFileDataSource>(File_spec(name));
	} catch (const file_exception&) {
		return false;
	}
	if (!source->good()) {
		return false;
	}
	// The replaced name is passed on, which is harmless to the timbre choice: the MT-32 and FM
	// names of a piece are listed under the same set.
	return play_xmidi(d, *source, name, number, repeat_track);
}

std::string Music_player::ogg_name_for_file(int track) {
	// Three digits with leading zeros: track 7 looks for "007.ogg".
	const std::string name = printf_name("%03d.ogg", track);
	return file_exists("<PATCH>/music/" + name) ? name : std::string();
}

// The result is a bare file name, empty for no recording, or `name` itself when the recording is
// an entry inside that archive. play_ogg_track tells the last case by comparing the two.
std::string Music_player::ogg_name_for(const std::string& name, int track, std::string& base) {
	base = "<MUSIC>/";
	const bool bg = game_type == BLACK_GATE;
	const bool si = game_type == SERPENT_ISLE;
	// A numbered file in the patch folder wins over the standard name and can also give a
	// recording to a track that has none. With 005.ogg there, track 5 yields "005.ogg" whatever
	// the fallback.
	auto patch_or = [track](std::string fallback) {
		std::string patch = ogg_name_for_file(track);
		return patch.empty() ? fallback : patch;
	};

	if (name == "<DATA>/orvan.flx") {
		if (track == 4) {
			return "orvan.ogg";
		}
		// In these two games the other tracks of this archive have no recording; any other game
		// goes on to the general rule at the end.
		if (bg || si) {
			return {};
		}
	}
	if (bg) {
		if (name == "<STATIC>/intrordm.dat" || name == "<STATIC>/introadm.dat") {
			static constexpr const char* intro[] = {"00bg.ogg", "01bg.ogg", "02bg.ogg",
			                                        "03bg.ogg", "endcr01.ogg", "endcr02.ogg"};
			// The range test guards the array; a track outside 0 to 5 has an empty fallback but
			// may still have a numbered patch file.
			return patch_or(track >= 0 && track < 6 ? intro[track] : "");
		}
		if (name == "<STATIC>/endscore.xmi") {
			// Tracks 3 and 4 are the FM counterparts of 1 and 2, so each pair shares a recording.
			if (track == 1 || track == 3) {
				return "end01bg.ogg";
			}
			if (track == 2 || track == 4) {
				return "end02bg.ogg";
			}
			return {};
		}
		if (name == "<STATIC>/adlibmus.dat" || name == "<STATIC>/mt32mus.dat") {
			return patch_or(printf_name("%02dbg.ogg", track));
		}
		if (name == "<DATA>/orvan_bg.flx") {
			return name;
		}
		return {};
	}
	if (si) {
		if (name == "<STATIC>/mainshp.flx") {
			switch (track) {
			case 27:
			case 28:
				return "03bg.ogg";
			case 29:
			case 30:
				return "endcr01.ogg";
			case 31:
			case 32:
				return "endcr02.ogg";
			default:
				return {};
			}
		}
		if (name == "<STATIC>/mt32mus.dat" || name == "<STATIC>/adlibmus.dat") {
			// Above 70 the number is used directly, so track 71 gives "71si.ogg"; up to 70 the
			// name comes from the table.
			return patch_or(track > 70 ? printf_name("%02dsi.ogg", track) : si_game_track_name(track));
		}
		if (name == "<STATIC>/r_sintro.xmi" || name == "<STATIC>/a_sintro.xmi") {
			return "si01.ogg";
		}
		if (name == "<STATIC>/r_send.xmi" || name == "<STATIC>/a_send.xmi") {
			return "si13.ogg";
		}
		if (name == "<DATA>/orvan_si.flx") {
			return name;
		}
		return {};
	}
	// Games other than the two above keep their recordings in their own static folder, where track
	// 5 is "05mus.ogg".
	base = "<STATIC>/music/";
	return patch_or(printf_name("%02dmus.ogg", track));
}

bool Music_player::play_ogg_track(const std::string& name, int track, bool repeat_track) {
	std::string base;
	const std::string ogg = ogg_name_for(name, track, base);
	// Noted before the first test so that a failure on the way out leaves the name behind; only
	// success clears it.
	failed_digital_name = ogg;
	if (ogg.empty()) {
		return false;
	}

	std::unique_ptr<IDataSource> source;
	std::string path;
	// The recording is an entry of the archive, so the failure name carries its number too, as
	// "name:track".
	if (ogg == name) {
		failed_digital_name += ":" + std::to_string(track);
		source = open_music_entry(name, track);
		path = name;
	} else {
		// A patch copy wins over a bundle copy, and the base folder is used without a test; a
		// missing file there shows up when it is opened.
		if (file_exists("<PATCH>/music/" + ogg)) {
			path = "<PATCH>/music/" + ogg;
		} else if (Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/music/" + ogg)) {
			path = "<BUNDLE>/music/" + ogg;
		} else {
			path = base + ogg;
		}
		path = Path_aliases::expand_path(path);
		try {
			auto file = std::make_unique<IFileDataSource>(File_spec(path));
			// A good file is read into memory, so decoding on the audio thread does not wait for
			// the disk. One that is not good is passed on as it is and turned away by the test
			// below.
			source = file->good() ? read_whole(*file) : std::move(file);
		} catch (const file_exception&) {
			return false;
		}
	}
	if (!source->good()) {
		return false;
	}
	source->seek(0);
	if (!is_ogg_data(*source)) {
		std::cerr << "Failed to play OGG Music Track " << path << ". Reason: "
		          << "Not readable as an an Ogg" << std::endl;
		failed_digital_name = path;
		return false;
	}

	// The previous recording is stopped only once the new data has proved to be Ogg; the failures
	// above leave it playing.
	stop_digital();
	// The format test reads from the source, so it is rewound before the sample decodes it.
	source->seek(0);
	AudioMixer* mixer = AudioMixer::get_instance();
	if (mixer == nullptr) {
		return false;
	}
	auto* sample = new Corvath::OggAudioSample(std::move(source));
	// Percent to the mixer's 0 to 255 scale, rounded down: 100 gives 255 and 50 gives 127.
	const int volume = digital_volume * 255 / 100;
	const int id = mixer->play_sample(sample, repeat_track ? -1 : 0, AudioMixer::music_priority, false,
	                                  int(AudioMixer::unit_pitch), volume, volume);
	// Drops this function's own reference; a channel that took the sample holds another.
	sample->release();
	if (id == -1) {
		// No channel took it: the caller may still play the MIDI form.
		failed_digital_name = path;
		return false;
	}
	digital_instance = id;
	failed_digital_name.clear();
	return true;
}

void Music_player::stop_track(bool no_open) {
	std::shared_ptr<MidiDriver> d = driver.load();
	// With neither form of music up, a stop opens the driver first unless the caller forbids it.
	if (!digital && !d && !no_open) {
		if (!open_driver(false)) {
			return;
		}
		d = driver.load();
	}
	current_track = -1;
	repeat = false;
	if (digital) {
		stop_digital();
	}
	// Done with digital music on as well, since a track without a recording may have fallen back
	// to MIDI.
	if (d) {
		d->stopSequence(0);
	}
}

void Music_player::set_repeat(bool repeat_track) {
	if (digital) {
		if (digital_plays()) {
			// The mixer needs no null test, because digital_plays is true only when there is one.
			AudioMixer::get_instance()->set_loop_count(digital_instance, repeat_track ? -1 : 0);
		}
	} else if (std::shared_ptr<MidiDriver> d = driver.load()) {
		d->changeSequenceRepeat(0, repeat_track);
	}
	repeat = repeat_track;
}

bool Music_player::is_track_playing(int track) const {
	// The second test keeps is_track_playing(-1) from matching the idle state.
	if (track != current_track || current_track == -1) {
		return false;
	}
	if (digital && digital_plays()) {
		return true;
	}
	return midi_plays(driver.load());
}

int Music_player::playing_track() const {
	if (current_track == -1) {
		return -1;
	}
	if ((digital && digital_plays()) || midi_plays(driver.load())) {
		return current_track;
	}
	return -1;
}

int Music_player::track_time_ms(bool position) const {
	if (current_track == -1) {
		return -1;
	}
	if (digital && digital_plays()) {
		AudioMixer* mixer = AudioMixer::get_instance();
		return position ? mixer->sample_position_ms(digital_instance) : mixer->sample_length_ms(digital_instance);
	}
	if (std::shared_ptr<MidiDriver> d = driver.load(); midi_plays(d)) {
		return position ? d->sequencePositionMs(0) : d->sequenceLengthMs(0);
	}
	return -1;
}

bool Music_player::ogg_track_playing() const {
	// Does not look at current_track, so it also covers recordings started by play_named_file.
	return digital_plays();
}

void Music_player::set_ogg_volume(int percent, bool save) {
	const int v = std::clamp(percent, 0, 100);
	digital_volume = v;
	if (save && config != nullptr) {
		config->set_string_value("config/audio/midi/volume_ogg", std::to_string(v), true);
	}
	// A recording already playing is changed at once; later ones take the stored percentage when
	// they start.
	if (digital_plays()) {
		AudioMixer::get_instance()->set_volume(digital_instance, v * 255 / 100, v * 255 / 100);
	}
}

void Music_player::set_midi_volume(int percent, bool save) {
	std::shared_ptr<MidiDriver> d = driver.load();
	// Without a driver nothing is stored either, since the setting's key is built from the
	// driver's name and each driver keeps its own level.
	if (!d) {
		return;
	}
	const int v = std::clamp(percent, 0, 100);
	d->setGlobalVolume(v);
	if (save && config != nullptr) {
		config->set_string_for_key("config/audio/midi/volume_" + d->getName(), std::to_string(v), true);
	}
}

int Music_player::driver_volume() const {
	std::shared_ptr<MidiDriver> d = driver.load();
	return d ? d->globalVolume() : 0;
}

void Music_player::set_midi_paused(bool pause) {
	std::shared_ptr<MidiDriver> d = driver.load();
	if (!d) {
		return;
	}
	// Covers every sequence of the driver, not just the one the music plays on.
	for (int n = 0; n < d->maxSequenceCount(); ++n) {
		if (pause) {
			d->holdSequence(n);
		} else {
			d->resumeSequence(n);
		}
	}
}

void Music_player::produce_midi_samples(int16_t* buffer, uint32_t bytes) {
	// The copy keeps the driver alive while it renders, whatever the main
	// thread does to the player's reference meanwhile.
	std::shared_ptr<MidiDriver> d = driver.load();
	if (d && d->isOpen() && d->producesSamples()) {
		d->renderSamples(buffer, bytes);
	}
}

void Music_player::close_driver() {
	std::shared_ptr<MidiDriver> d = driver.load();
	if (!d) {
		return;
	}
	// The render hook must still reach a rendering driver while it closes:
	// its sequencer takes the close on the mixer's thread.
	d->destroyMidiDriver();
	driver.store(nullptr);
	// Lets a later open_driver build a driver again instead of returning early.
	initialised = false;
}
