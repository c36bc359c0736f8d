// Sound effects and speech: the effect pack, the cache of decoded effects,
// effects placed in the world, and speech with its wait.
#include "actors/actor.h"
#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {
// Indexed by the track asked for: 3 becomes 70 and 10 becomes 1. A -1 is handed on to the caller
// like any other value.
constexpr std::array<int32_t, si_track_translation_count> si_tracks{
	-1, -1, -1, 70, 68, 69, 67, 66, -1, 0,   //
	1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  //
	11, 12, 13, 14, 15, 16, 17, 18, 19, 20,  //
	21, 22, 23, 24, 25, 26, 27, 28, 29, -1,  //
	30, 31, 32, 33, 34, 35, 36, 37, 38, 39,  //
	40, 41, 42, 43, -1, 44, 45, 46, 47, 48,  //
	-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Same scheme for effects: 0 becomes 12 and 1 becomes 80. Whether the pack has an entry of the
// resulting number is not checked here but on playing.
constexpr std::array<int32_t, si_sfx_translation_count> si_effects{
	12,  80,  9,   11,  125, 61,  92,  40,  41,  42,   //
	127, 71,  44,  65,  94,  56,  121, 117, 118, 16,   //
	45,  46,  47,  28,  30,  72,  78,  68,  70,  135,  //
	32,  31,  89,  88,  35,  34,  135, 95,  99,  126,  //
	37,  18,  17,  2,   1,   49,  33,  7,   50,  109,  //
	107, 133, 129, 135, 114, 110, 111, 112, 113, 132,  //
	39,  22,  116, 128, 64,  20,  67,  130, 57,  48,   //
	84,  82,  83,  134, 134, 108, 43,  55,  54,  26,   //
	101, 115, 96,  135, 135, 15,  10,  52,  124, 135,  //
	36,  38,  135, 135, 135, 135, 135, 100, 79,  59,   //
	93,  135, 73,  103, 75,  86,  65,  62,  131, 90,   //
	91,  66,  21,  5,   74,  255, 136};

// The world is 3072 tiles round in both directions.
constexpr int world_tiles = 3072;
// Compared with a squared distance in half tiles. Straight along one axis, 24 tiles give 48 * 48 =
// 2304 and are heard; 25 give 2500 and are not.
constexpr int hearing_limit = 2307;
// One more than the greatest audible distance of 256, so a caller can tell silence by distance
// from the edge of hearing.
constexpr int out_of_hearing = 257;

// 64-bit so that no difference of two coordinates overflows.
int wrap_tiles(int64_t d) {
	// The remainder keeps the sign of d, so a negative one is lifted into 0 to 3071: -5 becomes
	// 3067.
	d %= world_tiles;
	return static_cast<int>(d < 0 ? d + world_tiles : d);
}

// Sample volumes are 0 to 256; the bound also keeps the percent products
// from overflowing.
int limit_volume(int volume) {
	return std::clamp(volume, 0, AUDIO_MAX_VOLUME);
}

std::string waves_key(const std::string& game_name) {
	return "config/disk/game/" + game_name + "/waves";
}

// What config/disk/game/<game>/waves names; "---" when nothing.
std::string configured_waves(const std::string& game_name) {
	std::string value = "---";
	if (config != nullptr) {
		config->get_string(waves_key(game_name), value, "---");
	}
	return value;
}

// The pack file each of the two games knows by one name.
bool find_pack_of_game(int game, const char* black_gate, const char* serpent_isle, std::string& out);

File_spec speech_archive(bool patch) {
	const char* name = game_type == SERPENT_ISLE ? "sispeech.spc" : "u7speech.spc";
	return File_spec(std::string(patch ? "<PATCH>/" : "<STATIC>/") + name);
}

// play_sample_buffer takes its buffer over, so bytes that stay with the caller must be copied
// first.
std::unique_ptr<uint8_t[]> copy_of(const uint8_t* bytes, size_t length) {
	if (bytes == nullptr || length == 0) {
		return nullptr;
	}
	auto copy = std::make_unique<uint8_t[]>(length);
	std::memcpy(copy.get(), bytes, length);
	return copy;
}

// The bytes of entry 0 of a file pair (or entry `num` of one), patch first;
// a damaged archive gives nothing rather than an exception.
std::unique_ptr<uint8_t[]> read_entry_pair(const File_spec& file, const File_spec& patch, uint32_t num,
                                           size_t& size) {
	size = 0;
	try {
		return Entry_buffer::from_file_and_patch(file, patch, num).copy_bytes(size);
	} catch (const orvan_exception& err) {
		std::cerr << err.what() << std::endl;
		// The failed call may have set the size already; null goes together with 0.
		size = 0;
		return nullptr;
	}
}
}  // namespace

