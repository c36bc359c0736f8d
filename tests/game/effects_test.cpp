/*
 * Drives the effects through a small world on a manual clock and checks their frames, places,
 * hits, sounds and queue entries tick by tick. Typically a test builds an effect, hands it to the
 * list through add(), and runs the queue with fx.run() or activate(); then it reads the list, the
 * struck objects or the sound log. Time stands still unless the clock is advanced, so repeated
 * queue runs need a step between them. Missiles adds weapon and ammunition records to the same
 * fixture, and fly() to see a shot to its end.
 */
#include "effects_support.h"

#include "friend/combat_orders.h"
#include "game/clouds_effect.h"
#include "game/effects_rain.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/shape_records.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using namespace effects_test;
namespace ws = test_support::world_shape;

struct Effects : testing::Test {
	Effects_world fx;

	// The list owns the effect from here on. The returned pointer may be followed only while the
	// effect is still listed; after that it serves just as an address for listed().
	template <class T>
	T* add(std::unique_ptr<T> effect) {
		T* raw = effect.get();
		fx.list().add_effect(std::move(effect));
		return raw;
	}
	// Compares addresses and never looks into the effect asked about, so it can be given the
	// pointer of an effect already destroyed.
	bool listed(const Special_effect* effect) {
		const auto& all = fx.list().get_effects();
		return std::any_of(all.begin(), all.end(), [effect](const auto& e) { return e.get() == effect; });
	}
	size_t count_effects() { return fx.list().get_effects().size(); }
};

// ---- The list ----

TEST_F(Effects, KindAnswersOfEveryEffect) {
	struct Case {
		const char* name;
		std::unique_ptr<Special_effect> effect;
		bool weather;
		bool usecode_lightning;
		bool sprites;
	};
	// These effects belong to the vector and are never put in the list. They are in the queue all
	// the same, which shows that building one is enough to enter it.
	std::vector<Case> cases;
	cases.push_back({"sprite", std::make_unique<Sprites_effect>(sprite::three, Tile_pos(100, 100, 0)), false, false,
	                 true});
	cases.push_back({"explosion",
	                 std::make_unique<Explosion_effect>(Tile_pos(100, 100, 0), nullptr, 0, -1, -1, nullptr), false,
	                 false, true});
	cases.push_back({"missile",
	                 std::make_unique<Projectile_effect>(Tile_pos(100, 100, 0), Tile_pos(110, 100, 0), shape::bow,
	                                                     shape::arrow, 4),
	                 false, false, false});
	cases.push_back({"rain", std::make_unique<Rain_drops>(1, 0, 0, true, -1), true, false, false});
	cases.push_back({"clouds", std::make_unique<Clouds_effect>(1, 0, nullptr, 6), true, false, false});
	cases.push_back({"lightning", std::make_unique<Lightning_effect>(1, 0), true, false, false});
	cases.push_back({"usecode lightning", std::make_unique<Lightning_effect>(1, 0, true), true, true, false});
	for (const Case& c : cases) {
		EXPECT_EQ(c.effect->is_weather(), c.weather) << c.name;
		EXPECT_EQ(c.effect->is_usecode_lightning(), c.usecode_lightning) << c.name;
		EXPECT_EQ(c.effect->is_sprites(), c.sprites) << c.name;
		EXPECT_TRUE(fx.queued(c.effect.get())) << c.name;
	}
	// Destroys the effects without any help from the list, so an empty queue means that each took
	// out its own entry.
	cases.clear();
	EXPECT_TRUE(fx.queue().empty()) << "destroyed effects leave no entries";
}

TEST_F(Effects, CurrentWeatherIsTheNewestNumberedOne) {
	EXPECT_EQ(fx.list().current_weather(), 0);
	add(std::make_unique<Clouds_effect>(5, 0, nullptr, 5));
	EXPECT_EQ(fx.list().current_weather(), 5);
	add(std::make_unique<Storm_effect>(5, 0, nullptr));
	EXPECT_EQ(fx.list().current_weather(), 2) << "the newer storm";
	// Parts are numbered -1 and are skipped even when newer.
	add(std::make_unique<Lightning_effect>(5, 0));
	EXPECT_EQ(fx.list().current_weather(), 2);
	// A distance of 0 takes the weather wherever it is: the clouds and the storm here have no egg
	// to measure from and go too. With 20, as in the next test, clouds without an egg stay.
	fx.list().remove_weather(0);
	EXPECT_EQ(fx.list().current_weather(), 0);
	EXPECT_TRUE(fx.list().get_effects().empty());
	EXPECT_TRUE(fx.queue().empty());
}

