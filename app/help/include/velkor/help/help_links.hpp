#pragma once
// The About page's outside addresses: the notices, the maker's donation and
// code-hosting pages and the support mail address, all settings of the build,
// and the rules that turn them into addresses the desktop opens.

#include <QString>
#include <QUrl>

#include <optional>

namespace velkor::help {

struct HelpLinks {
    QString makerName;
    QString noticesPage;
    QString donationPage;
    QString codeHostingPage;
    QString supportEmail;
    // The values this build was configured with.
    static HelpLinks fromBuild();
};

// The notices file's name in the installed resource folder.
inline constexpr const char* kNoticesFileName = "THIRD-PARTY-NOTICES.md";

// An https address with a host, none for any other text.
std::optional<QUrl> webAddress(const QString& text);
// A "mailto:" address for one plain mail address, none otherwise.
std::optional<QUrl> mailAddress(const QString& email);
// What "Third-party notices" opens: nothing when the web page's address does
// not form; the notices file when the resource folder holds it; else the page.
std::optional<QUrl> thirdPartyNoticesUrl(const std::optional<QString>& resourceFolder,
                                         const QString& noticesPage);

}  // namespace velkor::help