// Null means that numbers pass through unchanged. open_sound_effect_pack sets both tables
// according to the game.
const int32_t* si_track_translation = nullptr;
const int32_t* si_sfx_translation = nullptr;

int translate_music_track(int track) {
	if (si_track_translation != nullptr && track >= 0 && track < si_track_translation_count) {
		return si_track_translation[track];
	}
	return track;
}

int translate_sound_effect(int num) {
	if (si_sfx_translation != nullptr && num >= 0 && num < si_sfx_translation_count) {
		return si_sfx_translation[num];
	}
	return num;
}

// Tries the name as given, then under <BUNDLE>, then under <DATA>, each prefix only if it is
// defined. The first file that exists wins; on failure `out` keeps its old value.
bool find_sfx_pack_file(const std::string& name, std::string& out) {
	if (name.empty()) {
		return false;
	}
	std::vector<std::string> candidates{name};
	if (Path_aliases::is_defined("<BUNDLE>")) {
		candidates.push_back("<BUNDLE>/" + name);
	}
	if (Path_aliases::is_defined("<DATA>")) {
		candidates.push_back("<DATA>/" + name);
	}
	for (const std::string& candidate : candidates) {
		if (file_exists(candidate)) {
			out = candidate;
			return true;
		}
	}
	return false;
}

namespace {
bool find_pack_of_game(int game, const char* black_gate, const char* serpent_isle, std::string& out) {
	// A game other than these two has no name here and so finds no pack.
	const char* name = game == BLACK_GATE ? black_gate : game == SERPENT_ISLE ? serpent_isle : nullptr;
	return name != nullptr && find_sfx_pack_file(name, out);
}
}  // namespace

bool find_configured_sfx_pack(const std::string& game_name, std::string& out) {
	const std::string value = configured_waves(game_name);
	return value != "---" && find_sfx_pack_file(value, out);
}

bool find_sqsfx_pack(int game, std::string& out) {
	return find_pack_of_game(game, "sqsfxbg.flx", "sqsfxsi.flx", out);
}

bool find_jmsfx_pack(int game, std::string& out) {
	return find_pack_of_game(game, "jmsfx.flx", "jmsisfx.flx", out);
}

bool find_other_sfx_pack(int game, std::string& out) {
	(void)game;
	(void)out;
	return false;
}

