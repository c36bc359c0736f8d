/*
 * Builds the names that hints and prompts show for items, stacks and container windows.
 * item_display_name is the base the others wrap, so a special name or key suffix appears the same
 * in each. Plain texts are looked up by their number, formatted ones by that number plus 1024.
 */
#include "input/object_texts.h"

#include "app/item_rules.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"

namespace {
constexpr int unnamed_item_text = 4169;
constexpr int bg_special_item_text = 4170;
constexpr int key_any_lock_text = 4171;
constexpr int key_single_lock_text = 4172;
constexpr int key_quality_text = 4173;
constexpr int object_texts_counted_text = 4174;
constexpr int contents_text = 4175;
constexpr int no_gump_object_text = 6172;
constexpr int carried_item_text = 6173;
// Black Gate's shape whose frames past 1 all take one name.
constexpr int bg_special_shape = 932;

// Text 4174, for example, becomes message 5198 for the formatter.
uint32_t object_texts_id(int text) {
	return static_cast<uint32_t>(text + 1024);
}
} // namespace

std::string item_display_name(const Game_object* obj) {
	if (obj == nullptr) {
		return Message_table::message_text(unnamed_item_text);
	}
	// Frames 0 and 1 of this shape go on to their own names below; from frame 2 on the shared text
	// is returned.
	if (game_type == BLACK_GATE && obj->get_shapenum() == bg_special_shape && obj->get_framenum() > 1) {
		return Message_table::message_text(bg_special_item_text);
	}
	std::string name = obj->get_name();
	if (name.empty()) {
		name = Message_table::message_text(unnamed_item_text);
	}
	// Quality 0 and 1 have wordings of their own and a higher one is written as a number, so 7
	// adds "7" to the name. A negative result matches no case and leaves the name as it is.
	const int quality = key_quality(obj);
	if (quality == 0) {
		return format_message_arg(object_texts_id(key_any_lock_text), name);
	}
	if (quality == 1) {
		return format_message_arg(object_texts_id(key_single_lock_text), name);
	}
	if (quality > 1) {
		return format_message(object_texts_id(key_quality_text), {name, std::to_string(quality)});
	}
	return name;
}

std::string counted_item_text(int count, const Game_object* obj) {
	return format_message(object_texts_id(object_texts_counted_text), {std::to_string(count), item_display_name(obj)});
}

std::string item_with_contents_text(int total, const Game_object* obj) {
	return format_message(object_texts_id(contents_text), {std::to_string(total), item_display_name(obj)});
}

std::string gump_owner_text(const Gump* gump) {
	Game_object* obj = gump != nullptr ? gump->get_container() : nullptr;
	if (obj == nullptr) {
		return Message_table::message_text(no_gump_object_text);
	}
	// An actor's own window needs only the actor's name, so this is settled before looking for a
	// carrier.
	if (obj->to_actor() != nullptr) {
		return object_name_or_default(obj);
	}
	const Game_object* top = obj->get_top_owner();
	// The carrier is named only when the outermost owner is an actor; a chest inside another chest
	// on the ground gets just its own name.
	if (top != nullptr && top != obj && top->to_actor_const() != nullptr) {
		return format_message(object_texts_id(carried_item_text),
		                      {object_name_or_default(top), item_display_name(obj)});
	}
	return item_display_name(obj);
}
