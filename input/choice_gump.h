#ifndef LNTF_INPUT_CHOICE_GUMP_H
#define LNTF_INPUT_CHOICE_GUMP_H

// The controller dialogs and the paged tables of controls. The choice list
// completes both; until then they show nothing and return at once.

// The game controller options of the game menu.
void open_controller_options();
// The three pages of mouse and keyboard controls, from the input options.
void build_controls_help();

#endif