// Measures from the middle of the view to the tile, the short way round the world. The distance
// grows with the square of the way, from 0 to 256, or is 257 when out of hearing; the balance
// comes from the sideways offset and is negative for a tile on the side of smaller x. Without a
// game window the middle is tile 0, 0 at lift 0.
void sound_volume_for_position(int tx, int ty, int tz, int& distance, int& balance) {
	int scroll_x = 0;
	int scroll_y = 0;
	int view_w = 0;
	int view_h = 0;
	int lift = 0;
	if (Game_window* gwin = Game_window::get_instance()) {
		scroll_x = gwin->get_scrolltx();
		scroll_y = gwin->get_scrollty();
		if (Image_window8* win = gwin->get_win()) {
			view_w = win->get_game_width();
			view_h = win->get_game_height();
		}
		if (const Actor* camera = gwin->get_camera_actor()) {
			lift = camera->get_lift();
		}
	}
	// Dividing by 16 halves the view and turns pixels into tiles of 8: a width of 320 gives 327 /
	// 16 = 20 tiles to add to the scroll position.
	const int cx = static_cast<int16_t>(int64_t{scroll_x} + (int64_t{view_w} + 7) / 16);
	const int cy = static_cast<int16_t>(int64_t{scroll_y} + (int64_t{view_h} + 7) / 16);
	// More than half way round is shorter the other way: 3000 tiles become 72. The result has no
	// sign, which is enough for a distance.
	auto fold = [](int d) { return d >= world_tiles / 2 ? world_tiles - d : d; };
	const int64_t dx = fold(wrap_tiles(int64_t{tx} - cx));
	const int64_t dy = fold(wrap_tiles(int64_t{ty} - cy));
	const int64_t dz = int64_t{tz} - lift;
	// Counted in half tiles, so that each step of lift can shift the place by half a tile along
	// both axes without fractions.
	const int64_t across = 2 * dx - dz;
	const int64_t down = 2 * dy - dz;
	// Either leg past the limit is out of hearing; testing it first keeps
	// the squares of far lifts inside 64 bits.
	if (std::abs(across) > hearing_limit || std::abs(down) > hearing_limit ||
	    across * across + down * down > hearing_limit) {
		distance = out_of_hearing;
		balance = 0;
		return;
	}
	const int64_t d2 = across * across + down * down;
	// The division by 4 goes back to whole tiles, and 576 is 24 squared: 12 tiles give 144 * 256 /
	// 576 = 64, and 24 tiles give 256.
	distance = static_cast<int>(((d2 / 4) * 256) / 576);
	// The camera's own lift dampens the sound by 8 a step: 64 at lift 5 becomes 104. The cap at
	// 256 keeps a sound within hearing from turning into one that is out of it.
	if (lift != 0) {
		distance = static_cast<int>(std::min<int64_t>(distance + 8 * int64_t{lift}, 256));
	}
	// The side matters here, so the offset is taken again with its sign: 3067 becomes -5, and at
	// equal lift the balance is -10 * 32 / 5 = -64.
	int sx = wrap_tiles(int64_t{tx} - cx);
	if (sx >= world_tiles / 2) {
		sx -= world_tiles;
	}
	balance = static_cast<int>(((2 * int64_t{sx} - dz) * 32) / 5);
}

void Audio::open_sound_effect_pack() {
	sfx_file.reset();
	// Cached samples are known by number alone, so those of the old pack would answer for the new
	// one. The mixer is passed so that channels playing them stop too.
	sfx_cache_flush(sample_cache, mixer.get());
	sfx_cache_trim(sample_cache);
	// Chosen before the search for a pack, so that the tables fit the game even when no pack is
	// found.
	if (game_type == SERPENT_ISLE) {
		si_track_translation = si_tracks.data();
		si_sfx_translation = si_effects.data();
	} else {
		si_track_translation = nullptr;
		si_sfx_translation = nullptr;
	}

	std::string path;
	bool fallback = false;
	if (!find_configured_sfx_pack(game_config_name, path)) {
		fallback = find_sqsfx_pack(game_type, path) || find_jmsfx_pack(game_type, path);
		if (!fallback) {
			std::cerr << "Digital SFX's file specified: " << configured_waves(game_config_name)
			          << "... but file not found, and fallbacks are missing" << std::endl;
			return;
		}
	}
	// The pack found in place of the configured one is written back, without its folder:
	// <DATA>/jmsfx.flx is stored as jmsfx.flx. The next search puts the prefixes before it again.
	if (fallback && config != nullptr) {
		const size_t slash = path.rfind('/');
		const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
		config->set_string_for_key(waves_key(game_config_name), file_name, true);
	}
	std::cout << "Opening digital SFX's file: \"" << path << "\"" << std::endl;
	try {
		sfx_file = std::make_unique<U7DataFile<Flex>>(File_spec(path));
	} catch (const orvan_exception& err) {
		std::cerr << err.what() << std::endl;
		// Without a pack the play functions return -1, so a damaged file costs the effects but
		// does not stop the game.
		sfx_file.reset();
	}
}

