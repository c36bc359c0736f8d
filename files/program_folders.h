#ifndef LNTF_FILES_PROGRAM_FOLDERS_H
#define LNTF_FILES_PROGRAM_FOLDERS_H

#include <string>

// Where the program's per-user files live and where its own data archives
// are, settled at start-up before the configuration is read.

// The user's folder of the product: the per-user application-data folder plus
// "Lanterfel", or "." when there is none or when <HOME> was defined as ".".
// The first call fixes the answer for the rest of the run.
std::string get_home_directory();
// Defines <HOME>, <CONFIG>, <SAVEHOME> and <GAMEHOME>, moves the settings and
// saves of the stand-alone engine ("Orvan", beside the product's folder) into
// the product's folder once, and creates the folders.
void setup_home_directories();
// Defines <DATA> as the first of the configured path, "data" and the
// program's own folder + "data" that holds orvan.flx. Ends the program (exit
// code -1) when none does and <BUNDLE> is not defined.
void find_data_directory(const std::string& configured_path, const char* program_path);

#endif
