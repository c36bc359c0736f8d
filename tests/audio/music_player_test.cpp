/*
 * Drives the music player against fake MIDI drivers and small generated music files, and checks
 * what it plays, stores in the settings and reports. A test sets the driver traits and settings
 * first and then asks the fixture for the player, because both are read while the driver opens.
 * What the player chose is read back from the notes and timbre loads the driver recorded, from the
 * mixer instance of a recording, or from the name of a digital track that failed. Notes and driver
 * volumes arrive from other threads, so the tests poll for them. Tables that need a fresh player
 * destroy the audio front end after each row.
 */
#include "audio/music_player.h"

#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio_fixture.h"
#include "support/audio_fixtures.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {
using audio_test::Audio_test;
using test_support::Bytes;
using test_support::Xmidi_track;

// A driver that records what the player asks of it, with the traits of the
// driver kinds the player tells apart.
class Recording_driver : public test_support::Fake_midi_driver {
public:
	// One timbre library request. The defaulted comparison lets a test match size, kind and
	// leading bytes in a single check.
	struct Load {
		int64_t size;  // -1 without a source
		int kind;
		Bytes head;  // the first bytes of the source
		bool operator==(const Load&) const = default;
	};
	explicit Recording_driver(const char* name) : Fake_midi_driver(false, 0, name) {}
	bool needsNoTimbres() override { return no_timbres; }
	// Keeps only enough of the source to recognise it: a file holding "XMTfile" is recorded as
	// size 7 with head "XMTf". A null source is a valid request and leaves size -1 and an empty
	// head. The source is read before the lock is taken, so the lock covers only the list.
	void readTimbreLibrary(IDataSource* source, int kind) override {
		Load load{-1, kind, {}};
		if (source != nullptr) {
			load.size = int64_t(source->get_size());
			// Capped at the source's own size, so a source shorter than four bytes is not read
			// past its end.
			load.head.resize(std::min<size_t>(size_t(load.size), 4));
			source->read_bytes(load.head.data(), load.head.size());
		}
		std::lock_guard lock(mutex);
		loads.push_back(load);
	}
	// Hands over the list and leaves it empty, so each call answers only for the loads since the
	// call before. Tests also call it just to discard the loads made while the driver opened.
	std::vector<Load> taken_loads() {
		std::lock_guard lock(mutex);
		return std::exchange(loads, {});
	}
	// The notes of every note-on sent so far.
	std::vector<int> notes() const {
		std::vector<int> out;
		for (const Sent& s : sent_short()) {
			// The status is in the low byte, then the note, then the velocity: 0x642D90 is a
			// note-on for note 45 at velocity 100. A note-on with velocity 0 means note-off in
			// MIDI and is left out.
			if ((s.message & 0xF0) == 0x90 && ((s.message >> 16) & 0xFF) != 0) {
				out.push_back(int((s.message >> 8) & 0xFF));
			}
		}
		return out;
	}
	bool no_timbres = false;

private:
	// Guards loads, which readTimbreLibrary fills and taken_loads empties.
	std::mutex mutex;
	std::vector<Load> loads;
};

// The traits of the next driver the table makes, and the last one made.
struct Next_driver {
	// The traits stay in force for every later driver until a test resets them. The pointer to the
	// last driver is weak, so watching a driver does not keep it alive after the player has let go
	// of it.
	bool fm = false, emulates = false, real_mt32 = false, no_timbres = false;
	std::weak_ptr<Recording_driver> made;
};
// Global because the descriptors' factories take no arguments, which leaves no other way to pass
// traits to the driver being made.
Next_driver next_driver;

// Copies the traits before the driver is handed out, so the player sees them from its first query.
// Changing next_driver afterwards has no effect on a driver that already exists.
std::shared_ptr<MidiDriver> make_recording(const char* name) {
	auto d = std::make_shared<Recording_driver>(name);
	d->fm = next_driver.fm;
	d->emulates = next_driver.emulates;
	d->real_mt32 = next_driver.real_mt32;
	d->no_timbres = next_driver.no_timbres;
	next_driver.made = d;
	return d;
}
const MidiDriverDescriptor rec_descriptor{"Rec", [] { return make_recording("Rec"); }};
const MidiDriverDescriptor other_descriptor{"Other", [] { return make_recording("Other"); }};
// A driver that never starts.
const MidiDriverDescriptor broken_descriptor{
	"Broken", [] { return std::shared_ptr<MidiDriver>(test_support::Fake_midi_driver::make(true, 3, "Broken")); }};

// One long note that names the track: the player's choice shows in the note.
Bytes tune(int note) {
	return test_support::xmidi_file({Xmidi_track().program(0, 1).note(0, uint8_t(note), 100, 120 * 60).end().bytes()});
}
// One file with several tracks, where the sequence number picks the track. In music_archive the
// number picks an entry, and each entry is a whole file.
Bytes tunes(std::initializer_list<int> notes) {
	std::vector<Bytes> tracks;
	for (int n : notes) {
		tracks.push_back(Xmidi_track().note(0, uint8_t(n), 100, 120 * 60).end().bytes());
	}
	return test_support::xmidi_file(tracks);
}
// Entries of a music archive, each a one-note tune of its own.
Bytes music_archive(int first_note, int count) {
	// Entry i holds note first_note + i, so with first_note 40 a request for track 5 must sound
	// note 45.
	std::vector<Bytes> entries;
	for (int i = 0; i < count; ++i) {
		entries.push_back(tune(first_note + i));
	}
	return test_support::flex_file(entries);
}
// A stereo 440 Hz tone at 22050 frames a second. Tests give copies different lengths to tell by
// the track length which one was opened.
Bytes ogg_tone(int seconds = 4) {
	return test_support::ogg_file({{22050, 2, test_support::sine_wave(440, 22050, 22050 * seconds, 2)}});
}

