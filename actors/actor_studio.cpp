// The exchange of an NPC's record with the map editor: sent when the user
// opens the NPC for editing, applied when the editor sends it back, and a
// new NPC made and placed where the user clicks.
#include "actors/actor.h"

#include "actors/npc_actor.h"
#include "game/gamewin.h"
#include "objs/studio_edit.h"
#include "tools/editor_messages.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "usecode/ucmachine.h"

#include <iostream>

namespace {
// Sends a message with no body; with no link open it is dropped silently, so callers need not test
// the link first.
void tell_editor(int message) {
	if (editor_link_open()) {
		editor_send_message(editor_client_state, message, nullptr, 0);
	}
}

// The number of an NPC of the table: free (empty or unused) or the next one
// past its end. Any other number would leave an NPC on the map that the
// table does not hold.
bool npc_slot_free(const Game_window& gwin, int num) {
	if (num < 0 || num > gwin.get_num_npcs()) {
		return false;
	}
	const Actor* held = gwin.npc_by_number(num);
	return held == nullptr || held->is_unused();
}
} // namespace

// A failed send still returns true; false means only that studio_edit_begins refused. Only a send
// that succeeds records this actor as the one whose reply update_from_studio accepts.
bool Actor::edit_in_studio() {
	if (!studio_edit_begins()) {
		return false;
	}
	Editor_npc_data d;
	const Tile_pos t = get_tile_pos();
	d.tx = t.x;
	d.ty = t.y;
	d.lift = t.z;
	d.shape = get_shapenum();
	d.frame = get_framenum();
	d.face = alt_npc_number;
	d.name = name;
	d.npc_num = npc_number;
	d.ident = npc_id;
	d.usecode = usecode_function;
	d.usecode_name = usecode_name;
	for (int i = 0; i < num_properties; i++) {
		d.properties[static_cast<size_t>(i)] = properties[static_cast<size_t>(i)];
	}
	d.attack_mode = attack_mode;
	d.alignment = alignment;
	d.flags_low = get_flags_low();
	d.flags_high = get_flags_high();
	d.type_flags = type_flags;
	if (const std::vector<Schedule_entry>* list = schedule_list()) {
		for (const Schedule_entry& e : *list) {
			if (d.schedules.size() == Editor_npc_data::most_schedules) {
				break;
			}
			d.schedules.push_back(Editor_schedule_entry{e.time, e.type, e.x, e.y, e.z});
		}
	}
	if (editor_send_npc(editor_client_state, this, d) == -1) {
		std::cout << "Error sending npc data to OrvanStudio" << std::endl;
		return true;
	}
	std::cout << "Sent npc data to OrvanStudio" << std::endl;
	// A weak reference: being edited does not keep the actor alive, and once it is gone the lock
	// in update_from_studio gives null and the reply is refused.
	studio_edit_object = weak_from_this();
	return true;
}

