// JSON text of a string, for the inspection entry and the simulator's dumps.
#pragma once

#include <string>
#include <string_view>

std::string jsonQuote(std::string_view s);
