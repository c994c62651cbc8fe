#!/bin/sh
# The make that cmake --build runs in build directories configured with Unix Makefiles:
# make with one job for each core the build may use. A -j that the caller gives
# (cmake --build -j N, or CMAKE_BUILD_PARALLEL_LEVEL) comes later and wins.
exec make -j"$(nproc)" "$@"
