// The music player's driver settings, instrument conversion and timbre sets.

#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_driver.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace {
// A timbre library: a whole file (entry -1), the driver's own set (-2) or an
// archive entry, and the kind the driver reads it as.
struct Timbre_library {
	std::string file;
	int entry;
	// Handed unchanged to the driver's readTimbreLibrary, so it must fit the file it stands
	// beside.
	int kind;
};

std::string engine_archive() {
	// The bundle's copy is preferred, but only if the file is really there.
	if (Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/orvan.flx")) {
		return "<BUNDLE>/orvan.flx";
	}
	return "<DATA>/orvan.flx";
}

// Chooses by game and set, then by output: FM drivers get the second half of each pair. In the
// .tim and .flx files entry 0 serves the MT-32 side and entry 1 the FM side.
Timbre_library timbre_library_for(int game, int set, bool fm) {
	auto pick = [fm](const char* mt32_file, int mt32_entry, int mt32_kind, const char* fm_file, int fm_entry,
	                 int fm_kind) {
		return fm ? Timbre_library{fm_file, fm_entry, fm_kind} : Timbre_library{mt32_file, mt32_entry, mt32_kind};
	};
	// Tested before the game, so music outside the listed files gets the same timbres in every
	// game.
	if (set == Music_player::timbres_none) {
		return fm ? Timbre_library{"FMOPL_SETGM", -2, 6} : Timbre_library{engine_archive(), 18, 5};
	}
	if (game == BLACK_GATE) {
		if (set == Music_player::timbres_intro) {
			return pick("<STATIC>/u7intro.tim", 0, 1, "<STATIC>/u7intro.tim", 1, 0);
		}
		if (set == Music_player::timbres_endgame) {
			return pick("<STATIC>/xmidi.mt", -1, 3, "<STATIC>/xmidi.ad", -1, 2);
		}
		// Reached by both the menu and the game set, so Black Gate uses its in-game voices for
		// menu music too.
		return pick("<STATIC>/u7voice.flx", 0, 1, "<STATIC>/u7voice.flx", 1, 0);
	}
	if (game == SERPENT_ISLE && set == Music_player::timbres_menu) {
		return pick("<STATIC>/mainmenu.tim", 0, 1, "<STATIC>/mainmenu.tim", 1, 0);
	}
	// Serves the remaining Serpent Isle sets and all sets but "none" in other games.
	return pick("<STATIC>/xmidi.mt", -1, 3, "<STATIC>/xmidi.ad", -1, 2);
}

int timbre_set_of_file(const std::string& file) {
	static constexpr struct {
		const char* file;
		int set;
	} sets[] = {
		{"<STATIC>/mt32mus.dat", Music_player::timbres_game},
		{"<STATIC>/adlibmus.dat", Music_player::timbres_game},
		{"<STATIC>/mainshp.flx", Music_player::timbres_menu},
		{"<STATIC>/intrordm.dat", Music_player::timbres_menu},
		{"<STATIC>/introadm.dat", Music_player::timbres_menu},
		{"<STATIC>/endscore.xmi", Music_player::timbres_endgame},
		{"<STATIC>/r_send.xmi", Music_player::timbres_endgame},
		{"<STATIC>/a_send.xmi", Music_player::timbres_endgame},
		{"<STATIC>/r_sintro.xmi", Music_player::timbres_intro},
		{"<STATIC>/a_sintro.xmi", Music_player::timbres_intro},
		{"<DATA>/orvan_si.flx", Music_player::timbres_intro},
	};
	// Names are compared exactly, alias included, so a path in expanded form counts as unlisted
	// and gets no set.
	for (const auto& row : sets) {
		if (file == row.file) {
			return row.set;
		}
	}
	return Music_player::timbres_none;
}

std::string read_text(const std::string& key, const std::string& default_value) {
	// Preset so that the default also holds when there is no configuration.
	std::string value = default_value;
	if (config != nullptr) {
		config->get_string(key, value, default_value);
	}
	return value;
}

int music_player_settings_read_percent(const std::string& key, int default_value) {
	int32_t value = default_value;
	if (config != nullptr) {
		config->get_int(key, value, default_value);
	}
	// A setting outside the range is pulled in: 150 becomes 100 and -5 becomes 0.
	return std::clamp(int(value), 0, 100);
}

void store(const std::string& key, const std::string& value, bool save) {
	if (config != nullptr) {
		config->set_string_for_key(key, value, save);
	}
}
}  // namespace

