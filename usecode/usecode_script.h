#ifndef LNTF_USECODE_USECODE_SCRIPT_H
#define LNTF_USECODE_USECODE_SCRIPT_H

#include "world/timer_queue.h"

#include <memory>
#include <vector>

class Game_object;

// A list of steps that usecode runs on an object over time. This form knows
// the two steps the world model queues: `call` (step 85, then the function
// number) runs the function for the object, and `remove` (step 45) takes
// the object out of the world. The script keeps itself alive while queued.
class Usecode_script : public Time_sensitive, public std::enable_shared_from_this<Usecode_script> {
public:
	static constexpr int call = 85;
	static constexpr int remove = 45;

	static std::shared_ptr<Usecode_script> create(Game_object* item);
	explicit Usecode_script(Game_object* item);
	~Usecode_script() override;

	void add(int value) { code.push_back(value); }
	const std::vector<int>& get_code() const { return code; }
	Game_object* get_item() const { return item.lock().get(); }
	// Runs the steps after the delay in ms; without a timer queue, never.
	void queue_start(int delay);
	void on_timer(uint64_t now, uintptr_t udata) override;
	// The first queued script for the object, null when none.
	static Usecode_script* find(const Game_object* obj);

private:
	std::weak_ptr<Game_object> item;
	std::vector<int> code;
};

#endif
