/*
 * Runs the timed effects drawn over the world: sprites, explosions, missiles, homing blasts, fire
 * fields and earthquakes. Effect_list owns the listed effects, while the timer queue refers to
 * them by plain pointer. The constructors here queue the effect, and each on_timer does one step
 * and then queues it again or ends it, which destroys it. Game objects are held by weak pointers,
 * so one that vanishes during an effect reads as null. An arriving missile can add a follow-up
 * effect to the list: an explosion, a homing blast or its own flight back.
 */
#include "game/effects.h"

#include "actors/actor.h"
#include "actors/pathfinder.h"
#include "audio/audio.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/friend_play.h"
#include "friend/skill_state.h"
#include "game/effects_audio.h"
#include "game/effects_detail.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/ammo_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace effects_detail {
uint64_t now() {
	return Ticks::now_ms();
}

int std_delay() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_std_delay() : 100;
}

// Without a game window or timer queue nothing is queued, so the effect gets no step from this
// call.
void queue(Time_sensitive* obj, uint64_t when, uintptr_t udata) {
	Game_window* gwin = Game_window::get_instance();
	if (Timer_queue* tq = gwin != nullptr ? gwin->get_tqueue() : nullptr) {
		tq->add(when, obj, udata);
	}
}

// Repeats until no entry for the object is left, and gives up when remove fails so that the loop
// cannot hang.
void dequeue(Time_sensitive* obj) {
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* tq = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (tq != nullptr && obj->in_queue() && tq->remove(obj)) {
	}
}

void set_all_dirty() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// Marks the frame's box with a margin on all sides. A frame 20 wide with xleft 10 at x 100, with
// margins 4 and 5, gives a box 29 wide starting at 86.
void frame_dirty(const ShapeID& sid, int x, int y, int before, int after) {
	Game_window* gwin = Game_window::get_instance();
	const Shape_frame* frame = sid.lookup_frame().frame;
	if (gwin == nullptr || frame == nullptr) {
		return;
	}
	const Game_window::Rect r{x - frame->get_xleft() - before, y - frame->get_yabove() - before,
	                          frame->get_width() + before + after, frame->get_height() + before + after};
	gwin->add_dirty(gwin->clip_to_win(r));
}

void draw_frame(const ShapeID& sid, int x, int y) {
	sid.draw_at(x, y);
}

// The alignment is tested first: a party member whose effective alignment is not 1 at the moment
// does not count as friendly.
bool friendly_party_member(const Game_object* obj) {
	const Actor* actor = obj != nullptr ? obj->to_actor_const() : nullptr;
	if (actor == nullptr || actor->effective_alignment() != 1) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	return actor->get_party_index() >= 0 || actor->get_flag(Ireg_game_object::in_party) ||
	       (gwin != nullptr && gwin->get_main_actor() == actor) || is_class_summon(actor);
}

// The largest of the three axis distances, not their sum: 2 tiles across, 1 down and 5 lifts give
// 5.
int folded_distance(const Tile_pos& a, const Tile_pos& b) {
	return std::max({axis_distance(a.x, b.x), axis_distance(a.y, b.y), std::abs(a.z - b.z)});
}
} // namespace effects_detail

namespace {
using namespace effects_detail;

std::weak_ptr<Game_object> weak_of(Game_object* obj) {
	return obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

const Shape_info& info_of(int shape) {
	return ShapeID(shape, 0).get_info();
}

const Weapon_info* weapon_of(int shape) {
	return shape >= 0 ? info_of(shape).get_weapon_info() : nullptr;
}

const Ammo_info* ammo_of(int shape) {
	return shape >= 0 ? info_of(shape).get_ammo_info() : nullptr;
}

// The named bits of the weapon and ammunition records.
bool weapon_explodes(const Weapon_info* w) {
	return w != nullptr && w->flag_7_1;
}
bool weapon_no_blocking(const Weapon_info* w) {
	return w != nullptr && w->flag_7_2;
}
bool weapon_autohit(const Weapon_info* w) {
	return w != nullptr && w->flag_8_0;
}
bool weapon_returns(const Weapon_info* w) {
	return w != nullptr && w->flag_9_0;
}
bool ammo_explodes(const Ammo_info* a) {
	return a != nullptr && a->flag_7_6;
}
// The bit names do not carry over between the two records: flag_7_1 means exploding for a weapon
// but a sure hit for ammunition.
bool ammo_autohit(const Ammo_info* a) {
	return a != nullptr && a->flag_7_1;
}
bool ammo_returns(const Ammo_info* a) {
	return a != nullptr && a->flag_7_2;
}
bool ammo_no_blocking(const Ammo_info* a) {
	return a != nullptr && a->flag_7_3;
}

bool is_volatile(int shape) {
	return shape >= 0 && info_of(shape).has_shape_flag(Shape_info::is_volatile);
}

bool screen_faded() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_pal() != nullptr && gwin->get_pal()->is_faded_out();
}

// The screen point of a tile position raised by lift x 4 pixels.
void lifted_screen_pos(const Tile_pos& pos, int& x, int& y) {
	Game_window* gwin = Game_window::get_instance();
	x = (pos.x - gwin->get_scrolltx()) * 8 - pos.z * 4;
	y = (pos.y - gwin->get_scrollty()) * 8 - pos.z * 4;
}

// The explosion radius of a sprite: 0 tiles when its frame is missing.
int frame_radius(const ShapeID& sid) {
	// Half the frame's width in 8-pixel tiles, rounded down: 64 pixels give 4 tiles, and less than
	// 16 give 0.
	const Shape_frame* frame = sid.lookup_frame().frame;
	return frame != nullptr ? (frame->get_xleft() + frame->get_xright() + 1) / 16 : 0;
}

// Unlike weak_of, this throws when the object is not owned by a shared pointer, since
// shared_from_this needs an owner.
std::shared_ptr<Game_object> shared_of(Game_object* obj) {
	return obj != nullptr ? obj->shared_from_this() : nullptr;
}

// Shared by all earthquakes, so that one starting while another shakes does not start the sound a
// second time.
bool earthquake_sound = false;

// A sprite's pixel offset and its drift per step, as usecode gives them, are
// held this far from the screen: far beyond any view, and what a tile's
// pixels add to them does not overflow.
constexpr int64_t most_sprite_offset = 1 << 20;
// Takes 64 bits so that callers can add offset and drift before the clamp: 1048570 + 20 is held at
// 1048576.
int sprite_offset(int64_t v) {
	return static_cast<int>(std::clamp(v, -most_sprite_offset, most_sprite_offset));
}
} // namespace

