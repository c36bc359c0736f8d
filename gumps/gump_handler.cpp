#include "gumps/gump_handler.h"

#include "gumps/gump.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"

#include <algorithm>

bool container_sort_enabled = true;

Gump_handler::Gump_handler() = default;
Gump_handler::~Gump_handler() = default;

void Gump_handler::add_gump(std::unique_ptr<Gump> gump) {
	if (gump) {
		open_gumps.push_back(std::move(gump));
	}
}

std::unique_ptr<Gump> Gump_handler::remove_gump(Gump* gump) {
	const auto it = std::find_if(open_gumps.begin(), open_gumps.end(),
	                             [gump](const std::unique_ptr<Gump>& g) { return g.get() == gump; });
	if (it == open_gumps.end()) {
		return nullptr;
	}
	std::unique_ptr<Gump> taken = std::move(*it);
	open_gumps.erase(it);
	if (focus_gump == gump) {
		focus_gump = nullptr;
	}
	return taken;
}

int Gump_handler::prompt_for_number(int minval, int maxval, int step, int defval, bool& cancelled) {
	cancelled = false;
	if (number_chooser) {
		return number_chooser(minval, maxval, step, defval, cancelled);
	}
	return defval;
}

void Gump_handler::close_all_gumps() {
	std::erase_if(open_gumps, [this](const std::unique_ptr<Gump>& g) {
		const bool closes = !g->is_persistent();
		if (closes && focus_gump == g.get()) {
			focus_gump = nullptr;
		}
		return closes;
	});
}

void Gump_handler::add_object_gump(Game_object* obj, int shapenum, bool) {
	if (Gump* open = find_gump(obj, shapenum)) {
		if (open != open_gumps.back().get()) {
			add_gump(remove_gump(open));
		}
		return;
	}
	add_gump(std::make_unique<Gump>(obj, shapenum));
}

Gump* Gump_handler::find_gump(const Game_object* container, int shapenum) const {
	for (const auto& gump : open_gumps) {
		if (gump->get_owner() == container && (shapenum == c_any_shapenum || gump->get_shapenum() == shapenum)) {
			return gump.get();
		}
	}
	return nullptr;
}

Gump* Gump_handler::find_gump_for_object(const Game_object* obj) const {
	const Game_object* owner = obj->get_owner();
	const Game_object* shown = owner != nullptr ? owner : obj;
	for (const auto& gump : open_gumps) {
		if (gump->get_container() == shown) {
			return gump.get();
		}
	}
	return nullptr;
}

Gump* Gump_handler::find_gump_at(int x, int y, bool persistent) const {
	for (auto it = open_gumps.rbegin(); it != open_gumps.rend(); ++it) {
		Gump* gump = it->get();
		if (!persistent && gump->is_persistent()) {
			continue;
		}
		const Gump::Rect r = gump->get_shape_rect();
		if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) {
			return gump;
		}
	}
	return nullptr;
}

bool Gump_handler::gumps_open(bool ignore_persistent) const {
	if (!ignore_persistent) {
		return gumps_open();
	}
	for (const auto& gump : open_gumps) {
		if (!gump->is_persistent()) {
			return true;
		}
	}
	return false;
}

void Gump_handler::paint(bool) {}
