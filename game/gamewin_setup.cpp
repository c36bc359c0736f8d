// The gamedat directory of a new or continued game, and reloading the live
// game from it.
#include "actors/actor.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/version_info.h"
#include "files/file_spec.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/background_noise.h"
#include "game/layer_groups.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/world_leave_watch.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "shapes/game_singletons.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "gamemgr/new_avatar.h"
#include "usecode/ucinternal.h"
#include "usecode/ucmachine.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "game/world_reload.h"
#include "gamemgr/game.h"
#include "gamemgr/game_identity.h"
#include "gamemgr/scene_screen.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "tools/cheat.h"
#include "world/world_map.h"
#include "platform/directory.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>


namespace {
// The identity is the text up to the first line end or Ctrl-Z of at most
// 256 bytes.
bool read_gamedat_identity(std::string& identity) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, "<GAMEDAT>/identity");
	} catch (const file_open_exception&) {
		return false;
	}
	char buffer[256];
	in->read(buffer, sizeof buffer);
	const auto got = static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0));
	size_t end = 0;
	while (end < got && buffer[end] != '\n' && buffer[end] != '\r' && buffer[end] != 26) {
		++end;
	}
	identity.assign(buffer, end);
	return true;
}
} // namespace

bool Game_window::init_gamedat(bool create) {
	if (create) {
		std::cout << "Creating 'gamedat' files." << std::endl;
		std::string source = "<PATCH>/initgame.dat";
		if (!Path_aliases::is_defined("<PATCH>") || !file_exists(source)) {
			original_gamedat = true;
			source = "<STATIC>/initgame.dat";
		}
		restore_gamedat(source);
		if (game_is_editing && !file_exists("<GAMEDAT>/identity")) {
			try {
				std::unique_ptr<std::ostream> out;
				open_ostream(out, "<GAMEDAT>/identity");
				*out << game_config_name << '\n';
			} catch (const file_open_exception&) {
				return false;
			}
		}
		try {
			std::unique_ptr<std::ostream> out;
			open_ostream(out, "<GAMEDAT>/newgame.ver");
			print_product_title(*out);
			print_version_info(*out);
		} catch (const file_open_exception&) {
		}
		read_slot_titles();
		return true;
	}
	if ((file_exists("<GAMEDAT>/u7nbuf.dat") || !file_exists("<GAMEDAT>/npc.dat")) && !game_is_editing) {
		return false;
	}
	std::string identity;
	if (!read_gamedat_identity(identity)) {
		return false;
	}
	std::cout << "Gamedat identity " << identity << std::endl;
	if (identity != read_game_identity("<STATIC>/initgame.dat", game_config_name)) {
		return false;
	}
	read_slot_titles();
	return true;
}

namespace {
// Object flag 16: one of the two flags by which the Avatar counts as held.
constexpr int avatar_held_flag = 16;
constexpr int bg_start_flag = 59;
constexpr int si_start_flag = 3;
constexpr int saving_message = 852;

// The configured key or autonotes file of the game; "(default)" (also
// stored, and the file written, when the key was missing) for the built-in
// set.
std::string configured_file(const std::string& what) {
	std::string name = "(default)";
	if (config == nullptr) {
		return name;
	}
	const std::string key = "config/disk/game/" + game_config_name + "/" + what;
	config->get_string(key, name, "(default)");
	if (name == "(default)") {
		config->set_string_for_key(key, name, true);
	}
	return name;
}

void load_key_bindings() {
	const std::string name = configured_file("keys");
	bool from_file = false;
	if (name != "(default)") {
		try {
			keybinder->load_from_file(name);
			from_file = true;
		} catch (const file_open_exception&) {
			std::cerr << "Key mappings file '" << name << "' not found, falling back to default mappings."
			          << std::endl;
		}
	}
	if (!from_file) {
		keybinder->load_default_bindings();
	}
	keybinder->load_patch_bindings();
}

// The configured autonotes file, else the game's default texts.
void load_autonotes() {
	Notebook_gump::setup_autonotes(configured_file("autonotes"));
}

// The schedule a waiting guest actor is written with: what it will do once
// let go (11 loiter, 15 wait and none become 31, follow the Avatar).
int guest_schedule_to_write(int schedule) {
	return schedule < 0 || schedule == Actor::loiter_schedule || schedule == Actor::wait_schedule
	           ? Actor::follow_avatar_schedule
	           : schedule;
}

// The same for the companion the player steers, whose loitering stays.
int companion_schedule_to_write(int schedule) {
	return schedule < 0 || schedule == Actor::wait_schedule ? Actor::follow_avatar_schedule : schedule;
}
} // namespace

