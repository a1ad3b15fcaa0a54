/*
 * Checks that SplitCommandLine follows Windows argument rules, and that QuoteArgument output
 * splits back into exactly the arguments it was given, including ones with quotes, trailing
 * backslashes and shell characters.
 */
#include "ModProcess.h"

#include <gtest/gtest.h>

using ModProcess::QuoteArgument;
using ModProcess::SplitCommandLine;

namespace {

TEST(CommandLine, SplitsLikeTheWindowsCommandLine)
{
    struct Case {
        QString line;
        QStringList args;
    };
    // Backslashes are literal unless a quote follows them: two backslashes before a quote give one
    // backslash and the quote starts quoting, a doubled quote inside quotes gives one quote, and
    // shell characters such as ; are ordinary text.
    const Case cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a  ", {"prog", "a"}},
        {R"("/opt/my app/prog" destory)", {"/opt/my app/prog", "destory"}},
        {R"(regsvr32 -s "/x/a b.dll")", {"regsvr32", "-s", "/x/a b.dll"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("")", {""}},
        {R"(a\\b)", {R"(a\\b)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"(x; rm -rf /)", {"x;", "rm", "-rf", "/"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line.toStdString();
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged)
{
    const QStringList args = {"plain", "", "with space", R"(quo"te)", R"(trail\)", R"(tr ail\\)", R"(a\"b)",
                              "$(echo no) `shell`", "tab\there"};
    QString line;
    // The space after the last argument must not add an empty argument at the end.
    for (const QString& arg : args) line += QuoteArgument(arg) + ' ';
    EXPECT_EQ(SplitCommandLine(line), args);
}

}  // namespace
