/*
 * Places sound effects in the world and keeps them in step with the view until they end or fall
 * out of hearing. Animator_sound is driven by calls to update and holds two mixer channels;
 * Object_sfx drives itself, since on_timer queues the next call as long as the sound goes on. Both
 * test the point from sound_position with in_hearing_range. In both, -1 marks a free channel, and
 * that value alone decides between starting a sound and moving it, so an ended channel has to go
 * back to -1.
 */
#include "objs/object_sfx.h"

#include "actors/actor.h"
#include "audio/audio.h"
#include "audio/audio_mixer.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "shapes/shapeinf/sfx_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/game_clock.h"

namespace {
constexpr int world_tiles = 3072;
// (2 dx - dz)^2 + (2 dy - dz)^2 at most this: about 24 tiles at one lift.
constexpr int hearing_limit = 2307;
constexpr int full_volume = 256;
int live_sounds = 0;

// Unsigned distance along one axis of a world that wraps at 3072 tiles, 0 to 1536: 3000 becomes
// 72, and -10 becomes 3062 and then 10.
int folded(int d) {
	d = ((d % world_tiles) + world_tiles) % world_tiles;
	return d >= world_tiles / 2 ? world_tiles - d : d;
}

// The next multiple of 100 strictly after now: 1234 gives 1300, and 1300 gives 1400.
uint64_t next_tick(uint64_t now) {
	return now / 100 * 100 + 100;
}

Timer_queue* queue_of_window() {
	Game_window* g = Game_window::get_instance();
	return g != nullptr ? g->get_tqueue() : nullptr;
}
} // namespace

bool in_hearing_range(const Tile_pos& pos) {
	const Game_window* g = Game_window::get_instance();
	if (g == nullptr) {
		return false;
	}
	const int cx = static_cast<int16_t>(g->get_scrolltx() + (g->get_game_width() + 7) / 16);
	const int cy = static_cast<int16_t>(g->get_scrollty() + (g->get_game_height() + 7) / 16);
	const Actor* camera = g->get_camera_actor() != nullptr ? g->get_camera_actor() : g->get_main_actor();
	const int dx = folded(pos.x - cx);
	const int dy = folded(pos.y - cy);
	const int dz = pos.z - (camera != nullptr ? camera->get_lift() : 0);
	const int ex = 2 * dx - dz;
	const int ey = 2 * dy - dz;
	// At the same lift, 24 tiles along one axis give 48 squared, 2304, and are heard; 25 tiles
	// give 2500 and are not.
	return ex * ex + ey * ey <= hearing_limit;
}

Tile_pos sound_position(const Game_object* obj) {
	return obj->get_top_owner_const()->footprint_center();
}

Animator_sound::Animator_sound(Game_object* obj)
    : object(obj), sfx_info(obj->get_info().get_sfx_info()), last_sound(sfx_info != nullptr ? 0 : -1),
      looping(sfx_info != nullptr && sfx_info->range == 1 && sfx_info->chance == 100 && sfx_info->hourly_sfx < 0) {}

// The first strike is not a repeat: hour 3 gives 2, and hours 0 and 12 give 11.
int Animator_sound::chime_repeats(int hour) {
	const int strikes = hour % 12;
	return strikes == 0 ? 11 : strikes - 1;
}

void Animator_sound::stop_all() {
	Audio* audio = Audio::get_ptr();
	for (int32_t& channel : channels) {
		if (channel >= 0 && audio != nullptr) {
			audio->stop_sound_effect(channel);
		}
		channel = -1;
	}
}

