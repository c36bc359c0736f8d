#include "tools/shape_browser.h"

#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/vga_file.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

namespace {
constexpr int browser_width = 360;
constexpr int browser_height = 225;
constexpr int browser_group = 9;
constexpr uint32_t browser_groups_mask = 512;
constexpr int no_frame_text = 1208;

// 0 without a running game (the cheats are set up before one starts).
int resource_count(const char* name) {
	try {
		return game_resource(name).num;
	} catch (const std::exception&) {
		return 0;
	}
}

std::string resource_file(const char* pattern, int n) {
	char name[64];
	std::snprintf(name, sizeof name, pattern, n);
	return game_resource(name).str;
}

const char* text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

// n brought into 0..count-1.
int32_t wrap(int32_t n, int32_t count) {
	if (count <= 0) {
		return n;
	}
	n %= count;
	return n < 0 ? n + count : n;
}

Vga_file* main_file() {
	Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->get_file(0) : nullptr;
}
} // namespace

Shape_browser::Shape_browser()
    : file_count(resource_count("files/shapes/count")), palette_count(resource_count("palettes/count")),
      xform_count(resource_count("xforms/count")) {}

Shape_browser::~Shape_browser() = default;

std::vector<std::string> Shape_browser::source_list(const std::string& name) {
	std::vector<std::string> list{name};
	static const char* const plain[] = {"faces.vga", "gumps.vga", "sprites.vga", "mainshp.flx", "endshape.flx"};
	for (const char* p : plain) {
		if (name.find(p) != std::string::npos) {
			list.push_back(std::string("<PATCH>/") + p);
			return list;
		}
	}
	if (name.find("fonts.vga") != std::string::npos) {
		std::string setting = "original";
		if (config != nullptr) {
			config->get_string("config/gameplay/fonts", setting, "original");
		}
		std::transform(setting.begin(), setting.end(), setting.begin(),
		               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
		list.push_back(setting == "serif"      ? "<PATCH>/fonts_serif.vga"
		               : setting == "disabled" ? "<PATCH>/fonts.vga"
		                                       : "<PATCH>/fonts_original.vga");
	}
	return list;
}

void Shape_browser::load_file(const std::string& name) {
	std::vector<File_spec> specs;
	for (const std::string& s : source_list(name)) {
		specs.emplace_back(s, -1);
	}
	archive.reset();
	try {
		archive = std::make_unique<Vga_file>(specs);
	} catch (const std::exception& e) {
		// A file that does not open shows as one without shapes.
		std::cerr << "Shape browser: " << e.what() << std::endl;
		archive = std::make_unique<Vga_file>();
	}
}

void Shape_browser::open_browsed_file() {
	archive.reset();
	if (file >= 1) {
		load_file(resource_file("files/shapes/%d", file));
	}
}

Vga_file* Shape_browser::browsed() {
	if (file == 0) {
		return main_file();
	}
	if (!archive) {
		open_browsed_file();
	}
	return archive.get();
}

void Shape_browser::count() {
	Vga_file* vga = browsed();
	shape_count = vga != nullptr ? vga->get_num_shapes() : 0;
	frame_count = 0;
	if (vga != nullptr && shape >= 0 && shape < shape_count) {
		if (const Shape* s = vga->get_shape(shape)) {
			frame_count = static_cast<int32_t>(s->get_num_frames());
		}
	}
}

bool Shape_browser::get_shape(int& out_shape, int& out_frame) const {
	const Vga_file* vga = main_file();
	if (file != 0 || vga == nullptr || shape >= vga->get_num_shapes()) {
		return false;
	}
	out_shape = shape;
	out_frame = frame;
	return true;
}

void Shape_browser::show(int to_file, int to_shape, int to_frame) {
	if (to_file != file) {
		file = to_file;
		open_browsed_file();
	}
	shape = to_shape;
	frame = to_frame;
}

bool Shape_browser::handle_key(unsigned key, bool shift) {
	count();
	const auto step_shape = [this](int32_t by) {
		if (shape_count > 0) {
			shape = wrap(shape + by, shape_count);
		}
		frame = 0;
	};
	const auto step_frame = [this](int32_t by) {
		if (frame_count > 0) {
			frame = wrap(frame + by, frame_count);
		}
	};
	switch (key) {
	case SDLK_ESCAPE:
		return false;
	case SDLK_DOWN:
		step_shape(1);
		break;
	case SDLK_S:
		step_shape(shift ? -1 : 1);
		break;
	case SDLK_UP:
		step_shape(-1);
		break;
	case SDLK_PAGEDOWN:
		step_shape(20);
		break;
	case SDLK_J:
		step_shape(shift ? -20 : 20);
		break;
	case SDLK_PAGEUP:
		step_shape(-20);
		break;
	case SDLK_RIGHT:
		step_frame(1);
		break;
	case SDLK_F:
		step_frame(shift ? -1 : 1);
		break;
	case SDLK_LEFT:
		step_frame(-1);
		break;
	case SDLK_V:
		file = wrap(file + (shift ? -1 : 1), file_count);
		shape = 0;
		frame = 0;
		open_browsed_file();
		break;
	case SDLK_P:
		palette = wrap(palette + (shift ? -1 : 1), palette_count);
		xform = -1;
		break;
	case SDLK_X:
		xform = wrap(xform + (shift ? -1 : 1), xform_count);
		break;
	case SDLK_B:
		boxes = !boxes;
		break;
	case SDLK_R:
		cycling = !cycling;
		break;
	default:
		break;
	}
	return true;
}

namespace {
struct Browser_screen {
	Game_window* gwin;
	Image_window8* win;
	int layer = -1;
	Image_buffer8* target = nullptr;
	Image_buffer8* saved_buffer = nullptr;
	bool swapped = false;
	int w = 0;
	int h = 0;
	uint32_t saved_groups = 0;
	Screen_palette palette;
	uint8_t table[256];
	std::shared_ptr<Font> font;

	void give_back() {
		if (swapped) {
			gwin->set_paint_buffer(saved_buffer);
			swapped = false;
		}
	}
	~Browser_screen() {
		win->set_visible_groups(saved_groups);
		give_back();
		if (layer >= 0) {
			win->remove_layer(layer);
		}
	}
	int draw(int x, int y, const char* s) {
		return font ? font->draw_text_fixed_pitch(target, s, x, y, 8, table) : 0;
	}
};

void load_palette(Screen_palette& palette, int n, int xform) {
	char name[48];
	std::snprintf(name, sizeof name, "palettes/%d", n);
	const Game_resource& own = game_resource(name);
	std::snprintf(name, sizeof name, "palettes/patch/%d", n);
	const Game_resource& patch = game_resource(name);
	try {
		if (xform < 1) {
			palette.load_from_file_or_patch(File_spec(own.str), File_spec(patch.str), own.num);
		} else {
			std::snprintf(name, sizeof name, "xforms/%d", xform);
			const Game_resource& x = game_resource(name);
			palette.load_from_file_or_patch(File_spec(own.str), File_spec(patch.str), own.num, File_spec(x.str), x.num);
		}
	} catch (const std::exception& e) {
		std::cerr << "Shape browser palette: " << e.what() << std::endl;
	}
}
} // namespace

void Shape_browser::run() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return;
	}
	Browser_screen screen{gwin, win};
	win->set_group_view(browser_group, browser_width, browser_height, 1, win->get_fill_mode(), win->get_fill_scaler(),
	                    false);
	screen.layer = win->create_layer("scene", browser_width, browser_height, 255, 0, 0x80000);
	if (screen.layer >= 0) {
		win->set_layer_group(screen.layer, browser_group);
		win->set_layer_opaque(screen.layer, true);
		win->set_layer_visible(screen.layer, false);
		screen.target = win->get_layer_buffer(screen.layer);
		screen.w = browser_width;
		screen.h = browser_height;
	} else {
		screen.target = win->get_ib8();
		screen.w = win->get_game_area_width();
		screen.h = win->get_game_area_height();
	}
	load_palette(screen.palette, 0, -1);
	for (int i = 0; i < 256; ++i) {
		screen.table[i] = static_cast<uint8_t>(i);
	}
	screen.font = Font_registry::get_font("SMALL_BLACK_FONT");
	if (screen.font) {
		screen.table[0] = static_cast<uint8_t>(std::max(0, screen.palette.closest_colour(256, 256, 256, 224)));
	} else {
		auto own = std::make_shared<Font>();
		screen.font = own->load_from_entry(File_spec("<ULTIMA7_STATIC>/mainshp.flx"), 9, 1, 1) == 0
		                      ? own
		                      : Font_registry::get_font("MENU_FONT");
	}
	if (file >= 1 && !archive) {
		open_browsed_file();
	}
	screen.saved_groups = win->get_visible_groups();
	win->set_visible_groups(browser_groups_mask);
	const int cx = screen.w / 2;
	const int cy = screen.h / 2;

	const auto repaint = [&] {
		if (screen.layer >= 0) {
			screen.give_back();
			gwin->clear_screen(false);
			screen.saved_buffer = gwin->swap_paint_buffer(screen.target);
			screen.swapped = true;
			screen.target->clear_clip();
			screen.target->fill8(0);
		} else {
			gwin->clear_screen(false);
		}
		load_palette(screen.palette, palette, xform);
		screen.palette.apply(false);
		count();
		const int h = screen.h;
		char line[160];
		screen.draw(2, h - 50, text(1200));
		const std::string name = file == 0 ? "shapes.vga" : resource_file("files/shapes/%d", file);
		std::snprintf(line, sizeof line, "%s%s'", text(1201), name.c_str());
		screen.draw(2, h - 30, line);
		std::snprintf(line, sizeof line, "%s%2d/%d", text(1202), shape, shape_count - 1);
		screen.draw(2, h - 20, line);
		std::snprintf(line, sizeof line, "%s%2d/%d", text(1203), frame, frame_count - 1);
		screen.draw(162, h - 20, line);
		char palette_name[24];
		std::snprintf(palette_name, sizeof palette_name, "palettes/%d", palette);
		const Game_resource& shown = game_resource(palette_name);
		std::snprintf(line, sizeof line, "%s%s, %d", text(1204), shown.str.c_str(), static_cast<int>(shown.num));
		screen.draw(2, h - 10, line);
		Vga_file* vga = browsed();
		Shape_frame* f = frame_count > 0 && vga != nullptr ? vga->get_frame(shape, frame) : nullptr;
		if (f == nullptr) {
			if (screen.font) {
				screen.font->draw_text(screen.target, text(no_frame_text), cx - 20, cy - 5);
			}
		} else {
			const int fw = f->get_xleft() + f->get_xright() + 1;
			const int fh = f->get_yabove() + f->get_ybelow() + 1;
			std::snprintf(line, sizeof line, "%d x %d", fw, fh);
			screen.draw(2, 22, line);
			if (!(file == 0 && boxes)) {
				screen.target->fill8_rect(255, fw + 4, fh + 4, cx - f->get_xleft() - 2, cy - f->get_yabove() - 2);
				screen.target->fill8_rect(0, fw + 2, fh + 2, cx - f->get_xleft() - 1, cy - f->get_yabove() - 1);
			}
			if (file == 0 && shape < static_cast<int>(Message_table::item_name_count())) {
				if (const char* item = Message_table::item_name(static_cast<uint32_t>(shape))) {
					screen.draw(2, 2, item);
				}
			}
			if (f->get_data() != nullptr) {
				Shape_library* library = Shape_library::get_instance();
				const bool translucent =
				        file == 0 && library != nullptr && library->lookup_frame(0, shape, frame).translucent;
				if (f->is_rle() && translucent && library->get_xforms_count() > 0) {
					f->draw_rle_translucent(screen.target, cx, cy, library->get_xforms(), library->get_xforms_count());
				} else {
					f->draw(screen.target, cx, cy);
				}
			}
		}
		screen.palette.apply(false);
		if (screen.layer >= 0) {
			screen.give_back();
			win->set_layer_visible(screen.layer, true);
			win->mark_layer_dirty(screen.layer);
		}
		win->show_all();
	};

	repaint();
	for (;;) {
		const uint64_t start = Ticks::now_ms();
		SDL_Event event{};
		bool have = false;
		while (!(have = SDL_PollEvent(&event)) && Ticks::now_ms() - start < 10) {
			Ticks::sleep_ms(1);
		}
		if (!have) {
			if (cycling && gwin->cycle_palette_colours() && gwin->was_painted()) {
				win->show_all();
				gwin->clear_painted();
			}
			continue;
		}
		if (event.type != SDL_EVENT_KEY_DOWN) {
			continue;
		}
		const bool shift = (event.key.mod & SDL_KMOD_SHIFT) != 0;
		if (!handle_key(event.key.key, shift)) {
			break;
		}
		repaint();
	}
}
