#ifndef LNTF_GAME_GAMEWIN_H
#define LNTF_GAME_GAMEWIN_H

#include <memory>

class Actor;
class Image_buffer8;
class Image_window8;
class Screen_palette;
class Usecode_machine;

// The "config/gameplay/enhancements" setting, kept where every subsystem can
// test it cheaply; the game window sets it from the configuration.
extern bool gameplay_enhancements;

// The buffer that frame and font painters paint into: the game window's image
// buffer, or whatever buffer a painter swapped in for the time being. Null
// while there is neither.
Image_buffer8* current_paint_buffer();

// The program's one game window. It owns the image window and the screen
// palette; its painted flag asks the next main-loop pass to show the window
// buffer.
class Game_window {
public:
	// A rectangle of buffer pixels.
	struct Rect {
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};

	// Becomes the program's game window until destroyed. Without an image
	// window (a process that paints nothing on screen) the palette shows
	// nowhere; with one, its buffer becomes the current paint buffer.
	Game_window();
	explicit Game_window(std::unique_ptr<Image_window8> image_window);
	~Game_window();
	Game_window(const Game_window&) = delete;
	Game_window& operator=(const Game_window&) = delete;

	// Null while there is none.
	static Game_window* get_instance() { return instance; }

	Image_window8* get_win() { return win.get(); }
	Screen_palette* get_pal() { return pal.get(); }
	void set_painted() { painted = true; }
	bool was_painted() const { return painted; }
	void clear_painted() { painted = false; }
	// The current usecode machine, not owned; null while none is loaded.
	Usecode_machine* get_usecode() const { return usecode; }
	void set_usecode(Usecode_machine* machine) { usecode = machine; }
	// The Avatar, not owned; null while no game world is loaded.
	Actor* get_main_actor() const { return main_actor; }
	void set_main_actor(Actor* actor) { main_actor = actor; }
	// The actor the view follows, not owned; null while none.
	Actor* get_camera_actor() const { return camera_actor; }
	void set_camera_actor(Actor* actor) { camera_actor = actor; }

	// The top-left tile of the view (tiles of 8 pixels).
	int get_scrolltx() const { return scrolltx; }
	int get_scrollty() const { return scrollty; }
	void set_scroll(int tx, int ty) {
		scrolltx = tx;
		scrollty = ty;
	}

	// The rectangle clipped to the image buffer's area (which begins at minus
	// its offsets); the whole rectangle without an image window.
	Rect clip_to_win(const Rect& r) const;
	// An empty dirty area takes the rectangle, else grows to hold it too.
	void add_dirty(const Rect& r);
	const Rect& get_dirty() const { return dirty; }
	void clear_dirty() { dirty = Rect{}; }

	// The rectangle (buffer pixels) that bounds the window's painting.
	const Rect& get_paint_area() const { return paint_area; }
	void set_paint_area(const Rect& r) { paint_area = r; }

	// Makes the buffer the paint target and gives back the previous one.
	Image_buffer8* swap_paint_buffer(Image_buffer8* buffer);
	void set_paint_buffer(Image_buffer8* buffer);

	// "Orvan (fatal): " and the message (at most 512 characters) on standard
	// error, then quit_exception with exit code -1 for the program entry to
	// shut down in order.
	[[noreturn]] void abort_with_fatal_error(const char* format, ...);

private:
	static Game_window* instance;
	std::unique_ptr<Image_window8> win;
	std::unique_ptr<Screen_palette> pal;
	bool painted = false;
	int scrolltx = 0;
	int scrollty = 0;
	Rect dirty;
	Rect paint_area;
	Usecode_machine* usecode = nullptr;
	Actor* main_actor = nullptr;
	Actor* camera_actor = nullptr;
};

#endif
