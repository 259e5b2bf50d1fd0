// Language codes as the phone's settings store them in "AppleLanguages" (BCP 47: a language,
// then perhaps a script and a region: "en", "pt-BR", "zh-Hans", "es-419").
#pragma once

#include <string>

namespace sim {

// Why the code does not have that shape; "" when it has.
std::string languageCodeProblem(const std::string& code);
// For a well-formed code whose parts ISO's tables (the iso-codes package) do not know, a
// note saying so; "" when every part is known, or when the tables are not installed.
std::string languageCodeNote(const std::string& code);

}  // namespace sim
