#ifndef LNTF_APP_CRASH_HANDLER_H
#define LNTF_APP_CRASH_HANDLER_H

// Sets up the report that a crash writes (its data-file check and emergency
// save among it).
void install_crash_handler();

#endif
