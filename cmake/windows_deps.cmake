# The libraries of the Windows build, cross-built statically by scripts/build-windows-deps into
# QEL_VANTRY_WINDOWS_DEPS. The targets carry the names the Linux build gets from its packages, so
# the rest of the build is the same on both systems.
set(QEL_VANTRY_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build/windows-deps/prefix" CACHE PATH
    "Prefix of the cross-built Windows libraries (scripts/build-windows-deps)")
set(deps ${QEL_VANTRY_WINDOWS_DEPS})
if(NOT EXISTS ${deps}/lib/libcurl.a)
    message(FATAL_ERROR "the Windows libraries are missing in ${deps}: run scripts/build-windows-deps")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${deps})
list(PREPEND CMAKE_PREFIX_PATH ${deps})

set(OPENSSL_ROOT_DIR ${deps})
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED CONFIG)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)

# The two libraries the Linux build finds through pkg-config.
add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
add_library(PkgConfig::ARCHIVE STATIC IMPORTED)
set_target_properties(PkgConfig::ARCHIVE PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libarchive.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
    INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt")
# The tests' loopback service, header-only, over Windows sockets. Plain HTTP only: the program
# speaks TLS through Schannel, so OpenSSL is built without TLS.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_COMPILE_DEFINITIONS CPPHTTPLIB_ZLIB_SUPPORT
    INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;ws2_32")
set(HTTPLIB_FOUND TRUE)
set(DEMO_HTTPLIB_FOUND TRUE)
add_library(PkgConfig::DEMO_HTTPLIB ALIAS PkgConfig::HTTPLIB)

# The system libraries of the Windows platform layer.
set(QEL_VANTRY_SYSTEM_LIBS shell32 ole32 uuid bcrypt advapi32 wintrust crypt32 ws2_32 ntdll)

# One program file that needs no DLL beyond Windows' own, stripped in release builds.
add_link_options(-static -static-libgcc -static-libstdc++)
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
    add_link_options(-s)
endif()
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# The window's libraries, under the names the Linux build gives them: Dear ImGui with its GLFW and
# Vulkan back ends (built with FreeType and VK_NO_PROTOTYPES: Windows' Vulkan loader is found at
# run time), FreeType, GLFW and the Vulkan headers.
find_package(Freetype REQUIRED)
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
find_package(glfw3 REQUIRED CONFIG)
add_library(PkgConfig::FREETYPE ALIAS Freetype::Freetype)
add_library(Vulkan::Headers INTERFACE IMPORTED)
set_target_properties(Vulkan::Headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_COMPILE_DEFINITIONS VK_NO_PROTOTYPES)
# stb_image is one header that serves every system: Debian's libstb-dev copy in a folder of its
# own, compiled once into a library as Debian's libstb is for the Linux build (which takes both
# through ImGui's pkg-config entry).
configure_file(/usr/include/stb/stb_image.h ${CMAKE_BINARY_DIR}/stb/include/stb/stb_image.h
               COPYONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/stb/stb_image.cpp
     CONTENT "#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n")
add_library(stb_image STATIC ${CMAKE_BINARY_DIR}/stb/stb_image.cpp)
target_include_directories(stb_image PUBLIC ${CMAKE_BINARY_DIR}/stb/include)
target_compile_options(stb_image PRIVATE -w)  # not the project's code
add_library(PkgConfig::IMGUI STATIC IMPORTED)
set_target_properties(PkgConfig::IMGUI PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libimgui.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include/imgui
    INTERFACE_COMPILE_DEFINITIONS "IMGUI_ENABLE_FREETYPE;VK_NO_PROTOTYPES"
    INTERFACE_LINK_LIBRARIES "Freetype::Freetype;glfw;Vulkan::Headers;stb_image")
