// The actions an actor runs step by step: their delays and frames, the
// check around member steps that may replace the actor's action, weak
// objects that go while an action waits, picking up and putting down.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "support/actor_fixtures.h"
#include "support/grid_world.h"
#include "support/usecode_recorder.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

using test_support::Grid_world;
namespace ws = test_support::world_shape;

namespace {

// A small world with a walking actor at (3071, 20) and a recording usecode
// machine.
class Actions : public testing::Test {
public:
	struct Step {
		int delay;
		int frame;
	};

protected:
	Actions() {
		grid.lay({
		             ".........",
		             "....S....",
		             ".........",
		         },
		         3067, 19);
		actor = grid.add_walker(grid.mark('S'));
		grid.window().set_usecode(&usecode);
	}
	~Actions() override { grid.window().set_usecode(nullptr); }

	// Steps the action until it ends (at most 20 steps), noting each delay
	// and the frame of obj after it.
	static std::vector<Step> run(Actor_action& act, Actor* actor, const Game_object* obj) {
		std::vector<Step> steps;
		for (int i = 0; i < 20; i++) {
			const int delay = act.step(actor);
			steps.push_back({delay, obj->get_framenum()});
			if (delay == 0) {
				break;
			}
		}
		return steps;
	}

	Grid_world grid;
	test_support::Usecode_recorder usecode;
	std::shared_ptr<Actor> actor;
};

bool operator==(const Actions::Step& a, const Actions::Step& b) {
	return a.delay == b.delay && a.frame == b.frame;
}

void PrintTo(const Actions::Step& s, std::ostream* os) {
	*os << "{" << s.delay << ", " << s.frame << "}";
}

using Steps = std::vector<Actions::Step>;

TEST_F(Actions, DelaysAndFramesByClass) {
	const int8_t frames[] = {3, -1, 4};
	Frames_actor_action shown(frames, 3, 200);
	EXPECT_EQ(shown.get_speed(), 200);
	EXPECT_EQ(run(shown, actor.get(), actor.get()), (Steps{{200, 3}, {200, 3}, {200, 4}, {0, 4}}));

	// Four frames, two cycles, from frame 2.
	auto lamp = grid.world().place(ws::person, 3068, 19, 0, 2);
	Object_animate_actor_action animate(lamp.get(), 4, 2, 50);
	EXPECT_EQ(run(animate, actor.get(), lamp.get()),
	          (Steps{{50, 3}, {50, 0}, {50, 1}, {50, 2}, {50, 3}, {0, 0}}));
	// The shape's own frame count; one without frames ends at once.
	auto blank = grid.world().place(999, 3069, 21, 0);
	Object_animate_actor_action empty(blank.get(), 3, 50);
	EXPECT_EQ(run(empty, actor.get(), blank.get()), (Steps{{0, 0}}));
	lamp->change_frame(30);
	Object_animate_actor_action whole(lamp.get(), 1, 10);
	EXPECT_EQ(run(whole, actor.get(), lamp.get()), (Steps{{10, 31}, {0, 0}}));

	// Facing a tile to the north-east shows the north standing frame.
	actor->change_frame(16);
	const Tile_pos here = actor->get_tile_pos();
	Face_pos_actor_action face(Tile_pos(wrap_tile(here.x + 3), here.y - 2, 0), 80);
	EXPECT_EQ(run(face, actor.get(), actor.get()), (Steps{{80, 0}, {0, 0}}));
	Face_pos_actor_action west(Tile_pos(wrap_tile(here.x - 3), here.y + 1, 0), 80);
	EXPECT_EQ(run(west, actor.get(), actor.get()), (Steps{{80, 32}, {0, 32}}));

	// A move happens once.
	const Tile_pos across(1, 21, 0);
	Move_actor_action move(across);
	EXPECT_EQ(move.step(actor.get()), 100);
	EXPECT_EQ(actor->get_tile_pos(), across);
	EXPECT_EQ(move.step(actor.get()), 0);
	Move_actor_action stay(across);
	EXPECT_EQ(stay.step(actor.get()), 0);

	Null_action nothing;
	EXPECT_EQ(nothing.step(actor.get()), 0);
	EXPECT_EQ(nothing.get_speed(), 0);
	Tile_pos dest;
	EXPECT_FALSE(nothing.get_destination(dest));
	// An action that is no walk answers with a new straight walk there.
	nothing.set_formation_walk(true);
	std::unique_ptr<Actor_action> walk(nothing.route_to_tile(actor.get(), here, across));
	ASSERT_NE(walk, nullptr);
	EXPECT_FALSE(nothing.get_formation_walk());
	EXPECT_FALSE(walk->uses_smart_path());
	ASSERT_TRUE(walk->get_destination(dest));
	EXPECT_EQ(dest, across);
}

TEST_F(Actions, MovingTheAvatarCentresTheView) {
	grid.window().set_main_actor(actor.get());
	Move_actor_action move(Tile_pos(1, 30, 0));
	EXPECT_EQ(move.step(actor.get()), 100);
	// 40 x 25 tiles of view around the tile.
	EXPECT_EQ(grid.window().get_scrolltx(), wrap_tile(1 - 20));
	EXPECT_EQ(grid.window().get_scrollty(), 30 - 12);
	grid.window().set_main_actor(nullptr);
}

TEST_F(Actions, SequencesAndGroups) {
	// One member and speed 100: one step that answers 100, then the end.
	Sequence_actor_action one(new Null_action);
	EXPECT_EQ(one.step(actor.get()), 100);
	EXPECT_EQ(one.step(actor.get()), 0);
	EXPECT_EQ(one.step(actor.get()), 0);

	// Speed 0: the next member starts in the step the one before ends.
	Sequence_actor_action quick(new Frames_actor_action(3, 50), new Frames_actor_action(4, 70));
	quick.set_speed(0);
	EXPECT_EQ(run(quick, actor.get(), actor.get()), (Steps{{50, 3}, {70, 4}, {0, 4}}));
	// With its speed, the sequence pauses between members.
	Sequence_actor_action paced(new Frames_actor_action(5, 50), new Frames_actor_action(6, 70));
	EXPECT_EQ(run(paced, actor.get(), actor.get()), (Steps{{50, 5}, {100, 5}, {70, 6}, {100, 6}, {0, 6}}));

	// A group steps its members side by side and answers the longest delay.
	auto other = grid.world().place(ws::person, 3068, 19, 0);
	const int8_t two[] = {7, 8};
	Group_actor_action group(new Frames_actor_action(two, 2, 40, other.get()), new Frames_actor_action(9, 90));
	EXPECT_EQ(group.step(actor.get()), 90);
	EXPECT_EQ(group.get_speed(), 90);
	EXPECT_EQ(other->get_framenum(), 7);
	EXPECT_EQ(actor->get_framenum(), 9);
	EXPECT_EQ(group.step(actor.get()), 40);
	EXPECT_EQ(other->get_framenum(), 8);
	EXPECT_EQ(group.step(actor.get()), 0);
	EXPECT_EQ(group.get_speed(), 0);

	// A member that has finished is not stepped again while a longer one
	// goes on (its sound would play at each step); nor is a short member of
	// a sequence of any length.
	auto* once = new test_support::Counting_action({});
	auto* longer = new test_support::Counting_action({30, 30});
	Group_actor_action uneven(std::vector<Actor_action*>{once, nullptr, longer});
	EXPECT_EQ(uneven.step(actor.get()), 30);
	EXPECT_EQ(uneven.step(actor.get()), 30);
	EXPECT_EQ(uneven.step(actor.get()), 0);
	EXPECT_EQ(once->steps, 1);
	EXPECT_EQ(longer->steps, 3);
	std::vector<Actor_action*> six;
	for (int i = 0; i < 6; ++i) {
		six.push_back(new Frames_actor_action(static_cast<int8_t>(i), 10));
	}
	Sequence_actor_action many(six);
	many.set_speed(0);
	int frames_shown = 0;
	while (many.step(actor.get()) != 0) {
		++frames_shown;
	}
	EXPECT_EQ(frames_shown, 6);
	EXPECT_EQ(actor->get_framenum(), 5);
}

// A member whose step gives the actor another action, as usecode or a
// schedule may; counts its own destruction.
class Replacing_action : public Actor_action {
public:
	enum class How { assign_new, same_address, nothing };
	Replacing_action(How h, int* gone) : how(h), destroyed(gone) {}
	~Replacing_action() override { ++*destroyed; }
	int step(Actor* actor) override {
		switch (how) {
		case How::assign_new:
			actor->assign_action(new Null_action);
			break;
		case How::same_address:
			// The actor's action is ended and a new one made where it was.
			if (Actor_action* current = actor->get_action()) {
				current->~Actor_action();
				new (current) Null_action();
			}
			break;
		case How::nothing:
			break;
		}
		return 500;
	}

private:
	How how;
	int* destroyed;
};

TEST_F(Actions, AMemberStepThatReplacesTheActionEndsItsContainer) {
	// The counters outlive the actions: the retired ones go with the actor.
	static int gone[2];
	static int second[2];
	gone[0] = gone[1] = second[0] = second[1] = 0;
	for (const bool group : {false, true}) {
		Actor_action* member = new Replacing_action(Replacing_action::How::assign_new, &gone[group]);
		Actor_action* after = new Replacing_action(Replacing_action::How::nothing, &second[group]);
		Actor_action* container = group ? static_cast<Actor_action*>(new Group_actor_action(member, after))
		                                : new Sequence_actor_action(member, after);
		actor->assign_action(container);
		// The container is retired during its own step, with its members,
		// and kept until the actor's next timer call; it answers 0 and
		// steps nothing further.
		EXPECT_EQ(container->step(actor.get()), 0) << group;
		EXPECT_EQ(gone[group], 0);
		EXPECT_EQ(second[group], 0);
		ASSERT_FALSE(actor->get_retired_actions().empty());
		EXPECT_EQ(actor->get_retired_actions().back().get(), container);
		ASSERT_NE(actor->get_action(), nullptr);
		EXPECT_NE(actor->get_action(), container);
		EXPECT_EQ(actor->get_action()->step(actor.get()), 0);
		actor->assign_action(nullptr);
	}
}

TEST_F(Actions, AReplacementAtTheOldAddressIsSeenByItsSerial) {
	int gone = 0;
	actor->assign_action(new Null_action);
	const Actor_action* before = actor->get_action();
	const int32_t serial = before->get_serial();
	Replacing_action recycle(Replacing_action::How::same_address, &gone);
	bool changed = false;
	EXPECT_EQ(Actor_action::step_checked(&recycle, actor.get(), changed), 0);
	EXPECT_TRUE(changed);
	EXPECT_EQ(actor->get_action(), before);
	EXPECT_NE(actor->get_action()->get_serial(), serial);

	Replacing_action quiet(Replacing_action::How::nothing, &gone);
	EXPECT_EQ(Actor_action::step_checked(&quiet, actor.get(), changed), 500);
	EXPECT_FALSE(changed);
	// Without any action on the actor, nothing changes either.
	actor->assign_action(nullptr);
	EXPECT_EQ(Actor_action::step_checked(&quiet, actor.get(), changed), 500);
	EXPECT_FALSE(changed);
}

// Keeps itself when retired, as a walk does.
class Keeping_action : public Actor_action {
public:
	explicit Keeping_action(int* gone) : destroyed(gone) {}
	~Keeping_action() override { ++*destroyed; }
	int step(Actor*) override { return 10; }
	Actor_action* retire() override { return this; }

private:
	int* destroyed;
};

TEST_F(Actions, RetiredActionsLiveUntilTheActorLetsThemGo) {
	int plain = 0;
	int kept = 0;
	auto solo = Game_object::create<Actor>(ws::person, 0);
	solo->set_frame_time(100);
	solo->assign_action(new Replacing_action(Replacing_action::How::nothing, &plain));
	solo->assign_action(new Keeping_action(&kept));
	EXPECT_EQ(plain, 0); // kept until the actor's next timer call
	Actor_action* keeper = solo->get_action();
	solo->assign_action(keeper); // the same action again: nothing happens
	EXPECT_EQ(kept, 0);
	EXPECT_EQ(solo->get_frame_time(), 100);
	solo->assign_action(nullptr);
	EXPECT_EQ(solo->get_frame_time(), 0);
	EXPECT_EQ(solo->get_action(), nullptr);
	EXPECT_EQ(kept, 0); // alive until the actor lets it go
	solo.reset();
	EXPECT_EQ(kept, 1);
	EXPECT_EQ(plain, 1);
}

TEST_F(Actions, SerialNumbersAreNewForEveryAction) {
	Null_action a;
	Null_action b;
	EXPECT_NE(a.get_serial(), b.get_serial());
	EXPECT_GT(b.get_serial(), a.get_serial());
	EXPECT_FALSE(a.get_formation_walk());
}

TEST_F(Actions, ObjectsGoneWhileTheActionWaits) {
	auto stone = grid.world().place(ws::stone, 3068, 19, 0);
	Frames_actor_action frames(5, 60, stone.get(), 12);
	Activate_actor_action activate(stone.get());
	Usecode_actor_action script(400, stone.get(), 2);
	Change_actor_action change(stone.get(), ws::block, 0, 3);
	Pickup_actor_action pickup(stone.get(), 30);
	Play_sfx_actor_action sound(7, stone.get());
	Effect_actor_action sprite(3, stone.get(), 0, 0, 1, 1);
	stone->remove_self();
	stone.reset();

	actor->change_frame(1);
	// The frame object is gone: the actor is not animated instead, and the
	// sound plays at the actor, once.
	EXPECT_EQ(frames.step(actor.get()), 0);
	EXPECT_EQ(actor->get_framenum(), 1);
	EXPECT_TRUE(frames.sound_was_played());
	EXPECT_EQ(frames.step(actor.get()), 0);
	for (Actor_action* act : std::initializer_list<Actor_action*>{&activate, &script, &change, &pickup, &sound, &sprite}) {
		EXPECT_EQ(act->step(actor.get()), 0);
	}
	EXPECT_TRUE(usecode.calls.empty());
	EXPECT_TRUE(grid.window().get_effects()->get_effects().empty());
	EXPECT_EQ(actor->get_framenum(), 1);
	EXPECT_FALSE(pickup.sound_was_played());
}

TEST_F(Actions, AnObjectWithoutASharedOwnerIsRefused) {
	Ireg_game_object loose(ws::stone, 0, 0, 0, 0);
	EXPECT_THROW(Activate_actor_action{&loose}, std::bad_weak_ptr);
	EXPECT_THROW((Frames_actor_action{1, 10, &loose}), std::bad_weak_ptr);
	EXPECT_THROW((Pickup_actor_action{&loose, 10}), std::bad_weak_ptr);
	// A null object is an empty reference.
	Activate_actor_action none(nullptr);
	EXPECT_EQ(none.step(actor.get()), 0);
}

TEST_F(Actions, UsecodeRunsOnBehalfOfTheActingActor) {
	auto stone = grid.world().place(ws::stone, 3068, 19, 0);
	auto helper = grid.add_walker(Tile_pos(3068, 21, 0));
	std::vector<Actor*> acting;
	usecode.on_call = [&](const test_support::Usecode_recorder::Call&) {
		Actor* current = swap_acting_actor(nullptr);
		swap_acting_actor(current);
		acting.push_back(current);
	};
	Usecode_actor_action as_helper(0x400, stone.get(), 2, helper.get());
	EXPECT_EQ(as_helper.step(actor.get()), 0);
	// An acting object that is no actor runs the usecode with none.
	Usecode_actor_action as_stone(0x401, stone.get(), 3, stone.get());
	EXPECT_EQ(as_stone.step(actor.get()), 0);
	Activate_actor_action activate(stone.get());
	EXPECT_EQ(activate.step(actor.get()), 0);
	ASSERT_EQ(usecode.calls.size(), 3u);
	EXPECT_EQ(usecode.calls[0].function, 0x400);
	EXPECT_EQ(usecode.calls[0].item, stone.get());
	EXPECT_EQ(usecode.calls[0].event, 2);
	EXPECT_EQ(usecode.calls[1].event, 3);
	EXPECT_EQ(usecode.calls[2].item, stone.get());
	EXPECT_EQ(usecode.calls[2].event, 1);
	EXPECT_EQ(acting, (std::vector<Actor*>{helper.get(), nullptr, nullptr}));
	// Restored after each call.
	EXPECT_EQ(swap_acting_actor(nullptr), nullptr);
}

TEST_F(Actions, PickingUpAndPuttingDown) {
	Random::seed(7);
	const Tile_pos here = actor->get_tile_pos(); // (3071, 20)
	auto stone = grid.world().place(ws::stone, 1, 20, 0);
	Pickup_actor_action take(stone.get(), 30, false, 14);
	EXPECT_EQ(run(take, actor.get(), actor.get()), (Steps{{30, 48}, {30, 48 + 11}, {30, 48}, {0, 48}}));
	EXPECT_EQ(stone->get_owner(), actor.get());
	EXPECT_TRUE(take.sound_was_played());

	// Put down two lifts above the actor: it reaches up (5 or 8).
	const Tile_pos shelf(wrap_tile(here.x - 1), here.y, 2);
	Pickup_actor_action place(stone.get(), shelf, 30, true, 14);
	EXPECT_EQ(place.step(actor.get()), 30);
	EXPECT_EQ(actor->get_framenum(), 32);
	EXPECT_EQ(place.step(actor.get()), 30);
	const int pose = actor->get_framenum() - 32;
	EXPECT_TRUE(pose == 5 || pose == 8) << pose;
	EXPECT_EQ(stone->get_owner(), nullptr);
	EXPECT_EQ(stone->get_tile_pos(), shelf);
	EXPECT_TRUE(stone->get_flag(18));
	EXPECT_TRUE(place.sound_was_played());
	EXPECT_EQ(place.step(actor.get()), 30);
	EXPECT_EQ(place.step(actor.get()), 0);

	// Nine tiles away: the actor bends, the stone stays and no sound plays.
	auto far = grid.world().place(ws::stone, wrap_tile(here.x + 9), here.y, 0);
	Pickup_actor_action reach(far.get(), 30, false, 14);
	EXPECT_EQ(run(reach, actor.get(), actor.get()), (Steps{{30, 48}, {30, 48 + 11}, {30, 48}, {0, 48}}));
	EXPECT_NE(far->get_chunk(), nullptr);
	EXPECT_EQ(far->get_owner(), nullptr);
	EXPECT_FALSE(reach.sound_was_played());

	// Taken to be deleted: it leaves the world and is no content.
	Game_object_weak watch = far;
	auto near = grid.world().place(ws::stone, wrap_tile(here.x + 1), here.y, 0);
	Game_object_weak gone = near;
	Pickup_actor_action eat(near.get(), 10, true);
	near.reset();
	run(eat, actor.get(), actor.get());
	EXPECT_TRUE(gone.expired());
	EXPECT_FALSE(eat.sound_was_played());
	EXPECT_FALSE(watch.expired());
}

TEST_F(Actions, ChangesSoundsAndSprites) {
	auto stone = grid.world().place(ws::stone, 3068, 19, 0);
	World_map& map = *grid.window().get_map();
	ASSERT_TRUE(map.is_tile_blocked(Tile_pos(3068, 19, 0)));
	// A rug is flat and blocks nothing: the chunk's blocking follows.
	Change_actor_action change(stone.get(), ws::rug, 1, 9);
	EXPECT_EQ(change.step(actor.get()), 0);
	EXPECT_EQ(stone->get_shapenum(), ws::rug);
	EXPECT_EQ(stone->get_framenum(), 1);
	EXPECT_EQ(stone->get_quality(), 9);
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(3068, 19, 0)));
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(3068, 19, 0));

	Play_sfx_actor_action sound(7, stone.get());
	EXPECT_EQ(sound.step(actor.get()), 0);
	EXPECT_EQ(sound.get_speed(), 0);

	Effect_actor_action sprite(3, stone.get(), 4, -2, 1, 2, 5);
	EXPECT_EQ(sprite.step(actor.get()), 0);
	const auto& effects = grid.window().get_effects()->get_effects();
	ASSERT_EQ(effects.size(), 1u);
	ASSERT_TRUE(effects.front()->is_sprites());
	const auto* made = static_cast<const Sprites_effect*>(effects.front().get());
	EXPECT_EQ(made->get_sprite(), 3);
	EXPECT_EQ(made->get_item(), stone.get());
	EXPECT_EQ(made->get_frame(), 5);
	EXPECT_EQ(made->get_xoff(), 4);
	EXPECT_EQ(made->get_yoff(), -2);
	EXPECT_EQ(made->get_deltax(), 1);
	EXPECT_EQ(made->get_deltay(), 2);
	EXPECT_EQ(made->get_repeat(), -1);
}

} // namespace
