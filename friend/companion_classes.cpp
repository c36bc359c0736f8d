#include "friend/companion_classes.h"

int companion_class_bonus(const Actor*, int) {
	return 0;
}
