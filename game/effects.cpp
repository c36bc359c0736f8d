#include "game/effects.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "files/ticks.h"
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

namespace {
bool flash_showing = false;
} // namespace

bool lightning_flash_showing() {
	return flash_showing;
}

void set_lightning_flash_showing(bool on) {
	flash_showing = on;
}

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

Projectile_effect::Projectile_effect(Game_object* from, const Tile_pos& to, int weapon, int projectile, int sprite,
                                     int speed, int attval, int autohit)
    : attacker(weak_of(from)), to_pos(to), weapon(weapon), projectile(projectile), sprite(sprite), speed(speed),
      attval(attval), autohit(autohit) {
	if (from != nullptr) {
		from_pos = from->get_tile_pos();
	}
}

Projectile_effect::Projectile_effect(const Tile_pos& from, Game_object* to, int weapon, int projectile, int sprite,
                                     int speed, int attval, int autohit)
    : target(weak_of(to)), from_pos(from), weapon(weapon), projectile(projectile), sprite(sprite), speed(speed),
      attval(attval), autohit(autohit) {
	if (to != nullptr) {
		to_pos = to->get_tile_pos();
	}
}

Weather_effect::Weather_effect(int weather, int duration, int delay, Game_object* egg) : weather(weather) {
	Game_window* gwin = Game_window::get_instance();
	const int std_delay = gwin != nullptr ? gwin->get_std_delay() : 100;
	const uint64_t start = Ticks::now_ms() + static_cast<uint64_t>(std::max(delay, 0));
	stop_time = start + static_cast<uint64_t>(std::max(duration, 0)) * 25u * static_cast<uint64_t>(std_delay);
	if (egg != nullptr) {
		egg_pos = egg->get_tile_pos();
	}
	if (Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr) {
		queue->add(start, this);
	}
}

void Weather_effect::on_timer(uint64_t now, uintptr_t) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (now < stop_time) {
		gwin->get_tqueue()->add(stop_time, this);
		return;
	}
	// Taking it off the list destroys it; nothing of it is touched after.
	gwin->get_effects()->take_effect(this);
}

int Effect_list::current_weather() const {
	for (const auto& effect : effects) {
		if (effect->is_weather()) {
			return static_cast<const Weather_effect&>(*effect).get_weather();
		}
	}
	return 0;
}

void Effect_list::remove_weather(int dist) {
	Game_window* gwin = Game_window::get_instance();
	const Game_object* avatar = gwin != nullptr ? static_cast<const Game_object*>(gwin->get_main_actor()) : nullptr;
	std::erase_if(effects, [&](const std::unique_ptr<Special_effect>& effect) {
		if (!effect->is_weather()) {
			return false;
		}
		if (dist == 0 || avatar == nullptr) {
			return true;
		}
		const Tile_pos& pos = static_cast<const Weather_effect&>(*effect).get_egg_pos();
		return pos.x >= 0 && avatar->distance_to_tile(pos) >= dist;
	});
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

void Effect_list::paint_effects() {
	for (const auto& effect : effects) {
		effect->paint();
	}
}
