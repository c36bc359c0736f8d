#ifndef LNTF_APP_KEY_ACTIONS_H
#define LNTF_APP_KEY_ACTIONS_H

#include "app/keybinder.h"

#include <cstdint>

// The vocabulary of the key files: 92 actions, ended by a row with an empty
// name.
extern const Key_action key_action_table[];
constexpr int key_action_count = 92;

// The handlers that other input code calls directly.
void action_save_restore(const int32_t* args);
void action_target_mode(const int32_t* args);
void action_scroll_left(const int32_t* args);
void action_scroll_right(const int32_t* args);
void action_scroll_up(const int32_t* args);
void action_scroll_down(const int32_t* args);
// TRY_KEYS: the party's keys on the target, or on a clicked lock.
void try_keys_action(const int32_t* args);

// The step delay in ms of keyboard walking: argument 2 walks slowly, 1 at
// the standard pace, none runs when the running option is on; fights and
// hostile neighbours keep to the combat pace. Null counts as no argument.
int walk_key_delay(const int32_t* args = nullptr);
// The walking keys' release: the player's actor stops.
void stop_walking_key(const int32_t* args);

// PLAY_MUSIC's track counter, kept for the program's run.
int play_music_counter();
void reset_play_music_counter();
// INVENTORY's and STATS' remembered party index (-1 before any).
int inventory_cycle_index();
int stats_cycle_index();
void reset_party_cycles();

#endif
