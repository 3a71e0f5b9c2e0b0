# Configure results of glfw3 for x86_64-w64-mingw32, saved by scripts/build-windows-deps.
set(CMAKE_HAVE_LIBC_PTHREAD "1" CACHE INTERNAL "")