// The timer queue keeps a plain pointer, so the entry has to go before the object does.
Special_effect::~Special_effect() {
	dequeue(this);
}

// Destroys the effect. If the list owns it, the ownership moves to a local that dies on return;
// otherwise the object deletes itself and so must have been made with new. A caller must return
// without touching any member afterwards.
void Special_effect::end_effect() {
	Game_window* gwin = Game_window::get_instance();
	Effect_list* list = gwin != nullptr ? gwin->get_effects() : nullptr;
	std::unique_ptr<Special_effect> owned = list != nullptr ? list->take_effect(this) : nullptr;
	if (!owned) {
		delete this;
	}
}

// ---- Sprites ----

Sprites_effect::Sprites_effect(int num, const Tile_pos& p, int dx, int dy, int delay, int first, int rep)
    : sprite(num, first, shape_file_sprites), pos(p), deltax(sprite_offset(dx)), deltay(sprite_offset(dy)),
      repeat(rep) {
	frames = sprite.count_frames();
	relay_sprite_effect(num, pos, first, rep);
	queue(this, now() + static_cast<uint64_t>(std::max(delay, 0)));
}

// Starts at the followed object's tile, and sprite_step then reads that tile anew at each step.
// With no object the position is (-1, -1, -1), for which add_dirty marks nothing.
Sprites_effect::Sprites_effect(int num, Game_object* follow, int x, int y, int dx, int dy, int first, int rep)
    : sprite(num, first, shape_file_sprites), item(weak_of(follow)),
      pos(follow != nullptr ? follow->get_tile_pos() : Tile_pos(-1, -1, -1)), xoff(sprite_offset(x)),
      yoff(sprite_offset(y)), deltax(sprite_offset(dx)), deltay(sprite_offset(dy)), repeat(rep) {
	frames = sprite.count_frames();
	relay_sprite_effect(num, pos, first, rep);
	queue(this, now());
}

Sprites_effect::~Sprites_effect() {
	item.reset();
}

Game_object* Sprites_effect::get_item() const {
	return item.lock().get();
}

void Sprites_effect::add_dirty(int frame) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || pos.x == -1 || frame == -1) {
		return;
	}
	ShapeID shown(sprite.get_shapenum(), frame, shape_file_sprites);
	// Two lifts count as one whole tile up and left, so an odd lift is rounded down: lift 5 shifts
	// by 16 pixels, where lifted_screen_pos would shift by 20.
	const int lift = pos.z / 2;
	const int x = (pos.x - lift - gwin->get_scrolltx()) * 8 + xoff;
	const int y = (pos.y - lift - gwin->get_scrollty()) * 8 + yoff;
	frame_dirty(shown, x, y, 12, 13);
}

