# The package's identity and where the build puts it, known before any folder is read: the
# simulator and the tests install device roots from this file.
file(STRINGS ${PROJECT_SOURCE_DIR}/core/Credits.h credit_lines REGEX "^#define MELODECK_[A-Z_]+ \".*\"$")
foreach(line ${credit_lines})
  string(REGEX MATCH "^#define (MELODECK_[A-Z_]+) \"(.*)\"$" _ "${line}")
  set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
set(MELODECK_PACKAGE ${CMAKE_BINARY_DIR}/${MELODECK_PACKAGE_ID}_${PROJECT_VERSION}_iphoneos-arm.deb)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Credits.h)
