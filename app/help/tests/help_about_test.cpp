// The About page's live parts: the version line from the build or the seam,
// "Check for Updates" against the update server double (two quick presses,
// one request), and the links handed to a recording opener: the notices file
// when the resource folder holds it, the web page when not, nothing for an
// address that does not form; the maker's pages and the support mail.
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

#include "help_test_seams.hpp"
#include "update_double.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/help/help_view_presenter.hpp"

using namespace velkor;
using namespace velkor::help;

namespace {

HelpLinks links(QString notices = "https://velkor.studio/third-party-notices") {
    return {"Orbanth", std::move(notices), "https://buymeacoffee.com/orbanth",
            "https://github.com/orbanth", "support@velkor.studio"};
}

struct AboutRig {
    QTemporaryDir tmp;
    help_test::RecordingOpener opener;
    HelpViewPresenter presenter;

    HelpViewSeams seams(std::optional<QString> resources, HelpLinks l = links()) {
        HelpViewSeams s = help_test::seams(tmp.path(), &opener);
        s.resourceFolder = std::move(resources);
        s.links = std::move(l);
        return s;
    }
};

}  // namespace

TEST(HelpAbout, TheVersionLine) {
    AboutRig rig;
    rig.presenter.setSeams(rig.seams(std::nullopt));
    // Today's project version, as the build gives it.
    EXPECT_EQ(rig.presenter.versionText(), "Version 0.1.0");
    auto s = rig.seams(std::nullopt);
    s.version = "";
    rig.presenter.setSeams(s);
    EXPECT_EQ(rig.presenter.versionText(), "Version Unknown");
    s.version = "2.4";
    rig.presenter.setSeams(s);
    EXPECT_EQ(rig.presenter.versionText(), "Version 2.4");
}

TEST(HelpAbout, TwoQuickPressesMakeOneRequest) {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults(tmp.path() + "/s.ini");
    foundation::VirtualScheduler clock(1000, 1.8e9);
    QTcpServer tcp;
    shell_test::UpdateDouble server(&tcp);
    // The answer is held, so the second press finds the first check still running.
    server.mode = shell_test::UpdateDouble::Mode::stall;
    QNetworkAccessManager network;
    std::vector<std::string> printed;
    shell::core::UpdateCheckerSeams s;
    s.network = &network;
    s.defaults = &defaults;
    s.scheduler = &clock;
    s.print = [&](const std::string& l) { printed.push_back(l); };
    s.currentVersion = "0.1.0";
    s.updateURL = QUrl(QString("http://127.0.0.1:%1/api/version.json").arg(server.port()));
    shell::core::UpdateChecker checker(s);

    HelpViewPresenter presenter;
    presenter.setUpdateChecker(&checker);
    presenter.checkForUpdates();
    presenter.checkForUpdates();
    ASSERT_TRUE(foundation_testing::spin_until([&] { return server.requests >= 1; }));
    EXPECT_TRUE(checker.isChecking());
    EXPECT_EQ(printed,
              std::vector<std::string>{
                  "[UpdateChecker] Check already in progress, skipping duplicate request"});
    // Let a later request through: had a second one been sent, it would arrive too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(server.requests, 1);
}

TEST(HelpAbout, NoUpdateCheckerMeansNoCheck) {
    HelpViewPresenter presenter;
    presenter.checkForUpdates();  // nothing to ask, nothing happens
    EXPECT_EQ(presenter.updateChecker(), nullptr);
}

TEST(HelpAbout, TheNoticesOpenTheFileWhenInstalledElseThePage) {
    AboutRig rig;
    const QString resources = rig.tmp.path() + "/share/velkor";
    ASSERT_TRUE(QDir().mkpath(resources));

    // Installed without the file, and not installed at all: the web page.
    for (const std::optional<QString>& folder :
         {std::optional<QString>(resources), std::optional<QString>()}) {
        rig.opener.opened.clear();
        rig.presenter.setSeams(rig.seams(folder));
        rig.presenter.openThirdPartyNotices();
        EXPECT_EQ(rig.opener.opened,
                  std::vector<QUrl>{QUrl("https://velkor.studio/third-party-notices")});
    }

    QFile notices(resources + "/THIRD-PARTY-NOTICES.md");
    ASSERT_TRUE(notices.open(QIODevice::WriteOnly));
    notices.write("# Notices\n");
    notices.close();
    rig.opener.opened.clear();
    rig.presenter.setSeams(rig.seams(resources));
    rig.presenter.openThirdPartyNotices();
    EXPECT_EQ(rig.opener.opened,
              std::vector<QUrl>{QUrl::fromLocalFile(resources + "/THIRD-PARTY-NOTICES.md")});

    // A page address that does not form opens nothing, the file neither.
    for (const char* bad : {"", "not an address", "http://velkor.studio/notices", "https://",
                            "https://exa mple.com/"}) {
        rig.opener.opened.clear();
        rig.presenter.setSeams(rig.seams(resources, links(bad)));
        rig.presenter.openThirdPartyNotices();
        EXPECT_TRUE(rig.opener.opened.empty()) << bad;
    }
}

TEST(HelpAbout, TheMakersPagesAndTheSupportMail) {
    AboutRig rig;
    rig.presenter.setSeams(rig.seams(std::nullopt));
    rig.presenter.openDonationPage();
    rig.presenter.openCodeHostingPage();
    rig.presenter.openSupportMail();
    ASSERT_EQ(rig.opener.opened.size(), 3u);
    EXPECT_EQ(rig.opener.opened[0], QUrl("https://buymeacoffee.com/orbanth"));
    EXPECT_EQ(rig.opener.opened[1], QUrl("https://github.com/orbanth"));
    EXPECT_EQ(rig.opener.opened[2].toString(), "mailto:support@velkor.studio");
    EXPECT_EQ(rig.presenter.supportEmail(), "support@velkor.studio");

    HelpLinks broken = links();
    broken.donationPage = "javascript:alert(1)";
    broken.codeHostingPage = "ftp://github.com/orbanth";
    broken.supportEmail = "support@velkor.studio?subject=x";
    rig.opener.opened.clear();
    rig.presenter.setSeams(rig.seams(std::nullopt, broken));
    rig.presenter.openDonationPage();
    rig.presenter.openCodeHostingPage();
    rig.presenter.openSupportMail();
    EXPECT_TRUE(rig.opener.opened.empty());
}

TEST(HelpAbout, TheBuildsLinksAreWellFormed) {
    const HelpLinks built = HelpLinks::fromBuild();
    EXPECT_FALSE(built.makerName.isEmpty());
    EXPECT_TRUE(webAddress(built.noticesPage));
    EXPECT_TRUE(webAddress(built.donationPage));
    EXPECT_TRUE(webAddress(built.codeHostingPage));
    EXPECT_TRUE(mailAddress(built.supportEmail));
}
