#ifndef LNTF_GUMPS_FACE_STATS_H
#define LNTF_GUMPS_FACE_STATS_H

#include "gumps/gump.h"
#include "gumps/gump_button.h"

#include <array>
#include <cstdint>
#include <memory>

class Actor;
class Paperdoll_npc;

// What a gump showing party portraits other than the bar answers for a game
// point within it: the member whose portrait lies there, or none. The gump
// handler asks the gump under a point.
class Portrait_bar {
public:
	virtual ~Portrait_bar() = default;
	virtual Actor* portrait_actor_at(int x, int y) const = 0;
};


// The paperdoll record whose head shows the actor: that of its shape, else
// of the shape it had before a polymorph, else of its base shape, else the
// default Avatar's record for its sex; null when none of them has one.
const Paperdoll_npc* portrait_record(const Actor* actor);

// An actor's paperdoll head as a button; a double click opens its
// inventory. It is never drawn pushed.
class Face_button : public Gump_button {
public:
	Face_button(Gump_Base* parent, int px, int py, Actor* actor);

	bool push(int button) override { return button == 1; }
	void unpush(int) override {}
	bool activate(int button) override { return button == 1; }
	void double_clicked(int x, int y) override;
	void paint() override;
	void update_widget() override;

	Actor* get_actor() const { return actor; }
	bool is_translucent() const { return translucent; }

protected:
	// Where the head's hot spot is on screen.
	void face_point(int& fx, int& fy) const { origin_on_screen(fx, fy); }

private:
	Actor* actor;
	bool translucent = false;
};

// A bar 3 pixels high of one property against another over its background
// frame; its parent is the portrait bar itself. A double click opens the
// actor's statistics.
class Stat_bar : public Gump_button {
public:
	static constexpr int background_shape = 14;
	static constexpr int full_width = 32;

	Stat_bar(Gump_Base* parent, int px, int py, Actor* actor, int value_property, int max_property, uint8_t colour);

	bool push(int button) override { return button == 1; }
	void unpush(int) override {}
	bool activate(int button) override { return button == 1; }
	bool is_draggable() const override { return false; }
	// Anywhere on the bar: its background frame leaves the inside clear,
	// and an empty bar is still the bar.
	bool on_widget(int sx, int sy) const override { return get_rect().has_point(sx, sy); }
	// The background frame's and the fill's area together.
	Rect get_rect() const override;
	void double_clicked(int x, int y) override;
	void paint() override;
	void update_widget() override;

	// The filled width for the value against the maximum (0: none).
	static int fill_width(int value, int maximum);

private:
	Actor* actor;
	int value_property;
	int max_property;
	uint8_t colour;
	int shown_value = -256;
	int shown_max = -256;
};

// One party member's portrait: the face, its health bar and, for members
// with magic, its mana bar, with the outline, status icons, the Friend
// Mode player's colour and the companion-class marks of the state it last
// painted.
class Portrait_button : public Face_button {
public:
	static constexpr int status_icons_shape = 28;

	Portrait_button(Gump* bar, int px, int py, Actor* actor);
	~Portrait_button() override;

	Gump_widget* on_button(int sx, int sy, int button) override;
	Rect get_rect() const override;
	bool is_draggable() const override { return false; }
	void paint() override;
	void update_widget() override;
	bool activate(int button) override;
	void double_clicked(int x, int y) override;

	Stat_bar* get_health_bar() const { return health_bar.get(); }
	Stat_bar* get_mana_bar() const { return mana_bar.get(); }
	// The outline colour of the state last read, -1 for none.
	int outline_colour() const;
	// The status icon frames in painting order, as last read.
	int status_icons(std::array<int, 8>& frames) const;

private:
	struct State {
		uint8_t hit = 0;
		uint8_t poisoned = 0;
		uint8_t protectd = 0;
		uint8_t paralysed = 0;
		uint8_t charmed = 0;
		uint8_t cursed = 0;
		uint8_t freezing = 0;
		uint8_t hungry = 0;
		uint8_t asleep = 0;
		int class_state = 0;
		int player_colour = -1;
		bool operator==(const State&) const = default;
	};
	State read_state() const;
	void add_dirty() const;

	std::unique_ptr<Stat_bar> health_bar;
	std::unique_ptr<Stat_bar> mana_bar;
	State cached;
};

// The persistent bar of party portraits along an edge of the screen, in one
// of five placements (mode). There is at most one (self); hiding it takes
// it out of the open gumps without deleting it.
class Face_stats : public Gump {
public:
	static constexpr int slot_count = 8;
	static constexpr const char* config_key = "config/gameplay/facestats";

	// Builds the portraits in the current mode.
	Face_stats();
	~Face_stats() override;

	Gump_button* on_button(int sx, int sy) override;
	bool is_draggable() const override { return false; }
	Actor* find_actor(int sx, int sy) override;
	bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	         bool combine = false) override;
	void paint() override;
	void update_gump() override;
	bool is_persistent() const override { return true; }
	bool is_pointer_transparent() const override { return true; }
	bool uses_ui_layer() const override { return true; }
	bool has_point(int sx, int sy) const override;
	Rect get_shape_rect() const override { return bar_rect; }
	Rect get_rect() const override { return bar_rect; }
	int get_layer_count() const override { return mode == 3 ? 2 : 1; }
	Rect get_layer_rect(int layer) const override;
	int get_layer_anchor_x(int layer) const override;
	int get_layer_anchor_y(int layer) const override;

	void create_buttons();
	void delete_buttons();

	// The window's image buffer (size, offsets: its top-left pixel lies at
	// (-ox, -oy)) and the game size it reports.
	struct Geometry {
		int w = 0;
		int h = 0;
		int ox = 0;
		int oy = 0;
		int gw = 0;
		int gh = 0;
	};
	// Where the portraits go: the bar's y and each slot's place in the
	// bar's coordinates.
	struct Layout {
		int bar_y = 0;
		std::array<bool, slot_count> placed{};
		std::array<std::array<int, 2>, slot_count> place{};
	};
	// The placement of the mode for a party of party_count members (the
	// Avatar not counted); faces tells which slots have a face, counted how
	// many members the centred row makes room for.
	static Layout lay_out(int mode, const Geometry& g, int party_count, const std::array<bool, slot_count>& faces,
	                      int counted);

	Portrait_button* get_portrait(int slot) const {
		return slot >= 0 && slot < slot_count ? portraits[static_cast<size_t>(slot)].get() : nullptr;
	}
	int get_npc_number(int slot) const {
		return slot >= 0 && slot < slot_count ? npc_numbers[static_cast<size_t>(slot)] : -1;
	}
	int get_party_count() const { return party_count; }

	// The bar, whether or not it is among the open gumps.
	static inline Face_stats* self = nullptr;
	// The placement, 0-4.
	static inline int mode = 0;
	// The highlighted party position (0-6), anything else none; picked
	// draws it green rather than amber.
	static inline int selected_index = -1;
	static inline bool selection_picked = false;

	static bool has_portrait_face(const Actor* actor);
	static void create_gump();
	static void remove_gump();
	static void hide();
	static void show();
	static bool is_shown();
	static void cycle_mode();
	static void save_config();
	static void load_config();
	static void rebuild_portraits();
	static void set_selection(int index, bool picked);

private:
	int party_count = 0;
	std::array<std::unique_ptr<Portrait_button>, slot_count> portraits;
	std::array<int, slot_count> npc_numbers{};
	std::array<int, 2> buffer_size{};
	std::array<int, 2> game_size{};
	Rect bar_rect{};
};

#endif
