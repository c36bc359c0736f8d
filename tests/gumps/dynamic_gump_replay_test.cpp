// Recorded input on the synthetic game whose bag has a data-driven gump:
// the double click opens it, centred, with the text its usecode set, and a
// key steps its slider, whose function reads the new value. The frames at
// the marks match the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1
// writes them anew).
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/dynamic_container_gump.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "usecode/ucfunction.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;
namespace dg = test_support::synthetic_dynamic_gump;

namespace {
// The checks run inside the lambda handed to the child replay, so they print what they find and
// return 0 or 3 instead of using gtest macros. The parent then asserts on the exit code and shows
// the child's output when it is not 0.
TEST(Dynamic_gump_replay, ADoubleClickOpensTheBagsGumpWithItsTextAndAKeyStepsTheSlider) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/gumps/replays/dynamic_gump.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& game) { game.add_dynamic_gump(); };
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		Gump* found = nullptr;
		// Nodes are compared by shape number alone, and with several matches the last one in the
		// list is kept.
		for (const Gump_handler::Node& node : gwin.get_gump_handler()->get_open_gumps()) {
			if (node->get_shapenum() == dg::shape) {
				found = node.get();
			}
		}
		// The cast gives null both when no gump was found and when the one found is of another
		// class, so the check below covers both.
		auto* gump = dynamic_cast<Dynamic_container_gump*>(found);
		if (gump == nullptr) {
			std::cout << "the bag's data-driven gump is not open" << std::endl;
			return 3;
		}
		std::cout << "gump at " << gump->get_x() << "," << gump->get_y() << std::endl;
		const Dynamic_text_widget* text = find_dynamic_widget<Dynamic_text_widget>(gump, dg::text_field);
		// The null test comes first, so get_text is not reached without a widget.
		if (text == nullptr || text->get_text() != dg::text) {
			std::cout << "the text is \"" << (text != nullptr ? text->get_text() : "") << "\"" << std::endl;
			++bad;
		}
		const Gump::Rect place = gump->get_shape_rect();
		// One pixel of slack covers the halving of odd sizes: a gump 61 wide in a game 320 wide
		// sits at x 129, and 129 + 30 is 159 against 160.
		if (std::abs(place.x + place.w / 2 - gwin.get_game_width() / 2) > 1 ||
		    std::abs(place.y + place.h / 2 - gwin.get_game_height() / 2) > 1) {
			std::cout << "the gump is not centred" << std::endl;
			++bad;
		}
		const Dynamic_slider* slider = find_dynamic_widget<Dynamic_slider>(gump, dg::slider_field);
		// The slider's function keeps what it read in its static 0.
		Usecode_machine* uc = gwin.get_usecode();
		const Usecode_function* function = uc != nullptr ? uc->find_function(dg::slider_function) : nullptr;
		// The value -1 stands for no function, no statics yet or a static that is not an integer.
		// The tests run in that order, because each one relies on the one before it.
		const int seen = function != nullptr && !function->statics.empty() && function->statics[0].is_int()
		                     ? function->statics[0].to_int()
		                     : -1;
		std::cout << "slider " << (slider != nullptr ? slider->get_value() : -1) << ", its function saw " << seen
		          << std::endl;
		// Both numbers have to be 5: the widget's value shows that the key was taken, and the
		// static shows that the function ran and read the new value, not the old one.
		if (slider == nullptr || slider->get_value() != 5 || seen != 5) {
			++bad;
		}
		// Failed checks are counted and not returned at once, so one run prints the text, the
		// place and the slider together.
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	// The pictures are compared only after a clean exit, since the ASSERT above leaves the test
	// otherwise.
	expect_replay_golden(steps, shots, root + "/tests/gumps/golden");
}

// This replay compares no pictures. The stone's place, the slider's value and the function's
// static decide it.
TEST(Dynamic_gump_replay, AKnobAndAnObjectDraggedOnAScaledGumpLayerMoveByTheGumpsOwnPixels) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(root + "/tests/gumps/replays/dynamic_gump_scaled.txt"));
	Temp_dir dir;
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& game) { game.add_dynamic_gump(); };
	options.prepare = [](Game_window& gwin) {
		// Group 3 gets a view of 400 x 250, which at the expected scale of 1.6 spans 640 x 400
		// pixels. The gumps are thus shown larger than the game's own pixels.
		gwin.get_win()->set_group_view(3, 400, 250, Scalers::point, 2, Scalers::point, false);
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [&](Game_window& gwin) {
		const float scale = gwin.get_win()->layer_group_scale(3);
		// The scale is checked before anything else, because the recorded pointer positions only
		// fit a gump shown at this size. The tolerance is for the float division.
		if (std::abs(scale - 1.6f) > 0.01f) {
			std::cout << "the gumps' group is at " << scale << std::endl;
			return 3;
		}
		Gump* found = nullptr;
		for (const Gump_handler::Node& node : gwin.get_gump_handler()->get_open_gumps()) {
			if (node->get_shapenum() == dg::shape) {
				found = node.get();
			}
		}
		auto* gump = dynamic_cast<Dynamic_container_gump*>(found);
		if (gump == nullptr) {
			std::cout << "the bag's data-driven gump is not open" << std::endl;
			return 3;
		}
		const Dynamic_slider* slider = find_dynamic_widget<Dynamic_slider>(gump, dg::slider_field);
		Usecode_machine* uc = gwin.get_usecode();
		const Usecode_function* function = uc != nullptr ? uc->find_function(dg::slider_function) : nullptr;
		const int seen = function != nullptr && !function->statics.empty() && function->statics[0].is_int()
		                     ? function->statics[0].to_int()
		                     : -1;
		// A null first content means that the bag is empty, so the drag dropped the stone
		// somewhere else.
		const Game_object* stone = gump->get_container()->to_container()->get_first_content();
		if (stone == nullptr) {
			std::cout << "the stone left the bag" << std::endl;
			return 3;
		}
		std::cout << "the stone at " << stone->get_gx() << "," << stone->get_gy() << std::endl;
		std::cout << "gump at " << gump->get_x() << "," << gump->get_y() << "; slider "
		          << (slider != nullptr ? slider->get_value() : -1) << " (knob at "
		          << (slider != nullptr ? slider->get_knob_pos() : -1) << "), its function saw " << seen << std::endl;
		// The stone must lie exactly on the snap point of the right zone, so a drag converted with
		// the wrong scale that ends in another zone or outside all of them fails here.
		const bool snapped = stone->get_gx() == dg::right_snap_x && stone->get_gy() == dg::right_snap_y;
		// The conditional operator binds weaker than &&, so the whole chain chooses between 0 and
		// 3. The null test guards get_value.
		return snapped && slider != nullptr && slider->get_value() == 80 && seen == 80 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}
} // namespace
