#ifndef LNTF_APP_KEY_ACTIONS_H
#define LNTF_APP_KEY_ACTIONS_H

// "config/gameplay/running" (on unless set): keyboard walking runs.
extern bool walk_running;

// The step delay in ms of keyboard walking for a binding's arguments (the
// first one: 2 walks slowly, 1 walks; null as none): slow or plain walking
// as asked, the combat pace in combat or near hostiles, else running when
// the running option is on.
int walk_key_delay(const int* args = nullptr);

#endif
