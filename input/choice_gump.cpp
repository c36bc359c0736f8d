#include "input/choice_gump.h"

void open_controller_options() {}

void build_controls_help() {}