// Moves the sprite on by one frame. False means that the effect has ended and is already
// destroyed, so a caller may do nothing more with it.
bool Sprites_effect::sprite_step(uint64_t t) {
	if (frames <= 0) {
		set_all_dirty();
		end_effect();
		return false;
	}
	const uint64_t next = t + static_cast<uint64_t>(std_delay());
	// While the screen is faded out the animation waits on its frame, and no repeat is used up.
	if (screen_faded()) {
		queue(this, next);
		return true;
	}
	const int frame = sprite.get_framenum();
	// Stays -1 when the animation is over. A positive repeat counts the steps left, looping
	// through the frames; -1 plays forward once, -2 loops while the frame at the pixel offsets
	// still meets the game area, and -3 plays backward to frame 0. With repeat 0 the effect ends
	// at this step.
	int new_frame = -1;
	if (repeat > 0) {
		--repeat;
		new_frame = (frame + 1) % frames;
	} else if (repeat == -1) {
		if (frame < frames - 1) {
			new_frame = frame + 1;
		}
	} else if (repeat == -2) {
		Game_window* gwin = Game_window::get_instance();
		const Shape_frame* shown = sprite.lookup_frame().frame;
		if (shown != nullptr && gwin != nullptr && xoff + shown->get_xright() >= 0 &&
		    xoff - shown->get_xleft() < gwin->get_game_width() && yoff + shown->get_ybelow() >= 0 &&
		    yoff - shown->get_yabove() < gwin->get_game_height()) {
			new_frame = (frame + 1) % frames;
		}
	} else if (repeat == -3) {
		if (frame > 0) {
			new_frame = frame - 1;
		}
	}
	if (new_frame < 0) {
		set_all_dirty();
		end_effect();
		return false;
	}
	// The old place is marked before the position, offsets and frame change, and the new place
	// after, so that both are redrawn. If the followed object is gone, the last known tile stays
	// in use.
	add_dirty(frame);
	if (auto followed = item.lock()) {
		pos = followed->get_tile_pos();
	}
	xoff = sprite_offset(int64_t{xoff} + deltax);
	yoff = sprite_offset(int64_t{yoff} + deltay);
	sprite.set_frame(new_frame);
	add_dirty(new_frame);
	queue(this, next);
	return true;
}

void Sprites_effect::on_timer(uint64_t t, uintptr_t) {
	sprite_step(t);
}

void Sprites_effect::paint() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || sprite.get_framenum() >= frames || sprite.get_framenum() < 0) {
		return;
	}
	const int lift = pos.z / 2;
	const int x = (pos.x - lift - gwin->get_scrolltx()) * 8 + xoff;
	const int y = (pos.y - lift - gwin->get_scrollty()) * 8 + yoff;
	draw_frame(sprite, x, y);
}

// ---- Explosions ----

namespace {
// The projectile's shape decides the look before the weapon's, and shape 704 stands in when
// neither is given.
int explosion_sprite_for(int weapon, int projectile) {
	const int shape = projectile >= 0 ? projectile : weapon >= 0 ? weapon : 704;
	return info_of(shape).get_explosion_sprite();
}
} // namespace

Explosion_effect::Explosion_effect(const Tile_pos& p, Game_object* exp, int delay_ms, int weap, int proj,
                                   Game_object* att)
    : Sprites_effect(explosion_sprite_for(weap, proj), p, 0, 0, delay_ms, 0, -1), exploder(weak_of(exp)),
      delay(delay_ms), given_weapon(weap), projectile(proj) {
	// Here the weapon comes before the projectile, the reverse of the order for sprite and sound:
	// a blast can look like the ammunition and yet do the weapon's damage.
	weapon = weap >= 0 ? weap : proj >= 0 ? proj : 704;
	sound = info_of(proj >= 0 ? proj : weap >= 0 ? weap : 704).get_explosion_sfx();
	if (exp != nullptr && is_volatile(exp->get_shapenum())) {
		exp->set_quality(1);
	}
	// Judged from the attacker as given, before the Avatar stands in for a missing one below. A
	// blast without an attacker therefore does not spare the party, though it is credited to the
	// Avatar.
	spare_party = friendly_party_member(att) && !is_volatile(weapon);
	if (att != nullptr && att->to_actor() != nullptr) {
		attacker = weak_of(att);
	} else if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_main_actor()) {
		attacker = weak_of(gwin->get_main_actor());
	}
}

Explosion_effect::~Explosion_effect() {
	exploder.reset();
	attacker.reset();
}

Game_object* Explosion_effect::get_exploder() const {
	return exploder.lock().get();
}

Game_object* Explosion_effect::get_attacker() const {
	return attacker.lock().get();
}

void Explosion_effect::on_timer(uint64_t t, uintptr_t udata) {
	if (screen_faded()) {
		queue(this, t + static_cast<uint64_t>(std_delay()), udata);
		return;
	}
	const int frame = sprite.get_framenum();
	if (frame == 0) {
		Effect_audio::get().play_sound_at(sound, pos, 256);
		relay_sound_effect(sound, nullptr, &pos);
	}
	// The damage falls a quarter of the way through, with 10 frames at frame 2. The sprite plays
	// forward once, so this happens a single time; with fewer than 4 frames it comes in the same
	// step as the sound.
	if (frame == frames / 4) {
		Game_window* gwin = Game_window::get_instance();
		// The exploding object leaves the world before the search, so that the blast does not find
		// it there as a victim.
		if (auto exp = exploder.lock(); exp && exp->get_chunk() != nullptr) {
			if (gwin != nullptr) {
				Game_window::Rect r = gwin->object_screen_rect(exp.get());
				r = {r.x - 5, r.y - 5, r.w + 10, r.h + 10};
				gwin->add_dirty(gwin->clip_to_win(r));
			}
			exp->remove_self();
		}
		exploder.reset();
		Game_object_vector found;
		Game_object::search_nearby_at(found, pos, c_any_shapenum, frame_radius(sprite), 0);
		// An attack may remove other objects that were found, so shared pointers keep them all
		// alive until the loop is done.
		std::vector<std::shared_ptr<Game_object>> held;
		held.reserve(found.size());
		for (Game_object* obj : found) {
			held.push_back(shared_of(obj));
		}
		const bool hurt_party = !spare_party || friendly_fire_enabled();
		std::shared_ptr<Game_object> att = attacker.lock();
		for (const auto& obj : held) {
			if (obj->get_chunk() == nullptr && obj->get_owner() == nullptr) {
				continue; // gone from the world meanwhile
			}
			if (!hurt_party && friendly_party_member(obj.get())) {
				continue;
			}
			obj->on_attacked(att.get(), weapon, projectile, true);
		}
	}
	// Has to come last, because it may destroy this effect.
	sprite_step(t);
}