// Gives the sample from the cache, or loads it from the pack and keeps it. The pointer is lent:
// the cache holds the reference, and a later trim or flush may drop it. A failed load returns null
// and adds no hit, and as no sample is stored, the next call tries again.
Corvath::AudioSample* Audio::cached_sound_effect(Flex& archive, int num) {
	auto found = sample_cache.find(num);
	if (found != sample_cache.end() && found->second.sample) {
		++found->second.hits;
		return found->second.sample.get();
	}
	// An entry whose sample was trimmed stays as it is, so its earlier hits still count when the
	// sample returns.
	sample_cache.try_emplace(num);
	sfx_cache_trim(sample_cache);

	std::unique_ptr<uint8_t[]> bytes;
	size_t size = 0;
	IDataSource* source = archive.get_data_source();
	if (static_cast<size_t>(num) < archive.entry_count() && source != nullptr && !source->is_bad()) {
		uint64_t entry_size = 0;
		const uint64_t offset = archive.entry_offset_and_size(static_cast<uint32_t>(num), entry_size);
		if (entry_size > 0) {
			bytes = std::make_unique<uint8_t[]>(entry_size);
			// An error left by an earlier read would otherwise be taken for a failure of this one.
			source->clear_error();
			source->seek(offset);
			source->read_bytes(bytes.get(), entry_size);
			size = entry_size;
			// A partly read effect is thrown away instead of being handed to the decoder, and the
			// error is cleared for the next user of the archive.
			if (source->has_failed()) {
				source->clear_error();
				bytes.reset();
				size = 0;
			}
		}
	}
	Corvath::AudioSample* sample = Corvath::AudioSample::create_from_buffer(bytes, size);
	if (sample == nullptr) {
		return nullptr;
	}
	Sfx_cache_entry& entry = sample_cache[num];
	// Takes over the reference that came with creation, so the count stays at 1 and the sample is
	// idle until a channel holds it.
	entry.sample = Corvath::Sample_ref::adopt(sample);
	++entry.hits;
	return sample;
}

int Audio::start_placed(Corvath::AudioSample* sample, int volume, int balance, int repeat, int distance) {
	// The setting is a percentage: volume 256 at a setting of 50 gives 128.
	const int level = limit_volume(volume) * effects_volume / 100;
	// Started paused and released only after set_position, so that nothing is heard from the wrong
	// place first.
	const int id = mixer->play_sample(sample, repeat, AudioMixer::effect_priority, true,
	                                  static_cast<int>(AudioMixer::unit_pitch), level, level);
	if (id == -1) {
		return -1;
	}
	mixer->set_position(id, distance, balance);
	mixer->set_paused(id, false);
	return id;
}

int Audio::play_sound_effect_now(int num, int volume, int balance, int repeat, int distance) {
	if (!effects_enabled || !sfx_file || !mixer) {
		return -1;
	}
	// The negative test must come first, since the cast would make a huge number of it. The number
	// is an entry of the pack; no translation happens here.
	if (num < 0 || static_cast<size_t>(num) >= sfx_file->entry_count()) {
		std::cerr << "SFX " << num << " is out of range" << std::endl;
		return -1;
	}
	Corvath::AudioSample* sample = cached_sound_effect(*sfx_file, num);
	if (sample == nullptr) {
		std::cerr << "Couldn't play sfx '" << num << "'" << std::endl;
		return -1;
	}
	const int id = start_placed(sample, volume, balance, repeat, distance);
	if (id == -1) {
		return -1;
	}
	// Ids of ended sounds go as a new one comes, so the list stays as long
	// as what really plays.
	std::vector<int>& ids = playing_effects[num];
	std::erase_if(ids, [&](int old) { return !mixer->is_instance_playing(old); });
	ids.push_back(id);
	return id;
}

