# The renderer: a whole frame with the panel up, at the 5s's 640 × 1136 pixels.
md_bench(bench_render SOURCES render/render_bench.cpp LIBS melodeck-sim-core)
add_dependencies(bench_render melodeck-sim)
# The library's style page and a wizard question page, drawn.
md_bench(bench_settings_render SOURCES render/settings_frames_bench.cpp LIBS Render springboard-host Preferences UIKit Foundation ${CMAKE_DL_LIBS})
target_compile_definitions(bench_settings_render PRIVATE MELODECK_DYLIB="$<TARGET_FILE:Melodeck>")
md_uses_package(bench_settings_render)
