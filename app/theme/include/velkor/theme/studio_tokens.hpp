/*
 * Holds the studio's colours as compile-time 0xRRGGBB numbers and turns them into QColor values on
 * request. C++ code asks studio_token by name; QML reads the properties of StudioTokens, whose
 * getters pass a fixed name to that same function, so both sides get the same colour. The gradient
 * has its own list of stops, apart from the named table. Nothing here changes at run time, so the
 * properties are CONSTANT and bindings to them get no change signal.
 */
#pragma once
// The studio's named colours: one table read by C++ views and, through the
// `StudioTokens` QML singleton, by every studio QML file.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <string_view>

namespace velkor::theme {

struct StudioTokenEntry {
    // A view, not a copy: the text it points at must outlive the entry, as the string literals in
    // the table below do.
    std::string_view name;
    // For example, 0x8B5CF6 is red 139, green 92, blue 246.
    uint32_t rgb;  // 0xRRGGBB
};

// The size is written out: a 25th entry does not compile until it is raised, while a size too
// large leaves trailing entries with an empty name and colour 0. A new name reaches QML only once
// StudioTokens has a property and a getter for it.
inline constexpr std::array<StudioTokenEntry, 24> kStudioTokens{{
    {"bg", 0x0F0F17},           {"panel", 0x181822},         {"panelHi", 0x20202E},
    {"clipBase", 0x12121C},     {"stroke", 0x2A2A3A},        {"strokeSoft", 0x232331},
    {"text", 0xE9E9F4},         {"dim", 0x8F8FA8},           {"faint", 0x5B5B74},
    {"purple", 0x8B5CF6},       {"cyan", 0x4DCCFA},          {"good", 0x59DB8C},
    {"warn", 0xFBA04C},         {"bad", 0xFF5F57},           {"faderCap", 0xCFD0E4},
    {"stemVocals", 0xFF5FA2},   {"stemDrums", 0xFFB020},     {"stemBass", 0x8B5CF6},
    {"stemOther", 0x2BD9C7},    {"stemImported", 0x8A93A6},  {"sectionNeutral", 0x3A3A55},
    {"sectionVerse", 0x334155}, {"sectionChorus", 0x4C3570}, {"sectionBridge", 0x233C4A},
}};

struct StudioGradientStop {
    double location;
    uint32_t rgb;
};
// Locations rise from 0.0 to 1.0. The last three colours equal purple, stemVocals and stemOther
// but are written out again, so changing those tokens leaves the gradient as it was.
inline constexpr std::array<StudioGradientStop, 4> kStudioGradientStops{
    {{0.0, 0x4DA3FF}, {0.45, 0x8B5CF6}, {0.8, 0xFF5FA2}, {1.0, 0x2BD9C7}}};

// An opaque sRGB colour from 0xRRGGBB; the top byte is ignored.
QColor studio_rgb(uint32_t rgb);
// The token of that name; black for a name the table does not hold.
QColor studio_token(std::string_view name);
// a × t + b × (1 − t) per channel, t unclamped; the top bytes are ignored.
QColor studio_mixed(uint32_t a, uint32_t b, double amount);

class StudioTokens final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT FINAL)
    Q_PROPERTY(QColor panel READ panel CONSTANT FINAL)
    Q_PROPERTY(QColor panelHi READ panelHi CONSTANT FINAL)
    Q_PROPERTY(QColor clipBase READ clipBase CONSTANT FINAL)
    Q_PROPERTY(QColor stroke READ stroke CONSTANT FINAL)
    Q_PROPERTY(QColor strokeSoft READ strokeSoft CONSTANT FINAL)
    Q_PROPERTY(QColor text READ text CONSTANT FINAL)
    Q_PROPERTY(QColor dim READ dim CONSTANT FINAL)
    Q_PROPERTY(QColor faint READ faint CONSTANT FINAL)
    Q_PROPERTY(QColor purple READ purple CONSTANT FINAL)
    Q_PROPERTY(QColor cyan READ cyan CONSTANT FINAL)
    Q_PROPERTY(QColor good READ good CONSTANT FINAL)
    Q_PROPERTY(QColor warn READ warn CONSTANT FINAL)
    Q_PROPERTY(QColor bad READ bad CONSTANT FINAL)
    Q_PROPERTY(QColor faderCap READ faderCap CONSTANT FINAL)
    Q_PROPERTY(QColor stemVocals READ stemVocals CONSTANT FINAL)
    Q_PROPERTY(QColor stemDrums READ stemDrums CONSTANT FINAL)
    Q_PROPERTY(QColor stemBass READ stemBass CONSTANT FINAL)
    Q_PROPERTY(QColor stemOther READ stemOther CONSTANT FINAL)
    Q_PROPERTY(QColor stemImported READ stemImported CONSTANT FINAL)
    Q_PROPERTY(QColor sectionNeutral READ sectionNeutral CONSTANT FINAL)
    Q_PROPERTY(QColor sectionVerse READ sectionVerse CONSTANT FINAL)
    Q_PROPERTY(QColor sectionChorus READ sectionChorus CONSTANT FINAL)
    Q_PROPERTY(QColor sectionBridge READ sectionBridge CONSTANT FINAL)
    // [{location, color}] in order.
    Q_PROPERTY(QVariantList gradientStops READ gradientStops CONSTANT FINAL)

  public:
    // The default parent leaves the class default-constructible, which lets the QML engine create
    // the singleton itself.
    explicit StudioTokens(QObject* parent = nullptr) : QObject(parent) {}
    QVariantList gradientStops() const;
    // The name here must match the table's spelling exactly: a mistyped one still compiles, and
    // the property then reads black.
    QColor bg() const { return studio_token("bg"); }
    QColor panel() const { return studio_token("panel"); }
    QColor panelHi() const { return studio_token("panelHi"); }
    QColor clipBase() const { return studio_token("clipBase"); }
    QColor stroke() const { return studio_token("stroke"); }
    QColor strokeSoft() const { return studio_token("strokeSoft"); }
    QColor text() const { return studio_token("text"); }
    QColor dim() const { return studio_token("dim"); }
    QColor faint() const { return studio_token("faint"); }
    QColor purple() const { return studio_token("purple"); }
    QColor cyan() const { return studio_token("cyan"); }
    QColor good() const { return studio_token("good"); }
    QColor warn() const { return studio_token("warn"); }
    QColor bad() const { return studio_token("bad"); }
    QColor faderCap() const { return studio_token("faderCap"); }
    QColor stemVocals() const { return studio_token("stemVocals"); }
    QColor stemDrums() const { return studio_token("stemDrums"); }
    QColor stemBass() const { return studio_token("stemBass"); }
    QColor stemOther() const { return studio_token("stemOther"); }
    QColor stemImported() const { return studio_token("stemImported"); }
    QColor sectionNeutral() const { return studio_token("sectionNeutral"); }
    QColor sectionVerse() const { return studio_token("sectionVerse"); }
    QColor sectionChorus() const { return studio_token("sectionChorus"); }
    QColor sectionBridge() const { return studio_token("sectionBridge"); }
    // Takes 0xRRGGBB numbers, not the QColor values the properties give. The amount is the share
    // of the first colour: mixed(0xFF0000, 0x0000FF, 0.25) is a quarter of the red and three
    // quarters of the blue.
    Q_INVOKABLE QColor mixed(uint a, uint over, double amount) const {
        return studio_mixed(a, over, amount);
    }
};

}  // namespace velkor::theme
