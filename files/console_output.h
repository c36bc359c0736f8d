#ifndef LNTF_FILES_CONSOLE_OUTPUT_H
#define LNTF_FILES_CONSOLE_OUTPUT_H

#include <string>

// Makes standard output and standard error visible when the program was given
// nowhere to send them: to the console it was started from when both can go
// there, else to home + "/" + prefix + "out.txt" and "err.txt".
void redirect_console_output(const std::string& prefix);
// At exit: deletes a redirection file nothing was written to. The prefix must
// be the one given to redirect_console_output.
void restore_console_output(const std::string& prefix);

#endif
