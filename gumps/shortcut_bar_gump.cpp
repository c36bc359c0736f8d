#include "gumps/shortcut_bar_gump.h"

#include "shapes/shapeinf/shortcutbar_info.h"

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
