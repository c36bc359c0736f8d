#ifndef LNTF_APP_ITEM_RULES_H
#define LNTF_APP_ITEM_RULES_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class Actor;
class Barge_object;
class Game_object;

// What kind of use an item has, for the context menus, the Space-key
// family, the game controller and the host's checks of guest requests.
// Most tables are Black Gate's; in the other games they give none, 0 or
// false.

// 0 an ordinary use; 1 the item acts on its user; 2 it needs one clicked
// target; 3 a clicked target that the host must find within reach. The
// table is Black Gate's; its callers ask it only there.
int shape_use_kind(int shape, int frame);

// A tool used by way of a partner item: the label and second texts are text
// ids (message index + 1024, 0 none); flag 1 means only a partner that has
// a use kind qualifies, and the item menus offer the labelled entry.
struct Tool_use_rule {
	int partner_shape;
	int label_id;
	int second_id;
	uint8_t flag;
};
const Tool_use_rule* tool_use_rule_for(const Game_object* obj);

bool is_readable_item(Game_object* obj);
// The menu words for using the object.
const char* use_verb_text(const Game_object* obj);
const char* cast_or_use_text(Game_object* obj);

// The hint a barge part gives (a text id, message index + 1024), 0 for none.
int owner_hint_text(Game_object* obj);
// The hints already shown, by barge (none for an object on no barge).
using Barge_hint_set = std::set<std::pair<const Barge_object*, int>>;
// Whether this hint was noted for the barge before; notes it when not.
bool remember_owner_hint(Barge_hint_set& shown, Game_object* obj);

bool shape_is_edible(const Game_object* obj);
// The key's quality; -1 when the object is no key.
int key_quality(const Game_object* obj);
// The holder has the key somewhere other than in a ready spot.
bool key_not_readied_by(Game_object* holder, const Game_object* obj);

// The first object of the shape and quality (-359 any; any frame) among
// the party's possessions; on a guest only among the actor's own.
Game_object* find_party_item(Actor* actor, int shape, int quality);
// The party's keyring when the keyring holds that key quality.
Game_object* find_keyring_with_key(Actor* actor, int quality);
// Every keyring the party carries shows as many keys as the ring holds.
void update_keyring_frames();
// 0 not lockable, 1 the party holds the key, 2 a lockpick opens it (and the
// party carries one), 3 locked without key.
int door_key_state(Actor* actor, Game_object* lock);

// Weapons, armour and things worn elsewhere than in the hands or the back
// are not used by a plain double-click.
bool blocks_plain_use(Actor* actor, const Game_object* obj);
// What the menus call it: such an item is readied rather than used.
inline bool is_equippable(Actor* actor, const Game_object* obj) {
	return blocks_plain_use(actor, obj);
}
bool is_usable_non_container(Actor* actor, Game_object* obj);

// One kind of food in the food list of the eat action.
struct Food_entry {
	int shape;
	int frame;
	Game_object* first;
	int total;
};
void collect_shapes_from_table(std::vector<Food_entry>& list, Game_object* container);

// The first spot among the object's ready and alternative spots that the
// actor can ready it in, -1 when none.
int free_ready_slot_for(Actor* actor, const Game_object* obj);
// How many of a stack to take: the whole stack, or what the player chooses
// when asked (0 when the prompt is cancelled).
int item_quantity_prompt(Game_object* obj, bool ask);
// The marker (shape 176) of the frame that lies on that very tile, in no
// container.
Game_object* find_nearby_object_of_shape(const Tile_pos& tile, int distance, int frame);

#endif
