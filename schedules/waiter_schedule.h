#ifndef LNTF_SCHEDULES_WAITER_SCHEDULE_H
#define LNTF_SCHEDULES_WAITER_SCHEDULE_H

#include "objs/tile_pos.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <memory>
#include <vector>

// An inn's waiter: takes the diners' orders, sets plates, fetches food from
// the preparation tables, serves it, clears the tableware and the plates
// left behind, and idles at a counter.
class Waiter_schedule : public Schedule_with_objects {
public:
	explicit Waiter_schedule(Actor* n);
	~Waiter_schedule() override;
	void now_what() override;
	void ending(int new_type) override;
	bool keeps_working() override { return state != 0 && state != 9; }
	void find_work_objects(std::vector<Game_object*>& list, int dist) override;

	// The food (with_food) or else the tableware the waiter carries.
	int count_carried(std::vector<Game_object*>& list, bool with_food);
	void find_tables(int shape, int dist, bool prep);
	void find_prep_tables();
	bool find_customer();
	bool walk_to_customer(int delay);
	bool walk_to_work_table(bool counter);
	// A new plate on the first eating table by the customer; null when none.
	Game_object* create_plate();
	// The customer's plate, or a new one; out is where the food goes.
	Game_object* find_serving_plate(Tile_pos& out);
	void work_at(Game_object* obj);
	bool find_abandoned_plates();

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Actor* get_customer() const;
	void set_customer(Actor* a);
	bool is_prepping() const { return prepping; }
	void set_prepping(bool on) { prepping = on; }
	Game_object* get_work_table() const { return work_table.lock().get(); }
	const Tile_pos& get_home() const { return home; }
	size_t customer_count() const { return customers.size(); }
	size_t order_count() const { return orders.size(); }
	size_t prep_table_count() const { return prep_tables.size(); }
	size_t counter_count() const { return counters.size(); }
	size_t eating_table_count() const { return eating_tables.size(); }
	size_t abandoned_plate_count() const { return abandoned_plates.size(); }
	void add_order(Actor* a);

private:
	using Weak_list = std::vector<std::weak_ptr<Game_object>>;
	void restep(int delay, int start);

	Tile_pos home;
	// Diners are held weakly: one that left the game counts as gone.
	std::weak_ptr<Game_object> customer;
	std::weak_ptr<Game_object> work_table;
	bool prepping = false;
	Weak_list customers;
	Weak_list orders;
	Weak_list prep_tables;
	Weak_list counters;
	Weak_list eating_tables;
	Weak_list abandoned_plates;
	int32_t state = 0;
};

#endif
