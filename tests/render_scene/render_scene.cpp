// Paints the synthetic world headless and writes the view as a PNG.
//   render_scene [--scroll X,Y] [--roof N] [--size WxH] [--checksum] OUT.png
// --roof sets the painted roof level (0 flats only .. 16 no limit);
// --checksum prints the FNV-1a sum of the visible pixels.
#include "game/gamewin.h"
#include "support/paint_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {
int usage() {
	std::cerr << "usage: render_scene [--scroll X,Y] [--roof N] [--size WxH] [--checksum] OUT.png" << std::endl;
	return 2;
}
} // namespace

int main(int argc, char** argv) {
	test_support::Scene_options options;
	std::string out;
	bool checksum = false;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		const bool has_value = i + 1 < argc;
		if (arg == "--scroll" && has_value) {
			if (std::sscanf(argv[++i], "%d,%d", &options.scroll_x, &options.scroll_y) != 2) {
				return usage();
			}
		} else if (arg == "--roof" && has_value) {
			options.roof_level = std::atoi(argv[++i]);
		} else if (arg == "--size" && has_value) {
			if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width < 16 ||
			    options.height < 16 || options.width > 2048 || options.height > 2048) {
				return usage();
			}
		} else if (arg == "--checksum") {
			checksum = true;
		} else if (!arg.empty() && arg[0] != '-' && out.empty()) {
			out = arg;
		} else {
			return usage();
		}
	}
	if (out.empty()) {
		return usage();
	}
	options.scroll_x = ((options.scroll_x % 3072) + 3072) % 3072;
	options.scroll_y = ((options.scroll_y % 3072) + 3072) % 3072;
	test_support::Paint_world world(options.width, options.height);
	test_support::describe_scene_terrain(world);
	world.load();
	test_support::build_scene(world, options);
	if (!test_support::write_scene_png(world.window(), out)) {
		std::cerr << "render_scene: cannot write " << out << std::endl;
		return 1;
	}
	if (checksum) {
		std::printf("%08x\n", test_support::pixel_checksum(world.visible_pixels()));
	}
	return 0;
}
