/*
 * Builds the world the effect tests run in: standard shapes plus the effects' own, a made sprites
 * archive, a private configuration, a recorder in place of the sound side and a clock moved by
 * hand. The constructor swaps the global configuration, audio hook and tick count for its own, and
 * the destructor puts back the first two. Tests then move time with run(), which steps the clock
 * and lets the timer queue call whatever is due.
 */
#include "effects_support.h"

#include "app/main_loop.h"
#include "files/file_spec.h"
#include "game/background_noise.h"
#include "shapes/shapeinf/explosion_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/vga_file.h"

#include <optional>
#include <stdexcept>

namespace effects_test {
namespace {
std::vector<test_support::World_shape> effect_shapes() {
	using test_support::World_shape;
	std::vector<World_shape> shapes = test_support::standard_world_shapes();
	World_shape arrow;
	arrow.shape = shape::arrow;
	arrow.height = 0;
	arrow.frames = 32;
	shapes.push_back(arrow);
	for (int s : {shape::bow, shape::fireball, shape::axe, shape::keg, shape::field, shape::flame}) {
		World_shape plain;
		plain.shape = s;
		plain.frames = s == shape::flame ? 6 : 1;
		shapes.push_back(plain);
	}
	return shapes;
}

std::vector<test_support::World_shape> sprite_shapes() {
	using test_support::World_shape;
	const auto sheet = [](int shape, int frames, int tiles) {
		World_shape s;
		s.shape = shape;
		s.xtiles = tiles;
		s.ytiles = tiles;
		s.height = 0;
		s.frames = frames;
		return s;
	};
	return {sheet(0, 28, 1), sheet(2, 1, 1), sheet(sprite::three, 3, 1), sheet(sprite::sixteen, 16, 1),
	        sheet(sprite::blast, 16, 2), sheet(sprite::single, 1, 1), sheet(sprite::wide, 4, 4)};
}
} // namespace

Effects_world::Effects_world(int game) : world_(std::make_unique<test_support::World>(effect_shapes(), game)) {
	// The world is already built here, in the initializer list, so config still meant the earlier
	// store while that went on.
	saved_config_ = config;
	store_.read_file(dir_.str() + "/orvan.cfg");
	config = &store_;
	Random::seed(5);
	Effect_audio::set(&audio);
	world_->folders().write_static("sprites.vga", test_support::world_shapes_archive(sprite_shapes()));
	world_->library().get_file(shape_file_sprites)->load_files(File_spec("<STATIC>/sprites.vga"), std::nullopt);
	window().set_view_size(320, 200);
	window().set_roof_lift(255);
	window().set_scroll(90, 90);
	// The main loop's tick count is the test clock's, whatever an earlier
	// game set-up left in it.
	main_loop_ticks = static_cast<uint32_t>(clock.now());
	// A new window holds one entry, its ambient music; the effects are
	// watched here on a queue of their own entries, so the music is taken off.
	if (queue().size() != 1 || queue().begin()->second.target() != window().get_background_noise()) {
		throw std::logic_error("a new window's queue holds only its ambient music");
	}
	queue().remove(window().get_background_noise());
}

Effects_world::~Effects_world() {
	// The effects go first, while the recorder is still set and can take their last calls. The
	// hook and config are reset next, because audio and store_ die with this object.
	list().remove_all(false);
	Effect_audio::set(nullptr);
	config = saved_config_;
}

void Effects_world::set_setting(const std::string& key, const std::string& value) {
	store_.set_string_value(key.c_str(), value, false);
}

void Effects_world::set_explosion(int shape, int sprite_num, int sfx) {
	auto rec = std::make_unique<Explosion_info>();
	rec->sprite = sprite_num;
	rec->sfx = sfx;
	info(shape).set_explosion_info(std::move(rec));
}

// The clock moves before the queue runs, and a part step counts as a whole one: 25 ms by steps of
// 10 advances 30. A step of 0 would never end.
void Effects_world::run(uint64_t ms, uint64_t step) {
	for (uint64_t t = 0; t < ms; t += step) {
		clock.advance(step);
		queue().activate(clock.now());
	}
}

bool Effects_world::queued(const Time_sensitive* obj) const {
	// The cursor is limited to the object's entries, so finding a first one is the whole answer.
	Timer_queue_cursor cursor(*world_->window().get_tqueue(), obj);
	Time_sensitive* found = nullptr;
	uintptr_t udata = 0;
	return cursor.next(found, udata);
}

} // namespace effects_test
