#include "friend/companion_classes.h"

int companion_class_bonus(const Actor*, int) {
	return 0;
}

bool is_listed_companion(const Actor*) {
	return false;
}
