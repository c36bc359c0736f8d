#ifndef LNTF_TESTS_GAME_EFFECTS_SUPPORT_H
#define LNTF_TESTS_GAME_EFFECTS_SUPPORT_H

#include "actors/actor.h"
#include "conf/config_store.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "game/effects_audio.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_library.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <memory>
#include <string>
#include <vector>

// What the effect tests share: a recording audio side, a sprites file of
// known frames, struck objects and actors, and a stepped clock.
namespace effects_test {

struct Sound {
	std::string what; // "play", "at", "move", "stop", "music", "stop music"
	int num;
	int volume;
	Tile_pos pos;
	bool operator==(const Sound&) const = default;
};

class Recording_audio : public Effect_audio {
public:
	int play_sound(int num, int volume, int, int) override {
		log.push_back({"play", num, volume, {}});
		return next_instance++;
	}
	int play_sound_at(int num, const Tile_pos& pos, int volume) override {
		log.push_back({"at", num, volume, pos});
		return next_instance++;
	}
	int move_sound(int instance, const Tile_pos& pos) override {
		log.push_back({"move", instance, 0, pos});
		return instance;
	}
	void stop_sound(int instance) override { log.push_back({"stop", instance, 0, {}}); }
	bool has_music_player() const override { return player; }
	int playing_track() const override { return track; }
	bool can_play_ambient() const override { return ambient; }
	bool music_allowed() const override { return allowed; }
	void play_music(int t, bool, int, const std::string& file) override {
		log.push_back({"music", t, 0, {}});
		music_file = file;
		track = t == 255 ? -1 : t;
	}
	void stop_music_track() override {
		log.push_back({"stop music", track, 0, {}});
		track = -1;
	}
	int count(const std::string& what) const {
		int n = 0;
		for (const Sound& s : log) {
			n += s.what == what ? 1 : 0;
		}
		return n;
	}

	std::vector<Sound> log;
	bool player = false;
	int track = -1;
	bool ambient = true;
	bool allowed = true;
	std::string music_file;
	int next_instance = 1;
};

// A plain object that records the attacks on it.
class Struck_object : public Ireg_game_object {
public:
	using Ireg_game_object::Ireg_game_object;
	Game_object* on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion) override {
		hits.push_back({attacker, weapon, ammo, explosion});
		return this;
	}
	bool try_hit(Game_object*, int) override { return accept_hits; }
	struct Hit {
		Game_object* attacker;
		int weapon;
		int ammo;
		bool explosion;
	};
	std::vector<Hit> hits;
	bool accept_hits = true;
};

// An actor that records the attacks on it instead of taking damage.
class Struck_actor : public Actor {
public:
	using Actor::Actor;
	Game_object* on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion) override {
		hits.push_back({attacker, weapon, ammo, explosion});
		return this;
	}
	bool try_hit(Game_object*, int) override { return accept_hits; }
	std::vector<Struck_object::Hit> hits;
	bool accept_hits = true;
};

// Numbers of the world shapes added for the effects.
namespace shape {
constexpr int arrow = 720; // 32 frames, a missile of the shapes file
constexpr int bow = 721;
constexpr int fireball = 722;
constexpr int axe = 723;   // a thrown weapon that comes back
constexpr int keg = 724;   // volatile
constexpr int field = 895;
constexpr int flame = 224;
} // namespace shape

// The sprites file: shape 0 (particles) 28 frames, 2 (clouds) 1, 3 three
// frames, 4 sixteen, 5 (the explosion sprite of shapes without a record)
// sixteen of 2 x 2 tiles, 6 one, 7 four of 4 x 4 tiles; 9 has none. Frames
// are the boxes of their tiles (8 x 8 pixels a tile).
namespace sprite {
constexpr int three = 3;
constexpr int sixteen = 4;
constexpr int blast = 5;
constexpr int single = 6;
constexpr int wide = 7;
constexpr int missing = 9;
} // namespace sprite

class Effects_world {
public:
	explicit Effects_world(int game = BLACK_GATE);
	~Effects_world();

	test_support::World& world() { return *world_; }
	Game_window& window() { return world_->window(); }
	Effect_list& list() { return *window().get_effects(); }
	Timer_queue& queue() { return *window().get_tqueue(); }
	Shape_info& info(int shape) { return world_->library().get_or_create_info(shape); }
	// The explosion sprite and sound of a shape.
	void set_explosion(int shape, int sprite, int sfx);

	// A setting of the engine's configuration, for the world's life.
	void set_setting(const std::string& key, const std::string& value);

	// Steps the clock by step ms at a time, running the queue each time.
	void run(uint64_t ms, uint64_t step = 10);
	uint64_t now() const { return clock.now(); }
	// Whether an entry of the queue belongs to the object.
	bool queued(const Time_sensitive* obj) const;

	Ticks::Manual_clock clock{1000};
	Recording_audio audio;

private:
	test_support::Temp_dir dir_;
	Config_store store_;
	Config_store* saved_config_ = nullptr;
	std::unique_ptr<test_support::World> world_;
};

} // namespace effects_test

#endif
