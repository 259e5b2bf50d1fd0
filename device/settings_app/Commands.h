// What a script does to, and reads of, the Settings app in front: the commands the
// simulator forwards to this process and the names it answers in dumps.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace settingsapp {

using Json = nlohmann::ordered_json;

// Runs one script line; `passTime` lets time go by for every process. Throws
// std::runtime_error naming what is wrong. The simulator sends the finger step by step
// ("finger [2] down X,Y", "finger [2] move X,Y", "finger [2] up", "finger [2] cancel") and
// the Settings app's own commands as written:
//   tap row:"TITLE" | tap row:#N | tap button:"TITLE" | tap navbar:right | tap navbar:back
//   back | picker select N | alert "BUTTON" | composer send|cancel
//   type "TEXT" | key return|backspace | snapshot FILE
// Answers "" or, when the line opened a link in another app, that app's identifier.
std::string execute(const std::string& line, const std::function<void(double)>& passTime);

// {"running", "pid", "page", "title", "stack", "presented", "rows", "alert", "picker",
// "composer"} of the front page.
Json settingsDump();

// The names this process answers: "settings", "openedURLs" and the library's own
// Settings-side names (through its inspection entry). Throws naming an unknown one.
Json dumpNames(const std::vector<std::string>& names, bool presentation = false);

// A command's refusal: thrown as the error the host answers with.
[[noreturn]] void fail(const std::string& why);

}  // namespace settingsapp
