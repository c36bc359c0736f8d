#ifndef LNTF_SHAPES_MISCINF_H
#define LNTF_SHAPES_MISCINF_H

#include <string_view>

// The small game tables read from the engine's shape_files and avatar_data.
class Misc_shape_tables {
public:
	// The shape number of an imported skin named "%name" (with its '%'); -1
	// for a name that no import gave.
	static int get_skin_import_shape(std::string_view name);
};

#endif
