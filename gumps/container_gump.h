#ifndef LNTF_GUMPS_CONTAINER_GUMP_H
#define LNTF_GUMPS_CONTAINER_GUMP_H

#include "gumps/gump.h"

// The plain gump of a container (a bag, chest, barrel, backpack or body):
// the gump shape with the contents in its object area, its check mark, and
// beside the check mark the buttons that sort the contents and take them
// all, where they apply.
class Container_gump : public Gump {
public:
	// The gump of that shape at (x, y), laid out for the shape.
	Container_gump(Game_object* container, int px, int py, int shapenum);
	// The copy of from, with its widgets, for another container.
	Container_gump(Game_object* container, int px, int py, const Container_gump* from);
	~Container_gump() override = default;

	Gump* clone_for(Game_object* obj, int px, int py) override;

	// The object area and the check mark of the shape's row of the layout
	// table (the gump_info data may override them), then the sort and
	// take-all buttons below or beside the check mark.
	void set_layout(int shapenum);

	struct Layout {
		Rect area;
		int check_x;
		int check_y;
	};
	// The built-in row for the gump shape: the first that names it, else
	// the default.
	static Layout layout_for(int shapenum);

	// The icon buttons are 16 x 16, set 18 pixels apart.
	static constexpr int icon_button_size = 16;
	static constexpr int icon_button_step = 18;
	// The text of the take-all action.
	static constexpr int take_all_message = 4116;
};

// The icon buttons a container gump shows: a sort button first, a take-all
// button after it (each only where it applies); none when the gump has
// neither. For tests and for the gumps that lay them out.
bool is_sort_button(const Gump_widget* widget);
bool is_take_all_button(const Gump_widget* widget);

#endif
