#ifndef LNTF_SHAPES_ENGINE_ARCHIVE_H
#define LNTF_SHAPES_ENGINE_ARCHIVE_H

#include <string>

// The engine's own data archive: "<BUNDLE>/orvan.flx" when that alias is
// defined and the file is there, else "<DATA>/orvan.flx".
std::string engine_archive_path();

#endif
