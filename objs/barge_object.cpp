#include "objs/barge_object.h"

#include <algorithm>

bool Barge_object::has_object(const Game_object* obj) const {
	return std::any_of(riders.begin(), riders.end(), [obj](const Game_object_shared& r) { return r.get() == obj; });
}

bool Barge_object::add(Game_object* obj, bool, bool, bool) {
	riders.push_back(obj->shared_from_this());
	return false;
}
