#include "input/choice_gump.h"

int run_choice_gump(const std::string&, const std::vector<std::string>&) {
	return -1;
}
