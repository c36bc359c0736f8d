/*
 * Drives the effect and speech side of the Audio object end to end: small flex archives are
 * written into the test's folders, one is opened as the effect pack, and the checks read what the
 * mixer, the sample cache and the lists of playing ids report. The cache maps an effect number to
 * a sample and a hit count; trimming is tested on a bare cache first and then through a real cache
 * miss. The later tests turn world tiles into a distance and a balance and follow them into the
 * mixer. An archive must be on disk before it is opened. Tests that need an effect still running
 * use one of two seconds, and those that need it ended use a very short one and wait.
 */
#include "actors/actor.h"
#include "audio/raw_audio_sample.h"
#include "audio/sfx_cache.h"
#include "audio_fixture.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "support/archive_fixtures.h"

#include <SDL3/SDL_init.h>

#include <climits>
#include <string>
#include <vector>

using namespace audio_test;
using test_support::Voc_writer;

namespace {
// A short effect, different for every number.
Bytes effect(int num, int frames = 400) {
	// One channel of 8-bit samples at 22050 Hz, so the default 400 frames last about 18 ms. Every
	// byte is 100 + num, which makes the entries differ in content as well as in number.
	return test_support::wav_file(1, 22050, 8, Bytes(size_t(frames), uint8_t(100 + num)));
}

Bytes long_effect(int num) {
	// 44100 frames at 22050 Hz are two seconds, long enough that the effect is still playing when
	// a test looks at it.
	return effect(num, 44100);
}

std::vector<Bytes> pack_of(int count, int frames = 400) {
	std::vector<Bytes> entries;
	for (int i = 0; i < count; ++i) {
		// The entry's index is also its effect number, so a pack of 3 answers to 0, 1 and 2 and to
		// nothing else.
		entries.push_back(effect(i, frames));
	}
	return entries;
}

class SoundEffects : public Audio_test {
protected:
	// Writes a pack under the data folder and opens it.
	Audio& start_with_pack(const std::vector<Bytes>& entries, const std::string& name = "jmsfx.flx") {
		// The pack has to exist before open_sound_effect_pack looks for it, because the search
		// tests for files on disk. The default name is one of the fallbacks, so no configuration
		// is needed.
		dir.write("DATA/" + name, test_support::flex_file(entries));
		Audio& audio = start();
		// Opening prints the pack's path; capturing it keeps the test output quiet. The tests that
		// care about the message open the pack themselves.
		testing::internal::CaptureStdout();
		audio.open_sound_effect_pack();
		testing::internal::GetCapturedStdout();
		return audio;
	}
};

// A tile position in a type local to this test: the positional calls take it because it has x, y
// and z, not because it is a type of the engine.
struct Place {
	int x;
	int y;
	int z;
};

// What the world's objects offer to positional sound.
struct Carried_thing {
	// Null for a thing lying in the world by itself, which is then its own top owner. The chain
	// must not loop, or the walk below would not end.
	const Carried_thing* owner = nullptr;
	Place centre{};
	const Carried_thing* get_top_owner_const() const {
		const Carried_thing* top = this;
		while (top->owner != nullptr) {
			top = top->owner;
		}
		return top;
	}
	Place footprint_center() const { return centre; }
};
}  // namespace

// Nothing is configured at first, so the fallback search runs and stores the name it found. Effect
// 2 is the last of the three entries, so playing it shows that the pack was really read.
TEST_F(SoundEffects, TheFirstFallbackPackThatExistsIsOpenedAndRemembered) {
	dir.write("DATA/jmsfx.flx", test_support::flex_file(pack_of(3)));
	Audio& audio = start();
	testing::internal::CaptureStdout();
	audio.open_sound_effect_pack();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening digital SFX's file: \"<DATA>/jmsfx.flx\"\n");
	EXPECT_TRUE(audio.has_sound_effect_pack());
	EXPECT_EQ(saved("config/disk/game/blackgate/waves"), "jmsfx.flx");
	EXPECT_NE(audio.play_sound_effect(2), -1);

	// With both there, the first fallback wins.
	dir.write("DATA/sqsfxbg.flx", test_support::flex_file(pack_of(2)));
	// The first opening stored jmsfx.flx as the configured pack, and a configured pack comes
	// before the fallbacks. Without removing the key, the second opening would take jmsfx.flx
	// again and the order of the fallbacks would go untested.
	settings->remove_key("config/disk/game/blackgate/waves", false);
	testing::internal::CaptureStdout();
	audio.open_sound_effect_pack();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening digital SFX's file: \"<DATA>/sqsfxbg.flx\"\n");
	EXPECT_EQ(saved("config/disk/game/blackgate/waves"), "sqsfxbg.flx");
}

