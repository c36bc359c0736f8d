#ifndef LNTF_APP_PARTY_QUERIES_H
#define LNTF_APP_PARTY_QUERIES_H

#include <string>
#include <vector>

class Actor;
class Game_object;
struct Friend_player_record;

// The ready spot of the backpack.
constexpr int backpack_spot = 1;

// The questions that the input code, the action menus and Friend Mode ask
// about carriers, party members and fair targets. They keep no state and
// change nothing, except avatar_bark; every one answers false or none for a
// null object.

// Whether the object counts as a party target for keyboard targeting.
bool is_party_target(Actor* asker, Game_object* obj);
// The party member (or the Avatar) that carries the object, when ask is
// set; none on a guest, whose party is the host's.
Actor* party_owner_of(Actor* actor, Game_object* obj, bool ask);
// The container readied in the actor's spot 1, else the actor itself.
Game_object* backpack_or_self(Actor* actor);
// Whether the actor owns the object or may take it.
bool owns_object(Actor* actor, Game_object* obj);
// Whether that NPC is an active party member other than the Avatar; with
// include_unfit, sleeping and paralysed members count too.
bool npc_in_party(int npc_num, bool include_unfit);
// A living, awake, movable party member that no guest steers.
bool is_active_party_member(const Actor* actor);
// A loose item that nobody in the party holds.
bool is_unowned_pickup(Game_object* obj);
bool can_attack_target(Game_object* attacker, Game_object* target);
bool is_hostile_attackable(Game_object* attacker, Game_object* target);
// The Friend Mode player's record, or none.
const Friend_player_record* find_player_name(int player);
// Whether the companion NPC may be given to that player.
bool npc_free_for_player(int npc_num, int player);
// The host's game is not ready for play: the Avatar may not move, or the
// game's start flag is still clear.
bool host_not_ready();
// The text as the Avatar's bark, when the Avatar can speak and no usecode
// runs.
void avatar_bark(const std::string& text);
// The NPC numbers of the party roster, in roster order.
std::vector<int> party_member_numbers();
// The largest of the lift difference and the x and y distances the short
// way round the world; lifts do not wrap.
int tile_distance(int lift1, int x1, int y1, int lift2, int x2, int y2);

#endif
