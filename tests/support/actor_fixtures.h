#ifndef LNTF_TESTS_SUPPORT_ACTOR_FIXTURES_H
#define LNTF_TESTS_SUPPORT_ACTOR_FIXTURES_H

#include "actors/actor_action.h"
#include "actors/npc_actor.h"
#include "schedules/schedule.h"
#include "support/object_rules.h"

#include <functional>
#include <memory>
#include <vector>

class Shape_info;

// Actors in a headless world of the object rules, with gear shapes whose
// ready bytes, paperdoll spots, weapon, ammunition, armour, light, warmth and
// frame-flag records a test gives them through the helpers below.
namespace test_support {

namespace gear {
constexpr int sword = 100;       // weapon hand; weapon record
constexpr int greatsword = 101;  // two-handed; weapon record
constexpr int buckler = 102;     // shield: ready 3, paperdoll in spot 8 only; armour
constexpr int kite = 103;        // a better shield
constexpr int bow = 104;         // two-handed, shoots arrows
constexpr int torch = 105;       // light source, frame light 3
constexpr int helm = 106;        // worn in spot 0
constexpr int ring = 107;
constexpr int cloak = 108;
constexpr int book = 109;        // spellbook class 8
constexpr int arrows = 110;      // quantity class; ammunition of its own family
constexpr int bolts = 111;       // quantity class; ammunition of the arrows' family
constexpr int stain = 912;       // blood on the ground
} // namespace gear

class Actor_world : public Rules_world {
public:
	// The extra shapes join the gear shapes.
	explicit Actor_world(int game = BLACK_GATE, const std::vector<World_shape>& extra = {});

	// An NPC of the person shape placed at the tile.
	std::shared_ptr<Npc_actor> npc(int x, int y, int z = 0);
	// A gear object, in no chunk.
	Game_object_shared item(int shape, int frame = 0, int quality = 0);
	std::shared_ptr<Container_game_object> bag();

	// Record helpers; ready bytes 255 mean none.
	void readies(int shape, int ready, int alt1 = 255, int alt2 = 255);
	// A paperdoll record for every frame of the shape in the spot.
	void paperdoll(int shape, int spot);
	void weapon(int shape, int damage, int range = 1, int uses = 0, int ammo = -1);
	void ammo(int shape, int family, int damage);
	void armour(int shape, int protection, int immunities = 0);
	void light(int shape, int frame, int light);
	void warmth(int shape, int frame, int warmth);
	void frame_flags(int shape, uint32_t flags);
};

// An action that counts its steps and may run a test's code inside a step.
class Counting_action : public Actor_action {
public:
	explicit Counting_action(std::vector<uint32_t> delays, int speed = 0, int* alive = nullptr)
	    : delays(std::move(delays)), speed(speed), alive(alive) {
		if (alive != nullptr) {
			++*alive;
		}
	}
	~Counting_action() override {
		if (alive != nullptr) {
			--*alive;
		}
	}
	int step(Actor* actor) override;
	void stop(Actor*) override { ++stops; }
	int get_speed() const override { return speed; }

	std::vector<uint32_t> delays;
	int speed;
	int* alive;
	int steps = 0;
	int stops = 0;
	// Runs in the step before the delay is given back.
	std::function<void(Actor*)> during_step;
};

// A schedule that records what the actor asks of it.
class Recording_schedule : public Schedule {
public:
	explicit Recording_schedule(Actor* n) : Schedule(n) {}
	void now_what() override { ++now_whats; }
	void im_dormant() override { ++dormants; }
	void set_weapon(bool removed) override { weapon_calls.push_back(removed); }

	int now_whats = 0;
	int dormants = 0;
	std::vector<bool> weapon_calls;
};

} // namespace test_support

#endif
