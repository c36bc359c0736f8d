// The player's hand in the world: double clicks, using objects for the
// Avatar, a companion the player steers or the one a host assigned, the
// order for a party member to attack, thefts and the end of arrests.
#include "actors/actor.h"
#include "actors/npc_proximity.h"
#include "app/input_state.h"
#include "app/keybinder.h"
#include "app/pointer_cursor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "imagewin/image_window8.h"
#include "input/action_menus.h"
#include "input/prompted_commands.h"
#include "input/wait_for_click.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "schedules/combat_pause.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_timer.h>

namespace {
// Turns the player's clicks into attacks, uses, conversations or refusals, according to who is
// being steered. A double click that passes the hold checks is resolved to an object in a gump or
// on the map and goes to use_object, which tests reach, then tries the click as a combat action
// and then as a use. When the Avatar attacks, use_object runs toggle_combat with its notice
// silenced, so that the party takes up combat schedules as well. Attack orders to a member, thefts
// and arrests have entry points of their own and work by changing targets and schedules.
constexpr int reach_refused_pointer = 49;
constexpr int not_allowed_pointer = 1;
constexpr int locked_message = 4152;
constexpr int may_not_use_message = 4166;
constexpr int hound_schedule = 9;
constexpr int wander_schedule = 12;
constexpr int arrest_schedule = 34;
constexpr int proximity_pause_seconds = 4;
// The standing frame facing each of the eight directions.
constexpr int standing_frames[8] = {0, 0, 48, 48, 16, 16, 32, 32};

// Set only while use_object's own toggle of combat mode runs: the notice
// of the mode is not shown then.
bool quiet_combat_toggle = false;

// The mode is avatar when nobody else is steered, assigned when the companion was taken with the
// override, and companion otherwise. An assigned player is the most restricted: other party
// members are refused and doors are asked for by request.
enum class Player_mode { avatar, companion, assigned };

void flash_pointer(int shape) {
	if (Pointer_cursor* p = Pointer_cursor::current()) {
		p->flash_shape(shape);
	}
}

bool ctrl_held() {
	return (input_state().modifiers & SDL_KMOD_CTRL) != 0;
}

// Null is accepted and counts as outside the party, so callers may pass an object that was not
// found.
bool in_party(const Game_object* obj) {
	return obj != nullptr && obj->get_flag(Ireg_game_object::in_party);
}

// The object holds no usecode lock of its own: a door whose frame shows it
// closed and locked (2 or 3 of each four).
bool locked_door_frame(const Game_object* obj) {
	// Frame 6 gives 6 % 4 = 2 and counts as locked; frame 5 gives 1 and does not.
	return obj->get_info().is_door() && obj->get_framenum() % 4 >= 2;
}

void show_message_above(Game_window& gwin, Game_object* obj, int message) {
	if (Effect_list* effects = gwin.get_effects()) {
		effects->add_text(Message_table::message_text(message), obj);
	}
}

void remove_texts(Game_window& gwin) {
	if (Effect_list* effects = gwin.get_effects()) {
		effects->remove_texts();
	}
}

void end_conversation(Game_window& gwin) {
	if (Usecode_machine* usecode = gwin.get_usecode()) {
		usecode->finish_conversation();
	}
}

void pause_proximity(Game_window& gwin) {
	if (Npc_proximity_handler* proximity = gwin.get_proximity()) {
		proximity->pause_for_seconds(proximity_pause_seconds);
	}
}

// Activates the object with the companion as the actor on whose behalf
// usecode runs.
void activate_as(Game_object* obj, Actor* companion, int event) {
	// The swap returns the actor that was in place, and it is put back right after, so the
	// companion stands in for this one activation.
	Actor* before = swap_acting_actor(companion);
	obj->activate(event);
	swap_acting_actor(before);
}
} // namespace

void Game_window::double_click_at(int x, int y) {
	if (usecode_hold_flag || avatar_hold || session_hold_flag) {
		return;
	}
	if (!cheat.map_edit_mode && main_actor_held()) {
		return;
	}
	Game_object* obj = nullptr;
	// A gump that takes the click ends the matter even if it yields no object: use_object returns
	// on null, and the click does not fall through to the map behind.
	if (gump_handler && gump_handler->double_clicked(x, y, obj)) {
		use_object(obj, true);
		return;
	}
	use_object(object_at_screen_point(x, y), false);
}

