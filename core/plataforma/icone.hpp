#pragma once
// The application's icon as the build installs it beside the executable,
// laid out as an icon theme, one PNG per size desktops ask for.
#include <array>
#include <filesystem>

namespace morvik::plataforma {

inline constexpr std::array<int, 7> kApplicationIconSizes{16, 24, 32, 48, 64, 128, 256};

// "<executable's folder>/icons/hicolor/<size>x<size>/apps/com.morvik.app.png".
std::filesystem::path application_icon_file(const std::filesystem::path& executable, int size);

}  // namespace morvik::plataforma
