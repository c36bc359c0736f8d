#include "gumps/shortcut_bar_gump.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "shapes/shapeinf/shortcutbar_info.h"

#include <array>

ShortcutBar_gump* ShortcutBar_gump::self = nullptr;

void ShortcutBar_gump::note_item_shape(int shapenum) {
	constexpr int shapes_file_code = 1;
	for (const auto& [id, icon] : get_shortcutbar_icon_table()) {
		for (const Shortcutbar_icon_variant& v : icon->variants) {
			if (v.present && v.tracks_item && v.file_code == shapes_file_code && v.shape == shapenum) {
				needs_rebuild = true;
				return;
			}
		}
	}
}

Game_object* ShortcutBar_gump::find_party_item(int shapenum, int framenum, int quality) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	std::array<Actor*, 9> party{};
	const int count = gwin->list_party_members(party.data(), true);
	for (int i = 0; i < count; ++i) {
		Game_object_vector found;
		if (party[static_cast<size_t>(i)] != nullptr &&
		    party[static_cast<size_t>(i)]->collect_contents(found, shapenum, quality, framenum) > 0) {
			return found.front();
		}
	}
	return nullptr;
}