namespace {
// The Serpent Isle beta's busy colours: a ramp of blues between six stops
// (8-bit components), 16 colours from each stop to the next, then one
// colour for the last 16.
// The maps 1 to 255 whose folder the patch folder may hold: those it lists
// under "mapNN" in any letter case, or all when it cannot be listed (the
// case variants of the file lookup then decide). Asking after each of the 255
// files with its spellings in capitals costs more than reading the maps.
std::vector<bool> patch_map_candidates() {
	const auto folder = platform::Directory::open(Path_aliases::expand_path("<PATCH>"));
	std::vector<bool> candidates(256, folder == nullptr);
	std::string name;
	while (folder != nullptr && folder->read(name)) {
		if (platform::wildcard_match("map??", name)) {
			const int high = hex_digit_value(name[3]);
			const int low = hex_digit_value(name[4]);
			if (high >= 0 && low >= 0) {
				candidates[static_cast<size_t>(high * 16 + low)] = true;
			}
		}
	}
	return candidates;
}

void set_beta_loading_colours(Screen_palette& pal) {
	static constexpr int stops[6][3] = {{0, 0, 252},   {0, 44, 252},  {0, 92, 252},
	                                    {0, 144, 252}, {0, 144, 252}, {0, 68, 252}};
	for (int i = 0; i < 80; ++i) {
		const int s = i / 16;
		const int t = i % 16;
		uint8_t rgb[3];
		for (int c = 0; c < 3; ++c) {
			rgb[c] = static_cast<uint8_t>((stops[s + 1][c] * 16 + (stops[s][c] - stops[s + 1][c]) * t) / 16 / 4);
		}
		pal.set_colour(16 + i, rgb[0], rgb[1], rgb[2]);
	}
	for (int i = 96; i < 112; ++i) {
		pal.set_colour(i, 0, 17, 63);
	}
}
} // namespace

void Game_window::read_frame_rate() {
	int32_t fps = 5;
	if (config != nullptr) {
		config->get_int("config/video/fps", fps, 5);
	}
	set_fps(fps);
}

void Game_window::init_game_files(bool show_loading) {
	const Visible_layer_groups groups(win.get(), show_loading ? 0u : 4u);
	if (show_loading) {
		show_loading_screen();
	}
	owned_usecode = make_usecode_machine();
	usecode = owned_usecode.get();
	Game_singletons::set_singletons(this);
	loading_animation_step();
	if (Shape_library* library = Shape_library::get_instance()) {
		library->load_all();
	}
	loading_animation_step();
	const auto now = static_cast<uint32_t>(Ticks::now_ms());
	Random::seed(now);
	if (!clock->in_queue()) {
		tqueue->add(now, clock.get(), reinterpret_cast<uintptr_t>(this));
	}
	const int start_x = current_game != nullptr ? current_game->get_start_tile_x() : 0;
	const int start_y = current_game != nullptr ? current_game->get_start_tile_y() : 0;
	set_scroll(start_x, start_y);
	glide_state = {start_x, start_y, start_x, start_y, 0, 0, 0, 0};
	replace_keybinder();
	load_key_bindings();
	loading_animation_step();
	read_frame_rate();
}

void Game_window::show_loading_screen() {
	if (is_loading_screen_up()) {
		return;
	}
	const bool black_gate = game_type == BLACK_GATE;
	loading.busy_first = black_gate ? 128 : 16;
	loading.busy_count = black_gate ? 80 : 96;
	loading.saved_buffer = current_paint_buffer();
	paint_speckled_rect(get_game_width(), get_game_height(), 0, 0, loading.busy_first,
	                    loading.busy_first + loading.busy_count - 1);
	try {
		if (black_gate) {
			pal->load_from_file_or_patch(File_spec("<STATIC>/intropal.dat"), File_spec("<PATCH>/intropal.dat"), 2);
		} else if (game_type == SERPENT_ISLE) {
			show_loading_picture();
			if (game_is_beta) {
				set_beta_loading_colours(*pal);
			} else {
				pal->load_from_file_or_patch(File_spec("<STATIC>/mainshp.flx"), File_spec("<PATCH>/mainshp.flx"), 1);
			}
		}
	} catch (const orvan_exception& e) {
		// A missing picture palette leaves the one there is: the load goes on.
		std::cerr << e.what() << std::endl;
	}
	pal->apply(true);
	loading.last_step = std::max<uint64_t>(1, Ticks::now_ms());
}

