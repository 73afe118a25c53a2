#include "core/text_codec.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(DisplayText, ReadsUtf8AndFallsBackToCp949) {
    const QString korean = QStringLiteral("한국 방송");
    EXPECT_EQ(DisplayText(korean.toUtf8()), korean);
    // "한국 방송" in CP949 (EUC-KR range).
    EXPECT_EQ(DisplayText("\xc7\xd1\xb1\xb9 \xb9\xe6\xbc\xdb"), korean);
    // "똠" lies outside EUC-KR but inside CP949.
    EXPECT_EQ(DisplayText("\x8c\x63"), QStringLiteral("똠"));
    EXPECT_EQ(DisplayText("http://a.example/live"), QStringLiteral("http://a.example/live"));
    EXPECT_EQ(DisplayText(""), QString());
}

TEST(DisplayText, ShowsUndecodableBytesAsReplacements) {
    EXPECT_EQ(DisplayText("ab\xff"
                          "cd"),
              QStringLiteral("ab\uFFFDcd"));
    EXPECT_EQ(DisplayText("ab\xc7"), QStringLiteral("ab\uFFFD"));
}

}  // namespace
}  // namespace kavro
