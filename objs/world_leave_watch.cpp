#include "objs/world_leave_watch.h"

namespace {
// The watches, linked through themselves: nothing here is destroyed at
// exit, so objects destroyed late (statics, the last world) still find a
// whole list.
World_leave_watch* first_watch = nullptr;

// The notices under way, innermost first: a watch that stops watching while
// one is told moves the telling on past itself.
struct Telling {
	World_leave_watch* next_watch;
	Telling* outer;
};
Telling* tellings = nullptr;
} // namespace

World_leave_watch::World_leave_watch() {
	next = first_watch;
	if (first_watch != nullptr) {
		first_watch->prev = this;
	}
	first_watch = this;
}

World_leave_watch::~World_leave_watch() {
	for (Telling* t = tellings; t != nullptr; t = t->outer) {
		if (t->next_watch == this) {
			t->next_watch = next;
		}
	}
	if (prev != nullptr) {
		prev->next = next;
	} else {
		first_watch = next;
	}
	if (next != nullptr) {
		next->prev = prev;
	}
}

void tell_object_leaving(const Game_object* obj) {
	Telling telling{first_watch, tellings};
	tellings = &telling;
	while (telling.next_watch != nullptr) {
		World_leave_watch* watch = telling.next_watch;
		telling.next_watch = watch->next;
		watch->object_leaving(obj);
	}
	tellings = telling.outer;
}
