#ifndef LNTF_TOOLS_SHAPE_BROWSER_H
#define LNTF_TOOLS_SHAPE_BROWSER_H

// The cheat shape browser: it pages through the shape files and remembers
// the shape it showed last. Its own screen comes later; until then run
// returns at once and the browser keeps what it was last told to show.
class Shape_browser {
public:
	// The shape file the browser shows: the main shapes file is the one whose
	// shapes the world holds.
	enum File { none = -1, main_shapes = 0, faces = 1, gumps = 2, sprites = 3 };

	void run() {}
	// Remembers the shape last shown, in that file.
	void show(int file, int shape, int frame) {
		shown_file = file;
		shown_shape = shape;
		shown_frame = frame;
	}
	// True, with the shape and frame, only when the last shown shape was
	// one of the main shapes file.
	bool get_shape(int& shape, int& frame) const {
		if (shown_file != main_shapes) {
			return false;
		}
		shape = shown_shape;
		frame = shown_frame;
		return true;
	}

private:
	int shown_file = none;
	int shown_shape = -1;
	int shown_frame = -1;
};

#endif
