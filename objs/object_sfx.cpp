#include "objs/object_sfx.h"

void Object_sfx::play(Game_object*, int, int) {}