// ---- Missiles ----

Projectile_effect::Projectile_effect(const Tile_pos& from, const Tile_pos& to, int weap, int spr, int spd)
    : weapon(weap), projectile(-1), sprite(spr, 0, shape_file_shapes), path(std::make_unique<Zombie>()),
      no_blocking(true), no_attack(true), speed(spd <= 0 ? 4 : spd) {
	from_pos = from;
	to_pos = to;
	init(nullptr, nullptr, from, to);
}

Projectile_effect::Projectile_effect(Game_object* att, Game_object* to, int weap, int proj, int spr, int att_val,
                                     int spd)
    : attacker(weak_of(att)), target(weak_of(to)), weapon(weap), projectile(proj),
      sprite(spr, 0, shape_file_shapes), path(std::make_unique<Zombie>()), speed(spd), attval(att_val) {
	if (att != nullptr) {
		from_pos = att->get_tile_pos();
	}
	if (to != nullptr) {
		to_pos = to->get_tile_pos();
	}
	init(att, to, from_pos, to_pos);
}

Projectile_effect::Projectile_effect(Game_object* att, const Tile_pos& to, int weap, int proj, int spr, int att_val,
                                     int spd, bool ret)
    : attacker(weak_of(att)), to_pos(to), weapon(weap), projectile(proj), sprite(spr, 0, shape_file_shapes),
      path(std::make_unique<Zombie>()), return_leg(ret), speed(spd), attval(att_val) {
	if (att != nullptr) {
		from_pos = att->get_tile_pos();
	}
	// Without an attacker there is no starting tile, so the missile starts at its destination.
	init(att, nullptr, from_pos.x >= 0 ? from_pos : to, to);
}

Projectile_effect::Projectile_effect(const Tile_pos& from, Game_object* to, int weap, int proj, int spr, int att_val,
                                     int spd, bool ret)
    : target(weak_of(to)), from_pos(from), weapon(weap), projectile(proj), sprite(spr, 0, shape_file_shapes),
      path(std::make_unique<Zombie>()), return_leg(ret), speed(spd), attval(att_val) {
	if (to != nullptr) {
		to_pos = to->get_tile_pos();
	}
	init(nullptr, to, from, to_pos);
}

namespace {
// The tile beside t in an 8-way direction, at the lift given.
Tile_pos step_toward(const Tile_pos& t, int dir, int lift) {
	// Direction 0 is up, toward smaller y, and the numbers go on clockwise, so 2 is right and 4 is
	// down. The direction must be 0 to 7.
	static constexpr int steps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
	return Tile_pos(wrap_tile(t.x + steps[dir][0]), wrap_tile(t.y + steps[dir][1]), lift);
}
} // namespace

