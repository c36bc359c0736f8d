#ifndef LNTF_SHAPES_IMAGE_BUFFER_PAINTABLE_H
#define LNTF_SHAPES_IMAGE_BUFFER_PAINTABLE_H

#include "gumps/paintable.h"

#include <memory>

class Image_buffer;

// The game view as it was when made, painted back behind a display that
// covers the whole screen so that the view stays visible.
class ImageBufferPaintable : public BackgroundPaintable {
public:
	// Takes the snapshot of the game window's image buffer; none without one.
	ImageBufferPaintable();
	~ImageBufferPaintable() override;

	void paint() override;

private:
	std::unique_ptr<Image_buffer> snapshot;
	int x = 0;
	int y = 0;
};

#endif