int Audio::play_sound_effect(int num, int volume, int balance, int repeat, int distance) {
	if (!audio_enabled || !effects_enabled || !sfx_file) {
		return -1;
	}
	return play_sound_effect_now(num, volume, balance, repeat, distance);
}

int Audio::play_sound_effect_at(int num, int tx, int ty, int tz, int volume, int repeat) {
	// Told of every placed effect, before any test of whether sound is switched on.
	if (effect_watch != nullptr) {
		effect_watch(num, tx, ty, tz, volume);
	}
	int distance;
	int balance;
	// Gives 257 when out of hearing, which is brought down to 256 below.
	sound_volume_for_position(tx, ty, tz, distance, balance);
	// Out of hearing it starts silent, and becomes audible when moved closer.
	return play_sound_effect(num, volume, balance, repeat, std::min(distance, 256));
}

// Gives the id back while the sound goes on, or -1 when the id is of no more use. Unlike a start
// out of hearing, a move out of hearing ends the sound, so coming closer again does not bring it
// back.
int Audio::move_sound_effect(int instance, int tx, int ty, int tz) {
	if (!mixer) {
		return -1;
	}
	int distance;
	int balance;
	sound_volume_for_position(tx, ty, tz, distance, balance);
	if (distance <= 256) {
		return mixer->set_position(instance, distance, balance) ? instance : -1;
	}
	mixer->stop_instance(instance);
	return -1;
}

void Audio::stop_sound_effect(int instance) {
	if (!mixer) {
		return;
	}
	mixer->stop_instance(instance);
	// The effect number is not known from the id, so all the lists are searched.
	for (auto& [num, ids] : playing_effects) {
		std::erase(ids, instance);
	}
}

bool Audio::sound_effect_playing(int num) {
	auto found = playing_effects.find(num);
	if (found == playing_effects.end() || !mixer) {
		return false;
	}
	// Sounds that end by themselves stay in the list until someone looks, so they are removed
	// before the answer is given.
	std::erase_if(found->second, [&](int id) { return !mixer->is_instance_playing(id); });
	return !found->second.empty();
}

void Audio::flush_sound_effects() {
	sfx_cache_flush(sample_cache, mixer.get());
	playing_effects.clear();
}

// Plays an entry of a file other than the open pack. It goes around the cache and the list of
// playing effects, so sound_effect_playing does not count it.
int Audio::play_sound_effect_from_file(const File_spec& file, int num, int volume, int balance, int repeat,
                                       int distance) {
	if (!audio_enabled || !effects_enabled || !mixer || !file_exists(file.name)) {
		return -1;
	}
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes;
	// A negative number reads nothing and ends in the message below.
	if (num >= 0) {
		try {
			bytes = Archive_entry::read(Archive_entry{file, static_cast<uint32_t>(num)}, size);
		} catch (const orvan_exception& err) {
			std::cerr << err.what() << std::endl;
			bytes.reset();
		}
	}
	if (!bytes || size == 0) {
		std::cerr << "SFX " << num << " from {" << file.name << ", " << file.index << "} is out of range"
		          << std::endl;
		return -1;
	}
	// This reference ends with the function; a playing sample is kept by its channel, and one that
	// found no channel is freed.
	Corvath::Sample_ref sample = Corvath::Sample_ref::adopt(Corvath::AudioSample::create_from_buffer(bytes, size));
	if (!sample) {
		return -1;
	}
	return start_placed(sample.get(), volume, balance, repeat, distance);
}

