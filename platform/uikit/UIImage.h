#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Foundation.h"

enum UIImageRenderingMode : long {
    UIImageRenderingModeAutomatic = 0,
    UIImageRenderingModeAlwaysOriginal = 1,
    UIImageRenderingModeAlwaysTemplate = 2,
};

// Decoded pixels, premultiplied ARGB32 as cairo keeps them, shared between images.
struct ImagePixels {
    int width = 0, height = 0;  // pixels
    int stride = 0;
    std::vector<uint8_t> data;
};

class UIImage : public NSObject {
    OBJC_CLASS(UIImage, NSObject)
public:
    UIImage() = default;
    // A PNG or JPEG at a device path; "@2x" in the name gives scale 2. nil when missing or
    // unreadable (a file there that cannot be read is logged once).
    static UIImage* imageWithContentsOfFile(const NSString* devicePath);
    static UIImage* imageWithPixels(std::shared_ptr<const ImagePixels> px, double scale);
    UIImage* imageWithRenderingMode(long mode) const;
    // The image drawn into a new one of the given size in points (aspect fill).
    UIImage* resizedTo(CGSize size) const;

    CGSize size() const;  // points: pixels / scale
    double scale() const { return scale_; }
    long renderingMode() const { return mode_; }
    const std::string& fileName() const { return file_; }  // last path component, "" when made in memory
    const std::shared_ptr<const ImagePixels>& pixels() const { return px_; }
    std::string description() const override;

private:
    std::shared_ptr<const ImagePixels> px_;
    double scale_ = 1;
    long mode_ = UIImageRenderingModeAutomatic;
    std::string file_;
};

namespace uikit {

// The pixel size in the header of PNG or JPEG bytes; false for bytes that are neither.
bool pictureSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height);
// Whether imageWithContentsOfFile: shows these bytes as a picture: a PNG or JPEG within the
// sizes it decodes that decodes whole.
bool pictureReadable(const std::vector<uint8_t>& bytes);

}  // namespace uikit
