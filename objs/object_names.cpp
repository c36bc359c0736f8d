// Names, quantities, weights and barks of game objects.

#include "objs/game_object.h"

#include "actors/actor.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "input/keyring_actions.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
constexpr int object_names_quantity_class = 3;
constexpr int max_quantity = 100;
// As a name type or extra message number this asks for the plain shape name; other negative values
// give an empty name.
constexpr int none_msgid = -255;
// An NPC whose body is named after it has this object flag.
constexpr int named_body_flag = 28;
// Shown instead of names and numbers the player may not see.
constexpr int hidden_stats_message = 752;

// For these shape classes the quality takes part in the frame name lookup; for the others get_name
// passes -1 instead.
bool names_by_quality(int shape_class) {
	return shape_class == 2 || shape_class == 6 || shape_class == 7 || shape_class == 11;
}

std::optional<std::string> item_name(int shapenum) {
	if (shapenum < 0 || shapenum >= Message_table::item_name_count()) {
		return std::nullopt;
	}
	return std::string(Message_table::item_name(static_cast<uint32_t>(shapenum)));
}

// Must hold before misc_name is called, which casts the number to unsigned without a check of its
// own.
bool is_misc_name(int msgid) {
	return msgid >= 0 && msgid < Message_table::misc_name_count();
}

std::string misc_name(int msgid) {
	return Message_table::misc_name(static_cast<uint32_t>(msgid));
}

// A name "article/stem/singular/plural" in the form that fits the count;
// a name without "/" as it stands, or with the count before it for quantity
// shapes.
std::string format_name(const std::string& name, int shape_class, int count) {
	// For example "a/loa/f/ves" gives "a loaf" for one and, in a quantity shape, "3 loaves" for
	// three. An empty article leaves out the space too.
	const size_t first = name.find('/');
	if (first == std::string::npos) {
		if (shape_class == object_names_quantity_class && count >= 2) {
			// The buffer cuts the result off at 49 characters.
			char buf[50];
			std::snprintf(buf, sizeof buf, "%d %s", count, name.c_str());
			return buf;
		}
		return name;
	}
	const size_t second = name.find('/', first + 1);
	// A missing second slash is passed on as npos; adding 1 to it would wrap to 0 and search from
	// the start again.
	const size_t third = second == std::string::npos ? second : name.find('/', second + 1);
	if (third == std::string::npos) {
		return "?";
	}
	const std::string article = name.substr(0, first);
	const std::string stem = name.substr(first + 1, second - first - 1);
	if (shape_class == object_names_quantity_class && count >= 2) {
		return std::to_string(count) + " " + stem + name.substr(third + 1);
	}
	const std::string singular = name.substr(second + 1, third - second - 1);
	return (first == 0 ? std::string() : article + " ") + stem + singular;
}

// The frame of a quantity shape that shows its count.
int quantity_frame(const Shape_info& info, int count) {
	// Counts 1 to 7 have frames 0 to 6 of their own, 8 to 12 share frame 6, and 13 or more use
	// frame 7. Ammunition and ready type 22 start at 24, so 10 of them show frame 30. The count
	// must be at least 1.
	const int index = count <= 7 ? count - 1 : (count <= 12 ? 6 : 7);
	const int base = (info.get_ammo_info() != nullptr || info.get_ready_type() == 22) ? 24 : 0;
	return base + index;
}
} // namespace

// Starts from the record for this frame and quality, if there is one. Name type 0 uses the
// record's text alone, 1 and 2 join it with a second text, and higher types join it with an NPC's
// name. A missing record or an unusable message number falls back to the shape's own name, which
// is empty if the shape is out of range.
std::string Game_object::get_name() const {
	const Shape_info& info = get_info();
	const int shape_class = info.get_shape_class();
	// The top bit of the quality is not part of the count.
	const int count = quality & 0x7f;
	const bool body = info.has_shape_flag(Shape_info::is_body);
	const int lookup_quality = names_by_quality(shape_class) ? quality : -1;
	const std::optional<std::string> base = item_name(get_shapenum());
	const auto base_formatted = [&]() { return base ? format_name(*base, shape_class, count) : std::string(); };

	const Frame_name_info* rec = info.get_frame_name(get_framenum(), lookup_quality);
	if (rec == nullptr) {
		return base_formatted();
	}
	if (rec->name_type < 0) {
		return rec->name_type == none_msgid ? base_formatted() : std::string();
	}
	if (!is_misc_name(rec->msgid)) {
		return base_formatted();
	}
	if (rec->name_type == 0) {
		return format_name(misc_name(rec->msgid), shape_class, count);
	}
	if (!is_quality_class(shape_class) && !body) {
		return base_formatted();
	}
	const std::string pattern = misc_name(rec->msgid);
	// Odd name types put the other text in front of the pattern, even ones after it.
	const auto join = [&](const std::string& other) {
		return rec->name_type % 2 == 1 ? other + pattern : pattern + other;
	};
	if (rec->name_type <= 2) {
		return join(is_misc_name(rec->extra_msgid) ? misc_name(rec->extra_msgid) : base.value_or(std::string()));
	}
	// Outside bodies the quality itself is the NPC number. A body gives its NPC only when its
	// class is looked up by quality and that quality is 1; otherwise -1 stands.
	int npc_num = -1;
	if (!body) {
		npc_num = quality;
	} else if (lookup_quality == 1) {
		npc_num = get_body_npc_num();
	}
	const Game_window* gwin = Game_window::get_instance();
	const Actor* npc = gwin != nullptr ? gwin->npc_by_number(npc_num) : nullptr;
	// A body takes the NPC's name only if the NPC has the named body flag. If any condition fails,
	// the extra message number decides the name below.
	if (npc != nullptr && !npc->is_unused() && (!body || npc->get_flag(named_body_flag)) &&
	    !npc->get_npc_name().empty()) {
		return join(npc->get_npc_name());
	}
	if (rec->extra_msgid < 0) {
		return rec->extra_msgid == none_msgid ? base_formatted() : std::string();
	}
	if (is_misc_name(rec->extra_msgid)) {
		return format_name(misc_name(rec->extra_msgid), shape_class, count);
	}
	return base_formatted();
}

