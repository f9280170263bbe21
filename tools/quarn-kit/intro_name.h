// The name a release intro goes by: its window title, its page's title, its closing line and its messages'
// caption.
#pragma once
#include <optional>
#include <string>

inline constexpr int MaxIntroNameLength = 64; // characters

// The name given, else the module's title when it has one, else "Quarn"; blanks around it dropped.
std::string introNameFor(const std::optional<std::string>& given, const std::string& moduleTitle);
// Empty when name can be an intro's name: 1 to 64 characters of UTF-8 and no control character; else the
// reason.
std::string introNameError(const std::string& name);
