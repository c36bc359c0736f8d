#ifndef LNTF_TOOLS_SHAPE_BROWSER_H
#define LNTF_TOOLS_SHAPE_BROWSER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Image_buffer8;
class Vga_file;

// The cheat shape browser: every frame of every shape file of the game,
// under any of its palettes and colour transformations. It reopens where it
// was left; the shape it showed last is the one item creation takes.
class Shape_browser {
public:
	// The browsed file: 0 the main shapes file, N the game's shape file N.
	enum File { none = -1, main_shapes = 0, faces = 1, gumps = 2, sprites = 3 };

	Shape_browser();
	~Shape_browser();
	Shape_browser(const Shape_browser&) = delete;
	Shape_browser& operator=(const Shape_browser&) = delete;

	// The browser's own screen until Escape.
	void run();
	// True, with the shape and frame, only when the main shapes file is
	// browsed and the shape is one of it.
	bool get_shape(int& shape, int& frame) const;
	// Opens the file with the patch file that goes with its name.
	void load_file(const std::string& name);
	// The files load_file reads for a name, later ones overriding.
	static std::vector<std::string> source_list(const std::string& name);
	// Goes to a shape as the keys would (the file opened when it is not the
	// main one).
	void show(int file, int shape, int frame);
	// One key press as the browser takes it; false for Escape.
	bool handle_key(unsigned key, bool shift);
	// The counts of the browsed file and shape, as a repaint takes them.
	void recount() { count(); }

	// The browser's screen for the time it runs: making it sets the window
	// up (a layer and a palette of its own, only its group shown); dropping
	// it gives the window back as it found it. It needs the game window
	// shown in an image window.
	class Screen {
	public:
		explicit Screen(Shape_browser& browser);
		~Screen();
		Screen(const Screen&) = delete;
		Screen& operator=(const Screen&) = delete;
		// The browsed frame with its numbers, drawn and shown.
		void repaint();
		// The browser's key help, shown over the browser's layer.
		void show_help();
		// What the browser draws into: its layer, or the game window's own
		// buffer when no layer could be made.
		Image_buffer8* target() const;
		int width() const;
		int height() const;

	private:
		struct State;
		std::unique_ptr<State> state;
	};

	std::unique_ptr<Vga_file> archive;
	int32_t shape = 0;
	int32_t frame = 0;
	int32_t file = 0;
	int32_t palette = 0;
	int32_t xform = -1;
	int32_t shape_count = 0;
	int32_t frame_count = 0;
	int32_t file_count = 0;
	int32_t palette_count = 0;
	int32_t xform_count = 0;
	bool cycling = true;
	bool boxes = false;

private:
	Vga_file* browsed();
	void count();
	void open_browsed_file();
};

#endif
