#ifndef LNTF_TESTS_SUPPORT_ITEM_WORLD_H
#define LNTF_TESTS_SUPPORT_ITEM_WORLD_H

#include "support/actor_fixtures.h"

#include <memory>
#include <utility>
#include <vector>

class Actor;
class Container_game_object;
class Game_object;

// The party and the belongings the item, keyring and placing commands work
// on, in a headless Black Gate world of the actor fixtures (one builder for
// all their tests):
//   the Avatar at (100, 100) (strength 5: it carries at most 100 weight
//     units) and Member 1 at (101, 100), each with a backpack; Member 2 at
//     (100, 101) with none; all in the party (the backpacks hold volume
//     100 and open as gump shape 10; a pouch, item_shape::pouch, 4);
//   a townsperson (NPC 4, not in the party) at (104, 100) and its chest at
//     (105, 100) holding, in order, a stone, an anvil too heavy for the
//     Avatar and coins;
//   in the Avatar's pack: a two-handed sword, a shield, two rings (ring
//     spots 5 and 6), a stack of 12 arrows, a food of shape 377 (2) and one of
//     shape 616, the keyring, keys of qualities 5, 254 and 255;
//   in Member 1's pack: the key of quality 6 and a strongbox (its shape
//     locked: shape flag bit 4) holding the key of quality 7;
//   a chest at (103, 103), frame 2 (locked) and quality 6, whose key
//     Member 1 carries; a stool at (99, 103), no container;
//   the tool shapes 624, 668, 698 (2 frames) and the shapes they are used
//     on, 932 (4 frames), 739 and 851; the guest's use kinds 340, 675 (12
//     frames), 823 (3 frames) and the scroll 797; none placed.
namespace test_support {

namespace item_shape {
constexpr int key = 641;
constexpr int keyring = 1100;
constexpr int chest = 270;
constexpr int strongbox = 800;
constexpr int anvil = 200;
constexpr int stool = 201;
constexpr int bread = 377;
constexpr int fish = 616;
constexpr int backpack = 202; // volume 100
constexpr int pouch = 203;    // volume 4
} // namespace item_shape

class Item_world {
public:
	Item_world();
	~Item_world();
	Item_world(const Item_world&) = delete;
	Item_world& operator=(const Item_world&) = delete;

	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> member;
	std::shared_ptr<Actor> bare;
	std::shared_ptr<Actor> townsperson;
	std::vector<std::shared_ptr<Container_game_object>> packs; // of avatar, member
	std::shared_ptr<Container_game_object> shop_chest;
	std::shared_ptr<Container_game_object> locked_chest;
	std::shared_ptr<Container_game_object> strongbox;
	Game_object* stool = nullptr;
	Game_object* greatsword = nullptr;
	Game_object* shield = nullptr;
	Game_object* rings[2] = {nullptr, nullptr};
	Game_object* arrows = nullptr;
	Game_object* bread = nullptr;
	Game_object* fish = nullptr;
	Game_object* keyring = nullptr;
	Game_object* keys[5] = {nullptr, nullptr, nullptr, nullptr, nullptr}; // 5, 254, 255, 6 (member), 7 (boxed)

	// A new object of the shape into the container (an actor: any spot).
	Game_object* give(Game_object* container, int shape, int quality = 0, int frame = 0);
	// How many objects of the shape (counting quantities) the party and the
	// world around hold, inside containers too.
	int count_of(int shape);

private:
	std::vector<Game_object_shared> held_;
};

// Each numbered text as "#n", followed by ":%1" for each argument it takes
// (pairs of number and argument count), and the item names given, so that a
// test reads which text and which object a line names.
void mark_texts(const std::vector<std::pair<int, int>>& texts,
                const std::vector<std::pair<int, const char*>>& item_names);

} // namespace test_support

#endif