// Runs in stages, each of which may end the use: holds, reach, combat, then the use branch. The
// order matters, since later cases rely on earlier ones having passed the object on.
void Game_window::use_object(Game_object* obj, bool in_gump) {
	if (usecode_hold_flag || avatar_hold || session_hold_flag) {
		return;
	}
	if (!cheat.map_edit_mode && main_actor_held()) {
		return;
	}
	Actor* actor = controlled_actor != nullptr ? controlled_actor : main_actor;
	const bool disabled = actor == nullptr || !actor->is_able_to_act();
	const Player_mode mode = controlled_actor == nullptr || controlled_actor == main_actor ? Player_mode::avatar
	                         : companion_override_flag                                     ? Player_mode::assigned
	                                                                                      : Player_mode::companion;
	// Null in avatar mode and otherwise the same actor as above, so the companion cases may use it
	// once avatar mode has returned.
	Actor* companion = mode == Player_mode::avatar ? nullptr : controlled_actor;
	// The reach test: the pointer says so when the actor cannot get there.
	const auto reaches = [&](Actor* who) {
		// Cheat modes and a missing actor pass untested. A refusal flashes the pointer here, so
		// callers just return.
		if (cheat.hack_mover || cheat.map_edit_mode || who == nullptr || who->can_reach_object(obj)) {
			return true;
		}
		flash_pointer(reach_refused_pointer);
		return false;
	};
	const auto plain_use = [&] {
		// Old texts and any conversation are cleared before the activation, so that whatever the
		// activation itself shows is left standing.
		remove_texts(*this);
		end_conversation(*this);
		obj->activate(ctrl_held() ? 2 : 1);
		pause_proximity(*this);
	};
	// Texts are cleared once a gump has really opened. On false nothing has been tidied away, and
	// the caller can try its next case.
	const auto opened_gump = [&](Game_object* container) {
		if (container->open_gump()) {
			remove_texts(*this);
			return true;
		}
		return false;
	};

	if (in_gump) {
		// Objects in a gump get no reach test; they need an actor that can act.
		if (obj == nullptr || disabled) {
			return;
		}
	} else {
		if (obj == nullptr) {
			return;
		}
		// With an actor unable to act, a click on the Avatar runs the save and restore action if
		// one is found, and a steered companion may still open a container within reach. Other
		// objects that are not actors get the reach test for its pointer alone.
		if (disabled) {
			if (obj->to_actor() != nullptr) {
				if (obj == main_actor) {
					if (Key_action_handler save = find_action_handler("SAVE_RESTORE")) {
						const int32_t args[4] = {-1, -1, -1, -1};
						save(args);
					}
				}
			} else if (mode != Player_mode::avatar && obj->to_container() != nullptr) {
				if (reaches(companion)) {
					opened_gump(obj);
				}
			} else {
				// The result is ignored; the call is made for the pointer it flashes.
				reaches(actor);
			}
			return;
		}
		// Actors are exempt from the reach test, so a distant one can still be talked to or
		// attacked.
		if (obj->to_actor() == nullptr) {
			if (mode == Player_mode::avatar) {
				if (!reaches(actor)) {
					return;
				}
			} else if (obj->to_container() != nullptr) {
				if (!reaches(companion)) {
					return;
				}
				// A container that opens no gump is not refused here; it goes on to the combat and
				// use cases below.
				if (opened_gump(obj)) {
					return;
				}
			} else if (!reaches(companion)) {
				return;
			}
		}
	}

	bool use_branch = true;
	if (combat && !in_gump) {
		// While combat is paused, a click means use and not attack.
		if (combat_paused) {
			use_branch = true;
		} else if (mode == Player_mode::assigned) {
			if (guest_attack_click(obj)) {
				return;
			}
		} else {
			Actor* attacker = actor;
			Gump_handler* gumps = gump_handler.get();
			// Open gumps that pause the game turn the click into a use. Friend Mode is excepted,
			// so there an open gump does not stop an attack.
			const bool gumps_hold = gumps != nullptr && gumps->gumps_open(true) && !gumps->gumps_dont_pause_game() &&
			                        !friend_mode_active();
			const Shape_info& info = obj->get_info();
			// Party members are not attacked by a click; they fall through to the use branch.
			if (!attacker->is_controllable() || gumps_hold || (obj->to_actor() != nullptr && in_party(obj)) ||
			    info.has_shape_flag(1)) {
				use_branch = true;
			} else if (info.is_door() && obj->get_framenum() % 4 < 2) {
				// A door at frame 0 or 1 of its four is used even in combat. At 2 or 3 it goes on
				// and may become the target.
				obj->activate(1);
				return;
			} else if (info.get_shape_class() == 6 && !info.has_shape_flag(4)) {
				obj->activate(1);
				return;
			} else if (mode == Player_mode::avatar) {
				// Combat is already on here, so it is cleared first and toggle_combat turns it on
				// again with all the work that goes with it. The target is set beforehand, so it
				// is in place when the combat schedules are given out.
				combat = false;
				main_actor->set_attack_target(obj, false);
				quiet_combat_toggle = true;
				toggle_combat();
				quiet_combat_toggle = false;
				return;
			} else {
				// A steered companion attacks actors; a click on another object ends here with
				// nothing done.
				if (Actor* target = obj->to_actor()) {
					player_attack_object(target, 0);
				}
				return;
			}
		}
	}
	if (!use_branch) {
		return;
	}

	// The use branch.
	if (mode == Player_mode::avatar) {
		plain_use();
		return;
	}
	// Avatar mode has returned by now, so companion is not null from here on.
	Actor* as_actor = obj->to_actor();
	if (in_gump) {
		if (Container_game_object* container = obj->to_container()) {
			const Game_object* top = obj->get_top_owner();
			// A container may be opened if no actor carries it or the companion does. A companion
			// that is not assigned may also look into what other party members carry.
			const bool may_open = top == nullptr || top->to_actor_const() == nullptr || top == companion ||
			                      (mode == Player_mode::companion && in_party(top));
			if (may_open && opened_gump(container)) {
				return;
			}
		}
	} else if (as_actor != nullptr && (in_party(as_actor) || as_actor == main_actor)) {
		// A click on the steered companion shows its own inventory. In companion mode, a click on
		// another member or the Avatar goes on to the conversation case below.
		if (as_actor == companion) {
			remove_texts(*this);
			as_actor->show_inventory();
			return;
		}
		if (mode == Player_mode::assigned) {
			flash_pointer(not_allowed_pointer);
			return;
		}
	}
	if (as_actor != nullptr) {
		if (mode == Player_mode::companion) {
			remove_texts(*this);
			end_conversation(*this);
			obj->activate(1);
			pause_proximity(*this);
		} else if (!guest_local_conversation(as_actor)) {
			show_message_above(*this, obj, may_not_use_message);
		}
		return;
	}
	const Shape_info& info = obj->get_info();
	const bool on_map = obj->get_owner() == nullptr;
	const int kind = bg_use_kind(obj->get_shapenum(), obj->get_framenum());
	if (mode == Player_mode::assigned && kind != 0) {
		const Game_object* top = obj->get_top_owner();
		// An assigned player may use such an object when it lies free, sits in something no actor
		// carries, or belongs to the companion. What others carry is refused.
		if (top == nullptr || top == obj || top->to_actor_const() == nullptr || top == companion) {
			remove_texts(*this);
			guest_use_with_target(obj);
		} else {
			flash_pointer(not_allowed_pointer);
		}
		return;
	}
	if (on_map && (info.is_door() || companion_usable_shape(obj->get_shapenum()))) {
		// The lock test looks at doors alone, so other usable shapes pass it whatever their frame.
		if (locked_door_frame(obj)) {
			show_message_above(*this, obj, locked_message);
		} else if (mode == Player_mode::assigned) {
			// An assigned player does not activate the object directly but sends a request.
			request_activate_object(obj);
		} else {
			remove_texts(*this);
			activate_for_actor(obj, companion);
		}
		return;
	}
	if (info.has_shape_flag(4)) {
		show_message_above(*this, obj, locked_message);
		return;
	}
	if (mode == Player_mode::companion && kind != 0) {
		remove_texts(*this);
		end_conversation(*this);
		Usecode_machine* usecode_machine = usecode;
		// For kind 1 the companion is set as the click object for this activation only. It must be
		// cleared afterwards, or it would carry over into later uses.
		if (kind == 1 && usecode_machine != nullptr) {
			usecode_machine->set_click_object_override(companion);
		}
		activate_as(obj, companion, 1);
		if (kind == 1 && usecode_machine != nullptr) {
			usecode_machine->set_click_object_override(nullptr);
		}
		return;
	}
	if (shows_text_on_use(obj)) {
		remove_texts(*this);
		end_conversation(*this);
		activate_as(obj, companion, 1);
		return;
	}
	// An object with usecode gets a message saying that it may not be used; one without gets the
	// pointer alone.
	if (usecode != nullptr && usecode->function_exists(obj->get_usecode_id())) {
		show_message_above(*this, obj, may_not_use_message);
		return;
	}
	flash_pointer(not_allowed_pointer);
}

