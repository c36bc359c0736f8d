#ifndef LNTF_GAMEMGR_SCENE_SCREEN_H
#define LNTF_GAMEMGR_SCENE_SCREEN_H

#include <cstdint>

class Game_window;
class Image_buffer8;
class Image_window8;

// The small virtual screen of a full-screen sequence (intros, menus,
// credits, end games): a render layer "scene" of its own size, stretched
// over the whole window, that is the paint target while the object lives.
// The caller's drawing variables point at it meanwhile; everything the
// constructor changed is put back by the destructor.
class Scene_screen {
public:
	// The layer's group; it shows alone, or with the pointer's group.
	static constexpr int scene_group = 9;
	static constexpr int pointer_group = 2;
	static constexpr int default_width = 320;
	static constexpr int default_height = 200;

	// A width or height of 0 or below takes the default.
	Scene_screen(int& origin_x, int& origin_y, int& centre_x, int& centre_y, Image_buffer8*& draw_buffer,
	             bool show_pointer, int width = 0, int height = 0);
	~Scene_screen();
	Scene_screen(const Scene_screen&) = delete;
	Scene_screen& operator=(const Scene_screen&) = delete;

	// -1 when no layer could be made.
	int get_layer() const { return layer; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	// The layer's buffer, null without one.
	Image_buffer8* get_buffer() const;
	// The mask of layer groups the scene showed when it opened.
	uint32_t get_shown_groups() const { return shown_groups; }
	// Gives the game window its own paint target back while the scene stays
	// on screen (a picture that waits behind further work).
	void give_back_paint_buffer();
	// The same, and the window reports the game's own size again: the scene
	// stays on screen over work that places the game view.
	void give_back_game_view();

private:
	void undo();

	int layer = -1;
	int width;
	int height;
	Image_buffer8* saved_paint_buffer = nullptr;
	bool buffer_swapped = false;
	int& origin_x;
	int& origin_y;
	int& centre_x;
	int& centre_y;
	Image_buffer8*& draw_buffer;
	int saved_origin_x;
	int saved_origin_y;
	int saved_centre_x;
	int saved_centre_y;
	Image_buffer8* saved_draw_buffer;
	uint32_t saved_groups = 0;
	uint32_t shown_groups = 0;
	bool saved_view_active = false;
	int saved_view_width = 0;
	int saved_view_height = 0;
	int saved_view_layer = -1;
	// Where the scene was made, so that it goes back to the same window.
	Game_window* gwin = nullptr;
	Image_window8* win = nullptr;
};

// A scene screen with its own drawing variables, for an owner that keeps it
// past one call (the loading picture).
struct Scene_variables {
	int origin_x = 0;
	int origin_y = 0;
	int centre_x = 0;
	int centre_y = 0;
	Image_buffer8* draw_buffer = nullptr;
};

class Held_scene_screen {
public:
	Held_scene_screen(bool show_pointer, int width, int height)
	    : screen(variables.origin_x, variables.origin_y, variables.centre_x, variables.centre_y,
	             variables.draw_buffer, show_pointer, width, height) {}
	Scene_variables variables;
	Scene_screen screen;
};

#endif