// The two packs differ in size on purpose: mine.flx has three entries and jmsfx.flx one, so effect
// 2 can only play if the configured pack was chosen over the fallback that is also there.
TEST_F(SoundEffects, AConfiguredPackIsUsedAsConfigured) {
	dir.write("DATA/mine.flx", test_support::flex_file(pack_of(3)));
	dir.write("DATA/jmsfx.flx", test_support::flex_file(pack_of(1)));
	settings->set_string("config/disk/game/blackgate/waves", "mine.flx", false);
	Audio& audio = start();
	testing::internal::CaptureStdout();
	audio.open_sound_effect_pack();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening digital SFX's file: \"<DATA>/mine.flx\"\n");
	EXPECT_EQ(saved("config/disk/game/blackgate/waves"), "mine.flx");
	EXPECT_NE(audio.play_sound_effect(2), -1);

	// The search steps are also called one by one. Each reports success by its result and the path
	// through found. The Serpent Isle searches fail although jmsfx.flx exists, so that file counts
	// for Black Gate only.
	std::string found;
	EXPECT_TRUE(find_configured_sfx_pack("blackgate", found));
	EXPECT_EQ(found, "<DATA>/mine.flx");
	EXPECT_FALSE(find_configured_sfx_pack("serpentisle", found));
	EXPECT_TRUE(find_jmsfx_pack(BLACK_GATE, found));
	EXPECT_FALSE(find_jmsfx_pack(SERPENT_ISLE, found));
	EXPECT_FALSE(find_sqsfx_pack(BLACK_GATE, found));
	EXPECT_FALSE(find_jmsfx_pack(DEV_GAME, found));
	EXPECT_FALSE(find_other_sfx_pack(BLACK_GATE, found));
	EXPECT_FALSE(find_sfx_pack_file("", found));
	// A path of its own comes first; the bundle before the data folder.
	const std::string own = dir.write("elsewhere/pack.flx", test_support::flex_file(pack_of(1)));
	EXPECT_TRUE(find_sfx_pack_file(own, found));
	EXPECT_EQ(found, own);
	dir.write("BUNDLE/mine.flx", test_support::flex_file(pack_of(1)));
	// mine.flx now exists in both folders, and the same lookup that gave the data folder's copy
	// above has to give the bundle's once the alias is set.
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	EXPECT_TRUE(find_sfx_pack_file("mine.flx", found));
	EXPECT_EQ(found, "<BUNDLE>/mine.flx");
}

// An empty configured name is shown as three dashes in the message, while a configured but missing
// file is shown by its name. In both cases play_sound_effect must fail with -1 instead of reaching
// for a pack that was not opened.
TEST_F(SoundEffects, WithoutAnyPackEffectsPlayNothing) {
	struct Case {
		std::string configured;
		std::string shown;
	};
	for (const Case& c : {Case{"", "---"}, Case{"gone.flx", "gone.flx"}}) {
		SCOPED_TRACE(c.shown);
		if (!c.configured.empty()) {
			settings->set_string("config/disk/game/blackgate/waves", c.configured.c_str(), false);
		}
		Audio& audio = start();
		testing::internal::CaptureStderr();
		audio.open_sound_effect_pack();
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          "Digital SFX's file specified: " + c.shown + "... but file not found, and fallbacks are missing\n");
		EXPECT_FALSE(audio.has_sound_effect_pack());
		EXPECT_EQ(audio.play_sound_effect(0), -1);
	}
}

TEST_F(SoundEffects, APackThatIsNoFlexOpensNothing) {
	// 300 bytes of 1 make a file that exists but does not have a flex header. The name search
	// succeeds, so this reaches the failure of the archive itself, not the one for a missing file.
	dir.write("DATA/jmsfx.flx", Bytes(300, 1));
	Audio& audio = start();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	audio.open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
	// Only the presence of an error message is checked, so its wording may change freely.
	EXPECT_NE(testing::internal::GetCapturedStderr(), "");
	EXPECT_FALSE(audio.has_sound_effect_pack());
	EXPECT_EQ(audio.play_sound_effect(0), -1);
}

