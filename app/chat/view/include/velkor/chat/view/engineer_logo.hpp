#pragma once
// The Engineer's mark: its picture found in the module's resources, then in
// the installed resource folder, then at the development location beside it,
// each through the shared decode cache and file probe with its log line; the
// view draws the gear on an orange tile when none of them gives a picture.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace velkor::chat::view {

// Where the lookup searches and what it writes to.
struct EngineerImageSources {
    // The picture in the module's resources, as a URL; empty: none.
    QString bundledURL;
    // The installed resource folder, none when the installation has none.
    std::function<std::optional<QString>()> resourceFolder;
    std::function<void(const std::string&)> log;
};

// The module's resource, foundation::installedResourceFolder() and the log.
EngineerImageSources installedEngineerImageSources();
// Tests: the sources every logo made from now on uses (none: the installed ones).
void setEngineerImageSourcesForTesting(std::optional<EngineerImageSources> sources);

// The picture, or none; every step writes its line, the last the fallback's.
std::optional<QImage> loadEngineerImage(const EngineerImageSources& sources);

// The logo's picture as a QML item: looked up once, when the item is made
// (Qt repaints without remaking it, and a lookup per repaint would write its
// log lines every frame), drawn fitted into the square and clipped to its
// rounded corners (0.2 of the side).
class EngineerLogoImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT FINAL)
  public:
    explicit EngineerLogoImage(QQuickItem* parent = nullptr);
    bool available() const { return image_.has_value(); }
    void paint(QPainter* painter) override;

  private:
    std::optional<QImage> image_;
};

}  // namespace velkor::chat::view
