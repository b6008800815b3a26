#include <gtest/gtest.h>

#include <QUuid>

#include <set>
#include <string>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/ids.hpp"

// The stores key their records by this text and the engine client sends the
// same ids as Uuid::text(): the two must agree byte for byte, or a record
// written by one side is not found by the other.

namespace id_text_test {

using velkor::foundation::idText;
using velkor::foundation::random_uuid_source;
using velkor::foundation::Uuid;

TEST(IdText, UpperCaseHyphenatedWithoutBraces) {
    struct Case {
        const char* given;
        const char* text;
    };
    for (const Case& c : {
             Case{"{0f8e3a2b-9c1d-4e5f-a6b7-c8d9e0f1a2b3}", "0F8E3A2B-9C1D-4E5F-A6B7-C8D9E0F1A2B3"},
             Case{"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
             Case{"ffffffff-ffff-ffff-ffff-ffffffffffff", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
         }) {
        const QUuid id = QUuid::fromString(QString::fromLatin1(c.given));
        EXPECT_EQ(idText(id).toStdString(), c.text) << c.given;
    }
}

TEST(IdText, AgreesWithTheEngineClientsTextAndParsesBack) {
    const auto mint = random_uuid_source();
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid u = mint();
        const std::string text = u.text();
        seen.insert(text);
        const QUuid q = QUuid::fromString(QString::fromStdString(text));
        ASSERT_FALSE(q.isNull()) << text;
        EXPECT_EQ(idText(q).toStdString(), text);
        const auto back = Uuid::parse(idText(q).toStdString());
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, u);
        // Lower case reads as the same id.
        EXPECT_EQ(Uuid::parse(q.toString(QUuid::WithoutBraces).toStdString()), u);
    }
    EXPECT_GT(seen.size(), 1u) << "the source minted one id over and over";
}

}  // namespace id_text_test
