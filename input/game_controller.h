#ifndef LNTF_INPUT_GAME_CONTROLLER_H
#define LNTF_INPUT_GAME_CONTROLLER_H

// Clears the controller callbacks and closes every open game controller.
void close_controllers();

#endif