void Game_window::hide_loading_screen() {
	if (loading.last_step == 0) {
		return;
	}
	// The picture's scene gives back the layer view and paint target. The
	// groups it found come back too, unless someone has chosen the groups to
	// show since it opened (a loader that hid every group while it worked).
	if (loading.scene) {
		const uint32_t groups = win ? win->get_visible_groups() : 0;
		const bool chosen_since = groups != loading.scene->screen.get_shown_groups();
		loading.scene.reset();
		if (win && chosen_since) {
			win->set_visible_groups(groups);
		}
	}
	set_paint_buffer(loading.saved_buffer);
	loading = Loading_screen{};
}

// Frame 0 of shape 0 of the menu shapes on a scene layer of its own, which
// stays on screen until the set-up ends while the window paints as before.
void Game_window::show_loading_picture() {
	Vga_file* menu = current_game != nullptr ? current_game->get_menu_shapes() : nullptr;
	Shape_frame* frame = menu != nullptr ? menu->get_frame(0, 0) : nullptr;
	if (frame == nullptr || !win) {
		return;
	}
	loading.scene.reset();
	loading.scene = std::make_shared<Held_scene_screen>(false, 320, 200);
	Scene_screen& scene = loading.scene->screen;
	clear_screen(false);
	if (Image_buffer8* buffer = scene.get_buffer()) {
		buffer->fill8(0);
		Image_buffer8* previous = swap_paint_buffer(buffer);
		if (frame->is_rle()) {
			frame->draw_rle(buffer, 0, 0);
		} else {
			frame->draw(buffer, 0, 0);
		}
		set_paint_buffer(previous);
	}
	// The loading steps place the view for the game's own size.
	scene.give_back_game_view();
	if (scene.get_layer() >= 0) {
		win->set_layer_visible(scene.get_layer(), true);
		win->mark_layer_dirty(scene.get_layer());
	}
}

void Game_window::ensure_main_actor() {
	const bool chosen = get_new_avatar_sex() == 0 || get_new_avatar_sex() == 1 || get_new_avatar_name() != nullptr ||
	                    (get_new_avatar_skin() >= 0 && get_new_avatar_skin() <= 2);
	const auto forget_choices = [] {
		clear_new_avatar_name();
		clear_new_avatar_sex();
		clear_new_avatar_skin();
	};
	if (main_actor != nullptr) {
		forget_choices();
		return;
	}
	read_npcs();
	if (main_actor != nullptr) {
		main_actor->set_schedule_type(combat || !main_actor->is_controllable() ? Actor::combat_schedule
		                                                                      : Actor::follow_avatar_schedule);
	}
	forget_choices();
	if (chosen) {
		update_npc_schedules(6, false);
		write_npcs();
	}
}

void Game_window::setup_game(bool map_editing) {
	// After a restore the maps are there, emptied: they are read again.
	const auto read = [this](int n) {
		const bool existed = get_map(n) != nullptr;
		World_map* m = get_or_create_map(n);
		if (existed && m != nullptr && Path_aliases::is_defined("<STATIC>")) {
			m->read_map();
		}
	};
	read(0);
	if (Path_aliases::is_defined("<PATCH>")) {
		const std::vector<bool> candidates = patch_map_candidates();
		for (int n = 1; n <= 255; ++n) {
			if (candidates[static_cast<size_t>(n)] && file_exists(mapped_file_path("<PATCH>/u7map", n))) {
				read(n);
			}
		}
	}
	main_loop_ticks = static_cast<uint32_t>(Ticks::now_ms());
	// The bars stay out of the loading pictures; new ones are made at the
	// end.
	Face_stats::hide();
	ShortcutBar_gump::hide();
	ensure_main_actor();
	loading_animation_step();
	Notebook_gump::ensure_loaded();
	load_autonotes();
	if (usecode != nullptr) {
		usecode->read_state();
	}
	loading_animation_step();
	if (game_type == BLACK_GATE && !map_editing && main_actor != nullptr) {
		std::string skip = "no";
		if (config != nullptr) {
			config->get_string_cstr("config/gameplay/skip_intro", skip, "no");
		}
		if (skip == "yes" && usecode != nullptr) {
			std::vector<uint8_t>& flags = usecode->global_flags();
			if (flags.size() < bg_start_flag + 1) {
				flags.resize(2048, 0);
			}
			flags[bg_start_flag] = 1;
		}
		if (usecode != nullptr && usecode->global_flag(bg_start_flag)) {
			main_actor->clear_flag(avatar_held_flag);
		} else {
			main_actor->set_flag(avatar_held_flag);
		}
	}
	loading_animation_step();
	if (pal) {
		pal->fade_out(30);
	}
	clear_screen(true);
	hide_loading_screen();
	Actor* party[9];
	const int count = list_party_members(party, true);
	for (int i = 0; i < count; ++i) {
		party[i]->signal_all_readied();
	}
	time_stop = map_editing ? -1 : 0;
	if (main_actor != nullptr) {
		if (World_chunk* chunk = main_actor->get_chunk()) {
			Chunk_cache& cache = chunk->ensure_cache();
			const Tile_pos t = main_actor->get_tile_pos();
			const uint16_t mask = cache.get_egg_bits(t.x % c_tiles_per_chunk, t.y % c_tiles_per_chunk);
			if (!map_editing && mask != 0) {
				cache.trigger_eggs(main_actor, *chunk, t.x, t.y, t.z, t.x, t.y, mask, false);
			}
		}
	}
	painted = true;
	set_all_dirty();
	gump_handler->close_all_gumps(true);
	Face_stats::remove_gump();
	Face_stats::load_config();
	ShortcutBar_gump::remove_gump();
	if (shortcut_bar_mode != 0 && !start_menu) {
		ShortcutBar_gump::create(0, 0);
	}
	if (clock) {
		clock->refresh_palette_faded();
	}
	// The clock chose its palette while the screen was faded out, which only
	// records the number: the fade in loads that palette and ends the faded
	// state, so that the game shows its own colours and later choices load.
	if (pal) {
		pal->fade(6, true, -1);
	}
}

