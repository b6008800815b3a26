/*
 * Makes image files for tests: valid ones by running ffmpeg, broken ones by cutting a file short
 * or writing a bare header. Each helper reports failure by returning false.
 */
#include "velkor/library/artwork_testing/artwork_fixtures.hpp"

#include <QFile>
#include <QProcess>

namespace velkor::library::artwork_testing {

bool makeTestImage(const QString& path, int width, int height, const QString& format) {
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("testsrc=size=%1x%2:rate=1").arg(width).arg(height), "-frames:v", "1"};
    // Naming codec and container overrides the extension, so a PNG can be written under a ".jpg"
    // name.
    if (format == "png") args << "-c:v" << "png" << "-f" << "image2";
    if (format == "jpeg") args << "-c:v" << "mjpeg" << "-f" << "image2";
    if (path.endsWith(".jpg") && format.isEmpty()) args << "-q:v" << "3";
    args << path;
    QProcess p;
    p.start("ffmpeg", args);
    // Waits up to two minutes; it also returns false when ffmpeg cannot be started.
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && QFile::exists(path);
}

bool truncateCopy(const QString& from, const QString& to, qint64 keep) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // A `keep` beyond the file's end copies the whole file.
    return writeText(to, in.read(keep));
}

bool writeText(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return out.write(bytes) == bytes.size();
}

bool writeHeicStub(const QString& path) {
    // The literals are split because "\x18" followed directly by "f" would read as one longer
    // escape. The explicit 24 is needed as the text contains zero bytes, and it equals the box
    // length in the first four bytes (0x18).
    QByteArray box("\x00\x00\x00\x18" "ftypheic" "\x00\x00\x00\x00" "mif1heic", 24);
    box += QByteArray(64, '\0');
    return writeText(path, box);
}

}  // namespace velkor::library::artwork_testing