class MusicPlayer : public Audio_test {
protected:
	void SetUp() override {
		Audio_test::SetUp();
		next_driver = {};
		// The first descriptor is the one a default or unknown driver name ends up with, so Rec
		// has to stay in front. The old table is kept for TearDown to put back.
		old_table = MidiDriver::replaceDriverTable({&rec_descriptor, &other_descriptor});
	}
	void TearDown() override {
		Audio_test::TearDown();
		MidiDriver::replaceDriverTable(old_table);
		next_driver = {};
	}
	// The audio front end started and the player's driver opened from the
	// settings as they stand.
	Music_player& player() {
		Audio& audio = start();
		Music_player* p = audio.music_player();
		EXPECT_NE(p, nullptr);
		// The driver reports its settings on standard output as it opens. The text is kept for the
		// tests that check those lines.
		testing::internal::CaptureStdout();
		p->open_driver(true);
		last_stdout = testing::internal::GetCapturedStdout();
		return *p;
	}
	// Null when no recording driver has been made yet, or when the last one has been destroyed.
	std::shared_ptr<Recording_driver> driver() const { return next_driver.made.lock(); }
	void set(const std::string& key, const std::string& value) { settings->set_string_for_key(key, value, true); }
	// Waits until the driver sent the note.
	bool sounds(int note) {
		// The recorded notes are never cleared, so this also answers true for a note that sounded
		// earlier. A test that wants to see a restart has to count the notes instead. Without a
		// driver the answer is false at once, with no waiting.
		auto d = driver();
		return d && eventually([&] {
			       const std::vector<int> n = d->notes();
			       return std::find(n.begin(), n.end(), note) != n.end();
		       });
	}

	std::vector<const MidiDriverDescriptor*> old_table;
	std::string last_stdout;
};