bool Music_player::open_driver(bool load_timbres) {
	// A finished setup is kept until close_driver or select_driver clears the flag. Success means
	// that either form of music is available.
	if (initialised) {
		return driver.load() != nullptr || digital;
	}
	Audio* audio = Audio::get_ptr();
	const bool front_end_open = audio != nullptr && audio->is_open();
	const bool enabled = front_end_open && audio->is_music_enabled() && audio->is_audio_enabled();
	// Before the front end is open (the mixer makes the player first) the
	// switch says nothing about the user's wish, and storing it would turn
	// music off at the next start.
	if (front_end_open) {
		store("config/audio/midi/enabled", enabled ? "yes" : "no", true);
	}

	// The two defaults differ: loading at startup needs an explicit "yes", while loading on play
	// is on for anything but "no".
	const bool on_startup = read_text("config/audio/midi/precacheTimbers/onStartup", "no") == "yes";
	const bool on_play = read_text("config/audio/midi/precacheTimbers/onPlay", "yes") != "no";
	LowLevelMidiDriver::precacheTimbresOnStartup = on_startup;
	LowLevelMidiDriver::precacheTimbresOnPlay = on_play;
	std::cout << "Timbers Precached: "
	          << (on_startup ? (on_play ? "On startup and play" : "On startup only")
	                         : (on_play ? "On play only" : "Never"))
	          << std::endl;

	// Leaves initialised false, so the next call reads the switches again.
	if (!enabled) {
		driver.store(nullptr);
		return false;
	}

	digital = read_text("config/audio/midi/use_oggs", "no") == "yes";
	store("config/audio/midi/use_oggs", digital ? "yes" : "no", true);

	const std::string configured = read_text("config/audio/midi/driver", "default");
	// The old words "normal" and "digital" are replaced in the configuration by "default";
	// "digital" also turns on the separate setting for recordings.
	if (configured == "normal") {
		store("config/audio/midi/driver", "default", true);
		driver_name = "default";
	} else if (configured == "digital") {
		digital = true;
		store("config/audio/midi/driver", "default", true);
		store("config/audio/midi/use_oggs", "yes", true);
		driver_name = "default";
	} else {
		store("config/audio/midi/driver", configured, true);
		driver_name = configured;
	}
	std::cout << "OGG Vorbis Digital Music: " << (digital ? "Enabled" : "Disabled") << std::endl;

	AudioMixer* mixer = AudioMixer::get_instance();
	// Without a mixer the driver is made for 44100 Hz stereo.
	const uint32_t rate = mixer != nullptr ? uint32_t(mixer->get_sample_rate()) : 44100;
	const bool stereo = mixer == nullptr || mixer->get_stereo();
	std::shared_ptr<MidiDriver> made = MidiDriver::createMidiDriver(configured, rate, stereo);
	driver.store(made);

	if (made) {
		const std::string key = "config/audio/midi/volume_" + made->getName();
		// Without a stored value the driver keeps its own level, brought into 0 to 100. The result
		// is stored under the driver's name, so each driver has its own setting.
		const int v = music_player_settings_read_percent(key, made->globalVolume());
		store(key, std::to_string(v), false);
		made->setGlobalVolume(v);
	}
	digital_volume = music_player_settings_read_percent("config/audio/midi/volume_ogg", digital_volume);
	store("config/audio/midi/volume_ogg", std::to_string(digital_volume), false);

	const std::string general = read_text("config/audio/midi/convert", "gm");
	const std::string convert_key = "config/audio/midi/convert_" + (made ? made->getName() : driver_name);
	// The driver's own key wins, and the general "convert" setting is only its default.
	std::string text = read_text(convert_key, general);
	// The unsigned char matters: tolower is undefined for negative values other than EOF, which a
	// plain char can hold.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	if (text == "gm") {
		conversion = 1;
	} else if (text == "gs") {
		conversion = 2;
	} else if (text == "gs127") {
		conversion = 3;
	} else if (text == "gs127drum") {
		// Treated as plain "gs", and the stored text is changed to match.
		conversion = 2;
		text = "gs";
	} else if (text == "fakemt32") {
		conversion = 0;
	} else if (text == "mt32") {
		// Real MT-32 output needs a driver that can address one; otherwise the choice drops to
		// "fakemt32" in the stored text too.
		if (made && made->canDriveRealMT32()) {
			conversion = 4;
		} else {
			conversion = 0;
			text = "fakemt32";
		}
	} else if (text == "none") {
		conversion = 4;
		store("config/audio/midi/convert", "mt32", true);
	} else {
		conversion = 1;
		text = "gm";
	}
	// FM drivers and MT-32 emulations do not use the conversion, as select_timbres_for_file shows,
	// so no text is stored for them.
	if (made && !made->usesFMSynthesis() && !made->emulatesMT32()) {
		store(convert_key, text, false);
	}

	if (config != nullptr) {
		// Writes out together the values stored above without an immediate save.
		config->write_back();
	}
	initialised = true;

	if (made) {
		// The new driver holds no timbres yet. Forgetting the last library keeps load_timbre_set
		// from taking it as already loaded.
		timbre_file.clear();
		if (load_timbres) {
			load_timbre_set();
		}
		return true;
	}
	return digital;
}