TEST_F(Effects, RemoveWeatherByDistanceAcrossTheSeam) {
	auto avatar = fx.world().place<Actor>(ws::person, 3070, 100);
	fx.window().set_main_actor(avatar.get());
	// The map wraps at 3072 tiles, so from 3070 to 5 it is 3072 - 3070 + 5 = 7 tiles and not 3065.
	// A plain difference would remove these clouds as well.
	auto near_egg = fx.world().place(ws::egg, 5, 100);    // 7 tiles across the seam
	auto far_egg = fx.world().place(ws::egg, 3045, 100);  // 25 tiles
	auto* near = add(std::make_unique<Clouds_effect>(50, 0, near_egg.get(), 5));
	auto* far = add(std::make_unique<Clouds_effect>(50, 0, far_egg.get(), 5));
	auto* nowhere = add(std::make_unique<Clouds_effect>(50, 0, nullptr, 5));
	auto* sprite = add(std::make_unique<Sprites_effect>(sprite::sixteen, Tile_pos(100, 100, 0)));
	EXPECT_FALSE(nowhere->out_of_range(Tile_pos(0, 0, 0), 1));
	// The limit itself is already out of range: 25 tiles is out at 25 and in at 26.
	EXPECT_TRUE(far->out_of_range(avatar->get_tile_pos(), 25));
	EXPECT_FALSE(far->out_of_range(avatar->get_tile_pos(), 26));
	fx.window().clear_dirty();
	fx.list().remove_weather(20);
	EXPECT_TRUE(listed(near));
	EXPECT_FALSE(listed(far));
	EXPECT_TRUE(listed(nowhere));
	EXPECT_TRUE(listed(sprite));
	// The window lives on in the fixture after the local avatar handle is gone, so it must not
	// keep the pointer.
	fx.window().set_main_actor(nullptr);
}

TEST_F(Effects, RemoveAllOnEmptyListsDoesNotRepaint) {
	fx.window().clear_dirty();
	// The dirty area was cleared just before, so a width of 0 afterwards shows that the call
	// marked nothing, even though true was passed.
	fx.list().remove_all(true);
	EXPECT_EQ(fx.window().get_dirty().w, 0);
	add(std::make_unique<Sprites_effect>(sprite::sixteen, Tile_pos(100, 100, 0)));
	fx.list().add_text("hello", nullptr);
	// One call has to empty the effects, the texts and the queue together.
	fx.list().remove_all(false);
	EXPECT_TRUE(fx.list().get_effects().empty());
	EXPECT_TRUE(fx.list().get_texts().empty());
	EXPECT_TRUE(fx.queue().empty());
}

TEST_F(Effects, RemovedEffectsNeverTickAgain) {
	add(std::make_unique<Sprites_effect>(sprite::sixteen, Tile_pos(100, 100, 0), 0, 0, 0, 0, 5));
	add(std::make_unique<Storm_effect>(3, 0, nullptr));
	add(std::make_unique<Projectile_effect>(Tile_pos(100, 100, 0), Tile_pos(140, 100, 0), shape::bow, shape::arrow,
	                                        1));
	// Lets the three effects tick and queue themselves anew, so that the removal meets entries
	// made during the run and not just those of the constructors.
	fx.run(200);
	fx.list().remove_all(false);
	EXPECT_TRUE(fx.queue().empty());
	// An entry left behind would now come due and call an effect that no longer exists.
	fx.run(5000, 100);
	EXPECT_TRUE(fx.list().get_effects().empty());
}

TEST_F(Effects, SpritesRunWhilePausedOnlyWhenAsked) {
	auto* sprite = add(std::make_unique<Sprites_effect>(sprite::sixteen, Tile_pos(100, 100, 0), 0, 0, 0, 0, 20));
	auto* missile = add(std::make_unique<Projectile_effect>(Tile_pos(100, 100, 0), Tile_pos(200, 100, 0), shape::bow,
	                                                        shape::arrow, 1));
	EXPECT_TRUE(fx.list().sprites_running());
	fx.list().set_sprites_run_while_paused(true);
	EXPECT_TRUE(sprite->runs_while_paused());
	EXPECT_FALSE(missile->runs_while_paused());
	// The clock goes on while the queue is paused, so the missile's entry does fall due in the 500
	// ms. It must be held back by the pause, not by a lack of time.
	fx.queue().pause(fx.now());
	const Tile_pos before = missile->get_pos();
	fx.run(500);
	EXPECT_GT(sprite->get_frame(), 0) << "the sprite went on";
	EXPECT_EQ(missile->get_pos(), before) << "the missile waited";
	fx.queue().resume(fx.now());
}

