# The panel's costs: one search keystroke and one refresh while playing, each beside a plain
# baseline measured in the same run.
md_bench(bench_panel_index
  SOURCES panel/index_bench.cpp ${PROJECT_SOURCE_DIR}/panel/TitleIndex.cpp
  LIBS MediaPlayer Foundation)

# The whole keystroke and refresh, through the launched home screen.
md_bench(bench_panel SOURCES panel/panel_bench.cpp LIBS springboard-host ${CMAKE_DL_LIBS})
md_uses_package(bench_panel)

# What the launched home screen keeps per simulated second, preference change and keystroke.
md_bench(bench_panel_memory SOURCES panel/memory_bench.cpp LIBS springboard-host ${CMAKE_DL_LIBS})
md_uses_package(bench_panel_memory)

# One simulated second idle while a song plays (scripts/idle-cost.sh counts its instructions).
md_bench(bench_idle SOURCES panel/idle_bench.cpp LIBS springboard-host ${CMAKE_DL_LIBS})
md_uses_package(bench_idle)
