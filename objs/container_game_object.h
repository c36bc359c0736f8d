#ifndef LNTF_OBJS_CONTAINER_GAME_OBJECT_H
#define LNTF_OBJS_CONTAINER_GAME_OBJECT_H

#include "objs/ireg_game_object.h"

#include <cstdint>
#include <type_traits>
#include <vector>

// A movable object that holds others in a ring through their own next and
// prev links; it owns them, and each one's owner points back at it.
class Container_game_object : public Ireg_game_object {
public:
	Container_game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0, int hps = 0)
	    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft), hit_points(static_cast<int8_t>(hps)) {}
	~Container_game_object() override;

	Game_object* get_first_content() const { return contents.get(); }
	int get_volume_used() const { return volume_used; }
	// 0: no limit.
	int capacity() const;

	int get_durability() const override { return hit_points; }
	void set_durability(int hps) override { hit_points = static_cast<int8_t>(hps); }
	Container_game_object* to_container() override { return this; }
	const Container_game_object* to_container_const() const override { return this; }

	// Adding and removing. A combined quantity object merges into the stacks
	// already held (its rest goes in as it is); volume and content rules,
	// burning shapes and the container's own ancestry refuse.
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	// Takes a direct content out; the container lets go of it. Anything else
	// is left as it is.
	virtual void remove(Game_object* obj);
	// Gives an object inside another shape; answers the change of volume.
	virtual int reshape_content(Game_object* obj, int shapenum);
	// Taken with combine, but only while the container is carried.
	bool accept_dropped(Game_object* dropped) override;

	// The 12-byte container record, the contents and the scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;
	// Each content's entries, first to last, then the end byte; nothing at
	// all when empty.
	virtual void write_contents(ODataSource& out);
	// The summed IREG sizes of the contents with their end byte; -1 when one
	// of them cannot be written now.
	int contents_ireg_size();
	// The record's contents marker: the last content's shape, 0 when empty.
	int contents_marker() const;

	// The ready spot holding the object; plain containers have none.
	virtual int spot_of(const Game_object*) const { return -1; }
	virtual Game_object* object_in_spot(int) const { return nullptr; }
	virtual void run_spot_usecode(int, Game_object*, int) {}

	// Weight and flags reach the contents.
	int get_weight() const override;
	void set_flag_deep(int flag) override;

	// Searches by shape, quality and frame (-359: any) through every level
	// of the contents.
	int count_contents(int shapenum, int qual, int framenum) override;
	int collect_contents(Game_object_vector& vec, int shapenum, int qual, int framenum) override;
	Game_object* find_content(int shapenum, int qual, int framenum) override;

	// Amounts of a shape, given, created and taken through every level of
	// the contents; each answers the part of the amount not placed or taken.
	int add_amount(int amount, int shapenum, int qual, int framenum, bool dont_create = false,
	               bool temporary = false) override;
	int create_amount(int amount, int shapenum, int qual, int framenum, bool temporary = false) override;
	int remove_amount(int amount, int shapenum, int qual, int framenum) override;
	// An object inside that serves as its own ammunition for the weapon.
	Game_object* find_ammo(int weapon, int needed, bool search) override;

	// Using and the map editor.
	void activate(int event = 1) override;
	bool edit_in_studio() override;
	// Applies a container record the map editor sent for the object it edits.
	static void apply_studio_update(const unsigned char* data, int length);

	// Leaving the world. Without a keep pointer the container goes and its
	// contents stay: in its owner, or on the ground at its place.
	void remove_self(Game_object_shared* keep = nullptr) override;
	// Empties the container into the target, or onto the ground at its own
	// place without one. Anything the target refuses lies down at the tile of
	// the target's outermost owner. False when something had nowhere to go
	// and was destroyed.
	bool drop_contents(Container_game_object* target);
	// The whole nested contents are destroyed unless someone else holds them.
	void remove_all_contents() override;

	// Held by code outside that walks the ring of contents itself: changes
	// of the ring meanwhile are reported.
	void begin_walk() const { ++iterating; }
	void end_walk() const { --iterating; }

	// Where the container's last gump was centred, in window coordinates,
	// so that the next one opens there.
	bool has_gump_pos() const { return gump_pos_set; }
	int get_gump_x() const { return gump_x; }
	int get_gump_y() const { return gump_y; }
	void set_gump_pos(int x, int y) {
		gump_x = x;
		gump_y = y;
		gump_pos_set = true;
	}

private:
	// The answer of the searches and amounts before they look inside: the
	// shape may not be sought in this container.
	bool refuses_shape(int shapenum, bool test_lock) const;
	// Calls visit with each direct content in list order, each held while it
	// is visited; a content that left meanwhile is skipped. Visit may answer
	// true to stop. Walks raise the iteration count.
	// The walks that change the list themselves do not count.
	template <class F>
	void walk_contents(F&& visit, bool counted = true) const;
	void warn_if_iterating() const;

	int32_t volume_used = 0;
	int8_t hit_points = 0;
	Game_object_shared contents;
	mutable uint16_t iterating = 0;
	int32_t gump_x = 0;
	int32_t gump_y = 0;
	bool gump_pos_set = false;
};

template <class F>
void Container_game_object::walk_contents(F&& visit, bool counted) const {
	struct Guard {
		uint16_t& count;
		bool on;
		Guard(uint16_t& c, bool o) : count(c), on(o) { count = static_cast<uint16_t>(count + (on ? 1 : 0)); }
		~Guard() { count = static_cast<uint16_t>(count - (on ? 1 : 0)); }
		Guard(const Guard&) = delete;
		Guard& operator=(const Guard&) = delete;
	} guard(iterating, counted);
	std::vector<Game_object_shared> items;
	if (Game_object* const first = contents.get()) {
		Game_object* obj = first;
		do {
			items.push_back(obj->shared_from_this());
			obj = obj->next.get();
		} while (obj != nullptr && obj != first);
	}
	for (const Game_object_shared& obj : items) {
		if (obj->get_owner() != this) {
			continue;
		}
		if constexpr (std::is_same_v<decltype(visit(obj.get())), bool>) {
			if (visit(obj.get())) {
				break;
			}
		} else {
			visit(obj.get());
		}
	}
}

#endif
