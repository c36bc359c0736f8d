/*
 * Turns objects into byte records that come out equal for equal state, and changes a local list of
 * objects until it matches a received one. Write_sync_record makes the records, nesting and
 * sorting the contents of containers; the list builders pair those bytes with the live objects.
 * Pair_sync_entries then keeps exact matches, descends into containers that differ only inside,
 * removes what is left over and creates what is lacking. It and sync_container_contents call each
 * other, one level deeper each time, and the depth has to stay in step with the one the records
 * were written at.
 */
#include "friend/sync_records.h"

#include "actors/actor.h"
#include "app/target_orders.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/animation_info.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>

namespace {
constexpr int rotated_frame_bit = 0x20;
constexpr uint64_t fnv_prime = 0x100000001B3ull;
constexpr uint8_t record_end_mark = 0xff;

// The barge the party rides; its riders belong to the barge's own moves,
// which the barge relay replays, so a chunk diff must never touch them.
const Barge_object* party_barge() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_moving_barge() : nullptr;
}

bool aboard(const Barge_object& barge, const Game_object* obj) {
	const auto& riders = barge.get_riders();
	return std::any_of(riders.begin(), riders.end(),
	                   [obj](const Game_object_shared& rider) { return rider.get() == obj; });
}

// The spot is held beside the bytes and matters only in an inventory, where the same item in
// another spot counts as different.
bool same_bytes(const Sync_local_object& local, const Sync_parsed_entry& entry, Sync_list_kind kind) {
	return (kind != Sync_list_kind::inventory || local.spot == entry.spot) && local.bytes == entry.record->raw;
}
} // namespace

// Folds an animated frame to the first of its cycle, so that two machines at different points of
// an animation write the same byte. Shapes with a single frame or no animation keep their frame.
int normalised_sync_frame(const Game_object& obj) {
	const int frame = obj.get_framenum();
	const int frames = obj.count_frames();
	if (frames <= 1 || !obj.get_info().is_animated()) {
		return frame;
	}
	int cycle = frames;
	Shape_library* library = Shape_library::get_instance();
	if (library != nullptr && library->has_info(obj.get_shapenum())) {
		const Animation_info* anim =
		    library->get_or_create_info(obj.get_shapenum()).get_or_create_animation_info(frames);
		if (anim != nullptr) {
			cycle = anim->frame_count;
		}
	}
	// A cycle of no frames would fold by zero; it animates nothing, so it
	// counts as the whole shape like a negative one.
	if (cycle <= 0 || cycle >= frames) {
		cycle = frames;
	}
	// The rotation bit is set aside before folding and put back after. Frame 0x25 with a cycle of
	// 4 has the plain part 5, which folds to 4 and gives 0x24. When the cycle is the whole shape,
	// a plain part below the frame count folds to 0.
	const int plain = frame & ~rotated_frame_bit;
	return (frame & rotated_frame_bit) | (plain - plain % cycle);
}

// Appends to out in a fixed field order, which is part of the format. The position is written for
// the outer object only when asked for, and not for contents.
void write_sync_record(Byte_record& out, Game_object* obj, bool with_position, int depth) {
	push_u16le(out, obj->get_shapenum());
	push_byte(out, static_cast<uint8_t>(normalised_sync_frame(*obj)));
	if (with_position) {
		push_byte(out, static_cast<uint8_t>(obj->get_tx()));
		push_byte(out, static_cast<uint8_t>(obj->get_ty()));
		push_byte(out, static_cast<uint8_t>(obj->get_lift()));
	}
	push_byte(out, static_cast<uint8_t>(obj->get_quality()));
	push_byte(out, static_cast<uint8_t>(sync_flag_bits(*obj)));
	const Container_game_object* box = obj->to_container_const();
	// A container below the depth limit is written as if empty, which bounds the recursion and the
	// size of the record.
	if (box == nullptr || depth > sync_contents_deepest) {
		push_u16le(out, 0);
		return;
	}
	std::vector<Byte_record> inner;
	box->begin_walk();
	for (Game_object* item : container_items(obj)) {
		inner.emplace_back();
		write_sync_record(inner.back(), item, false, depth + 1);
	}
	box->end_walk();
	// Sorting makes the bytes independent of the order in which the items lie in the container.
	sort_sync_records(inner);
	push_u16le(out, static_cast<int>(inner.size()));
	for (const Byte_record& record : inner) {
		out.insert(out.end(), record.begin(), record.end());
	}
}

void sort_sync_records(std::vector<Byte_record>& records) {
	sort_byte_records(records);
}

