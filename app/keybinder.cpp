#include "app/keybinder.h"

Keybinder* keybinder = nullptr;
