#ifndef LNTF_FRIEND_TITLE_MENU_SERVICES_H
#define LNTF_FRIEND_TITLE_MENU_SERVICES_H

// What the title menu's co-op entries ask of Friend Mode. There is no
// network transport yet: the connect dialog is left at once, nothing is
// joined and guests join by address.
bool joins_by_lobby();
void set_join_by_lobby(bool on);
// True when the player chose a host to join.
bool run_connect_dialog();
// True when the host's world arrived in the gamedat folder.
bool join_and_receive_world();
// The password screen; false when it was cancelled.
bool run_text_input();

#endif