// Takes two clicks: the first picks the member, the second its target, or a place to walk to when
// no object is there. A click on a gump, or on a member unable to obey, ends it without a word.
void Game_window::order_party_member_attack(int x, int y) {
	if (gump_handler && gump_handler->find_gump_at(x, y, true) != nullptr) {
		return;
	}
	Game_object* clicked = object_at_screen_point(x, y);
	Actor* member = clicked != nullptr ? clicked->to_actor() : nullptr;
	if (member == nullptr || !in_party(member) || member->get_flag(Ireg_game_object::asleep) ||
	    member->get_flag(Ireg_game_object::dead) || member->get_flag(Ireg_game_object::paralyzed) ||
	    !member->is_controllable()) {
		return;
	}
	// The outline is drawn straight to the window, shown for 100 ms and removed by repainting the
	// area. The margin widens that area on each side: with grow 5, a 20 by 30 rectangle becomes 30
	// by 40.
	const auto flash_outline = [this](const Game_object* obj, int colour, int grow) {
		obj->draw_outline(colour);
		if (win) {
			win->show_all();
		}
		Ticks::sleep_ms(100);
		Rect r = object_screen_rect(obj);
		r.x -= grow;
		r.y -= grow;
		r.w += 2 * grow;
		r.h += 2 * grow;
		add_dirty(clip_to_win(r));
		paint_dirty();
		show_if_painted();
	};
	flash_outline(member, 2, 0);
	int tx = 0;
	int ty = 0;
	if (!wait_for_click(tx, ty, 2, nullptr, false, nullptr, false)) {
		return;
	}
	if (Game_object* target = object_at_screen_point(tx, ty)) {
		// Party members cannot be made targets, and the member keeps its earlier orders.
		if ((target->to_actor() != nullptr && in_party(target)) || target->get_info().has_shape_flag(1)) {
			flash_pointer(not_allowed_pointer);
			return;
		}
		member->set_attack_target(target, true);
		flash_outline(target, 5, 5);
		if (member->get_schedule_type() != Actor::combat_schedule) {
			member->change_schedule(Actor::combat_schedule);
		}
		return;
	}
	const int lift = member->get_lift();
	const auto wrap = [](int t) { return ((t % 3072) + 3072) % 3072; };
	// A tile is 8 pixels wide and each lift shifts it by 4. With tx 100, lift 5 and scrolltx 3060,
	// (100 + 20) / 8 + 3060 is 3075, which wraps to tile 3.
	const Tile_pos dest(wrap((tx + 4 * lift) / 8 + scrolltx), wrap((ty + 4 * lift) / 8 + scrollty), lift);
	// The old target is dropped once a path is found; after a failed walk it stays in force.
	if (member->walk_to_tile_by_path(member->get_tile_pos(), dest, get_std_delay(), 0, 1, 3)) {
		member->set_attack_target(nullptr, true);
	} else {
		flash_pointer(reach_refused_pointer);
	}
}

