#ifndef LNTF_GUMPS_PAPERDOLL_GUMP_H
#define LNTF_GUMPS_PAPERDOLL_GUMP_H

#include "gumps/gump.h"

#include <memory>
#include <string>

class Actor;
class Paperdoll_item;
class Paperdoll_npc;
class Shape_frame;

// An actor's inventory drawn as a paper doll: the figure from the actor
// shape's paperdoll record, each readied object as its own paperdoll
// picture or, without one, as its plain shape over a blue spot marker, the
// actor's buttons and the weight it carries. Drops go to the object under
// the mouse, else the nearest empty ready spot, else the actor's pack.
class Paperdoll_gump : public Gump {
public:
	static constexpr int gump_shape = 123;
	// The figure drawn over the arms of the body: frame 0 female, 1 male.
	static constexpr int collar_shape = 10;

	Paperdoll_gump(Actor* actor, int px, int py);
	~Paperdoll_gump() override;

	Gump_button* on_button(int sx, int sy) override;
	Actor* find_actor(int, int) override;
	Game_object* find_object(int sx, int sy) override;
	bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	         bool combine = false) override;
	void paint() override;

	// The ready spot nearest to the screen point (with the spots that other
	// spots cover read as those), among the empty ones when asked; -1 when
	// none.
	int find_closest(int mx, int my, bool only_empty) const;
	// The actor's figure: its shape's record, that of its shape before a
	// polymorph, of its base shape, else the default Avatar's.
	const Paperdoll_npc* figure() const;
	// Whether the female figure offsets apply.
	bool is_female_figure() const;
	// The arms frame, 0-2, by what spot 3 holds.
	int arms_index() const;
	// The carried weight and the limit, or the hidden-number message while
	// the game hides statistics; at most 19 characters.
	std::string weight_text() const;
	// Gives the objects of spots 0-17 their places.
	void place_readied();

	// Drop points (from the gump's position), blue-marker points and the
	// centres of plain pictures (from the object area's origin).
	static void drop_point(int spot, int& x, int& y);

	Gump_button* get_heart_button() const { return heart_button.get(); }
	Gump_button* get_disk_button() const { return disk_button.get(); }
	Gump_button* get_combat_button() const { return combat_button.get(); }
	Gump_button* get_cstats_button() const { return cstats_button.get(); }
	Gump_button* get_halo_button() const { return halo_button.get(); }
	Gump_button* get_combat_mode_button() const { return combat_mode_button.get(); }

private:
	struct Figure_offsets {
		int neck_x, neck_y;
		int front_x, front_y;
		int side_y;
	};
	Figure_offsets offsets() const;
	Actor* actor() const;
	void place_in_spot(Game_object* obj, int spot) const;
	// The paperdoll frame a picture of the spot's object uses; false when
	// nothing is drawn for that frame index.
	bool picture_frame(int spot, int index, const Paperdoll_item& rec, const Game_object& obj, int& frame) const;
	void paint_spot(int spot, int dx, int dy, int index = 0, int rec_spot = -1) const;
	Game_object* spot_hit(int spot, int dx, int dy, int px, int py, int index = 0, int rec_spot = -1) const;
	bool has_record(int spot, int rec_spot) const;
	// Whether the point (object-area relative) is on a pixel of a paperdoll
	// frame drawn at (dx, dy).
	static bool on_picture(int shape, int frame, int dx, int dy, int px, int py);
	void paint_outline(const Game_object& obj, const Shape_frame* frame, int x, int y) const;
	int head_frame() const;

	std::unique_ptr<Gump_button> heart_button;
	std::unique_ptr<Gump_button> disk_button;
	std::unique_ptr<Gump_button> combat_button;
	std::unique_ptr<Gump_button> cstats_button;
	std::unique_ptr<Gump_button> halo_button;
	std::unique_ptr<Gump_button> combat_mode_button;
};

#endif
