#ifndef LNTF_FRIEND_PLAYER_ORDERS_H
#define LNTF_FRIEND_PLAYER_ORDERS_H

#include <string>
#include <vector>

union SDL_Event;
class Actor;
class Game_object;

// What the player's input asks of the co-op layer: the corner minimap, the
// party hold and the combat orders, the chat line, the players overlay, the
// companions' use of objects and a guest's requests to its host. Without a
// session there is nothing to order: no minimap is shown, no order is
// active, no companion uses anything on its own and no request goes out.
// Each of these calls is noted by its name in player_order_calls().
std::vector<std::string>& player_order_calls();

// Combat orders are chosen from the minimap while active; the name of the
// current one, and the press that steps to the next.
bool combat_orders_active();
std::string current_combat_order_name();
void press_combat_order();
void end_combat_orders();
// The party holds its position (the guest's own hold on a guest).
void toggle_party_hold();
bool party_hold_active();
bool guest_hold_active();
// Combat is on: the party takes the player's target when it is hostile.
void attack_target_if_hostile();
// A guest's click on a target in combat; true when it went to the host.
bool guest_attack_click(Game_object* obj);
// The player's actor (the steered companion, else the Avatar) is ordered
// to attack the object: true when it was. With flag 0 a peaceful person is
// attacked only on the second press within the hint's time. Shows the
// attack line and sets the attacking flag.
bool player_attack_object(Game_object* target, int flag);
bool companion_usable_shape(int shape);
// A guest talks with one of the merchants or trainers itself; false when
// the actor is none of them.
bool guest_local_conversation(Actor* actor);
// A guest's request 12: control of a party member (-1: the picker).
void send_guest_request_12(int npc_number);
// The lead of the party passes to the actor; true when it did.
bool give_lead_to_actor(Actor* actor);
// The chat line takes the event first while a session is connected.
bool chat_handle_event(const SDL_Event& event);
// The players overlay (Tab) and a host's removal of a player through it:
// the player under the point (-1 none), and the removal.
int players_overlay_row_at(int x, int y, std::string& name);
void remove_session_player(int player);
// A guest's click on an answer of the host's conversation: true when one
// lay under the point and was sent.
bool send_answer_at_point(int x, int y);

// Walking or running: flips config/gameplay/running and writes the file
// back.
void toggle_running();
// The system turned out to take Ctrl+Space (or not): recorded in
// config/friend/ctrl_space_taken.
void take_ctrl_space(bool taken);
// The name of the player who steers the NPC (number), from the players
// roster; empty when nobody does.
std::string player_name_of_companion(int npc_number);
// The host is busy (in a conversation or a menu of its own): a guest's
// view switch waits.
bool host_busy();
// A guest that follows another player's actor instead of playing: the one
// followed (-1 the host's Avatar) and the view position kept for it
// (-1, -1, -1: none yet).
struct Guest_follow_state {
	bool following = false; // an actor is chosen
	int followed_npc = -1;
	int view_x = -1;
	int view_y = -1;
	int view_z = -1;
};
Guest_follow_state& guest_follow_state();
// A guest asks its host to use the key (carried by the guest's companion)
// on the locked object. Without a transport the request is only noted.
void ask_host_to_use_key(Game_object* key, Game_object* locked);

#endif
