#pragma once
// Stem files for the tests, written by sox from frames given here.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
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

// The frame of the largest magnitude on one side (0 left, 1 right) of stereo frames.
inline std::int64_t loudest_frame(const std::vector<float>& stereo, int side) {
    std::int64_t best = 0;
    for (size_t f = 0; f < stereo.size() / 2; ++f)
        if (std::fabs(stereo[2 * f + size_t(side)]) >
            std::fabs(stereo[2 * size_t(best) + size_t(side)]))
            best = std::int64_t(f);
    return best;
}

}  // namespace velkor::stem_sessions::stem_testing
