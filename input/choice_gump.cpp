#include "input/choice_gump.h"

void open_controller_options() {}

void build_controls_help() {}

int run_choice_gump(const std::string&, const std::vector<std::string>&) {
	return -1;
}
