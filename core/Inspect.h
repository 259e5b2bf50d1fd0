// The inspection entry's shared pieces: how platform values read in its JSON, and names that
// other parts of the library answer themselves (the Settings side's pages).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/uikit/UIKit.h"

namespace md::inspect {

// Ordered, so that names and keys keep the order they were written in.
using Json = nlohmann::ordered_json;

// Whole values as integers, the rest exactly; null when not finite.
Json number(double v);
Json className(id o);
// A part's frame: in a "--presentation" dump as it is on screen at its instant (its own
// animation interpolated, however deep it sits), else the model's; null for none.
Json frame(const UIView* v);

// A name answered by `value`; it takes the place of a global of the same name.
using Value = Json (*)();
void addName(const char* name, Value value);

}  // namespace md::inspect

// Each value or view is its JSON, a missing one null. A view reads as on screen while a
// "--presentation" dump is written, with the model's frame and alpha beside.
void to_json(md::inspect::Json& j, CGRect r);
void to_json(md::inspect::Json& j, const NSString* s);
void to_json(md::inspect::Json& j, const UIColor* c);
void to_json(md::inspect::Json& j, const CGColor* c);
void to_json(md::inspect::Json& j, const UIFont* f);
void to_json(md::inspect::Json& j, const UIImage* image);  // its file name
void to_json(md::inspect::Json& j, const CALayer* layer);  // frame and animations, as of a mask
void to_json(md::inspect::Json& j, const UIGestureRecognizer* g);
void to_json(md::inspect::Json& j, const UIView* v);
