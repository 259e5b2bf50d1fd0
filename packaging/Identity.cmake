# The package's identity and where the build puts it, known before any folder is read: the
# simulator and the tests install device roots from this file. The identities are the ones
# the system names itself, read from the one header that holds them: its `#define MD_NAME
# "text"` lines and its `inline constexpr const char* Name = "text" MD_NAME ...;` lines.
set(credits_header ${PROJECT_SOURCE_DIR}/settings/Credits.h)
file(STRINGS ${credits_header} credit_lines REGEX "^(#define MD_|inline constexpr const char\\* )")
foreach(line ${credit_lines})
  if(line MATCHES "^#define (MD_[A-Z_]+) \"([^\"]*)\"$")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^inline constexpr const char\\* ([A-Za-z0-9]+) = ([^;]+);")
    set(name ${CMAKE_MATCH_1})
    set(value "")
    string(REGEX MATCHALL "\"[^\"]*\"|MD_[A-Z_]+" parts "${CMAKE_MATCH_2}")
    foreach(part ${parts})
      if(part MATCHES "^\"(.*)\"$")
        string(APPEND value "${CMAKE_MATCH_1}")
      else()
        string(APPEND value "${${part}}")
      endif()
    endforeach()
    set(MD_${name} "${value}")
  endif()
endforeach()
foreach(needed PackageId DeveloperName DeveloperMailAddress WebSiteURL)
  if(NOT MD_${needed})
    message(FATAL_ERROR "${credits_header} does not define ${needed} as the package needs it")
  endif()
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${credits_header})

# The version (from git describe), read again when a commit, a checkout or a tag may change it.
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
md_version_from_git(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} MELODECK_VERSION)
md_version_inputs(${PROJECT_SOURCE_DIR} version_inputs)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_inputs})

# The architecture is the one the code in the package runs on, as dpkg names it on the
# machine that builds it (the simulated device runs on it, its package manager is that one).
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE MELODECK_ARCHITECTURE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The packages as Debian names them, and one name that stays across versions, which the
# simulator and the tests install from.
set(MELODECK_PACKAGE_FILE ${CMAKE_BINARY_DIR}/${MD_PackageId}_${MELODECK_VERSION}_${MELODECK_ARCHITECTURE}.deb)
set(MELODECK_DEBUG_PACKAGE_FILE
  ${CMAKE_BINARY_DIR}/${MD_PackageId}-dbgsym_${MELODECK_VERSION}_${MELODECK_ARCHITECTURE}.deb)
set(MELODECK_PACKAGE ${CMAKE_BINARY_DIR}/${MD_PackageId}.deb)