// FNV-1a over 64 bits, where overflow is part of the method. The records must be sorted already,
// or equal sets would hash differently. An empty list gives sync_hash_start.
uint64_t sync_hash(const std::vector<Byte_record>& sorted) {
	uint64_t h = sync_hash_start;
	for (const Byte_record& record : sorted) {
		for (const uint8_t b : record) {
			h = (h ^ b) * fnv_prime;
		}
		// The mark closes each record, so that the same bytes divided differently, {1, 2} against
		// {1} and {2}, don't feed the hash the same sequence.
		h = (h ^ record_end_mark) * fnv_prime;
	}
	return h;
}

// Leaves out what a chunk or container diff must not remove or create: fixed scenery, actors,
// eggs, barges and whatever rides the party's barge. Null is refused as well.
bool is_sync_object(const Game_object* obj) {
	if (obj == nullptr || !obj->is_movable() || obj->to_actor_const() != nullptr || obj->is_egg() ||
	    obj->to_barge_const() != nullptr) {
		return false;
	}
	const Barge_object* barge = party_barge();
	return barge == nullptr || !aboard(*barge, obj);
}

void remove_object_tree(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	// Holds the object until the function returns, since remove_self may drop its last other
	// owner.
	const Game_object_shared keep = obj->shared_from_this();
	if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		// Told first, while the object and its contents are still in place.
		gwin->get_gump_handler()->container_gone(obj);
	}
	if (obj->to_container() != nullptr) {
		// The items are copied to an owning list first, because removing one changes the container
		// being walked. Contents go before their container.
		std::vector<Game_object_shared> held;
		for (Game_object* item : container_items(obj)) {
			held.push_back(item->shared_from_this());
		}
		for (const Game_object_shared& item : held) {
			remove_object_tree(item.get());
		}
	}
	obj->remove_self();
}

bool write_object_path(Byte_record& out, const Game_object* obj) {
	if (obj == nullptr) {
		return false;
	}
	std::vector<const Game_object*> chain;
	for (const Game_object* each = obj; each != nullptr; each = each->get_owner()) {
		// Gives up on nesting deeper than a path may be, which also ends the loop if owners should
		// form a ring.
		if (chain.size() == object_path_longest) {
			return false;
		}
		chain.push_back(each);
	}
	std::reverse(chain.begin(), chain.end());
	// Built apart from out, so a refused path leaves out untouched.
	Byte_record path;
	if (const Actor* root = chain.front()->to_actor_const()) {
		const Game_window* gwin = Game_window::get_instance();
		const bool avatar = gwin != nullptr && root == gwin->get_main_actor();
		// Only the Avatar may have a number of 0 or below; another such actor can't be named by
		// number.
		if (root->get_npc_num() <= 0 && !avatar) {
			return false;
		}
		push_byte(path, object_path_root::npc);
		push_u16le(path, root->get_npc_num());
		// The number already identifies the actor, so it is no step of its own, and a path to the
		// actor itself has 0 steps. A map object stays in the chain because its tile alone doesn't
		// tell which object is meant. A bag in a chest on the ground takes 6 bytes of root, 1 of
		// count and 2 * 4 of steps, 15 in all.
		chain.erase(chain.begin());
	} else {
		const Tile_pos tile = chain.front()->get_tile_pos();
		push_byte(path, object_path_root::map_object);
		push_u16le(path, tile.x);
		push_u16le(path, tile.y);
		push_byte(path, static_cast<uint8_t>(tile.z));
	}
	push_byte(path, static_cast<uint8_t>(chain.size()));
	for (const Game_object* each : chain) {
		push_u16le(path, each->get_shapenum());
		// The frame goes in as it stands, not folded as in a sync record.
		push_byte(path, static_cast<uint8_t>(each->get_framenum()));
		push_byte(path, static_cast<uint8_t>(each->get_quality()));
	}
	out.insert(out.end(), path.begin(), path.end());
	return true;
}

