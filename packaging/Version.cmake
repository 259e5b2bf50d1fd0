# The package's version, from `git describe` of the source tree:
# - HEAD tagged "vX.Y.Z" (or "X.Y.Z"): "X.Y.Z";
# - N commits after such a tag: "X.Y.Z+N.gHASH", after that release and before the next;
# - no such tag yet: "FALLBACK~N.gHASH", before the first release (N counts the commits);
# - no git: FALLBACK.
# Runs at configure time, and as a script: cmake -DDIR=... -DFALLBACK=... -P Version.cmake
function(md_version_from_git dir fallback out_var)
  set(version ${fallback})
  find_program(md_git git)
  if(md_git)
    execute_process(COMMAND ${md_git} -C ${dir} describe --tags --long --match "v[0-9]*" --match "[0-9]*"
      OUTPUT_VARIABLE described RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${md_git} -C ${dir} rev-list --count HEAD
      OUTPUT_VARIABLE count RESULT_VARIABLE no_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${md_git} -C ${dir} rev-parse --short=7 HEAD
      OUTPUT_VARIABLE hash RESULT_VARIABLE no_hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND described MATCHES "^v?(.+)-([0-9]+)-g([0-9a-f]+)$")
      if(CMAKE_MATCH_2 EQUAL 0)
        set(version ${CMAKE_MATCH_1})
      else()
        set(version "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.g${CMAKE_MATCH_3}")
      endif()
    elseif(NOT no_count AND NOT no_hash)
      set(version "${fallback}~${count}.g${hash}")
    endif()
  endif()
  set(${out_var} ${version} PARENT_SCOPE)
endfunction()

# The files whose change can change that version: a commit, a checkout, a tag.
function(md_version_inputs dir out_var)
  set(inputs)
  find_program(md_git git)
  if(md_git)
    foreach(p HEAD logs/HEAD packed-refs refs/tags)
      execute_process(COMMAND ${md_git} -C ${dir} rev-parse --path-format=absolute --git-path ${p}
        OUTPUT_VARIABLE path RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed AND EXISTS "${path}")
        list(APPEND inputs ${path})
      endif()
    endforeach()
  endif()
  set(${out_var} ${inputs} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  md_version_from_git(${DIR} ${FALLBACK} version)
  message(${version})
endif()