// ---- Sprites ----

TEST_F(Effects, SpriteRepeatModes) {
	struct Case {
		int sprite;
		int first;
		int repeat;
		std::vector<int> frames; // after each tick; the effect then ends
	} cases[] = {
	    {sprite::three, 0, -1, {1, 2}},             // once
	    {sprite::three, 2, -3, {1, 0}},             // backward
	    {sprite::three, 0, -3, {}},                 // backward from 0 ends at once
	    {sprite::three, 1, 4, {2, 0, 1, 2}},        // a count of frames, round
	    {sprite::three, 0, 0, {}},                  // nothing left to show
	    {sprite::three, 0, -7, {}},                 // no such mode
	    {sprite::missing, 0, -1, {}},               // no frames
	};
	const int delay = fx.window().get_std_delay();
	// The effect ends one tick after its last listed frame. With {1, 2} the first tick shows 1,
	// the second 2, and the third removes it; an empty list means that the first tick removes it.
	// The count of 4 from frame 1 goes 2, 0, 1, 2, past the end of the three frames and round
	// again.
	for (const Case& c : cases) {
		auto* sprite =
		    add(std::make_unique<Sprites_effect>(c.sprite, Tile_pos(100, 100, 0), 1, 2, 0, c.first, c.repeat));
		fx.queue().activate(fx.now()); // the first tick is due at once
		for (size_t i = 0; i < c.frames.size(); ++i) {
			ASSERT_TRUE(listed(sprite)) << c.repeat << " tick " << i;
			EXPECT_EQ(sprite->get_frame(), c.frames[i]) << c.repeat << " tick " << i;
			EXPECT_EQ(sprite->get_xoff(), static_cast<int>(i + 1)) << "steps by its deltas";
			fx.clock.advance(static_cast<uint64_t>(delay));
			fx.queue().activate(fx.now());
		}
		EXPECT_FALSE(listed(sprite)) << c.repeat;
		EXPECT_TRUE(fx.queue().empty()) << c.repeat;
	}
}

TEST_F(Effects, LoopingSpriteEndsOffScreen) {
	// Loop while the frame (7 pixels left of its origin) at its pixel offset
	// overlaps the 320-pixel view: from 300 by 8 a tick, the fifth tick finds
	// it at 332 and ends.
	auto follow = fx.world().place(ws::stone, 100, 100);
	auto* sprite = add(std::make_unique<Sprites_effect>(sprite::three, follow.get(), 300, 50, 8, 0, 0, -2));
	int ticks = 0;
	// At 324 the left edge of the frame is 317, still inside the view; at 332 it is 325, past the
	// edge at 320. The tick that ends the sprite is counted too. The limit of 20 keeps a sprite
	// that loops forever from hanging the test.
	while (listed(sprite) && ticks < 20) {
		fx.queue().activate(fx.now());
		fx.clock.advance(static_cast<uint64_t>(fx.window().get_std_delay()));
		++ticks;
	}
	EXPECT_EQ(ticks, 5);
	EXPECT_TRUE(fx.queue().empty());
}

TEST_F(Effects, SpriteFollowsItsObject) {
	auto follow = fx.world().place(ws::stone, 100, 100);
	auto* sprite = add(std::make_unique<Sprites_effect>(sprite::sixteen, follow.get(), 0, 0, 0, 0, 0, -1));
	EXPECT_EQ(sprite->get_pos(), Tile_pos(100, 100, 0));
	follow->move(104, 101, 2);
	fx.queue().activate(fx.now());
	EXPECT_EQ(sprite->get_pos(), Tile_pos(104, 101, 2));
	// With the object out of the world and the test's handle dropped, the later ticks have nothing
	// to follow, and the last known tile has to stand.
	follow->remove_self();
	follow.reset();
	fx.run(200);
	EXPECT_EQ(sprite->get_pos(), Tile_pos(104, 101, 2)) << "stays where it was";
}

// ---- Explosions ----

