// The inspection entry's shared pieces: how values read in its JSON, and names that other
// parts of the library answer themselves (the Settings side's pages).
#pragma once

#include <string>

#include "platform/uikit/UIKit.h"

namespace md::inspect {

void number(std::string& out, double v);
void text(std::string& out, const NSString* s);  // null for none
void rect(std::string& out, CGRect r);
void view(std::string& out, const UIView* v);  // frame, alpha, hidden, image, text, ...
// A part's frame: in a "--presentation" dump as it is on screen at its instant (its own
// animation interpolated, however deep it sits), else the model's; null for none.
void frame(std::string& out, const UIView* v);
void color(std::string& out, const UIColor* c);

// A name answered by `write`; it takes the place of a global of the same name.
using Writer = void (*)(std::string& out);
void addName(const char* name, Writer write);

}  // namespace md::inspect
