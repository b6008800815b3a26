#pragma once
// Marks a text as a symbol name of the icon set (`icons/<name>.svg`) where C++
// names an icon, so the icon test finds every name the interface uses. No Qt:
// the plain presenters include it too.

namespace velkor::theme {

constexpr const char* studio_symbol(const char* name) {
    return name;
}

}  // namespace velkor::theme