TEST_F(Effects, ExplosionHurtsAtAQuarterOfItsFrames) {
	// The blow falls when the frame reaches a quarter of the count, in whole numbers: 3 / 4 is 0,
	// so the first tick hurts, and 16 / 4 is 4, so the fifth does.
	struct Case {
		int sprite;
		int hit_tick; // 1 = the first tick
	} cases[] = {{sprite::three, 1}, {sprite::sixteen, 5}};
	for (const Case& c : cases) {
		fx.set_explosion(shape::fireball, c.sprite, 17);
		auto target = fx.world().place<Struck_object>(ws::stone, 100, 100);
		add(std::make_unique<Explosion_effect>(Tile_pos(100, 100, 0), nullptr, 0, shape::fireball, -1, nullptr));
		// Cleared after the effect is built, so the sound counted below must come from a tick and
		// not from the constructor.
		fx.audio.log.clear();
		int tick = 0;
		while (target->hits.empty() && tick < 20) {
			++tick;
			fx.queue().activate(fx.now());
			fx.clock.advance(static_cast<uint64_t>(fx.window().get_std_delay()));
		}
		EXPECT_EQ(tick, c.hit_tick) << c.sprite;
		ASSERT_EQ(target->hits.size(), 1u);
		EXPECT_EQ(target->hits[0].weapon, shape::fireball);
		EXPECT_TRUE(target->hits[0].explosion);
		ASSERT_EQ(fx.audio.count("at"), 1);
		EXPECT_EQ(fx.audio.log[0], (Sound{"at", 17, 256, Tile_pos(100, 100, 0)}));
		// Runs the remaining frames out: the later ones must not strike the target again, and the
		// effect has to leave the list by itself.
		fx.run(3000);
		EXPECT_EQ(target->hits.size(), 1u) << "once";
		EXPECT_TRUE(fx.list().get_effects().empty());
		// The next round places a new target on the same tile, so the old one has to be gone.
		target->remove_self();
	}
}

TEST_F(Effects, ExplosionChoosesSpriteWeaponAndSound) {
	// Three records with different sprites and sounds, so each result names its source. The
	// missile's record wins over the weapon's for sprite and sound, while the damage is the
	// weapon's if there is one and else the missile's. With neither, shape 704 stands in for both.
	fx.set_explosion(shape::bow, sprite::three, 11);
	fx.set_explosion(shape::arrow, sprite::sixteen, 12);
	fx.set_explosion(704, sprite::wide, 13);
	struct Case {
		int weapon;
		int projectile;
		int sprite;
		int damage_weapon;
		int sound;
	} cases[] = {
	    {shape::bow, shape::arrow, sprite::sixteen, shape::bow, 12},
	    {shape::bow, -1, sprite::three, shape::bow, 11},
	    {-1, shape::arrow, sprite::sixteen, shape::arrow, 12},
	    {-1, -1, sprite::wide, 704, 13},
	};
	for (const Case& c : cases) {
		// Never listed and never ticked: the choices are already made when the constructor
		// returns.
		Explosion_effect boom(Tile_pos(100, 100, 0), nullptr, 0, c.weapon, c.projectile, nullptr);
		EXPECT_EQ(boom.get_sprite(), c.sprite) << c.weapon << "," << c.projectile;
		EXPECT_EQ(boom.get_damage_weapon(), c.damage_weapon);
		EXPECT_EQ(boom.get_sound(), c.sound);
		EXPECT_EQ(boom.get_repeat(), -1);
	}
}

TEST_F(Effects, VolatileExploderIsSetToQualityOneAndRemoved) {
	fx.info(shape::keg).set_shape_flag(Shape_info::is_volatile, true);
	fx.set_explosion(704, sprite::three, -1); // hurts on its first tick
	auto keg = fx.world().place(shape::keg, 100, 100);
	keg->set_quality(40);
	add(std::make_unique<Explosion_effect>(Tile_pos(100, 100, 0), keg.get(), 0, -1, -1, nullptr));
	// The quality changes as soon as the explosion is built, before any tick. Leaving the world
	// waits for the tick that hurts, checked below through the handle, which still reaches the
	// keg.
	EXPECT_EQ(keg->get_quality(), 1);
	fx.queue().activate(fx.now());
	EXPECT_EQ(keg->get_chunk(), nullptr) << "the exploding object leaves the world";
}