void Animator_sound::update(bool play) {
	if (object->get_chunk() == nullptr) {
		stop_all();
		return;
	}
	if (sfx_info == nullptr) {
		return;
	}
	// A play frame that the shape really has overrides the argument: the sound is then asked for
	// only while the object shows that frame.
	if (sfx_info->play_frame >= 0 && sfx_info->play_frame < object->count_frames()) {
		play = object->get_framenum() == sfx_info->play_frame;
	}
	play = play || looping;
	Audio* audio = Audio::get_ptr();
	AudioMixer* mixer = audio != nullptr ? audio->get_mixer() : nullptr;
	// Ended channels are freed first, so that the code below can start them again in this same
	// tick.
	for (int32_t& channel : channels) {
		if (channel >= 0 && (mixer == nullptr || !mixer->is_instance_playing(channel))) {
			if (audio != nullptr) {
				audio->stop_sound_effect(channel);
			}
			channel = -1;
		}
	}
	std::array<int, 2> sounds{-1, -1};
	std::array<int, 2> repeats{looping ? -1 : 0, 0};
	if (play) {
		if (channels[0] < 0) {
			if (!sfx_info->roll_chance()) {
				return;
			}
			sounds[0] = sfx_info->pick_sound(last_sound);
		}
		Game_window* g = Game_window::get_instance();
		const Game_clock* clock = g != nullptr ? g->get_clock() : nullptr;
		if (channels[1] < 0 && sfx_info->hourly_sfx >= 0 && clock != nullptr && clock->get_minute() == 0) {
			sounds[1] = sfx_info->hourly_sfx;
			repeats[1] = chime_repeats(clock->get_hour());
		}
	} else if (channels[0] < 0 && channels[1] < 0) {
		// Nothing sounds and nothing is wanted. With a channel still sounding, the tick goes on to
		// move it.
		return;
	}
	const int volume = sfx_info->volume * full_volume / 100;
	const bool heard = in_hearing_range(sound_position(object));
	for (size_t i = 0; i < channels.size(); ++i) {
		int32_t& channel = channels[i];
		if (channel >= 0) {
			if (heard) {
				channel = audio != nullptr ? audio->move_sound_effect_with_object(channel, object) : -1;
			} else {
				if (audio != nullptr) {
					audio->stop_sound_effect(channel);
				}
				channel = -1;
			}
		} else if (heard && play && sounds[i] >= 0 && audio != nullptr) {
			channel = audio->play_sound_effect_from_object(sounds[i], object, volume, repeats[i]);
		}
	}
}

Object_sfx::Object_sfx(Game_object* obj, int n)
    : object(obj != nullptr ? obj->weak_from_this() : Game_object_weak()), sfx(n) {
	++live_sounds;
}

Object_sfx::~Object_sfx() {
	stop();
	--live_sounds;
}

int Object_sfx::count_live() {
	return live_sounds;
}

void Object_sfx::play(Game_object* obj, int n, int delay) {
	relay_sound_effect(n, obj, nullptr);
	Timer_queue* queue = queue_of_window();
	if (obj == nullptr || queue == nullptr) {
		return;
	}
	const std::shared_ptr<Object_sfx> sound(new Object_sfx(obj, n));
	const uint64_t now = Ticks::now_ms();
	if (delay == 0) {
		sound->position = sound_position(obj);
		Audio* audio = Audio::get_ptr();
		if (n >= 0 && audio != nullptr && in_hearing_range(sound->position)) {
			sound->channel = audio->play_sound_effect_at(n, sound->position, full_volume, 0);
		}
		// A sound that did not start is queued as well: on_timer tries once more and drops it if
		// that fails too.
		queue->add_owned(now + 100, sound);
	} else {
		// The position is not set yet; on_timer fills it in from the object before using it. A
		// negative delay counts as 0.
		queue->add_owned(now + static_cast<uint64_t>(std::max(delay, 0)), sound);
	}
}

void Object_sfx::stop() {
	if (channel >= 0) {
		if (Audio* audio = Audio::get_ptr()) {
			audio->stop_sound_effect(channel);
		}
		channel = -1;
	}
}

void Object_sfx::stop_and_dequeue() {
	stop();
	// Dropping the last entry may free the sound: it is held until the end.
	const std::shared_ptr<Object_sfx> keep = shared_from_this();
	if (Timer_queue* queue = queue_of_window()) {
		// Repeated until no entry is left, since a single remaining one would keep the sound alive
		// and call it again.
		while (queue->remove(this)) {
		}
	}
}

void Object_sfx::on_timer(uint64_t now, uintptr_t udata) {
	// Once the object is gone the last position stands, and the sound plays on from there.
	if (const Game_object_shared obj = object.lock()) {
		position = sound_position(obj.get());
	}
	if (!in_hearing_range(position)) {
		stop_and_dequeue();
		return;
	}
	Audio* audio = Audio::get_ptr();
	if (channel < 0) {
		channel = sfx >= 0 && audio != nullptr ? audio->play_sound_effect_at(sfx, position, full_volume, 0) : -1;
		if (channel < 0) {
			stop_and_dequeue();
			return;
		}
	} else {
		channel = audio != nullptr ? audio->move_sound_effect(channel, position) : -1;
		if (channel < 0) {
			stop_and_dequeue();
			return;
		}
	}
	if (Timer_queue* queue = queue_of_window()) {
		queue->add_owned(next_tick(now), shared_from_this(), udata);
	}
}
