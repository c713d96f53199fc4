// Internal: printf-style message texts, as the units' tools word them.
#pragma once
#include <cstdio>
#include <string>

namespace zbrv::detail {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace zbrv::detail