TEST_F(Effects, ExplosionMissingFrameHasNoRadius) {
	// A sprite without frames gives no size to take a radius from. The blast then covers just the
	// tile it is on, and the object one tile away is spared.
	fx.set_explosion(shape::fireball, sprite::missing, -1);
	auto target = fx.world().place<Struck_object>(ws::stone, 100, 100);
	auto beside = fx.world().place<Struck_object>(ws::stone, 101, 100);
	add(std::make_unique<Explosion_effect>(Tile_pos(100, 100, 0), nullptr, 0, shape::fireball, -1, nullptr));
	fx.run(100);
	EXPECT_EQ(target->hits.size(), 1u) << "its own tile";
	EXPECT_TRUE(beside->hits.empty());
	EXPECT_TRUE(fx.list().get_effects().empty());
}

TEST_F(Effects, FriendlyFireSparesTheParty) {
	fx.set_explosion(shape::fireball, sprite::wide, -1); // 2 tiles round
	struct Case {
		bool volatile_weapon;
		bool friendly_fire;
		// The caster is hurt if the weapon is volatile or friendly fire is on; either one is
		// enough. The foe is hit in each case, which shows that the blast did happen.
		bool party_hurt;
	} cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
	for (const Case& c : cases) {
		fx.info(shape::fireball).set_shape_flag(Shape_info::is_volatile, c.volatile_weapon);
		fx.set_setting("config/friend/combat/friendly_fire", c.friendly_fire ? "yes" : "no");
		// Has to come after the setting is stored, so that the combat options are read with this
		// round's value.
		read_combat_options();
		auto caster = fx.world().place<Struck_actor>(ws::person, 100, 100);
		caster->set_alignment(1);
		caster->set_party_index(0);
		auto foe = fx.world().place<Struck_actor>(ws::person, 101, 101);
		foe->set_alignment(2);
		// The centre is one tile from both the caster at 100, 100 and the foe at 101, 101. Both
		// are inside the 2 tiles, so distance cannot be what spares the caster.
		add(std::make_unique<Explosion_effect>(Tile_pos(100, 101, 0), nullptr, 0, shape::fireball, -1,
		                                       caster.get()));
		fx.run(1000);
		EXPECT_EQ(foe->hits.size(), 1u);
		EXPECT_EQ(caster->hits.size(), c.party_hurt ? 1u : 0u) << c.volatile_weapon << c.friendly_fire;
		if (!foe->hits.empty()) {
			EXPECT_EQ(foe->hits[0].attacker, caster.get());
		}
		caster->remove_self();
		foe->remove_self();
	}
}

} // namespace

