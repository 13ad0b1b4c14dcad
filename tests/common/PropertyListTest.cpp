/*
 * Checks the property list reader and writer through their public functions: parsing a fixed XML
 * text, writing a map and reading it back, and refusing bad input. Readers return an optional
 * QVariant, so each test checks that a value exists before looking inside.
 */
#include "plist/PropertyList.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(PropertyList, ReadsAnXmlDescription)
{
    // The XML declaration starts right after the opening parenthesis because XML allows nothing
    // before it, not even a newline.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><array>
  <dict><key>Class Name</key><string>FirstPane</string><key>Nib Name</key><string>First</string>
        <key>Visible</key><true/><key>Order</key><integer>3</integer><key>Weight</key><real>0.5</real>
        <key>Title</key><string>Grüße &amp; "quotes"</string></dict>
  <dict><key>Data</key><data>AAEC</data></dict>
</array></plist>)";
    const auto value = veldry::plist::fromXml(xml);
    ASSERT_TRUE(value.has_value());
    const QVariantList panes = value->toList();
    // Stops here on a wrong count, since panes[0] and panes[1] below would index out of range.
    ASSERT_EQ(panes.size(), 2);
    const QVariantMap first = panes[0].toMap();
    EXPECT_EQ(first.value("Class Name").toString(), "FirstPane");
    EXPECT_EQ(first.value("Visible").toBool(), true);
    EXPECT_EQ(first.value("Order").toLongLong(), 3);
    EXPECT_DOUBLE_EQ(first.value("Weight").toDouble(), 0.5);
    EXPECT_EQ(first.value("Title").toString(), QString::fromUtf8("Grüße & \"quotes\""));
    // The explicit length is needed: the first byte is zero, so a plain C string would give an
    // empty array.
    EXPECT_EQ(panes[1].toMap().value("Data").toByteArray(), QByteArray("\x00\x01\x02", 3));
}

TEST(PropertyList, RoundTripsThroughXml)
{
    // The "<" in the text must be escaped on writing, or reading back would see a tag.
    const QVariantMap original{
        {"text", QString::fromUtf8("ü <b>")},
        {"number", qlonglong(42)},
        {"flag", false},
        {"list", QVariantList{"a", qlonglong(1)}},
        {"when", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)},
    };
    const auto back = veldry::plist::fromXml(veldry::plist::toXml(original));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap(), original);
}

TEST(PropertyList, RejectsWhatIsNotAPropertyList)
{
    EXPECT_FALSE(veldry::plist::fromXml("").has_value());
    EXPECT_FALSE(veldry::plist::fromXml("<plist><dict><key>a</key>").has_value());
    EXPECT_FALSE(veldry::plist::fromFile("/nonexistent/InfoAssistant").has_value());
}
