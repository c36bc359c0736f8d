/*
 * Finds out which window and fullscreen sizes the display supports and at what depth, and picks a
 * depth for a requested surface. probe_display_modes fills a record shared by the whole process,
 * once; choose_bpp reads its depths, so the probe has to run first. Individual sizes are checked
 * by probe_video_mode, which queries the display afresh on each call. Modes set for a test replace
 * SDL's answers everywhere, because both paths go through query_display.
 */
#include "imagewin/image_window.h"

#include <SDL3/SDL_video.h>
#include <iostream>

namespace {
Display_probe_data& probe_data() {
	static Display_probe_data data;
	return data;
}

std::optional<Display_modes>& test_modes() {
	static std::optional<Display_modes> modes;
	return modes;
}

Display_modes query_display() {
	if (test_modes()) {
		return *test_modes();
	}
	Display_modes modes;
	const SDL_DisplayID display = SDL_GetPrimaryDisplay();
	// The modes are copied, since SDL owns the desktop mode and the fullscreen list is freed
	// below. A failed query leaves its part empty.
	if (const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(display)) {
		modes.desktop = *desktop;
	}
	int count = 0;
	if (SDL_DisplayMode** list = SDL_GetFullscreenDisplayModes(display, &count)) {
		for (int i = 0; i < count; ++i) {
			modes.fullscreen.push_back(*list[i]);
		}
		SDL_free(list);
	}
	return modes;
}

// Bits per pixel as SDL's mask query gives them; 0 when it cannot.
int mode_depth(const SDL_DisplayMode& mode) {
	int bpp = 0;
	Uint32 r, g, b, a;
	if (!SDL_GetMasksForPixelFormat(mode.format, &bpp, &r, &g, &b, &a)) {
		return 0;
	}
	return bpp;
}

// With no depth asked for, only 16 and 32 pass: a 24-bit mode is accepted for asked = 24 but not
// for asked = 0.
bool acceptable(int found, int asked) {
	return found != 0 && (found == asked || (asked == 0 && (found == 16 || found == 32)));
}
} // namespace

const Display_probe_data& Image_window::display_data() {
	return probe_data();
}

void Image_window::set_display_modes_for_test(std::optional<Display_modes> modes) {
	test_modes() = std::move(modes);
	// Clearing the record also clears its probed flag, so the next probe_display_modes runs again
	// with the new modes.
	probe_data() = Display_probe_data{};
}

