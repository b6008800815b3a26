/*
 * Starts the built program twice as real processes and checks that the second ends with code 0
 * while the first keeps running. Both get the same made-up user and home, and the test takes on
 * that user before it asks for the socket name, so all three mean the same socket.
 */
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include "shell_test_support.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

namespace {

QProcessEnvironment isolatedEnvironment(const QTemporaryDir& home, const QString& user) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("USER", user);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("VELKORS_TEST_HOST", "1");
    // A leak report at exit would change the exit code that the test compares with 0.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

}  // namespace

TEST(SingleInstance, ASecondLaunchHandsOverAndEnds) {
    QTemporaryDir home;
    const QString user = "velkor-test-" + QString::number(QCoreApplication::applicationPid());
    QProcess first, second;
    first.setProcessEnvironment(isolatedEnvironment(home, user));
    second.setProcessEnvironment(isolatedEnvironment(home, user));
    first.start(VELKOR_STUDIO_BINARY, {});
    ASSERT_TRUE(first.waitForStarted(30000));
    // The first launch listens once its window is up.
    const QByteArray realUser = qgetenv("USER");
    qputenv("USER", user.toUtf8());
    ASSERT_TRUE(shell_test::spin_until(
        [&] {
            // Each try uses a new socket and drops it again; a connection proves that the first
            // launch is listening.
            QLocalSocket probe;
            probe.connectToServer(velkor::shell::app::VelkorMusicStudioApp::instanceSocketName());
            return probe.waitForConnected(200);
        },
        120000));
    second.start(VELKOR_STUDIO_BINARY, {"velkor-studio://auth?code=1"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    // Waits for the end of the process before its home folder is removed.
    first.waitForFinished(30000);
    qputenv("USER", realUser);
}
