#ifndef LNTF_PLATFORM_HOME_FOLDER_H
#define LNTF_PLATFORM_HOME_FOLDER_H

#include <string>

namespace platform {
// The user's own folder for application data (the XDG data home here),
// created when it does not exist yet. Empty when there is none to be had:
// no usable environment, or the folder cannot be made.
std::string local_app_data_folder();
} // namespace platform

#endif