void Image_window::probe_display_modes() {
	Display_probe_data& data = probe_data();
	if (data.probed) {
		return;
	}
	data.probed = true;
	std::cout << "Checking rendering support" << std::endl;
	const Display_modes modes = query_display();
	const int depth = modes.desktop ? mode_depth(*modes.desktop) : 0;
	if (depth != 0) {
		data.desktop_mode = *modes.desktop;
		data.desktop_depth = depth;
	} else {
		data.desktop_depth = 0;
		std::cout << "Error: Couldn't get desktop display depth!" << std::endl;
	}
	data.windowed_depth = probe_video_mode(640, 400, false, 0);
	std::cout << " Windowed\t";
	if (data.windowed_depth != 0) {
		std::cout << " " << data.windowed_depth << " bpp ok";
	}
	std::cout << std::endl;
	for (const SDL_DisplayMode& mode : modes.fullscreen) {
		// Width in the high half and height in the low half give one key per size, so a size
		// listed at several refresh rates has the same key each time.
		data.fullscreen_sizes.emplace((static_cast<uint32_t>(mode.w) << 16) | static_cast<uint32_t>(mode.h),
		                              std::pair{mode.w, mode.h});
	}
	if (data.fullscreen_sizes.empty()) {
		static const std::pair<int, int> fallback[] = {{640, 480},  {800, 600},  {1024, 768},  {1280, 720},
		                                               {1280, 768}, {1280, 800}, {1280, 960},  {1280, 1024},
		                                               {1360, 768}, {1366, 768}, {1920, 1080}, {1920, 1200}};
		for (const auto& [w, h] : fallback) {
			data.fullscreen_sizes.emplace((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(h), std::pair{w, h});
		}
	}
	for (auto it = data.fullscreen_sizes.begin(); it != data.fullscreen_sizes.end();) {
		const auto [w, h] = it->second;
		// Sizes taller than wide are dropped unprobed. erase returns the next entry, so the
		// iterator is advanced by hand only when a size stays.
		const int found = w < h ? 0 : probe_video_mode(w, h, true, 0);
		if (found == 0) {
			it = data.fullscreen_sizes.erase(it);
			continue;
		}
		std::cout << " " << w << "x" << h << "\t " << found << " bpp ok" << std::endl;
		++it;
	}
	if (data.windowed_depth == 0) {
		std::cerr << "SDL Reports 640x400 windowed surfaces are not OK. Windowed scalers may not work properly."
		          << std::endl;
	}
	if (data.fullscreen_sizes.empty()) {
		std::cerr << "SDL Reports no usable fullscreen resolutions." << std::endl;
	}
}

int Image_window::probe_video_mode(int width, int height, bool fullscreen, int depth) {
	const Display_modes modes = query_display();
	if (fullscreen) {
		for (const SDL_DisplayMode& mode : modes.fullscreen) {
			if (mode.w == width && mode.h == height) {
				const int d = mode_depth(mode);
				// A size can be listed in several pixel formats, so an unsuitable depth moves on
				// to the next mode instead of ending the search.
				if (acceptable(d, depth)) {
					return d;
				}
			}
		}
		return 0;
	}
	// A window takes the desktop's depth and has to fit inside the desktop.
	if (!modes.desktop || modes.desktop->w < width || modes.desktop->h < height) {
		return 0;
	}
	const int d = mode_depth(*modes.desktop);
	return acceptable(d, depth) ? d : 0;
}

int Image_window::video_mode_ok(int width, int height, bool fullscreen, int depth) {
	if (width < height || (depth != 0 && depth != 8 && depth != 16 && depth != 32)) {
		return 0;
	}
	return probe_video_mode(width, height, fullscreen, depth);
}

// The result is never 0: when nothing suitable is found, the two lambdas warn and fall back to the
// depth asked for, or to 32.
int Image_window::choose_bpp(int width, int height, int depth, bool fs) {
	const Display_probe_data& data = probe_data();
	const int wd = data.windowed_depth;
	const int dd = data.desktop_depth;
	const bool good = dd == 16 || dd == 32;
	const char* kind = fs ? "fullscreen" : "windowed";
	auto message_a = [&] {
		std::cerr << "SDL Reports " << width << "x" << height << " " << depth << " bpp " << kind
		          << " surface is not OK. Attempting to use " << depth << " bpp anyway." << std::endl;
		return depth;
	};
	auto message_b = [&] {
		std::cerr << "SDL Reports " << width << "x" << height << " " << kind
		          << " surfaces are not OK. Attempting to use 32 bpp. anyway" << std::endl;
		return 32;
	};
	// A window at the depth already probed is accepted whatever its size.
	if (depth != 0 && !fs && wd != 0 && depth == wd) {
		return depth;
	}
	if (width < height) {
		if (depth != 0) {
			return message_a();
		}
		if (!fs && wd != 0) {
			return good ? dd : wd;
		}
		return message_b();
	}
	const int any = probe_video_mode(width, height, fs, 0);
	if (depth != 0) {
		if (depth == 8 || depth == 16 || depth == 32) {
			if (const int d = probe_video_mode(width, height, fs, depth)) {
				return d;
			}
		}
		// An unsupported depth gives way to one the size does support: 8 asked for on a 32-bit
		// desktop returns 32.
		if (any != 0) {
			return any;
		}
		return message_a();
	}
	if (fs) {
		if (any != 0) {
			// A 16- or 32-bit desktop depth is preferred over the depth found for the mode.
			return good ? dd : any;
		}
		return message_b();
	}
	if (good && (wd != 0 || any != 0)) {
		return dd;
	}
	if (!good) {
		if (wd != 0) {
			return wd;
		}
		if (any != 0) {
			return any;
		}
	}
	return message_b();
}