TEST_F(MusicPlayer, ArchiveEntriesPlayOnSequenceZeroAndStopNumbersStop) {
	// Entries 0 to 7 sound notes 40 to 47, so track 5 is note 45 and track 30 lies beyond the end.
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	Music_player& p = player();
	ASSERT_NE(driver(), nullptr);
	EXPECT_TRUE(p.play_track(5, true, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	EXPECT_TRUE(sounds(45));
	EXPECT_EQ(p.get_current_track(), 5);
	EXPECT_TRUE(p.is_track_playing(5));
	EXPECT_EQ(p.playing_track(), 5);
	EXPECT_GT(p.track_length_ms(), 0);
	EXPECT_GE(p.track_position_ms(), 0);

	// The same track goes on: no second note-on.
	EXPECT_TRUE(p.play_track(5, true, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
	EXPECT_EQ(driver()->notes().size(), 1u);

	// Black Gate refuses track 0 of its game music and leaves the track playing.
	EXPECT_FALSE(p.play_track(0, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	EXPECT_TRUE(p.is_track_playing(5));

	// Both 255 and -1 mean stop. Track 3 is started first in each pass so that there is something
	// to stop, and the stop itself counts as success.
	for (int stop : {255, -1}) {
		SCOPED_TRACE(stop);
		EXPECT_TRUE(p.play_track(3, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
		EXPECT_TRUE(p.play_track(stop, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
		EXPECT_EQ(p.get_current_track(), -1);
		EXPECT_EQ(p.playing_track(), -1);
		EXPECT_EQ(p.track_length_ms(), -1);
	}

	// A missing entry fails after the old track has stopped.
	EXPECT_TRUE(p.play_track(2, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	EXPECT_FALSE(p.play_track(30, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	// The number asked for is remembered even though the entry could not be played, so the current
	// track alone does not show that music is sounding. For that, is_track_playing and
	// playing_track have to be asked.
	EXPECT_EQ(p.get_current_track(), 30);
	EXPECT_FALSE(p.is_track_playing(30));
	EXPECT_EQ(p.playing_track(), -1);
}

TEST_F(MusicPlayer, NamedFilesRestartAndHaveNoTrackNumber) {
	// Sequence n holds note 60 + n, so sequence 1 must sound 61. Sequence 9 does not exist.
	dir.write("STATIC/endscore.xmi", tunes({60, 61, 62, 63, 64, 65}));
	Music_player& p = player();
	EXPECT_TRUE(p.play_named_file("<STATIC>/endscore.xmi", 1, false, Music_player::mode_midi));
	EXPECT_TRUE(sounds(61));
	// A named file sounds without a track number, so the queries that go by number answer -1 while
	// it plays.
	EXPECT_EQ(p.playing_track(), -1);
	EXPECT_EQ(p.track_length_ms(), -1);
	EXPECT_TRUE(p.play_named_file("<STATIC>/endscore.xmi", 1, false, Music_player::mode_midi));
	// Asking for the same named file starts it over, which shows as a second note-on. An archive
	// track asked for again goes on instead.
	EXPECT_TRUE(eventually([&] { return driver()->notes().size() == 2; })) << "restarted";
	EXPECT_FALSE(p.play_named_file("<STATIC>/endscore.xmi", 9, false, Music_player::mode_midi));
	EXPECT_FALSE(p.play_named_file("<STATIC>/missing.xmi", 0, false, Music_player::mode_midi));
	// 255 stops the music here as well, and so succeeds although the file has no such sequence.
	EXPECT_TRUE(p.play_named_file("<STATIC>/endscore.xmi", 255, false, Music_player::mode_midi));
}

TEST_F(MusicPlayer, AnFmDriverPlaysTheAdlibForms) {
	// Has to be set before player(), since the traits are copied when the driver is made.
	next_driver.fm = true;
	// Each file has its own range of notes, so the note heard tells both the file and the entry
	// that were used.
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	dir.write("STATIC/adlibmus.dat", music_archive(70, 8));
	dir.write("STATIC/mainshp.flx", music_archive(20, 8));
	dir.write("STATIC/endscore.xmi", tunes({60, 61, 62, 63, 64, 65}));
	dir.write("STATIC/r_sintro.xmi", tunes({90}));
	dir.write("STATIC/a_sintro.xmi", tunes({95}));
	Music_player& p = player();
	// The file and number asked for, and the note of what must play instead. Track 3 of
	// mt32mus.dat comes from adlibmus.dat as 70 + 3. In mainshp.flx a request for 4 sounds 23,
	// which is entry 3, and in endscore.xmi a request for 1 sounds 63, which is sequence 3. The
	// r_sintro.xmi request is served from a_sintro.xmi.
	struct Case {
		const char* file;
		int track;
		bool named;
		int note;
	} cases[] = {
		{"<STATIC>/mt32mus.dat", 3, false, 73},
		{"<STATIC>/mainshp.flx", 4, false, 23},
		{"<STATIC>/endscore.xmi", 1, true, 63},
		{"<STATIC>/r_sintro.xmi", 0, true, 95},
	};
	// One driver serves all rows and its notes pile up, so the expected notes must differ from row
	// to row.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		EXPECT_TRUE(c.named ? p.play_named_file(c.file, c.track, false, Music_player::mode_midi)
		                    : p.play_track(c.track, false, Music_player::mode_midi, c.file));
		EXPECT_TRUE(sounds(c.note));
	}
}

// The digital name of every row, as the failed digital name shows it when no
// such file exists.
TEST_F(MusicPlayer, DigitalNamesFollowTheGameAndTheMusic) {
	// This file can be found but is not a recording. Track 7 therefore resolves to the patch
	// folder and still fails to play, which leaves its full path as the failed name.
	dir.write("PATCH/music/007.ogg", std::string("x"));
	// Most rows sit at the edges of a range. With Serpent Isle's game music, track 0 becomes 09
	// and 29 becomes 38, nine higher. Tracks 30 and 38 become 40 and 48, ten higher, and 44
	// becomes 55, eleven higher. Tracks 50 and 63 map to si names, 70 shares 03bg with the main
	// menu, and 71 keeps its own number with an si ending.
	struct Case {
		Orvan_Game game;
		const char* name;
		int track;
		const char* digital;  // empty: none
	} cases[] = {
		{BLACK_GATE, "<DATA>/orvan.flx", 4, "orvan.ogg"},
		{SERPENT_ISLE, "<DATA>/orvan.flx", 4, "orvan.ogg"},
		{DEV_GAME, "<DATA>/orvan.flx", 4, "orvan.ogg"},
		{BLACK_GATE, "<DATA>/orvan.flx", 3, ""},
		{SERPENT_ISLE, "<DATA>/orvan.flx", 5, ""},
		{BLACK_GATE, "<STATIC>/intrordm.dat", 0, "00bg.ogg"},
		{BLACK_GATE, "<STATIC>/introadm.dat", 3, "03bg.ogg"},
		{BLACK_GATE, "<STATIC>/intrordm.dat", 4, "endcr01.ogg"},
		{BLACK_GATE, "<STATIC>/intrordm.dat", 5, "endcr02.ogg"},
		{BLACK_GATE, "<STATIC>/intrordm.dat", 6, ""},
		{BLACK_GATE, "<STATIC>/intrordm.dat", 7, "PATCH"},
		{BLACK_GATE, "<STATIC>/endscore.xmi", 1, "end01bg.ogg"},
		{BLACK_GATE, "<STATIC>/endscore.xmi", 3, "end01bg.ogg"},
		{BLACK_GATE, "<STATIC>/endscore.xmi", 4, "end02bg.ogg"},
		{BLACK_GATE, "<STATIC>/endscore.xmi", 5, ""},
		{BLACK_GATE, "<STATIC>/mt32mus.dat", 5, "05bg.ogg"},
		{BLACK_GATE, "<STATIC>/adlibmus.dat", 7, "PATCH"},
		{BLACK_GATE, "<DATA>/orvan_bg.flx", 3, "<DATA>/orvan_bg.flx:3"},
		{BLACK_GATE, "<STATIC>/a_send.xmi", 1, ""},
		{SERPENT_ISLE, "<STATIC>/mainshp.flx", 28, "03bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mainshp.flx", 29, "endcr01.ogg"},
		{SERPENT_ISLE, "<STATIC>/mainshp.flx", 32, "endcr02.ogg"},
		{SERPENT_ISLE, "<STATIC>/mainshp.flx", 33, ""},
		{SERPENT_ISLE, "<STATIC>/adlibmus.dat", 0, "09bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 29, "38bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 30, "40bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 38, "48bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/adlibmus.dat", 40, ""},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 44, "55bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 49, ""},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 50, "si02.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 60, ""},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 63, "si14.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 70, "03bg.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 71, "71si.ogg"},
		{SERPENT_ISLE, "<STATIC>/mt32mus.dat", 7, "PATCH"},
		{SERPENT_ISLE, "<STATIC>/r_sintro.xmi", 0, "si01.ogg"},
		{SERPENT_ISLE, "<STATIC>/a_send.xmi", 0, "si13.ogg"},
		{SERPENT_ISLE, "<DATA>/orvan_si.flx", 2, "<DATA>/orvan_si.flx:2"},
		{SERPENT_ISLE, "<STATIC>/endscore.xmi", 1, ""},
		{DEV_GAME, "<STATIC>/mt32mus.dat", 8, "08mus.ogg"},
		{DEV_GAME, "<STATIC>/mt32mus.dat", 7, "PATCH"},
	};
	testing::internal::CaptureStdout();
	// A player made on its own, with no front end started and no driver opened, is enough here
	// because the digital lookup is called directly.
	Music_player p;
	testing::internal::GetCapturedStdout();
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.track) + " game " + std::to_string(c.game));
		// One player serves every row, so the game has to be looked up at each call and not
		// remembered from construction.
		game_type = c.game;
		testing::internal::CaptureStderr();
		EXPECT_FALSE(p.play_ogg_track(c.name, c.track, false));
		testing::internal::GetCapturedStderr();
		// "PATCH" in the table stands for a path inside the test's own folder, which is known only
		// at run time.
		const std::string expected =
			std::string(c.digital) == "PATCH" ? folder("PATCH") + "/music/007.ogg" : std::string(c.digital);
		EXPECT_EQ(p.get_failed_digital_name(), expected);
	}
	// The name and the folder come back separately. The folder depends on the game:
	// <STATIC>/music/ for the development game, <MUSIC>/ for Serpent Isle.
	std::string base;
	game_type = DEV_GAME;
	EXPECT_EQ(Music_player::ogg_name_for("<STATIC>/mt32mus.dat", 8, base), "08mus.ogg");
	EXPECT_EQ(base, "<STATIC>/music/");
	game_type = SERPENT_ISLE;
	Music_player::ogg_name_for("<STATIC>/mt32mus.dat", 8, base);
	EXPECT_EQ(base, "<MUSIC>/");
}

TEST_F(MusicPlayer, DigitalTracksAreSoughtInPatchBundleAndMusicFolders) {
	Path_aliases::set_alias("<MUSIC>", folder("MUSIC"));
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	set("config/audio/midi/use_oggs", "yes");
	Music_player& p = player();
	ASSERT_TRUE(p.is_digital());
	// Each copy is of its own length; the nearer folder wins.
	struct Case {
		// The copies are written from the farthest folder to the nearest and none is removed, so
		// in each pass the newest file has to win over those already there. The lengths of 2, 3
		// and 4 seconds show which one was opened.
		const char* where;
		int seconds;
	} cases[] = {{"MUSIC/05bg.ogg", 2}, {"BUNDLE/music/05bg.ogg", 3}, {"PATCH/music/05bg.ogg", 4}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.where);
		dir.write(c.where, ogg_tone(c.seconds));
		EXPECT_TRUE(p.play_track(5, true, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
		EXPECT_TRUE(p.ogg_track_playing());
		EXPECT_TRUE(p.is_track_playing(5));
		EXPECT_EQ(p.get_failed_digital_name(), "");
		// A loop count of -1 is what a repeating track gets.
		EXPECT_EQ(AudioMixer::get_instance()->loop_count(p.get_digital_instance()), -1);
		EXPECT_NEAR(p.track_length_ms(), c.seconds * 1000, 50);
		// The same track again goes on.
		const int instance = p.get_digital_instance();
		EXPECT_TRUE(p.play_track(5, true, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
		// An unchanged instance number proves that the recording was left running and not started
		// again.
		EXPECT_EQ(p.get_digital_instance(), instance);
		// Without this stop the next pass would find track 5 still playing and go on with the old
		// copy, never looking at the new file.
		p.stop_track(true);
		EXPECT_EQ(p.get_digital_instance(), -1);
		EXPECT_FALSE(AudioMixer::get_instance()->is_instance_playing(instance));
	}
	Path_aliases::remove_alias("<MUSIC>");
}

TEST_F(MusicPlayer, DigitalFailuresNameWhatWasTried) {
	Path_aliases::set_alias("<MUSIC>", folder("MUSIC"));
	set("config/audio/midi/use_oggs", "yes");
	dir.write("MUSIC/06bg.ogg", std::string("not a recording"));
	// Entry 0 is a real recording and entry 1 is empty. Inside an archive a failed track is named
	// by archive and entry number, not by a file path.
	dir.write("DATA/orvan_bg.flx", test_support::flex_file({ogg_tone(), {}, test_support::bytes_of("junk")}));
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	Music_player& p = player();

	testing::internal::CaptureStderr();
	EXPECT_FALSE(p.play_track(6, false, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
	const std::string err = testing::internal::GetCapturedStderr();
	const std::string path = folder("MUSIC") + "/06bg.ogg";
	// The whole line is compared, with the alias resolved to the real folder, so any change to the
	// message's wording has to be made here too.
	EXPECT_EQ(err, "Failed to play OGG Music Track " + path + ". Reason: Not readable as an an Ogg\n");
	EXPECT_EQ(p.get_failed_digital_name(), path);

	EXPECT_FALSE(p.play_track(1, false, Music_player::mode_digital, "<DATA>/orvan_bg.flx"));
	EXPECT_EQ(p.get_failed_digital_name(), "<DATA>/orvan_bg.flx:1");
	EXPECT_TRUE(p.play_track(0, false, Music_player::mode_digital, "<DATA>/orvan_bg.flx"));
	EXPECT_TRUE(p.ogg_track_playing());

	// Mode 0 falls back to MIDI; mode 2 does not.
	EXPECT_FALSE(p.play_track(3, false, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
	EXPECT_FALSE(p.ogg_track_playing());
	// Track 3 has no recording in this test, so the same request that just failed in digital mode
	// now plays entry 3 of the archive, note 43.
	EXPECT_TRUE(p.play_track(3, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	EXPECT_TRUE(sounds(43));
	// Repeat then touches only the flag: the sequence is the MIDI fallback's.
	p.set_repeat(true);
	EXPECT_TRUE(p.get_repeat());
}

TEST_F(MusicPlayer, DigitalModeNeedsTheDigitalFlag) {
	Path_aliases::set_alias("<MUSIC>", folder("MUSIC"));
	dir.write("MUSIC/05bg.ogg", ogg_tone());
	Music_player& p = player();
	// The recording exists, so the failures below come from the flag being off and not from a
	// missing file.
	ASSERT_FALSE(p.is_digital());
	EXPECT_FALSE(p.play_track(5, false, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
	EXPECT_FALSE(p.play_named_file("<STATIC>/endscore.xmi", 1, false, Music_player::mode_digital));
	EXPECT_FALSE(p.ogg_track_playing());
}

TEST_F(MusicPlayer, VolumesAreClampedStoredAndReachWhatPlays) {
	Path_aliases::set_alias("<MUSIC>", folder("MUSIC"));
	dir.write("MUSIC/05bg.ogg", ogg_tone());
	set("config/audio/midi/use_oggs", "yes");
	set("config/audio/midi/volume_Rec", "250");  // read back clamped
	set("config/audio/midi/volume_ogg", "-20");
	Music_player& p = player();
	// Values outside 0 to 100 are clamped and written back as the driver opens: 250 becomes 100
	// and -20 becomes 0.
	EXPECT_EQ(p.driver_volume(), 100);
	EXPECT_EQ(p.get_ogg_volume(), 0);
	EXPECT_EQ(saved("config/audio/midi/volume_Rec"), "100");
	EXPECT_EQ(saved("config/audio/midi/volume_ogg"), "0");

	ASSERT_TRUE(p.play_track(5, false, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
	int left = 0;
	int right = 0;
	// The columns are the percentage asked for, whether to save it, the clamped percentage, the
	// mixer level on each channel and the stored text. The mixer's range is 0 to 255 and the level
	// is rounded down, so 50 percent gives 127. The last row does not save, so the stored value
	// stays at 50 while the volume in use falls to 0.
	struct Case {
		int percent;
		bool save;
		int used, channel;
		const char* stored;
	} cases[] = {{150, true, 100, 255, "100"}, {50, true, 50, 127, "50"}, {-5, false, 0, 0, "50"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.percent);
		p.set_ogg_volume(c.percent, c.save);
		EXPECT_EQ(p.get_ogg_volume(), c.used);
		AudioMixer::get_instance()->get_volume(p.get_digital_instance(), left, right);
		EXPECT_EQ(left, c.channel);
		EXPECT_EQ(right, c.channel);
		EXPECT_EQ(saved("config/audio/midi/volume_ogg"), c.stored);
	}
	// The driver takes a volume through its command queue, on its own thread.
	p.set_midi_volume(130, true);
	EXPECT_TRUE(eventually([&] { return p.driver_volume() == 100; }));
	p.set_midi_volume(30, true);
	EXPECT_TRUE(eventually([&] { return p.driver_volume() == 30; }));
	EXPECT_EQ(saved("config/audio/midi/volume_Rec"), "30");
	p.set_midi_volume(-3, false);
	EXPECT_TRUE(eventually([&] { return p.driver_volume() == 0; }));
	EXPECT_EQ(saved("config/audio/midi/volume_Rec"), "30");

	p.close_driver();
	EXPECT_FALSE(p.is_initialised());
	// With no driver open there is nothing to set and no driver name to store under, so even a
	// saving call leaves the stored 30 alone.
	p.set_midi_volume(70, true);
	EXPECT_EQ(p.driver_volume(), 0);
	EXPECT_EQ(saved("config/audio/midi/volume_Rec"), "30");
	p.close_driver();  // without a driver: nothing changes
	EXPECT_FALSE(p.is_initialised());
}

TEST_F(MusicPlayer, PausingHoldsEverySequence) {
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	Music_player& p = player();
	ASSERT_TRUE(p.play_track(4, false, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
	ASSERT_TRUE(sounds(44));
	p.set_midi_paused(true);
	const int at = p.track_position_ms();
	std::this_thread::sleep_for(std::chrono::milliseconds(120));
	// The slack of 30 ms allows for a sequence that moves on a little before the pause takes hold.
	// It is well below the 120 ms slept, so a sequence that was not paused would fail.
	EXPECT_LE(p.track_position_ms(), at + 30);
	p.set_midi_paused(false);
	// Since the pause allowed at most 30 ms of progress, passing 60 ms can only happen once the
	// sequence runs again.
	EXPECT_TRUE(eventually([&] { return p.track_position_ms() > at + 60; }));
}

// The settings as the driver opens, and what is written back.
TEST_F(MusicPlayer, OpeningReadsAndNormalisesTheSettings) {
	// The first two columns go in and the rest must come out. The driver names "digital" and
	// "normal" are replaced by "default", and "digital" also turns recordings on despite the "no"
	// beside it. "maybe" is stored back as "no". An unknown driver name is kept in the settings
	// although the first driver of the table is opened.
	struct Case {
		const char* driver_text;
		const char* use_oggs;
		bool digital;
		const char* stored_driver;
		const char* stored_oggs;
		const char* made;
	} cases[] = {
		{"digital", "no", true, "default", "yes", "Rec"},
		{"normal", "yes", true, "default", "yes", "Rec"},
		{"Other", "maybe", false, "Other", "no", "Other"},
		{"nonesuch", "no", false, "nonesuch", "no", "Rec"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.driver_text);
		set("config/audio/midi/driver", c.driver_text);
		set("config/audio/midi/use_oggs", c.use_oggs);
		Music_player& p = player();
		EXPECT_EQ(p.is_digital(), c.digital);
		EXPECT_EQ(saved("config/audio/midi/driver"), c.stored_driver);
		EXPECT_EQ(saved("config/audio/midi/use_oggs"), c.stored_oggs);
		EXPECT_EQ(saved("config/audio/midi/enabled"), "yes");
		ASSERT_NE(driver(), nullptr);
		EXPECT_EQ(driver()->getName(), c.made);
		EXPECT_NE(last_stdout.find(std::string("OGG Vorbis Digital Music: ") + (c.digital ? "Enabled" : "Disabled")),
		          std::string::npos);
		// A second open changes nothing.
		auto first = driver();
		EXPECT_TRUE(p.open_driver(true));
		EXPECT_EQ(driver(), first);
		testing::internal::CaptureStdout();
		// The next row needs a new front end, since an open driver is kept and the changed
		// settings would not be read.
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
}

TEST_F(MusicPlayer, TheTimbreCachingLineNamesBothSwitches) {
	// Null leaves both keys unset, which shows the defaults: off at startup, on when playing. That
	// row has to come first because later rows write the keys. "YES" and "NO!" are not recognised,
	// since only the exact lower-case words count, and each switch falls back to its default.
	struct Case {
		const char* on_startup;
		const char* on_play;
		const char* line;
		bool startup, play;
	} cases[] = {
		{nullptr, nullptr, "Timbers Precached: On play only\n", false, true},
		{"yes", "yes", "Timbers Precached: On startup and play\n", true, true},
		{"yes", "no", "Timbers Precached: On startup only\n", true, false},
		{"no", "no", "Timbers Precached: Never\n", false, false},
		{"YES", "NO!", "Timbers Precached: On play only\n", false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		if (c.on_startup != nullptr) {
			set("config/audio/midi/precacheTimbers/onStartup", c.on_startup);
			set("config/audio/midi/precacheTimbers/onPlay", c.on_play);
		}
		player();
		EXPECT_NE(last_stdout.find(c.line), std::string::npos) << last_stdout;
		EXPECT_EQ(LowLevelMidiDriver::precacheTimbresOnStartup, c.startup);
		EXPECT_EQ(LowLevelMidiDriver::precacheTimbresOnPlay, c.play);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
	// The switches are static and outlive the player, so they are put back to their defaults for
	// the tests that follow.
	LowLevelMidiDriver::precacheTimbresOnStartup = false;
	LowLevelMidiDriver::precacheTimbresOnPlay = true;
}

TEST_F(MusicPlayer, ConversionTextsBecomeConversions) {
	// Case does not matter, and an empty or unknown text becomes gm. "mt32" keeps its meaning only
	// on a real device and otherwise turns into fakemt32, conversion 0. "none" and a real "mt32"
	// share conversion 4, but only "none" also writes the general key.
	struct Case {
		const char* text;
		bool real_mt32;
		int conversion;
		const char* stored;          // under convert_Rec
		const char* stored_general;  // under convert
	} cases[] = {
		{"gm", false, 1, "gm", "<missing>"},
		{"GS", false, 2, "gs", "<missing>"},
		{"gs127", false, 3, "gs127", "<missing>"},
		{"GS127DRUM", false, 2, "gs", "<missing>"},
		{"fakemt32", false, 0, "fakemt32", "<missing>"},
		{"mt32", false, 0, "fakemt32", "<missing>"},
		{"mt32", true, 4, "mt32", "<missing>"},
		{"none", false, 4, "none", "mt32"},
		{"", false, 1, "gm", "<missing>"},
		{"roland", false, 1, "gm", "<missing>"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + (c.real_mt32 ? " real" : ""));
		// The "none" row writes this key, so it is cleared each time to keep that value from
		// showing up in the rows after it.
		settings->remove_key("config/audio/midi/convert", true);
		set("config/audio/midi/convert_Rec", c.text);
		next_driver.real_mt32 = c.real_mt32;
		Music_player& p = player();
		EXPECT_EQ(p.get_conversion(), c.conversion);
		EXPECT_EQ(saved("config/audio/midi/convert_Rec"), c.stored);
		EXPECT_EQ(saved("config/audio/midi/convert"), c.stored_general);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
	// The general key is the default; drivers that bring their own
	// conversion get nothing stored.
	settings->remove_key("config/audio/midi/convert_Rec", true);
	set("config/audio/midi/convert", "gs");
	// With the driver's own key gone, the general "gs" applies and gives conversion 2. The
	// driver's key must still be missing afterwards.
	next_driver = {};
	next_driver.emulates = true;
	EXPECT_EQ(player().get_conversion(), 2);
	EXPECT_EQ(saved("config/audio/midi/convert_Rec"), "<missing>");
}

TEST_F(MusicPlayer, MusicSwitchedOffOpensNothingAndSaysSo) {
	set("config/audio/midi/enabled", "yes");
	Audio& audio = start();
	// The player made before the front end opened left the stored switch alone.
	EXPECT_EQ(saved("config/audio/midi/enabled"), "yes");
	Music_player* p = audio.music_player();
	ASSERT_NE(p, nullptr);
	audio.set_music_enabled(false);
	// The second pass shows that a refused opening refuses again in the same way. The key is set
	// to "yes" each time so that the "no" found afterwards must have been written by open_driver.
	for (int i = 0; i < 2; ++i) {
		set("config/audio/midi/enabled", "yes");
		testing::internal::CaptureStdout();
		EXPECT_FALSE(p->open_driver(true));
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(saved("config/audio/midi/enabled"), "no");
		EXPECT_FALSE(p->is_initialised());
		EXPECT_EQ(p->get_driver(), nullptr);
	}
	audio.set_music_enabled(true);
	testing::internal::CaptureStdout();
	EXPECT_TRUE(p->open_driver(true));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(saved("config/audio/midi/enabled"), "yes");
}

TEST_F(MusicPlayer, WhenNoDriverStartsOpeningAnswersTheDigitalFlag) {
	MidiDriver::replaceDriverTable({&broken_descriptor});
	set("config/audio/midi/use_oggs", "yes");
	testing::internal::CaptureStderr();
	Music_player& p = player();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(p.get_driver(), nullptr);
	// With recordings enabled the player counts as initialised even though it has no driver.
	EXPECT_TRUE(p.is_initialised());
	EXPECT_TRUE(p.is_digital());
	// Without a driver there is no conversion to settle, so none is stored, not even under the
	// configured name.
	EXPECT_EQ(saved("config/audio/midi/convert_default"), "<missing>");
	EXPECT_FALSE(p.play_track(4, false, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
	// The same name and choice again: no new attempt.
	EXPECT_TRUE(p.select_driver("default", true));
	EXPECT_TRUE(p.is_initialised());
}

TEST_F(MusicPlayer, SelectingADriverReopensUnlessARecordingPlays) {
	Path_aliases::set_alias("<MUSIC>", folder("MUSIC"));
	dir.write("MUSIC/05bg.ogg", ogg_tone());
	Music_player& p = player();
	// Holding the driver keeps it alive after the player drops it, so its closed state can still
	// be checked.
	auto rec = driver();
	ASSERT_EQ(rec->getName(), "Rec");
	testing::internal::CaptureStdout();
	EXPECT_TRUE(p.select_driver("Other", false));
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(rec->isOpen());
	EXPECT_EQ(p.get_driver()->getName(), "Other");
	EXPECT_EQ(saved("config/audio/midi/driver"), "Other");

	testing::internal::CaptureStdout();
	EXPECT_TRUE(p.select_driver("Other", true));  // digital on: reopened
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(saved("config/audio/midi/use_oggs"), "yes");
	ASSERT_TRUE(p.play_track(5, false, Music_player::mode_digital, "<STATIC>/mt32mus.dat"));
	auto other = p.get_driver();
	testing::internal::CaptureStdout();
	EXPECT_TRUE(p.select_driver("Rec", true));  // the name alone, while digital plays
	testing::internal::GetCapturedStdout();
	// Replacing the driver is put off while a recording plays. The new name is stored, but the old
	// driver stays in use and the recording goes on.
	EXPECT_EQ(p.get_driver(), other);
	EXPECT_TRUE(p.ogg_track_playing());
	EXPECT_EQ(saved("config/audio/midi/driver"), "Rec");
	// This is the chosen name, which at this moment differs from the name of the driver that is
	// open.
	EXPECT_EQ(p.get_driver_name(), "Rec");
}

// What each game, set and driver kind loads.
TEST_F(MusicPlayer, TimbreLibrariesFollowGameSetAndDriver) {
	// Each entry spells out its origin: the letter gives the file, the digit the entry, and the
	// ending tm or ad the kind of driver it is for. FM drivers must get entry 1 and the MT-32
	// kinds entry 0.
	dir.write("STATIC/u7intro.tim", test_support::flex_file({test_support::bytes_of("I0tm"), test_support::bytes_of("I1ad")}));
	dir.write("STATIC/u7voice.flx", test_support::flex_file({test_support::bytes_of("V0tm"), test_support::bytes_of("V1ad")}));
	dir.write("STATIC/mainmenu.tim", test_support::flex_file({test_support::bytes_of("M0tm"), test_support::bytes_of("M1ad")}));
	dir.write("STATIC/xmidi.mt", std::string("XMTfile"));
	dir.write("STATIC/xmidi.ad", std::string("XADfile"));
	std::vector<Bytes> engine(19);
	// Only entry 18 has content, so the head "E18!" proves that exactly this entry was read.
	engine[18] = test_support::bytes_of("E18!");
	dir.write("DATA/orvan.flx", test_support::flex_file(engine));
	enum Kind { fm, emulator, real_mt32 };
	// Archive entries arrive as kind 0 for FM and kind 1 for the MT-32 kinds, and whole xmidi
	// files as kind 2 and 3. A set for which the game has no archive of its own falls back to the
	// xmidi file. For set 0 the FM driver gets a request without a source, recorded as size -1,
	// while the emulator gets entry 18 of orvan.flx.
	struct Case {
		Orvan_Game game;
		Kind kind;
		int set;
		Recording_driver::Load load;
		const char* file;
	} cases[] = {
		{BLACK_GATE, fm, 1, {4, 0, {'I', '1', 'a', 'd'}}, "<STATIC>/u7intro.tim"},
		{BLACK_GATE, emulator, 1, {4, 1, {'I', '0', 't', 'm'}}, "<STATIC>/u7intro.tim"},
		{BLACK_GATE, fm, 2, {4, 0, {'V', '1', 'a', 'd'}}, "<STATIC>/u7voice.flx"},
		{BLACK_GATE, real_mt32, 3, {4, 1, {'V', '0', 't', 'm'}}, "<STATIC>/u7voice.flx"},
		{BLACK_GATE, emulator, 4, {7, 3, {'X', 'M', 'T', 'f'}}, "<STATIC>/xmidi.mt"},
		{BLACK_GATE, fm, 4, {7, 2, {'X', 'A', 'D', 'f'}}, "<STATIC>/xmidi.ad"},
		{SERPENT_ISLE, fm, 1, {7, 2, {'X', 'A', 'D', 'f'}}, "<STATIC>/xmidi.ad"},
		{SERPENT_ISLE, emulator, 2, {4, 1, {'M', '0', 't', 'm'}}, "<STATIC>/mainmenu.tim"},
		{SERPENT_ISLE, fm, 2, {4, 0, {'M', '1', 'a', 'd'}}, "<STATIC>/mainmenu.tim"},
		{SERPENT_ISLE, emulator, 3, {7, 3, {'X', 'M', 'T', 'f'}}, "<STATIC>/xmidi.mt"},
		{DEV_GAME, fm, 2, {7, 2, {'X', 'A', 'D', 'f'}}, "<STATIC>/xmidi.ad"},
		{BLACK_GATE, fm, 0, {-1, 6, {}}, "FMOPL_SETGM"},
		{SERPENT_ISLE, emulator, 0, {4, 5, {'E', '1', '8', '!'}}, "<DATA>/orvan.flx"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.game) + " kind " + std::to_string(c.kind) + " set " + std::to_string(c.set));
		game_type = c.game;
		next_driver = {};
		next_driver.fm = c.kind == fm;
		next_driver.emulates = c.kind == emulator;
		next_driver.real_mt32 = c.kind == real_mt32;
		set("config/audio/midi/convert_Rec", c.kind == real_mt32 ? "mt32" : "gm");
		Music_player& p = player();
		driver()->taken_loads();
		// Asking for the set that is already loaded does nothing, so a different set is chosen
		// first. The loads of the opening and of this detour are both thrown away, which leaves
		// just the one load under test.
		p.set_timbre_set(c.set == 0 ? 3 : 0);  // away from the set, so that it changes
		driver()->taken_loads();
		p.set_timbre_set(c.set);
		const auto loads = driver()->taken_loads();
		ASSERT_EQ(loads.size(), 1u);
		EXPECT_EQ(loads[0], c.load);
		EXPECT_EQ(p.get_timbre_file(), c.file);
		p.set_timbre_set(c.set);
		p.load_timbre_set();  // already loaded
		EXPECT_TRUE(driver()->taken_loads().empty());
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
}

TEST_F(MusicPlayer, AGeneralMidiDriverLoadsNoTimbresButStopsTheMusic) {
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	// The library is there to be read, so the empty list below means that the player did not ask
	// for it.
	dir.write("STATIC/xmidi.mt", std::string("XMTfile"));
	Music_player& p = player();
	ASSERT_TRUE(p.play_track(3, true, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
	ASSERT_TRUE(sounds(43));
	driver()->taken_loads();
	p.set_timbre_set(Music_player::timbres_endgame);
	EXPECT_TRUE(driver()->taken_loads().empty());
	// The switch of sets stops the track even when the driver has no timbres to load.
	EXPECT_FALSE(p.is_track_playing(3));
}

TEST_F(MusicPlayer, FilesAreReadWithTheConversionTheirSetAsks) {
	enum Kind { none, general, fm, emulator, no_timbres };
	// The answer uses the numbers of the conversion test, where 0 is fakemt32 and 4 leaves the
	// data as it is. A general driver set to gm converts endscore.xmi with 1 but reads other.xmi,
	// which selects set 0, with 4. Under fakemt32 it is the other way round: other.xmi gets 0 and
	// mainshp.flx gets 4. The FM, emulator and driverless rows answer 4 whatever their setting.
	struct Case {
		Kind kind;
		const char* convert;
		const char* file;
		int answer, set;
	} cases[] = {
		{general, "gm", "<STATIC>/endscore.xmi", 1, 4},
		{general, "gs", "<STATIC>/mt32mus.dat", 2, 3},
		{general, "gs127", "<STATIC>/r_sintro.xmi", 3, 1},
		{general, "gm", "<STATIC>/other.xmi", 4, 0},
		{general, "fakemt32", "<STATIC>/other.xmi", 0, 0},
		{general, "fakemt32", "<STATIC>/mainshp.flx", 4, 2},
		{no_timbres, "none", "<STATIC>/other.xmi", 0, 0},
		{no_timbres, "none", "<DATA>/orvan_si.flx", 4, 1},
		{fm, "gm", "<STATIC>/other.xmi", 4, 0},
		{emulator, "gs", "<STATIC>/intrordm.dat", 4, 2},
		{none, "gm", "<STATIC>/a_send.xmi", 4, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + c.convert);
		next_driver = {};
		next_driver.fm = c.kind == fm;
		next_driver.emulates = c.kind == emulator;
		next_driver.no_timbres = c.kind == no_timbres;
		set("config/audio/midi/convert_Rec", c.convert);
		// The row without a driver uses a table whose one driver never starts. The table must be
		// in place before player() opens anything.
		if (c.kind == none) {
			MidiDriver::replaceDriverTable({&broken_descriptor});
		} else {
			MidiDriver::replaceDriverTable({&rec_descriptor, &other_descriptor});
		}
		testing::internal::CaptureStderr();
		Music_player& p = player();
		testing::internal::GetCapturedStderr();
		// This test writes none of these files. The file's name, the driver and the setting decide
		// the answer.
		EXPECT_EQ(p.select_timbres_for_file(c.file), c.answer);
		EXPECT_EQ(p.get_timbre_set(), c.set);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
}

TEST_F(MusicPlayer, Mt32OutputIsAnUnconvertedNonFmDevice) {
	enum Kind { general, fm, emulator, real };
	// An emulator counts as MT-32 output even with gm set, and a general device does once it is
	// told to act as one. A real device stops counting when its music is converted to gs, and an
	// FM driver does not count even without conversion.
	struct Case {
		Kind kind;
		const char* convert;
		bool mt32;
	} cases[] = {
		{fm, "none", false}, {emulator, "gm", true}, {general, "gm", false},
		{general, "fakemt32", true}, {real, "mt32", true}, {real, "gs", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.kind) + " " + c.convert);
		next_driver = {};
		next_driver.fm = c.kind == fm;
		next_driver.emulates = c.kind == emulator;
		next_driver.real_mt32 = c.kind == real;
		set("config/audio/midi/convert_Rec", c.convert);
		EXPECT_EQ(player().is_mt32_output(), c.mt32);
		testing::internal::CaptureStdout();
		Audio::destroy();
		testing::internal::GetCapturedStdout();
	}
	testing::internal::CaptureStdout();
	// A player that never opened a driver must answer too, and the answer is no.
	Music_player alone;
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(alone.is_mt32_output());
}

}  // namespace

namespace {
// Weak, so that the test's own list, and not this variable, decides how long a replaced driver
// lives.
std::weak_ptr<test_support::Fake_midi_driver> last_rendering;
std::shared_ptr<MidiDriver> make_rendering(const char* name) {
	auto d = test_support::Fake_midi_driver::make(true, 0, name);
	last_rendering = d;
	return d;
}
const MidiDriverDescriptor render_a{"RenderA", [] { return make_rendering("RenderA"); }};
const MidiDriverDescriptor render_b{"RenderB", [] { return make_rendering("RenderB"); }};

// The mixer's audio thread renders the driver through the player's hook
// while the main thread replaces and closes it.
class MusicPlayerThreads : public MusicPlayer {};

TEST_F(MusicPlayerThreads, TheRenderHookKeepsItsDriverWhileTheMainThreadSwitches) {
	// Replaced before player() so that the first driver opened is RenderA. The loop begins with
	// RenderB and alternates, which makes every selection a real change of driver.
	MidiDriver::replaceDriverTable({&render_a, &render_b});
	dir.write("STATIC/mt32mus.dat", music_archive(40, 8));
	Music_player& p = player();
	// Keeps each replaced driver alive, so its state and its number of closes can be read at the
	// end.
	std::vector<std::shared_ptr<test_support::Fake_midi_driver>> made;
	for (int i = 0; i < 12; ++i) {
		testing::internal::CaptureStdout();
		ASSERT_TRUE(p.select_driver(i % 2 == 0 ? "RenderB" : "RenderA", false));
		testing::internal::GetCapturedStdout();
		auto d = last_rendering.lock();
		ASSERT_NE(d, nullptr);
		made.push_back(d);
		ASSERT_TRUE(p.play_track(1 + i % 5, false, Music_player::mode_midi, "<STATIC>/mt32mus.dat"));
		// Waiting for a render call makes sure the audio thread is using this driver before the
		// next pass takes it away.
		ASSERT_TRUE(eventually([&] { return d->render_calls > 0; })) << "the mixer renders the open driver";
		// Passes 2, 5, 8 and 11 close the driver by hand, so the selection that follows such a
		// pass starts with none open. The other passes replace a driver that is still rendering.
		if (i % 3 == 2) {
			p.close_driver();
			EXPECT_FALSE(d->isOpen());
		}
	}
	// The last driver has had no successor, so the loop covers the first eleven of twelve. Exactly
	// one close each shows that closing by hand and then selecting another driver does not close
	// the old one twice.
	for (size_t i = 0; i + 1 < made.size(); ++i) {
		EXPECT_FALSE(made[i]->isOpen()) << i;
		EXPECT_EQ(made[i]->closes, 1) << i;
	}
}
}  // namespace