void Projectile_effect::init(Game_object* att, Game_object* to, const Tile_pos& from, const Tile_pos& tile) {
	const Weapon_info* w = weapon_of(weapon);
	const Ammo_info* a = ammo_of(projectile);
	// A missile made from two bare tiles has none of these and skips the lookup. It keeps the
	// no_blocking its constructor set and flies through everything.
	if (projectile >= 0 || att != nullptr || to != nullptr) {
		no_blocking = weapon_no_blocking(w) || ammo_no_blocking(a);
		autohit = weapon_autohit(w) || ammo_autohit(a);
		// A speed of 0 would never arrive: it takes the record's, as a
		// negative one does.
		if (speed <= 0) {
			speed = w != nullptr && w->missile_speed > 0 ? w->missile_speed : 4;
		}
	}
	Tile_pos start = from;
	Tile_pos end = tile;
	// With a shooter the flight starts one tile beside the centre of his footprint, toward the
	// aim. A shot at a bare tile stays level at the starting lift, while a shot at an object ends
	// at that object's own lift.
	if (att != nullptr && to != nullptr) {
		start = att->footprint_center();
		start = step_toward(start, att->direction_to(*to), start.z);
		end = to->footprint_center();
	} else if (att != nullptr) {
		start = step_toward(att->footprint_center(), att->direction_to_tile(tile), att->get_lift());
		end = Tile_pos(tile.x, tile.y, start.z);
	} else if (to != nullptr) {
		end = to->footprint_center();
	} else {
		end = Tile_pos(tile.x, tile.y, start.z);
	}
	// A homing blast gets a path from the start to the start, so that arrive comes almost at once
	// and a Homing_projectile does the travelling.
	const bool homing_blast = a != nullptr && a->homing && (weapon_explodes(w) || ammo_explodes(a));
	path->new_path(start, homing_blast ? start : end);
	pos = start;
	// Skips the path tiles inside the shooter's own box, so that the missile does not meet him
	// first. The wrapped difference also handles the lower side: for a box at x 5 and 2 wide, tile
	// 4 wraps to a huge number and counts as outside.
	if (att != nullptr) {
		const Tile_box box = att->get_box();
		const auto inside = [&box](const Tile_pos& t) {
			return wrap_tile(t.x - box.x) < box.w && wrap_tile(t.y - box.y) < box.d && t.z >= box.z &&
			       t.z < box.z + std::max(box.h, 1);
		};
		Tile_pos step = pos;
		bool last = false;
		while (inside(step) && path->next_step(step, last)) {
		}
		pos = step;
	}
	if (sprite.get_shapenum() < 0) {
		hidden = true;
	} else {
		frames = sprite.count_frames();
		// Shapes with at least 24 frames hold 16 flight directions in frames 8 to 23; y is
		// subtracted the other way round because tile rows grow downward. Apart from volatile
		// shapes with one frame, the others fly unseen but still arrive and hit.
		if (frames > 23) {
			sprite.set_frame(8 + direction16_of_delta(start.y - end.y, end.x - start.x));
		} else if (frames == 1 && is_volatile(sprite.get_shapenum())) {
			sprite.set_frame(0);
		} else {
			hidden = true;
		}
	}
	add_dirty();
	if (!hidden) {
		relay_projectile(start, path->get_dest(), weapon, sprite.get_shapenum(), speed);
	}
	queue(this, now());
}

Projectile_effect::~Projectile_effect() {
	attacker.reset();
	target.reset();
}

Game_object* Projectile_effect::get_attacker() const {
	return attacker.lock().get();
}

Game_object* Projectile_effect::get_target() const {
	return target.lock().get();
}

void Projectile_effect::add_dirty() {
	if (done || hidden) {
		return;
	}
	int x;
	int y;
	lifted_screen_pos(pos, x, y);
	frame_dirty(sprite, x, y, 4, 5);
}

void Projectile_effect::paint() {
	if (hidden || done) {
		return;
	}
	int x;
	int y;
	lifted_screen_pos(pos, x, y);
	draw_frame(sprite, x, y);
}

// A lift that is a multiple of 5 is tested one higher, 10 as 11. A test that changes the lift
// counts as blocked too, and working on a copy leaves the caller's tile as it was.
bool Projectile_effect::fly_blocked(Tile_pos& tile) const {
	Tile_pos test = tile;
	if (test.z % 5 == 0) {
		test.z = static_cast<int16_t>(test.z + 1);
	}
	const int lift = test.z;
	return World_chunk::is_blocked_at(test, 1, move_fly, 0) || test.z != lift;
}

void Projectile_effect::on_timer(uint64_t t, uintptr_t udata) {
	const Weapon_info* w = weapon_of(weapon);
	if (w != nullptr && w->rotation != 0 && !hidden) {
		add_dirty();
		int frame = sprite.get_framenum() + w->rotation;
		// Spinning stays within the direction frames 8 to 23: frame 22 with rotation 3 gives 25,
		// which becomes ((25 - 8) & 15) + 8 = 9.
		if (frame > 23) {
			frame = ((frame - 8) & 15) + 8;
		}
		sprite.set_frame(frame);
	}
	add_dirty();
	// Covers up to speed tiles in one run and tests each of them, so that a fast missile does not
	// jump over an obstacle. Once arrive has been called the missile is destroyed, hence the
	// immediate returns.
	for (int i = 0; i < speed; ++i) {
		Tile_pos step;
		bool last = false;
		if (!path->next_step(step, last)) {
			arrive(nullptr);
			return;
		}
		pos = step;
		// While its target exists the missile passes everything in between. Only one without a
		// target can be stopped on the way, and only where an object is found at the blocked tile.
		if (target.expired() && !no_blocking && fly_blocked(step)) {
			Tile_pos probe = pos;
			if (Game_object* met = World_chunk::find_object_at(probe)) {
				arrive(met);
				return;
			}
		}
	}
	add_dirty();
	queue(this, t + static_cast<uint64_t>(std_delay() / 2), udata);
}

