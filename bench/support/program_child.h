#ifndef LNTF_BENCH_SUPPORT_PROGRAM_CHILD_H
#define LNTF_BENCH_SUPPORT_PROGRAM_CHILD_H

#include "support/dev_game_art.h"

#include <filesystem>
#include <functional>

class Config_store;
class Game_window;
namespace Ticks {
class Manual_clock;
}

// The development game written into folder by a child of its own: the
// writer starts SDL, which a parent must not hand to the children it forks.
// With small_window its configuration names a 640 x 400 window.
void write_dev_game_in_child(const std::filesystem::path& folder, test_support::Dev_game_content content,
                             bool small_window);

// In a child about to run the program on the game in folder as the
// start-up driver sets it up: the headless drivers, the child's output to
// nowhere, folders of its own beside the game's for the configuration, the
// game's files and its saves, the game's orvan.cfg read (then changed by
// `settings`, when given), the manual clock from 100000 and the title menu
// answered at once with a new game. Answers the clock; init_program follows.
Ticks::Manual_clock& prepare_program_child(const std::filesystem::path& folder,
                                           const std::function<void(Config_store&)>& settings = nullptr);

// One main-loop pass that polls, as a player's hand would leave it: the
// pointer moved a pixel along a row (x goes from 10 to 300 and over again),
// the whole view to be painted, the clock on to the next poll.
void pass_with_pointer_moving(Game_window& gwin, Ticks::Manual_clock& clock, float& x);

#endif
