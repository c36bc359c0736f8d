#include "shapes/miscinf.h"

int Misc_shape_tables::get_skin_import_shape(std::string_view) {
	// No skin imports are read yet, so no name stands for a shape.
	return -1;
}
