/*
 * Shows one frame of a shape file on a screen of its own and turns key presses into moves through
 * files, shapes, frames, palettes and colour transformations. The browser object holds the
 * position and outlives the screen, so a later run starts where the last one ended. run makes a
 * Screen, draws once, then passes key presses to handle_key and repaints from the changed fields;
 * leaving it drops the Screen, whose destructor hands the window back. The shape and frame counts
 * must be fresh before a number is wrapped or drawn, so both handle_key and repaint call count
 * first. File 0 is borrowed from the shape library, while files from 1 up are opened into archive
 * and owned here.
 */
#include "tools/shape_browser.h"

#include "app/keybinder.h"
#include "app/screenshots.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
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
// The bit of browser_group: 1 << 9 = 512. The two constants have to change together.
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

// The pattern takes one number: files/shapes/%d with 2 looks up files/shapes/2, whose string is
// the file name.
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
		// An empty range has nothing to wrap into, and the modulo below would divide by zero.
		return n;
	}
	n %= count;
	// A remainder keeps the sign of its left side: one step back from 0 in a range of 10 gives -1
	// % 10 = -1, which becomes 9.
	return n < 0 ? n + count : n;
}

Vga_file* main_file() {
	Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->get_file(0) : nullptr;
}
} // namespace

// These three counts are read once, at construction; count() refreshes only the shape and frame
// counts.
Shape_browser::Shape_browser()
    : file_count(resource_count("files/shapes/count")), palette_count(resource_count("palettes/count")),
      xform_count(resource_count("xforms/count")) {}

// Defined here because the header only forward declares Vga_file, and unique_ptr needs the whole
// type to delete it.
Shape_browser::~Shape_browser() = default;

// The given name comes first and its patch file second, so that the patch wins. Names are matched
// as substrings, which lets a name with a directory in front match too; a name that matches
// nothing is returned alone.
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
		// Lower case lets Serif in the configuration match serif below. The character is taken as
		// unsigned because tolower is undefined for negative values other than EOF.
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
		// A null archive would make browsed() try the failing file again at each call; an empty
		// one ends that.
		archive = std::make_unique<Vga_file>();
	}
}

// For file 0 the archive stays null, since browsed() takes that file from the library. Call this
// after changing file, as it reads the number from there.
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
	// Opens a numbered file on first need. A negative file number opens nothing, and the null
	// result counts as no shapes.
	if (!archive) {
		open_browsed_file();
	}
	return archive.get();
}

void Shape_browser::count() {
	Vga_file* vga = browsed();
	shape_count = vga != nullptr ? vga->get_num_shapes() : 0;
	frame_count = 0;
	// A shape out of range keeps frame_count at 0, which makes draw_frame show its message instead
	// of asking for a frame.
	if (vga != nullptr && shape >= 0 && shape < shape_count) {
		if (const Shape* s = vga->get_shape(shape)) {
			frame_count = static_cast<int32_t>(s->get_num_frames());
		}
	}
}

// Both outputs keep their values when the result is false.
bool Shape_browser::get_shape(int& out_shape, int& out_frame) const {
	const Vga_file* vga = main_file();
	if (file != 0 || vga == nullptr || shape >= vga->get_num_shapes()) {
		return false;
	}
	out_shape = shape;
	out_frame = frame;
	return true;
}

// The archive is reopened only when the file number changes, so moves within one file cost no
// loading.
void Shape_browser::show(int to_file, int to_shape, int to_frame) {
	if (to_file != file) {
		file = to_file;
		open_browsed_file();
	}
	shape = to_shape;
	frame = to_frame;
}

