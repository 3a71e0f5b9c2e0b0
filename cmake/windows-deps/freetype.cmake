# Configure results of freetype for x86_64-w64-mingw32, saved by scripts/build-windows-deps.
