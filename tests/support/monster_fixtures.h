#ifndef LNTF_TESTS_SUPPORT_MONSTER_FIXTURES_H
#define LNTF_TESTS_SUPPORT_MONSTER_FIXTURES_H

#include "shapes/shapes_vga_file.h"
#include "support/object_rules.h"

#include <cstdint>
#include <memory>
#include <vector>

class Main_actor;
class Npc_actor;

// Monsters in a headless world of the object rules: creature shapes, the
// food, loot container and guard shapes the monster code names, monster
// records written byte by byte and an equipment table of the test's own.
// Carried things fit no ready spot unless a test readies them. The live
// list and the table are emptied when the world is made and when
// it goes.
namespace test_support {

namespace monster_shape {
constexpr int beast = 200;    // NPC class 12, 1 x 1 x 4 solid, 32 frames
constexpr int big_beast = 201; // NPC class 12, 2 x 2 x 4 solid
constexpr int blade = 210;    // weapon class 6 (weapon record given by tests)
constexpr int wand = 211;     // weapon class 6 with charges
constexpr int pebbles = 212;  // quantity class 3
constexpr int trinket = 213;  // plain class 5
constexpr int spell = 214;    // a spell shape (ready byte bit 0)
constexpr int darts = 215;    // quantity class 3: the blade's ammunition
constexpr int food = 377;     // 8 frames
constexpr int slime = 529;    // NPC class 12, 1 x 1 x 1, 32 frames
constexpr int chest = 522;    // loot containers: class 6
constexpr int sack1 = 800;
constexpr int sack2 = 801;
constexpr int sack3 = 802;
constexpr int guard = 946;    // Black Gate's guards: NPC class 12
constexpr int si_guard_a = 259;
constexpr int si_guard_b = 381;
constexpr int si_guard_c = 228;
constexpr int stain = 912;
} // namespace monster_shape

// The fields of a monster record (25 bytes) the monster code reads.
struct Monster_fields {
	int strength = 0;
	int dexterity = 0;
	int intelligence = 0;
	int combat = 0;
	int alignment = 0;
	int armour = 0;
	int weapon = 0;
	uint16_t flags = 4;      // bytes 9-10: bits 0-3 movement (bit 2 walks), 6 invisible, 13 no loot container
	int mode_byte = 0;       // the low three bits of byte 13: 0 gives class 2, v class v - 1
	int equipment = 0;       // byte 14: 1-based record of the equipment table
	bool creature_cries = false; // the shape's actor flag 7
};

class Monster_world : public Rules_world {
public:
	explicit Monster_world(int game = BLACK_GATE);
	~Monster_world();

	void monster(int shape, const Monster_fields& fields);
	// Table records of (shape, probability, quantity) elements.
	struct Element {
		int shape;
		int probability;
		int quantity;
	};
	void equipment(const std::vector<std::vector<Element>>& records);
	void weapon(int shape, int damage, int ammo = -1);
	// The Avatar (NPC 0) on the tile, the window's main and camera actor.
	std::shared_ptr<Main_actor> avatar_at(int x, int y, int z = 0);
	// An NPC of the person shape on the tile, intelligent and able to act.
	std::shared_ptr<Npc_actor> npc_at(int x, int y, int alignment = 0, int num = -1);
};

} // namespace test_support

#endif
