/*
 * Puts product pictures into ImGui's font atlas. pack_artwork decodes each PNG of the artwork
 * table and reserves a custom rectangle for it before the atlas is built. paint_artwork copies the
 * kept pixels into the built atlas texture. artwork_texture then gives the atlas texture and the
 * UV corners of a product's rectangle. All three share one map of reservations per atlas, guarded
 * by one mutex.
 */
#include "gui/cards/artwork.hpp"

#include <imgui.h>
#include <stb/stb_image.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantry::gui {
namespace {

constexpr int artwork_size = 128;

struct Packed {
    int rect = -1;
    std::vector<unsigned char> rgba;  // straight alpha, kept until painted
};

// The atlas may be built on another thread than the one that draws.
std::mutex packed_mutex;

// The pictures reserved in each atlas, by product id.
std::map<const ImFontAtlas*, std::map<std::string, Packed, std::less<>>>& packed_by_atlas() {
    static std::map<const ImFontAtlas*, std::map<std::string, Packed, std::less<>>> packed;
    return packed;
}

std::optional<std::vector<unsigned char>> decode(std::span<const unsigned char> png) {
    int width = 0, height = 0, channels = 0;
    // stb_image hands back a buffer it allocated; the unique_ptr returns it to stbi_image_free on
    // every return path. Asking for 4 channels gives RGBA whatever the file holds.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels,
                              4),
        stbi_image_free);
    // Only 128 by 128 pictures fit their reserved rectangle; any other size, or a decoding
    // failure, leaves the product without a picture.
    if (!pixels || width != artwork_size || height != artwork_size) return std::nullopt;
    return std::vector<unsigned char>(pixels.get(), pixels.get() + width * height * 4);
}

}  // namespace

std::optional<std::span<const unsigned char>> product_artwork(std::string_view id) {
    for (const auto& file : artwork_table())
        if (file.id == id) return file.png;
    return std::nullopt;
}

void pack_artwork(ImFontAtlas& atlas) {
    std::lock_guard lock(packed_mutex);
    auto& packed = packed_by_atlas()[&atlas];
    // Packing again drops this atlas's earlier reservations, so rectangles from a previous build
    // are no longer looked up.
    packed.clear();
    for (const auto& file : artwork_table()) {
        auto rgba = decode(file.png);
        if (!rgba) continue;  // shown as its monogram
        const int rect = atlas.AddCustomRectRegular(artwork_size, artwork_size);
        packed.emplace(std::string(file.id), Packed{rect, std::move(*rgba)});
    }
}

void paint_artwork(ImFontAtlas& atlas) {
    std::lock_guard lock(packed_mutex);
    auto found = packed_by_atlas().find(&atlas);
    if (found == packed_by_atlas().end()) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // GetTexDataAsRGBA32 builds the atlas if it is not built yet, so the reserved rectangles have
    // their places by now.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels) return;
    for (auto& [id, picture] : found->second) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(picture.rect);
        if (!rect || !rect->IsPacked() || picture.rgba.empty()) continue;
        // The copy goes row by row because the atlas is wider than the picture: row r lands at
        // pixel (X, Y + r), 4 bytes per pixel and 512 bytes per row.
        for (int row = 0; row < artwork_size; ++row)
            std::memcpy(pixels + ((rect->Y + row) * width + rect->X) * 4,
                        picture.rgba.data() + row * artwork_size * 4, artwork_size * 4);
        // Pixels are freed once painted; a later paint for the same atlas finds them empty and
        // skips the picture.
        picture.rgba = {};
    }
}

std::optional<Texture> artwork_texture(ImFontAtlas& atlas, std::string_view id) {
    std::lock_guard lock(packed_mutex);
    auto found = packed_by_atlas().find(&atlas);
    if (found == packed_by_atlas().end()) return std::nullopt;
    auto picture = found->second.find(id);
    if (picture == found->second.end()) return std::nullopt;
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(picture->second.rect);
    if (!rect || !rect->IsPacked()) return std::nullopt;
    ImVec2 uv0, uv1;
    atlas.CalcCustomRectUV(rect, &uv0, &uv1);
    return Texture{atlas.TexID,        uv0.x, uv0.y, uv1.x, uv1.y, float(artwork_size),
                   float(artwork_size)};
}

}  // namespace vantry::gui
