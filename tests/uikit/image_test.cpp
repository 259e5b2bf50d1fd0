#include <gtest/gtest.h>

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/device/DeviceRoot.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/JpegBytes.h"

namespace {

namespace fs = std::filesystem;

struct ImageFixture : ::testing::Test {
    fs::path root;
    const std::string folder = "/Library/Application Support/Melodeck/";
    void SetUp() override {
        root = fs::temp_directory_path() / ("uikit_image_" + std::to_string(::getpid()));
        fs::create_directories(root / "Library/Application Support/Melodeck");
        device::setRoot(root.string());
    }
    void TearDown() override { fs::remove_all(root); }
    std::string host(const std::string& name) {
        return (root / ("Library/Application Support/Melodeck/" + name)).string();
    }
    // A w x h PNG: red on the left half, blue on the right.
    void writePNG(const std::string& name, int w, int h) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, w / 2.0, h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
        cairo_fill(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(s, host(name).c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }
    void writeBytes(const std::string& name, const std::string& bytes) { std::ofstream(host(name)) << bytes; }
    std::string log() {
        std::ifstream f(device::hostPath(kSystemLogPath));
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    UIImage* load(const std::string& name) {
        return UIImage::imageWithContentsOfFile(NSString::with(folder + name));
    }
};

TEST_F(ImageFixture, PNGsLoadWithTheirScaleAndFileName) {
    writePNG("Play.png", 40, 30);
    writePNG("search@2x.png", 40, 30);
    struct Case {
        const char* name;
        CGSize size;
        double scale;
    };
    for (Case c : {Case{"Play.png", {40, 30}, 1}, Case{"search@2x.png", {20, 15}, 2}}) {
        SCOPED_TRACE(c.name);
        UIImage* img =
            msg<UIImage*>(UIImage::class_(), "imageWithContentsOfFile:", NSString::with(folder + c.name));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->size(), c.size);
        EXPECT_EQ(img->scale(), c.scale);
        EXPECT_EQ(img->fileName(), c.name);
        EXPECT_EQ(img->pixels()->width, 40);
        EXPECT_EQ(img->renderingMode(), UIImageRenderingModeAutomatic);
        UIImage* tmpl = msg<UIImage*>(img, "imageWithRenderingMode:", 2L);
        EXPECT_EQ(tmpl->renderingMode(), UIImageRenderingModeAlwaysTemplate);
        EXPECT_EQ(tmpl->fileName(), c.name);
        EXPECT_EQ(tmpl->pixels(), img->pixels());  // the same pixels, not a copy
    }
}

TEST_F(ImageFixture, AFileThatIsMissingOrNoPNGGivesNil) {
    writeBytes("text.png", "this is not an image");
    writeBytes("empty.png", "");
    writeBytes("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));  // a PNG that stops short
    fs::create_directories(root / "Library/Application Support/Melodeck/folder.png");
    for (const char* name : {"missing.png", "text.png", "empty.png", "cut.png", "folder.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), nullptr);
    }
    EXPECT_EQ(UIImage::imageWithContentsOfFile(nullptr), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(NSSTR("/../../etc/passwd")), nullptr);  // outside the device
}

// Every load reads the file: the same bytes give the pixels decoded before, other bytes
// under the same name are decoded afresh, and a file gone or spoilt gives nil.
// The decoded pixels are handed out again while one stat shows the file unchanged; a file
// changed just before a load is decoded again at the next one too (its times may not yet tell).
TEST_F(ImageFixture, EveryLoadLooksAtTheFileAndOnlyAnUnchangedOneReusesTheDecodedPixels) {
    writePNG("cover.png", 40, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    UIImage* first = load("cover.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(load("cover.png")->pixels(), first->pixels());
    writePNG("cover.png", 20, 10);
    ASSERT_NE(load("cover.png"), nullptr);
    EXPECT_EQ(load("cover.png")->pixels()->width, 20);
    writePNG("other.png", 40, 30);  // bytes equal to the first cover's, another file
    EXPECT_EQ(load("other.png")->pixels()->width, 40);
    writePNG("cover.png", 40, 30);
    EXPECT_EQ(load("cover.png")->pixels()->width, 40);
    writeBytes("cover.png", "spoilt");
    EXPECT_EQ(load("cover.png"), nullptr);
    fs::remove(host("cover.png"));
    EXPECT_EQ(load("cover.png"), nullptr);
}

TEST_F(ImageFixture, ResizingFillsTheSizeKeepingTheAspect) {
    writePNG("wide.png", 40, 20);
    UIImage* img = load("wide.png");
    ASSERT_NE(img, nullptr);
    UIImage* square = img->resizedTo({10, 10});
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->size(), (CGSize{10, 10}));
    // The middle of the wide image fills the square: red left, blue right.
    auto pixel = [&](int x, int y) {
        const auto& px = *square->pixels();
        const uint8_t* p = px.data.data() + y * px.stride + x * 4;  // B G R A in memory
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(pixel(1, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(8, 5), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(img->resizedTo({0, 10}), nullptr);
    EXPECT_EQ(img->resizedTo({1e9, 10}), nullptr);

    auto* view = new UIImageView(img);
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 40, 20));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    UIColor* pattern = UIColor::colorWithPatternImage(img);
    EXPECT_EQ(pattern->patternImage(), img);
}

}  // namespace

// A decompression bomb: 20000 x 20000 grey pixels, all zero, in a file of some hundred KB.
std::string bombPNG(uint32_t side) {
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
    };
    std::string ihdr = be32(side) + be32(side) + std::string{8, 0, 0, 0, 0};  // 8-bit grey
    z_stream z{};
    deflateInit(&z, 9);
    std::string row(size_t(side) + 1, '\0'), idat;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < side ? uInt(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, y < side ? Z_NO_FLUSH : Z_FINISH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", "");
}

// Covers come as JPEG as often as PNG: baseline, progressive and CMYK ones read to their
// colour; a damaged or cut one is no image, and says so once with its name.
TEST_F(ImageFixture, JPEGsLoadBaselineProgressiveAndCMYKAndADamagedOneIsSaidOnce) {
    const std::array<uint8_t, 3> orange = {240, 128, 32};
    struct Case {
        const char* name;
        mdtest::Jpeg kind;
    };
    for (Case c :
         {Case{"cover.jpg", mdtest::Jpeg::Baseline}, Case{"progressive.jpg", mdtest::Jpeg::Progressive},
          Case{"cmyk.jpeg", mdtest::Jpeg::CMYK}}) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, mdtest::jpegBytes(48, 32, orange, c.kind));
        UIImage* img = load(c.name);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->size(), (CGSize{48, 32}));
        EXPECT_EQ(img->fileName(), c.name);
        const uint8_t* p = img->pixels()->data.data() + img->pixels()->stride * 16 + 4 * 24;
        EXPECT_NEAR(p[2], orange[0], 6);  // B, G, R, A in memory
        EXPECT_NEAR(p[1], orange[1], 6);
        EXPECT_NEAR(p[0], orange[2], 6);
        EXPECT_EQ(p[3], 255);
    }
    const std::string whole = mdtest::jpegBytes(48, 32, orange, mdtest::Jpeg::Baseline);
    writeBytes("cut.jpg", whole.substr(0, whole.size() / 2));
    writeBytes("text.jpg", "not a picture at all");
    EXPECT_EQ(load("cut.jpg"), nullptr);
    EXPECT_EQ(load("cut.jpg"), nullptr);
    EXPECT_EQ(load("text.jpg"), nullptr);
    const std::string said = log();
    for (const char* name : {"cut.jpg", "text.jpg"}) {
        size_t first = said.find(std::string("Melodeck/") + name);
        ASSERT_NE(first, std::string::npos) << name << "\n" << said;
        EXPECT_EQ(said.find(std::string("Melodeck/") + name, first + 1), std::string::npos) << "said once";
    }
    EXPECT_EQ(said.find("cover.jpg"), std::string::npos) << said;
    // The same limit as a PNG's: the header's size is refused before anything is decoded.
    writeBytes("huge.jpg", mdtest::jpegBytes(9000, 8, orange, mdtest::Jpeg::Baseline));
    EXPECT_EQ(load("huge.jpg"), nullptr);
    EXPECT_NE(log().find("huge.jpg is 9000 x 8 pixels"), std::string::npos);
}

TEST_F(ImageFixture, APictureTooLargeToDecodeIsRefusedOnceSaid) {
    writeBytes("bomb.png", bombPNG(20000));
    writeBytes("fine.png", bombPNG(600));
    EXPECT_NE(load("fine.png"), nullptr);
    EXPECT_EQ(load("bomb.png"), nullptr);
    EXPECT_EQ(load("bomb.png"), nullptr);
    std::ifstream f(device::hostPath(kSystemLogPath));
    std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    size_t first = log.find("bomb.png is 20000 x 20000 pixels");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("bomb.png is", first + 1), std::string::npos) << "said once";
}

// The quick check of a picture must answer what loading it answers, whole or damaged: a scan
// keeps a cover as it came only when the device will show it.
TEST_F(ImageFixture, PictureReadableAnswersAsLoadingTheFileDoes) {
    std::vector<std::string> pictures;
    for (mdtest::Jpeg kind : {mdtest::Jpeg::Baseline, mdtest::Jpeg::Progressive, mdtest::Jpeg::CMYK})
        for (unsigned grain : {0u, 7u})
            pictures.push_back(mdtest::jpegBytes(61, 37, {30, 200, 90}, kind, grain));
    writePNG("picture.png", 40, 20);
    std::ifstream png(host("picture.png"), std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>());
    pictures.push_back(bombPNG(600));
    pictures.push_back(bombPNG(9000));
    pictures.push_back(mdtest::jpegBytes(9000, 8, {1, 2, 3}, mdtest::Jpeg::Baseline));

    // Each picture whole, cut short, and with a byte changed, at seeded places.
    std::mt19937 rng(27);
    std::vector<std::string> cases = {"", "not a picture", std::string("\xFF\xD8\xFF", 3),
                                      std::string("\x89PNG\r\n\x1a\n", 8)};
    for (const std::string& p : pictures) {
        cases.push_back(p);
        for (int i = 0; i < 12; ++i) {
            cases.push_back(p.substr(0, rng() % p.size()));
            std::string flipped = p;
            flipped[rng() % p.size()] ^= char(1 << (rng() % 8));
            cases.push_back(flipped);
        }
    }
    int shown = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "case-" + std::to_string(i);  // a file of its own: nothing reused
        writeBytes(name, cases[i]);
        const bool loads = load(name) != nullptr;
        shown += loads;
        const std::vector<uint8_t> bytes(cases[i].begin(), cases[i].end());
        EXPECT_EQ(uikit::pictureReadable(bytes), loads)
            << "case " << i << " of " << cases[i].size() << " bytes";
    }
    EXPECT_GT(shown, 8) << "the eight whole pictures within the size load, and some damaged ones";
    EXPECT_LT(shown, int(cases.size()) / 2);
}
