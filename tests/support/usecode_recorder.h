#ifndef LNTF_TESTS_SUPPORT_USECODE_RECORDER_H
#define LNTF_TESTS_SUPPORT_USECODE_RECORDER_H

#include "usecode/ucmachine.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Game_object;

// A usecode machine that runs no usecode: it records every function it is
// asked to run, with the object, the event and the object that usecode then
// saw clicked, and may act on a call. Function names and existing functions
// are what the test gives it; a shape's function is the shape number.
namespace test_support {

class Usecode_recorder : public Usecode_machine {
public:
	struct Call {
		int function;
		Game_object* item;
		int event;
		Game_object* clicked;
	};

	int run_function(int function, Game_object* item, int event) override;
	int function_id_by_name(const char* name, bool quiet) override;
	int shape_function_id(int shape) override { return shape; }
	bool function_exists(int function) override { return existing.count(function) != 0; }
	void play_speech_line(int entry) override { speech.push_back(entry); }

	std::vector<Call> calls;
	std::map<std::string, int> names;
	std::set<int> existing;
	std::vector<int> speech;
	// Runs inside run_function, for a test that needs a function to do
	// something.
	std::function<void(const Call&)> on_call;
};

} // namespace test_support

#endif
