#ifndef LNTF_PLATFORM_END_SIGNAL_H
#define LNTF_PLATFORM_END_SIGNAL_H

// The system's requests that the program end (SIGTERM from a log-out or a
// service manager, SIGINT from a terminal), noted rather than acted on: the
// program looks at the note where it waits and ends in order from there.
namespace platform {

// From now on the requests are noted; until then the system's own handling
// (ending the process) stands. Again later: nothing more.
void note_end_signals();
// Whether a request came since the notes began or were last forgotten.
bool end_signal_noted();
void forget_end_signal();

} // namespace platform

#endif