// Settles what the missile does where it ends: met is the object that stopped it, or null at the
// end of the path, when the target counts instead. Whichever branch is taken, finish comes last,
// as it destroys the missile.
void Projectile_effect::arrive(Game_object* met) {
	Game_window* gwin = Game_window::get_instance();
	Effect_list* list = gwin != nullptr ? gwin->get_effects() : nullptr;
	const auto finish = [this] {
		// Must come before the two flags, since add_dirty does nothing for a hidden or finished
		// missile.
		add_dirty();
		hidden = true;
		done = true;
		end_effect();
	};
	if (no_attack) {
		finish();
		return;
	}
	std::shared_ptr<Game_object> tgt = met != nullptr ? shared_of(met) : target.lock();
	std::shared_ptr<Game_object> att = attacker.lock();
	const Weapon_info* w = weapon_of(weapon);
	const Ammo_info* a = ammo_of(projectile);
	// On the way back the missile turns into an object again and goes to the one who threw it. If
	// he is gone or cannot take it, it is laid down where it arrived, as a temporary object.
	if (return_leg) {
		auto back = make_movable_object(sprite.get_shapenum(), 0);
		if (back && !(tgt && tgt->add(back.get()))) {
			back->set_flag(Ireg_game_object::okay_to_take);
			back->set_flag(Ireg_game_object::is_temporary);
			back->move_to_tile(pos);
		}
		finish();
		return;
	}
	if (weapon_explodes(w) || ammo_explodes(a)) {
		// The blast sits at half the target's height: a target 6 high raises it by 3 lifts.
		Tile_pos raised = pos;
		if (tgt) {
			raised.z = static_cast<int16_t>(raised.z + tgt->get_info().get_3d_height() / 2);
		}
		if (list != nullptr) {
			if (a != nullptr && a->homing) {
				list->add_effect(std::make_unique<Homing_projectile>(weapon, att.get(), tgt.get(), pos, raised));
			} else {
				list->add_effect(
				    std::make_unique<Explosion_effect>(raised, nullptr, 0, weapon, projectile, att.get()));
			}
		}
		target.reset();
		finish();
		return;
	}
	bool hit = false;
	bool reached = false;
	// The missile reaches its target within 2 tiles on every axis, and the shooter cannot hit
	// himself. A miss by try_hit still counts as reached.
	if (tgt && tgt != att && folded_distance(pos, tgt->footprint_center()) <= 2) {
		reached = true;
		if (autohit || tgt->try_hit(att.get(), attval)) {
			Game_object::play_weapon_sound(tgt.get(), weapon, true);
			tgt->on_attacked(att.get(), weapon, projectile, false);
			hit = true;
		}
	}
	// The weapon's usecode runs from here only when no target was reached; a target that dodged
	// does not set it off.
	if (w != nullptr && w->usecode > 0 && !reached) {
		if (Usecode_machine* uc = gwin != nullptr ? gwin->get_usecode() : nullptr) {
			uc->run_function(w->usecode, nullptr, 4);
		}
	}
	// A returning weapon flies back as a new missile if the shooter still exists within 49 tiles.
	// The early return keeps it from being dropped here as well.
	if ((weapon_returns(w) || ammo_returns(a)) && att && att->distance_to_tile(pos) <= 49) {
		if (list != nullptr) {
			list->add_effect(std::make_unique<Projectile_effect>(pos, att.get(), weapon, projectile,
			                                                     sprite.get_shapenum(), attval, speed, true));
		}
		finish();
		return;
	}
	bool drop = false;
	if (w == nullptr) {
		drop = true;
	} else if (a != nullptr && (w->ammo >= 0 || w->ammo == -3)) {
		if (a->drop_kind == 2) {
			drop = true;
		} else if (!hit) {
			drop = a->drop_kind == 0 || (a->drop_kind == 1 && ammo_recovery_chance(projectile));
		}
	}
	if (drop && sprite.get_shapenum() >= 0) {
		// With no free spot found near the end of the flight, the missile is simply lost.
		const Tile_pos spot = World_chunk::find_free_spot(pos, 3, sprite.get_shapenum(), 0);
		if (spot.x >= 0) {
			if (auto dropped = make_movable_object(sprite.get_shapenum(), 0)) {
				dropped->set_flag(Ireg_game_object::okay_to_take);
				// What a temporary shooter or none at all leaves behind is temporary too.
				if (!att || att->get_flag(Ireg_game_object::is_temporary)) {
					dropped->set_flag(Ireg_game_object::is_temporary);
				}
				dropped->move_to_tile(spot);
				queue_ammo_recovery(dropped.get(), att.get());
			}
		}
	}
	finish();
}

// ---- Homing missiles ----

Homing_projectile::Homing_projectile(int weap, Game_object* att, Game_object* tgt, const Tile_pos& p,
                                     const Tile_pos& d)
    : sprite(info_of(weap).get_explosion_sprite(), 0, shape_file_sprites), attacker(weak_of(att)), pos(p), dest(d),
      weapon(weap), sound(info_of(weap).get_explosion_sfx()) {
	// Only an actor can be followed. Without one the blast flies to its fixed destination and
	// stays there, never looking for a victim to chase.
	if (tgt != nullptr && tgt->to_actor() != nullptr) {
		target = weak_of(tgt);
	} else {
		no_actor_target = true;
	}
	frames = sprite.count_frames();
	// The blast lives for 20 seconds.
	stop_time = now() + 20000;
	queue(this, now());
	channel = Effect_audio::get().play_sound_at(sound, pos, 256);
}

Homing_projectile::~Homing_projectile() {
	target.reset();
}

Actor* Homing_projectile::get_target() const {
	auto t = target.lock();
	return t ? t->to_actor() : nullptr;
}

void Homing_projectile::add_dirty() {
	int x;
	int y;
	lifted_screen_pos(pos, x, y);
	frame_dirty(sprite, x, y, 4, 5);
}