int Audio::play_sample_buffer(std::unique_ptr<uint8_t[]> bytes, size_t length, bool repeat, int volume) {
	(void)repeat;
	if (!audio_enabled || !mixer || length == 0) {
		return -1;
	}
	// A buffer the factory refuses stays with `bytes` and is freed here.
	Corvath::Sample_ref sample = Corvath::Sample_ref::adopt(Corvath::AudioSample::create_from_buffer(bytes, length));
	if (!sample) {
		return -1;
	}
	// Both sides get the same volume, and with no position to set first the sound starts at once.
	// Data effects come through here too and so share the priority of speech.
	return mixer->play_sample(sample.get(), 0, AudioMixer::speech_priority, false,
	                          static_cast<int>(AudioMixer::unit_pitch), volume, volume);
}

int Audio::play_effect_data(const uint8_t* bytes, size_t length, bool repeat, int volume) {
	return play_sample_buffer(copy_of(bytes, length), length, repeat, limit_volume(volume) * effects_volume / 100);
}

// True means that the entry was read; whether a channel took it shows in speech_instance, which is
// -1 if none did.
bool Audio::play_speech(int num, bool repeat) {
	if (!audio_enabled || !speech_enabled || num < 0) {
		return false;
	}
	size_t size = 0;
	auto bytes = read_entry_pair(speech_archive(false), speech_archive(true), static_cast<uint32_t>(num), size);
	if (!bytes || size == 0) {
		return false;
	}
	// The percentage is scaled to 255: a setting of 100 gives 255 and 50 gives 127.
	speech_instance = play_sample_buffer(std::move(bytes), size, repeat, speech_volume * 255 / 100);
	return true;
}

int Audio::play_speech_data(const uint8_t* bytes, size_t length, bool repeat, int volume) {
	if (!speech_enabled) {
		return -1;
	}
	// The new id replaces the old one, so cancelling, asking and waiting concern the latest
	// speech.
	speech_instance =
		play_sample_buffer(copy_of(bytes, length), length, repeat, limit_volume(volume) * speech_volume / 100);
	return speech_instance;
}

int Audio::play_speech_entry(const File_spec& file, const File_spec& patch, bool repeat, int volume) {
	if (!audio_enabled) {
		return -1;
	}
	size_t size = 0;
	// Entry 0 is the whole speech; the patch file goes before the other.
	auto bytes = read_entry_pair(file, patch, 0, size);
	if (!bytes || size == 0) {
		return -1;
	}
	speech_instance = play_sample_buffer(std::move(bytes), size, repeat, limit_volume(volume) * speech_volume / 100);
	return speech_instance;
}

void Audio::cancel_speech() {
	if (!audio_enabled || !speech_enabled) {
		return;
	}
	if (speech_instance != -1 && mixer) {
		mixer->stop_instance(speech_instance);
	}
	speech_instance = -1;
}

// The id outlives the sound when speech ends by itself, so the mixer has to be asked as well.
bool Audio::speech_playing() const {
	return speech_instance != -1 && mixer && mixer->is_instance_playing(speech_instance);
}

// Blocks until the speech ends. Returns -1 if there was none to wait for, 0 if it ran to its end,
// or the positive answer with which the callback broke it off.
int Audio::wait_for_speech(const Speech_wait& callback) {
	if (speech_instance == -1) {
		return -1;
	}
	// Without a callback the wait just sleeps and cannot be broken off.
	const Speech_wait wait = callback ? callback : Speech_wait([](int ms) {
		SDL_Delay(static_cast<Uint32>(ms));
		return 0;
	});
	while (mixer && mixer->is_instance_playing(speech_instance)) {
		// Asked about every 50 milliseconds; zero and negative answers both mean to go on waiting.
		const int answer = wait(50);
		if (answer > 0) {
			mixer->stop_instance(speech_instance);
			speech_instance = -1;
			return answer;
		}
	}
	// Forgotten once over, so a second wait returns -1 at once.
	speech_instance = -1;
	return 0;
}
