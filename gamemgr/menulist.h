#ifndef LNTF_GAMEMGR_MENULIST_H
#define LNTF_GAMEMGR_MENULIST_H

#include <memory>
#include <string>
#include <vector>

class Font;
class Game_window;
class Shape_frame;
union SDL_Event;

// The full-screen menus outside the game world (the start menu, a game's
// title menu) are lists of these entries. An entry knows nothing of what it
// stands for: the menu answers the entry's id (or its index when it has
// none) and the caller acts on it.
class MenuObject {
public:
	virtual ~MenuObject() = default;
	MenuObject(const MenuObject&) = delete;
	MenuObject& operator=(const MenuObject&) = delete;

	// Draws the entry into the current paint buffer when it is dirty and
	// shows what it drew.
	virtual void paint(Game_window* gwin) = 0;
	// True when the event activates the entry.
	virtual bool handle_event(const SDL_Event& event) = 0;

	// Both edges of the box count as inside.
	bool is_mouse_over(int mx, int my) const { return mx >= x1 && mx <= x2 && my >= y1 && my <= y2; }
	void set_selected(bool on) {
		if (on != selected) {
			dirty = true;
		}
		selected = on;
	}
	bool is_selected() const { return selected; }
	void set_dirty() { dirty = true; }
	bool is_dirty() const { return dirty; }
	void set_id(int value) {
		id = value;
		has_id = true;
	}
	bool get_has_id() const { return has_id; }
	int get_id() const { return id; }
	int get_x() const { return x; }
	int get_y() const { return y; }
	int get_x1() const { return x1; }
	int get_y1() const { return y1; }
	int get_x2() const { return x2; }
	int get_y2() const { return y2; }

protected:
	MenuObject(int x_, int y_) : x(x_), y(y_) {}

	bool has_id = false;
	int id = 0;
	// The point the creator gave: for most entries the horizontal centre
	// and the top.
	int x;
	int y;
	int x1 = 0;
	int y1 = 0;
	int x2 = 0;
	int y2 = 0;
	bool selected = false;
	bool dirty = true;
};

// A picture entry: one frame while selected, another otherwise. The frames
// stay their owner's.
class MenuEntry : public MenuObject {
public:
	MenuEntry(Shape_frame* highlighted, Shape_frame* normal, int x, int y);
	void paint(Game_window* gwin) override;
	bool handle_event(const SDL_Event& event) override;

private:
	Shape_frame* frame_on;
	Shape_frame* frame_off;
};

class MenuTextObject : public MenuObject {
public:
	virtual int get_height() const { return y2 - y1; }
	const std::string& get_text() const { return text; }

protected:
	MenuTextObject(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal, std::string text_, int x, int y)
	    : MenuObject(x, y), font_on(std::move(highlighted)), font(std::move(normal)), text(std::move(text_)) {}

	std::shared_ptr<Font> font_on;
	std::shared_ptr<Font> font;
	std::string text;
};

// A line of text centred on x; a disabled one is drawn plain and never
// activates.
class MenuTextEntry : public MenuTextObject {
public:
	MenuTextEntry(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal, const std::string& text, int x,
	              int y);
	void paint(Game_window* gwin) override;
	bool handle_event(const SDL_Event& event) override;
	bool is_enabled() const { return enabled; }
	void set_enabled(bool on) {
		if (on != enabled) {
			dirty = true;
		}
		enabled = on;
	}

protected:
	// The text in its box; the font as selection and the enabled flag say.
	void paint_text(Game_window* gwin, int left);

	bool enabled = true;
};

// A game or mod: lines separated by "\n", with an icon left of them.
class MenuGameEntry : public MenuTextEntry {
public:
	MenuGameEntry(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal, const std::string& text,
	              Shape_frame* icon, int x, int y);
	void paint(Game_window* gwin) override;
	int get_text_left() const { return text_left; }

private:
	Shape_frame* icon;
	int text_left;
};

// A label right-aligned to x and, 32 pixels right of x, one of its choices;
// the mouse or Left and Right step through them. It never activates.
class MenuTextChoice : public MenuTextObject {
public:
	MenuTextChoice(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal, const std::string& label, int x,
	               int y);
	// Gives the box's new right edge.
	int add_choice(const std::string& choice);
	void paint(Game_window* gwin) override;
	bool handle_event(const SDL_Event& event) override;
	// -1 while none is chosen.
	int get_choice() const { return choice; }
	void set_choice(int n) {
		choice = n;
		dirty = true;
	}
	int choice_count() const { return static_cast<int>(choices.size()); }

private:
	std::vector<std::string> choices;
	int choice = -1;
	int max_choice_width = 0;
};

// A menu: its entries in display order (owned), the selection and the value
// Escape answers.
class Menu_list {
public:
	Menu_list() = default;
	Menu_list(const Menu_list&) = delete;
	Menu_list& operator=(const Menu_list&) = delete;

	// Appends the entry; gives it back.
	template <class T>
	T* add_entry(std::unique_ptr<T> entry) {
		T* raw = entry.get();
		entries.push_back(std::move(entry));
		return raw;
	}
	int get_count() const { return static_cast<int>(entries.size()); }
	MenuObject* get_entry(int i) const { return entries[static_cast<size_t>(i)].get(); }

	void set_selection(int i);
	// The first entry whose box holds the point; no selection when none
	// does (the index is remembered for Up and Down).
	void set_selection_at(int x, int y);
	bool has_selected() const { return has_selection; }
	int get_selection() const { return selection; }
	void set_cancel_value(int v) {
		cancel_value = v;
		has_cancel = true;
	}

	// Runs the menu until an entry is activated: its id, or its index when
	// it has none; the cancel value on Escape when one is set; -1 when the
	// window is closed or Alt (or GUI) with Q or X is pressed. The list
	// must hold an entry.
	int run(Game_window* gwin);

	// The four page entries (first -8, previous -7, next -6, last -5) in
	// fixed slots centred on centre_x at y; those that lead nowhere from
	// this page are left out, their slots kept.
	void add_page_controls(const std::shared_ptr<Font>& highlighted, const std::shared_ptr<Font>& normal, int start,
	                       int page_size, int count, int centre_x, int y);

private:
	// The activated entry's answer.
	int answer(int index) const;

	std::vector<std::unique_ptr<MenuObject>> entries;
	bool has_selection = false;
	int selection = 0;
	bool has_cancel = false;
	int cancel_value = 0;
};

#endif
