// The art as built: each picture the panel and the listener read, at its size, and the
// template ones as shapes on transparency so that a tint can colour them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Each row of a table is loaded as a PNG, measured, and scanned once to count its fully clear and
// fully opaque pixels. The flag in the row then picks the thresholds those counts must pass, with
// one opaque picture singled out by its file name. Pixels are read straight from cairo's memory,
// so the load must have succeeded and the surface must be flushed before the scan.
struct Art {
    const char* file;
    // In stored pixels, not points: a 29 point icon at @2x is listed as 58.
    int width, height;
    bool shapeOnTransparency;
};

TEST(ArtTest, EachPictureHasItsSizeAndKind) {
    const Art arts[] = {
        {"Melodeck/Play.png", 50, 50, true},
        {"Melodeck/Pausa.png", 50, 50, true},
        {"Melodeck/indietro.png", 30, 30, true},
        {"Melodeck/avanti.png", 30, 30, true},
        {"Melodeck/search@2x.png", 30, 30, true},
        {"Melodeck/grab_dragging@2x.png", 80, 30, true},
        {"Melodeck/grab_done@2x.png", 80, 30, true},
        {"Melodeck/empty_cover.png", 30, 30, false},  // as large as a row's artwork
        {"MelodeckSettings.bundle/MelodeckSettingsIcon@2x.png", 58, 58, false},
        // The settings pages: row icons (29 points), the share button, the switch pattern,
        // the header logo (130 points), the credits rows and card, the strips' icons (70).
        {"Melodeck/attivo@2x.png", 58, 58, false},
        {"Melodeck/configurazione@2x.png", 58, 58, false},
        {"Melodeck/contatti@2x.png", 58, 58, false},
        {"Melodeck/happy@2x.png", 44, 44, true},
        {"Melodeck/pattern@2x.png", 20, 20, false},
        {"Melodeck/logo_setup.png", 260, 260, false},
        {"Melodeck/dir@2x.png", 16, 30, true},
        {"Melodeck/developer@2x.png", 200, 200, false},
        {"Melodeck/designer@2x.png", 200, 200, false},
        {"Melodeck/Message.png", 70, 70, false},
        {"Melodeck/Mail.png", 70, 70, false},
        {"Melodeck/Twitter.png", 70, 70, false},
        {"Melodeck/Melodeck.png", 70, 70, false},
        {"Melodeck/Lyricard.png", 70, 70, false},
        {"Melodeck/Tapestrip.png", 70, 70, false},
        {"Melodeck/Nightdial.png", 70, 70, false},
    };
    for (const Art& a : arts) {
        std::string path = std::string(MELODECK_RESOURCES) + "/" + a.file;
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        // A failed load gives an error surface whose data is null, so the test stops here rather
        // than reach the corner read below.
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
        EXPECT_EQ(cairo_image_surface_get_width(s), a.width) << a.file;
        EXPECT_EQ(cairo_image_surface_get_height(s), a.height) << a.file;
        cairo_surface_flush(s);
        const uint8_t* d = cairo_image_surface_get_data(s);
        // Taken from the picture rather than the table, so one of the wrong size is still scanned
        // within its own bounds.
        int stride = cairo_image_surface_get_stride(s), w = cairo_image_surface_get_width(s),
            h = cairo_image_surface_get_height(s);
        int clear = 0, solid = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = reinterpret_cast<const uint32_t*>(d + size_t(y) * stride)[x];
                // Partly transparent edge pixels count as neither clear nor solid.
                clear += (v >> 24) == 0;
                solid += (v >> 24) == 0xff;
            }
        if (a.shapeOnTransparency) {
            // For a 50 × 50 picture this asks for more than 833 clear pixels and more than 83
            // solid ones.
            EXPECT_GT(clear, w * h / 3) << a.file << ": mostly transparent around the shape";
            EXPECT_GT(solid, w * h / 30) << a.file << ": a shape to tint";
            uint32_t corner = reinterpret_cast<const uint32_t*>(d)[0];
            EXPECT_EQ(corner >> 24, 0u) << a.file;
        } else if (std::string(a.file).find("empty_cover") != std::string::npos) {
            EXPECT_EQ(solid, w * h) << a.file << ": an opaque picture, drawn as it is";
        } else {
            // Half is enough, which leaves room for clear corners: 58 × 58 needs more than 1682
            // solid pixels.
            EXPECT_GT(solid, w * h / 2) << a.file;
        }
        cairo_surface_destroy(s);
    }
}

}  // namespace