// Returns the part of delta that could not be used. Adding 10 to 95 stores 100 and returns 5;
// taking 5 from 3 removes the object and returns -2.
int Game_object::change_quantity(int delta, bool* deleted) {
	if (deleted != nullptr) {
		*deleted = false;
	}
	const Shape_info& info = get_info();
	const auto remove = [&]() {
		// The object may be gone after this call, so from here on only the out flag and local
		// values are touched.
		remove_self();
		if (deleted != nullptr) {
			*deleted = true;
		}
	};
	// An object without a quantity counts as one unit: it takes in nothing, and a delta of -3
	// removes it and returns -2.
	if (info.get_shape_class() != object_names_quantity_class) {
		if (delta > 0) {
			return delta;
		}
		remove();
		return delta + 1;
	}
	const int count = get_quantity();
	const int wanted = count + delta;
	int left = 0;
	int now = wanted;
	if (delta < 0) {
		if (wanted < 1) {
			remove();
			return wanted;
		}
	} else if (wanted > max_quantity) {
		left = wanted - max_quantity;
		now = max_quantity;
	}
	set_quality(now);
	int frame = get_framenum();
	// Weapons go to frame 0 whatever the count; other shapes change frame only if their frames
	// show the quantity.
	if (info.get_weapon_info() != nullptr) {
		frame = 0;
	} else if (info.has_shape_flag(Shape_info::quantity_frames)) {
		frame = quantity_frame(info, now);
	}
	if (frame != get_framenum()) {
		change_frame(frame);
	}
	return left;
}

// Merges all of the dropped pile or none of it: 60 onto 50 would exceed 100 and is refused. After
// a merge the dropped object has been removed, so the caller must not count on it still being
// there.
bool Game_object::accept_dropped(Game_object* dropped) {
	if (keyring_accepts_key(this, dropped)) {
		return true;
	}
	const Shape_info& info = get_info();
	if (dropped->get_shapenum() != get_shapenum() || info.get_shape_class() != object_names_quantity_class) {
		return false;
	}
	// Where frames show the count they may differ between piles; elsewhere another frame means
	// another kind of thing.
	if (!info.has_shape_flag(Shape_info::quantity_frames) && dropped->get_framenum() != get_framenum()) {
		return false;
	}
	const int added = dropped->get_quantity();
	if (get_quantity() + added > max_quantity) {
		return false;
	}
	// The result can be ignored, since the check above made sure that nothing is left over.
	change_quantity(added);
	dropped->remove_self();
	return true;
}

// Walks up from the direct owner and stops at the first whose shape has the locked flag. The
// object itself is not tested.
bool Game_object::owner_has_flag4() const {
	for (const Container_game_object* up = get_owner(); up != nullptr; up = up->get_owner()) {
		if (up->get_info().has_shape_flag(Shape_info::locked)) {
			return true;
		}
	}
	return false;
}

void Game_object::say_text(const std::string& text) {
	Game_window* gwin = Game_window::get_instance();
	const std::string shown =
	        gwin != nullptr && gwin->stats_hidden() ? std::string(Message_table::message_text(hidden_stats_message)) : text;
	// The relay gets the text after the substitution, so hidden stats stay hidden there too, and
	// it is called even without a game window.
	relay_bark(this, shown);
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_text(shown, this);
	}
}

// Does no range check, so the number must be a valid message; say_random_message checks before it
// calls this.
void Game_object::say_message(int msg) {
	say_text(Message_table::message_text(static_cast<uint32_t>(msg)));
}

void Game_object::say_random_message(int first, int last) {
	if (last < first) {
		return;
	}
	const int msg = first + Random::between(0, last - first);
	// A pick outside the message table says nothing; no second pick is made.
	if (msg < 0 || msg >= Message_table::message_count()) {
		return;
	}
	say_message(msg);
}
