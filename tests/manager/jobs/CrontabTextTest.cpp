#include "jobs/CrontabText.h"

#include <gtest/gtest.h>

using veldry::manager::jobs::CrontabText;

namespace {

CrontabText read(const QByteArray &text)
{
    CrontabText model;
    model.read(text);
    return model;
}

QStringList entryRow(const CrontabText &m, int r)
{
    return { m.activeDictionary.value(r), m.entry1Dictionary.value(r), m.entry2Dictionary.value(r),
             m.entry3Dictionary.value(r), m.entry4Dictionary.value(r), m.entry5Dictionary.value(r),
             m.entry6Dictionary.value(r) };
}

const QByteArray Rich = "# nightly jobs\n"
                        "MAILTO=admin\n"
                        "PATH=/usr/bin:/bin\n"
                        "0 3 * * * /usr/local/bin/backup.sh\n"
                        "#DEACTIVATED 30 2 * * 1 cd /tmp && ./run.sh > log 2>&1\n"
                        "KEY=one=two\n"
                        "@reboot /usr/local/bin/start.sh\n"
                        "0  4 * * * double  blank\n"
                        "\n"
                        "0\t5\t*\t*\t*\ttabbed\n"
                        "#DEACTIVATED 1 2 3\n"
                        "SHELL=/bin/bash\n"
                        "15 * * * * late job \n";

TEST(CrontabRead, WhatTheGridsAndFieldsShow)
{
    const CrontabText m = read(Rich);
    ASSERT_EQ(m.entryCount(), 4);
    EXPECT_EQ(entryRow(m, 0),
              (QStringList { "1", "0", "3", "*", "*", "*", "/usr/local/bin/backup.sh" }));
    EXPECT_EQ(entryRow(m, 1),
              (QStringList { "0", "30", "2", "*", "*", "1", "cd /tmp && ./run.sh > log 2>&1" }));
    // The second blank is an empty field; the later fields move one place on.
    EXPECT_EQ(entryRow(m, 2), (QStringList { "1", "0", "", "4", "*", "*", "* double  blank" }));
    EXPECT_EQ(entryRow(m, 3), (QStringList { "1", "15", "*", "*", "*", "*", "late job " }));
    EXPECT_EQ(m.variables1Dictionary, QStringList { "PATH" });
    EXPECT_EQ(m.variables2Dictionary, QStringList { "/usr/bin:/bin" });
    EXPECT_EQ(m.mailto, "admin");
    EXPECT_EQ(m.shell, "/bin/bash");
    EXPECT_EQ(m.keptLineCount(), 5); // comment, KEY=one=two, @reboot, the tabbed line, short marker
}

TEST(CrontabWrite, UntouchedCrontabComesBackByteForByte)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        { "rich", Rich },
        { "empty MAILTO turns mail off", "MAILTO=\n0 1 * * * x\n" },
        { "PATH between two jobs", "0 1 * * * first\nPATH=/opt/bin\n0 2 * * * second\n" },
        { "two MAILTO lines", "MAILTO=a\n0 1 * * * x\nMAILTO=b\n0 2 * * * y\n" },
        { "Latin-1 bytes", "# caf\xe9\n0 1 * * * echo \xe9 > /tmp/x\n" },
        { "only comments", "# a\n# b\n" },
        { "empty", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.text).write(), c.text) << c.name;
}

TEST(CrontabWrite, WhatReadingNormalises)
{
    // Leading blanks go and a last line gets its line break; the lines mean the same to cron.
    EXPECT_EQ(read("   0 1 * * * x\n\t#DEACTIVATED 0 2 * * * y\nPATH=/bin").write(),
              "0 1 * * * x\n#DEACTIVATED 0 2 * * * y\nPATH=/bin\n");
}

TEST(CrontabWrite, ActiveFlagAddsOrRemovesTheMarkerInPlace)
{
    CrontabText m = read(Rich);
    m.activeDictionary[0] = CrontabText::Off;
    m.activeDictionary[1] = CrontabText::On;
    const QByteArray out = m.write();
    EXPECT_TRUE(out.contains("PATH=/usr/bin:/bin\n#DEACTIVATED 0 3 * * * /usr/local/bin/backup.sh\n"
                             "30 2 * * 1 cd /tmp && ./run.sh > log 2>&1\nKEY=one=two\n"))
        << out.constData();
}

