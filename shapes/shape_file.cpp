/*
 * Fills a shape with all its frames at once, so the source may go away afterwards.
 */
#include "shapes/shape_file.h"

#include "files/data_source.h"

Shape_file::Shape_file(IDataSource* source) {
	read_all_frames(source);
}

Shape_file::Shape_file(const std::string& name) {
	read_file(name);
}

void Shape_file::read_file(const std::string& name) {
	IFileDataSource source{File_spec(name)};
	read_all_frames(&source);
}
