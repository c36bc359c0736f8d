#ifndef LNTF_GAME_EFFECTS_RAIN_H
#define LNTF_GAME_EFFECTS_RAIN_H

#include "game/effects.h"
#include "shapes/shape_library.h"

#include <array>

// One particle of rain, snow, sparkles or fog: shape 0 of the sprites file;
// frame -1 until it is first placed.
class Particle : public ShapeID {
public:
	Particle() : ShapeID(0, -1, shape_file_sprites) {}
	~Particle() override = default;
};

// A particle with its world pixel position and its animation direction.
struct Particle_slot {
	Particle particle;
	int x = -1;
	int y = -1;
	bool rising = true;
};

// The step of a particle: its frame cycle and its move.
class Particledrop {
public:
	// x, y relative to the view's top-left pixel; w, h the view's size;
	// ox, oy the view's origin in world pixels.
	virtual void advance(Particle_slot& p, int x, int y, int w, int h, int ox, int oy) = 0;
	virtual ~Particledrop() = default;
};

// Frames first .. last and back (or a random start with a random direction),
// speed pixels right and down per step.
template <int first, int last, int speed, bool random_start>
class Basicdrop final : public Particledrop {
public:
	void advance(Particle_slot& p, int x, int y, int w, int h, int ox, int oy) override;
};

// Draws the rectangles of a particle effect's random numbers.
int particle_random();

template <int first, int last, int speed, bool random_start>
void Basicdrop<first, last, speed, random_start>::advance(Particle_slot& p, int x, int y, int w, int h, int ox,
                                                         int oy) {
	int frame = p.particle.get_framenum();
	if (frame < 0) {
		frame = first;
		if constexpr (random_start) {
			const int r = particle_random();
			if ((r & 1) != 0) {
				p.rising = !p.rising;
			}
			frame = r % 2 + particle_random() % 6 + first;
		}
	} else if (p.rising) {
		if (frame >= last - 1) {
			frame = last;
			p.rising = false;
		} else {
			++frame;
		}
	} else {
		if (frame <= first + 1) {
			frame = first;
			p.rising = true;
		} else {
			--frame;
		}
	}
	p.particle.set_frame(frame);
	const bool inside = x >= 0 && x < w && y >= 0 && y < h;
	bool stays = inside;
	if constexpr (random_start) {
		stays = stays && frame != last;
	}
	if (stays) {
		p.x += speed;
		p.y += speed;
		return;
	}
	const int r = particle_random();
	const int xr = w - w / 8;
	const int yr = h - h / 4;
	p.x = ox + (xr > 0 ? r % xr : 0);
	p.y = oy + (yr > 0 ? r % yr : 0);
}

// Rain, snow, sparkles or the particles of fog: up to 200 particles held in
// the effect itself. A gradual effect grows from none and thins during its
// last 2.5 seconds; kind 3 moves and shows under roofs and with gumps open.
template <class Drop>
class Rain_effect final : public Weather_effect {
public:
	static constexpr int max_particles = 200;

	Rain_effect(int duration, int delay, int count, bool gradual, int kind, int weather = -1,
	            Game_object* egg = nullptr)
	    : Weather_effect(duration, delay, weather, egg), num_particles(count < max_particles ? count : max_particles),
	      gradual(gradual), kind(kind) {}
	~Rain_effect() override = default;

	void on_timer(uint64_t now, uintptr_t udata) override;
	void paint() override;

	int get_num_particles() const { return num_particles; }
	bool is_gradual() const { return gradual; }
	int get_kind() const { return kind; }
	const Particle_slot& get_particle(int i) const { return particles[static_cast<size_t>(i)]; }

private:
	std::array<Particle_slot, max_particles> particles{};
	int num_particles;
	bool gradual;
	Drop drop;
	int kind;
};

// The shared parts of the particle effects' ticks.
namespace rain_detail {
// The new particle count for a step at now of an effect ending at end.
int next_count(int count, uint64_t now, uint64_t end);
// Whether particles move (and, for painting, show) now.
bool particles_move(int kind);
bool particles_show(int kind);
// The game view's size and origin in world pixels.
struct View {
	int w;
	int h;
	int ox;
	int oy;
	bool holds(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
};
View view();
void particle_dirty(const ShapeID& sid, int x, int y);
void finish_step(Weather_effect* effect, uint64_t now, uint64_t end, uintptr_t udata, bool& ended);
void draw(const ShapeID& sid, int x, int y);
void set_painted();
} // namespace rain_detail

template <class Drop>
void Rain_effect<Drop>::on_timer(uint64_t now, uintptr_t udata) {
	if (gradual) {
		num_particles = rain_detail::next_count(num_particles, now, stop_time);
	}
	if (rain_detail::particles_move(kind)) {
		const rain_detail::View v = rain_detail::view();
		for (int i = 0; i < num_particles; ++i) {
			Particle_slot& p = particles[static_cast<size_t>(i)];
			const int x = p.x - v.ox;
			const int y = p.y - v.oy;
			if (v.holds(x, y)) {
				rain_detail::particle_dirty(p.particle, x, y);
			}
			drop.advance(p, x, y, v.w, v.h, v.ox, v.oy);
		}
		rain_detail::set_painted();
	}
	bool ended = false;
	rain_detail::finish_step(this, now, stop_time, udata, ended);
}

template <class Drop>
void Rain_effect<Drop>::paint() {
	if (!rain_detail::particles_show(kind)) {
		return;
	}
	const rain_detail::View v = rain_detail::view();
	for (int i = 0; i < num_particles; ++i) {
		const Particle_slot& p = particles[static_cast<size_t>(i)];
		const int x = p.x - v.ox;
		const int y = p.y - v.oy;
		if (v.holds(x, y) && p.particle.get_framenum() >= 0) {
			rain_detail::draw(p.particle, x, y);
			rain_detail::particle_dirty(p.particle, x, y);
		}
	}
	rain_detail::set_painted();
}

using Rain_drops = Rain_effect<Basicdrop<3, 7, 6, false>>;
using Snow_flakes = Rain_effect<Basicdrop<13, 20, 1, false>>;
// Sparkles and the particles of fog.
using Sparkles = Rain_effect<Basicdrop<21, 27, 0, true>>;

#endif
