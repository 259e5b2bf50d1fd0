// The blur styles the "blur" preference names, shared by the home screen's lookup and the
// Settings page's list. The platform's settings classes are reached by name only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace md {

struct BlurStyle {
    const char* key;            // the stored value of "blur"
    const char* settingsClass;  // the platform's settings class of the style
    long style;                 // the style number
    std::size_t listed;         // the row's place in the Settings page's list
};

// In the order a lookup compares them: each row compared reads the file once more.
inline constexpr BlurStyle kBlurStyles[] = {
    {"adaptive_light", "_UIBackdropViewSettingsAdaptiveLight", 2060, 0},
    {"dark", "_UIBackdropViewSettingsDark", 2030, 2},
    {"ultra_light", "_UIBackdropViewSettingsUltraLight", 2010, 3},
    {"light_low", "_UIBackdropViewSettingsLightLow", 2029, 4},
    {"dark_low", "_UIBackdropViewSettingsDarkLow", 2039, 5},
    {"ultra_dark", "_UIBackdropViewSettingsUltraDark", 2050, 6},
    {"passcode", "_UIBackdropViewSettingsPasscodePaddle", 3900, 7},
    {"light", "_UIBackdropViewSettingsLight", 2020, 1},
    {"colored", "_UIBackdropViewSettingsColored", 2040, 8},
    {"semi_light", "_UIBackdropViewSettingsSemiLight", 2070, 9},
    {"flat_semi_light", "_UIBackdropViewSettingsFlatSemiLight", 2071, 10},
    {"ultra_colored", "_UIBackdropViewSettingsUltraColored", 2080, 11},
    {"light_keyboard", "_UIBackdropViewSettingsLightKeyboard", 3901, 12},
};
inline constexpr std::size_t kBlurStyleCount = std::size(kBlurStyles);

// An absent or unknown key gets the first row's style.
inline constexpr const BlurStyle& kDefaultBlurStyle = kBlurStyles[0];
static_assert(std::string_view(kDefaultBlurStyle.key) == "adaptive_light");
// The core benchmark's lookup is the longest one: its key must stay the last row.
static_assert(std::string_view(kBlurStyles[kBlurStyleCount - 1].key) == "light_keyboard");

// Every place of the Settings page's list is held by exactly one row. (Counted by place, not
// by pointer: an address is no constant in every build, the sanitizers' included.)
constexpr bool everyPlaceListedOnce() {
    for (std::size_t place = 0; place < kBlurStyleCount; ++place)
        if (std::ranges::count(kBlurStyles, place, &BlurStyle::listed) != 1) return false;
    return true;
}
static_assert(everyPlaceListedOnce());

// The rows in the order the Settings page lists them.
constexpr std::array<const BlurStyle*, kBlurStyleCount> blurStylesAsListed() {
    std::array<const BlurStyle*, kBlurStyleCount> listed{};
    for (const BlurStyle& s : kBlurStyles) listed[s.listed] = &s;
    return listed;
}
inline constexpr auto kBlurStylesAsListed = blurStylesAsListed();

}  // namespace md
