#ifndef LNTF_GUMPS_DROPDOWN_WIDGET_H
#define LNTF_GUMPS_DROPDOWN_WIDGET_H

#include "gumps/iterable_gump_widget.h"
#include "gumps/stringlist_widget.h"
#include "gumps/text_button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Font;

// A collapsed list: a face showing the chosen entry with a small down arrow,
// and a pop-up list that opens under it when the face is clicked. Choosing
// an entry (by mouse, or by keys while open) writes it on the face, calls
// activate and closes the pop-up 100 ms later, so that the choice is seen.
// The pop-up shows above everything (layer 2) and inside the game area; a
// list taller than the game area is put into a scrolling pane.
class DropDown_widget : public IterableGump_widget<Shared_widget_list> {
public:
	// The face: a text button that cuts its text to fit, with an arrow.
	class Button : public Text_button {
	public:
		Button(Gump_Base* parent, int px, int py, int w, std::shared_ptr<Font> font = nullptr);
		// The longest beginning of the text narrower than the face less 9
		// pixels; an empty text, or one of which not a character fits,
		// changes nothing.
		void set_text(const std::string& text);
		void paint() override;
	};

	static constexpr uint64_t close_delay_ms = 100;

	// selected must name an entry of a list that is not empty.
	DropDown_widget(Gump_Base* parent, const std::vector<std::string>& items, int selected, int px, int py, int w);
	~DropDown_widget() override;

	iterator begin() override { return children.begin(); }
	iterator end() override { return children.end(); }

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	bool run() override;
	bool on_widget(int sx, int sy) const override { return get_rect().has_point(sx, sy); }
	Gump_widget* get_held_button() override;
	void paint() override {}
	Rect get_rect() const override;
	int get_value() const override { return get_framenum(); }
	void set_value(int index) override;
	// Told of each accepted choice: the mouse button that made it, 0 for
	// the keyboard. The base does nothing.
	virtual bool activate(int) { return true; }

	void set_popup_open(bool open);
	void on_face_activated();
	void accept_selection(StringList_widget* list, int button);

	bool is_popup_open() const { return popup_open; }
	bool close_pending() const { return close_is_pending; }
	Button* get_face() const { return face.get(); }
	StringList_widget* get_popup_list() const { return popup_list.get(); }
	// The list itself or the scrolling pane that holds it.
	Gump_widget* get_popup() const { return children[1].get(); }
	const std::vector<std::string>& get_items() const { return items; }

private:
	void accept_from(Gump_widget* list, int button);
	int face_height() const;

	Shared_widget_list children;
	std::vector<std::string> items;
	std::shared_ptr<StringList_widget> popup_list;
	uint64_t close_deadline = 0; // the engine clock's ms
	bool close_is_pending = false;
	bool popup_open = false;
	int32_t popup_screen_x = 0;
	int32_t popup_screen_y = 0;
	std::shared_ptr<Button> face;
};

#endif