namespace {
using namespace effects_test;
namespace ws = test_support::world_shape;

// ---- Missiles ----

struct Missiles : Effects {
	// Weapon bytes: 7 bit 1 explodes, bit 2 no blocking; 8 bit 0 autohit;
	// 9 bit 0 returns, bits 2-3 speed 4, bits 4-7 rotation; 2-3 ammunition.
	// Ammunition byte 7: bit 1 autohit, bit 2 returns, bit 3 no blocking,
	// bits 4-5 drop type (both: homing), bit 6 explodes.
	void weapon(int shape, test_support::Record_bytes bytes) {
		test_support::add_weapon_record(fx.world().library(), shape, bytes, 1);
	}
	void ammo(int shape, test_support::Record_bytes bytes) {
		test_support::add_ammo_record(fx.world().library(), shape, bytes, 1);
	}
	// Runs until the missile is gone; the number of queue runs.
	int fly(const Special_effect* missile, int limit = 400) {
		// The clock moves half a standard delay a run, the time between two ticks of a missile. At
		// the limit the count is returned with the missile still in flight, so a test that needs
		// the landing has to check what it left.
		int runs = 0;
		while (listed(missile) && runs < limit) {
			fx.queue().activate(fx.now());
			fx.clock.advance(static_cast<uint64_t>(fx.window().get_std_delay() / 2));
			++runs;
		}
		return runs;
	}
};

TEST_F(Missiles, SpeedIsPathStepsPerHalfDelay) {
	struct Case {
		int speed;
		int tiles_after_two_ticks;
	} cases[] = {{4, 8}, {1, 2}, {0, 8}};
	for (const Case& c : cases) {
		// A tick covers as many tiles as the speed on this straight path: two ticks at 4 make 8
		// tiles and at 1 make 2. A speed of 0 also gives 8, so it flies at 4 and does not stand
		// still.
		auto* shot = add(std::make_unique<Projectile_effect>(Tile_pos(100, 100, 0), Tile_pos(160, 100, 0), shape::bow,
		                                                     shape::arrow, c.speed));
		EXPECT_EQ(shot->get_pos(), Tile_pos(100, 100, 0));
		fx.queue().activate(fx.now());
		fx.clock.advance(static_cast<uint64_t>(fx.window().get_std_delay() / 2));
		fx.queue().activate(fx.now());
		EXPECT_EQ(shot->get_pos().x - 100, c.tiles_after_two_ticks) << c.speed;
		EXPECT_EQ(shot->get_frame(), 8 + 4) << "facing east";
		fx.list().remove_all(false);
	}
}

TEST_F(Missiles, AimedObjectFliesThroughWallsAimedTileStops) {
	weapon(shape::bow, {});
	ammo(shape::arrow, {});
	// The row of blocks lies across the straight line from tile 100 to tile 120, so both shots
	// below meet it.
	for (int y = 98; y <= 102; ++y) {
		fx.world().place(ws::wall, 110, y, 0); // 3 x 3 x 3 blocks
	}
	auto shooter = fx.world().place<Struck_actor>(ws::person, 100, 100);
	auto target = fx.world().place<Struck_actor>(ws::person, 120, 100);
	auto* at_object = add(std::make_unique<Projectile_effect>(shooter.get(), target.get(), shape::bow, shape::arrow,
	                                                          shape::arrow, 60, 4));
	fly(at_object);
	EXPECT_EQ(target->hits.size(), 1u) << "through the wall";
	// Same shooter, weapon and missile, and the target still stands on this tile. Only the aim
	// differs, a tile in place of the object, so the aim alone decides whether the wall stops the
	// shot.
	auto* at_tile = add(std::make_unique<Projectile_effect>(shooter.get(), Tile_pos(120, 100, 0), shape::bow,
	                                                        shape::arrow, shape::arrow, 60, 4));
	const size_t before = target->hits.size();
	fly(at_tile);
	EXPECT_EQ(target->hits.size(), before) << "stopped at the wall";
}

TEST_F(Missiles, ReturnWithin49Tiles) {
	// A thrown weapon (ammunition -3) that returns, and is its own missile.
	weapon(shape::axe, {{9, 0x01}, {2, 0xFD}, {3, 0xFF}});
	ammo(shape::axe, {});
	struct Case {
		int distance;
		bool returns;
	} cases[] = {{50, false}, {30, true}, {49, true}};
	for (const Case& c : cases) {
		auto thrower = fx.world().place<Struck_actor>(ws::person, 100, 100);
		auto* shot = add(std::make_unique<Projectile_effect>(thrower.get(), Tile_pos(100 + c.distance, 100, 0),
		                                                     shape::axe, shape::axe, shape::axe, 60, 4));
		fly(shot);
		// fly() stops as soon as the outward missile is gone, so an effect still listed is the
		// flight back. At 50 tiles there must be none.
		const bool flying_back = !fx.list().get_effects().empty();
		EXPECT_EQ(flying_back, c.returns) << c.distance;
		if (flying_back) {
			auto* back = dynamic_cast<Projectile_effect*>(fx.list().get_effects().front().get());
			ASSERT_NE(back, nullptr);
			EXPECT_TRUE(back->is_return_leg());
			fly(back);
		}
		Game_object_vector far;
		Game_object::search_nearby_at(far, Tile_pos(100 + c.distance, 100, 0), shape::axe, 4, 0);
		EXPECT_EQ(far.empty(), c.returns) << "where it fell: " << c.distance;
		Game_object_vector home;
		Game_object::search_nearby_at(home, Tile_pos(100, 100, 0), shape::axe, 2, 0);
		// The axe may end in the thrower's hands or on the ground within 2 tiles, and either
		// counts as returned.
		const bool held = thrower->find_content(shape::axe, c_any_qual, c_any_framenum) != nullptr;
		EXPECT_EQ(held || !home.empty(), c.returns) << "back with the thrower: " << c.distance;
		// The axe of the first round lies near tile 150. Left there, it would be found by the
		// third round, which searches 4 tiles round 149 and expects nothing.
		for (Game_object* obj : far) {
			obj->remove_self();
		}
		for (Game_object* obj : home) {
			obj->remove_self();
		}
		thrower->remove_self();
	}
}

TEST_F(Missiles, DropTypes) {
	struct Case {
		int drop_type;
		bool hit;
		bool dropped;
	} cases[] = {{0, false, true}, {0, true, false}, {2, true, true}, {2, false, true}};
	for (const Case& c : cases) {
		// Splits the arrow's number into two bytes: 720 is 0x2D0, so 0xD0 goes in byte 2 and 0x02
		// in byte 3. The drop type goes in bits 4 and 5 of the ammunition byte, so type 2 is 0x20.
		weapon(shape::bow, {{2, shape::arrow & 0xFF}, {3, shape::arrow >> 8}});
		ammo(shape::arrow, {{7, static_cast<uint8_t>(c.drop_type << 4)}});
		auto shooter = fx.world().place<Struck_actor>(ws::person, 100, 100);
		auto target = fx.world().place<Struck_actor>(ws::person, 110, 100);
		// Makes try_hit refuse the blow, so a miss comes from this flag and not from chance.
		target->accept_hits = c.hit;
		auto* shot = add(std::make_unique<Projectile_effect>(shooter.get(), target.get(), shape::bow, shape::arrow,
		                                                     shape::arrow, 60, 4));
		fly(shot);
		EXPECT_EQ(target->hits.size(), c.hit ? 1u : 0u);
		Game_object_vector lying;
		Game_object::search_nearby_at(lying, Tile_pos(110, 100, 0), shape::arrow, 3, 0);
		EXPECT_EQ(lying.size(), c.dropped ? 1u : 0u) << c.drop_type << c.hit;
		for (Game_object* obj : lying) {
			// A dropped missile has to be a lasting object that can be picked up. It is removed
			// after the checks, because the next round searches the same tiles and counts what
			// lies there.
			EXPECT_TRUE(obj->get_flag(Ireg_game_object::okay_to_take));
			EXPECT_FALSE(obj->get_flag(Ireg_game_object::is_temporary));
			obj->remove_self();
		}
		shooter->remove_self();
		target->remove_self();
	}
}

TEST_F(Missiles, ExplodingMissileLeavesAnExplosion) {
	weapon(shape::fireball, {{7, 0x02}});
	auto caster = fx.world().place<Struck_actor>(ws::person, 100, 100);
	auto target = fx.world().place<Struck_actor>(ws::person, 106, 100);
	auto* shot = add(std::make_unique<Projectile_effect>(caster.get(), target.get(), shape::fireball, -1,
	                                                     shape::arrow, 60, 4));
	// The run that ends the missile puts the explosion in its place, and fly() stops there, before
	// the explosion can finish and leave the list.
	fly(shot, 10);
	ASSERT_EQ(count_effects(), 1u);
	const auto* boom = dynamic_cast<const Explosion_effect*>(fx.list().get_effects().front().get());
	ASSERT_NE(boom, nullptr);
	EXPECT_EQ(boom->get_weapon(), shape::fireball);
	EXPECT_EQ(boom->get_pos().z, target->footprint_center().z + 2) << "raised by half the target's height";
	EXPECT_EQ(boom->get_attacker(), caster.get());
}

TEST_F(Missiles, HomingMissileRetargetsAndSparesTheParty) {
	weapon(shape::fireball, {{7, 0x02}});
	// 0x30 sets both drop type bits, which makes the missile a homing one instead of one that
	// falls to the ground.
	ammo(shape::arrow, {{7, 0x30}}); // homing
	fx.set_explosion(shape::fireball, sprite::blast, 30);
	auto caster = fx.world().place<Struck_actor>(ws::person, 100, 100);
	caster->set_party_index(0);
	auto first = fx.world().place<Struck_actor>(ws::person, 104, 100);
	first->set_alignment(2);
	auto second = fx.world().place<Struck_actor>(ws::person, 112, 100);
	second->set_alignment(2);
	// Nearer to the first target than the second one is, 4 tiles against 8, and of the same
	// alignment. Only the party index tells it from a foe, so passing it over shows that
	// membership counts.
	auto friendly = fx.world().place<Struck_actor>(ws::person, 108, 101);
	friendly->set_alignment(2);
	friendly->set_party_index(1);
	auto* shot = add(std::make_unique<Projectile_effect>(caster.get(), first.get(), shape::fireball, shape::arrow,
	                                                     shape::arrow, 60, 4));
	// The first target is 4 tiles away and the speed is 4, so one tick arrives. The missile is
	// then replaced in the list by the homing effect.
	fx.queue().activate(fx.now());
	ASSERT_FALSE(listed(shot));
	ASSERT_EQ(count_effects(), 1u);
	auto* homing = dynamic_cast<Homing_projectile*>(fx.list().get_effects().front().get());
	ASSERT_NE(homing, nullptr);
	EXPECT_EQ(homing->get_target(), first.get());
	EXPECT_EQ(fx.audio.count("at"), 1);
	// The object stays in the world, so the homing effect has to give it up because of the flag
	// and not because it is gone.
	first->set_flag(Ireg_game_object::dead);
	fx.run(300, 50);
	EXPECT_EQ(homing->get_target(), second.get()) << "the nearest hostile that is alive";
	fx.run(20000, 100);
	EXPECT_TRUE(fx.list().get_effects().empty()) << "gone after 20 s";
	EXPECT_FALSE(second->hits.empty());
	EXPECT_TRUE(friendly->hits.empty());
	EXPECT_TRUE(caster->hits.empty());
	// The sound started once with the homing effect has to be stopped once at its end, or it would
	// go on without an owner.
	EXPECT_EQ(fx.audio.count("stop"), 1);
	EXPECT_TRUE(fx.queue().empty());
}

// ---- Fire fields and earthquakes ----

TEST_F(Effects, FireFieldLivesItsTicks) {
	// Tile 3071 is the last column, so the flame to the east has to wrap to column 0, where the
	// search below looks for it.
	auto* fire = add(std::make_unique<Fire_field_effect>(Tile_pos(3071, 100, 0), 5));
	Game_object* field = fire->get_field();
	ASSERT_NE(field, nullptr);
	EXPECT_EQ(field->get_shapenum(), shape::field);
	EXPECT_TRUE(field->get_flag(Ireg_game_object::is_temporary));
	// For an argument of 5 the ticks are held to a range, 15 to 19, and not to one value. With 0,
	// or with true as the third argument, the count is 10000, as the end of the test checks.
	EXPECT_GE(fire->get_ticks_left(), 15);
	EXPECT_LE(fire->get_ticks_left(), 19);
	Game_object_vector flames;
	Game_object::search_nearby_at(flames, Tile_pos(3071, 100, 0), shape::flame, 1, 0);
	EXPECT_EQ(flames.size(), 5u);
	Game_object_vector east;
	Game_object::search_nearby_at(east, Tile_pos(0, 100, 0), shape::flame, 0, 0);
	ASSERT_EQ(east.size(), 1u) << "east of the last column is the first";
	EXPECT_EQ(east[0]->get_framenum(), 4);
	// The 20 delays cover the most ticks allowed above, 19, and the 5 seconds leave room for the
	// field to end.
	fx.run(5000 + 20u * static_cast<uint64_t>(fx.window().get_std_delay()), 20);
	EXPECT_FALSE(listed(fire));
	Game_object_vector fields;
	Game_object::search_nearby_at(fields, Tile_pos(3071, 100, 0), shape::field, 1, 0);
	EXPECT_TRUE(fields.empty());
	Game_object_vector left;
	Game_object::search_nearby_at(left, Tile_pos(3071, 100, 0), shape::flame, 1, 0);
	EXPECT_EQ(left.size(), 5u) << "the flames keep their own life";
	EXPECT_EQ(Fire_field_effect(Tile_pos(10, 10, 0), 0).get_ticks_left(), 10000);
	EXPECT_EQ(Fire_field_effect(Tile_pos(10, 10, 0), 7, true).get_ticks_left(), 10000);
}

TEST_F(Effects, EarthquakeShakesItsLengthWithOneSound) {
	// Ticks at 10, 110, ... 910 ms: the tenth ends it.
	auto* quake = new Earthquake(10);
	// Nine ticks fall in the 900 ms, the last at 810. The tenth is due at 10 + 9 * 100 = 910, so
	// it comes in the next 20 ms, and the quake and its sound must still be there in between.
	fx.run(900);
	EXPECT_TRUE(fx.queued(quake));
	EXPECT_TRUE(Earthquake::sound_playing());
	fx.run(20);
	EXPECT_TRUE(fx.queue().empty());
	EXPECT_EQ(fx.audio.count("play"), 1) << "one sound";
	EXPECT_EQ(fx.audio.log.front().num, 60);
	EXPECT_FALSE(Earthquake::sound_playing());
	EXPECT_TRUE(fx.queue().empty());
}

} // namespace
