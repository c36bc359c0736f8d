#ifndef LNTF_GUMPS_SPELLBOOK_GUMP_H
#define LNTF_GUMPS_SPELLBOOK_GUMP_H

#include "gumps/gump.h"
#include "gumps/gump_button.h"

#include <array>
#include <cstdint>
#include <memory>

class Shape_frame;
class Spellbook_object;
class Bookmark_button;
class Page_button;
class Spell_button;

// A gump whose spell icons cast: the book and the scroll.
class Spelltype_gump : public Gump {
public:
	using Gump::Gump;
	// A double click on an icon.
	virtual void cast_spell_from(int spell) = 0;
	// A single click on an icon.
	virtual void mark_spell(int spell) = 0;
};

// A spell book: nine double pages, one per circle of eight spells, the
// castings the reagents carried allow, page corners that turn with a short
// animation, and the bookmark, which the keys move as the selection.
class Spellbook_gump : public Spelltype_gump {
public:
	static constexpr int num_spells = 72;
	static constexpr int last_page = 8;
	static constexpr int unlimited = 10000;
	// Each step of a page turn, in ms of the engine clock.
	static constexpr int turn_step_ms = 50;

	// The book's window, centred on the screen; a null or other object
	// gives a book without spells.
	explicit Spellbook_gump(Game_object* book);
	~Spellbook_gump() override;

	Spellbook_gump* to_spellbook_gump() override { return this; }
	Game_object* get_owner() const override;
	// The book and whoever carries it.
	bool shows_object(const Game_object* obj) const override;
	void forget_objects() override;
	Gump_button* on_button(int sx, int sy) override;
	void paint() override;
	bool handle_kbd_event(const SDL_Event& event) override;
	void cast_spell_from(int spell) override;
	void mark_spell(int spell) override;

	// The icon of spell 0 .. 71 in the game's book; null above.
	static const Shape_frame* spell_icon_shape(int spell);
	// The book's bookmark, -1 for none (also for one no spell has).
	int get_bookmark() const;
	// Turns by step pages (0: the timed repaint alone), animated.
	void turn_page(int step);
	// The castings of each spell that the owner's reagents allow.
	void compute_avail();

	int get_page() const { return page; }
	int get_turning() const { return turning; }
	int get_avail(int spell) const {
		return spell >= 0 && spell < num_spells ? avail[static_cast<size_t>(spell)] : 0;
	}
	Spell_button* get_spell_button(int spell) const {
		return spell >= 0 && spell < num_spells ? spells[static_cast<size_t>(spell)].get() : nullptr;
	}
	Page_button* get_left_page() const { return left_page.get(); }
	Page_button* get_right_page() const { return right_page.get(); }
	Bookmark_button* get_bookmark_button() const { return bookmark_button.get(); }
	Spellbook_object* get_book() const { return book; }
	int get_icon_width() const { return icon_width; }
	int get_icon_height() const { return icon_height; }
	// The label drawn beside the icon of the spell on its page; empty for
	// none.
	const char* spell_label(int spell, char (&buffer)[16]) const;
	// How many animation frames have been shown (for the step counter of
	// the turning picture).
	int get_turn_frames_shown() const { return turn_frames_shown; }

private:
	friend class Bookmark_button;

	int32_t page = 0;
	int32_t turning = 0;
	int32_t turn_frame = 0;
	std::array<int16_t, num_spells> avail{};
	Spellbook_object* book = nullptr;
	Game_object* book_owner = nullptr;
	std::unique_ptr<Page_button> left_page;
	std::unique_ptr<Page_button> right_page;
	std::unique_ptr<Bookmark_button> bookmark_button;
	std::array<std::unique_ptr<Spell_button>, num_spells> spells;
	int32_t icon_width = 0;
	int32_t icon_height = 0;
	int32_t turn_frames_shown = 0;
};

// A scroll of one spell: its quality is the spell.
class Spellscroll_gump : public Spelltype_gump {
public:
	explicit Spellscroll_gump(Game_object* scroll);
	~Spellscroll_gump() override;

	Game_object* get_owner() const override { return scroll; }
	bool shows_object(const Game_object* obj) const override {
		return Spelltype_gump::shows_object(obj) || (scroll != nullptr && (obj == nullptr || obj == scroll));
	}
	void forget_objects() override {
		Spelltype_gump::forget_objects();
		scroll = nullptr;
	}
	Gump_button* on_button(int sx, int sy) override;
	void paint() override;
	void cast_spell_from(int spell) override;
	void mark_spell(int) override {}

	Spell_button* get_spell_button() const { return spell_button.get(); }

private:
	Game_object* scroll;
	std::unique_ptr<Spell_button> spell_button;
};

// The buttons of both gumps press without a pressed look.
class Spellbook_button : public Gump_button {
public:
	using Gump_button::Gump_button;
	bool push(int button) override { return button == 1; }
	void unpush(int) override {}
};

class Spell_button : public Spellbook_button {
public:
	Spell_button(Spelltype_gump* parent, int px, int py, int spell, int shape, int frame);
	bool activate(int button) override;
	void double_clicked(int, int) override;
	int get_spell() const { return spell; }

private:
	int32_t spell;
};

class Page_button : public Spellbook_button {
public:
	Page_button(Spellbook_gump* parent, int px, int py, int shape, bool is_right);
	bool activate(int button) override;
	bool get_is_right() const { return is_right != 0; }

private:
	int32_t is_right;
};

class Bookmark_button : public Spellbook_button {
public:
	Bookmark_button(Spellbook_gump* parent, int shape);
	// Puts the bookmark on its side of the page shown; gives its frame.
	int place();
	bool activate(int button) override;

private:
	Spellbook_gump* book_gump() const;
};

// The spell of a spell icon; -1 for any other widget or none.
int spell_of_button(const Gump_widget* widget);

#endif
