# The panel's costs: one search keystroke and one refresh while playing, each beside a plain
# baseline measured in the same run.
if(TARGET MediaPlayer)
  md_bench(bench_panel_index
    SOURCES panel/index_bench.cpp ${PROJECT_SOURCE_DIR}/panel/TitleIndex.cpp
    LIBS MediaPlayer Foundation)
endif()

# The whole keystroke and refresh, through the launched home screen.
if(TARGET springboard-host AND EXISTS ${PROJECT_SOURCE_DIR}/device/springboard/Fixture.h)
  md_bench(bench_panel SOURCES panel/panel_bench.cpp LIBS springboard-host ${CMAKE_DL_LIBS})
  foreach(dep Melodeck resources)
    if(TARGET ${dep})
      add_dependencies(bench_panel ${dep})
    endif()
  endforeach()
endif()
