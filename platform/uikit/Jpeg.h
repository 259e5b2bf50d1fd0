// JPEG pictures (libjpeg-turbo): baseline and progressive, grey, colour and CMYK.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/UIImage.h"

namespace uikit {

bool isJPEG(const std::vector<uint8_t>& bytes);
// The pixel size from the frame header, without decoding; false when there is none.
bool jpegSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height);
// The pixels as premultiplied ARGB32 (opaque); nil for a damaged or truncated file.
std::shared_ptr<ImagePixels> decodeJPEG(const std::vector<uint8_t>& bytes);
// Whether decodeJPEG gives pixels, found without making them: the coded data is read whole,
// where damage shows, but drawn at an eighth of the size.
bool jpegDecodes(const std::vector<uint8_t>& bytes);

}  // namespace uikit