void Game_window::reload_after_restore() {
	const Visible_layer_groups groups(win.get(), 0u);
	show_loading_screen();
	clear_game_state(true);
	if (background_noise) {
		tqueue->add(static_cast<uint64_t>(main_loop_ticks) + 5000, background_noise.get(), 0);
	}
	read_gamewin_dat();
	setup_game(cheat.map_edit_mode);
	if (Pointer_cursor* cursor = Pointer_cursor::current()) {
		cursor->set_speed_cursor();
	}
	// The restored game's skill-bar layout; a host's guests get the world
	// again.
	reload_friendbar();
}

// The schedules switched for the files hold only while they are written:
// whatever a writer raises surfaces once the live schedules are back and the
// session has its world again.
void Game_window::write_gamedat(bool quiet) {
	Actor* steered = nullptr;
	if (controlled_actor != nullptr && controlled_actor != main_actor && !companion_override_flag) {
		steered = controlled_actor;
	} else {
		control_avatar_again();
	}
	(void)quiet;
	prepare_world_for_save(true);
	std::vector<std::pair<Actor*, int>> guests_live;
	int steered_live = -1;
	const auto switch_back = [&] {
		if (steered != nullptr && steered_live >= 0) {
			steered->set_schedule_type(steered_live);
		}
		for (const auto& [actor, live] : guests_live) {
			if (actor->get_schedule_type() != live) {
				actor->set_schedule_type(live);
			}
		}
	};
	try {
		for (const auto& each : maps) {
			if (each) {
				each->save_ireg_files();
			}
		}
		for (const Guest_actor& guest : guest_actors) {
			if (guest.actor == nullptr) {
				continue;
			}
			guests_live.emplace_back(guest.actor, guest.actor->get_schedule_type());
			guest.actor->set_schedule_type(combat ? Actor::combat_schedule : guest_schedule_to_write(guest.schedule));
		}
		if (steered != nullptr) {
			steered_live = steered->get_schedule_type();
			steered->set_schedule_type(companion_schedule_to_write(saved_schedule));
		}
		write_npcs();
	} catch (...) {
		switch_back();
		prepare_world_for_save(false);
		throw;
	}
	switch_back();
	prepare_world_for_save(false);
	if (usecode != nullptr) {
		usecode->write_state();
	}
	write_gamewin_dat();
	write_notebook_xml();
	write_saveinfo(!quiet);
}

void Game_window::save_map_to_patch() {
	for (const auto& each : maps) {
		if (each && each->is_map_modified()) {
			each->save_static_map();
		}
	}
	write_gamedat(false);
	save_gamedat("<PATCH>/initgame.dat", "Saved map");
}

namespace {
uint32_t live_world_generation = 0;
} // namespace

uint32_t world_generation() {
	return live_world_generation;
}

void advance_world_generation() {
	live_world_generation++;
	// Whatever is kept from the world going now lets go before it goes.
	tell_world_replaced();
}

void reload_patch_usecode() {
	Game_window* gwin = Game_window::get_instance();
	auto* machine = gwin != nullptr ? dynamic_cast<Usecode_internal*>(gwin->get_usecode()) : nullptr;
	if (machine == nullptr) {
		return;
	}
	// A patch the editor is still writing may be cut short: the game keeps
	// the functions it has.
	try {
		machine->read_patch_usecode();
	} catch (const std::exception& e) {
		std::cerr << "Error reloading patch usecode: " << e.what() << std::endl;
	}
}

void Game_window::new_game_reload() {
	init_gamedat(true);
	reload_after_restore();
}
