/*
 * Checks ErrorReportText over a table of messages: a full stop is added only when the last
 * character sorts after '.', so '?', '/', digits and Hangul get one while ')', '-' and '.' do not.
 * An empty message stays empty.
 */
#include <gtest/gtest.h>

#include "core/error.h"

namespace kavro {
namespace {

TEST(ErrorReportText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        QString message;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("Not Found"), QStringLiteral("Not Found.")},
        {QStringLiteral("List index out of bounds (1)"),
         QStringLiteral("List index out of bounds (1)")},
        {QStringLiteral("Done."), QStringLiteral("Done.")},
        {QStringLiteral("What?"), QStringLiteral("What?.")},
        {QStringLiteral("a-"), QStringLiteral("a-")},
        {QStringLiteral("a/"), QStringLiteral("a/.")},
        {QStringLiteral("404"), QStringLiteral("404.")},
        {QStringLiteral("실패"), QStringLiteral("실패.")},
    };
    for (const auto& test : cases) {
        // Each failing row is labelled with its message.
        SCOPED_TRACE(test.message.toStdString());
        EXPECT_EQ(ErrorReportText(test.message), test.expected);
    }
}

}  // namespace
}  // namespace kavro
