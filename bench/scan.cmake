# A fresh scan of a generated folder of tagged MP3s with covers, beside TagLib reading alone.
if(TARGET melodeck-scanner)
  pkg_check_modules(BENCH_TAGLIB REQUIRED IMPORTED_TARGET taglib)
  md_bench(bench_scan SOURCES scan_bench.cpp LIBS melodeck-scanner PkgConfig::BENCH_TAGLIB JPEG::JPEG)
endif()