void Homing_projectile::paint() {
	int x;
	int y;
	lifted_screen_pos(pos, x, y);
	draw_frame(sprite, x, y);
}

void Homing_projectile::on_timer(uint64_t t, uintptr_t udata) {
	add_dirty();
	bool move = true;
	Tile_pos aim = dest;
	std::shared_ptr<Game_object> tgt = target.lock();
	if (tgt && !tgt->get_flag(Ireg_game_object::dead)) {
		aim = tgt->get_tile_pos();
		aim.z = static_cast<int16_t>(aim.z + tgt->get_info().get_3d_height() / 2);
	} else if (!no_actor_target) {
		// The followed actor is dead or gone. The blast stands still for this run and picks the
		// nearest living actor within 30 tiles that is outside the party and has an alignment of 2
		// or more; the chase goes on with the next run.
		move = false;
		target.reset();
		Actor_vector near;
		Game_object::search_nearby_actors_at(near, pos, c_any_shapenum, 30);
		long best = -1;
		for (Actor* actor : near) {
			if (actor->get_flag(Ireg_game_object::dead) || actor->get_party_index() >= 0 ||
			    actor->get_flag(Ireg_game_object::in_party) || actor->effective_alignment() < 2) {
				continue;
			}
			const Tile_pos at = actor->get_tile_pos();
			const long dx = wrapped_delta(at.x, pos.x);
			const long dy = wrapped_delta(at.y, pos.y);
			const long dz = at.z - pos.z;
			const long d2 = dx * dx + dy * dy + dz * dz;
			if (best < 0 || d2 < best) {
				best = d2;
				target = weak_of(actor);
			}
		}
	}
	if (move) {
		const int dx = wrapped_delta(aim.x, pos.x);
		const int dy = wrapped_delta(aim.y, pos.y);
		const int dz = aim.z - pos.z;
		// Moves at most one tile on each axis per run and stops next to the aim: a rest of (1, 0,
		// 0) gives 1 and stays, while (1, 1, 0) gives 2 and moves.
		if (dx * dx + dy * dy + dz * dz > 1) {
			const auto sign = [](int v) { return (v > 0) - (v < 0); };
			pos = Tile_pos(wrap_tile(pos.x + sign(dx)), wrap_tile(pos.y + sign(dy)), pos.z + sign(dz));
		}
	}
	// The blast moves ten times a second but hurts only once a second, and never party members.
	if (t >= next_damage) {
		next_damage = t + 1000;
		Actor_vector near;
		Game_object::search_nearby_actors_at(near, pos, c_any_shapenum, frame_radius(sprite));
		std::vector<std::shared_ptr<Game_object>> held;
		for (Actor* actor : near) {
			if (actor->get_party_index() < 0 && !actor->get_flag(Ireg_game_object::in_party)) {
				held.push_back(shared_of(actor));
			}
		}
		std::shared_ptr<Game_object> att = attacker.lock();
		for (const auto& victim : held) {
			victim->on_attacked(att.get(), weapon, weapon, true);
		}
	}
	if (frames > 0) {
		sprite.set_frame((sprite.get_framenum() + 1) % frames);
	}
	add_dirty();
	if (t < stop_time) {
		queue(this, t + 100, udata);
		// When the sound can no longer be moved, its channel is forgotten, so that it is not
		// stopped later.
		if (channel >= 0 && Effect_audio::get().move_sound(channel, pos) == -1) {
			channel = -1;
		}
		return;
	}
	if (channel >= 0) {
		Effect_audio::get().stop_sound(channel);
	}
	set_all_dirty();
	end_effect();
}

// ---- Fire fields ----

Fire_field_effect::Fire_field_effect(const Tile_pos& p, int duration, bool fixed_length) {
	auto make = [](int shape, int frame, int x, int y, int z) {
		auto obj = make_movable_object(shape, frame);
		if (obj) {
			obj->set_flag(Ireg_game_object::is_temporary);
			obj->move(wrap_tile(x), wrap_tile(y), z);
		}
		return obj;
	};
	auto made = make(895, 0, p.x, p.y, p.z);
	field = made;
	make(224, 2, p.x, p.y - 1, p.z);
	make(224, 4, p.x + 1, p.y, p.z);
	make(224, 1, p.x, p.y + 1, p.z);
	make(224, 3, p.x - 1, p.y, p.z);
	make(224, 5, p.x, p.y, p.z);
	// Counts timer steps, not milliseconds. Duration 50 gives 60 to 109 steps; a duration of 0 or
	// a fixed length gives 10000. The first step comes after 3 to 5 seconds.
	ticks_left = duration == 0 || fixed_length ? 10000 : duration + Random::below(duration) + 10;
	queue(this, now() + 3000 + static_cast<uint64_t>(Random::below(2000)));
}

Fire_field_effect::~Fire_field_effect() {
	field.reset();
}

Game_object* Fire_field_effect::get_field() const {
	return field.lock().get();
}

