/*
 * Bundles three font files and a PNG icon into the program's read-only data at build time through
 * inline assembly. Each one is handed out as a byte span between two assembler labels, so nothing
 * is read from disk at run time.
 */
#include "gui/look/embedded.hpp"

// The assembler copies each file into the read-only data at build time (QEL_EMBED_DIR holds the
// fonts and the icon); the label pairs give start and end.
#define QEL_STR2(x) #x
// The two levels let QEL_EMBED_DIR expand to its value before it becomes a string literal; a
// single # would stringize the macro's own name.
#define QEL_STR(x) QEL_STR2(x)
// Each file is aligned to 16 bytes and followed by one zero byte placed after its end label, so
// the span leaves that byte out while the data still ends in a NUL. The closing .text switches
// back, so later code is not assembled into .rodata.
#define QEL_EMBED(name, file)                                         \
    asm(".section .rodata\n"                                          \
        ".balign 16\n"                                                \
        ".globl qel_embed_" #name                                     \
        "_start\n"                                                    \
        "qel_embed_" #name                                            \
        "_start:\n"                                                   \
        ".incbin \"" QEL_STR(QEL_EMBED_DIR) "/" file                  \
                                            "\"\n"                    \
                                            ".globl qel_embed_" #name \
                                            "_end\n"                  \
                                            "qel_embed_" #name        \
                                            "_end:\n"                 \
                                            ".byte 0\n"               \
                                            ".text\n");               \
    extern "C" const unsigned char qel_embed_##name##_start[];        \
    extern "C" const unsigned char qel_embed_##name##_end[];

QEL_EMBED(inter_400, "Inter-Regular.otf")
QEL_EMBED(inter_500, "Inter-Medium.otf")
QEL_EMBED(inter_600, "Inter-SemiBold.otf")
QEL_EMBED(icon, "icon.png")

namespace vantry::gui {

#define QEL_SPAN(name) \
    std::span<const unsigned char>(qel_embed_##name##_start, qel_embed_##name##_end)

std::span<const unsigned char> inter_400_font() {
    return QEL_SPAN(inter_400);
}
std::span<const unsigned char> inter_500_font() {
    return QEL_SPAN(inter_500);
}
std::span<const unsigned char> inter_600_font() {
    return QEL_SPAN(inter_600);
}
std::span<const unsigned char> window_icon_png() {
    return QEL_SPAN(icon);
}

}  // namespace vantry::gui