TEST_F(SoundEffects, SerpentIsleTranslatesBlackGateNumbers) {
	Audio& audio = start_with_pack(pack_of(1));
	// Under Black Gate there are no tables, and the translating functions must return the number
	// they were given.
	EXPECT_EQ(si_track_translation, nullptr);
	EXPECT_EQ(si_sfx_translation, nullptr);
	EXPECT_EQ(translate_music_track(9), 9);
	game_type = SERPENT_ISLE;
	game_config_name = "serpentisle";
	dir.write("DATA/jmsisfx.flx", test_support::flex_file(pack_of(1)));
	testing::internal::CaptureStdout();
	// The tables are set while a pack is being opened, so changing game_type alone is not enough;
	// the pack has to be opened again.
	audio.open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
	ASSERT_NE(si_track_translation, nullptr);
	ASSERT_NE(si_sfx_translation, nullptr);
	EXPECT_EQ(si_track_translation[9], 0);
	EXPECT_EQ(si_track_translation[3], 70);
	EXPECT_EQ(si_track_translation[70], -1);
	EXPECT_EQ(si_sfx_translation[0], 12);
	EXPECT_EQ(si_sfx_translation[115], 255);
	EXPECT_EQ(si_sfx_translation[116], 136);
	// A number with an entry is replaced, as 58 becomes 47 and effect 116 becomes 136. Track 71,
	// effect 117 and effect -3 come back unchanged, so callers may pass a number the tables do not
	// cover.
	EXPECT_EQ(translate_music_track(58), 47);
	EXPECT_EQ(translate_music_track(71), 71);
	EXPECT_EQ(translate_sound_effect(116), 136);
	EXPECT_EQ(translate_sound_effect(117), 117);
	EXPECT_EQ(translate_sound_effect(-3), -3);
	EXPECT_EQ(saved("config/disk/game/serpentisle/waves"), "jmsisfx.flx");
	// Only game_type goes back; game_config_name still says serpentisle. That the tables vanish
	// shows that they follow game_type and not the configuration's name.
	game_type = BLACK_GATE;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	audio.open_sound_effect_pack();
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(si_track_translation, nullptr);
}

