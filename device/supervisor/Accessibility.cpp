/*
 * Turns the elements that uikit reports on screen into JSON, and finds one by its label as JSON,
 * as a point or as a view. The JSON lookups search a dump the caller passes in, while the view
 * lookup asks uikit afresh, since the dump holds no view pointers. A miss in either ends in
 * noSuchLabel.
 */
#include "device/supervisor/Accessibility.h"

#include <stdexcept>

namespace hosts {

namespace {

[[noreturn]] void noSuchLabel(const std::string& label, const nlohmann::ordered_json& elements) {
    std::string labels;
    for (const auto& e : elements) {
        const std::string l = e.value("label", "");
        // Labels are quoted and joined as they come: Play and Stop give "Play", "Stop".
        if (!l.empty()) labels += (labels.empty() ? "\"" : ", \"") + l + "\"";
    }
    throw std::runtime_error(
        "no element labelled \"" + label + "\" on screen" +
        (labels.empty() ? std::string(" (none has a label)") : " (on screen: " + labels + ")"));
}

}  // namespace

nlohmann::ordered_json accessibilityJson() {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const uikit::AccessibleElement& e : uikit::accessibilityElements()) {
        nlohmann::ordered_json traits = nlohmann::ordered_json::array();
        for (const std::string& t : uikit::accessibilityTraitNames(e.traits)) traits.push_back(t);
        // An empty value becomes null; the frame is x, y, width, height, the order labelledPoint
        // indexes.
        out.push_back(
            {{"label", e.label},
             {"value", e.value.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.value)},
             {"traits", traits},
             {"frame", {e.frame.origin.x, e.frame.origin.y, e.frame.size.width, e.frame.size.height}}});
    }
    return out;
}

// The result points into elements, so it must not outlive them.
const nlohmann::ordered_json& labelledElement(const nlohmann::ordered_json& elements,
                                              const std::string& label) {
    for (const auto& e : elements)
        if (e.value("label", "") == label) return e;
    noSuchLabel(label, elements);
}

CGPoint labelledPoint(const nlohmann::ordered_json& elements, const std::string& label) {
    const auto& f = labelledElement(elements, label)["frame"];
    // Origin plus half the size: a frame of 10, 20, 100, 40 gives (60, 40).
    return {f[0].get<double>() + f[2].get<double>() / 2, f[1].get<double>() + f[3].get<double>() / 2};
}

UIView* labelledView(const std::string& label) {
    for (const uikit::AccessibleElement& e : uikit::accessibilityElements())
        if (e.label == label) return e.view;
    noSuchLabel(label, accessibilityJson());
}

}  // namespace hosts
