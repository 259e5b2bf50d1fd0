# Writes OUTPUT, a C++ source that carries each PNG of the list PNGS (separated by "|") in
# the program, looked up by the PNG's name without ".png" through springboard::FUNCTION,
# declared in HEADER.
# Run as: cmake -DOUTPUT=file.cpp -DPNGS=a.png|b.png -DFUNCTION=iconPNG -DHEADER=device/springboard/Apps.h -P Embed.cmake
string(REPLACE "|" ";" pngs "${PNGS}")
string(REPEAT "." 64 line_of_hex)  # 32 bytes a line
set(arrays "")
set(entries "")
set(n 0)
foreach(png ${pngs})
  get_filename_component(name ${png} NAME_WLE)
  file(READ ${png} hex HEX)
  string(REGEX REPLACE "(${line_of_hex})" "\\1\n    " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char icon${n}[] = {\n    ${bytes}};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(icon${n}), sizeof icon${n}}},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated at build by device/springboard/icons/Embed.cmake: do not edit.
#include <utility>

#include \"${HEADER}\"

namespace springboard {
namespace {

${arrays}
const std::pair<std::string_view, std::string_view> kIcons[] = {
${entries}};

}  // namespace

std::string_view ${FUNCTION}(std::string_view name) {
    for (const auto& [key, png] : kIcons)
        if (key == name) return png;
    return {};
}

}  // namespace springboard
")
# Rewritten only when it changes, so that a rebuild of the same pictures compiles nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
