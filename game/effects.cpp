#include "game/effects.h"

#include "game/gamewin.h"
#include "objs/game_object.h"

#include <algorithm>

namespace {
// Whoever lives while queued takes itself out of the queue when it dies.
void dequeue(Time_sensitive* obj) {
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (queue != nullptr && obj->in_queue() && queue->remove(obj)) {
	}
}

std::weak_ptr<Game_object> weak_of(Game_object* obj) {
	return obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}
} // namespace

Special_effect::~Special_effect() {
	dequeue(this);
}

Text_effect::Text_effect(std::string text, Game_object* item) : text(std::move(text)), item(weak_of(item)) {
	set_run_while_paused(true);
}

Text_effect::~Text_effect() {
	dequeue(this);
}

Game_object* Text_effect::get_item() const {
	return item.lock().get();
}

Sprites_effect::Sprites_effect(int num, Game_object* follow, int x, int y, int dx, int dy, int first, int rep)
    : sprite(num), frame(first), item(weak_of(follow)), pos(follow ? follow->get_tile_pos() : Tile_pos(-1, -1, -1)),
      xoff(x), yoff(y), deltax(dx), deltay(dy), repeat(rep) {}

Game_object* Sprites_effect::get_item() const {
	return item.lock().get();
}

Explosion_effect::Explosion_effect(const Tile_pos& pos, Game_object* exploder, int delay, int weapon, int projectile,
                                   Game_object* attacker)
    : pos(pos), exploder(weak_of(exploder)), attacker(weak_of(attacker)), delay(delay), weapon(weapon),
      projectile(projectile) {}

Game_object* Explosion_effect::get_exploder() const {
	return exploder.lock().get();
}

Game_object* Explosion_effect::get_attacker() const {
	return attacker.lock().get();
}

Effect_list::~Effect_list() = default;

void Effect_list::add_effect(std::unique_ptr<Special_effect> effect) {
	if (effect) {
		effects.push_front(std::move(effect));
	}
}

std::unique_ptr<Special_effect> Effect_list::take_effect(Special_effect* effect) {
	const auto it = std::find_if(effects.begin(), effects.end(),
	                             [effect](const std::unique_ptr<Special_effect>& e) { return e.get() == effect; });
	if (it == effects.end()) {
		return nullptr;
	}
	std::unique_ptr<Special_effect> taken = std::move(*it);
	effects.erase(it);
	return taken;
}

void Effect_list::add_text(const std::string& text, Game_object* item) {
	if (text.empty() || text_over(item) != nullptr) {
		return;
	}
	texts.push_front(std::make_unique<Text_effect>(text, item));
}

void Effect_list::remove_text(const Game_object* item) {
	const auto it = std::find_if(texts.begin(), texts.end(),
	                             [item](const std::unique_ptr<Text_effect>& t) { return t->get_item() == item; });
	if (it == texts.end()) {
		return;
	}
	texts.erase(it);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

void Effect_list::remove_texts() {
	texts.clear();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

const Text_effect* Effect_list::text_over(const Game_object* item) const {
	for (const auto& t : texts) {
		if (t->get_item() == item) {
			return t.get();
		}
	}
	return nullptr;
}

void Effect_list::center_text(const std::string& text) {
	remove_texts();
	auto shown = std::make_unique<Text_effect>(text, nullptr);
	shown->set_centered();
	texts.push_front(std::move(shown));
}

std::string Effect_list::get_center_text() const {
	for (const auto& t : texts) {
		if (t->is_centered()) {
			return t->get_text();
		}
	}
	return {};
}