void Game_window::report_theft(Actor* thief) {
	if (thief == nullptr) {
		thief = main_actor;
	}
	if (thief == nullptr || thief->get_chunk() == nullptr) {
		return;
	}
	const Tile_pos t = thief->get_tile_pos();
	const int cx = t.x / 16;
	const int cy = t.y / 16;
	// Thefts are counted per chunk of 16 tiles a side. A theft in another chunk than the last
	// starts again from 0.
	if (cx != theft_cx || cy != theft_cy) {
		theft_cx = static_cast<int16_t>(cx);
		theft_cy = static_cast<int16_t>(cy);
		theft_count = 0;
	}
	Actor* nearest = nullptr;
	Actor* witness = find_witness(nearest, 0, thief);
	if (witness == nullptr) {
		// With no witness the theft is not counted; someone near may make a remark, at random.
		if (nearest != nullptr && Random::below(2) == 1) {
			if (nearest->has_creature_cries()) {
				nearest->say_message(202);
			} else if (nearest->can_talk()) {
				nearest->say_message(149);
			}
		}
		return;
	}
	// A witness who cannot see the invisible thief remarks on it, but does not turn, change
	// schedule or add to the count.
	if (thief->get_flag(Ireg_game_object::invisible) && !witness->sees_invisible()) {
		if (witness->has_creature_cries()) {
			witness->say_message(200);
		} else if (witness->can_talk()) {
			witness->say_random_message(133, 135);
		}
		return;
	}
	const int dir = witness->direction_to(*thief);
	witness->change_frame(standing_frames[dir & 7]);
	const int schedule = witness->get_schedule_type();
	// A witness already fighting or hounding is left to it, so the schedule is not started afresh.
	if (schedule != Actor::combat_schedule && schedule != hound_schedule) {
		witness->change_schedule(hound_schedule);
	}
	++theft_count;
	const int r = Random::below(3) + 1;
	// With r from 1 to 3, the first theft in a chunk brings no guards, since 1 < 1 fails. The
	// second brings them for r = 1, the third for 1 or 2, and from the fourth on they come every
	// time.
	if (r < theft_count) {
		if (gump_handler) {
			gump_handler->close_all_gumps(false);
		}
		summon_guards(witness, true);
	} else if (witness->has_creature_cries()) {
		witness->say_message(203);
	} else if (witness->can_talk()) {
		witness->say_random_message(110, 112);
	}
}

