/*
 * Keeps the state that the console's menus and drawing share: the running screen, the build stamp,
 * the chosen actor and the colour tables. The text tables must be built before the key tables,
 * because build_key_tables reads text_table[0].
 */
#include "tools/cheat_screen.h"

#include "actors/actor.h"
#include "app/version_info.h"
#include "shapes/font.h"
#include "shapes/palette.h"

#include <numeric>

namespace {
CheatScreen* running = nullptr;
std::optional<CheatScreen::Build_stamp> fixed_stamp;
} // namespace

CheatScreen::CheatScreen() {
	held_inputs.rehash(1);
	held_inputs.max_load_factor(1.0f);
}

CheatScreen::~CheatScreen() {
	// A screen that another has already replaced as current must not clear the newer pointer.
	if (running == this) {
		running = nullptr;
	}
}

CheatScreen* CheatScreen::current() {
	return running;
}

void CheatScreen::make_current() {
	running = this;
}

void CheatScreen::set_build_stamp(std::optional<Build_stamp> stamp) {
	fixed_stamp = std::move(stamp);
}

CheatScreen::Build_stamp CheatScreen::build_stamp() {
	if (fixed_stamp) {
		return *fixed_stamp;
	}
	return Build_stamp{LNTF_VERSION, std::string(git_revision_label(true)), __DATE__ " " __TIME__};
}

Actor* CheatScreen::get_grabbed_actor() const {
	// The lock is taken on each call, so an actor that is gone reads as null.
	const Game_object_shared held = grabbed.lock();
	return held ? held->to_actor() : nullptr;
}

void CheatScreen::set_grabbed_actor(Actor* actor) {
	grabbed = actor != nullptr ? actor->weak_from_this() : Game_object_weak();
}

void CheatScreen::build_text_tables() {
	// Both tables start as the identity, and with a palette just entry 0 is replaced. A negative
	// answer from the palette becomes colour 0.
	std::iota(text_table, text_table + 256, 0);
	std::iota(alert_table, alert_table + 256, 0);
	if (palette) {
		text_table[0] = static_cast<uint8_t>(std::max(0, palette->closest_colour(256, 256, 256, 224)));
		alert_table[0] = static_cast<uint8_t>(std::max(0, palette->closest_colour(256, 0, 0, 224)));
	}
}

void CheatScreen::build_key_tables() {
	std::iota(press_table, press_table + 256, 0);
	std::iota(hover_table, hover_table + 256, 0);
	if (!palette) {
		return;
	}
	std::vector<int> press(18, 5);
	press.push_back(4);
	press.push_back(-1);
	palette->build_range_table(press_table, press);
	std::vector<int> hover = {1, 1, 1, 1, 1, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, -1};
	palette->build_range_table(hover_table, hover);
	// The text colour flashes and lights up as the dark text colour does.
	if (text_table[0] != 0) {
		press_table[text_table[0]] = press_table[8];
		hover_table[text_table[0]] = hover_table[8];
	}
}
