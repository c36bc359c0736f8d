#ifndef LNTF_OBJS_ANIMATORS_H
#define LNTF_OBJS_ANIMATORS_H

#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "objs/object_sfx.h"
#include "shapes/game_singletons.h"
#include "world/timer_queue.h"

#include <cstdint>
#include <memory>

class Animation_info;
class Field_object;

// What makes an object of an animated shape change on its own: its frames
// step, it jiggles or it sounds. The object's paint starts it, and it stops
// itself on the first tick that finds the object off screen, so that only
// what is seen costs time. The object owns it.
class Animator : public Time_sensitive, public Game_singletons {
public:
	explicit Animator(Game_object* obj);
	// Takes every entry of its own off the timer queue and silences it.
	~Animator() override;
	Animator(const Animator&) = delete;
	Animator& operator=(const Animator&) = delete;

	// The frame the object's record stores.
	virtual int get_frame() const { return object->get_framenum(); }
	virtual void activate() {}
	virtual void deactivate() {}
	// Queued again 20 ms from now and running.
	void restart_soon();
	bool is_animating() const { return animating; }
	int get_deltax() const { return deltax; }
	int get_deltay() const { return deltay; }
	Animator_sound* get_sound() const { return sound.get(); }

protected:
	// The object's screen rectangle grown by `grow` pixels overlaps the
	// window's buffer.
	bool on_screen(int grow) const;
	void mark_dirty(int grow) const;
	void queue_at(uint64_t time);
	// The next 100 ms boundary, where the screen's animators step together.
	static uint64_t next_tick(uint64_t now) { return now / 100 * 100 + 100; }

	Game_object* object;
	uint8_t deltax = 0;
	uint8_t deltay = 0;
	bool animating = false;
	std::unique_ptr<Animator_sound> sound;
};

// Steps through the frames the shape's animation record gives.
class Frame_animator : public Animator {
public:
	explicit Frame_animator(Game_object* obj);
	// The frame range, the delay and the starting index from the record.
	void setup();
	// The next frame by the record's type.
	int next_frame();
	void on_timer(uint64_t now, uintptr_t udata) override;
	int get_first_frame() const { return first_frame; }
	int get_frame_count() const { return frame_count; }

private:
	int frame_delay() const;

	const Animation_info* info = nullptr;
	uint16_t first_frame = 0;
	uint16_t current = 0;
	uint16_t frame_count = 0;
	uint16_t delay_left = 1;
	uint16_t phase = 0;
	int16_t shape = -1;
	uint16_t frame = 0;
};

// Moves a one-frame shape by up to two tiles from its home tile.
class Wiggle_animator : public Animator {
public:
	using Animator::Animator;
	void on_timer(uint64_t now, uintptr_t udata) override;
};

// Only plays the shape's sound.
class Sfx_animator : public Animator {
public:
	using Animator::Animator;
	void on_timer(uint64_t now, uintptr_t udata) override;
};

// A field's frames; while someone is in the field it checks them about
// once a second.
class Field_frame_animator : public Frame_animator {
public:
	explicit Field_frame_animator(Field_object* field);
	void activate() override { activated = true; }
	void deactivate() override { activated = false; }
	bool is_activated() const { return activated; }
	void on_timer(uint64_t now, uintptr_t udata) override;

private:
	Field_object* field;
	bool activated = true;
};

// A frame animator for a shape of several frames, a wiggle for one frame,
// a sound-only animator for a shape that is not animated; made idle.
std::unique_ptr<Animator> make_animator(Game_object* obj);

// Terrain, fixed and movable objects that carry an animator.
class Animated_object : public Terrain_game_object {
public:
	Animated_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0);
	void paint() override;
	Tile_pos get_original_tile_pos() const override;
	Animator* get_animator() const { return animator.get(); }

private:
	std::unique_ptr<Animator> animator;
};

class Animated_ifix_object : public Ifix_game_object {
public:
	Animated_ifix_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0);
	void paint() override;
	Tile_pos get_original_tile_pos() const override;
	void write_ifix(ODataSource& out, bool v2) override;
	Animator* get_animator() const { return animator.get(); }

private:
	std::unique_ptr<Animator> animator;
};

class Animated_ireg_object : public Ireg_game_object {
public:
	Animated_ireg_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0);
	void paint() override;
	Tile_pos get_original_tile_pos() const override;
	int written_frame() const override { return animator->get_frame(); }
	Animator* get_animator() const { return animator.get(); }

private:
	std::unique_ptr<Animator> animator;
};

#endif
