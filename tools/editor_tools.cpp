#include "tools/editor_tools.h"

namespace {
void note(const char* name, int x, int y) {
	editor_tool_calls().push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
}
} // namespace

std::vector<std::string>& editor_tool_calls() {
	static std::vector<std::string> calls;
	return calls;
}

Editor_drag& editor_drag() {
	static Editor_drag drag;
	return drag;
}

void editor_paint_shape(int x, int y, bool, bool, bool) {
	note("editor_paint_shape", x, y);
}

void editor_drop_shape(int, int, int x, int y) {
	note("editor_drop_shape", x, y);
}

void send_shape_to_map_editor(int x, int y, bool) {
	note("send_shape_to_map_editor", x, y);
}

void editor_paint_shape_preview(int, int, int x, int y, int, int) {
	note("editor_paint_shape_preview", x, y);
}

void editor_paint_combo_preview(int x, int y, int, int) {
	note("editor_paint_combo_preview", x, y);
}
