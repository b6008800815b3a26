/*
 * Reads the assistant's endpoint and model from the app defaults on every call, so a changed
 * setting counts from the next read. The key item, the decoded avatar and the example prompts are
 * function-local statics instead, built on first use and shared by their callers.
 */
#include "velkor/assistant/copilot_backend.hpp"

#include <QByteArray>

#include "vantorel_avatar_png.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::assistant {

namespace {
bool blank_after_spaces_and_tabs(const std::string& s) {
    // An empty string has nothing to find either, so it counts as blank too.
    return s.find_first_not_of(" \t") == std::string::npos;
}
}  // namespace

namespace VantorelConfig {
std::string endpoint() {
    return foundation::app_defaults().utf8Value(kEndpointKey);
}
std::string model() {
    return foundation::app_defaults().utf8Value(kModelKey);
}
bool isConfigured(const std::string& e, const std::string& m) {
    return !blank_after_spaces_and_tabs(e) && !blank_after_spaces_and_tabs(m);
}
bool isConfigured() {
    return isConfigured(endpoint(), model());
}
}  // namespace VantorelConfig

namespace VantorelKeychain {
foundation::StudioKeychainItem& item() {
    static foundation::StudioKeychainItem key(kService, kAccount);
    return key;
}
}  // namespace VantorelKeychain

namespace VantorelPersona {
std::string_view avatarBase64() {
    return kVantorelAvatarPNG;
}
std::optional<QImage> decodeAvatar(std::string_view base64) {
    // With AbortOnBase64DecodingErrors malformed text decodes to an empty array, not to whatever
    // could be salvaged, so the isEmpty() test below covers bad text as well as empty text.
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray(base64.data(), qsizetype(base64.size())),
                               QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes, "PNG")) return std::nullopt;
    return image;
}
const std::optional<QImage>& avatar() {
    // A failed decode is kept as none and not tried again.
    static const std::optional<QImage> decoded = decodeAvatar(avatarBase64());
    return decoded;
}
const std::vector<std::string>& examples() {
    static const std::vector<std::string> list = {
        "Make the outro 16 bars longer and duck the bed under my VO",
        "What's on the timeline right now?", "Add a warm analog bass under the chorus"};
    return list;
}
}  // namespace VantorelPersona

}  // namespace velkor::assistant
