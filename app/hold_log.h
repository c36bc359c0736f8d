#ifndef LNTF_APP_HOLD_LOG_H
#define LNTF_APP_HOLD_LOG_H

// A trace of NPCs holding position, idling and walking in Friend Mode play,
// for the file that the environment variable LNTF_HOLD_LOG names. The
// variable is read at the first call only; without it (or when the file does
// not open) nothing is ever written. Each line: the SDL tick count, a blank,
// the formatted text.
void log_hold_line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
