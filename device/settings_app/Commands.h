// What a script does to, and reads of, the Settings app in front: the commands the
// simulator forwards to this process and the "settings" dump.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace settingsapp {

using Json = nlohmann::ordered_json;

// Runs one script line ("tap row:\"TITLE\"", "tap row:#N", "tap navbar:back", "back",
// "tap X,Y", "snapshot FILE"); `passTime` lets time go by for every process. Throws
// std::runtime_error naming what is wrong.
void execute(const std::string& line, const std::function<void(double)>& passTime);

// {"running", "pid", "page", "title", "stack", "presented", "rows"} of the front page.
Json settingsDump();

}  // namespace settingsapp
