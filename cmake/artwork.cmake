# Embeds every PNG of assets/artwork/ (named <product id>.png) into the program: writes a source
# file holding their bytes and the table that names them, regenerated when a picture changes.
file(GLOB artwork_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/artwork/*.png)
list(SORT artwork_files)
set(artwork_source ${CMAKE_BINARY_DIR}/generated/artwork_table.cpp)
set(artwork_arrays "")
set(artwork_rows "")
set(artwork_index 0)
foreach(file IN LISTS artwork_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "\\.png$" "" product_id "${name}")
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND artwork_arrays "const unsigned char artwork_${artwork_index}[] = {${bytes}};\n")
    string(APPEND artwork_rows "    {\"${product_id}\", artwork_${artwork_index}},\n")
    math(EXPR artwork_index "${artwork_index} + 1")
endforeach()
if(artwork_index EQUAL 0)
    set(artwork_rows "    {},\n")
endif()
file(CONFIGURE OUTPUT ${artwork_source} CONTENT "// Generated from assets/artwork/ by cmake/artwork.cmake.
#include \"gui/cards/artwork.hpp\"

namespace vantry::gui {
namespace {
${artwork_arrays}
const ArtworkFile table[] = {
${artwork_rows}};
}  // namespace

std::span<const ArtworkFile> artwork_table() {
    return std::span(table, ${artwork_index});
}

}  // namespace vantry::gui
")
