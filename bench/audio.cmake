# The window's sound: decoding and output cost, the time from play to sound, a seek.
if(TARGET melodeck-audio)
  md_bench(bench_audio SOURCES audio_bench.cpp LIBS melodeck-audio)
endif()

# The folder scan beside the tag library alone and the decodability check alone.
pkg_check_modules(BENCH_TAGLIB REQUIRED IMPORTED_TARGET taglib)
md_bench(bench_scan SOURCES scan_bench.cpp LIBS melodeck-scanner melodeck-decodable PkgConfig::BENCH_TAGLIB)
