// What a host's screen reads to a screen reader, for dumps and for targets named by label:
// the elements in reading order, each with its label, value, traits and frame on screen.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/uikit/UIKit.h"

namespace hosts {

nlohmann::ordered_json accessibilityJson();
// The centre on screen of the first element of a dump with that label; an error that lists
// the labels on screen when none has it.
CGPoint labelledPoint(const nlohmann::ordered_json& elements, const std::string& label);
// The first element of a dump with that label, or the same error.
const nlohmann::ordered_json& labelledElement(const nlohmann::ordered_json& elements,
                                              const std::string& label);
// This process's first element on screen with that label, or an error as above.
UIView* labelledView(const std::string& label);

}  // namespace hosts