Sync_pairing_result pair_sync_entries(std::vector<Sync_local_object>& local,
                                      const std::vector<Sync_parsed_entry>& parsed, Sync_list_kind kind,
                                      int depth, const Sync_place& place) {
	Sync_pairing_result result;
	std::vector<bool> local_paired(local.size(), false);
	std::vector<bool> entry_paired(parsed.size(), false);
	// Exact matches are settled for all entries first, so a changed container can't claim an
	// object that another entry matches fully. Each side is used once: three identical local items
	// against two entries leave one to be removed.
	for (size_t e = 0; e < parsed.size(); ++e) {
		for (size_t l = 0; l < local.size(); ++l) {
			if (!local_paired[l] && same_bytes(local[l], parsed[e], kind)) {
				local_paired[l] = entry_paired[e] = true;
				break;
			}
		}
	}
	const bool with_position = kind == Sync_list_kind::chunk;
	for (size_t e = 0; e < parsed.size(); ++e) {
		if (entry_paired[e]) {
			continue;
		}
		// A container whose own fields match but whose contents differ is kept and corrected
		// inside, so that it stays the same object. Only the changes within it are counted.
		for (size_t l = 0; l < local.size(); ++l) {
			Container_game_object* box = local[l].object->to_container();
			if (local_paired[l] || box == nullptr ||
			    (kind == Sync_list_kind::inventory && local[l].spot != parsed[e].spot) ||
			    !matches_sync_record(*box, *parsed[e].record, with_position)) {
				continue;
			}
			local_paired[l] = entry_paired[e] = true;
			const Sync_pairing_result inner = sync_container_contents(box, parsed[e].record->contents, depth + 1);
			result.removed += inner.removed;
			result.added += inner.added;
			break;
		}
	}
	// Leftovers go before anything is created, so new objects are placed in a list already rid of
	// the old ones. The shared pointers in local keep the removed objects alive until the caller
	// drops the list.
	for (size_t l = 0; l < local.size(); ++l) {
		if (!local_paired[l]) {
			remove_object_tree(local[l].object.get());
			++result.removed;
		}
	}
	for (size_t e = 0; e < parsed.size(); ++e) {
		if (entry_paired[e]) {
			continue;
		}
		++result.added;
		if (Game_object_shared made = create_object_from_sync_record(*parsed[e].record)) {
			place(made, parsed[e]);
		}
	}
	return result;
}

std::vector<Sync_local_object> container_sync_list(const Container_game_object& container, int depth) {
	std::vector<Sync_local_object> local;
	container.begin_walk();
	for (Game_object* item : container_items(&container)) {
		Sync_local_object entry;
		entry.object = item->shared_from_this();
		// The depth must be the one at which the item was written inside its parent's record: 0
		// for a top-level list, 1 for the contents of an object in it. Otherwise the depth limit
		// would cut in at another level and equal contents would differ.
		write_sync_record(entry.bytes, item, false, depth);
		local.push_back(std::move(entry));
	}
	container.end_walk();
	return local;
}

namespace {
// An item without a spot, or with one above 0xfe, gets the no-spot value, so that the result fits
// one byte.
uint8_t spot_byte(const Actor& npc, const Game_object* item) {
	const int spot = npc.spot_of(item);
	return spot < 0 || spot > 0xfe ? sync_no_spot : static_cast<uint8_t>(spot);
}
} // namespace

std::vector<Sync_local_object> inventory_sync_list(const Actor& npc) {
	std::vector<Sync_local_object> local = container_sync_list(npc, 0);
	for (Sync_local_object& entry : local) {
		entry.spot = spot_byte(npc, entry.object.get());
	}
	return local;
}

// Unlike in inventory_sync_list, the spot is the first byte of each entry, so moving an item to
// another spot changes the bytes. The entries come back in container order and need sorting before
// sync_hash.
std::vector<Byte_record> inventory_entries(const Actor& npc) {
	std::vector<Byte_record> entries;
	npc.begin_walk();
	for (Game_object* item : container_items(&npc)) {
		entries.emplace_back();
		push_byte(entries.back(), spot_byte(npc, item));
		write_sync_record(entries.back(), item, false, 0);
	}
	npc.end_walk();
	return entries;
}

Sync_pairing_result sync_container_contents(Container_game_object* container,
                                            const std::vector<Sync_object_record>& records, int depth) {
	if (container == nullptr) {
		return {};
	}
	std::vector<Sync_local_object> local = container_sync_list(*container, depth);
	std::vector<Sync_parsed_entry> parsed;
	parsed.reserve(records.size());
	for (const Sync_object_record& record : records) {
		// Points into records, which must outlive the pairing. Contents have no spots, and their
		// comparison ignores the field.
		parsed.push_back(Sync_parsed_entry{&record, sync_no_spot});
	}
	// Keeps the container alive while its contents change, as the placing function below holds
	// only a bare pointer to it.
	const Game_object_shared keep = container->shared_from_this();
	return pair_sync_entries(local, parsed, Sync_list_kind::contents, depth,
	                         [container](const Game_object_shared& made, const Sync_parsed_entry&) {
		                         container->add(made.get(), true);
	                         });
}
