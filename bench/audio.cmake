# The window's sound: decoding and output cost, the time from play to sound, a seek.
if(TARGET melodeck-audio)
  md_bench(bench_audio SOURCES audio_bench.cpp LIBS melodeck-audio)
endif()

# An hour of playing through a folder of 1,000 files, sped up: the memory it keeps.
if(TARGET melodeck-audio)
  md_bench(bench_music_memory SOURCES music_memory_bench.cpp
    LIBS melodeck-audio springboard-host ${CMAKE_DL_LIBS})
  md_uses_package(bench_music_memory)
endif()

# A fresh scan of tagged MP3s with covers, beside the tag library alone and the
# decodability check alone.
pkg_check_modules(BENCH_TAGLIB REQUIRED IMPORTED_TARGET taglib)
md_bench(bench_scan SOURCES scan_bench.cpp LIBS melodeck-scanner melodeck-decodable PkgConfig::BENCH_TAGLIB
  JPEG::JPEG)
