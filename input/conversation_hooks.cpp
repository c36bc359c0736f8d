/*
 * Clears the screen overlays and settles the party lead when a conversation shows a face, and
 * applies the answers other session players picked. on_conversation_face does the local work first
 * and then sends the face to the session if the conversation is shared. process_answer_choices
 * drains the session's waiting answers, marks them in the running conversation and, on the host,
 * sends them on. player_colour supplies the colour of those marks.
 */
#include "input/conversation_hooks.h"

#include "actors/actor.h"
#include "app/chat_lines.h"
#include "app/party_queries.h"
#include "friend/companion_classes.h"
#include "friend/conversation_share.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "input/hint_line.h"
#include "shapes/palette.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <string>

namespace {
constexpr int chose_answer_text = 5384;
constexpr int palette_colours_used = 224;
constexpr int host_role = 1;

constexpr std::array<Player_colour, 8> player_colours{{
    {63, 12, 12},
    {15, 30, 63},
    {63, 58, 10},
    {15, 58, 15},
    {58, 15, 58},
    {10, 58, 58},
    {63, 35, 5},
    {63, 63, 63},
}};
} // namespace

const Player_colour& player_colour(int player) {
	// The number may come from the network: the modulo is taken so that
	// it never leaves the table, whatever its sign.
	const int rows = static_cast<int>(player_colours.size());
	// The remainder lies between -7 and 7, so adding 15 keeps the dividend between 8 and 22:
	// player 3 gives 18 % 8 = 2, player -3 gives 12 % 8 = 4.
	const int row = ((player % rows) + rows + rows - 1) % rows;
	return player_colours[static_cast<size_t>(row)];
}

void on_conversation_face(int shape, int frame, int slot) {
	close_skill_bar();
	clear_notices_and_hints();
	update_hint_overlays(false);
	Game_window* gwin = Game_window::get_instance();
	Friend_session& session = friend_session();
	if (gwin != nullptr && !is_friend_guest()) {
		Actor* controlled = gwin->get_controlled_actor();
		const Usecode_machine* usecode = gwin->get_usecode();
		const bool guest_shopping = usecode != nullptr && usecode->guest_purchase_actor != nullptr;
		// A companion steered under the override (an assigned one) keeps
		// the lead through the talk.
		if (controlled != nullptr && controlled != gwin->get_main_actor() && !gwin->companion_override() &&
		    !guest_shopping) {
			// The companion has to be noted before the next call gives the lead away.
			remember_conversation_companion(controlled);
			hand_party_lead(nullptr);
		}
	}
	share_conversation_begin();
	if (coop_flags().shared_conversation) {
		session.send_face_shown(shape, frame, slot);
		session.poll();
	}
}

void process_answer_choices() {
	Friend_session& session = friend_session();
	if (session.get_role() == 0) {
		return;
	}
	const bool host = session.get_role() == host_role;
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	bool any = false;
	int player = 0;
	std::string answer;
	while (session.take_answer_text(player, answer)) {
		// The answer has already left the queue here, so one from an unknown player, or one that
		// comes while nothing is shared, is dropped for good.
		if (host && (find_player_name(player) == nullptr || !coop_flags().shared_conversation)) {
			continue;
		}
		const Player_colour& colour = player_colour(player);
		const int index = pal != nullptr ? pal->closest_colour(colour.r, colour.g, colour.b, palette_colours_used) : 0;
		// An answer that the conversation does not accept is neither sent on nor announced. A
		// negative palette index, meaning no match, becomes 0 before it is narrowed.
		if (usecode == nullptr ||
		    !usecode->get_conversation().mark_answer(answer, static_cast<uint8_t>(index < 0 ? 0 : index))) {
			continue;
		}
		any = true;
		if (host) {
			session.send_answer_choice(player, answer);
		}
		show_notice_message(Notice_message{static_cast<int32_t>(message_id(chose_answer_text)), {player_name_by_number(player), answer}});
	}
	if (any) {
		update_hint_overlays(true);
		// gwin needs no test: any is set only after usecode was found through it.
		gwin->set_all_dirty();
	}
}