// Changes the fields and draws nothing; run repaints afterwards. Keys without a meaning here still
// return true, so only Escape ends the browser.
bool Shape_browser::handle_key(unsigned key, bool shift) {
	count();
	const auto step_shape = [this](int32_t by) {
		if (shape_count > 0) {
			shape = wrap(shape + by, shape_count);
		}
		// The next shape may have fewer frames than the current frame number.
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
		// Larger steps wrap as single ones do: 1010 + 20 in a file of 1024 shapes lands on 6.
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
		// The old shape and frame need not exist in the new file, so both return to 0.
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
// Bits 9, 5 and 2: 0x200 + 0x20 + 0x4. Bit 9 keeps the browser's own group in view behind the
// help.
constexpr uint32_t help_groups_mask = 0x224;
constexpr int browser_z_order = 0x80000;
// Given to the browser's layer, not to the help: being below browser_z_order, it lets the scroll
// lie on top.
constexpr int help_z_order = 0x40000;
constexpr uint8_t box_colour = 255;

// A transformation is applied from xform 1 up; -1 and 0 both load the plain palette. An exception
// from loading is reported and goes no further, so the browser keeps running.
void load_palette(Screen_palette& palette, int n, int xform) {
	char name[48];
	std::snprintf(name, sizeof name, "palettes/%d", n);
	const Game_resource& own = game_resource(name);
	// The name buffer is used again while own is still needed, so a later lookup must not move a
	// resource found earlier.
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

// What a Screen keeps while it lives. swapped is true while the game window paints into target and
// saved_buffer holds the buffer it had before. A negative layer means that no layer was made and
// target is the window's own buffer.
struct Shape_browser::Screen::State {
	explicit State(Shape_browser& b) : browser(b), gwin(Game_window::get_instance()), win(gwin->get_win()) {}
	Shape_browser& browser;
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

	// Does nothing when no swap stands, so callers need no check of their own.
	void give_back() {
		if (swapped) {
			gwin->set_paint_buffer(saved_buffer);
			swapped = false;
		}
	}
	int draw(int x, int y, const char* s) { return font ? font->draw_text_fixed_pitch(target, s, x, y, 8, table) : 0; }
	void draw_frame(int cx, int cy);
};

Shape_browser::Screen::Screen(Shape_browser& browser) : state(std::make_unique<State>(browser)) {
	State& s = *state;
	Image_window8* win = s.win;
	win->set_group_view(browser_group, browser_width, browser_height, 1, win->get_fill_mode(), win->get_fill_scaler(),
	                    false);
	s.layer = win->create_layer("scene", browser_width, browser_height, 255, 0, browser_z_order);
	if (s.layer >= 0) {
		win->set_layer_group(s.layer, browser_group);
		win->set_layer_opaque(s.layer, true);
		// The layer stays hidden until the first repaint has filled it.
		win->set_layer_visible(s.layer, false);
		s.target = win->get_layer_buffer(s.layer);
		s.w = browser_width;
		s.h = browser_height;
	} else {
		s.target = win->get_ib8();
		s.w = win->get_game_area_width();
		s.h = win->get_game_area_height();
	}
	load_palette(s.palette, 0, -1);
	for (int i = 0; i < 256; ++i) {
		s.table[i] = static_cast<uint8_t>(i);
	}
	s.font = Font_registry::get_font("SMALL_BLACK_FONT");
	if (s.font) {
		// The font's glyphs are black: drawn in the palette's brightest.
		s.table[0] = static_cast<uint8_t>(std::max(0, s.palette.closest_colour(256, 256, 256, 224)));
	} else {
		// A result of 0 from load_from_entry means the font was read; otherwise the menu font
		// serves. If that is missing too, draw() skips its text.
		auto own = std::make_shared<Font>();
		s.font = own->load_from_entry(File_spec("<ULTIMA7_STATIC>/mainshp.flx"), 9, 1, 1) == 0
		             ? own
		             : Font_registry::get_font("MENU_FONT");
	}
	if (browser.file >= 1 && !browser.archive) {
		browser.open_browsed_file();
	}
	// Cycling and boxes start anew with each screen, while file, shape, frame, palette and
	// transformation carry over.
	browser.cycling = true;
	browser.boxes = false;
	s.saved_groups = win->get_visible_groups();
	win->set_visible_groups(browser_groups_mask);
}

// The paint buffer goes back before the layer is removed, or the window could be left painting
// into a buffer that is gone.
Shape_browser::Screen::~Screen() {
	State& s = *state;
	s.win->set_visible_groups(s.saved_groups);
	s.give_back();
	if (s.layer >= 0) {
		s.win->remove_layer(s.layer);
	}
}

Image_buffer8* Shape_browser::Screen::target() const {
	return state->target;
}

int Shape_browser::Screen::width() const {
	return state->w;
}

int Shape_browser::Screen::height() const {
	return state->h;
}

// Puts the frame's hot spot at (cx, cy). It relies on count() having run for the current file and
// shape.
void Shape_browser::Screen::State::draw_frame(int cx, int cy) {
	Shape_browser& b = browser;
	Vga_file* vga = b.browsed();
	Shape_frame* f = b.frame_count > 0 && vga != nullptr ? vga->get_frame(b.shape, b.frame) : nullptr;
	if (f == nullptr) {
		// Through the colour table as the other lines: the black font
		// would draw it black on black.
		if (font) {
			font->draw_text(target, text(no_frame_text), cx - 20, cy - 5, table);
		}
		return;
	}
	char line[160];
	// The extra 1 is the hot spot's own column: 10 pixels left of it and 5 right make a width of
	// 16.
	const int fw = f->get_xleft() + f->get_xright() + 1;
	const int fh = f->get_yabove() + f->get_ybelow() + 1;
	std::snprintf(line, sizeof line, "%d x %d", fw, fh);
	draw(2, 22, line);
	const bool main = b.file == 0;
	// Two filled boxes make an outline: for a width of 16 the outer is 20 wide and the inner 18,
	// which leaves a line of one pixel and a gap of one pixel around the frame. It gives way to
	// the bounding box when that is on.
	if (!(main && b.boxes)) {
		target->fill8_rect(255, fw + 4, fh + 4, cx - f->get_xleft() - 2, cy - f->get_yabove() - 2);
		target->fill8_rect(0, fw + 2, fh + 2, cx - f->get_xleft() - 1, cy - f->get_yabove() - 1);
	}
	Shape_library* library = Shape_library::get_instance();
	// Shape information is looked up by the numbers of the main file, so for other files it stays
	// null and the lines and boxes that need it are left out.
	const Shape_info* info = main && library != nullptr ? &library->get_info(b.shape) : nullptr;
	if (info != nullptr) {
		std::snprintf(line, sizeof line, "%s%2d%s%02x%s%dx%dx%d", text(1205), info->get_shape_class(), text(1206),
		              static_cast<unsigned>(info->get_ready_type() & 0xff), text(1207), info->get_3d_xtiles(b.frame),
		              info->get_3d_ytiles(b.frame), info->get_3d_height());
		draw(2, 12, line);
		if (b.shape < Message_table::item_name_count()) {
			if (const char* item = Message_table::item_name(static_cast<uint32_t>(b.shape))) {
				draw(2, 2, item);
			}
		}
		// The bounding box is painted in two calls with the frame between them, so that this part
		// is covered by the frame and the later one lies over it.
		if (b.boxes) {
			info->paint_bbox(cx, cy, b.frame, target, box_colour, 2);
		}
	}
	if (f->get_data() != nullptr) {
		// A non-null info implies a non-null library, which is why library is used here without a
		// check.
		const bool translucent = info != nullptr && library->lookup_frame(0, b.shape, b.frame).translucent;
		if (f->is_rle() && translucent && library->get_xforms_count() > 0) {
			f->draw_rle_translucent(target, cx, cy, library->get_xforms(), library->get_xforms_count());
		} else {
			f->draw(target, cx, cy);
		}
	}
	if (info != nullptr && b.boxes) {
		info->paint_bbox(cx, cy, b.frame, target, box_colour, 1);
	}
}

void Shape_browser::Screen::repaint() {
	State& s = *state;
	Shape_browser& b = s.browser;
	if (s.layer >= 0) {
		// If an earlier repaint was cut short by an exception, swapping again would save the
		// layer's buffer as the window's own and lose the real one.
		s.give_back();
		s.gwin->clear_screen(false);
		s.saved_buffer = s.gwin->swap_paint_buffer(s.target);
		s.swapped = true;
		s.target->clear_clip();
		s.target->fill8(0);
	} else {
		s.gwin->clear_screen(false);
	}
	load_palette(s.palette, b.palette, b.xform);
	s.palette.apply(false);
	b.count();
	const int h = s.h;
	char line[160];
	s.draw(2, h - 50, text(1200));
	const std::string name = b.file == 0 ? "shapes.vga" : resource_file("files/shapes/%d", b.file);
	std::snprintf(line, sizeof line, "%s%s'", text(1201), name.c_str());
	s.draw(2, h - 30, line);
	// The second number is the last valid shape, not the count, so a file without shapes shows -1.
	std::snprintf(line, sizeof line, "%s%2d/%d", text(1202), b.shape, b.shape_count - 1);
	s.draw(2, h - 20, line);
	std::snprintf(line, sizeof line, "%s%2d/%d", text(1203), b.frame, b.frame_count - 1);
	s.draw(162, h - 20, line);
	char palette_name[24];
	std::snprintf(palette_name, sizeof palette_name, "palettes/%d", b.palette);
	const Game_resource& shown = game_resource(palette_name);
	std::snprintf(line, sizeof line, "%s%s, %d", text(1204), shown.str.c_str(), static_cast<int>(shown.num));
	s.draw(2, h - 10, line);
	s.draw_frame(s.w / 2, s.h / 2);
	s.palette.apply(false);
	if (s.layer >= 0) {
		// The window has its own buffer back before the finished layer is shown.
		s.give_back();
		s.win->set_layer_visible(s.layer, true);
		s.win->mark_layer_dirty(s.layer);
	}
	s.win->show_all();
}

void Shape_browser::Screen::show_help() {
	State& s = *state;
	if (keybinder == nullptr) {
		return;
	}
	// The help's scroll is a gump: its groups are shown, under which the
	// browser's layer steps back for the time of the help.
	s.win->set_visible_groups(help_groups_mask);
	if (s.layer >= 0) {
		s.win->set_layer_z_order(s.layer, help_z_order);
	}
	keybinder->show_browser_help();
	if (s.layer >= 0) {
		s.win->set_layer_z_order(s.layer, browser_z_order);
	}
	s.win->set_visible_groups(s.saved_groups);
}

// Blocks until Escape. Without a window or SDL's events it returns at once, since no key could
// ever end the loop.
void Shape_browser::run() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return;
	}
	Screen screen(*this);
	screen.repaint();
	for (;;) {
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		const uint64_t start = Ticks::now_ms();
		SDL_Event event{};
		bool have = false;
		// Waits at most about 10 ms for an event, sleeping between polls, so colours keep cycling
		// without keys and the processor still rests.
		while (!(have = SDL_PollEvent(&event)) && Ticks::now_ms() - start < 10) {
			Ticks::sleep_ms(1);
		}
		if (have && event.type == SDL_EVENT_KEY_DOWN) {
			const SDL_Keymod mod = event.key.mod;
			const SDL_Keycode key = event.key.key;
			// Tested before handle_key, which would take the S as a step to the next shape.
			if (key == SDLK_S && (mod & SDL_KMOD_CTRL) != 0 && (mod & SDL_KMOD_ALT) != 0) {
				take_screenshot(true);
			} else if (key == SDLK_K) {
				screen.show_help();
			} else if (!handle_key(key, (mod & SDL_KMOD_SHIFT) != 0)) {
				break;
			}
			screen.repaint();
		}
		if (cycling && gwin->cycle_palette_colours() && gwin->was_painted()) {
			win->show_all();
			gwin->clear_painted();
		}
	}
}
