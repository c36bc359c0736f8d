#ifndef LNTF_SHAPES_SHAPE_FILE_H
#define LNTF_SHAPES_SHAPE_FILE_H

#include "shapes/shape.h"

#include <string>

// A shape read whole from a file or data source of its own (mouse pointers,
// fonts, screenshots, menu pictures).
class Shape_file : public Shape {
public:
	// No frames yet; read_file or read_all_frames fills it.
	Shape_file() = default;
	explicit Shape_file(IDataSource* source);
	// The name may begin with a path alias; a missing file gives no frames.
	explicit Shape_file(const std::string& name);
	~Shape_file() override = default;

	void read_file(const std::string& name);
};

#endif