// Tests the whole record (decoding, shape and frame, every schedule tile) before anything changes,
// so a bad one leaves no half-updated NPC. Handle 0 asks for a new NPC; any other must match the
// object edit_in_studio recorded. Both branches leave the actor in npc for the common code after
// them.
void Actor::update_from_studio(const unsigned char* data, int length) {
	Editor_npc_data d;
	if (!decode_npc_record(data, length, d)) {
		std::cout << "Error decoding npc" << std::endl;
		return;
	}
	if (!studio_shape_fits("Npc", d.shape, d.frame)) {
		return;
	}
	for (const Editor_schedule_entry& e : d.schedules) {
		if (!studio_tile_fits("Npc", e.tx, e.ty, e.lift)) {
			return;
		}
	}
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	// A usecode name wins over the number in the record. With a name but no machine to look it up
	// in, the result is -1.
	const auto function_for = [usecode, &d]() {
		if (d.usecode_name.empty()) {
			return d.usecode;
		}
		return usecode != nullptr ? usecode->function_id_by_name(d.usecode_name.c_str(), false) : -1;
	};
	std::shared_ptr<Actor> npc;
	if (d.handle == 0) {
		// Placing a new NPC ends any edit under way: a later reply for that object finds nothing
		// to lock.
		studio_edit_object.reset();
		int x = 0;
		int y = 0;
		if (gwin == nullptr || !editor_wait_for_placing_click(x, y)) {
			tell_editor(editor_msg_cancelled);
			return;
		}
		// Tested after the wait for the click, so that the answer is about the table as it stands
		// when the NPC is made.
		if (!npc_slot_free(*gwin, d.npc_num)) {
			tell_editor(editor_msg_cancelled);
			return;
		}
		npc = Game_object::create<Npc_actor>(d.name, d.shape, d.npc_num, d.usecode);
		if (!d.usecode_name.empty()) {
			npc->usecode_name = d.usecode_name;
			npc->usecode_function = function_for();
		}
		// The table learns of the NPC only once it stands on the map; when the drop fails, npc
		// lets go of it on return.
		if (!gwin->drop_object_at_lowest_lift(npc.get(), x, y)) {
			tell_editor(editor_msg_cancelled);
			return;
		}
		gwin->set_npc(npc.get(), d.npc_num);
		tell_editor(editor_msg_placed);
	} else {
		const Game_object_shared edited_object = studio_edit_object.lock();
		Game_object* edited = edited_object.get();
		Actor* actor = edited != nullptr ? edited->to_actor() : nullptr;
		if (actor == nullptr || d.handle != editor_object_handle(edited)) {
			std::cout << "Npc from OrvanStudio is not being edited" << std::endl;
			return;
		}
		npc = std::static_pointer_cast<Actor>(edited_object);
		// One reply for each edit: a second with the same handle is refused until the NPC is
		// opened again.
		studio_edit_object.reset();
		// Marks the area of the old shape before set_shape; the add_dirty after it covers the new
		// one.
		npc->add_dirty();
		npc->usecode_name = d.usecode_name;
		npc->usecode_function = function_for();
		npc->name = d.name;
	}
	Actor& a = *npc;
	// Number plus 1024 counts as an NPC's own function. For NPC 300, 1324 or -1 gives false and
	// 1500 gives true; below 256 it is false whatever the function.
	a.usecode_assigned = a.npc_number >= 256 && a.usecode_function != -1 && a.usecode_function != a.npc_number + 1024;
	a.set_shape(d.shape, d.frame);
	a.add_dirty();
	a.alt_npc_number = static_cast<int16_t>(d.face);
	a.npc_id = static_cast<uint8_t>(d.ident);
	for (int i = 0; i < num_properties; i++) {
		a.set_property_value(i, d.properties[static_cast<size_t>(i)]);
	}
	a.attack_mode_set = false;
	a.attack_mode = d.attack_mode;
	a.alignment = static_cast<int16_t>(d.alignment);
	// Reads the charm from before the record's flags are set below. A charmed NPC keeps the saved
	// alignment it had.
	if (!a.get_flag(charmed)) {
		a.saved_alignment = static_cast<int16_t>(d.alignment);
	}
	a.type_flags = d.type_flags;
	a.set_flags_low(d.flags_low);
	a.set_flags_high(d.flags_high);
	a.refresh_avatar_shape();
	std::vector<Schedule_entry> list;
	for (const Editor_schedule_entry& e : d.schedules) {
		Schedule_entry entry;
		entry.set(e.tx, e.ty, e.lift, e.type, e.time);
		list.push_back(entry);
	}
	a.set_schedule_list(list);
	// Overrides the alignment from the record for party members and NPC 0; saved_alignment is left
	// alone.
	if (a.get_flag(in_party) || a.npc_number == 0) {
		a.alignment = friendly;
	}
	std::cout << "Npc updated" << std::endl;
}