void Game_window::stop_arrests() {
	// Nothing is done after armageddon or in a dungeon, nor below where the area has no guard
	// shape.
	if (armageddon || dungeon_level != 0 || main_actor == nullptr) {
		return;
	}
	const int guard = guard_shape_for_avatar_area();
	if (guard < 0) {
		return;
	}
	Actor_vector nearby;
	main_actor->search_nearby_actors(nearby, guard, 20, 40);
	for (Actor* npc : nearby) {
		// Guards in the party, and those busy with anything but an arrest, keep their schedules.
		if (!in_party(npc) && npc->get_schedule_type() == arrest_schedule) {
			npc->change_schedule(wander_schedule);
			npc->set_saved_alignment(0);
		}
	}
}

void Game_window::toggle_combat() {
	combat = !combat;
	if (!quiet_combat_toggle) {
		notice_combat_mode(combat);
	}
	const auto mark_shortcut_bar = [] {
		if (ShortcutBar_gump::self != nullptr) {
			ShortcutBar_gump::self->needs_rebuild = true;
		}
	};
	// A guest flips its own flag and stops here, leaving the schedules of the party untouched.
	if (is_friend_guest()) {
		mark_shortcut_bar();
		if (combat) {
			attack_target_if_hostile();
		}
		return;
	}
	int schedule = combat ? Actor::combat_schedule : Actor::follow_avatar_schedule;
	for (const int number : party_roster.numbers()) {
		// A roster number outside the list, or one whose slot is empty, gives null and is skipped.
		Actor* member = number >= 0 && number < static_cast<int>(npcs.size()) ? npcs[static_cast<size_t>(number)].get()
		                                                                       : nullptr;
		if (member == nullptr) {
			continue;
		}
		if (!member->is_controllable()) {
			schedule = Actor::combat_schedule;
		}
		const int current = member->get_schedule_type();
		// Members who loiter or wait are left alone. This also keeps a steered companion and an
		// actor reserved for a guest in the wait schedule they were parked in.
		if (current != Actor::loiter_schedule && current != Actor::wait_schedule && current != schedule) {
			member->change_schedule(schedule);
		}
	}
	if (main_actor != nullptr) {
		if (!main_actor->is_controllable()) {
			schedule = Actor::combat_schedule;
		}
		if (main_actor->get_schedule_type() != schedule && !is_holding_position(main_actor)) {
			main_actor->change_schedule(schedule);
		}
	}
	if (combat) {
		if (main_actor != nullptr) {
			main_actor->equip_best_weapon();
		}
		if (moving_barge != nullptr) {
			// Letting go of the barge activates its first part.
			set_moving_barge(nullptr);
		}
		Actor* members[16];
		const int count = list_party_members(members, true);
		for (int i = 0; i < count; i++) {
			Actor* member = members[i];
			if (member->get_attack_mode() == 7 && !member->is_attack_mode_set()) {
				member->set_attack_mode(0);
			}
			Game_object* target = member->get_target();
			// A target inside the party is dropped, so members do not open the fight on each
			// other.
			if (target != nullptr && in_party(target)) {
				const Actor* target_actor = target->to_actor_const();
				if (target_actor == nullptr || !target_actor->get_flag(Ireg_game_object::dead)) {
					member->set_attack_target(nullptr, false);
				}
			}
		}
		attack_target_if_hostile();
	} else {
		end_combat_orders();
		resume_combat_if_paused();
	}
	mark_shortcut_bar();
}