TEST(CrontabWrite, NewRowsComeAfterTheRowsRead)
{
    CrontabText m = read("0 1 * * * first\nPATH=/opt/bin\n0 2 * * * second\n# end\n");
    m.addVariable();
    m.addEntry();
    EXPECT_EQ(m.write(),
              "0 1 * * * first\nPATH=/opt/bin\n<new>=<value>\n0 2 * * * second\n"
              "# end\n* * * * * <command>\n");

    // Without a variable line, new variables go before the first entry, MAILTO and SHELL typed
    // into empty fields at the top.
    CrontabText n = read("# jobs\n0 1 * * * first\n");
    n.addVariable();
    n.mailto = "ops";
    n.shell = "/bin/bash";
    EXPECT_EQ(n.write(), "MAILTO=ops\nSHELL=/bin/bash\n# jobs\n<new>=<value>\n0 1 * * * first\n");
}

TEST(CrontabWrite, EmptyCrontabGetsTheDocumentedOrder)
{
    CrontabText m = read("");
    m.addEntry();
    m.addVariable();
    m.shell = "/bin/sh";
    m.mailto = "me";
    EXPECT_EQ(m.write(), "MAILTO=me\nSHELL=/bin/sh\n<new>=<value>\n* * * * * <command>\n");
}

TEST(CrontabWrite, FieldsEditedClearedOrReadEmpty)
{
    CrontabText m = read("MAILTO=a\n0 1 * * * x\nMAILTO=b\n0 2 * * * y\nSHELL=/bin/sh\n");
    EXPECT_EQ(m.mailto, "b");
    m.mailto = "c"; // the last MAILTO is the field; the earlier one still governs job x
    m.shell.clear(); // cleared: left out
    EXPECT_EQ(m.write(), "MAILTO=a\n0 1 * * * x\nMAILTO=c\n0 2 * * * y\n");

    CrontabText off = read("MAILTO=\n0 1 * * * x\n");
    EXPECT_EQ(off.write(), "MAILTO=\n0 1 * * * x\n");
    off.mailto = "root";
    EXPECT_EQ(off.write(), "MAILTO=root\n0 1 * * * x\n");
}

TEST(CrontabRows, DeletingRenumbersAndLeavesOnlyTheRest)
{
    CrontabText m = read("0 1 * * * a\n0 2 * * * b\n0 3 * * * c\nX=1\nY=2\n");
    m.removeEntry(1);
    EXPECT_EQ(m.entry6Dictionary, (QStringList { "a", "c" }));
    EXPECT_EQ(m.entry2Dictionary, (QStringList { "1", "3" }));
    m.removeVariable(0);
    m.removeEntry(5); // out of range: nothing
    EXPECT_EQ(m.write(), "0 1 * * * a\n0 3 * * * c\nY=2\n");

    CrontabText only = read("MAILTO=a\nPATH=/x\n0 1 * * * job\n");
    only.removeEntry(0);
    EXPECT_EQ(only.entryCount(), 0);
    EXPECT_EQ(only.write(), "MAILTO=a\nPATH=/x\n");
}

TEST(CrontabRows, NewRowValues)
{
    CrontabText m;
    m.addEntry();
    m.addVariable();
    EXPECT_EQ(entryRow(m, 0), (QStringList { "1", "*", "*", "*", "*", "*", "<command>" }));
    EXPECT_EQ(m.variables1Dictionary, QStringList { "<new>" });
    EXPECT_EQ(m.variables2Dictionary, QStringList { "<value>" });
}

TEST(CrontabWrite, Latin1CrontabTakesOnlyWhatLatin1Holds)
{
    CrontabText m = read("# caf\xe9\n0 1 * * * x\n");
    m.entry6Dictionary[0] = QStringLiteral("echo d\u00e9j\u00e0");
    EXPECT_TRUE(m.fitsEncoding());
    EXPECT_EQ(m.write(), "# caf\xe9\n0 1 * * * echo d\xe9j\xe0\n");
    m.entry6Dictionary[0] = QStringLiteral("echo 10 \u20ac");
    EXPECT_FALSE(m.fitsEncoding());
    EXPECT_TRUE(read("0 1 * * * x\n").fitsEncoding());
}

TEST(CrontabRead, ReadingReplacesTheWholeModel)
{
    CrontabText m = read(Rich);
    m.addEntry();
    m.read("MAILTO=x\n");
    EXPECT_EQ(m.entryCount(), 0);
    EXPECT_EQ(m.variableCount(), 0);
    EXPECT_EQ(m.shell, "");
    EXPECT_EQ(m.write(), "MAILTO=x\n");
}

} // namespace