void Fire_field_effect::on_timer(uint64_t t, uintptr_t udata) {
	if (ticks_left-- > 0) {
		queue(this, t + static_cast<uint64_t>(std_delay()), udata);
		return;
	}
	// The field may have been taken away or turned into another shape meanwhile; only one that is
	// still shape 895 on the map is removed.
	if (auto obj = field.lock(); obj && obj->get_shapenum() == 895 && obj->get_chunk() != nullptr) {
		obj->remove_self();
	}
	end_effect();
}

// ---- Earthquakes ----

Earthquake::Earthquake(int len) : length(len) {
	queue(this, now() + 10);
}

Earthquake::~Earthquake() {
	dequeue(this);
}

bool Earthquake::sound_playing() {
	return earthquake_sound;
}

void Earthquake::on_timer(uint64_t t, uintptr_t udata) {
	if (!earthquake_sound) {
		earthquake_sound = true;
		Effect_audio::get().play_sound(translate_sound_effect(60), 256, 0, 0);
	}
	// Shakes the finished picture by -4 to 4 pixels on each axis: it is copied aside, shown, and
	// copied back. For dx -3 the copy goes from column 3 to column 0 and is 3 columns narrower, so
	// that it stays inside the buffer.
	const int dx = Random::below(9) - 4;
	const int dy = Random::below(9) - 4;
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (Image_buffer8* buf = win != nullptr ? win->get_ibuf() : nullptr) {
		const int w = buf->get_width() - std::abs(dx);
		const int h = buf->get_height() - std::abs(dy);
		const int sx = dx < 0 ? -dx : 0;
		const int sy = dy < 0 ? -dy : 0;
		buf->copy_area(sx, sy, w, h, sx + dx, sy + dy);
		win->show_all();
		buf->copy_area(sx + dx, sy + dy, w, h, sx, sy);
	}
	// Counted before the comparison, so even a length of 0 shakes once. The earthquake deletes
	// itself and so must be made with new and owned by nobody else.
	if (++done >= length) {
		earthquake_sound = false;
		delete this;
		return;
	}
	queue(this, t + 100, udata);
}

// ---- The list ----

Effect_list::~Effect_list() {
	texts.clear();
	effects.clear();
}

// New effects go to the front, so current_weather reports the newest weather, and older effects
// are painted over newer ones.
void Effect_list::add_effect(std::unique_ptr<Special_effect> effect) {
	if (effect) {
		effects.push_front(std::move(effect));
	}
}

// Hands the ownership to the caller. Null means that the effect is not in this list, which
// end_effect takes as the sign to delete it directly.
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

void Effect_list::paint_effects() {
	for (const auto& effect : effects) {
		effect->paint();
	}
}

int Effect_list::current_weather() const {
	for (const auto& effect : effects) {
		if (effect->is_weather()) {
			const int n = static_cast<const Weather_effect&>(*effect).get_weather();
			// Weather with a negative number is only a part of other weather and is passed over.
			if (n >= 0) {
				return n;
			}
		}
	}
	return 0;
}

bool Effect_list::sprites_running() const {
	return std::any_of(effects.begin(), effects.end(), [](const auto& e) { return e->is_sprites(); });
}

// Reaches only the sprites in the list now; those added later keep their own setting.
void Effect_list::set_sprites_run_while_paused(bool on) {
	for (const auto& effect : effects) {
		if (effect->is_sprites()) {
			effect->set_run_while_paused(on);
		}
	}
}

// A distance of 0 removes all weather; otherwise only the weather that finds itself out of range
// of the Avatar goes.
void Effect_list::remove_weather(int dist) {
	Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	const Tile_pos avpos = avatar != nullptr ? avatar->get_tile_pos() : Tile_pos(-1, -1, -1);
	// Destroying one may not touch the others; they are moved out first.
	std::vector<std::unique_ptr<Special_effect>> gone;
	for (auto it = effects.begin(); it != effects.end();) {
		const bool remove = (*it)->is_weather() &&
		                    (dist == 0 || static_cast<const Weather_effect&>(**it).out_of_range(avpos, dist));
		if (remove) {
			gone.push_back(std::move(*it));
			it = effects.erase(it);
		} else {
			++it;
		}
	}
	gone.clear();
	set_all_dirty();
}

void Effect_list::remove_usecode_lightning() {
	std::vector<std::unique_ptr<Special_effect>> gone;
	for (auto it = effects.begin(); it != effects.end();) {
		if ((*it)->is_usecode_lightning()) {
			gone.push_back(std::move(*it));
			it = effects.erase(it);
		} else {
			++it;
		}
	}
	gone.clear();
	set_all_dirty();
}

void Effect_list::remove_all(bool repaint) {
	if (effects.empty() && texts.empty()) {
		return;
	}
	// The lists are emptied by the swap before anything is destroyed, so a destructor that looks
	// at them finds them empty and not half cleared.
	std::list<std::unique_ptr<Special_effect>> gone_effects;
	gone_effects.swap(effects);
	gone_effects.clear();
	std::list<std::unique_ptr<Text_effect>> gone_texts;
	gone_texts.swap(texts);
	gone_texts.clear();
	if (repaint) {
		set_all_dirty();
	}
}
