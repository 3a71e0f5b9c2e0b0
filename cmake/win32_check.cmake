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
target_link_libraries(vantry_platform_win32 PUBLIC shell32 ole32 bcrypt advapi32 wintrust crypt32)
target_link_options(vantry_platform_win32 PUBLIC -static)

# Windows checks of the platform layer: each tests/win32/<name>.cpp becomes <name>.exe in the build
# folder, which scripts/check-windows runs under Wine.
file(GLOB win32_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*_test.cpp)
foreach(test_source IN LISTS win32_tests)
    get_filename_component(test_name ${test_source} NAME_WE)
    add_executable(${test_name} ${test_source})
    target_link_libraries(${test_name} PRIVATE vantry_platform_win32)
    set_target_properties(${test_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
