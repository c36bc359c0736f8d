// The intrinsic tables of the three games and the calling convention that
// every intrinsic shares.
#include "actors/actor.h"
#include "actors/path_walk.h"
#include "gamemgr/game.h"
#include "usecode/ucinternal.h"

#include <array>
#include <memory>

namespace {
using Intrinsic = Uc_value (Usecode_internal::*)(Uc_value*, int);
struct Intrinsic_entry {
	Intrinsic handler;
	const char* name;
};
// Every handler can read this many arguments, whatever the call passed.
constexpr int least_parms = 13;
// Intrinsic numbers run from 0 to 255. The three lookup functions below test a number against this
// before they index a table, and each slot written in a row list must stay under it too.
constexpr int table_size = 256;
// The blocked steps a reachability walk may meet.
constexpr int reach_blocked_steps = 6;

// One filled slot of a table. Since each row carries its own number, the lists can leave gaps, and
// the order of the rows matters only if two of them name the same slot.
struct Intrinsic_row {
	int slot;
	Intrinsic_entry entry;
};
// Takes a member function's bare name and yields both its pointer and its spelling. A misspelt
// name therefore fails to compile. The macro is removed again after the tables, as a one-letter
// macro would otherwise replace that letter wherever it is called like a function.
#define I(name) Intrinsic_entry{&Usecode_internal::name, #name}

// The slots that hold an intrinsic; the others hold UNKNOWN.
const Intrinsic_row bg_rows[] = {
    {0x00, I(get_random)},
    {0x01, I(execute_usecode_array)},
    {0x02, I(delayed_execute_usecode_array)},
    {0x03, I(show_npc_face)},
    {0x04, I(remove_npc_face)},
    {0x05, I(add_answer)},
    {0x06, I(remove_answer)},
    {0x07, I(push_answers)},
    {0x08, I(pop_answers)},
    {0x09, I(clear_answers)},
    {0x0a, I(select_from_menu)},
    {0x0b, I(select_from_menu2)},
    {0x0c, I(input_numeric_value)},
    {0x0d, I(set_item_shape)},
    {0x0e, I(find_nearest)},
    {0x0f, I(play_sound_effect)},
    {0x10, I(die_roll)},
    {0x11, I(get_item_shape)},
    {0x12, I(get_item_frame)},
    {0x13, I(set_item_frame)},
    {0x14, I(get_item_quality)},
    {0x15, I(set_item_quality)},
    {0x16, I(get_item_quantity)},
    {0x17, I(set_item_quantity)},
    {0x18, I(get_object_position)},
    {0x19, I(get_distance)},
    {0x1a, I(find_direction)},
    {0x1b, I(get_npc_object)},
    {0x1c, I(get_schedule_type)},
    {0x1d, I(set_schedule_type)},
    {0x1e, I(add_to_party)},
    {0x1f, I(remove_from_party)},
    {0x20, I(get_npc_prop)},
    {0x21, I(set_npc_prop)},
    {0x22, I(get_avatar_ref)},
    {0x23, I(get_party_list)},
    {0x24, I(create_new_object)},
    {0x25, I(set_last_created)},
    {0x26, I(update_last_created)},
    {0x27, I(get_npc_name)},
    {0x28, I(count_objects)},
    {0x29, I(find_object)},
    {0x2a, I(get_cont_items)},
    {0x2b, I(remove_party_items)},
    {0x2c, I(add_party_items)},
    {0x2d, I(get_music_track)},
    {0x2e, I(play_music)},
    {0x2f, I(npc_nearby)},
    {0x30, I(find_nearby_avatar)},
    {0x31, I(is_npc)},
    {0x32, I(display_runes)},
    {0x33, I(click_on_item)},
    {0x34, I(error_message)},
    {0x35, I(find_nearby)},
    {0x36, I(give_last_created)},
    {0x37, I(is_dead)},
    {0x38, I(game_hour)},
    {0x39, I(game_minute)},
    {0x3a, I(get_npc_number)},
    {0x3b, I(part_of_day)},
    {0x3c, I(get_alignment)},
    {0x3d, I(set_alignment)},
    {0x3e, I(move_object)},
    {0x3f, I(remove_npc)},
    {0x40, I(item_say)},
    {0x41, I(set_to_attack)},
    {0x42, I(get_lift)},
    {0x43, I(set_lift)},
    {0x44, I(get_weather)},
    {0x45, I(set_weather)},
    {0x46, I(sit_down)},
    {0x47, I(summon)},
    {0x48, I(display_map)},
    {0x49, I(kill_npc)},
    {0x4a, I(roll_to_win)},
    {0x4b, I(set_attack_mode)},
    {0x4c, I(set_oppressor)},
    {0x4d, I(clone)},
    {0x4f, I(display_area)},
    {0x50, I(wizard_eye)},
    {0x51, I(resurrect)},
    {0x52, I(add_spell)},
    {0x53, I(sprite_effect)},
    {0x54, I(attack_object)},
    {0x55, I(book_mode)},
    {0x56, I(stop_time)},
    {0x57, I(cause_light)},
    {0x58, I(get_barge)},
    {0x59, I(earthquake)},
    {0x5a, I(is_pc_female)},
    {0x5b, I(armageddon)},
    {0x5c, I(halt_scheduled)},
    {0x5d, I(lightning)},
    {0x5e, I(get_array_size)},
    {0x5f, I(mark_virtue_stone)},
    {0x60, I(recall_virtue_stone)},
    {0x61, I(apply_damage)},
    {0x62, I(is_pc_inside)},
    {0x63, I(set_orrery)},
    {0x65, I(get_timer)},
    {0x66, I(set_timer)},
    {0x67, I(wearing_fellowship)},
    {0x68, I(mouse_exists)},
    {0x69, I(get_speech_track)},
    {0x6a, I(flash_mouse)},
    {0x6b, I(get_item_frame_rot)},
    {0x6c, I(set_item_frame_rot)},
    {0x6d, I(on_barge)},
    {0x6e, I(get_container)},
    {0x6f, I(remove_item)},
    {0x71, I(reduce_health)},
    {0x72, I(is_readied)},
    {0x73, I(restart_game)},
    {0x74, I(start_speech)},
    {0x75, I(run_endgame)},
    {0x76, I(fire_projectile)},
    {0x77, I(nap_time)},
    {0x78, I(advance_time)},
    {0x79, I(in_usecode)},
    {0x7a, I(call_guards)},
    {0x7b, I(obj_sprite_effect)},
    {0x7c, I(attack_avatar)},
    {0x7d, I(path_run_usecode)},
    {0x7e, I(close_gumps)},
    {0x7f, I(item_say)},
    {0x80, I(close_gump)},
    {0x81, I(in_gump_mode)},
    {0x82, I(set_light)},
    {0x84, I(set_time_palette)},
    {0x85, I(is_not_blocked)},
    {0x86, I(play_sound_effect2)},
    {0x87, I(direction_from)},
    {0x88, I(get_item_flag)},
    {0x89, I(set_item_flag)},
    {0x8a, I(clear_item_flag)},
    {0x8b, I(set_path_failure)},
    {0x8c, I(fade_palette)},
    {0x8d, I(get_party_list2)},
    {0x8e, I(in_combat)},
    {0x8f, I(start_blocking_speech)},
    {0x90, I(is_water)},
    {0x91, I(reset_conv_face)},
    {0x92, I(set_camera)},
    {0x93, I(get_dead_party)},
    {0x94, I(view_tile)},
    {0x95, I(telekenesis)},
    {0x96, I(a_or_an)},
    {0xa0, I(approach_avatar)},
    {0xa1, I(get_attack_mode)},
    {0xa2, I(center_view)},
    {0xa3, I(get_body_npc)},
    {0xa4, I(get_npc_id)},
    {0xa5, I(set_npc_id)},
    {0xa6, I(get_oppressor)},
    {0xa7, I(get_readied)},
    {0xa8, I(get_weapon)},
    {0xa9, I(modify_schedule)},
    {0xaa, I(printf)},
    {0xab, I(remove_cont_items)},
    {0xac, I(remove_from_area)},
    {0xad, I(revert_schedule)},
    {0xae, I(run_schedule)},
    {0xaf, I(set_barge_dir)},
    {0xb0, I(set_intercept_item)},
    {0xb1, I(set_new_schedules)},
    {0xb2, I(set_opponent)},
    {0xb3, I(si_path_run_usecode)},
    {0xb4, I(begin_casting_mode)},
    {0xb5, I(get_usecode_fun)},
    {0xb6, I(get_map_num)},
    {0xb7, I(create_new_object2)},
    {0xb8, I(add_cont_items)},
    {0xb9, I(clear_item_say)},
    {0xba, I(save_pos)},
    {0xbb, I(teleport_to_saved_pos)},
    {0xbc, I(set_camera)},
    {0xbd, I(set_polymorph)},
    {0xbe, I(infravision)},
    {0xbf, I(display_map_ex)},
    {0xc0, I(book_mode_ex)},
    {0xc1, I(show_npc_face0)},
    {0xc2, I(show_npc_face1)},
    {0xc3, I(remove_npc_face0)},
    {0xc4, I(remove_npc_face1)},
    {0xc5, I(set_conversation_slot)},
    {0xc6, I(is_dest_reachable)},
    {0xc7, I(set_npc_name)},
    {0xc8, I(set_usecode_fun)},
    {0xc9, I(get_item_weight)},
    {0xca, I(remove_all_spells)},
    {0xcb, I(get_skin_colour)},
    {0xcc, I(change_npc_face0)},
    {0xcd, I(change_npc_face1)},
    {0xce, I(get_temperature)},
    {0xcf, I(set_temperature)},
    {0xd0, I(get_temperature_zone)},
    {0xd1, I(get_npc_warmth)},
    {0xd2, I(has_spell)},
    {0xd3, I(remove_spell)},
    {0xd4, I(ambient_light)},
    {0xd5, I(create_barge_object)},
    {0xd6, I(in_usecode_path)},
    {0xd7, I(fade_palette_sleep)},
    {0xd8, I(close_gumps2)},
    {0xd9, I(close_gump2)},
    {0xda, I(game_day)},
    {0xdb, I(play_scene)},
    {0xdc, I(create_new_egg)},
    {0xdd, I(get_item_gump_position)},
    {0xde, I(set_item_gump_position)},
    {0xdf, I(set_gump_text)},
    {0xe0, I(set_gump_shape)},
    {0xe1, I(set_slider_value)},
    {0xe2, I(get_slider_value)},
    {0xe3, I(set_gump_text_font)},
    {0xe4, I(get_shape_flag)},
};

// The numbers here are not those of the list above: add_answer is 0x05 there and 0x0c here, so a
// number means something only together with the running game. A handler may fill several slots, as
// item_say does at 0x4d and 0x99. give_last_created holds both 0x42 and 0x43, and make_beta_table
// counts on that pair when it closes up the numbers, so a change to these rows also changes the
// beta's table.
const Intrinsic_row si_rows[] = {
    {0x00, I(get_random)},
    {0x01, I(execute_usecode_array)},
    {0x02, I(delayed_execute_usecode_array)},
    {0x03, I(show_npc_face)},
    {0x04, I(remove_npc_face)},
    {0x05, I(show_npc_face0)},
    {0x06, I(show_npc_face1)},
    {0x07, I(remove_npc_face0)},
    {0x08, I(remove_npc_face1)},
    {0x09, I(set_conversation_slot)},
    {0x0a, I(change_npc_face0)},
    {0x0b, I(change_npc_face1)},
    {0x0c, I(add_answer)},
    {0x0d, I(remove_answer)},
    {0x0e, I(push_answers)},
    {0x0f, I(pop_answers)},
    {0x10, I(clear_answers)},
    {0x11, I(select_from_menu)},
    {0x12, I(select_from_menu2)},
    {0x13, I(input_numeric_value)},
    {0x14, I(set_item_shape)},
    {0x15, I(find_nearest)},
    {0x16, I(play_sound_effect)},
    {0x17, I(die_roll)},
    {0x18, I(get_item_shape)},
    {0x19, I(get_item_weight)},
    {0x1a, I(get_item_frame)},
    {0x1b, I(set_item_frame)},
    {0x1c, I(get_item_quality)},
    {0x1d, I(set_item_quality)},
    {0x1e, I(get_item_quantity)},
    {0x1f, I(set_item_quantity)},
    {0x20, I(get_object_position)},
    {0x21, I(get_distance)},
    {0x22, I(find_direction)},
    {0x23, I(get_npc_object)},
    {0x24, I(get_schedule_type)},
    {0x25, I(set_schedule_type)},
    {0x26, I(add_to_party)},
    {0x27, I(remove_from_party)},
    {0x28, I(get_npc_prop)},
    {0x29, I(set_npc_prop)},
    {0x2a, I(get_avatar_ref)},
    {0x2b, I(get_party_list)},
    {0x2c, I(create_new_object)},
    {0x2d, I(create_new_object2)},
    {0x2e, I(set_last_created)},
    {0x2f, I(update_last_created)},
    {0x30, I(get_npc_name)},
    {0x31, I(count_objects)},
    {0x32, I(find_object)},
    {0x33, I(get_cont_items)},
    {0x34, I(remove_party_items)},
    {0x35, I(add_party_items)},
    {0x36, I(add_cont_items)},
    {0x37, I(remove_cont_items)},
    {0x38, I(get_music_track)},
    {0x39, I(play_music)},
    {0x3a, I(npc_nearby)},
    {0x3b, I(npc_nearby2)},
    {0x3c, I(find_nearby_avatar)},
    {0x3d, I(is_npc)},
    {0x3e, I(display_runes)},
    {0x3f, I(click_on_item)},
    {0x40, I(error_message)},
    {0x41, I(find_nearby)},
    {0x42, I(give_last_created)},
    {0x43, I(give_last_created)},
    {0x44, I(is_dead)},
    {0x45, I(game_hour)},
    {0x46, I(game_minute)},
    {0x47, I(get_npc_number)},
    {0x48, I(part_of_day)},
    {0x49, I(get_alignment)},
    {0x4a, I(set_alignment)},
    {0x4b, I(move_object)},
    {0x4c, I(remove_npc)},
    {0x4d, I(item_say)},
    {0x4e, I(clear_item_say)},
    {0x4f, I(set_to_attack)},
    {0x50, I(get_lift)},
    {0x51, I(set_lift)},
    {0x52, I(get_weather)},
    {0x53, I(set_weather)},
    {0x54, I(sit_down)},
    {0x55, I(summon)},
    {0x56, I(si_display_map)},
    {0x57, I(kill_npc)},
    {0x58, I(roll_to_win)},
    {0x59, I(set_attack_mode)},
    {0x5a, I(get_attack_mode)},
    {0x5b, I(set_oppressor)},
    {0x5c, I(get_oppressor)},
    {0x5d, I(get_weapon)},
    {0x5e, I(set_opponent)},
    {0x5f, I(clone)},
    {0x61, I(display_area)},
    {0x62, I(wizard_eye)},
    {0x63, I(resurrect)},
    {0x64, I(resurrect_npc)},
    {0x65, I(get_body_npc)},
    {0x66, I(add_spell)},
    {0x67, I(remove_all_spells)},
    {0x68, I(sprite_effect)},
    {0x69, I(attack_object)},
    {0x6a, I(book_mode)},
    {0x6b, I(stop_time)},
    {0x6c, I(cause_light)},
    {0x6d, I(get_barge)},
    {0x6e, I(earthquake)},
    {0x6f, I(is_pc_female)},
    {0x70, I(armageddon)},
    {0x71, I(halt_scheduled)},
    {0x72, I(lightning)},
    {0x73, I(get_array_size)},
    {0x74, I(save_pos)},
    {0x75, I(teleport_to_saved_pos)},
    {0x76, I(apply_damage)},
    {0x77, I(is_pc_inside)},
    {0x7a, I(get_timer)},
    {0x7b, I(set_timer)},
    {0x7c, I(wearing_fellowship)},
    {0x7d, I(mouse_exists)},
    {0x7e, I(get_speech_track)},
    {0x7f, I(flash_mouse)},
    {0x80, I(get_item_frame_rot)},
    {0x81, I(set_item_frame_rot)},
    {0x82, I(on_barge)},
    {0x83, I(get_container)},
    {0x84, I(remove_item)},
    {0x85, I(init_conversation)},
    {0x86, I(end_conversation)},
    {0x87, I(reduce_health)},
    {0x88, I(is_readied)},
    {0x89, I(restart_game)},
    {0x8a, I(start_speech)},
    {0x8b, I(run_endgame)},
    {0x8c, I(fire_projectile)},
    {0x8d, I(nap_time)},
    {0x8e, I(advance_time)},
    {0x8f, I(in_usecode)},
    {0x90, I(call_guards)},
    {0x91, I(obj_sprite_effect)},
    {0x92, I(attack_avatar)},
    {0x93, I(stop_arresting)},
    {0x94, I(path_run_usecode)},
    {0x96, I(can_avatar_reach_pos)},
    {0x98, I(close_gumps)},
    {0x99, I(item_say)},
    {0x9a, I(close_gump)},
    {0x9b, I(in_gump_mode)},
    {0x9c, I(set_light)},
    {0x9e, I(set_time_palette)},
    {0x9f, I(ambient_light)},
    {0xa0, I(is_not_blocked)},
    {0xa1, I(play_sound_effect2)},
    {0xa2, I(direction_from)},
    {0xa3, I(get_item_flag)},
    {0xa4, I(set_item_flag)},
    {0xa5, I(clear_item_flag)},
    {0xa6, I(get_skin_colour)},
    {0xa7, I(set_path_failure)},
    {0xa8, I(fade_palette)},
    {0xa9, I(fade_palette_sleep)},
    {0xaa, I(get_party_list2)},
    {0xab, I(in_combat)},
    {0xac, I(is_water)},
    {0xad, I(reset_conv_face)},
    {0xae, I(set_camera)},
    {0xaf, I(get_dead_party)},
    {0xb0, I(view_tile)},
    {0xb1, I(telekenesis)},
    {0xb2, I(a_or_an)},
    {0xb3, I(set_polymorph)},
    {0xb4, I(revert_schedule)},
    {0xb5, I(modify_schedule)},
    {0xb6, I(set_new_schedules)},
    {0xb7, I(run_schedule)},
    {0xb8, I(get_temperature)},
    {0xb9, I(get_temperature_zone)},
    {0xba, I(set_temperature)},
    {0xbb, I(get_npc_warmth)},
    {0xbc, I(get_npc_id)},
    {0xbd, I(set_npc_id)},
    {0xbe, I(get_readied)},
    {0xbf, I(approach_avatar)},
    {0xc0, I(set_barge_dir)},
    {0xc1, I(si_path_run_usecode)},
    {0xc2, I(is_on_keyring)},
    {0xc3, I(add_to_keyring)},
    {0xc4, I(remove_from_area)},
    {0xc5, I(infravision)},
    {0xc6, I(set_intercept_item)},
    {0xc7, I(printf)},
    {0xc8, I(remove_from_keyring)},
    {0xc9, I(begin_casting_mode)},
    {0xca, I(get_usecode_fun)},
    {0xcb, I(get_map_num)},
    {0xcc, I(display_map_ex)},
    {0xcd, I(book_mode_ex)},
    {0xcf, I(center_view)},
    {0xd1, I(is_dest_reachable)},
    {0xd2, I(set_npc_name)},
    {0xd3, I(set_usecode_fun)},
    {0xd4, I(has_spell)},
    {0xd5, I(remove_spell)},
    {0xd6, I(create_barge_object)},
    {0xd7, I(in_usecode_path)},
    {0xd8, I(start_blocking_speech)},
    {0xd9, I(close_gumps2)},
    {0xda, I(close_gump2)},
    {0xdb, I(game_day)},
    {0xdc, I(play_scene)},
    {0xdd, I(create_new_egg)},
    {0xde, I(get_item_gump_position)},
    {0xdf, I(set_item_gump_position)},
    {0xe0, I(set_gump_text)},
    {0xe1, I(set_gump_shape)},
    {0xe2, I(set_slider_value)},
    {0xe3, I(get_slider_value)},
    {0xe4, I(set_gump_text_font)},
    {0xe5, I(get_shape_flag)},
};

using Intrinsic_table = std::array<Intrinsic_entry, table_size>;

// Spreads a row list over a full table of 256 entries. The compiler takes N from the array, so
// adding a row needs no count to be kept in step.
template <size_t N>
Intrinsic_table make_table(const Intrinsic_row (&rows)[N]) {
	Intrinsic_table table;
	// Filling comes first, so that a slot without a row still has a handler that can be called.
	// Slot 0x4e of the first list is such a gap. Without this step dispatch_intrinsic would call
	// through an empty pointer there.
	table.fill(I(UNKNOWN));
	for (const Intrinsic_row& row : rows) {
		// The slot is used as an index without a check, so a row must keep to 0x00 to 0xff. If two
		// rows name one slot, the later row wins without any message.
		table[static_cast<size_t>(row.slot)] = row.entry;
	}
	return table;
}

// Built once at start-up from the first list and constant from then on, so lookups can hand out
// references to it.
const Intrinsic_table bg_intrinsics = make_table(bg_rows);
// Must stay above sib_intrinsics. Objects at namespace scope in one source file are set up in the
// order they are written, and make_beta_table copies this table; in the other order it would copy
// entries not yet filled.
const Intrinsic_table si_intrinsics = make_table(si_rows);

// The beta's table is Serpent Isle's without its first give_last_created,
// and with four intrinsics of its own.
Intrinsic_table make_beta_table() {
	// From this slot on, a beta number is one lower than the same intrinsic's number in the full
	// game. is_dead moves from 0x44 to 0x43 and game_hour from 0x45 to 0x44, while get_random at
	// 0x00 and the rest below 0x43 keep their places.
	constexpr int shift_from = 0x43;
	Intrinsic_table table = si_intrinsics;
	// The last round has k at 254 and reads slot 255. The test on k + 1 keeps the read inside the
	// table.
	for (int k = shift_from; k + 1 < table_size; k++) {
		table[static_cast<size_t>(k)] = si_intrinsics[static_cast<size_t>(k) + 1];
	}
	// The four own entries are written after the shift, so their slots are beta numbers; written
	// before it, they would be lost. The first two replace save_pos and teleport_to_saved_pos,
	// which the shift brought down from 0x74 and 0x75.
	table[0x73] = I(mark_virtue_stone);
	table[0x74] = I(recall_virtue_stone);
	// This slot and 0x96 held UNKNOWN after the shift, since 0x95 and 0x97 have no row. The full
	// game's path_run_usecode and can_avatar_reach_pos are not lost: they now sit at 0x93 and
	// 0x95.
	table[0x94] = I(sib_path_run_usecode);
	table[0x96] = I(sib_is_dest_reachable);
	// The shift has nothing to move into the last slot, so it is set by hand.
	table[0xff] = I(UNKNOWN);
	return table;
}
// Needs si_intrinsics to be complete, and so has to be defined after it.
const Intrinsic_table sib_intrinsics = make_beta_table();
#undef I

// Looks at the game on each call and keeps no choice, so a change of game_type or of the beta flag
// counts from the next lookup. The beta flag matters only for Serpent Isle; any other game type
// gets the Black Gate table.
const Intrinsic_table& current_table() {
	if (game_type == SERPENT_ISLE) {
		return game_is_beta ? sib_intrinsics : si_intrinsics;
	}
	return bg_intrinsics;
}
} // namespace

