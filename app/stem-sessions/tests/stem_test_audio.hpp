#pragma once
// Stem files for the tests, written by sox from frames given here.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace velkor::stem_sessions::stem_testing {

// `mono` on each of `channels` channels at `rate`, 24-bit, in the format of
// `name`'s extension.
inline QString sox_file(const QTemporaryDir& dir, const QString& name, std::uint32_t rate,
                        std::uint16_t channels, const std::vector<float>& mono) {
    const QString raw = dir.filePath(name + ".raw");
    QFile f(raw);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (float v : mono)
        for (std::uint16_t c = 0; c < channels; ++c)
            f.write(reinterpret_cast<const char*>(&v), sizeof v);
    f.close();
    const QString out = dir.filePath(name);
    EXPECT_EQ(QProcess::execute(
                  "sox", {"-t", "raw", "-r", QString::number(rate), "-e", "floating-point", "-b",
                          "32", "-c", QString::number(channels), raw, "-b", "24", out}),
              0)
        << name.toStdString();
    return out;
}

inline std::vector<float> impulse_at(std::int64_t frames, std::int64_t at) {
    std::vector<float> v(static_cast<size_t>(frames), 0.0f);
    v[size_t(at)] = 0.5f;
    return v;
}

}  // namespace velkor::stem_sessions::stem_testing