TEST_F(SoundEffects, NumbersOutsideThePackAndUndecodableEntries) {
	std::vector<Bytes> entries = pack_of(3);
	// Entry 1 has a valid place in the archive, but its bytes are no sound, so it passes the range
	// check and fails only when a sample is to be made of it. The two failures have different
	// messages.
	entries[1] = Bytes(50, 9);
	Audio& audio = start_with_pack(entries);
	// With entries 0 to 2, the number 3 is the first past the end, and -1 must not be taken for a
	// huge index.
	for (int num : {3, -1, 1000}) {
		testing::internal::CaptureStderr();
		EXPECT_EQ(audio.play_sound_effect(num), -1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "SFX " + std::to_string(num) + " is out of range\n");
	}
	testing::internal::CaptureStderr();
	EXPECT_EQ(audio.play_sound_effect(1), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't play sfx '1'\n");
	// The entry stays, empty, with no hit.
	ASSERT_EQ(audio.get_sample_cache().count(1), 1u);
	EXPECT_FALSE(audio.get_sample_cache().at(1).sample);
	EXPECT_EQ(audio.get_sample_cache().at(1).hits, 0);
}

TEST_F(SoundEffects, AnEffectStartsPlacedAndIsCached) {
	Audio& audio = start_with_pack({long_effect(0), long_effect(1)});
	audio.set_effects_volume(50, false);
	// The arguments after the number are volume, balance, repeat count and distance. Volume 200 is
	// scaled by the 50 percent effects volume, 200 * 50 / 100 = 100, while balance and distance
	// reach the mixer unscaled.
	const int id = audio.play_sound_effect(1, 200, -40, 2, 100);
	ASSERT_NE(id, -1);
	AudioMixer* mixer = audio.get_mixer();
	int left = 0;
	int right = 0;
	mixer->get_volume(id, left, right);
	EXPECT_EQ(left, 100);
	EXPECT_EQ(right, 100);
	int distance = 0;
	int balance = 0;
	mixer->get_position(id, distance, balance);
	EXPECT_EQ(distance, 100);
	EXPECT_EQ(balance, -40);
	EXPECT_FALSE(mixer->is_paused(id));
	EXPECT_EQ(mixer->loop_count(id), 2);
	const Sfx_cache_entry& entry = audio.get_sample_cache().at(1);
	EXPECT_EQ(entry.hits, 1);
	// One reference belongs to the cache and one to the playing channel. Trimming tells idle
	// samples from playing ones by this difference.
	EXPECT_EQ(entry.sample->get_refcount(), 2);
	EXPECT_TRUE(audio.sound_effect_playing(1));
	EXPECT_FALSE(audio.sound_effect_playing(0));
	// The second play finds the sample in the cache, so it only adds a hit, and its id is appended
	// behind the first. One effect can thus play several times at once.
	const int again = audio.play_sound_effect(1);
	EXPECT_EQ(audio.get_sample_cache().at(1).hits, 2);
	EXPECT_EQ(audio.get_playing_effects().at(1), (std::vector<int>{id, again}));
	// Stopping takes one id, not the effect: the other instance stays in the list, and the effect
	// counts as playing until that one is stopped too.
	audio.stop_sound_effect(id);
	EXPECT_FALSE(mixer->is_instance_playing(id));
	EXPECT_EQ(audio.get_playing_effects().at(1), (std::vector<int>{again}));
	audio.stop_sound_effect(again);
	EXPECT_FALSE(audio.sound_effect_playing(1));
}

TEST_F(SoundEffects, EndedIdsLeaveTheListAsNewOnesCome) {
	Audio& audio = start_with_pack(pack_of(2, 200));
	AudioMixer* mixer = audio.get_mixer();
	for (int round = 0; round < 5; ++round) {
		const int id = audio.play_sound_effect(0);
		ASSERT_NE(id, -1);
		// Waiting for the end makes each round start with a finished id in the list. The next play
		// has to drop it, or five rounds would leave five ids.
		ASSERT_TRUE(eventually([&] { return !mixer->is_instance_playing(id); }));
	}
	// The last id has ended too, but nothing has cleaned up since, so it is still listed. The
	// query sound_effect_playing removes it as a side effect, which leaves an empty list under the
	// number.
	EXPECT_EQ(audio.get_playing_effects().at(0).size(), 1u);
	EXPECT_FALSE(audio.sound_effect_playing(0));
	EXPECT_TRUE(audio.get_playing_effects().at(0).empty());
}

TEST_F(SoundEffects, SwitchingOffOrFlushingEmptiesTheCache) {
	Audio& audio = start_with_pack({long_effect(0), long_effect(1)});
	const int id = audio.play_sound_effect(0);
	audio.play_sound_effect(1);
	ASSERT_EQ(audio.get_sample_cache().size(), 2u);
	// A flush drops samples and id lists together and stops the channels that used them. If it
	// left the channels running, they would play on with no id listed to stop them by.
	audio.flush_sound_effects();
	EXPECT_TRUE(audio.get_sample_cache().empty());
	EXPECT_TRUE(audio.get_playing_effects().empty());
	EXPECT_FALSE(audio.get_mixer()->is_instance_playing(id));

	const int next = audio.play_sound_effect(0);
	ASSERT_NE(next, -1);
	audio.set_enabled(false);
	EXPECT_TRUE(audio.get_sample_cache().empty());
	EXPECT_FALSE(audio.get_mixer()->is_instance_playing(next));
	EXPECT_EQ(audio.play_sound_effect(0), -1);
	// Sound as a whole is switched on again, so the failure that follows can only come from the
	// separate switch for effects.
	audio.set_enabled(true);
	audio.set_effects_enabled(false);
	EXPECT_EQ(audio.play_sound_effect(0), -1);
}

TEST_F(SoundEffects, EffectsFromAnotherArchive) {
	Audio& audio = start();
	const std::string file = dir.write("STATIC/other.flx", test_support::flex_file({effect(0), {}, long_effect(2)}));
	// No pack is open here: the archive is named in the call. The arguments after the entry are
	// volume, balance, repeat count and distance, and neither the cache nor the id lists take
	// part.
	const int id = audio.play_sound_effect_from_file(File_spec("<STATIC>/other.flx"), 2, 128, 10, 0, 30);
	ASSERT_NE(id, -1);
	int distance = 0;
	int balance = 0;
	audio.get_mixer()->get_position(id, distance, balance);
	EXPECT_EQ(distance, 30);
	EXPECT_EQ(balance, 10);
	EXPECT_TRUE(audio.get_sample_cache().empty());
	EXPECT_TRUE(audio.get_playing_effects().empty());
	// Entry 1 exists but is empty, and 3 is the first past the end of three entries. Both are
	// reported as out of range, so an empty entry counts as none.
	for (int num : {1, 3}) {
		testing::internal::CaptureStderr();
		EXPECT_EQ(audio.play_sound_effect_from_file(File_spec("<STATIC>/other.flx"), num), -1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          "SFX " + std::to_string(num) + " from {<STATIC>/other.flx, -1} is out of range\n");
	}
	EXPECT_EQ(audio.play_sound_effect_from_file(File_spec("<STATIC>/none.flx"), 0), -1);
}

TEST_F(SoundEffects, SpeechComesFromTheGamesSpeechArchivePatchFirst) {
	Audio& audio = start();
	// A VOC rate byte of 156 means 1000000 / (256 - 156) = 10000 samples a second. The 2000
	// samples thus last 200 ms and the patched 3000 last 300 ms, so the length tells which archive
	// a speech came from.
	const Bytes first = Voc_writer().sound(156, 0, Bytes(2000, 90)).bytes();
	const Bytes patched = Voc_writer().sound(156, 0, Bytes(3000, 90)).bytes();
	dir.write("STATIC/u7speech.spc", test_support::flex_file({first, {}, first}));
	// Only entry 2 is filled in the patch. Entries 0 and 1 are empty there, so speech 0 must fall
	// through to the static archive instead of failing.
	dir.write("PATCH/u7speech.spc", test_support::flex_file({{}, {}, patched}));
	audio.set_speech_volume(80, false);
	ASSERT_TRUE(audio.play_speech(0));
	const int id = audio.get_speech_instance();
	ASSERT_NE(id, -1);
	int left = 0;
	int right = 0;
	audio.get_mixer()->get_volume(id, left, right);
	// Speech starts from the full volume of 255, and 80 percent of that is 255 * 80 / 100 = 204.
	EXPECT_EQ(left, 204);
	EXPECT_EQ(audio.get_mixer()->sample_length_ms(id), 200);
	EXPECT_TRUE(audio.any_sound_playing());

	ASSERT_TRUE(audio.play_speech(2));
	EXPECT_EQ(audio.get_mixer()->sample_length_ms(audio.get_speech_instance()), 300);
	// Entry 1 is empty in both archives and 9 is past the end of both. A request that fails must
	// leave the current speech instance as it was.
	const int before = audio.get_speech_instance();
	EXPECT_FALSE(audio.play_speech(1));
	EXPECT_FALSE(audio.play_speech(9));
	EXPECT_EQ(audio.get_speech_instance(), before);
	audio.set_speech_enabled(false);
	EXPECT_FALSE(audio.play_speech(0));

	audio.set_speech_enabled(true);
	game_type = SERPENT_ISLE;
	EXPECT_FALSE(audio.play_speech(0));
	dir.write("STATIC/sispeech.spc", test_support::flex_file({first}));
	// The archive was written after a lookup that had already failed, so the registry is cleared
	// to have the file looked up afresh.
	U7file_registry::clear();
	EXPECT_TRUE(audio.play_speech(0));
}

TEST_F(SoundEffects, SpeechFromANamedFile) {
	Audio& audio = start();
	const Bytes voice = Voc_writer().sound(156, 0, Bytes(1000, 90)).bytes();
	dir.write("STATIC/intro.flx", test_support::flex_file({voice}));
	// The caller names both the static and the patch archive, and only the static one exists here.
	// The returned id is also kept as the speech instance, so general speech control works on it.
	const int id = audio.play_speech_entry(File_spec("<STATIC>/intro.flx"), File_spec("<PATCH>/intro.flx"), false, 128);
	ASSERT_NE(id, -1);
	EXPECT_EQ(audio.get_speech_instance(), id);
	int left = 0;
	int right = 0;
	audio.get_mixer()->get_volume(id, left, right);
	EXPECT_EQ(left, 128);
	EXPECT_EQ(audio.play_speech_entry(File_spec("<STATIC>/none.flx"), File_spec("<PATCH>/none.flx"), false, 128), -1);
}

TEST(SfxCache, TrimmingKeepsSixIdleSamplesAndBreaksTiesFromTheLowestNumber) {
	struct Case {
		std::string name;
		std::vector<int> hits;      // of entries 0, 1, 2, ...
		std::vector<bool> kept;
	};
	// The expected results fit one rule. The sixth highest hit count is the threshold, and nothing
	// goes unless more than six samples reach it. With {5, 9, 2, 2, 8, 2, 7, 2} the threshold is 2
	// and eight reach it, so the two lowest numbers with count 2, entries 2 and 3, go. With seven
	// distinct counts only six reach the threshold 2, so even the count of 1 stays.
	const std::vector<Case> cases{
		{"seven distinct counts", {7, 6, 5, 4, 3, 2, 1}, {true, true, true, true, true, true, true}},
		{"seven of count one", {1, 1, 1, 1, 1, 1, 1}, {false, true, true, true, true, true, true}},
		{"a tie at the sixth place", {5, 9, 2, 2, 8, 2, 7, 2}, {true, true, false, false, true, true, true, true}},
		{"below the sixth place all go", {1, 9, 9, 9, 9, 9, 9, 9}, {false, false, true, true, true, true, true, true}},
		{"six or fewer stay", {3, 3, 3}, {true, true, true}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Sfx_cache cache;
		for (size_t i = 0; i < c.hits.size(); ++i) {
			cache[int(i)].hits = c.hits[i];
			cache[int(i)].sample = make_sample(effect(int(i), 10));
		}
		sfx_cache_trim(cache);
		for (size_t i = 0; i < c.hits.size(); ++i) {
			EXPECT_EQ(bool(cache[int(i)].sample), c.kept[i]) << i;
			// Trimming releases the sample but leaves the entry and its hits, so an effect that is
			// loaded again keeps its rank.
			EXPECT_EQ(cache[int(i)].hits, c.hits[i]) << i;
		}
	}
}

TEST(SfxCache, PlayingSamplesAreNotCountedButGoBelowTheSixthPlace) {
	Sfx_cache cache;
	const std::vector<int> hits{4, 1, 6, 6, 6, 6, 6, 6};
	for (size_t i = 0; i < hits.size(); ++i) {
		cache[int(i)].hits = hits[i];
		cache[int(i)].sample = make_sample(effect(int(i), 10));
	}
	// Entries 0 and 1 play on a channel: only six idle samples, so all stay.
	Corvath::Sample_ref playing0 = cache[0].sample;
	// The extra references stand for channels: they raise the count above one, which marks the two
	// samples as not idle.
	Corvath::Sample_ref playing1 = cache[1].sample;
	sfx_cache_trim(cache);
	EXPECT_TRUE(cache[0].sample && cache[1].sample);
	// A seventh idle one pushes the playing ones below the sixth place out.
	cache[8].hits = 6;
	cache[8].sample = make_sample(effect(8, 10));
	// Now seven idle samples share the count 6. Entries 0 and 1, with 4 and 1, lie below it and go
	// although they are in use; entry 2 goes as the lowest numbered of the tie, which brings the
	// idle ones down to six.
	sfx_cache_trim(cache);
	EXPECT_FALSE(cache[0].sample);
	EXPECT_FALSE(cache[1].sample);
	EXPECT_FALSE(cache[2].sample);
	EXPECT_TRUE(cache[3].sample && cache[8].sample);
	// The cache gave up only its own reference. The sample lives on in playing0, so a channel
	// could finish it.
	EXPECT_EQ(playing0->get_refcount(), 1);
}

TEST_F(SoundEffects, ACacheMissTrimsThroughTheAudioObject) {
	Audio& audio = start_with_pack(pack_of(8, 50));
	AudioMixer* mixer = audio.get_mixer();
	for (int num = 0; num < 7; ++num) {
		const int id = audio.play_sound_effect(num);
		ASSERT_NE(id, -1);
		// A sample still on a channel is not counted as idle. Without the wait there could be
		// fewer than seven idle ones at the next miss, and nothing would be trimmed.
		ASSERT_TRUE(eventually([&] { return !mixer->is_instance_playing(id); }));
	}
	EXPECT_EQ(audio.get_sample_cache().size(), 7u);
	audio.play_sound_effect(7);
	// Seven idle samples of one hit each: the lowest number went.
	EXPECT_FALSE(audio.get_sample_cache().at(0).sample);
	EXPECT_TRUE(audio.get_sample_cache().at(1).sample);
	EXPECT_TRUE(audio.get_sample_cache().at(7).sample);
	// Played again, it is read again and counts on.
	audio.play_sound_effect(0);
	EXPECT_TRUE(audio.get_sample_cache().at(0).sample);
	EXPECT_EQ(audio.get_sample_cache().at(0).hits, 2);
}

TEST_F(SoundEffects, FlushingStopsChannelsOfCachedSamplesOnly) {
	Audio& audio = start_with_pack({long_effect(0)});
	AudioMixer* mixer = audio.get_mixer();
	const int cached = audio.play_sound_effect(0);
	const Bytes other = long_effect(5);
	// Played straight from bytes in memory, so the cache never sees it. The flush finds the
	// channels to stop by their cached samples and must pass this one by.
	const int loose = audio.play_effect_data(other.data(), other.size(), false, 255);
	audio.flush_sound_effects();
	EXPECT_FALSE(mixer->is_instance_playing(cached));
	EXPECT_TRUE(mixer->is_instance_playing(loose));
}

namespace {
class Positions : public SoundEffects {
protected:
	// The window is made without an image window, so the view has no size and its centre is the
	// scroll position. The camera is handed to the window, so it goes first in TearDown, before
	// the window.
	void SetUp() override {
		SoundEffects::SetUp();
		gwin = std::make_unique<Game_window>();
		gwin->set_scroll(1000, 2000);
		camera = Game_object::create<Actor>();
		gwin->set_camera_actor(camera.get());
	}
	void TearDown() override {
		camera.reset();
		gwin.reset();
		SoundEffects::TearDown();
	}
	std::unique_ptr<Game_window> gwin;
	std::shared_ptr<Actor> camera;
};
}  // namespace

TEST_F(Positions, DistanceAndBalanceFromTheViewCentre) {
	struct Case {
		std::string name;
		int lift;
		int x;
		int y;
		int z;
		int distance;
		int balance;
	};
	// Without an image window the view centre is the scroll position itself.
	const std::vector<Case> cases{
		{"at the centre", 0, 1000, 2000, 0, 0, 0},
		{"24 tiles right", 0, 1024, 2000, 0, 256, 307},
		{"24 tiles left", 0, 976, 2000, 0, 256, -307},
		{"25 tiles right is out of hearing", 0, 1025, 2000, 0, 257, 0},
		{"12 tiles down", 0, 1000, 2012, 0, 64, 0},
		{"camera on lift 2, sound on lift 2", 2, 1000, 2000, 2, 16, 0},
		{"a lift above leans left", 0, 1000, 2000, 4, 3, -25},
		{"in no chunk", 0, 4080, 4080, 0, 257, 0},
		{"a high lift nears the limit", 7, 1000, 2000, 7, 56, 0},
		// The extremes of the coordinates: no difference overflows, and a
		// tile a whole number of world turns away sounds as the tile itself.
		{"INT_MIN is tile 1024, 24 tiles right", 0, INT_MIN, 2000, 0, 256, 307},
		{"INT_MAX is tile 2047, out of hearing", 0, INT_MAX, 2000, 0, 257, 0},
		{"whole turns to the right", 0, 1000 + 3072 * 699050, 2000 + 3072 * 699049, 0, 0, 0},
		{"whole turns to the left", 0, 1000 - 3072 * 699050, 2000 - 3072 * 699049, 0, 0, 0},
		{"the highest lift", 0, 1000, 2000, INT_MAX, 257, 0},
		{"the lowest lift", 0, 1000, 2000, INT_MIN, 257, 0},
		{"every extreme at once", 0, INT_MIN, INT_MIN, INT_MIN, 257, 0},
	};
	// Straight to the side, distance is tiles * tiles * 256 / 576 and balance is twice the tiles *
	// 32 / 5. For 24 tiles that gives 256 and 307, the last distance that is heard. For 25 tiles
	// it would be 277, which is reported as 257 with balance 0.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Only the camera's lift counts; its tile is the view's.
		camera->move(1000, 2000, c.lift);
		// Neither -1 is an expected result, so a value that the call leaves unset fails the check.
		int distance = -1;
		int balance = -1;
		sound_volume_for_position(c.x, c.y, c.z, distance, balance);
		EXPECT_EQ(distance, c.distance);
		EXPECT_EQ(balance, c.balance);
	}
}

TEST_F(Positions, TheWorldWrapsAtItsEdge) {
	// The world is 3072 tiles wide. From x 3070 to x 2 the short way is 2 + 3072 - 3070 = 4 tiles
	// east, and from y 5 to y 3070 it is 7 tiles north; without wrapping both would be far out of
	// hearing.
	gwin->set_scroll(3070, 5);
	int distance = -1;
	int balance = -1;
	sound_volume_for_position(2, 3070, 0, distance, balance);
	// 4 tiles east across the edge, 7 tiles north across the other.
	EXPECT_EQ(distance, ((4 * 4 * 4 + 4 * 7 * 7) / 4 * 256) / 576);
	EXPECT_EQ(balance, (8 * 32) / 5);
	sound_volume_for_position(3060, 5, 0, distance, balance);
	// 3060 lies 10 tiles west of 3070, and the balance is taken from twice that, giving -128.
	EXPECT_EQ(balance, (-20 * 32) / 5);
}

TEST_F(Positions, TheViewSizeMovesTheCentre) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	testing::internal::CaptureStdout();
	auto window = std::make_unique<Image_window8>(1024, 768, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
	testing::internal::GetCapturedStdout();
	gwin = std::make_unique<Game_window>(std::move(window));
	// This is a new game window, so the scroll position and the camera set by the fixture have to
	// be set again.
	gwin->set_scroll(100, 100);
	gwin->set_camera_actor(camera.get());
	int distance = -1;
	int balance = -1;
	// (320 + 7) / 16 = 20 and (200 + 7) / 16 = 12 tiles in.
	sound_volume_for_position(120, 112, 0, distance, balance);
	EXPECT_EQ(distance, 0);
	EXPECT_EQ(balance, 0);
	// The game window owns the image window, so it must go before the video subsystem is shut
	// down.
	gwin.reset();
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Positions, EffectsAtTilesAndObjects) {
	Audio& audio = start_with_pack({long_effect(0), long_effect(1)});
	AudioMixer* mixer = audio.get_mixer();
	int distance = -1;
	int balance = -1;
	const int near = audio.play_sound_effect_at(0, Place{1024, 2000, 0});
	ASSERT_NE(near, -1);
	mixer->get_position(near, distance, balance);
	EXPECT_EQ(distance, 256);
	EXPECT_EQ(balance, 307);
	// Out of hearing it starts silent at distance 256, then moves closer.
	const int far = audio.play_sound_effect_at(1, 1500, 2000, 0);
	ASSERT_NE(far, -1);
	mixer->get_position(far, distance, balance);
	// Starting and moving treat the limit differently. A start beyond hearing still yields an id,
	// held at 256, so the caller can move the sound closer later; a move beyond hearing stops it
	// and returns -1.
	EXPECT_EQ(distance, 256);
	EXPECT_EQ(balance, 0);
	EXPECT_EQ(audio.move_sound_effect(far, Place{1000, 2012, 0}), far);
	mixer->get_position(far, distance, balance);
	EXPECT_EQ(distance, 64);
	// Out of hearing again, it is stopped.
	EXPECT_EQ(audio.move_sound_effect(far, 1500, 2000, 0), -1);
	EXPECT_FALSE(mixer->is_instance_playing(far));
	// The tile is within hearing, but the id has ended. Moving does not start a sound again.
	EXPECT_EQ(audio.move_sound_effect(far, 1000, 2000, 0), -1);

	Carried_thing carrier;
	carrier.centre = {976, 2000, 0};
	Carried_thing bag;
	// The bag's own centre is 24 tiles to the right and its carrier 24 to the left. A balance of
	// -307 instead of 307 proves that the outermost owner's position is used.
	bag.owner = &carrier;
	bag.centre = {1024, 2000, 0};
	const int carried = audio.play_sound_effect_from_object(1, &bag);
	ASSERT_NE(carried, -1);
	mixer->get_position(carried, distance, balance);
	EXPECT_EQ(balance, -307);
	carrier.centre = {1000, 2000, 0};
	EXPECT_EQ(audio.move_sound_effect_with_object(carried, &bag), carried);
	mixer->get_position(carried, distance, balance);
	EXPECT_EQ(distance, 0);
	EXPECT_EQ(balance, 0);
	// The cast gives the null pointer a type, since a bare nullptr would not say what kind of
	// object is meant.
	EXPECT_EQ(audio.play_sound_effect_from_object(1, static_cast<const Carried_thing*>(nullptr)), -1);
}