bool Music_player::select_driver(const std::string& name, bool digital_music) {
	const bool digital_busy = digital && digital_plays();
	// A new driver name alone does not interrupt a playing recording: it is only stored, and
	// open_driver returns early. A change of the digital switch tears everything down even then.
	if ((name != driver_name && !digital_busy) || digital_music != digital) {
		stop_track(false);
		if (std::shared_ptr<MidiDriver> d = driver.load()) {
			d->destroyMidiDriver();
		}
		driver.store(nullptr);
		initialised = false;
	}
	digital = digital_music;
	driver_name = name;
	// Both settings must be stored before open_driver, which takes the driver and the digital
	// switch from the configuration.
	store("config/audio/midi/driver", name, true);
	store("config/audio/midi/use_oggs", digital_music ? "yes" : "no", true);
	return open_driver(true);
}

void Music_player::set_timbre_set(int set) {
	if (set != timbre_set) {
		// Set first, because load_timbre_set picks the library from this field.
		timbre_set = set;
		load_timbre_set();
	}
}

void Music_player::load_timbre_set() {
	std::shared_ptr<MidiDriver> d = driver.load();
	if (!d) {
		return;
	}
	// Changing timbres silences all music, recordings included, even if the library turns out to
	// be loaded already. Callers must start their track after this, not before.
	if (digital && digital_instance != -1) {
		stop_digital();
	}
	for (int n = 0; n < d->maxSequenceCount(); ++n) {
		d->stopSequence(n);
	}
	if (d->needsNoTimbres()) {
		return;
	}
	const bool fm = d->usesFMSynthesis();
	// Other drivers play converted music with their own instruments; only conversion 4, the
	// unconverted MT-32 form, needs timbres sent to them.
	if (!fm && !d->emulatesMT32() && conversion != 4) {
		return;
	}
	const Timbre_library lib = timbre_library_for(game_type, timbre_set, fm);
	// The game is compared as well because the same "<STATIC>" name can stand for another game's
	// file.
	if (lib.file == timbre_file && lib.entry == timbre_entry && int(game_type) == timbre_game) {
		return;
	}
	timbre_file = lib.file;
	timbre_entry = lib.entry;
	timbre_game = game_type;

	// There is no file to read here: the driver gets a null source and the kind alone.
	if (lib.entry == -2) {
		d->readTimbreLibrary(nullptr, lib.kind);
		return;
	}
	if (lib.entry == -1) {
		std::unique_ptr<IDataSource> source;
		try {
			source = std::make_unique<IFileDataSource>(File_spec(lib.file));
		} catch (const file_exception&) {
			return;
		}
		if (source->good()) {
			d->readTimbreLibrary(source.get(), lib.kind);
		}
		return;
	}
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes = Archive_entry::read(Archive_entry{File_spec(lib.file), uint32_t(lib.entry)}, size);
	// A missing entry gives length 0 whatever size holds, and the driver is still called, with an
	// empty source. The length is taken before the buffer is moved away.
	const size_t length = bytes ? size : 0;
	IBufferDataSource source(std::move(bytes), length);
	d->readTimbreLibrary(&source, lib.kind);
}

// The timbre set is switched first, which can stop all music, so this must run before a sequence
// starts.
int Music_player::select_timbres_for_file(const std::string& file) {
	const int set = timbre_set_of_file(file);
	set_timbre_set(set);
	std::shared_ptr<MidiDriver> d = driver.load();
	if (!d || d->usesFMSynthesis() || d->emulatesMT32()) {
		// These drivers play the notes with the timbres just chosen, so the user's conversion
		// setting has no say.
		return 4;
	}
	// Under "fakemt32", or "mt32" on a driver that needs no timbres, a listed file is read with
	// kind 4 and an unlisted one with 0.
	if (conversion == 0 || (conversion == 4 && d->needsNoTimbres())) {
		return set != timbres_none ? 4 : 0;
	}
	// For the rest it is the other way round: with "gs" (2), mt32mus.dat is read with kind 2 and
	// an unlisted file with 4.
	return set != timbres_none ? conversion : 4;
}

bool Music_player::is_mt32_output() const {
	std::shared_ptr<MidiDriver> d = driver.load();
	// Conversions 0 and 4, "fakemt32" and "mt32", count as MT-32 output even when the driver
	// emulates nothing; an FM driver never does. play_track relies on this for ambient tracks
	// without a recording.
	return d && (d->emulatesMT32() || conversion == 0 || conversion == 4) && !d->usesFMSynthesis();
}
