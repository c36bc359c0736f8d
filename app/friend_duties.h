#ifndef LNTF_APP_FRIEND_DUTIES_H
#define LNTF_APP_FRIEND_DUTIES_H

// The Friend Mode share of every main-loop pass: the host's (admitting and
// dropping guests, replicating its world, autosaving) while hosting is on,
// else the guest's (applying the host's updates, predicting its
// companion's steps) while a join address is set. A reduced pass hands
// full false.
void run_host_duties(bool full);
void run_guest_duties(bool full);

#endif
