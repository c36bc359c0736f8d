#ifndef LNTF_GUMPS_STATS_GUMP_H
#define LNTF_GUMPS_STATS_GUMP_H

#include "gumps/gump.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Actor;
class Font;

// One actor's statistics: its name, ten numbers from strength to training
// and a row of status icons. The numbers are read at every paint.
class Stats_gump : public Gump {
public:
	static constexpr int rows = 10;
	static constexpr std::array<int, rows> row_y{17, 26, 35, 46, 55, 67, 76, 86, 95, 104};
	static constexpr int number_right = 123;
	static constexpr int hidden_message = 752;
	static constexpr int attributes_per_page = 10;

	// On the "gumps/statsdisplay" shape of the gumps file.
	Stats_gump(Actor* actor, int px, int py);
	Stats_gump(Actor* actor, int px, int py, int shapenum, int shape_file);

	// The gump to open for the object at that place: its named attributes
	// go onto extra pages opened at once behind it, stacked up and to the
	// left; null (no gump at all) when the object is no actor.
	static std::unique_ptr<Gump> create(Game_object* obj, int x, int y);

	Game_object* find_object(int, int) override { return nullptr; }
	bool add(Game_object*, int = -1, int = -1, int = -1, int = -1, bool = false, bool = false) override {
		return false;
	}
	void paint() override;

	Actor* get_actor() const;
	// The level the experience gives: 1 below 100, then one more at each
	// doubling.
	static int level_for(int experience);
	// The frame of the shape for the temperature, its last frame at most.
	static int temperature_frame(int temperature, int frame_count);
	// The status icon frames of the actor, in painting order.
	static std::vector<int> status_frames(const Actor& actor);

protected:
	// The shape's frame at the gump's place, then its widgets.
	void paint_background();
	// The title centred over the page.
	void paint_title(const std::string& title);

	std::shared_ptr<Font> number_font;
};

// A page of named attributes behind the statistics gump, with the values of
// the moment it was opened.
class Stats_extra_gump : public Stats_gump {
public:
	static constexpr int page_shape = 17;

	Stats_extra_gump(Actor* actor, int px, int py, int page_number,
	                 std::vector<std::pair<std::string, int>> attributes);

	void paint() override;

	int get_page_number() const { return page_number; }
	const std::vector<std::pair<std::string, int>>& get_attributes() const { return attributes; }

private:
	int page_number;
	std::vector<std::pair<std::string, int>> attributes;
};

#endif
