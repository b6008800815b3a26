#pragma once
// Real image files for the artwork tests, made by ffmpeg's test source: the
// formats a user picks, and the broken files a user may pick by mistake.

#include <QString>

namespace velkor::library::artwork_testing {

// A testsrc frame of width × height saved as `path`; the format follows the
// extension unless `format` names an ffmpeg muxer/codec pair such as "png".
// True when ffmpeg wrote the file.
bool makeTestImage(const QString& path, int width, int height, const QString& format = {});
// The first `keep` bytes of `from` written as `to`.
bool truncateCopy(const QString& from, const QString& to, qint64 keep);
bool writeText(const QString& path, const QByteArray& bytes);
// The start of a HEIC file (its "ftyp" box), which no decoder here reads.
bool writeHeicStub(const QString& path);

}  // namespace velkor::library::artwork_testing
