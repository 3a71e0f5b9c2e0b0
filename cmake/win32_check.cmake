# Cross-built check of the Windows side: the platform layer and the portable code it needs.
file(GLOB win32_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(vantry_platform_win32 STATIC ${win32_sources}
    ${CMAKE_SOURCE_DIR}/src/error.cpp ${CMAKE_SOURCE_DIR}/src/hex.cpp ${CMAKE_SOURCE_DIR}/src/path_text.cpp
    ${CMAKE_SOURCE_DIR}/index/index_error.cpp)
target_compile_definitions(vantry_platform_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_include_directories(vantry_platform_win32 PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src
                                                        ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(vantry_platform_win32 PUBLIC shell32 ole32 bcrypt advapi32)
target_link_options(vantry_platform_win32 PUBLIC -static)
