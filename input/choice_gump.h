#ifndef LNTF_INPUT_CHOICE_GUMP_H
#define LNTF_INPUT_CHOICE_GUMP_H

#include <string>
#include <vector>

// A modal list of choices under a title: the index of the chosen text, or
// -1 when there are none or the list is left without a choice. The list
// itself comes with the choice dialogs; until then nothing is shown and no
// choice is made.
int run_choice_gump(const std::string& title, const std::vector<std::string>& choices);

// The controller dialogs and the paged tables of controls. The choice list
// completes both; until then they show nothing and return at once.

// The game controller options of the game menu.
void open_controller_options();
// The three pages of mouse and keyboard controls, from the input options.
void build_controls_help();

#endif