// A number outside the table gives null, which a caller must test before printing it. A gap inside
// the table gives the text "UNKNOWN" instead. The pointer leads to a string literal, so it stays
// valid and must not be freed.
const char* intrinsic_name(int intrinsic) {
	return intrinsic >= 0 && intrinsic < table_size ? current_table()[static_cast<size_t>(intrinsic)].name : nullptr;
}

// Writes handler only when it returns true; after a false the caller's variable is as it was. A
// gap in the table still counts as found and yields the UNKNOWN handler, so true says that the
// number is in range and not that the intrinsic does anything.
bool intrinsic_handler(int intrinsic, Intrinsic& handler) {
	if (intrinsic < 0 || intrinsic >= table_size) {
		return false;
	}
	handler = current_table()[static_cast<size_t>(intrinsic)].handler;
	return true;
}

// Moves the arguments from the stack into an array and calls the handler of the running game. The
// value popped first becomes parms[0], so the first argument has to be on top of the stack. The
// array has at least 13 places: a call with 2 arguments fills two and leaves eleven default
// values, while a call with 15 gets 15 places. That is why handlers may read a parameter such as
// parms[5] without testing the count.
Uc_value Usecode_internal::dispatch_intrinsic(int intrinsic, int num_args) {
	// A negative count is taken as 0, so nothing is popped and the handler is told of no
	// arguments.
	const int n = std::max(num_args, 0);
	std::vector<Uc_value> parms(static_cast<size_t>(std::max(n, least_parms)));
	for (int i = 0; i < n; i++) {
		// The arguments come off before the number is checked. A call to a number outside the
		// table therefore still leaves the stack as the script expects it, and yields a default
		// value.
		parms[static_cast<size_t>(i)] = pop();
	}
	if (intrinsic < 0 || intrinsic >= table_size) {
		return Uc_value();
	}
	// The handler is told the count that was passed, not the padded size, so that it can tell an
	// omitted argument from one that was given; begin_casting_mode picks its default shape that
	// way. The array ends with this call, so a handler must not keep a pointer or reference into
	// it.
	return (this->*current_table()[static_cast<size_t>(intrinsic)].handler)(parms.data(), n);
}

// Passes a null on, so the result of value_to_object can go straight in. Callers then need one
// null test for a value that names no object and for an object that is no actor.
Actor* as_actor_or_null(Game_object* obj) {
	return obj != nullptr ? obj->to_actor() : nullptr;
}

// Answers in order of cost: a negative height is refused, a tile at most one away is accepted, and
// only then is a route looked for. The object stays where it is throughout.
bool is_reachable_position(Game_object* obj, const Tile_pos& pos) {
	if (obj == nullptr || pos.z < 0) {
		return false;
	}
	// This test comes before the one for an actor, so an object that cannot walk still counts as
	// reaching a tile next to it. Farther off, only an actor can succeed.
	if (obj->distance_to_tile(pos) <= 1) {
		return true;
	}
	Actor* actor = as_actor_or_null(obj);
	if (actor == nullptr) {
		return false;
	}
	// The walk exists only to plan. It is not assigned to the actor and ends with this function,
	// so asking starts no movement and leaves the actor's current action alone. Only whether a
	// route came back is used, not the route itself.
	Path_walking_actor_action walk(nullptr, reach_blocked_steps);
	return walk.route_to_tile(actor, actor->get_tile_pos(), pos) != nullptr;
}
