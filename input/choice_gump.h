#ifndef LNTF_INPUT_CHOICE_GUMP_H
#define LNTF_INPUT_CHOICE_GUMP_H

#include <string>
#include <vector>

// A modal list of choices under a title: the index of the chosen text, or
// -1 when there are none or the list is left without a choice. The list
// itself comes with the choice dialogs; until then nothing is shown and no
// choice is made.
int run_choice_gump(const std::string& title, const std::vector<std::string>& choices);

#endif
