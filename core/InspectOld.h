// The inspection entry's shared pieces: how values read in its JSON, and names that other
// parts of the library answer themselves (the Settings side's pages).
#pragma once

#include <string>

#include "platform/uikit/UIKit.h"

namespace md::inspect_old {

void number(std::string& out, double v);
void text(std::string& out, const NSString* s);  // null for none
void rect(std::string& out, CGRect r);
void view(std::string& out, const UIView* v);  // frame, alpha, hidden, image, text, ...
void color(std::string& out, const UIColor* c);

// A name answered by `write`; it takes the place of a global of the same name.
using Writer = void (*)(std::string& out);
void addName(const char* name, Writer write);
const char* inspect(const char* names);

}  // namespace md::inspect_old
