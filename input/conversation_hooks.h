#ifndef LNTF_INPUT_CONVERSATION_HOOKS_H
#define LNTF_INPUT_CONVERSATION_HOOKS_H

#include <array>
#include <cstdint>

// What the action layer does around conversations: each face shown clears
// the skill bar and the hint line, hands the party lead back to the Avatar
// for the talk, and tells the guests; and the answers other players chose
// are applied in their colours.

// Called by the conversation at the start of every face it shows.
void on_conversation_face(int shape, int frame, int slot);
// Once a pass of the main loop and of the click-wait loop: the answer
// texts other players chose, taken from the session.
void process_answer_choices();

// A player's colour (red, green, blue on the 0-63 scale) by player number:
// player 1 takes the first row, players 8 and 0 the last. Any number, also
// one from outside 1-8, picks one of the eight rows.
struct Player_colour {
	uint8_t r;
	uint8_t g;
	uint8_t b;
};
const Player_colour& player_colour(int player);

#endif
