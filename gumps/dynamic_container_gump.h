#ifndef LNTF_GUMPS_DYNAMIC_CONTAINER_GUMP_H
#define LNTF_GUMPS_DYNAMIC_CONTAINER_GUMP_H

#include "gumps/container_gump.h"
#include "shapes/shapeinf/gump_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Whether the gump shape opens as a data-driven container gump: its
// gump_info record has an object area and some snap zone or widget.
bool is_dynamic_gump_shape(int gump_shape);

// A container gump made up from the gump_info record of its shape: the
// object area, snap zones that pull dropped objects to their snap points,
// and the record's buttons, texts, shapes and sliders (made by the object
// area step of the layout). The record's debug flags switch an overlay of
// the area and the zones (bits 0-4) and traces on the error stream
// (bit 5, which the widgets follow too). The gump takes the keyboard and
// offers keys and wheel steps to its widgets.
class Dynamic_container_gump : public Container_gump {
public:
	static constexpr int32_t default_debug_flags = 0x3F;
	static constexpr int trace_bit = 0x20;
	// Colours of the overlay (palette indices).
	static constexpr uint8_t area_colour = 15;
	static constexpr uint8_t offset_row_colour = 9;
	static constexpr uint8_t offset_column_colour = 2;

	Dynamic_container_gump(Game_object* container, int px, int py, int shapenum, bool debug = false);
	~Dynamic_container_gump() override;

	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	int get_flags() const override { return debug_flags; }
	Gump* clone_for(Game_object* obj, int px, int py) override;
	const char* get_item_label(int, int) override;
	bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	         bool combine = false) override;
	void paint() override;
	void update_gump() override;
	bool handle_kbd_event(const SDL_Event& event) override;

	// The zone that owns a point of the object area: of the zones holding
	// it, the highest priority; between equal ones that overlap, the split
	// of their overlap across its longer side.
	const Snap_zone* find_snap_zone(int px, int py) const;

	// The colour of a zone type in the overlay.
	static uint8_t zone_colour(const std::string& type);

	bool is_debug() const { return debug; }
	int get_paint_count() const { return paint_count; }
	const std::string& get_gump_name() const { return gump_name; }
	bool has_snap_zones() const { return snap_zones != nullptr && !snap_zones->empty(); }

private:
	bool traced() const { return (debug_flags & trace_bit) != 0; }
	void paint_overlay() const;

	bool debug;
	int32_t debug_flags = default_debug_flags;
	int32_t paint_count = 0;
	// Keeps the record, and so its zone list, alive for the gump's life.
	std::shared_ptr<const Gump_info> record;
	const std::vector<Snap_zone>* snap_zones = nullptr;
	std::string gump_name;
};

#endif
