#include "usecode/usecode_script.h"

#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "usecode/ucmachine.h"

#include <algorithm>

namespace {
// The scripts waiting in the queue, for find.
std::vector<Usecode_script*>& queued_scripts() {
	static std::vector<Usecode_script*> scripts;
	return scripts;
}
} // namespace

std::shared_ptr<Usecode_script> Usecode_script::create(Game_object* item) {
	return std::make_shared<Usecode_script>(item);
}

Usecode_script::Usecode_script(Game_object* obj)
    : item(obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>()) {}

Usecode_script::~Usecode_script() {
	std::erase(queued_scripts(), this);
}

void Usecode_script::queue_start(int delay) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_tqueue() == nullptr) {
		return;
	}
	queued_scripts().push_back(this);
	gwin->get_tqueue()->add_owned(Ticks::now_ms() + static_cast<uint64_t>(std::max(delay, 0)), shared_from_this());
}

void Usecode_script::on_timer(uint64_t, uintptr_t) {
	std::erase(queued_scripts(), this);
	Game_window* gwin = Game_window::get_instance();
	for (size_t i = 0; i < code.size(); ++i) {
		const std::shared_ptr<Game_object> obj = item.lock();
		if (!obj) {
			return;
		}
		if (code[i] == call && i + 1 < code.size()) {
			if (Usecode_machine* machine = gwin != nullptr ? gwin->get_usecode() : nullptr) {
				machine->run_function(code[i + 1], obj.get(), 3);
			}
			++i;
		} else if (code[i] == remove) {
			obj->remove_self();
		}
	}
}

Usecode_script* Usecode_script::find(const Game_object* obj) {
	for (Usecode_script* script : queued_scripts()) {
		if (script->get_item() == obj) {
			return script;
		}
	}
	return nullptr;
}
